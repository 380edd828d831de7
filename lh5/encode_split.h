// Block borders of the -lh5- encoder: where a stretch of symbols is cut
// into blocks, each with its own codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lh5/encode_block.h"

namespace lh5 {
namespace detail {

struct BlockRange {
  std::size_t begin, end;  // token indices
};

// Cuts tokens into blocks: starts from chunks of `chunk` symbols and joins
// neighbours, best gain first, while joining saves bits by an estimate.
std::vector<BlockRange> SplitIntoBlocks(const std::vector<Token>& tokens, std::size_t chunk);

Histogram HistogramOf(const std::vector<Token>& tokens, const BlockRange& range);

// The tokens are the parse of data[0, ...), and the blocks cover them in
// order. A block is priced as it is written: under its own codes, or as
// literals alone where that is smaller (and it has few enough bytes).

// Joins each block to the one before, left to right, wherever one block
// costs fewer bits than the two, by their exact sizes.
void JoinWhereCheaper(const std::uint8_t* data, const std::vector<Token>& tokens,
                      std::vector<BlockRange>& blocks);

// The exact bits of the blocks.
std::uint64_t CostOf(const std::uint8_t* data, const std::vector<Token>& tokens,
                     const std::vector<BlockRange>& blocks);

}  // namespace detail
}  // namespace lh5

// Parsing of the -lh5- encoder: turning a stretch of input into literals and
// matches, first greedily, then by least cost under a block's codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lh5/encode_block.h"
#include "lh5/encode_match.h"

namespace lh5 {
namespace detail {

// The matches at every position of a stretch of input, found once and reused
// by each parse of it.
struct MatchTable {
  std::vector<std::uint32_t> first;  // matches of position i: list[first[i], first[i+1])
  std::vector<MatchCandidate> list;  // per position in increasing length; may hold spare room
};

// Searches the positions [begin, end) of the finder's data; no match runs past
// end. After a match of nice_length or more the positions it covers are only
// recorded, not searched. Of the matches at one position the longest
// max_per_position are kept, which bounds the table's memory; the lengths of
// a dropped match are still reached through the shortest one kept.
void FindMatches(MatchFinder& finder, std::size_t begin, std::size_t end, int nice_length,
                 int max_per_position, MatchTable& table);

// Longest match at each position, taken unless the next position has a longer
// one (one step of lazy evaluation).
void LazyParse(const std::uint8_t* data, std::size_t size, const MatchTable& table,
               std::vector<Token>& tokens);

// Bits of each literal/length symbol and each position symbol (extra bits
// included) under one block's codes.
struct CostModel {
  std::uint32_t litlen[kLitLenSymbols];
  std::uint32_t position[kPositionSymbols];
};

CostModel CostsOf(const BlockPlan& plan);

// Working memory of OptimalParse, kept between calls: per position, the price
// of the cheapest path to it and the token that ends that path.
struct ParseStep {
  std::uint32_t price;
  Token last;
};
using ParseScratch = std::vector<ParseStep>;

// The cheapest parse of data[0, size) with the table's matches, where the
// bytes before model_ends[k] (and after model_ends[k - 1]) are priced with
// models[k]. The last model end must be at least size.
void OptimalParse(const std::uint8_t* data, std::size_t size, const MatchTable& table,
                  const std::vector<CostModel>& models, const std::vector<std::size_t>& model_ends,
                  ParseScratch& scratch, std::vector<Token>& tokens);

}  // namespace detail
}  // namespace lh5

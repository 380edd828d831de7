#include "lh5/encode_split.h"

#include <algorithm>

namespace lh5 {
namespace detail {
namespace {

// The symbols of a stretch of blocks, and its bytes as literals.
struct BlockSums {
  Histogram symbols;
  Histogram literals;
  std::size_t bytes = 0;

  BlockSums(const std::uint8_t* data, const std::vector<Token>& tokens, const BlockRange& range,
            std::size_t first_byte) {
    for (std::size_t i = range.begin; i < range.end; ++i) {
      symbols.Add(tokens[i]);
      bytes += tokens[i].Length();
    }
    for (std::size_t i = first_byte; i < first_byte + bytes; ++i) {
      literals.Add(Token::Literal(data[i]));
    }
  }
  void Add(const BlockSums& next) {
    symbols.Add(next.symbols);
    literals.Add(next.literals);
    bytes += next.bytes;
  }
  // As the block is written: under its own codes, or as literals alone
  // where that is smaller (never below 6 bits a byte, as the writer too
  // assumes).
  std::uint64_t Bits() const {
    const std::uint64_t coded = PlanBlock(symbols).bits;
    if (bytes > kMaxBlockSymbols || coded < 6 * std::uint64_t{bytes}) return coded;
    return std::min(coded, PlanBlock(literals).bits);
  }
};

}  // namespace

// Cuts tokens into blocks: starts from chunks of `chunk` symbols and joins
// neighbours, best gain first, while joining saves bits.
std::vector<BlockRange> SplitIntoBlocks(const std::vector<Token>& tokens, std::size_t chunk) {
  struct Node {
    BlockRange range;
    Histogram histogram;
    double bits;
    double gain;  // bits saved by joining the next node (0 or less: none)
    std::size_t next;
  };
  std::vector<Node> nodes;
  nodes.reserve(tokens.size() / chunk + 1);
  for (std::size_t begin = 0; begin < tokens.size(); begin += chunk) {
    nodes.emplace_back();
    Node& node = nodes.back();
    node.range = {begin, std::min(tokens.size(), begin + chunk)};
    for (std::size_t i = node.range.begin; i < node.range.end; ++i) node.histogram.Add(tokens[i]);
    node.bits = EstimateBlockBits(node.histogram);
    node.next = nodes.size();
  }
  const std::size_t none = nodes.size();
  Histogram joined;
  auto update_gain = [&](Node& node) {
    node.gain = 0;
    if (node.next == none) return;
    const Node& next = nodes[node.next];
    if (node.histogram.symbols + next.histogram.symbols > kMaxBlockSymbols) return;
    joined = node.histogram;
    joined.Add(next.histogram);
    node.gain = node.bits + next.bits - EstimateBlockBits(joined);
  };
  for (Node& node : nodes) update_gain(node);
  std::vector<std::size_t> order;  // live nodes in input order
  for (std::size_t i = 0; i < nodes.size(); ++i) order.push_back(i);
  for (;;) {
    std::size_t best = order.size();
    double best_gain = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
      if (nodes[order[k]].gain > best_gain) {
        best_gain = nodes[order[k]].gain;
        best = k;
      }
    }
    if (best == order.size()) break;
    Node& node = nodes[order[best]];
    const Node& next = nodes[node.next];
    node.histogram.Add(next.histogram);
    node.range.end = next.range.end;
    node.bits = EstimateBlockBits(node.histogram);
    node.next = next.next;
    order.erase(order.begin() + static_cast<std::ptrdiff_t>(best) + 1);
    update_gain(node);
    if (best > 0) update_gain(nodes[order[best - 1]]);
  }
  std::vector<BlockRange> blocks;
  for (std::size_t i : order) blocks.push_back(nodes[i].range);
  return blocks;
}

Histogram HistogramOf(const std::vector<Token>& tokens, const BlockRange& range) {
  Histogram histogram;
  for (std::size_t i = range.begin; i < range.end; ++i) histogram.Add(tokens[i]);
  return histogram;
}

// Joins each block to the one before, left to right, wherever one block
// costs fewer bits than the two, by their exact sizes.
void JoinWhereCheaper(const std::uint8_t* data, const std::vector<Token>& tokens,
                      std::vector<BlockRange>& blocks) {
  std::vector<BlockRange> joined = {blocks.front()};
  BlockSums last(data, tokens, blocks.front(), 0);
  std::uint64_t last_bits = last.Bits();
  std::size_t next_byte = last.bytes;
  for (std::size_t k = 1; k < blocks.size(); ++k) {
    const BlockSums next(data, tokens, blocks[k], next_byte);
    next_byte += next.bytes;
    const std::uint64_t next_bits = next.Bits();
    if (last.symbols.symbols + next.symbols.symbols <= kMaxBlockSymbols) {
      BlockSums both = last;
      both.Add(next);
      const std::uint64_t both_bits = both.Bits();
      if (both_bits < last_bits + next_bits) {
        joined.back().end = blocks[k].end;
        last = both;
        last_bits = both_bits;
        continue;
      }
    }
    joined.push_back(blocks[k]);
    last = next;
    last_bits = next_bits;
  }
  blocks.swap(joined);
}

// The exact bits of the blocks, each as it would be written.
std::uint64_t CostOf(const std::uint8_t* data, const std::vector<Token>& tokens,
                     const std::vector<BlockRange>& blocks) {
  std::uint64_t bits = 0;
  std::size_t pos = 0;
  for (const BlockRange& range : blocks) {
    const BlockSums sums(data, tokens, range, pos);
    bits += sums.Bits();
    pos += sums.bytes;
  }
  return bits;
}

}  // namespace detail
}  // namespace lh5

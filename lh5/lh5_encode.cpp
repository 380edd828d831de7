// The -lh5- encoder. The input is handled in segments: the matches of a
// segment are found once, a greedy parse gives first codes, a least-cost
// parse under those codes gives the final symbols, and these are cut into
// blocks where a new set of codes pays for its header.
//
// A segment depends only on its own bytes and the window before it, so
// segments are encoded side by side on the machine's processors; their bits
// are joined in order, and the stream is the same whatever the thread count.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

#include "lh5/encode_bits.h"
#include "lh5/encode_block.h"
#include "lh5/encode_match.h"
#include "lh5/encode_parse.h"
#include "lh5/lh5.h"
#include "lh5/little_endian.h"

namespace lh5 {
namespace {

using detail::BitWriter;
using detail::BlockPlan;
using detail::CostModel;
using detail::Histogram;
using detail::MatchFinder;
using detail::MatchTable;
using detail::Token;

constexpr std::size_t kSegmentSize = std::size_t{1} << 18;
constexpr int kMaxChain = 24;
constexpr int kNiceLength = 32;
constexpr int kCostIterations = 1;
constexpr unsigned kMaxThreads = 8;
// Block borders are chosen among multiples of this many symbols.
constexpr std::size_t kSplitChunk = 1024;

struct BlockRange {
  std::size_t begin, end;  // token indices
};

// Cuts tokens into blocks: starts from chunks of kSplitChunk symbols and joins
// neighbours, best gain first, while joining saves bits.
std::vector<BlockRange> SplitIntoBlocks(const std::vector<Token>& tokens) {
  struct Node {
    BlockRange range;
    Histogram histogram;
    double bits;
    double gain;  // bits saved by joining the next node (0 or less: none)
    std::size_t next;
  };
  std::vector<Node> nodes;
  nodes.reserve(tokens.size() / kSplitChunk + 1);
  for (std::size_t begin = 0; begin < tokens.size(); begin += kSplitChunk) {
    nodes.emplace_back();
    Node& node = nodes.back();
    node.range = {begin, std::min(tokens.size(), begin + kSplitChunk)};
    for (std::size_t i = node.range.begin; i < node.range.end; ++i) node.histogram.Add(tokens[i]);
    node.bits = detail::EstimateBlockBits(node.histogram);
    node.next = nodes.size();
  }
  const std::size_t none = nodes.size();
  Histogram joined;
  auto update_gain = [&](Node& node) {
    node.gain = 0;
    if (node.next == none) return;
    const Node& next = nodes[node.next];
    if (node.histogram.symbols + next.histogram.symbols > detail::kMaxBlockSymbols) return;
    joined = node.histogram;
    joined.Add(next.histogram);
    node.gain = node.bits + next.bits - detail::EstimateBlockBits(joined);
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
    node.bits = detail::EstimateBlockBits(node.histogram);
    node.next = next.next;
    order.erase(order.begin() + static_cast<std::ptrdiff_t>(best) + 1);
    update_gain(node);
    if (best > 0) update_gain(nodes[order[best - 1]]);
  }
  std::vector<BlockRange> blocks;
  for (std::size_t i : order) blocks.push_back(nodes[i].range);
  return blocks;
}

BlockPlan PlanRange(const std::vector<Token>& tokens, const BlockRange& range) {
  Histogram histogram;
  for (std::size_t i = range.begin; i < range.end; ++i) histogram.Add(tokens[i]);
  return detail::PlanBlock(histogram);
}

// Prices each block's bytes with the codes that block would get.
void ModelsOf(const std::vector<Token>& tokens, const std::vector<BlockRange>& blocks,
              std::vector<CostModel>& models, std::vector<std::size_t>& ends) {
  models.clear();
  ends.clear();
  std::size_t bytes = 0;
  for (const BlockRange& range : blocks) {
    models.push_back(detail::CostsOf(PlanRange(tokens, range)));
    for (std::size_t i = range.begin; i < range.end; ++i) bytes += tokens[i].Length();
    ends.push_back(bytes);
  }
  ends.back() = std::numeric_limits<std::size_t>::max();
}

// Memory reused from segment to segment.
struct Workspace {
  MatchTable table;
  std::vector<Token> tokens;
  detail::ParseScratch scratch;
  std::vector<CostModel> models;
  std::vector<std::size_t> model_ends;
  std::vector<Token> literals;
};

// A block of one literal/length symbol whose symbols then take no bits at
// all: no literal/length code word, no position word, no extra bits.
bool SymbolsCostNoBits(const BlockPlan& plan) {
  const int symbol = plan.litlen.single;
  return symbol >= 0 && (symbol < 256 || plan.position.single == 0 || plan.position.single == 1);
}

// Where matches save less than they cost (data that hardly repeats), a block
// of literals alone has the flatter code: writes bytes[0, size) that way if
// that beats `bits`, and says whether it did.
bool WriteAsLiteralsIfSmaller(const std::uint8_t* bytes, std::size_t size, std::uint64_t bits,
                              Workspace& work, BitWriter& out, bool& free_symbols) {
  // Below 6 bits a byte the matches clearly pay, and the trial would cost a
  // pass over the block.
  if (size > detail::kMaxBlockSymbols || bits < 6 * std::uint64_t{size}) return false;
  Histogram histogram;
  work.literals.clear();
  for (std::size_t i = 0; i < size; ++i) {
    work.literals.push_back(Token::Literal(bytes[i]));
    histogram.Add(work.literals.back());
  }
  const BlockPlan plan = detail::PlanBlock(histogram);
  if (plan.bits >= bits) return false;
  detail::WriteBlock(plan, work.literals.data(), size, out);
  free_symbols = SymbolsCostNoBits(plan);
  return true;
}

// Says whether the symbols of the last block written cost no bits.
bool EncodeSegment(const std::uint8_t* data, std::size_t begin, std::size_t end,
                   MatchFinder& finder, Workspace& work, BitWriter& out) {
  detail::FindMatches(finder, begin, end, kNiceLength, work.table);
  detail::LazyParse(data + begin, end - begin, work.table, work.tokens);
  for (int i = 0; i < kCostIterations; ++i) {
    // One set of codes for the whole segment prices the first least-cost
    // parse about as well as per-block ones, and saves a block split.
    const std::vector<BlockRange> whole = {BlockRange{0, work.tokens.size()}};
    ModelsOf(work.tokens, i == 0 ? whole : SplitIntoBlocks(work.tokens), work.models,
             work.model_ends);
    detail::OptimalParse(data + begin, end - begin, work.table, work.models, work.model_ends,
                         work.scratch, work.tokens);
  }
  std::size_t pos = begin;
  bool free_symbols = false;
  for (const BlockRange& range : SplitIntoBlocks(work.tokens)) {
    const BlockPlan plan = PlanRange(work.tokens, range);
    std::size_t bytes = 0;
    for (std::size_t i = range.begin; i < range.end; ++i) bytes += work.tokens[i].Length();
    if (!WriteAsLiteralsIfSmaller(data + pos, bytes, plan.bits, work, out, free_symbols)) {
      detail::WriteBlock(plan, work.tokens.data() + range.begin, range.end - range.begin, out);
      free_symbols = SymbolsCostNoBits(plan);
    }
    pos += bytes;
  }
  return free_symbols;
}

// The bits of one segment: whole bytes, the last holding tail_bits bits when
// tail_bits is 1 to 7.
struct SegmentBits {
  Bytes bytes;
  int tail_bits = 0;
  bool ends_with_free_symbols = false;  // its last block's symbols cost no bits
  std::exception_ptr error;
};

void EncodeSegmentAlone(const std::uint8_t* data, std::size_t size, std::size_t begin,
                        Workspace& work, SegmentBits& result) {
  const std::size_t end = size - begin > kSegmentSize ? begin + kSegmentSize : size;
  MatchFinder finder(data, size, kMaxChain, kNiceLength);
  const std::size_t history = begin > detail::kWindowSize ? begin - detail::kWindowSize : 0;
  for (std::size_t pos = history; pos < begin; ++pos) finder.Skip(pos);
  BitWriter bits(result.bytes);
  result.ends_with_free_symbols = EncodeSegment(data, begin, end, finder, work, bits);
  result.tail_bits = bits.PendingBits();
  bits.Flush();
}

// Some readers (the standard archiver's among them) fetch bits before each
// symbol and take a fetch that finds no byte left for the end of the data. A
// stream whose last block's symbols cost no bits and whose last bit ends a
// byte would lose that block's symbols there; a byte of padding would not do,
// as other readers reject bytes after the last block. The header of such a
// block ends in 36 bits: its code-length code as one free symbol (5 + 5), then
// the literal/length code (9 + 9) and the position code (4 + 4) likewise. The
// code-length code goes unused when the literal/length code is one free
// symbol, so it is rewritten as the code of two 1-bit words (5 + 3 + 3 bits):
// the stream then ends one bit into a byte, which the writer pads.
void MoveTheEndOffAByteBoundary(Bytes& out, BitWriter& bits) {
  std::uint64_t last40 = 0;  // the last 5 bytes: 4 bits before the header's end, then its 36
  for (std::size_t i = out.size() - 5; i < out.size(); ++i) last40 = last40 << 8 | out[i];
  out.resize(out.size() - 5);
  bits.Put(static_cast<std::uint32_t>(last40 >> 36), 4);
  bits.Put(2, 5);  // two code-length lengths follow
  bits.Put(1, 3);  // 1
  bits.Put(1, 3);  // 1
  bits.Put(static_cast<std::uint32_t>(last40 & ((std::uint64_t{1} << 26) - 1)), 26);
}

unsigned ThreadCount(std::size_t segments) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::min<std::size_t>({segments, cores, kMaxThreads}));
}

}  // namespace

Bytes Encode(const std::uint8_t* data, std::size_t size) {
  if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw std::length_error("lh5::Encode: input larger than the size field can hold");
  }
  Bytes out;
  out.reserve(size / 2 + 64);
  AppendUint32Le(out, static_cast<std::uint32_t>(size));
  if (size == 0) return out;

  const std::size_t segments = (size + kSegmentSize - 1) / kSegmentSize;
  std::vector<SegmentBits> results(segments);
  std::atomic<std::size_t> next{0};
  auto work_off_segments = [&] {
    Workspace work;
    for (std::size_t k; (k = next.fetch_add(1)) < segments;) {
      try {
        EncodeSegmentAlone(data, size, k * kSegmentSize, work, results[k]);
      } catch (...) {
        results[k].error = std::current_exception();
      }
    }
  };
  std::vector<std::thread> helpers;
  for (unsigned i = 1; i < ThreadCount(segments); ++i) {
    try {
      helpers.emplace_back(work_off_segments);
    } catch (...) {
      break;  // no more threads to be had: the others do the work
    }
  }
  work_off_segments();
  for (std::thread& t : helpers) t.join();

  BitWriter bits(out);
  for (SegmentBits& segment : results) {
    if (segment.error) std::rethrow_exception(segment.error);
    bits.Append(segment.bytes, segment.tail_bits);
    Bytes().swap(segment.bytes);
  }
  if (results.back().ends_with_free_symbols && bits.PendingBits() == 0) {
    MoveTheEndOffAByteBoundary(out, bits);
  }
  bits.Flush();
  return out;
}

Bytes Encode(const Bytes& data) { return Encode(data.data(), data.size()); }

}  // namespace lh5

// The -lh5- encoder. The input is handled in segments: the matches of a
// segment are found once, a greedy parse gives first codes, a least-cost
// parse under those codes gives the final symbols (the best effort parses
// again under the codes of each pass and keeps the cheapest), and these are
// cut into blocks where a new set of codes pays for its header.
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
#include "lh5/encode_split.h"
#include "lh5/lh5.h"
#include "lh5/little_endian.h"

namespace lh5 {
namespace {

using detail::BitWriter;
using detail::BlockPlan;
using detail::BlockRange;
using detail::CostModel;
using detail::Histogram;
using detail::MatchFinder;
using detail::MatchTable;
using detail::Token;

constexpr std::size_t kSegmentSize = std::size_t{1} << 18;
constexpr unsigned kMaxThreads = 8;

// The knobs of one effort.
struct Settings {
  int max_chain;         // candidates tried per position
  int nice_length;       // a match this long ends the search
  int max_matches_kept;  // per position, for the least-cost parse
  int parse_passes;      // least-cost parses, each under the codes of the one before
  // Block borders are chosen among multiples of this many symbols.
  std::size_t split_chunk;
  // The first least-cost parse is priced by one set of codes for the whole
  // segment rather than per block: about as good for a single pass, and it
  // saves a block split.
  bool first_pass_whole;
  // Every pass is measured and the cheapest one kept: a pass under the codes
  // of the one before is usually, not always, cheaper.
  bool keep_cheapest_pass;
  // Block borders chosen by estimated sizes are checked with exact ones.
  bool exact_joins;
};

// Fast: a short search (whose every match is kept), one least-cost parse.
constexpr Settings kDefaultSettings{24, 32, 24 + 1, 1, 1024, true, false, false};
// Small: a deep search and matches up to the longest, per-block codes from
// the start, finer block borders and several passes. The kept matches bound
// the match table to about 32 entries a position (4 bytes each) for a segment.
constexpr Settings kBestSettings{256, detail::kMaxMatch, 32, 6, 128, false, true, true};

const Settings& SettingsOf(Effort effort) {
  return effort == Effort::kBest ? kBestSettings : kDefaultSettings;
}

BlockPlan PlanRange(const std::vector<Token>& tokens, const BlockRange& range) {
  return detail::PlanBlock(detail::HistogramOf(tokens, range));
}

// Block borders for the tokens of data. With exact joins, the final borders
// come from chunks of several sizes, the cheapest kept: the estimate that
// places them is rough, most of all for data that hardly repeats.
std::vector<BlockRange> CutIntoBlocks(const std::uint8_t* data, const std::vector<Token>& tokens,
                                      const Settings& settings, bool final_cut) {
  if (!settings.exact_joins || tokens.empty())
    return detail::SplitIntoBlocks(tokens, settings.split_chunk);
  const std::size_t coarsest = final_cut ? 16 * settings.split_chunk : settings.split_chunk;
  std::vector<BlockRange> cheapest;
  std::uint64_t cheapest_bits = std::numeric_limits<std::uint64_t>::max();
  for (std::size_t chunk = settings.split_chunk; chunk <= coarsest; chunk *= 4) {
    std::vector<BlockRange> blocks = detail::SplitIntoBlocks(tokens, chunk);
    detail::JoinWhereCheaper(data, tokens, blocks);
    const std::uint64_t bits = detail::CostOf(data, tokens, blocks);
    if (bits < cheapest_bits) {
      cheapest_bits = bits;
      cheapest.swap(blocks);
    }
  }
  return cheapest;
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
  std::vector<Token> cheapest;
  std::vector<BlockRange> blocks;
};

// Where matches save less than they cost (data that hardly repeats), blocks
// of literals alone have the flatter codes: plans bytes[0, size) that way, in
// as few blocks as their size allows, into `plans` (the symbols then in
// work.literals), and says whether that beats `bits`.
bool LiteralsAreSmaller(const std::uint8_t* bytes, std::size_t size, std::uint64_t bits,
                        Workspace& work, std::vector<BlockPlan>& plans) {
  // Below 6 bits a byte the matches clearly pay, and the trial would cost a
  // pass over the block.
  if (bits < 6 * std::uint64_t{size}) return false;
  const std::size_t pieces = (size + detail::kMaxBlockSymbols - 1) / detail::kMaxBlockSymbols;
  work.literals.clear();
  plans.clear();
  std::uint64_t total = 0;
  for (std::size_t k = 0; k < pieces; ++k) {
    Histogram histogram;
    for (std::size_t i = size * k / pieces; i < size * (k + 1) / pieces; ++i) {
      work.literals.push_back(Token::Literal(bytes[i]));
      histogram.Add(work.literals.back());
    }
    plans.push_back(detail::PlanBlock(histogram));
    total += plans.back().bits;
  }
  return total < bits;
}

// Parses the segment into work.tokens and cuts them into work.blocks.
void ParseSegment(const std::uint8_t* data, std::size_t size, const Settings& settings,
                  Workspace& work) {
  detail::LazyParse(data, size, work.table, work.tokens);
  work.blocks = {BlockRange{0, work.tokens.size()}};
  if (!settings.first_pass_whole) work.blocks = CutIntoBlocks(data, work.tokens, settings, false);
  std::uint64_t cheapest = std::numeric_limits<std::uint64_t>::max();
  bool last_is_cheapest = true;
  for (int pass = 0; pass < settings.parse_passes; ++pass) {
    ModelsOf(work.tokens, work.blocks, work.models, work.model_ends);
    detail::OptimalParse(data, size, work.table, work.models, work.model_ends, work.scratch,
                         work.tokens);
    work.blocks = CutIntoBlocks(data, work.tokens, settings, false);
    if (!settings.keep_cheapest_pass) continue;
    const std::uint64_t bits = detail::CostOf(data, work.tokens, work.blocks);
    last_is_cheapest = bits < cheapest;
    if (last_is_cheapest) {
      cheapest = bits;
      work.cheapest = work.tokens;
    }
  }
  if (!last_is_cheapest) work.tokens.swap(work.cheapest);
  if (!last_is_cheapest || settings.exact_joins) {
    work.blocks = CutIntoBlocks(data, work.tokens, settings, true);
  }
}

// A segment's last block, planned but not yet written: the block that ends
// the stream is written only when the bits before it are known (see
// Encode), and the others are written then too, for one way of joining.
struct HeldBlock {
  BlockPlan plan;
  std::vector<Token> tokens;
};

// Writes the segment's blocks but the last, which it leaves in `last`.
void EncodeSegment(const std::uint8_t* data, std::size_t begin, std::size_t end,
                   const Settings& settings, MatchFinder& finder, Workspace& work, BitWriter& out,
                   HeldBlock& last) {
  detail::FindMatches(finder, begin, end, settings.nice_length, settings.max_matches_kept,
                      work.table);
  ParseSegment(data + begin, end - begin, settings, work);
  std::size_t pos = begin;
  std::vector<BlockPlan> literal_plans;
  for (const BlockRange& range : work.blocks) {
    const bool last_range = &range == &work.blocks.back();
    BlockPlan plan = PlanRange(work.tokens, range);
    std::size_t bytes = 0;
    for (std::size_t i = range.begin; i < range.end; ++i) bytes += work.tokens[i].Length();
    if (LiteralsAreSmaller(data + pos, bytes, plan.bits, work, literal_plans)) {
      const Token* literal = work.literals.data();
      for (std::size_t k = 0; k + 1 < literal_plans.size(); ++k) {
        detail::WriteBlock(literal_plans[k], literal, literal_plans[k].symbols, out);
        literal += literal_plans[k].symbols;
      }
      if (last_range) {
        last.plan = literal_plans.back();
        last.tokens.assign(literal, literal + last.plan.symbols);
      } else {
        detail::WriteBlock(literal_plans.back(), literal, literal_plans.back().symbols, out);
      }
    } else if (last_range) {
      last.plan = plan;
      last.tokens.assign(work.tokens.begin() + static_cast<std::ptrdiff_t>(range.begin),
                         work.tokens.begin() + static_cast<std::ptrdiff_t>(range.end));
    } else {
      detail::WriteBlock(plan, work.tokens.data() + range.begin, range.end - range.begin, out);
    }
    pos += bytes;
  }
}

// The bits of one segment: whole bytes, the last holding tail_bits bits when
// tail_bits is 1 to 7, and then its last block.
struct SegmentBits {
  Bytes bytes;
  int tail_bits = 0;
  HeldBlock last;
  std::exception_ptr error;
};

void EncodeSegmentAlone(const std::uint8_t* data, std::size_t size, std::size_t begin,
                        const Settings& settings, Workspace& work, SegmentBits& result) {
  const std::size_t end = size - begin > kSegmentSize ? begin + kSegmentSize : size;
  MatchFinder finder(data, size, settings.max_chain, settings.nice_length);
  const std::size_t history = begin > detail::kWindowSize ? begin - detail::kWindowSize : 0;
  for (std::size_t pos = history; pos < begin; ++pos) finder.Skip(pos);
  BitWriter bits(result.bytes);
  EncodeSegment(data, begin, end, settings, finder, work, bits, result.last);
  result.tail_bits = bits.PendingBits();
  bits.Flush();
}

unsigned ThreadCount(std::size_t segments) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::min<std::size_t>({segments, cores, kMaxThreads}));
}

}  // namespace

Bytes Encode(const std::uint8_t* data, std::size_t size, Effort effort) {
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
        EncodeSegmentAlone(data, size, k * kSegmentSize, SettingsOf(effort), work, results[k]);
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
    HeldBlock& last = segment.last;
    if (&segment == &results.back()) {
      const bool has_matches = std::any_of(last.tokens.begin(), last.tokens.end(),
                                           [](const Token& t) { return t.IsMatch(); });
      detail::FitLastBlock(last.plan, bits.PendingBits(), has_matches);
    }
    detail::WriteBlock(last.plan, last.tokens.data(), last.tokens.size(), bits);
    std::vector<Token>().swap(last.tokens);
  }
  bits.Flush();
  return out;
}

Bytes Encode(const Bytes& data, Effort effort) { return Encode(data.data(), data.size(), effort); }

}  // namespace lh5

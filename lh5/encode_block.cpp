/*
 * Turns the symbol counts of a block into three prefix codes and an exact bit size, then writes
 * the header and the tokens with those codes. PlanBlock builds the codes and adds up the size;
 * WriteBlock takes the same branches while emitting bits, so the sizing and writing helpers have
 * to change in pairs. FitLastBlock may lengthen the header of a finished plan and therefore
 * belongs between the two. The plan carries the shared state: a code whose single is not negative
 * has no words, and both sides count its symbol as zero bits. EstimateBlockBits works from the
 * counts alone, without building codes.
 */
#include "lh5/encode_block.h"

#include <cmath>

#include "lh5/encode_huffman.h"

namespace lh5 {
namespace detail {
namespace {

// The small length reader's count fields and the index after which the
// code-length code carries its 2-bit zero run.
constexpr int kCodeLengthCountBits = 5;
constexpr int kCodeLengthZeroRunAfter = 3;
constexpr int kPositionCountBits = 4;
constexpr int kLitLenCountBits = 9;
// The writing loops compare this with an index that is at least 1, so -1 never matches and no run
// field is written.
constexpr int kNoZeroRun = -1;

void BuildCode(const std::uint32_t* freq, int n, Code& code) {
  int used = 0, last = 0;
  for (int s = 0; s < n; ++s) {
    if (freq[s] != 0) {
      ++used;
      last = s;
    }
  }
  // A lone symbol gets no word, so lengths and words keep their initial zeros and readers of the
  // code must test single first.
  if (used < 2) {
    code.single = last;  // symbol 0 when the alphabet is not used at all
    return;
  }
  code.single = -1;
  LimitedCodeLengths(freq, n, kMaxCodeBits, code.lengths);
  CanonicalCodes(code.lengths, n, code.words);
}

// Trailing zero lengths are not transmitted. For a code with words, the last counted length is
// therefore nonzero, which MakeLengthTokens relies on to stop its scan.
int CodedCount(const Code& code, int n) {
  while (n > 0 && code.lengths[n - 1] == 0) --n;
  return n;
}

// A length of the small codes: 3 bits up to 6, else 111, (length - 7) ones, 0.
int SmallLengthBits(int length) { return length < 7 ? 3 : length - 3; }

void PutSmallLength(int length, BitWriter& out) {
  if (length < 7) {
    out.Put(static_cast<std::uint32_t>(length), 3);
  } else {
    // Length 7 gives ((1 << 3) - 1) << 1 = 14, or 1110 in 4 bits; length 16 gives twelve ones and
    // a zero in 13 bits.
    out.Put(((1u << (length - 4)) - 1) << 1, length - 3);
  }
}

// Zero lengths right after the zero-run index, at most 3 (the run's 2 bits).
int ZeroRunAt(const Code& code, int index, int count) {
  int z = 0;
  while (z < 3 && index + z < count && code.lengths[index + z] == 0) ++z;
  return z;
}

// Size of what WriteSmallCode emits for the same arguments. The two loops must stay in step, or
// the planned size no longer matches the written block.
std::uint64_t SmallCodeBits(const Code& code, int n, int count_bits, int zero_run_after) {
  if (code.single >= 0) return 2 * count_bits;
  const int count = CodedCount(code, n);
  std::uint64_t bits = count_bits;
  for (int i = 0; i < count;) {
    bits += SmallLengthBits(code.lengths[i]);
    ++i;
    // The 2-bit field is due even when no zeros follow or the lengths end here. With exactly 3
    // coded lengths, a run of 0 is still counted and written.
    if (i == zero_run_after) {
      bits += 2;
      i += ZeroRunAt(code, i, count);
    }
  }
  return bits;
}

void WriteSmallCode(const Code& code, int n, int count_bits, int zero_run_after, BitWriter& out) {
  if (code.single >= 0) {
    // A count of 0 marks the single-symbol form, and the symbol itself follows in a field of the
    // same width.
    out.Put(0, count_bits);
    out.Put(static_cast<std::uint32_t>(code.single), count_bits);
    return;
  }
  const int count = CodedCount(code, n);
  out.Put(static_cast<std::uint32_t>(count), count_bits);
  for (int i = 0; i < count;) {
    PutSmallLength(code.lengths[i], out);
    ++i;
    if (i == zero_run_after) {
      const int z = ZeroRunAt(code, i, count);
      out.Put(static_cast<std::uint32_t>(z), 2);
      i += z;
    }
  }
}

int LengthTokenExtraBits(int symbol) { return symbol == 1 ? 4 : symbol == 2 ? 9 : 0; }

// A run of `run` zero lengths as code-length symbols: 0 is one zero, 1 is 3 to
// 18 zeros, 2 is 20 to 531 zeros.
void AppendZeroRun(int run, std::vector<LengthToken>& tokens) {
  while (run > 0) {
    if (run <= 2) {
      tokens.push_back(LengthToken{0, 0});
      --run;
    } else if (run <= 18) {
      tokens.push_back(LengthToken{1, static_cast<std::uint16_t>(run - 3)});
      run = 0;
    } else if (run == 19) {
      // Nineteen lies between the two run ranges, so one zero is split off and the other 18 fit
      // symbol 1 with extra value 15.
      tokens.push_back(LengthToken{0, 0});
      --run;
    } else {
      const int take = run < 531 ? run : 531;
      tokens.push_back(LengthToken{2, static_cast<std::uint16_t>(take - 20)});
      run -= take;
    }
  }
}

void MakeLengthTokens(const Code& litlen, std::vector<LengthToken>& tokens) {
  tokens.clear();
  const int count = CodedCount(litlen, kLitLenSymbols);
  for (int i = 0; i < count;) {
    if (litlen.lengths[i] != 0) {
      // Symbols 0 to 2 stand for zero runs, so a real length is shifted up by 2; the longest, 16,
      // becomes 18, the last code-length symbol.
      tokens.push_back(LengthToken{static_cast<std::uint8_t>(litlen.lengths[i] + 2), 0});
      ++i;
      continue;
    }
    int run = 0;
    while (litlen.lengths[i + run] == 0) ++run;  // ends before `count`
    AppendZeroRun(run, tokens);
    i += run;
  }
}

std::uint32_t CodeBits(const Code& code, int symbol) {
  return code.single >= 0 ? 0 : code.lengths[symbol];
}

}  // namespace

void Histogram::Add(const Histogram& other) {
  for (int s = 0; s < kLitLenSymbols; ++s) litlen[s] += other.litlen[s];
  for (int s = 0; s < kPositionSymbols; ++s) position[s] += other.position[s];
  symbols += other.symbols;
}

BlockPlan PlanBlock(const Histogram& histogram) {
  BlockPlan plan;
  plan.symbols = histogram.symbols;
  BuildCode(histogram.litlen, kLitLenSymbols, plan.litlen);
  BuildCode(histogram.position, kPositionSymbols, plan.position);

  // The 16 bits are the block size field that WriteBlock puts first.
  std::uint64_t header = 16;
  if (plan.litlen.single >= 0) {
    // The code-length code is still read; a single-symbol one costs least.
    plan.code_length.single = 0;
    // With an unused position code of 8 bits, the header of such a block comes to 16 + 10 + 18 + 8
    // = 52 bits.
    header += 2 * kCodeLengthCountBits + 2 * kLitLenCountBits;
  } else {
    MakeLengthTokens(plan.litlen, plan.length_tokens);
    std::uint32_t freq[kCodeLengthSymbols] = {};
    // The code-length code is built from the tokens, not from the raw lengths, so the tokens have
    // to exist first.
    for (const LengthToken& t : plan.length_tokens) ++freq[t.symbol];
    BuildCode(freq, kCodeLengthSymbols, plan.code_length);
    header += SmallCodeBits(plan.code_length, kCodeLengthSymbols, kCodeLengthCountBits,
                            kCodeLengthZeroRunAfter);
    header += kLitLenCountBits;
    for (const LengthToken& t : plan.length_tokens) {
      header += CodeBits(plan.code_length, t.symbol) + LengthTokenExtraBits(t.symbol);
    }
  }
  header += SmallCodeBits(plan.position, kPositionSymbols, kPositionCountBits, kNoZeroRun);

  std::uint64_t body = 0;
  for (int s = 0; s < kLitLenSymbols; ++s) {
    body += std::uint64_t{histogram.litlen[s]} * CodeBits(plan.litlen, s);
  }
  for (int s = 0; s < kPositionSymbols; ++s) {
    // Position symbol s stands for a value of s bits whose top bit is implied, leaving s - 1 extra
    // bits. Value 8191 has symbol 13 and 12 extra bits.
    const std::uint32_t extra = s > 1 ? s - 1 : 0;
    body += std::uint64_t{histogram.position[s]} * (CodeBits(plan.position, s) + extra);
  }
  plan.header_bits = header;
  plan.bits = header + body;
  return plan;
}

void WriteBlock(const BlockPlan& plan, const Token* tokens, std::size_t count, BitWriter& out) {
  out.Put(plan.symbols, 16);
  if (plan.litlen.single >= 0) {
    WriteSmallCode(plan.code_length, kCodeLengthSymbols, kCodeLengthCountBits,
                   kCodeLengthZeroRunAfter, out);
    out.Put(0, kLitLenCountBits);
    out.Put(static_cast<std::uint32_t>(plan.litlen.single), kLitLenCountBits);
  } else {
    WriteSmallCode(plan.code_length, kCodeLengthSymbols, kCodeLengthCountBits,
                   kCodeLengthZeroRunAfter, out);
    out.Put(static_cast<std::uint32_t>(CodedCount(plan.litlen, kLitLenSymbols)), kLitLenCountBits);
    const Code& cl = plan.code_length;
    for (const LengthToken& t : plan.length_tokens) {
      // When the code-length code has a single symbol, its tokens need no word, but the extra bits
      // of a zero run are still written.
      if (cl.single < 0) out.Put(cl.words[t.symbol], cl.lengths[t.symbol]);
      out.Put(t.extra, LengthTokenExtraBits(t.symbol));
    }
  }
  WriteSmallCode(plan.position, kPositionSymbols, kPositionCountBits, kNoZeroRun, out);

  const Code& ll = plan.litlen;
  const Code& pc = plan.position;
  const bool ll_coded = ll.single < 0;
  const bool pc_coded = pc.single < 0;
  for (std::size_t i = 0; i < count; ++i) {
    const Token t = tokens[i];
    if (ll_coded) out.Put(ll.words[t.symbol], ll.lengths[t.symbol]);
    if (!t.IsMatch()) continue;
    const int s = PositionSymbol(t.position);
    if (pc_coded) out.Put(pc.words[s], pc.lengths[s]);
    if (s > 1) out.Put(t.position, s - 1);  // the value less its top bit
  }
}

bool SymbolsCostNoBits(const BlockPlan& plan) {
  const int symbol = plan.litlen.single;
  // Position symbols 0 and 1 carry no extra bits, so even a block of matches can take none if its
  // one position symbol is either of these.
  return symbol >= 0 && (symbol < 256 || plan.position.single == 0 || plan.position.single == 1);
}

namespace {

// A complete code of `count` words (2 to 19), none longer than 5 bits, for
// the first symbols of an alphabet: 2^b - count words of b - 1 bits and the
// rest of b bits, b being the least with 2^b >= count.
void FillerCode(int count, Code& code) {
  int b = 1;
  while ((1 << b) < count) ++b;
  // For 5 words b is 3, giving three words of 2 bits and two of 3 bits: 3/4 + 2/8 = 1, so the code
  // is complete.
  const int shorter = (1 << b) - count;
  code = Code{};
  for (int s = 0; s < count; ++s)
    code.lengths[s] = static_cast<std::uint8_t>(s < shorter ? b - 1 : b);
  CanonicalCodes(code.lengths, count, code.words);
}

bool SuitsTheEnd(const BlockPlan& plan, int start_bit) {
  const std::uint64_t end = static_cast<std::uint64_t>(start_bit) + plan.bits;
  // Padding depends on where the block ends within a byte, so start_bit counts here but not
  // towards the span.
  const std::uint64_t padding = (8 - end % 8) % 8;
  return plan.bits + padding >= kLastBlockMinBits && !(SymbolsCostNoBits(plan) && end % 8 == 0);
}

}  // namespace

void FitLastBlock(BlockPlan& plan, int start_bit, bool has_matches) {
  if (SuitsTheEnd(plan, start_bit)) return;
  const bool code_lengths_unused = plan.litlen.single >= 0;
  if (!code_lengths_unused && has_matches) return;  // spans well over the minimum
  // Selects a code that no token of this block refers to. Replacing it changes the header size
  // only, and the body bits stay as planned.
  Code BlockPlan::*const unused =
      code_lengths_unused ? &BlockPlan::code_length : &BlockPlan::position;
  const int alphabet = code_lengths_unused ? kCodeLengthSymbols : kPositionSymbols;
  const int count_bits = code_lengths_unused ? kCodeLengthCountBits : kPositionCountBits;
  const int zero_run_after = code_lengths_unused ? kCodeLengthZeroRunAfter : kNoZeroRun;
  const std::uint64_t before = SmallCodeBits(plan.*unused, alphabet, count_bits, zero_run_after);
  // Tries the smallest filler first. A 52-bit block of one repeated literal at bit 0 spans 56 bits
  // with padding; two words make it 53 bits, still spanning 56, and three make it 58, spanning 64,
  // which is accepted. If no count fits, the plan stays unchanged.
  for (int count = 2; count <= alphabet; ++count) {
    BlockPlan trial = plan;
    FillerCode(count, trial.*unused);
    const std::uint64_t after = SmallCodeBits(trial.*unused, alphabet, count_bits, zero_run_after);
    trial.header_bits = trial.header_bits - before + after;
    trial.bits = trial.bits - before + after;
    if (SuitsTheEnd(trial, start_bit)) {
      plan = std::move(trial);
      return;
    }
  }
}

namespace {

// f * log2(f) for the small counts that make up most of a histogram.
class CountLog {
 public:
  CountLog() {
    // Set apart because log2(0) is minus infinity, and multiplying it by 0 would give NaN.
    table_[0] = 0;
    for (std::uint32_t f = 1; f < kSize; ++f) table_[f] = f * std::log2(static_cast<float>(f));
  }
  float operator()(std::uint32_t f) const {
    return f < kSize ? table_[f] : static_cast<float>(f * std::log2(static_cast<double>(f)));
  }

 private:
  static constexpr std::uint32_t kSize = 4096;
  float table_[kSize];
};

}  // namespace

double EstimateBlockBits(const Histogram& h) {
  static const CountLog count_log;
  // Entropy of each alphabet, plus a header of a fixed part and a few bits for
  // every used literal/length symbol and every gap between them.
  auto entropy = [](const std::uint32_t* freq, int n, int& used, int& gaps) {
    double total = 0, sum = 0;
    used = gaps = 0;
    bool in_gap = false;
    for (int s = 0; s < n; ++s) {
      if (freq[s] == 0) {
        in_gap = true;
        continue;
      }
      // A gap counts only once a used symbol follows it, so unused symbols before the first and
      // after the last add nothing.
      if (in_gap && used > 0) ++gaps;
      in_gap = false;
      ++used;
      total += freq[s];
      sum += count_log(freq[s]);
    }
    // This is the sum of f * log2(total / f), rearranged to need one logarithm of the total.
    // Counts 2 and 2 give 4 * 2 - (2 + 2) = 4 bits. A lone symbol costs nothing, as in PlanBlock.
    return used < 2 ? 0.0 : total * std::log2(total) - sum;
  };
  int used = 0, gaps = 0, pused = 0, pgaps = 0;
  double bits = entropy(h.litlen, kLitLenSymbols, used, gaps);
  bits += entropy(h.position, kPositionSymbols, pused, pgaps);
  for (int s = 2; s < kPositionSymbols; ++s) bits += double(h.position[s]) * (s - 1);
  bits += 110 + 4.0 * used + 6.0 * gaps + 3.0 * pused;
  return bits;
}

}  // namespace detail
}  // namespace lh5

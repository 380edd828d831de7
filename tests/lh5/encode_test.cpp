// The -lh5- encoder: its streams decode to the input (through lh5::Decode and
// through a strict reader of the format written here, which also checks every
// code table, block size and match of the stream), and they are compact.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "lh5/lh5.h"
#include "tests/common/case_names.h"
#include "tests/lh5/encode_samples.h"

namespace {

using lh5::Bytes;
namespace samples = encode_samples;

// What a strict reading of a stream found. `error` is empty when the stream
// keeps every rule below; `output` is what it decodes to.
struct StreamFacts {
  std::string error;
  Bytes output;
  int blocks = 0;
  int single_litlen_blocks = 0;  // blocks whose literal/length code is one free symbol
  int single_position_blocks = 0;
  int longest_litlen = 0;  // longest literal/length code word in any block
  int longest_position = 0;
  int longest_code_length = 0;
  std::size_t matches = 0;
};

class StrictReader {
 public:
  explicit StrictReader(const Bytes& stream) : stream_(stream) {}

  StreamFacts Read() {
    try {
      ReadStream();
    } catch (const std::string& error) {
      facts_.error = error;
    }
    return facts_;
  }

 private:
  // A code as the block header gives it: one free symbol, or canonical words.
  struct Code {
    int single = -1;
    std::vector<int> lengths;
    std::vector<int> sorted;  // used symbols by length, then by symbol
    int count[17] = {};       // symbols of each length

    void Finish() {
      for (int len = 1; len <= 16; ++len) {
        for (std::size_t s = 0; s < lengths.size(); ++s) {
          if (lengths[s] == len) {
            sorted.push_back(static_cast<int>(s));
            ++count[len];
          }
        }
      }
    }
  };

  std::uint32_t Bits(int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
      if (bit_ >= 8 * (stream_.size() - 4)) throw std::string("bit data ends early");
      const std::uint8_t byte = stream_[4 + bit_ / 8];
      v = (v << 1) | ((byte >> (7 - bit_ % 8)) & 1);
      ++bit_;
    }
    return v;
  }

  // Every word of at most 16 bits, the code complete (Kraft sum exactly 1)
  // and of at least two symbols: anything else is a table a decoder rejects
  // or a code that wastes bits.
  static void CheckComplete(const Code& code, const char* what) {
    if (code.single >= 0) return;
    std::uint64_t kraft = 0;
    int used = 0;
    for (int len : code.lengths) {
      if (len > 16) throw std::string(what) + ": length above 16";
      if (len > 0) {
        kraft += std::uint64_t{1} << (16 - len);
        ++used;
      }
    }
    if (used < 2 || kraft != (1u << 16)) throw std::string(what) + ": incomplete code";
  }

  int Decode(const Code& code) {
    if (code.single >= 0) return code.single;
    // Canonical: the words of each length follow, doubled, the last word of
    // the length before.
    std::uint32_t word = 0, first = 0;
    std::size_t index = 0;
    for (int len = 1; len <= 16; ++len) {
      word |= Bits(1);
      const std::uint32_t n = static_cast<std::uint32_t>(code.count[len]);
      if (word - first < n) return code.sorted[index + word - first];
      index += n;
      first = (first + n) << 1;
      word <<= 1;
    }
    throw std::string("no symbol for the bits");
  }

  Code SmallCode(int n, int count_bits, int zero_run_after, const char* what) {
    Code code;
    code.lengths.assign(n, 0);
    const int count = static_cast<int>(Bits(count_bits));
    if (count == 0) {
      code.single = static_cast<int>(Bits(count_bits));
      if (code.single >= n) throw std::string(what) + ": single symbol out of range";
      return code;
    }
    if (count > n) throw std::string(what) + ": count above the alphabet";
    for (int i = 0; i < count;) {
      int len = static_cast<int>(Bits(3));
      if (len == 7) {
        while (Bits(1) == 1) ++len;
      }
      code.lengths[i++] = len;
      if (i == zero_run_after) {
        const int z = static_cast<int>(Bits(2));
        if (i + z > count) throw std::string(what) + ": zero run past the count";
        i += z;
      }
    }
    CheckComplete(code, what);
    code.Finish();
    return code;
  }

  Code LitLenCode(const Code& code_length) {
    Code code;
    code.lengths.assign(510, 0);
    const int count = static_cast<int>(Bits(9));
    if (count == 0) {
      code.single = static_cast<int>(Bits(9));
      if (code.single >= 510) throw std::string("literal/length single symbol out of range");
      return code;
    }
    if (count > 510) throw std::string("literal/length count above 510");
    for (int i = 0; i < count;) {
      const int y = Decode(code_length);
      int zeros = y == 0   ? 1
                  : y == 1 ? static_cast<int>(Bits(4)) + 3
                  : y == 2 ? static_cast<int>(Bits(9)) + 20
                           : 0;
      if (zeros == 0) {
        code.lengths[i++] = y - 2;
        continue;
      }
      if (i + zeros > count) throw std::string("literal/length zero run past the count");
      i += zeros;
    }
    CheckComplete(code, "literal/length code");
    code.Finish();
    return code;
  }

  static int Longest(const Code& code) {
    return code.lengths.empty() ? 0 : *std::max_element(code.lengths.begin(), code.lengths.end());
  }

  void ReadStream() {
    if (stream_.size() < 4) throw std::string("no size field");
    const std::uint32_t size = stream_[0] | (stream_[1] << 8) | (stream_[2] << 16) |
                               (static_cast<std::uint32_t>(stream_[3]) << 24);
    while (facts_.output.size() < size) {
      const std::size_t block_start = bit_;
      const std::uint32_t symbols = Bits(16);
      if (symbols == 0) throw std::string("block size 0");
      const Code code_length = SmallCode(19, 5, 3, "code-length code");
      const Code litlen = LitLenCode(code_length);
      const Code position = SmallCode(14, 4, -1, "position code");
      last_block_start_ = block_start;
      ++facts_.blocks;
      facts_.single_litlen_blocks += litlen.single >= 0;
      facts_.single_position_blocks += position.single >= 0;
      last_block_free_ = litlen.single >= 0 &&
                         (litlen.single < 256 || position.single == 0 || position.single == 1);
      facts_.longest_litlen = std::max(facts_.longest_litlen, Longest(litlen));
      facts_.longest_position = std::max(facts_.longest_position, Longest(position));
      facts_.longest_code_length = std::max(facts_.longest_code_length, Longest(code_length));
      for (std::uint32_t k = 0; k < symbols; ++k) {
        if (facts_.output.size() >= size) throw std::string("block runs past the decoded size");
        const int s = Decode(litlen);
        if (s < 256) {
          facts_.output.push_back(static_cast<std::uint8_t>(s));
          continue;
        }
        const int p = Decode(position);
        const std::uint32_t value = p == 0 ? 0 : (1u << (p - 1)) + Bits(p - 1);
        const std::size_t distance = value + 1;
        if (distance > facts_.output.size()) throw std::string("match before the first byte");
        if (facts_.output.size() + (s - 253) > size) throw std::string("match past the end");
        for (int i = 0; i < s - 253; ++i) {
          facts_.output.push_back(facts_.output[facts_.output.size() - distance]);
        }
        ++facts_.matches;
      }
    }
    // Only the padding of the last byte may follow, and it is zero. After a
    // block whose symbols cost no bits there is some: a reader that fetches
    // bits before each symbol must find some left.
    const std::size_t total_bits = 8 * (stream_.size() - 4);
    if (total_bits - bit_ >= 8) throw std::string("whole bytes after the last block");
    if (last_block_free_ && bit_ == total_bits && bit_ > 0) {
      throw std::string("free symbols after a last bit that ends a byte");
    }
    // Readers that fetch a block's size only when they can fill a 57-bit
    // buffer from there would find too few bits for the last block.
    if (facts_.blocks > 0 && total_bits - last_block_start_ < 57) {
      throw std::string("last block and padding span fewer than 57 bits");
    }
    if (bit_ < total_bits && Bits(static_cast<int>(total_bits - bit_)) != 0) {
      throw std::string("padding bits are not zero");
    }
  }

  const Bytes& stream_;
  std::size_t bit_ = 0;
  bool last_block_free_ = false;
  std::size_t last_block_start_ = 0;
  StreamFacts facts_;
};

StreamFacts ReadStrictly(const Bytes& stream) { return StrictReader(stream).Read(); }

struct Sample {
  const char* name;
  Bytes data;
};

// The best effort works several times longer: its samples of several
// segments are a third as long, enough for the joins of segments still.
std::vector<Sample> Samples(lh5::Effort effort) {
  const std::size_t part = effort == lh5::Effort::kBest ? 3 : 1;
  std::vector<Sample> s;
  s.push_back({"empty", {}});
  s.push_back({"one byte", {0x41}});
  s.push_back({"two bytes", {0, 0xFF}});
  // One block of two 1-bit literal words, no matches: 45 bits as planned.
  s.push_back({"bytes 0 and 1", {0, 1, 1, 0}});
  s.push_back({"three equal bytes", {7, 7, 7}});
  s.push_back({"window size", samples::Text(8192, 1)});
  s.push_back({"window size plus one", samples::Text(8193, 2)});
  s.push_back({"one repeated byte", Bytes(300000, 0x5A)});
  // Its last block's free symbols would end on a byte boundary.
  s.push_back({"one repeated byte, 1 MiB", Bytes(std::size_t{1} << 20, 'x')});
  Bytes runs;
  for (int i = 0; i < 40; ++i)
    runs.insert(runs.end(), 1000 + 537 * i, static_cast<std::uint8_t>(i * 37));
  s.push_back({"long runs", runs});
  Bytes all_values;
  for (int i = 0; i < 4096; ++i) all_values.push_back(static_cast<std::uint8_t>(i * 7));
  s.push_back({"every byte value", all_values});
  s.push_back({"random", samples::Random(200000, 3)});
  s.push_back({"text", samples::Text(300000, 4)});
  s.push_back({"binary", samples::Binary(300000, 5)});
  s.push_back({"Fibonacci symbols", samples::Fibonacci(26, 6)});
  // Repeats exactly one window back, and one byte further.
  Bytes far = samples::Random(8192, 7);
  far.insert(far.end(), far.begin(), far.begin() + 600);
  Bytes further = samples::Random(8193, 8);
  further.insert(further.end(), further.begin(), further.begin() + 600);
  s.push_back({"repeat 8192 back", far});
  s.push_back({"repeat 8193 back", further});
  // Several segments of the encoder, of differing kinds of data.
  Bytes mixed = samples::Text(400000 / part, 9);
  const Bytes bin = samples::Binary(500000 / part, 10);
  const Bytes rnd = samples::Random(150000 / part, 11);
  mixed.insert(mixed.end(), bin.begin(), bin.end());
  mixed.insert(mixed.end(), rnd.begin(), rnd.end());
  mixed.insert(mixed.end(), 70000, 0);
  s.push_back({"mixed, past several segments", mixed});
  return s;
}

// Every test of this suite runs once for each effort of the encoder.
class Lh5EncodeEffort : public ::testing::TestWithParam<samples::NamedEffort> {};

TEST_P(Lh5EncodeEffort, StreamsDecodeToTheirInput) {
  for (const Sample& sample : Samples(GetParam().effort)) {
    SCOPED_TRACE(sample.name);
    const Bytes stream = lh5::Encode(sample.data, GetParam().effort);
    EXPECT_EQ(lh5::Decode(stream), sample.data);
    const StreamFacts facts = ReadStrictly(stream);
    EXPECT_EQ(facts.error, "");
    EXPECT_EQ(facts.output, sample.data);
  }
}

TEST_P(Lh5EncodeEffort, StreamsKeepTheFormatsLimits) {
  for (const Sample& sample : Samples(GetParam().effort)) {
    SCOPED_TRACE(sample.name);
    const StreamFacts facts = ReadStrictly(lh5::Encode(sample.data, GetParam().effort));
    ASSERT_EQ(facts.error, "");
    EXPECT_LE(facts.longest_litlen, 16);
    EXPECT_LE(facts.longest_position, 16);
    EXPECT_LE(facts.longest_code_length, 16);
    EXPECT_EQ(facts.blocks == 0, sample.data.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Efforts, Lh5EncodeEffort, ::testing::ValuesIn(samples::kEfforts),
                         kvl_test::CaseName());

// The best effort's streams are smaller than the default's wherever a parse
// has choices to make, and never larger where it has none; the same input
// always gives the same stream, however its segments fall to threads.
TEST(Lh5Encode, BestEffortIsSmallerAndDeterministic) {
  struct Case {
    const char* name;
    Bytes data;
    bool has_choices;
  };
  Bytes mixed = samples::Text(200000, 30);
  const Bytes bin = samples::Binary(150000, 31);
  mixed.insert(mixed.end(), bin.begin(), bin.end());
  const Case cases[] = {{"text", samples::Text(150000, 32), true},
                        {"binary", samples::Binary(150000, 33), true},
                        {"text and binary, two segments", mixed, true},
                        {"random", samples::Random(100000, 34), false},
                        {"one repeated byte", Bytes(100000, 'x'), false}};
  Bytes mixed_best;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes fast = lh5::Encode(c.data);
    const Bytes best = lh5::Encode(c.data, lh5::Effort::kBest);
    if (c.data == mixed) mixed_best = best;
    if (c.has_choices) {
      EXPECT_LT(best.size(), fast.size());
    } else {
      EXPECT_LE(best.size(), fast.size());
    }
    EXPECT_EQ(lh5::Decode(best), c.data);
  }
  EXPECT_EQ(lh5::Encode(mixed.data(), mixed.size(), lh5::Effort::kBest), mixed_best);
}

TEST(Lh5Encode, SizeFieldHoldsTheInputLength) {
  EXPECT_EQ(lh5::Encode(Bytes{}), (Bytes{0, 0, 0, 0}));
  const Bytes data = samples::Text(70000 + 0x0302 * 7, 12);
  const Bytes stream = lh5::Encode(data.data(), data.size());
  ASSERT_GE(stream.size(), 4u);
  const std::uint32_t size = stream[0] | (stream[1] << 8) | (stream[2] << 16) |
                             (static_cast<std::uint32_t>(stream[3]) << 24);
  EXPECT_EQ(size, data.size());
  EXPECT_EQ(lh5::Encode(data), stream);  // both overloads, and deterministic
}

TEST(Lh5Encode, SkewedSymbolsGetCodesLimitedTo16Bits) {
  // An unlimited optimal code for these bytes would be over 20 bits deep.
  const Bytes data = samples::Fibonacci(26, 13);
  const StreamFacts facts = ReadStrictly(lh5::Encode(data));
  ASSERT_EQ(facts.error, "");
  EXPECT_EQ(facts.longest_litlen, 16);
  EXPECT_EQ(facts.output, data);
}

TEST(Lh5Encode, OneRepeatedByteCostsAlmostNothing) {
  const Bytes data(1 << 20, 0x20);
  const Bytes stream = lh5::Encode(data);
  const StreamFacts facts = ReadStrictly(stream);
  ASSERT_EQ(facts.error, "");
  EXPECT_EQ(facts.output, data);
  // Matches of 256 at position value 0: blocks of one literal/length symbol and
  // one position symbol, whose symbols cost no bits.
  EXPECT_GE(facts.single_litlen_blocks, 1);
  EXPECT_GE(facts.single_position_blocks, 1);
  EXPECT_LT(stream.size(), 256u) << facts.blocks << " blocks";
}

TEST(Lh5Encode, RandomDataGrowsByLessThanATenthOfAPercent) {
  const Bytes data = samples::Random(1 << 20, 14);
  const Bytes stream = lh5::Encode(data);
  EXPECT_LT(stream.size(), data.size() + data.size() / 1000);
  EXPECT_EQ(lh5::Decode(stream), data);
}

TEST(Lh5Encode, RepetitiveDataShrinks) {
  struct Case {
    const char* name;
    Bytes data;
    double most;  // largest acceptable packed size / input size
  };
  const Case cases[] = {{"text", samples::Text(500000, 15), 0.35},
                        {"binary", samples::Binary(500000, 16), 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes stream = lh5::Encode(c.data);
    EXPECT_LT(static_cast<double>(stream.size()), c.most * static_cast<double>(c.data.size()));
    EXPECT_EQ(lh5::Decode(stream), c.data);
  }
}

TEST(Lh5Encode, MatchesNeverReachBeforeTheFirstByteOrPastTheWindow) {
  // Data that repeats from its very start and then at exactly the window's
  // reach: every match is checked against the bytes produced so far.
  Bytes data = samples::Random(5000, 17);
  for (int i = 0; i < 3; ++i) data.insert(data.end(), data.begin(), data.begin() + 3000);
  const Bytes tail = samples::Random(8192, 18);
  data.insert(data.end(), tail.begin(), tail.end());
  data.insert(data.end(), tail.begin(), tail.begin() + 1000);
  const StreamFacts facts = ReadStrictly(lh5::Encode(data));
  ASSERT_EQ(facts.error, "");
  EXPECT_EQ(facts.output, data);
  EXPECT_GT(facts.matches, 0u);
}

}  // namespace

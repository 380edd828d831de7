// Parts of the -lh5- encoder on their own: length-limited code lengths,
// canonical words, and the window of the match finder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <queue>
#include <random>
#include <vector>

#include "lh5/encode_huffman.h"
#include "lh5/encode_match.h"
#include "tests/lh5/encode_samples.h"

namespace {

using lh5::detail::CanonicalCodes;
using lh5::detail::LimitedCodeLengths;
using lh5::detail::MatchCandidate;
using lh5::detail::MatchFinder;

std::uint64_t Kraft16(const std::vector<std::uint8_t>& lengths) {
  std::uint64_t sum = 0;
  for (int len : lengths) {
    if (len > 0) sum += std::uint64_t{1} << (16 - len);
  }
  return sum;
}

std::uint64_t CodedBits(const std::vector<std::uint32_t>& freq,
                        const std::vector<std::uint8_t>& lengths) {
  std::uint64_t bits = 0;
  for (std::size_t s = 0; s < freq.size(); ++s) bits += std::uint64_t{freq[s]} * lengths[s];
  return bits;
}

// Size in bits of an unlimited Huffman code: the sum of all merged weights.
std::uint64_t HuffmanBits(const std::vector<std::uint32_t>& freq) {
  std::priority_queue<std::uint64_t, std::vector<std::uint64_t>, std::greater<>> heap;
  for (std::uint32_t f : freq) {
    if (f) heap.push(f);
  }
  std::uint64_t bits = 0;
  while (heap.size() > 1) {
    const std::uint64_t a = heap.top();
    heap.pop();
    const std::uint64_t b = heap.top();
    heap.pop();
    bits += a + b;
    heap.push(a + b);
  }
  return bits;
}

std::vector<std::uint8_t> Lengths(const std::vector<std::uint32_t>& freq, int max_bits) {
  std::vector<std::uint8_t> lengths(freq.size());
  LimitedCodeLengths(freq.data(), static_cast<int>(freq.size()), max_bits, lengths.data());
  return lengths;
}

TEST(Lh5EncodeCodes, FewerThanTwoSymbolsGetNoLengths) {
  EXPECT_EQ(Lengths({0, 0, 0}, 16), (std::vector<std::uint8_t>{0, 0, 0}));
  EXPECT_EQ(Lengths({0, 9, 0}, 16), (std::vector<std::uint8_t>{0, 0, 0}));
  EXPECT_EQ(Lengths({0, 9, 0, 1}, 16), (std::vector<std::uint8_t>{0, 1, 0, 1}));
}

TEST(Lh5EncodeCodes, UnboundedCodesAreOptimal) {
  std::mt19937 rng(1);
  for (int round = 0; round < 50; ++round) {
    std::vector<std::uint32_t> freq(2 + rng() % 509);
    for (auto& f : freq) f = rng() % 3 == 0 ? 0 : 100 + rng() % 900;
    freq[0] = freq[1] = 100;  // at least two symbols
    const auto lengths = Lengths(freq, 16);
    EXPECT_EQ(Kraft16(lengths), 1u << 16);
    // Frequencies this even make codes far shallower than 16 bits, where the
    // limit changes nothing.
    EXPECT_EQ(CodedBits(freq, lengths), HuffmanBits(freq));
  }
}

TEST(Lh5EncodeCodes, LimitHoldsAndTheCodeStaysComplete) {
  // Fibonacci frequencies: the unlimited code is one symbol per level.
  std::vector<std::uint32_t> freq;
  std::uint32_t a = 1, b = 1;
  for (int i = 0; i < 30; ++i) {
    freq.push_back(a);
    const std::uint32_t next = a + b;
    a = b;
    b = next;
  }
  for (int max_bits : {16, 12, 8, 5}) {
    SCOPED_TRACE(max_bits);
    const auto lengths = Lengths(freq, max_bits);
    EXPECT_EQ(*std::max_element(lengths.begin(), lengths.end()), max_bits);
    EXPECT_EQ(Kraft16(lengths), 1u << 16);
    // A limited code costs more than the free one, and a longer limit less.
    EXPECT_GT(CodedBits(freq, lengths), HuffmanBits(freq));
    if (max_bits < 16) {
      EXPECT_GT(CodedBits(freq, lengths), CodedBits(freq, Lengths(freq, 16)));
    }
  }
  // With as many symbols as the limit allows, every length is the limit.
  const auto flat = Lengths(std::vector<std::uint32_t>(32, 1), 5);
  EXPECT_EQ(flat, std::vector<std::uint8_t>(32, 5));
}

TEST(Lh5EncodeCodes, CanonicalWordsTileTheCodeSpaceInOrder) {
  const std::vector<std::uint8_t> lengths = {3, 0, 2, 3, 4, 5, 2, 5, 0, 5, 5, 4};
  std::vector<std::uint16_t> words(lengths.size());
  CanonicalCodes(lengths.data(), static_cast<int>(lengths.size()), words.data());
  // Sorted by (length, symbol), each word, left-aligned in 16 bits, starts
  // where the one before ends, from 0 to exactly 65536.
  std::vector<int> order;
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s]) order.push_back(static_cast<int>(s));
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](int x, int y) { return lengths[x] < lengths[y]; });
  std::uint32_t next = 0;
  for (int s : order) {
    SCOPED_TRACE(s);
    EXPECT_EQ(std::uint32_t{words[s]} << (16 - lengths[s]), next);
    next += 1u << (16 - lengths[s]);
  }
  EXPECT_EQ(next, 1u << 16);
  EXPECT_EQ(words[2], 0b00);
  EXPECT_EQ(words[6], 0b01);
  EXPECT_EQ(words[0], 0b100);
  EXPECT_EQ(words[10], 0b11111);
}

std::vector<MatchCandidate> FindAt(MatchFinder& finder, const lh5::Bytes& data, std::size_t pos) {
  for (std::size_t i = 0; i < pos; ++i) finder.Skip(i);
  std::vector<MatchCandidate> out(finder.MaxMatchesPerFind());
  out.resize(finder.Find(pos, data.size() - pos, out.data()));
  return out;
}

TEST(Lh5EncodeMatches, ReachExactlyTheWindow) {
  for (std::size_t back : {8191u, 8192u, 8193u}) {
    SCOPED_TRACE(back);
    lh5::Bytes data = encode_samples::Random(back, 2);
    data.insert(data.end(), data.begin(), data.begin() + 100);
    MatchFinder finder(data.data(), data.size(), 64, 256);
    const auto found = FindAt(finder, data, back);
    if (back <= 8192) {
      ASSERT_FALSE(found.empty());
      EXPECT_EQ(found.back().length, 100);
      EXPECT_EQ(found.back().distance, back);
    } else {
      for (const MatchCandidate& m : found) EXPECT_LT(m.length, 100);
    }
  }
}

TEST(Lh5EncodeMatches, EachLongerMatchIsFurtherBackAndNoneRunsPastTheLimit) {
  // "abcXabcdYabcdeZ" then "abcde...": matches of 3, 4 and 5 at growing
  // distances, the nearest one of each length.
  const std::string text = "abcXabcdYabcdeZabcdefgh";
  const lh5::Bytes data(text.begin(), text.end());
  MatchFinder finder(data.data(), data.size(), 64, 256);
  const auto found = FindAt(finder, data, 15);
  ASSERT_EQ(found.size(), 1u);  // "abcde" 6 back is nearest and longest
  EXPECT_EQ(found[0].length, 5);
  EXPECT_EQ(found[0].distance, 6);

  const std::string text2 = "abcdeXabcdYabcZabcdefgh";
  const lh5::Bytes data2(text2.begin(), text2.end());
  MatchFinder finder2(data2.data(), data2.size(), 64, 256);
  const auto found2 = FindAt(finder2, data2, 15);
  ASSERT_EQ(found2.size(), 3u);
  EXPECT_EQ(found2[0].length, 3);
  EXPECT_EQ(found2[0].distance, 4);
  EXPECT_EQ(found2[1].length, 4);
  EXPECT_EQ(found2[1].distance, 9);
  EXPECT_EQ(found2[2].length, 5);
  EXPECT_EQ(found2[2].distance, 15);

  MatchFinder finder3(data2.data(), data2.size(), 64, 256);
  for (std::size_t i = 0; i < 15; ++i) finder3.Skip(i);
  std::vector<MatchCandidate> limited(finder3.MaxMatchesPerFind());
  limited.resize(finder3.Find(15, 4, limited.data()));
  ASSERT_FALSE(limited.empty());
  EXPECT_EQ(limited.back().length, 4);
}

}  // namespace

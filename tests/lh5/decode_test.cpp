// The LH5 decoder on hand-built bit streams: the format's corner cases, bad
// code tables, truncated bit data and short inputs. Streams are written with a
// small MSB-first bit writer and canonical codes computed here.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lh5/lh5.h"

namespace {

using lh5::Bytes;

class BitWriter {
 public:
  // Appends the low n bits of value, most significant first.
  void Put(std::uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) PutBit((value >> i) & 1);
  }
  void PutBit(unsigned bit) {
    if (used_ % 8 == 0) bytes_.push_back(0);
    if (bit) bytes_.back() |= static_cast<std::uint8_t>(0x80 >> (used_ % 8));
    ++used_;
  }
  // The stream: decoded size, then the bits padded with zeros to a byte.
  Bytes Stream(std::int32_t decoded_size) const {
    Bytes out;
    const auto size = static_cast<std::uint32_t>(decoded_size);
    for (int shift = 0; shift < 32; shift += 8)
      out.push_back(static_cast<std::uint8_t>(size >> shift));
    out.insert(out.end(), bytes_.begin(), bytes_.end());
    return out;
  }

 private:
  Bytes bytes_;
  std::size_t used_ = 0;
};

// A canonical code: shorter codes first, within a length by symbol order.
// A code of one symbol and no lengths is written as a single-symbol code.
struct Code {
  std::vector<int> lengths;
  std::vector<std::uint32_t> codes;
  int single = -1;
};

Code Canonical(std::vector<int> lengths) {
  Code code;
  code.lengths = std::move(lengths);
  code.codes.assign(code.lengths.size(), 0);
  std::uint32_t next = 0;
  for (int k = 1; k <= 16; ++k) {
    for (std::size_t s = 0; s < code.lengths.size(); ++s) {
      if (code.lengths[s] == k) code.codes[s] = next++;
    }
    next <<= 1;
  }
  return code;
}

Code Single(int symbol) {
  Code code;
  code.single = symbol;
  return code;
}

void PutSymbol(BitWriter& w, const Code& code, int symbol) {
  if (code.single >= 0) {
    ASSERT_EQ(symbol, code.single);
    return;
  }
  ASSERT_LT(static_cast<std::size_t>(symbol), code.lengths.size());
  ASSERT_NE(code.lengths[symbol], 0) << "symbol " << symbol << " has no code";
  w.Put(code.codes[symbol], code.lengths[symbol]);
}

// A length of a small code: 3 bits, or 111, (length - 7) ones and a 0.
void PutSmallLength(BitWriter& w, int length) {
  if (length < 7) {
    w.Put(static_cast<std::uint32_t>(length), 3);
    return;
  }
  w.Put(7, 3);
  for (int i = 7; i < length; ++i) w.PutBit(1);
  w.PutBit(0);
}

// Writes the count and lengths of a small code, with the 2-bit zero run after
// the third length when zero_run >= 0 (the code-length code).
void PutSmallCode(BitWriter& w, const Code& code, int count_width, int zero_run = -1) {
  if (code.single >= 0) {
    w.Put(0, count_width);
    w.Put(static_cast<std::uint32_t>(code.single), count_width);
    return;
  }
  std::size_t count = code.lengths.size();
  while (count > 0 && code.lengths[count - 1] == 0) --count;
  w.Put(static_cast<std::uint32_t>(count), count_width);
  for (std::size_t i = 0; i < count; ++i) {
    PutSmallLength(w, code.lengths[i]);
    if (i == 2 && zero_run >= 0) {
      w.Put(static_cast<std::uint32_t>(zero_run), 2);
      i += static_cast<std::size_t>(zero_run);
    }
  }
}

// The code-length code used unless a test says otherwise: all 19 symbols,
// thirteen of 4 bits and six of 5.
Code DefaultCodeLengthCode() {
  std::vector<int> lengths(19, 4);
  for (int s = 13; s < 19; ++s) lengths[s] = 5;
  return Canonical(lengths);
}

// Every literal and match length: two symbols of 8 bits, the rest of 9.
Code FullLitLenCode() {
  std::vector<int> lengths(510, 9);
  lengths[0] = lengths[1] = 8;
  return Canonical(lengths);
}

// Every position symbol: 0 and 1 of 3 bits, the rest of 4.
Code FullPositionCode() {
  std::vector<int> lengths(14, 4);
  lengths[0] = lengths[1] = 3;
  return Canonical(lengths);
}

// Literal/length lengths, each written as one code-length symbol (0 for none).
void PutLitLenLengths(BitWriter& w, const Code& litlen, const Code& code_lengths) {
  if (litlen.single >= 0) {
    w.Put(0, 9);
    w.Put(static_cast<std::uint32_t>(litlen.single), 9);
    return;
  }
  std::size_t count = litlen.lengths.size();
  while (count > 0 && litlen.lengths[count - 1] == 0) --count;
  w.Put(static_cast<std::uint32_t>(count), 9);
  for (std::size_t i = 0; i < count; ++i) {
    const int length = litlen.lengths[i];
    PutSymbol(w, code_lengths, length == 0 ? 0 : length + 2);
  }
}

struct Block {
  std::uint32_t size = 0;  // 16 bits on the wire; 0 means 65536
  Code code_lengths = DefaultCodeLengthCode();
  int zero_run = 0;  // after the third code-length length; those lengths must be 0
  Code litlen = FullLitLenCode();
  Code position = FullPositionCode();
};

// Builds streams block by block, literal by literal, match by match.
class StreamBuilder {
 public:
  void Header(const Block& block) {
    w_.Put(block.size, 16);
    PutSmallCode(w_, block.code_lengths, 5, block.zero_run);
    PutLitLenLengths(w_, block.litlen, block.code_lengths);
    PutSmallCode(w_, block.position, 4);
    Use(block);
  }
  // The codes of the following symbols, for a header written by hand.
  void Use(const Block& block) { block_ = block; }
  void Literal(int byte) {
    PutSymbol(w_, block_.litlen, byte);
    expected_.push_back(static_cast<std::uint8_t>(byte));
  }
  void Literals(const std::string& text) {
    for (unsigned char c : text) Literal(c);
  }
  // A match of length 3 to 256 copying from position + 1 bytes back.
  void Match(int length, std::uint32_t position) {
    PutSymbol(w_, block_.litlen, length + 253);
    int s = 0;
    while ((position >> s) != 0) ++s;  // 0 for position 0, else bit length
    PutSymbol(w_, block_.position, s);
    if (s > 1) w_.Put(position - (1u << (s - 1)), s - 1);
    // Byte by byte, so an overlapping match repeats its own output; before
    // the stream's first byte the window holds spaces.
    for (int i = 0; i < length; ++i) {
      const std::size_t back = std::size_t{position} + 1;
      expected_.push_back(expected_.size() >= back ? expected_[expected_.size() - back] : ' ');
    }
  }
  const Bytes& expected() const { return expected_; }
  std::int32_t expected_size() const { return static_cast<std::int32_t>(expected_.size()); }
  BitWriter& bits() { return w_; }
  Bytes Stream(std::int32_t decoded_size) const { return w_.Stream(decoded_size); }

 private:
  BitWriter w_;
  Block block_;
  Bytes expected_;
};

Block SingleLiteralBlock(std::uint32_t size, int byte) {
  Block block;
  block.size = size;
  block.code_lengths = Single(0);
  block.litlen = Single(byte);
  block.position = Single(0);
  return block;
}

std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Decodes expecting a DecodeError whose message contains needle.
void ExpectDecodeError(const Bytes& stream, const std::string& needle) {
  try {
    Bytes out = lh5::Decode(stream);
    ADD_FAILURE() << "decoded " << out.size() << " bytes, expected an error about " << needle;
  } catch (const lh5::DecodeError& e) {
    EXPECT_NE(std::string(e.what()).find(needle), std::string::npos)
        << "message: " << e.what() << "; expected it to mention: " << needle;
  }
}

// --- the format's corner cases -------------------------------------------

TEST(Lh5StatedSize, ReadsTheSignedLittleEndianHeadOfTheStream) {
  const struct {
    std::vector<std::uint8_t> head;
    std::optional<std::int32_t> stated;
  } cases[] = {
      {{}, std::nullopt},
      {{0x10, 0x00, 0x00}, std::nullopt},
      {{0x00, 0x00, 0x00, 0x00}, 0},
      {{0x34, 0x12, 0x00, 0x00, 0xFF}, 0x1234},  // bytes past the head are the bits
      {{0x01, 0x02, 0x03, 0x04}, 0x04030201},
      {{0xFF, 0xFF, 0xFF, 0x7F}, 0x7FFFFFFF},
      {{0x00, 0x00, 0x00, 0x80}, INT32_MIN},
      {{0xFF, 0xFF, 0xFF, 0xFF}, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lh5::StatedSize(c.head.data(), c.head.size()), c.stated) << c.head.size() << " bytes";
  }
}

TEST(Lh5Decode, SingleSymbolLiteralCodeSpendsNoBits) {
  StreamBuilder b;
  b.Header(SingleLiteralBlock(1000, 'A'));
  const Bytes stream = b.Stream(1000);
  EXPECT_EQ(stream.size(), 4u + 7u);  // 52 header bits and nothing after them
  EXPECT_EQ(AsText(lh5::Decode(stream)), std::string(1000, 'A'));
}

TEST(Lh5Decode, SingleSymbolPositionCodeSpendsOnlyItsExtraBits) {
  StreamBuilder b;
  Block block;
  block.size = 10;
  block.position = Single(3);  // positions 4 to 7: two extra bits, no code bits
  b.Header(block);
  b.Literals("abcdefgh");
  b.Match(5, 7);
  b.Match(3, 4);
  ASSERT_EQ(AsText(b.expected()), "abcdefghabcdeabc");
  EXPECT_EQ(lh5::Decode(b.Stream(b.expected_size())), b.expected());
}

TEST(Lh5Decode, SingleSymbolCodeLengthCodeGivesEveryLengthWithoutBits) {
  // Code-length symbol 3 alone: every literal/length length is 1, for free.
  StreamBuilder b;
  Block block;
  block.size = 9;
  block.code_lengths = Single(3);
  block.litlen = Canonical({1, 1});
  block.position = Single(0);
  b.Header(block);
  for (int byte : {0, 1, 1, 0, 1, 0, 0, 0, 1}) b.Literal(byte);
  EXPECT_EQ(lh5::Decode(b.Stream(9)), b.expected());
}

// Position codes of 1 to 13 bits (13 twice): the longest a complete code of
// 14 symbols can have.
Code DeepestPositionCode() {
  std::vector<int> position(14);
  for (std::size_t s = 0; s < 13; ++s) position[s] = static_cast<int>(s) + 1;
  position[13] = 13;
  return Canonical(position);
}

TEST(Lh5Decode, EscapedLengthsAndLongCodesInTheSmallCodes) {
  // Lengths 1..16 (16 twice) and 1..13 (13 twice) make complete codes; those
  // of 7 and more are written as 111, (length - 7) ones and a 0, and those
  // longer than a lookup table's bits take the long-code path.
  std::vector<int> deep(19, 0);
  for (int s = 0; s < 16; ++s) deep[s] = s + 1;
  deep[16] = 16;
  Block block;
  block.size = 0;
  block.code_lengths = Canonical(deep);
  block.position = DeepestPositionCode();
  StreamBuilder b;
  b.Header(block);
  for (int i = 0; i < 5000; ++i) b.Literal((i * 7 + i / 256) % 256);
  for (std::uint32_t p :
       {0u, 1u, 2u, 3u, 5u, 17u, 40u, 100u, 200u, 511u, 1000u, 2047u, 3000u, 4095u, 4096u, 4999u}) {
    b.Match(4, p);
  }
  EXPECT_EQ(lh5::Decode(b.Stream(b.expected_size())), b.expected());
}

TEST(Lh5Decode, LiteralCodesOfUpTo16Bits) {
  // 'a' to 'q' with lengths 1, 2, ..., 16, 16: codes past the 12-bit table.
  std::vector<int> lengths(510, 0);
  for (int i = 0; i < 16; ++i) lengths['a' + i] = i + 1;
  lengths['q'] = 16;
  Block block;
  block.size = 0;
  block.litlen = Canonical(lengths);
  StreamBuilder b;
  b.Header(block);
  b.Literals("qponmlkjihgfedcbaabcdefghijklmnopqqa");
  EXPECT_EQ(lh5::Decode(b.Stream(b.expected_size())), b.expected());
}

Code SixteenLettersOfFourBits() {
  std::vector<int> lengths(510, 0);
  for (int i = 0; i < 16; ++i) lengths['a' + i] = 4;
  return Canonical(lengths);
}

TEST(Lh5Decode, ZeroRunAfterTheThirdCodeLengthLength) {
  // Code-length lengths 3 to 5 are 0, written one by one or as a run of 3;
  // reading goes on with the sixth length either way.
  for (int run : {0, 3}) {
    SCOPED_TRACE(run);
    Block block;
    block.size = 6;
    block.code_lengths = Canonical({2, 2, 3, 0, 0, 0, 3, 3, 3});
    block.zero_run = run;
    block.litlen = SixteenLettersOfFourBits();  // code-length symbol 6
    StreamBuilder b;
    b.Header(block);
    b.Literals("paella");
    EXPECT_EQ(AsText(lh5::Decode(b.Stream(6))), "paella");
  }
}

TEST(Lh5Decode, ZeroRunIsReadWhenTheCodeLengthCountIsThree) {
  Block block = SingleLiteralBlock(4, 'z');
  block.code_lengths = Canonical({1, 2, 2});
  block.zero_run = 0;
  StreamBuilder b;
  b.Header(block);
  EXPECT_EQ(AsText(lh5::Decode(b.Stream(4))), "zzzz");
}

TEST(Lh5Decode, PositionCountOf15IgnoresTheFifteenthLength) {
  Code position = FullPositionCode();
  position.lengths.push_back(5);           // symbol 14 does not exist
  position = Canonical(position.lengths);  // codes of symbols 0 to 13 unchanged
  Block block;
  block.size = 5;
  block.position = position;
  StreamBuilder b;
  b.Header(block);
  b.Literals("xyz");
  b.Match(6, 2);
  b.Match(3, 0);
  EXPECT_EQ(AsText(lh5::Decode(b.Stream(b.expected_size()))), "xyzxyzxyzzzz");
}

TEST(Lh5Decode, ZeroRunsOfTheLiteralLengthsMayPassTheCount) {
  // Count 5: length 1, a run of 3 zeros (code-length symbol 1), length 1;
  // then count 5 again: two lengths of 1 and a run of 20 (symbol 2) past it.
  const Code cl = DefaultCodeLengthCode();
  StreamBuilder b;
  b.bits().Put(4, 16);
  PutSmallCode(b.bits(), cl, 5, 0);
  b.bits().Put(5, 9);
  PutSymbol(b.bits(), cl, 3);
  PutSymbol(b.bits(), cl, 1);
  b.bits().Put(0, 4);
  PutSymbol(b.bits(), cl, 3);
  PutSmallCode(b.bits(), Single(0), 4);
  std::vector<int> first(510, 0);
  first[0] = first[4] = 1;
  Block block;
  block.litlen = Canonical(first);
  b.Use(block);
  for (int byte : {4, 0, 0, 4}) b.Literal(byte);

  b.bits().Put(2, 16);
  PutSmallCode(b.bits(), cl, 5, 0);
  b.bits().Put(5, 9);
  PutSymbol(b.bits(), cl, 3);
  PutSymbol(b.bits(), cl, 3);
  PutSymbol(b.bits(), cl, 2);
  b.bits().Put(0, 9);
  PutSmallCode(b.bits(), Single(0), 4);
  std::vector<int> second(510, 0);
  second[0] = second[1] = 1;
  block.litlen = Canonical(second);
  b.Use(block);
  for (int byte : {1, 0}) b.Literal(byte);

  EXPECT_EQ(lh5::Decode(b.Stream(6)), (Bytes{4, 0, 0, 4, 1, 0}));
}

TEST(Lh5Decode, BlockSizeZeroMeans65536Symbols) {
  struct Case {
    std::uint32_t size_field;
    std::size_t symbols;
  };
  for (const Case& c : {Case{0, 65536}, Case{65535, 65535}, Case{1, 1}}) {
    SCOPED_TRACE(c.size_field);
    StreamBuilder b;
    b.Header(SingleLiteralBlock(c.size_field, 'A'));
    b.Header(SingleLiteralBlock(3, 'B'));
    const std::string expected = std::string(c.symbols, 'A') + "BBB";
    EXPECT_EQ(AsText(lh5::Decode(b.Stream(static_cast<std::int32_t>(expected.size())))), expected);
  }
}

// Literals and matches over more than two 8192-byte windows, matches crossing
// each multiple of 8192, positions 0 and 8191 among them.
StreamBuilder LongMixedStream() {
  StreamBuilder b;
  Block block;
  block.size = 0;
  b.Header(block);
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int i = 0; i < 8190; ++i) b.Literal(static_cast<int>(next(256)));
  b.Match(10, 99);                         // bytes 8190 to 8199
  b.Match(256, 0);                         // 256 copies of the last byte
  b.Match(5, 8191);                        // the byte written 8192 earlier, and on
  for (std::uint32_t p = 0; p < 8; ++p) {  // short periods, overlapping their own output
    for (int length : {3, 7, 8, 9, 15, 17, 40, 256}) {
      for (int i = 0; i < 8; ++i) b.Literal(static_cast<int>(next(256)));
      b.Match(length, p);
    }
  }
  while (b.expected().size() < 16384 - 20) {
    if (next(3) == 0) {
      b.Literal(static_cast<int>(next(256)));
    } else {
      b.Match(3 + static_cast<int>(next(254)), next(8192));
    }
  }
  b.Match(256, 8191);  // across 16384
  b.Match(3, 8191);
  b.Match(7, 1);
  return b;
}

TEST(Lh5Decode, MatchesAcrossWindowBoundaries) {
  const StreamBuilder b = LongMixedStream();
  EXPECT_EQ(lh5::Decode(b.Stream(b.expected_size())), b.expected());
}

TEST(Lh5Decode, AnyDecodedSizeYieldsThatPrefix) {
  // The output may end anywhere: inside a block, inside a match, at 8192.
  const StreamBuilder b = LongMixedStream();
  const Bytes& all = b.expected();
  for (std::int32_t size : {1, 2, 8189, 8190, 8191, 8192, 8193, 8195, 8199, 8200, 8455, 16383,
                            16384, 16385, b.expected_size() - 1}) {
    SCOPED_TRACE(size);
    const Bytes out = lh5::Decode(b.Stream(size));
    ASSERT_EQ(out.size(), static_cast<std::size_t>(size));
    EXPECT_TRUE(std::equal(out.begin(), out.end(), all.begin()));
  }
}

TEST(Lh5Decode, OutputEndingAtABlockEndReadsNoFurtherHeader) {
  StreamBuilder b;
  Block block;
  block.size = 5;
  b.Header(block);
  b.Literals("hello");
  EXPECT_EQ(AsText(lh5::Decode(b.Stream(5))), "hello");
  // One byte more needs the next block's header, which is not there.
  ExpectDecodeError(b.Stream(6), "bit data ends inside a block header");
}

TEST(Lh5Decode, SizeOfZeroOrBelowDecodesNothing) {
  for (std::int32_t size : {0, -1, -8192, INT32_MIN}) {
    SCOPED_TRACE(size);
    BitWriter empty;
    Bytes out = {'k', 'e', 'p', 't'};
    const Bytes no_bits = empty.Stream(size);
    lh5::Decode(no_bits.data(), no_bits.size(), out);
    EXPECT_EQ(AsText(out), "kept");
    Bytes garbage = no_bits;
    garbage.insert(garbage.end(), {0xff, 0xff, 0xff, 0xff, 0xff});
    EXPECT_TRUE(lh5::Decode(garbage).empty());
  }
}

TEST(Lh5Decode, MatchesBeforeTheFirstByteCopySpaces) {
  StreamBuilder b;
  Block block;
  block.size = 0;
  b.Header(block);
  b.Match(4, 8191);  // the whole window back: four spaces
  b.Literals("abcd");
  b.Match(10, 9);  // six spaces, then the stream's own bytes
  b.Match(3, 0);
  ASSERT_EQ(AsText(b.expected()), "    abcd      abcdddd");
  EXPECT_EQ(lh5::Decode(b.Stream(b.expected_size())), b.expected());

  // What an earlier decode left in the output is not the window of the next.
  Bytes out = lh5::Decode(LongMixedStream().Stream(9000));
  const Bytes stream = b.Stream(b.expected_size());
  lh5::Decode(stream.data(), stream.size(), out);
  ASSERT_EQ(out.size(), 9000 + b.expected().size());
  EXPECT_TRUE(std::equal(b.expected().begin(), b.expected().end(), out.begin() + 9000));
}

TEST(Lh5Decode, LongMatchesReachingBeforeTheFirstByte) {
  // Far enough into a long stream that the bulk decoding path meets them.
  StreamBuilder b;
  Block block;
  block.size = 0;
  b.Header(block);
  for (int i = 0; i < 2000; ++i) b.Literal('a' + i % 26);
  b.Match(256, 5000);
  b.Match(100, 2300);
  b.Match(8, 8191);
  for (int i = 0; i < 400; ++i) b.Literal('0' + i % 10);
  const auto spaces = std::count(b.expected().begin(), b.expected().end(), ' ');
  ASSERT_EQ(spaces, 256 + 45 + 8);
  EXPECT_EQ(lh5::Decode(b.Stream(b.expected_size())), b.expected());
}

TEST(Lh5Decode, BulkPathMeetsLongCodesShortPeriodsAndEveryPositionSymbol) {
  // Codes 1 to 16 bits long, literals and matches alike, so that both reach
  // past the 12-bit table; position codes 1 to 13 bits long with every extra
  // bit count; match lengths at the edges of the 8- and 16-byte copies; and
  // hundreds of kilobytes, past the decoder's output buffer several times.
  const std::vector<int> chain = {'a', 256, 'b', 273, 'c', 509, 'd', 262, 'e',
                                  270, 257, 'f', 400, 'g', 268, 'h', 269};
  std::vector<int> litlen(510, 0);
  for (std::size_t i = 0; i < chain.size(); ++i) {
    litlen[static_cast<std::size_t>(chain[i])] = std::min(static_cast<int>(i) + 1, 16);
  }
  Block block;
  block.size = 30000;
  block.litlen = Canonical(litlen);
  block.position = DeepestPositionCode();

  StreamBuilder b;
  b.Header(block);
  std::uint32_t seed = 99;
  auto next = [&seed](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int i = 0; i < 30000; ++i) {
    const int symbol = chain[next(static_cast<std::uint32_t>(chain.size()))];
    if (symbol < 256) {
      b.Literal(symbol);
      continue;
    }
    const int s = static_cast<int>(next(14));  // the position symbol
    const std::uint32_t low = s == 0 ? 0 : 1u << (s - 1);
    b.Match(symbol - 253, low + (s > 1 ? next(low) : 0));
  }
  Block second;  // the default codes, in a block of their own
  second.size = 0;
  b.Header(second);
  for (int i = 0; i < 3000; ++i) b.Match(3 + static_cast<int>(next(254)), next(8));
  ASSERT_GT(b.expected().size(), 3u * (std::size_t{1} << 17));
  EXPECT_EQ(lh5::Decode(b.Stream(b.expected_size())), b.expected());
}

TEST(Lh5Decode, StreamHeldInsideTheOutputItAppendsTo) {
  const StreamBuilder b = LongMixedStream();
  const Bytes stream = b.Stream(b.expected_size());
  Bytes out = stream;  // decode the stream that out holds onto the end of out
  lh5::Decode(out.data(), out.size(), out);
  ASSERT_EQ(out.size(), stream.size() + b.expected().size());
  EXPECT_TRUE(std::equal(stream.begin(), stream.end(), out.begin()));
  EXPECT_TRUE(std::equal(b.expected().begin(), b.expected().end(), out.begin() + stream.size()));
}

// --- bad and malformed code tables ---------------------------------------

// Writes a block header whose parts are written by the given functions.
struct BadTableCase {
  const char* name;
  void (*write)(BitWriter&);
  const char* message;
};

void ValidCodeLengths(BitWriter& w) { PutSmallCode(w, DefaultCodeLengthCode(), 5, 0); }
void ValidLitLen(BitWriter& w) { PutLitLenLengths(w, FullLitLenCode(), DefaultCodeLengthCode()); }
void LitLenLengths(BitWriter& w, const std::vector<int>& lengths) {
  ValidCodeLengths(w);
  Code code;
  code.lengths = lengths;
  code.codes.assign(lengths.size(), 0);
  PutLitLenLengths(w, code, DefaultCodeLengthCode());
}

const BadTableCase kBadTables[] = {
    {"literal code over-full",
     [](BitWriter& w) {
       LitLenLengths(w, {1, 1, 1});
     },
     "bad literal/length code: the code lengths are over-full"},
    {"literal code incomplete",
     [](BitWriter& w) {
       LitLenLengths(w, {1, 2});
     },
     "bad literal/length code: the code lengths are incomplete"},
    {"one length-1 symbol written with a count",
     [](BitWriter& w) {
       LitLenLengths(w, {0, 0, 1});
     },
     "bad literal/length code: the code lengths are incomplete"},
    {"literal count above 0, every length 0",
     [](BitWriter& w) {
       ValidCodeLengths(w);
       w.Put(3, 9);
       for (int i = 0; i < 3; ++i) PutSymbol(w, DefaultCodeLengthCode(), 0);
     },
     "bad literal/length code: a count above 0 but every length is 0"},
    {"code-length count above 0, every length 0",
     [](BitWriter& w) {
       w.Put(4, 5);
       for (int i = 0; i < 3; ++i) w.Put(0, 3);
       w.Put(0, 2);
       w.Put(0, 3);
     },
     "bad code-length code: a count above 0 but every length is 0"},
    {"position lengths whose 16-bit sum wraps to 0",
     [](BitWriter& w) {
       ValidCodeLengths(w);
       ValidLitLen(w);
       w.Put(4, 4);
       for (int i = 0; i < 4; ++i) PutSmallLength(w, 1);
     },
     "bad position code: the code lengths are over-full"},
    {"code-length count of 20",
     [](BitWriter& w) {
       w.Put(20, 5);
       for (int i = 0; i < 20; ++i) w.Put(5, 3);
     },
     "bad code-length code: count 20 above 19"},
    {"code-length count of 31", [](BitWriter& w) { w.Put(31, 5); },
     "bad code-length code: count 31 above 19"},
    {"literal count of 511",
     [](BitWriter& w) {
       ValidCodeLengths(w);
       w.Put(511, 9);
     },
     "bad literal/length code: count 511 above 510"},
    {"zero run past the 510th literal length",
     [](BitWriter& w) {
       ValidCodeLengths(w);
       w.Put(510, 9);
       PutSymbol(w, DefaultCodeLengthCode(), 2);
       w.Put(480, 9);  // lengths 0 to 499
       PutSymbol(w, DefaultCodeLengthCode(), 2);
       w.Put(0, 9);  // 20 more: past 510
     },
     "bad literal/length code: a run of zero lengths passes the 510th"},
    {"code-length length of 17",
     [](BitWriter& w) {
       w.Put(1, 5);
       PutSmallLength(w, 17);
     },
     "bad code-length code: symbol 0 has code length 17, above 16"},
    {"position length of 20 (escape of 13 ones)",
     [](BitWriter& w) {
       ValidCodeLengths(w);
       ValidLitLen(w);
       w.Put(2, 4);
       PutSmallLength(w, 1);
       w.Put(0xffff, 16);  // 111 and 13 ones: 20, a 17th bit skipped unseen
       w.Put(0, 1);
     },
     "bad position code: symbol 1 has code length 20, above 16"},
    {"code-length single symbol 19", [](BitWriter& w) { PutSmallCode(w, Single(19), 5); },
     "bad code-length code: its single symbol 19 lies outside its 19 symbols"},
    {"code-length single symbol 31", [](BitWriter& w) { PutSmallCode(w, Single(31), 5); },
     "bad code-length code: its single symbol 31 lies outside"},
    {"literal single symbol 510",
     [](BitWriter& w) {
       ValidCodeLengths(w);
       PutLitLenLengths(w, Single(510), DefaultCodeLengthCode());
     },
     "bad literal/length code: its single symbol 510 lies outside its 510 symbols"},
    {"literal single symbol 511",
     [](BitWriter& w) {
       ValidCodeLengths(w);
       PutLitLenLengths(w, Single(511), DefaultCodeLengthCode());
     },
     "bad literal/length code: its single symbol 511 lies outside"},
    {"position single symbol 14",
     [](BitWriter& w) {
       ValidCodeLengths(w);
       ValidLitLen(w);
       PutSmallCode(w, Single(14), 4);
     },
     "bad position code: its single symbol 14 lies outside its 14 symbols"},
    {"position single symbol 15",
     [](BitWriter& w) {
       ValidCodeLengths(w);
       ValidLitLen(w);
       PutSmallCode(w, Single(15), 4);
     },
     "bad position code: its single symbol 15 lies outside"},
};

TEST(Lh5Decode, BadTablesThrowNamingTheFault) {
  for (const BadTableCase& c : kBadTables) {
    SCOPED_TRACE(c.name);
    BitWriter w;
    w.Put(1, 16);
    c.write(w);
    w.Put(0xffffffff, 32);  // enough bits that nothing ends early
    w.Put(0xffffffff, 32);
    ExpectDecodeError(w.Stream(100), c.message);
  }
}

TEST(Lh5Decode, BadTableInALaterBlockKeepsTheBytesBeforeIt) {
  StreamBuilder b;
  b.Header(SingleLiteralBlock(3, 'A'));
  b.bits().Put(1, 16);
  LitLenLengths(b.bits(), {1, 1, 1});
  b.bits().Put(0xffffffff, 32);
  const Bytes stream = b.Stream(10);
  Bytes out = {'>'};
  EXPECT_THROW(lh5::Decode(stream.data(), stream.size(), out), lh5::DecodeError);
  EXPECT_EQ(AsText(out), ">AAA");
}

// --- bit data that ends early and inputs too short -------------------------

TEST(Lh5Decode, BitDataEndingEarlyIsAnError) {
  // A stream of literals and matches with every bit needed; cut anywhere, the
  // rest must not decode as zero bits.
  StreamBuilder b;
  Block block;
  block.size = 0;
  b.Header(block);
  b.Literals("zero bits decode as symbol 0 ");
  b.Match(20, 28);
  b.Match(3, 4094);  // 11 extra bits
  const Bytes full = b.Stream(b.expected_size());
  ASSERT_EQ(lh5::Decode(full), b.expected());
  for (std::size_t cut = 4; cut < full.size(); ++cut) {
    SCOPED_TRACE(cut);
    const Bytes stream(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
    Bytes out;
    EXPECT_THROW(lh5::Decode(stream.data(), stream.size(), out), lh5::DecodeError);
    // What was appended is what the full stream decodes to, as far as it goes.
    ASSERT_LE(out.size(), b.expected().size());
    EXPECT_TRUE(std::equal(out.begin(), out.end(), b.expected().begin()));
  }
}

TEST(Lh5Decode, EndingEarlyNamesWhatWasBeingRead) {
  struct Case {
    const char* name;
    std::size_t bit_bytes;
    const char* message;
  };
  StreamBuilder b;
  b.Header(SingleLiteralBlock(2, 'q'));  // 52 bits
  b.Literals("qq");                      // no bits
  Block block;
  block.size = 2;
  b.Header(block);
  b.Literal('r');
  b.Match(3, 100);  // 9 + 3 + 6 bits
  const Bytes full = b.Stream(b.expected_size());
  ASSERT_EQ(lh5::Decode(full), b.expected());
  for (const Case& c : {Case{"header", 1, "bit data ends inside a block header"},
                        Case{"code lengths", 3, "bit data ends inside the code-length code"},
                        Case{"match", full.size() - 5, "bit data ends inside a match"}}) {
    SCOPED_TRACE(c.name);
    ExpectDecodeError(
        Bytes(full.begin(), full.begin() + 4 + static_cast<std::ptrdiff_t>(c.bit_bytes)),
        c.message);
  }
}

TEST(Lh5Decode, ForgedDecodedSizeFailsBeforeItIsAllocated) {
  // A few literals under a size field of 2^31 - 1: the bit data runs out long
  // before, and the output must not have been sized for the claim.
  StreamBuilder b;
  Block block;
  block.size = 0;
  b.Header(block);
  b.Literals("short");
  const Bytes stream = b.Stream(INT32_MAX);
  Bytes out;
  EXPECT_THROW(lh5::Decode(stream.data(), stream.size(), out), lh5::DecodeError);
  EXPECT_EQ(AsText(out), "short");
  EXPECT_LT(out.capacity(), std::size_t{1} << 24);
}

TEST(Lh5Decode, InputsShorterThanTheSizeFieldAreErrors) {
  const Bytes four = {5, 0, 0, 0};
  for (std::size_t size = 0; size < 4; ++size) {
    SCOPED_TRACE(size);
    Bytes out;
    try {
      lh5::Decode(four.data(), size, out);
      ADD_FAILURE() << "no error";
    } catch (const lh5::DecodeError& e) {
      EXPECT_NE(std::string(e.what()).find("shorter than its 4-byte decoded size"),
                std::string::npos)
          << e.what();
    }
    EXPECT_TRUE(out.empty());
  }
}

}  // namespace

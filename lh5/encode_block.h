// Blocks of the -lh5- encoder: the symbols of a block, their statistics, the
// block's three prefix codes and its header, exactly as the decoder reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lh5/encode_bits.h"
#include "lh5/encode_match.h"

namespace lh5 {
namespace detail {

constexpr int kLitLenSymbols = 510;  // bytes 0-255, then match lengths 3-256
constexpr int kPositionSymbols = 14;
constexpr int kCodeLengthSymbols = 19;
constexpr int kMaxCodeBits = 16;
// The block size field has 16 bits; 0 would mean 65536, which we never write.
constexpr std::uint32_t kMaxBlockSymbols = 65535;

// One literal/length symbol, with the position value of a match.
struct Token {
  std::uint16_t symbol;    // 0-255 a byte, 256-509 a match of symbol - 253 bytes
  std::uint16_t position;  // distance - 1 (matches only)

  static Token Literal(std::uint8_t byte) { return Token{byte, 0}; }
  static Token Match(int length, int distance) {
    return Token{static_cast<std::uint16_t>(length + 253),
                 static_cast<std::uint16_t>(distance - 1)};
  }
  bool IsMatch() const { return symbol >= 256; }
  int Length() const { return IsMatch() ? symbol - 253 : 1; }  // bytes covered
};

// The position symbol of a position value: its bit length (0 for value 0).
// The value is then written as that many minus one low bits.
inline int PositionSymbol(std::uint32_t value) {
  return value == 0 ? 0 : 32 - __builtin_clz(value);
}

struct Histogram {
  std::uint32_t litlen[kLitLenSymbols] = {};
  std::uint32_t position[kPositionSymbols] = {};
  std::uint32_t symbols = 0;

  void Add(const Token& t) {
    ++litlen[t.symbol];
    if (t.IsMatch()) ++position[PositionSymbol(t.position)];
    ++symbols;
  }
  void Add(const Histogram& other);
};

// A block's prefix code over one alphabet. Either every used symbol has a
// canonical word, or the alphabet has at most one used symbol, which is then
// written as a single-symbol code and costs no bits per use.
struct Code {
  int single = -1;  // the symbol of a single-symbol code, else -1
  std::uint8_t lengths[kLitLenSymbols] = {};
  std::uint16_t words[kLitLenSymbols] = {};
};

// One element of the coded literal/length lengths: a code-length symbol and
// the run length bits that follow symbols 1 and 2.
struct LengthToken {
  std::uint8_t symbol;
  std::uint16_t extra;
};

// Everything needed to write one block, and its exact size in bits.
struct BlockPlan {
  Code litlen, code_length, position;
  std::vector<LengthToken> length_tokens;
  std::uint32_t symbols = 0;
  std::uint64_t header_bits = 0;
  std::uint64_t bits = 0;  // header and symbols
};

BlockPlan PlanBlock(const Histogram& histogram);

// Writes the block's header and tokens[0, count), which must be the tokens
// whose histogram the plan was made from.
void WriteBlock(const BlockPlan& plan, const Token* tokens, std::size_t count, BitWriter& out);

// A quick estimate of PlanBlock(histogram).bits, for choosing block borders.
double EstimateBlockBits(const Histogram& histogram);

// Whether the block has one literal/length symbol whose symbols then take no
// bits at all: no literal/length code word, no position word, no extra bits.
bool SymbolsCostNoBits(const BlockPlan& plan);

// Readers differ in how they meet the end of a stream, and its last block
// must suit them all:
// - some fetch bits before each symbol and take a fetch that finds no byte
//   left for the end of the data: where the block's symbols cost no bits,
//   its last bit must not end a byte, or the symbols are lost;
// - some read a block's size only when they can fill a buffer of
//   kLastBlockMinBits bits from where it starts: the block, with the padding
//   of the stream's last byte, must span at least that many bits.
// A byte of padding after the block would not do, as other readers reject
// bytes after the last block. So where the block, written from bit
// `start_bit` (0-7) of a byte, breaks a rule, its header is made longer: a
// code that the block does not use gets more words (the code-length code of
// a block of one literal/length symbol, else the position code of a block
// without matches; any other block spans enough bits on its own).
constexpr std::uint64_t kLastBlockMinBits = 57;
void FitLastBlock(BlockPlan& plan, int start_bit, bool has_matches);

}  // namespace detail
}  // namespace lh5

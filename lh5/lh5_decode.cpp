// The LH5 stream decoder.
//
// Both kinds of decode share one core. It writes into a buffer that starts
// with one window of spaces (0x20), as if each stream started on a window
// filled with them (what the LHA tools' initial dictionary holds), so a match
// never reaches before the buffer. When the buffer is full, what is new goes
// out (a whole decode appends it to the caller's vector, a streaming one hands
// it to the sink) and the last window's worth moves to the front. A whole
// decode reads its bits in place; a streaming one through an input buffer that
// is refilled from the source as the bit reader nears its end.
//
// The bit reader is a left-aligned 64-bit buffer (see Decoder's members for
// its invariants). The hot loop runs only where it provably cannot hit an end:
// at least 8 input bytes beyond the refill point, room for a whole match plus
// a 48-byte overshoot in the output, and symbols left in the block. Everything
// near an end goes through the careful path, which checks one symbol at a
// time and, within 8 bytes of the input's end, refills a byte at a time.
//
// Every bit that a field uses must lie inside the stream. The buffer may hold
// zero bytes added past the end (a look-ahead may legitimately peek there),
// but as soon as a field has consumed one of them the stream is truncated.

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "lh5/decode_huffman.h"
#include "lh5/lh5.h"
#include "lh5/little_endian.h"

namespace lh5 {
namespace {

using detail::EntryLength;
using detail::EntryPayload;

constexpr std::size_t kLitLenSymbols = 510;
constexpr std::size_t kPositionSymbols = 14;
constexpr std::size_t kCodeLengthSymbols = 19;
constexpr std::uint32_t kFirstMatchSymbol = 256;
constexpr std::uint32_t kMatchLengthBias = 253;  // symbol 256 is a match of 3 bytes
constexpr std::size_t kMaxMatch = 256;
constexpr std::uint8_t kInitialWindowByte = 0x20;

// One symbol uses at most 16 (literal/length) + 16 (position) + 12 (extra)
// bits. A match is copied 8 or 16 bytes at a time, at least 16 or 48, so it
// may write up to 48 bytes past its end.
constexpr unsigned kMaxPositionBits = 16 + 12;
constexpr unsigned kMaxBitsPerSymbol = 16 + kMaxPositionBits;
constexpr std::size_t kMaxBytesPerSymbol = (kMaxBitsPerSymbol + 7) / 8;
constexpr std::size_t kCopyOvershoot = 48;
constexpr std::size_t kMaxWritePerSymbol = kMaxMatch + kCopyOvershoot;

// Matches reach at most kWindow bytes back. The output buffer holds a window
// and up to kOutputChunk bytes behind it; a whole decode hands the bytes to the
// caller's vector in pieces of kAppendPiece (small pieces keep the copy in
// vector registers where large ones would take the string instructions). The
// input is refilled once fewer than kInputLow bytes are left, which keeps the
// fast loop's bounds met between refills.
constexpr std::size_t kWindow = 8192;
constexpr std::size_t kOutputChunk = std::size_t{1} << 18;
constexpr std::size_t kAppendPiece = 8192;
constexpr std::size_t kInputBuffer = std::size_t{1} << 16;
constexpr std::size_t kInputLow = 4096;

// A whole decode reserves its output from a guess from the input's size, so
// that a forged decoded size costs little before the bit data runs out; most
// streams still need one allocation.
constexpr std::size_t kMinInitialOutput = std::size_t{1} << 16;

inline std::uint64_t LoadBigEndian64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

#if defined(__GNUC__)
#define KVL_ALWAYS_INLINE __attribute__((always_inline))
#else
#define KVL_ALWAYS_INLINE
#endif

// Copies kBytes bytes with one load and one store (8: a general register,
// 16: a vector register).
template <std::size_t kBytes>
inline void CopyStep(std::uint8_t* dst, const std::uint8_t* src) {
  std::uint8_t v[kBytes];
  std::memcpy(v, src, kBytes);
  std::memcpy(dst, v, kBytes);
}
inline void Copy8(std::uint8_t* dst, const std::uint8_t* src) { CopyStep<8>(dst, src); }

// Copies a match of `length` bytes to [dst, end) from src, at least kStep
// bytes before it, kStep bytes a step, so that each load reads only bytes
// written before it. The first kHeadSteps steps go before any test of the
// length (most matches end within them); writes up to kStep * kHeadSteps
// bytes past end.
template <std::size_t kStep, std::size_t kHeadSteps>
KVL_ALWAYS_INLINE inline void CopyFar(std::uint8_t* dst, const std::uint8_t* src,
                                      std::size_t length, const std::uint8_t* end) {
  for (std::size_t i = 0; i < kHeadSteps; ++i) CopyStep<kStep>(dst + i * kStep, src + i * kStep);
  constexpr std::size_t kHead = kStep * kHeadSteps;
  if (length > kHead) {
    dst += kHead;
    src += kHead;
    do {
      CopyStep<kStep>(dst, src);
      dst += kStep;
      src += kStep;
    } while (dst < end);
  }
}

// The top n bits of bits (n from 0 to 63) as the low n bits, the rest above them.
inline std::uint64_t RotateLeft(std::uint64_t bits, unsigned n) {
  return (bits << (n & 63)) | (bits >> ((0u - n) & 63));
}

// --- table entries (see decode_huffman.h: the low 5 bits are the bits spent)

// Literal/length: a literal holds its byte in bits 8-15 and sets bit 31, so
// that one sign test tells it from a match and from a subtable pointer; a
// match holds its length (3 to 256) in bits 8-16.
constexpr std::uint32_t kLiteralFlag = std::uint32_t{1} << 31;
inline std::uint32_t LitLenEntry(std::uint32_t s, std::uint32_t code_length, std::uint32_t) {
  if (s < kFirstMatchSymbol) return kLiteralFlag | (s << 8) | code_length;
  return ((s - kMatchLengthBias) << 8) | code_length;
}
inline bool IsLiteral(std::uint32_t entry) { return static_cast<std::int32_t>(entry) < 0; }
inline std::uint8_t LiteralByte(std::uint32_t entry) {
  return static_cast<std::uint8_t>(entry >> 8);
}
inline std::size_t MatchLength(std::uint32_t entry) { return entry >> 8; }

// Position symbol s stands for position 0 (s = 0) or 2^(s-1) plus the s - 1
// extra bits behind its code, and a match copies from position + 1 bytes
// back. Its entry spends the code and the extra bits at once: bits 0-4 hold
// their sum t, bits 6-31 the signed adjustment a that turns the top t bits
// (the code, then the extra bits) into the distance: distance = top t bits +
// a, with a = 2^(s-1) + 1 - (code << (s - 1)). A complete code of 14 symbols
// is at most 13 bits long, so t <= 25 and |a| < 2^25 fit.
inline std::uint32_t PositionEntry(std::uint32_t s, std::uint32_t code_length, std::uint32_t code) {
  const std::uint32_t extra = s == 0 ? 0 : s - 1;
  const std::int32_t base = s == 0 ? 1 : (std::int32_t{1} << extra) + 1;
  const std::int32_t adjustment = base - static_cast<std::int32_t>(code << extra);
  return (static_cast<std::uint32_t>(adjustment) << 6) | (code_length + extra);
}
// The distance of a position entry whose spent bits read as the number `spent`.
// The sum is taken modulo 2^32: the distance (1 to 8192) and the spent bits
// (below 2^25) both fit, so no sign extension is needed.
inline std::size_t PositionDistance(std::uint32_t entry, std::uint64_t spent) {
  return static_cast<std::uint32_t>(spent) +
         static_cast<std::uint32_t>(static_cast<std::int32_t>(entry) >> 6);
}

inline std::uint32_t CodeLengthEntry(std::uint32_t s, std::uint32_t code_length, std::uint32_t) {
  return (s << 8) | code_length;
}

// For a match distance d below 8: the smallest multiple of d that is 8 or more.
constexpr std::size_t kRepeatSpan[8] = {0, 8, 8, 9, 8, 10, 12, 14};

// A match whose distance is below 8 repeats a short period: one repeat span
// is written byte by byte, then 8-byte steps copy from a whole number of
// periods back (8 or more). Writes up to 7 bytes past dst + length.
inline void CopyShortPeriod(std::uint8_t* dst, const std::uint8_t* src, std::size_t distance,
                            std::size_t length) {
  const std::size_t span = kRepeatSpan[distance];
  std::uint8_t* const end = dst + length;
  std::uint8_t* const head_end = dst + std::min(length, span);
  do {
    *dst++ = *src++;
  } while (dst < head_end);
  src = dst - span;
  while (dst < end) {
    Copy8(dst, src);
    dst += 8;
    src += 8;
  }
}

// BMI2's shifts (shlx, shrx, rorx) take their count in any register and leave
// the flags alone, so the fast loop's variable shifts need no moves into CL:
// about 6% fewer instructions on text, the same results. Built on x86-64
// where the compiler can target it, and taken where the processor has it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#define KVL_LH5_BMI2 1
#endif

class Decoder {
 public:
  // bits[0, bit_bytes) is the whole bit data when source is null; else the
  // bits come from source (after the size field).
  Decoder(const std::uint8_t* bits, std::size_t bit_bytes, ByteSource* source, ByteSink& sink,
          std::size_t decoded_size)
      : in_next_(bits),
        in_end_(bits + bit_bytes),
        source_(source),
        sink_(sink),
        total_(decoded_size) {
    if (source_ != nullptr) {
      input_.resize(kInputBuffer);
      in_next_ = in_end_ = input_.data();
    }
    // Room for the whole output when it is small; never less than one
    // symbol's worth, so the careful path always finds room.
    cap_ = kWindow + std::min(kOutputChunk, std::max(total_, kMaxWritePerSymbol));
    window_.reset(new std::uint8_t[cap_]);
    std::memset(window_.get(), kInitialWindowByte, kWindow);
    buf_ = window_.get();
    pos_ = flushed_ = kWindow;
  }

  void Run();
  // Hands the bytes decoded since the last flush to the sink.
  void Flush();

 private:
  // --- bit reader
  // Tops the buffer up to 56 to 63 bits: 8 bytes at once while 8 are left
  // (the invariant on bitbuf_ makes the OR exact), else a byte at a time.
  void Refill();
  void RefillCareful();
  void Consume(unsigned n) {
    bitbuf_ <<= n;
    bitcount_ -= n;
  }
  std::uint32_t Peek(unsigned n) const {
    return static_cast<std::uint32_t>((bitbuf_ >> 1) >> (63 - n));
  }
  std::uint32_t Read(unsigned n) {  // n <= 16
    Refill();
    const std::uint32_t v = Peek(n);
    Consume(n);
    return v;
  }
  void CheckNotPastEnd(const char* what) const {
    if (bitcount_ < pad_bits_) throw DecodeError(std::string("bit data ends inside ") + what);
  }

  // --- block header
  void ReadBlockHeader();
  void ReadCodeLengthCode();
  void ReadLitLenCode();
  void ReadPositionCode();
  // Reads count lengths of a small code into small_lengths_ (escape 111 1..1 0).
  void ReadSmallLengths(std::size_t count, std::size_t zero_run_after);

  // --- symbols
  // Decodes symbols while no end is near; false when it could decode none.
  // The loop's body is compiled twice where the processor may offer BMI2
  // (see KVL_LH5_BMI2), and FastLoop picks the copy once per process.
  bool FastLoop();
  bool FastLoopPlain();
#ifdef KVL_LH5_BMI2
  bool FastLoopBmi2();
#endif
  KVL_ALWAYS_INLINE inline bool FastLoopBody();
  void CarefulSymbol();
  // Bytes that may be written at buf_ + pos_: the room left, up to the end.
  std::size_t OutputLeft() const { return std::min(cap_ - pos_, total_ - produced_); }
  // Makes OutputLeft() at least min(n, what is left to decode); n <= cap_ - kWindow.
  void EnsureRoom(std::size_t n);
  // Streaming: moves the unread input to the front and reads more behind it;
  // false when the source has ended.
  bool RefillInput();

  // The bit buffer. Its top bitcount_ bits are the stream's next bits; the
  // bits below them are 0 or the true stream bits that follow (a refill ORs
  // whole 8-byte loads in, so it may put bits there early, and puts the same
  // ones again later). pad_bits_ of the counted bits are zeros appended past
  // the end of the bit data.
  std::uint64_t bitbuf_ = 0;
  unsigned bitcount_ = 0;
  std::size_t pad_bits_ = 0;
  const std::uint8_t* in_next_ = nullptr;
  const std::uint8_t* in_end_ = nullptr;
  ByteSource* source_ = nullptr;  // null: in_end_ is the end of the bits
  Bytes input_;

  // The output: buf_[0, kWindow) starts as spaces, buf_[kWindow, pos_) holds
  // what was decoded since the last move to the front, buf_[pos_, cap_) may
  // be written; buf_[kWindow, flushed_) has gone to the sink.
  ByteSink& sink_;
  std::unique_ptr<std::uint8_t[]> window_;
  std::uint8_t* buf_ = nullptr;
  std::size_t pos_ = 0;
  std::size_t flushed_ = 0;
  std::size_t cap_ = 0;
  const std::size_t total_;  // decoded size
  std::size_t produced_ = 0;

  std::uint32_t block_left_ = 0;  // literal/length symbols left in the current block

  std::array<std::uint8_t, kLitLenSymbols> litlen_lengths_{};
  std::array<std::uint8_t, kCodeLengthSymbols> small_lengths_{};
  detail::HuffmanTable<12, kLitLenSymbols> litlen_;
  detail::HuffmanTable<10, kPositionSymbols> position_;
  detail::HuffmanTable<10, kCodeLengthSymbols> code_length_;
};

bool Decoder::RefillInput() {
  if (source_ == nullptr) return false;
  const std::size_t kept = static_cast<std::size_t>(in_end_ - in_next_);
  std::memmove(input_.data(), in_next_, kept);
  const std::size_t got = source_->Read(input_.data() + kept, input_.size() - kept);
  if (got == 0) source_ = nullptr;  // ended: what is buffered is all there is
  in_next_ = input_.data();
  in_end_ = in_next_ + kept + got;
  return got != 0;
}

void Decoder::Refill() {
  if (in_end_ - in_next_ < 8) {
    RefillCareful();
    return;
  }
  bitbuf_ |= LoadBigEndian64(in_next_) >> bitcount_;
  in_next_ += (63 - bitcount_) >> 3;
  bitcount_ |= 56;
}

void Decoder::RefillCareful() {
  while (bitcount_ < 56) {  // leaves 56 to 63 bits
    std::uint64_t byte = 0;
    if (in_next_ != in_end_ || RefillInput()) {
      byte = *in_next_++;
    } else {
      pad_bits_ += 8;
    }
    bitbuf_ |= byte << (56 - bitcount_);
    bitcount_ += 8;
  }
}

void Decoder::ReadSmallLengths(std::size_t count, std::size_t zero_run_after) {
  small_lengths_.fill(0);
  std::size_t i = 0;
  while (i < count) {
    Refill();
    std::uint32_t length = Peek(3);
    if (length == 7) {
      // Up to 13 ones follow the 111; the first 0 ends them. All 13 ones give
      // 20 and skip 17 bits, the 17th unseen, as the format's readers do.
      const std::uint64_t after = ~(bitbuf_ << 3);
      unsigned ones = after == 0 ? 64 : static_cast<unsigned>(__builtin_clzll(after));
      ones = std::min(ones, 13u);
      length += ones;
    }
    Consume(length < 7 ? 3 : length - 3);
    CheckNotPastEnd("a code length");
    small_lengths_[i++] = static_cast<std::uint8_t>(length);
    if (i == zero_run_after) {
      i += Read(2);  // the array is zero already
      CheckNotPastEnd("a code length");
    }
  }
}

void Decoder::ReadCodeLengthCode() {
  const std::uint32_t count = Read(5);
  CheckNotPastEnd("the code-length count");
  if (count == 0) {
    const std::uint32_t symbol = Read(5);
    CheckNotPastEnd("the code-length code");
    if (symbol >= kCodeLengthSymbols) {
      throw DecodeError("bad code-length code: its single symbol " + std::to_string(symbol) +
                        " lies outside its 19 symbols");
    }
    code_length_.BuildSingle(CodeLengthEntry(symbol, 0, 0));
    return;
  }
  if (count > kCodeLengthSymbols) {
    throw DecodeError("bad code-length code: count " + std::to_string(count) + " above 19");
  }
  ReadSmallLengths(count, 3);
  code_length_.Build(small_lengths_.data(), "code-length code", CodeLengthEntry);
}

void Decoder::ReadLitLenCode() {
  const std::uint32_t count = Read(9);
  CheckNotPastEnd("the literal/length count");
  if (count == 0) {
    const std::uint32_t symbol = Read(9);
    CheckNotPastEnd("the literal/length code");
    if (symbol >= kLitLenSymbols) {
      throw DecodeError("bad literal/length code: its single symbol " + std::to_string(symbol) +
                        " lies outside its 510 symbols");
    }
    litlen_.BuildSingle(LitLenEntry(symbol, 0, 0));
    return;
  }
  if (count > kLitLenSymbols) {
    throw DecodeError("bad literal/length code: count " + std::to_string(count) + " above 510");
  }
  litlen_lengths_.fill(0);
  std::size_t i = 0;
  // One refill serves a length whole: its code (up to 16 bits) and a run's
  // count (up to 9).
  constexpr unsigned kMaxBitsPerLength = detail::kMaxCodeLength + 9;
  while (i < count) {
    if (bitcount_ < kMaxBitsPerLength) Refill();
    const std::uint32_t entry = code_length_.Lookup(bitbuf_);
    Consume(EntryLength(entry));
    const std::uint32_t y = EntryPayload(entry);
    std::size_t zeros = 0;
    if (y == 0) {
      zeros = 1;
    } else if (y == 1) {
      zeros = Peek(4) + 3;
      Consume(4);
    } else if (y == 2) {
      zeros = Peek(9) + 20;
      Consume(9);
    } else {
      litlen_lengths_[i] = static_cast<std::uint8_t>(y - 2);
      ++i;
    }
    CheckNotPastEnd("a literal/length code length");
    if (zeros > kLitLenSymbols - i) {
      throw DecodeError("bad literal/length code: a run of zero lengths passes the 510th");
    }
    i += zeros;  // the lengths are zero already
  }
  litlen_.Build(litlen_lengths_.data(), "literal/length code", LitLenEntry);
}

void Decoder::ReadPositionCode() {
  const std::uint32_t count = Read(4);
  CheckNotPastEnd("the position count");
  if (count == 0) {
    const std::uint32_t symbol = Read(4);
    CheckNotPastEnd("the position code");
    if (symbol >= kPositionSymbols) {
      throw DecodeError("bad position code: its single symbol " + std::to_string(symbol) +
                        " lies outside its 14 symbols");
    }
    position_.BuildSingle(PositionEntry(symbol, 0, 0));
    return;
  }
  // A count of 15 reads a fifteenth length, which belongs to no symbol.
  ReadSmallLengths(count, kCodeLengthSymbols);
  position_.Build(small_lengths_.data(), "position code", PositionEntry);
}

void Decoder::ReadBlockHeader() {
  block_left_ = Read(16);
  CheckNotPastEnd("a block header");
  if (block_left_ == 0) block_left_ = 65536;
  ReadCodeLengthCode();
  ReadLitLenCode();
  ReadPositionCode();
}

void Decoder::EnsureRoom(std::size_t n) {
  if (pos_ + n <= cap_ || cap_ - pos_ >= total_ - produced_) return;
  Flush();
  std::memmove(buf_, buf_ + pos_ - kWindow, kWindow);
  pos_ = flushed_ = kWindow;
}

void Decoder::Flush() {
  if (pos_ == flushed_) return;
  sink_.Write(buf_ + flushed_, pos_ - flushed_);
  flushed_ = pos_;
}

void Decoder::CarefulSymbol() {
  if (block_left_ == 0) ReadBlockHeader();
  Refill();
  const std::uint32_t entry = litlen_.Lookup(bitbuf_);
  Consume(EntryLength(entry));
  --block_left_;
  if (IsLiteral(entry)) {
    CheckNotPastEnd("a literal");
    EnsureRoom(1);
    buf_[pos_++] = LiteralByte(entry);
    ++produced_;
    return;
  }
  Refill();
  const std::uint32_t position_entry = position_.Lookup(bitbuf_);
  const std::size_t distance = PositionDistance(position_entry, Peek(EntryLength(position_entry)));
  Consume(EntryLength(position_entry));
  CheckNotPastEnd("a match");
  // The output may end inside a match; the rest of it is dropped.
  const std::size_t length = std::min(MatchLength(entry), total_ - produced_);
  EnsureRoom(length);
  std::uint8_t* const dst = buf_ + pos_;
  if (distance >= length) {
    std::memcpy(dst, dst - distance, length);
  } else if (distance == 1) {
    std::memset(dst, dst[-1], length);
  } else {
    // Runs of a short period, which a block whose symbols cost no bits
    // repeats to its end: the period doubles with each copy.
    std::size_t done = distance;
    std::memcpy(dst, dst - distance, distance);
    while (done < length) {
      const std::size_t step = std::min(done + distance, length - done);
      std::memcpy(dst + done, dst - distance, step);
      done += step;
    }
  }
  pos_ += length;
  produced_ += length;
}

#ifdef KVL_LH5_BMI2
__attribute__((target("bmi2"))) bool Decoder::FastLoopBmi2() { return FastLoopBody(); }
#endif
bool Decoder::FastLoopPlain() { return FastLoopBody(); }

bool Decoder::FastLoop() {
#ifdef KVL_LH5_BMI2
  static const bool has_bmi2 = __builtin_cpu_supports("bmi2");
  if (has_bmi2) return FastLoopBmi2();
#endif
  return FastLoopPlain();
}

bool Decoder::FastLoopBody() {
  if (OutputLeft() < kMaxWritePerSymbol * 4) EnsureRoom(cap_ - kWindow);
  if (static_cast<std::size_t>(in_end_ - in_next_) < kInputLow) RefillInput();
  const std::size_t in_left = static_cast<std::size_t>(in_end_ - in_next_);
  const std::size_t out_left = OutputLeft();
  // Bounds that keep every refill 8 bytes clear of the input's end and every
  // write (overshoot included) inside the buffer: n symbols advance the input
  // by at most n * kMaxBytesPerSymbol + 8 bytes, and a refill reads 8; a turn
  // of four symbols starts only where four whole matches fit.
  constexpr std::size_t kTurn = 4;
  if (in_left < 16 + kMaxBytesPerSymbol || out_left < kTurn * kMaxWritePerSymbol) return false;
  const std::size_t budget =
      std::min<std::size_t>(block_left_, (in_left - 16) / kMaxBytesPerSymbol);
  if (budget == 0) return false;
  const std::uint8_t* const out_guard = buf_ + pos_ + (out_left - kTurn * kMaxWritePerSymbol);

  std::uint64_t bitbuf = bitbuf_;
  // Only the low 8 bits of bitcount hold the count (0 to 63); the bits above
  // them are never looked at, so a literal/length entry, whose low byte is
  // its code length, is taken off whole.
  std::uint32_t bitcount = bitcount_;
  const auto count_below = [&](unsigned n) KVL_ALWAYS_INLINE {
    return static_cast<std::uint8_t>(bitcount) < n;
  };
  const std::uint8_t* in = in_next_;
  std::uint8_t* const start = buf_ + pos_;
  std::uint8_t* dst = start;

  // Tops the bit buffer up to 56 to 63 bits from the next 8 input bytes
  // (the invariant on bitbuf_ makes the OR exact).
  const auto refill = [&]() KVL_ALWAYS_INLINE {
    bitbuf |= LoadBigEndian64(in) >> (bitcount & 63);
    in += (~bitcount & 63) >> 3;  // the whole bytes that fitted
    bitcount |= 56;
  };
  // `next` is the root entry of the symbol whose code is at the top of the
  // buffer, looked up as soon as the symbol before it is taken off and
  // before the branch on that symbol's kind, so that a mispredicted branch
  // finds it loaded. Where it is used the buffer holds at least 16 bits: a
  // literal refills below that (and looks up again), a match refills before
  // its position, which leaves at least 56 - 28.
  if (count_below(detail::kMaxCodeLength)) refill();
  std::uint32_t next = litlen_.Root(bitbuf);
  static_assert(56 - kMaxPositionBits >= detail::kMaxCodeLength, "a match leaves a symbol's bits");
  const auto symbol = [&]() KVL_ALWAYS_INLINE {
    std::uint32_t entry = next;
    if (!IsLiteral(entry) && (entry & detail::kSubtableFlag)) entry = litlen_.Sub(entry, bitbuf);
    bitbuf <<= entry & 63;  // bits 5 to 7 of a symbol's entry are clear
    bitcount -= entry;
    next = litlen_.Root(bitbuf);  // stale if the bits ran short; looked up again then
    if (IsLiteral(entry)) {
      *dst++ = LiteralByte(entry);
      if (count_below(detail::kMaxCodeLength)) {
        refill();
        next = litlen_.Root(bitbuf);
      }
      return;
    }
    const std::size_t length = MatchLength(entry);

    // Without a test of the count: a branch on it would be mispredicted
    // often, where a refill costs a few instructions.
    refill();
    const std::uint32_t position_entry = position_.Lookup(bitbuf);
    const unsigned spent = EntryLength(position_entry);
    // Rotating moves the spent bits to the bottom, below the bits that stay.
    const std::uint64_t rotated = RotateLeft(bitbuf, spent);
    bitbuf <<= spent;
    bitcount -= spent;
    const std::size_t distance = PositionDistance(position_entry, rotated - bitbuf);
    next = litlen_.Root(bitbuf);

    // The buffer holds a whole window before the output, so src lies inside it.
    const std::uint8_t* src = dst - distance;
    std::uint8_t* const end = dst + length;
    if (__builtin_expect(distance >= 16, 1)) {
      CopyFar<16, 3>(dst, src, length, end);
    } else if (distance >= 8) {
      CopyFar<8, 2>(dst, src, length, end);
    } else {
      CopyShortPeriod(dst, src, distance, length);
    }
    dst = end;
  };

  // Four symbols a turn: the bounds are tested once for them.
  const std::size_t turns_planned = budget / kTurn;
  std::size_t turns = turns_planned;
  for (; turns != 0 && dst <= out_guard; --turns) {
    symbol();
    symbol();
    symbol();
    symbol();
  }
  std::size_t left = budget - (turns_planned - turns) * kTurn;
  if (dst <= out_guard) {
    for (; left != 0; --left) symbol();
  }
  block_left_ -= static_cast<std::uint32_t>(budget - left);

  bitbuf_ = bitbuf;
  bitcount_ = static_cast<std::uint8_t>(bitcount);
  in_next_ = in;
  const std::size_t written = static_cast<std::size_t>(dst - start);
  produced_ += written;
  pos_ += written;
  return left != budget;
}

void Decoder::Run() {
  while (produced_ < total_) {
    if (!FastLoop()) CarefulSymbol();
  }
}

// A whole decode's sink: appends to the caller's vector.
class AppendSink : public ByteSink {
 public:
  explicit AppendSink(Bytes& out) : out_(out) {}
  void Write(const std::uint8_t* data, std::size_t size) override {
    for (std::size_t done = 0; done < size; done += kAppendPiece) {
      const std::size_t piece = std::min(kAppendPiece, size - done);
      out_.insert(out_.end(), data + done, data + done + piece);
    }
  }

 private:
  Bytes& out_;
};

}  // namespace

std::optional<std::int32_t> StatedSize(const std::uint8_t* in, std::size_t size) {
  if (size < 4) return std::nullopt;
  return static_cast<std::int32_t>(ReadUint32Le(in));
}

void Decode(const std::uint8_t* in, std::size_t size, Bytes& out) {
  const std::optional<std::int32_t> stated = StatedSize(in, size);
  if (!stated) {
    throw DecodeError("LH5 stream of " + std::to_string(size) +
                      " bytes is shorter than its 4-byte decoded size");
  }
  if (*stated <= 0) return;  // a size of 0 or below decodes nothing
  const auto total = static_cast<std::size_t>(*stated);

  // Growing the output moves its storage: a stream held inside it is read
  // from a copy.
  Bytes own_copy;
  const std::less<const std::uint8_t*> before;
  if (!out.empty() && !before(in, out.data()) && before(in, out.data() + out.capacity())) {
    own_copy.assign(in, in + size);
    in = own_copy.data();
  }
  out.reserve(out.size() + std::min(total, std::max(kMinInitialOutput, 8 * size)));
  AppendSink sink(out);
  auto decoder = std::make_unique<Decoder>(in + 4, size - 4, nullptr, sink, total);
  try {
    decoder->Run();
  } catch (const DecodeError&) {
    decoder->Flush();  // out gets what was decoded before the fault
    throw;
  }
  decoder->Flush();
}

Bytes Decode(const Bytes& stream) {
  Bytes out;
  Decode(stream.data(), stream.size(), out);
  return out;
}

void DecodeStream(ByteSource& in, ByteSink& out) {
  std::uint8_t size_field[4];
  std::size_t got = 0;
  while (got < sizeof size_field) {
    const std::size_t n = in.Read(size_field + got, sizeof size_field - got);
    if (n == 0) {
      throw DecodeError("LH5 stream of " + std::to_string(got) +
                        " bytes is shorter than its 4-byte decoded size");
    }
    got += n;
  }
  const std::int32_t stated = *StatedSize(size_field, sizeof size_field);
  if (stated <= 0) return;  // a size of 0 or below decodes nothing

  auto decoder = std::make_unique<Decoder>(nullptr, 0, &in, out, static_cast<std::size_t>(stated));
  try {
    decoder->Run();
  } catch (const DecodeError&) {
    decoder->Flush();  // the sink gets what was decoded before the fault
    throw;
  }
  decoder->Flush();
}

}  // namespace lh5

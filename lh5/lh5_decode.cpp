// The LH5 stream decoder.
//
// A whole decode writes straight into the caller's vector: the output itself
// is the match history, so there is no separate window. A match that reaches
// back before the stream's first byte copies spaces, as if each stream started
// on a window filled with 0x20 (what the LHA tools' initial dictionary holds).
//
// A streaming decode writes into a buffer that starts with one window of
// those spaces; when the buffer is full, what is new goes to the sink and the
// last window's worth moves to the front. Its input comes through a buffer
// refilled from the source as the bit reader nears its end.
//
// Bits are taken through a left-aligned 64-bit buffer. The hot loop runs only
// where it provably cannot hit an end: at least 8 input bytes beyond the
// refill point, room for a whole match plus an 8-byte overshoot in the output,
// and symbols left in the block. Everything near an end goes through the
// careful path, which checks one symbol at a time.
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

// One fast-loop symbol uses at most 16 (literal/length) + 16 (position) + 12
// (extra) bits, and writes at most a whole match plus an 8-byte overshoot.
constexpr std::size_t kMaxBitsPerSymbol = 44;
constexpr std::size_t kMaxBytesPerSymbol = (kMaxBitsPerSymbol + 7) / 8;
constexpr std::size_t kMaxWritePerSymbol = kMaxMatch + 8;

// The output grows as it is decoded, starting from a guess from the input's
// size, so that a forged decoded size costs little before the bit data runs
// out; most streams still need one allocation.
constexpr std::size_t kMinInitialOutput = std::size_t{1} << 16;

// A streaming decode's buffers. Matches reach at most kWindow bytes back. The
// input is refilled once fewer than kInputLow bytes are left, which keeps the
// fast loop's bounds met between refills.
constexpr std::size_t kWindow = 8192;
constexpr std::size_t kOutputChunk = std::size_t{1} << 17;
constexpr std::size_t kInputBuffer = std::size_t{1} << 16;
constexpr std::size_t kInputLow = 4096;

inline std::uint64_t LoadBigEndian64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

inline void Copy8(std::uint8_t* dst, const std::uint8_t* src) {
  std::uint64_t v;
  std::memcpy(&v, src, sizeof v);
  std::memcpy(dst, &v, sizeof v);
}

// Position symbol s stands for 0 (s = 0) or 2^(s-1) plus s - 1 extra bits.
// Its table payload carries both: base << 8 | extra bit count.
inline std::uint32_t PositionPayload(std::uint32_t s) {
  if (s == 0) return 0;
  return ((std::uint32_t{1} << (s - 1)) << 8) | (s - 1);
}

inline std::uint32_t SymbolPayload(std::uint32_t s) { return s; }

// For a match distance d below 8: the smallest multiple of d that is 8 or more.
constexpr std::size_t kRepeatSpan[8] = {0, 8, 8, 9, 8, 10, 12, 14};

class Decoder {
 public:
  // A whole decode: bits[0, bit_bytes) appended to out.
  Decoder(const std::uint8_t* bits, std::size_t bit_bytes, Bytes& out, std::size_t decoded_size)
      : in_next_(bits),
        in_end_(bits + bit_bytes),
        out_(&out),
        base_(out.size()),
        total_(decoded_size) {}

  // A streaming decode: the bits come from source (after the size field),
  // the decoded bytes go to sink.
  Decoder(ByteSource& source, ByteSink& sink, std::size_t decoded_size)
      : source_(&source), sink_(&sink), total_(decoded_size) {
    input_.resize(kInputBuffer);
    in_next_ = in_end_ = input_.data();
    window_.assign(kWindow + kOutputChunk, kInitialWindowByte);
    buf_ = window_.data();
    pos_ = flushed_ = kWindow;
    cap_ = window_.size();
  }

  void Run();
  // Bytes of this stream written so far (what the output keeps after a fault).
  std::size_t produced() const { return produced_; }
  // Streaming: hands the bytes decoded since the last flush to the sink.
  void Flush();

 private:
  // --- bit reader
  void RefillCareful();
  void Consume(unsigned n) {
    bitbuf_ <<= n;
    bitcount_ -= n;
  }
  std::uint32_t Peek(unsigned n) const {
    return static_cast<std::uint32_t>((bitbuf_ >> 1) >> (63 - n));
  }
  std::uint32_t Read(unsigned n) {  // n <= 16
    RefillCareful();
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
  void FastLoop();
  void CarefulSymbol();
  std::uint32_t DecodePositionCareful();
  // Bytes that may be written at buf_ + pos_: the room left, up to the end.
  std::size_t OutputLeft() const { return std::min(cap_ - pos_, total_ - produced_); }
  // Makes OutputLeft() at least min(n, what is left to decode); n <= kOutputChunk.
  void EnsureRoom(std::size_t n);
  void CopyMatchFromBeforeStart(std::uint8_t* dst, std::size_t distance, std::size_t length);
  // Streaming: moves the unread input to the front and reads more behind it;
  // false when the source has ended.
  bool RefillInput();

  std::uint64_t bitbuf_ = 0;  // left-aligned; bits below bitcount_ are 0 or true stream bits
  unsigned bitcount_ = 0;
  std::size_t pad_bits_ = 0;  // zero bits appended past the end of the bit data
  const std::uint8_t* in_next_ = nullptr;
  const std::uint8_t* in_end_ = nullptr;
  ByteSource* source_ = nullptr;  // null: in_end_ is the end of the bits
  Bytes input_;

  // The output: buf_[0, pos_) holds what was decoded (streaming: after a
  // window of history), buf_[pos_, cap_) may be written.
  Bytes* out_ = nullptr;        // a whole decode's vector; buf_ points into it
  const std::size_t base_ = 0;  // where this stream's bytes start in *out_
  ByteSink* sink_ = nullptr;
  Bytes window_;             // a streaming decode's buffer
  std::size_t flushed_ = 0;  // buf_[.., flushed_) has gone to the sink
  std::uint8_t* buf_ = nullptr;
  std::size_t pos_ = 0;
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
    RefillCareful();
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
    code_length_.BuildSingle(symbol);
    return;
  }
  if (count > kCodeLengthSymbols) {
    throw DecodeError("bad code-length code: count " + std::to_string(count) + " above 19");
  }
  ReadSmallLengths(count, 3);
  code_length_.Build(small_lengths_.data(), "code-length code", SymbolPayload);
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
    litlen_.BuildSingle(symbol);
    return;
  }
  if (count > kLitLenSymbols) {
    throw DecodeError("bad literal/length code: count " + std::to_string(count) + " above 510");
  }
  litlen_lengths_.fill(0);
  std::size_t i = 0;
  while (i < count) {
    RefillCareful();
    const std::uint32_t entry = code_length_.Lookup(bitbuf_);
    Consume(EntryLength(entry));
    const std::uint32_t y = EntryPayload(entry);
    std::size_t zeros = 0;
    if (y == 0) {
      zeros = 1;
    } else if (y == 1) {
      zeros = Read(4) + 3;
    } else if (y == 2) {
      zeros = Read(9) + 20;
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
  litlen_.Build(litlen_lengths_.data(), "literal/length code", SymbolPayload);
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
    position_.BuildSingle(PositionPayload(symbol));
    return;
  }
  // A count of 15 reads a fifteenth length, which belongs to no symbol.
  ReadSmallLengths(count, kCodeLengthSymbols);
  position_.Build(small_lengths_.data(), "position code", PositionPayload);
}

void Decoder::ReadBlockHeader() {
  block_left_ = Read(16);
  CheckNotPastEnd("a block header");
  if (block_left_ == 0) block_left_ = 65536;
  ReadCodeLengthCode();
  ReadLitLenCode();
  ReadPositionCode();
}

std::uint32_t Decoder::DecodePositionCareful() {
  RefillCareful();
  const std::uint32_t entry = position_.Lookup(bitbuf_);
  Consume(EntryLength(entry));
  const std::uint32_t extra = EntryPayload(entry) & 0xff;
  const std::uint32_t position = (entry >> 16) + Peek(extra);
  Consume(extra);
  return position;
}

void Decoder::EnsureRoom(std::size_t n) {
  if (pos_ + n <= cap_ || cap_ - pos_ >= total_ - produced_) return;
  if (out_ != nullptr) {
    std::size_t grown = std::max({pos_ + n, cap_ * 2, kMinInitialOutput});
    grown = std::min(grown, total_);
    out_->resize(base_ + grown);
    buf_ = out_->data() + base_;
    cap_ = grown;
    return;
  }
  Flush();
  std::memmove(buf_, buf_ + pos_ - kWindow, kWindow);
  pos_ = flushed_ = kWindow;
}

void Decoder::Flush() {
  if (sink_ == nullptr || pos_ == flushed_) return;
  sink_->Write(buf_ + flushed_, pos_ - flushed_);
  flushed_ = pos_;
}

void Decoder::CopyMatchFromBeforeStart(std::uint8_t* dst, std::size_t distance,
                                       std::size_t length) {
  // Positions before the stream's first byte read as the initial window's
  // spaces; one byte at a time, so the copy may run on into its own output.
  const std::size_t at = static_cast<std::size_t>(dst - buf_);
  for (std::size_t pos = at; pos < at + length; ++pos) {
    buf_[pos] = pos >= distance ? buf_[pos - distance] : kInitialWindowByte;
  }
}

void Decoder::CarefulSymbol() {
  if (block_left_ == 0) ReadBlockHeader();
  RefillCareful();
  const std::uint32_t entry = litlen_.Lookup(bitbuf_);
  Consume(EntryLength(entry));
  --block_left_;
  const std::uint32_t symbol = EntryPayload(entry);
  if (symbol < kFirstMatchSymbol) {
    CheckNotPastEnd("a literal");
    EnsureRoom(1);
    buf_[pos_++] = static_cast<std::uint8_t>(symbol);
    ++produced_;
    return;
  }
  const std::size_t distance = DecodePositionCareful() + 1;
  CheckNotPastEnd("a match");
  // The output may end inside a match; the rest of it is dropped.
  const std::size_t length = std::min<std::size_t>(symbol - kMatchLengthBias, total_ - produced_);
  EnsureRoom(length);
  std::uint8_t* const dst = buf_ + pos_;
  if (distance > pos_) {
    CopyMatchFromBeforeStart(dst, distance, length);
  } else if (distance >= length) {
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

void Decoder::FastLoop() {
  if (OutputLeft() < kMaxWritePerSymbol * 4) EnsureRoom(kMaxWritePerSymbol * 64);
  if (static_cast<std::size_t>(in_end_ - in_next_) < kInputLow) RefillInput();
  const std::size_t in_left = static_cast<std::size_t>(in_end_ - in_next_);
  const std::size_t out_left = OutputLeft();
  // Bounds that keep every refill 8 bytes clear of the input's end and every
  // write (overshoot included) inside the allocated output.
  if (in_left < 16 + kMaxBytesPerSymbol || out_left < kMaxWritePerSymbol) return;
  std::size_t iterations = std::min<std::size_t>(
      {block_left_, (in_left - 16) / kMaxBytesPerSymbol, (out_left - 8) / kMaxMatch});
  if (iterations == 0) return;
  block_left_ -= static_cast<std::uint32_t>(iterations);

  std::uint64_t bitbuf = bitbuf_;
  unsigned bitcount = bitcount_;
  const std::uint8_t* in = in_next_;
  std::uint8_t* const stream = buf_;
  std::uint8_t* dst = stream + pos_;

  for (; iterations != 0; --iterations) {
    bitbuf |= LoadBigEndian64(in) >> bitcount;
    in += (63 - bitcount) >> 3;
    bitcount |= 56;

    const std::uint32_t entry = litlen_.Lookup(bitbuf);
    const unsigned code_length = EntryLength(entry);
    bitbuf <<= code_length;
    bitcount -= code_length;
    const std::uint32_t symbol = EntryPayload(entry);
    if (symbol < kFirstMatchSymbol) {
      *dst++ = static_cast<std::uint8_t>(symbol);
      continue;
    }
    const std::size_t length = symbol - kMatchLengthBias;

    const std::uint32_t pos_entry = position_.Lookup(bitbuf);
    const unsigned pos_length = EntryLength(pos_entry);
    bitbuf <<= pos_length;
    const unsigned extra = EntryPayload(pos_entry) & 0xff;
    const std::size_t distance =
        (pos_entry >> 16) + static_cast<std::size_t>((bitbuf >> 1) >> (63 - extra)) + 1;
    bitbuf <<= extra;
    bitcount -= pos_length + extra;

    if (distance > static_cast<std::size_t>(dst - stream)) {
      CopyMatchFromBeforeStart(dst, distance, length);
      dst += length;
      continue;
    }
    const std::uint8_t* src = dst - distance;
    std::uint8_t* const end = dst + length;
    if (distance < 8) {
      // A short period: write one repeat span byte by byte, then copy in
      // 8-byte steps from a whole number of periods back (8 or more).
      const std::size_t span = kRepeatSpan[distance];
      std::uint8_t* const head_end = dst + std::min(length, span);
      do {
        *dst++ = *src++;
      } while (dst < head_end);
      src = dst - span;
    }
    while (dst < end) {
      Copy8(dst, src);
      dst += 8;
      src += 8;
    }
    dst = end;
  }

  bitbuf_ = bitbuf;
  bitcount_ = bitcount;
  in_next_ = in;
  const std::size_t end = static_cast<std::size_t>(dst - stream);
  produced_ += end - pos_;
  pos_ = end;
}

void Decoder::Run() {
  if (out_ != nullptr) {
    cap_ = std::min(total_,
                    std::max(kMinInitialOutput, 8 * static_cast<std::size_t>(in_end_ - in_next_)));
    out_->resize(base_ + cap_);
    buf_ = out_->data() + base_;
  }
  while (produced_ < total_) {
    FastLoop();
    if (produced_ < total_) CarefulSymbol();
  }
}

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

  // Growing the output moves its storage: a stream held inside it is read
  // from a copy.
  Bytes own_copy;
  const std::less<const std::uint8_t*> before;
  if (!out.empty() && !before(in, out.data()) && before(in, out.data() + out.capacity())) {
    own_copy.assign(in, in + size);
    in = own_copy.data();
  }
  auto decoder =
      std::make_unique<Decoder>(in + 4, size - 4, out, static_cast<std::size_t>(*stated));
  const std::size_t base = out.size();
  try {
    decoder->Run();
  } catch (...) {
    out.resize(base + decoder->produced());
    throw;
  }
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
  const std::uint32_t raw_size = ReadUint32Le(size_field);
  if (raw_size == 0 || raw_size >= 0x80000000u) return;  // a size of 0 or below decodes nothing

  auto decoder = std::make_unique<Decoder>(in, out, std::size_t{raw_size});
  try {
    decoder->Run();
  } catch (const DecodeError&) {
    decoder->Flush();  // the sink gets what was decoded before the fault
    throw;
  }
  decoder->Flush();
}

}  // namespace lh5

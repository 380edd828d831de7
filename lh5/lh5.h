// Lh5Unit: the LH5 stream codec.
//
// An LH5 stream is a 4-byte signed little-endian decoded size followed by bits
// in the -lh5- method of the LHA archive format (LZSS over an 8192-byte window,
// block-wise static Huffman codes), running to the end of its input. There is
// no archive header, file name or check value around the bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace lh5 {

using Bytes = std::vector<std::uint8_t>;

// Any stream the decoder cannot decode exactly: a bad or malformed code table,
// bit data that ends before the decoded size is produced, an input shorter than
// the size field. The message names what is wrong.
class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The decoded size that the stream in[0, size) states in its 4-byte head
// (signed, little-endian); nullopt when the input is shorter than the head. A
// size of 0 or below decodes to nothing.
std::optional<std::int32_t> StatedSize(const std::uint8_t* in, std::size_t size);

// Decodes the stream held by in[0, size) and appends the decoded bytes to out.
// A decoded size of 0 or below appends nothing. Throws DecodeError; out then
// holds whatever was appended before the fault was found.
void Decode(const std::uint8_t* in, std::size_t size, Bytes& out);
Bytes Decode(const Bytes& stream);

// Where a streaming decode reads its stream.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Copies up to `capacity` (at least 1) next bytes of the stream into buffer
  // and says how many; 0 only at the end of the stream.
  virtual std::size_t Read(std::uint8_t* buffer, std::size_t capacity) = 0;
};

// Where a streaming decode puts the decoded bytes, in order, in pieces.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void Write(const std::uint8_t* data, std::size_t size) = 0;
};

// Decodes the stream that `in` yields, as Decode does, and passes the decoded
// bytes to `out` piece by piece, with buffers of a fixed size (a window and
// about 200 KiB) whatever the stream's length. On a DecodeError, `out` has
// been given the bytes decoded before the fault was found. Exceptions of the
// source and the sink pass through.
void DecodeStream(ByteSource& in, ByteSink& out);

// How hard the encoder works for a smaller stream. kDefault is fast; kBest
// searches the window far deeper and refines the choice of matches and the
// block borders over several passes, for a few percent less at several times
// the processor time. Both write streams that every -lh5- reader decodes, and
// both are deterministic.
enum class Effort { kDefault, kBest };

// Encodes data[0, size) as a complete stream (size field included). Throws
// std::length_error when size does not fit the signed 32-bit size field.
Bytes Encode(const std::uint8_t* data, std::size_t size, Effort effort = Effort::kDefault);
Bytes Encode(const Bytes& data, Effort effort = Effort::kDefault);

}  // namespace lh5

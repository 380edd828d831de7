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

// Encodes data[0, size) as a complete stream (size field included). Throws
// std::length_error when size does not fit the signed 32-bit size field.
Bytes Encode(const std::uint8_t* data, std::size_t size);
Bytes Encode(const Bytes& data);

}  // namespace lh5

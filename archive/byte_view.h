// Bytes from outside (a program file, a resource inside it) read as
// little-endian fields, each read checked against the end of the bytes through
// one test, so that no reader of a file's structure can go past its buffer
// whatever offsets the file states.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace archive {

// What a read past the end of a ByteView throws. The readers of a file's
// structure catch it where they answer "malformed".
class OutOfBytes : public std::out_of_range {
 public:
  OutOfBytes() : std::out_of_range("a field lies beyond the end of the bytes") {}
};

class ByteView {
 public:
  ByteView() = default;
  ByteView(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  explicit ByteView(const std::vector<std::uint8_t>& bytes)
      : ByteView(bytes.data(), bytes.size()) {}

  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

  // Whether [offset, offset + length) lies within the bytes; no sum can wrap.
  bool Holds(std::size_t offset, std::size_t length) const {
    return offset <= size_ && length <= size_ - offset;
  }
  // The bytes [offset, offset + length), or OutOfBytes.
  ByteView Slice(std::size_t offset, std::size_t length) const {
    Require(offset, length);
    return ByteView(data_ + offset, length);
  }
  // Fields at `offset`, or OutOfBytes.
  std::uint8_t U8(std::size_t offset) const;
  std::uint16_t Le16(std::size_t offset) const;
  std::uint32_t Le32(std::size_t offset) const;

 private:
  // The one test every read goes through.
  void Require(std::size_t offset, std::size_t length) const {
    if (!Holds(offset, length)) throw OutOfBytes();
  }

  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace archive

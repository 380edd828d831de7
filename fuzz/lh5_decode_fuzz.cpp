// Feeds arbitrary bytes to the LH5 decoder as one stream, whole and streamed.
// Any input must end in decoded bytes or a DecodeError: no crash, no read or
// write outside a buffer, no endless loop; and the streaming decode, reading
// in odd-sized pieces, must hand on exactly what the whole decode produced,
// with the same outcome. Decoded sizes above 1 MiB are skipped so that a
// forged size field does not turn each run into a long decode.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "lh5/lh5.h"

namespace {

class PieceSource : public lh5::ByteSource {
 public:
  PieceSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::size_t Read(std::uint8_t* buffer, std::size_t capacity) override {
    const std::size_t n = std::min({capacity, kPiece, size_ - at_});
    std::memcpy(buffer, data_ + at_, n);
    at_ += n;
    return n;
  }

 private:
  static constexpr std::size_t kPiece = 999;
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

class CollectingSink : public lh5::ByteSink {
 public:
  void Write(const std::uint8_t* data, std::size_t size) override {
    bytes.insert(bytes.end(), data, data + size);
  }
  lh5::Bytes bytes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::uint32_t kMaxDecodedSize = 1u << 20;
  std::uint32_t decoded = 0;  // what a successful decode must yield
  if (const auto stated = lh5::StatedSize(data, size); stated && *stated > 0) {
    decoded = static_cast<std::uint32_t>(*stated);  // 0 or below: nothing
    if (decoded > kMaxDecodedSize) return 0;
  }
  lh5::Bytes out;
  std::string error;
  try {
    lh5::Decode(data, size, out);
  } catch (const lh5::DecodeError& e) {
    error = e.what();
  }
  if (error.empty() && out.size() != decoded) __builtin_trap();

  PieceSource source(data, size);
  CollectingSink sink;
  std::string stream_error;
  try {
    lh5::DecodeStream(source, sink);
  } catch (const lh5::DecodeError& e) {
    stream_error = e.what();
  }
  if (sink.bytes != out || stream_error != error) __builtin_trap();
  return 0;
}

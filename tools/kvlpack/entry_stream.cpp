/*
 * Adapts lh5::DecodeStream to a block in memory: one class feeds it the block's bytes, the other
 * hands each decoded piece to the caller's sink and keeps the running count that becomes the
 * result.
 */
#include "tools/kvlpack/entry_stream.h"

#include <algorithm>
#include <cstring>

#include "lh5/lh5.h"

namespace kvlpack {
namespace {

class MemorySource : public lh5::ByteSource {
 public:
  MemorySource(const std::uint8_t* data, std::size_t size) : next_(data), left_(size) {}
  std::size_t Read(std::uint8_t* buffer, std::size_t capacity) override {
    const std::size_t n = std::min(capacity, left_);
    // With nothing left, next_ may be null, which memcpy must not be given even for zero bytes.
    if (n > 0) std::memcpy(buffer, next_, n);
    next_ += n;
    left_ -= n;
    return n;
  }

 private:
  const std::uint8_t* next_;
  std::size_t left_;
};

class CountingSink : public lh5::ByteSink {
 public:
  explicit CountingSink(const PieceSink& sink) : sink_(sink) {}
  void Write(const std::uint8_t* data, std::size_t size) override {
    count += size;
    sink_(data, size);
  }
  std::size_t count = 0;

 private:
  // A reference, so the caller's sink must outlive this object.
  const PieceSink& sink_;
};

}  // namespace

std::size_t DecodeInPieces(const std::uint8_t* block, std::size_t size, const PieceSink& sink) {
  MemorySource source(block, size);
  CountingSink counting(sink);
  lh5::DecodeStream(source, counting);
  return counting.count;
}

}  // namespace kvlpack

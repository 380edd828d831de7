// Streams that any file system can build on, and the file operations that
// work in pieces: copying and comparing files whatever their size, with
// buffers of kStreamPiece bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace platform {

// The size of the pieces files are copied and compared in.
inline constexpr std::size_t kStreamPiece = 256 * 1024;

// Reads bytes held in memory: either the caller's (which must outlive the
// reader) or its own.
class MemoryFileReader : public FileReader {
 public:
  MemoryFileReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  explicit MemoryFileReader(std::vector<std::uint8_t> owned)
      : owned_(std::move(owned)), data_(owned_.data()), size_(owned_.size()) {}

  std::uint64_t Size() const override { return size_; }
  std::size_t Read(std::uint8_t* buffer, std::size_t capacity) override;
  void Seek(std::uint64_t offset) override { position_ = offset; }

 private:
  std::vector<std::uint8_t> owned_;
  const std::uint8_t* data_;
  std::size_t size_;
  std::uint64_t position_ = 0;
};

// Gathers the pieces written and hands them over whole at Close: for file
// systems that keep files in memory, never for large files.
class GatheringFileWriter : public FileWriter {
 public:
  explicit GatheringFileWriter(std::function<void(std::vector<std::uint8_t>)> on_close)
      : on_close_(std::move(on_close)) {}

  void Write(const std::uint8_t* data, std::size_t size) override;
  void Close() override;

 private:
  std::function<void(std::vector<std::uint8_t>)> on_close_;
  std::vector<std::uint8_t> gathered_;
  bool closed_ = false;
};

// Copies the file `from` to `to` (created or replaced) in pieces; throws
// FileError naming whichever file failed. A copy that failed part-way is
// left as the file system's writer leaves it (see FileWriter).
void CopyFileInPieces(FileSystem& files, const std::string& from, const std::string& to);

// Whether the two files hold the same bytes, read side by side in pieces;
// throws FileError when either cannot be read.
bool SameContents(FileSystem& files, const std::string& first, const std::string& second);

// Reads until `capacity` bytes are in or the file ends; says how many.
std::size_t ReadFull(FileReader& reader, std::uint8_t* buffer, std::size_t capacity);

}  // namespace platform

/*
 * Moves bytes through the FileReader and FileWriter interfaces, in memory or between files.
 * Copying writes whatever each Read gave, while comparing goes through ReadFull, since a Read may
 * give fewer bytes than asked.
 */
#include "platform/file_streams.h"

#include <algorithm>
#include <cstring>

namespace platform {

std::size_t MemoryFileReader::Read(std::uint8_t* buffer, std::size_t capacity) {
  // Seek may have set a position past the end; returning here keeps size_ - start below from
  // wrapping around.
  if (position_ >= size_) return 0;
  const std::size_t start = static_cast<std::size_t>(position_);
  const std::size_t count = std::min(capacity, size_ - start);
  if (count > 0) std::memcpy(buffer, data_ + start, count);
  position_ += count;
  return count;
}

void GatheringFileWriter::Write(const std::uint8_t* data, std::size_t size) {
  gathered_.insert(gathered_.end(), data, data + size);
}

void GatheringFileWriter::Close() {
  if (closed_) return;
  // Set before the call, so that a Close repeated after on_close_ threw does not hand over the
  // moved-from buffer.
  closed_ = true;
  on_close_(std::move(gathered_));
}

std::size_t ReadFull(FileReader& reader, std::uint8_t* buffer, std::size_t capacity) {
  std::size_t done = 0;
  while (done < capacity) {
    const std::size_t got = reader.Read(buffer + done, capacity - done);
    if (got == 0) break;
    done += got;
  }
  return done;
}

void CopyFileInPieces(FileSystem& files, const std::string& from, const std::string& to) {
  // Opened before the target, so a missing source throws while the target is still untouched.
  const std::unique_ptr<FileReader> reader = files.OpenRead(from);
  const std::unique_ptr<FileWriter> writer = files.OpenWrite(to);
  std::vector<std::uint8_t> piece(kStreamPiece);
  while (const std::size_t got = reader->Read(piece.data(), piece.size())) {
    writer->Write(piece.data(), got);
  }
  // Destroying the writer would hide a failed last write; Close throws.
  writer->Close();
}

bool SameContents(FileSystem& files, const std::string& first, const std::string& second) {
  const std::unique_ptr<FileReader> a = files.OpenRead(first);
  const std::unique_ptr<FileReader> b = files.OpenRead(second);
  if (a->Size() != b->Size()) return false;
  std::vector<std::uint8_t> piece_a(kStreamPiece);
  std::vector<std::uint8_t> piece_b(kStreamPiece);
  while (true) {
    // Full pieces keep both files at the same offset: short reads of 60 and 100 bytes would
    // otherwise pass for a difference.
    const std::size_t got_a = ReadFull(*a, piece_a.data(), piece_a.size());
    const std::size_t got_b = ReadFull(*b, piece_b.data(), piece_b.size());
    if (got_a != got_b) return false;
    if (got_a == 0) return true;
    if (std::memcmp(piece_a.data(), piece_b.data(), got_a) != 0) return false;
  }
}

}  // namespace platform

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "tools/kvlpack/kvlpack.h"
#include "tools/kvlpack/output_file.h"

#ifdef _WIN32
#include <io.h>
#define KVL_ISATTY _isatty
#define KVL_FILENO _fileno
#else
#include <unistd.h>
#define KVL_ISATTY isatty
#define KVL_FILENO fileno
#endif

namespace kvlpack {

namespace fs = std::filesystem;

InputFile::InputFile(const std::string& path) : path_(path) {
  std::error_code error;
  if (fs::is_directory(path, error)) throw ToolError(path + ": is a folder, not a file");
  file_ = std::fopen(path.c_str(), "rb");
  if (file_ == nullptr) throw ToolError(path + ": cannot open the file for reading");
  // The callers read in large pieces: the stream's own buffer would only add
  // a copy.
  std::setvbuf(file_, nullptr, _IONBF, 0);
}

InputFile::~InputFile() { std::fclose(file_); }

std::size_t InputFile::Read(std::uint8_t* buffer, std::size_t capacity) {
  const std::size_t got = std::fread(buffer, 1, capacity, file_);
  if (got < capacity && std::ferror(file_)) throw ToolError(path_ + ": cannot read the file");
  return got;
}

Bytes ReadFileUpTo(const std::string& path, std::size_t most) {
  InputFile in(path);
  Bytes bytes;
  std::size_t filled = 0;
  for (;;) {
    bytes.resize(std::min(most + 1, filled + (std::size_t{1} << 16) + filled / 2));
    const std::size_t got = in.Read(bytes.data() + filled, bytes.size() - filled);
    filled += got;
    if (filled > most)
      throw ToolError(path + ": is larger than " + std::to_string(most) +
                      " bytes, more than such a file may be");
    if (got == 0) break;
  }
  bytes.resize(filled);
  return bytes;
}

namespace {

// What a path that is no regular file names, for the message that refuses it.
std::string KindOf(const fs::file_status& status) {
  switch (status.type()) {
    case fs::file_type::directory:
      return "a folder";
    case fs::file_type::fifo:
      return "a FIFO (named pipe)";
    case fs::file_type::character:
    case fs::file_type::block:
      return "a device";
    case fs::file_type::socket:
      return "a socket";
    default:
      return "not a regular file";
  }
}

// Why an entry's source may be no larger: the installer's format says so.
std::string LimitReason(std::uintmax_t most) {
  if (most != 0x7FFFFFFF) return {};
  return " (the data file holds an entry's size as a signed 32-bit number, 2 GiB less one "
         "byte: split the file, or ship it beside the setup)";
}

}  // namespace

std::uintmax_t RegularFileSize(const std::string& path, std::uintmax_t most) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error || !fs::exists(status)) throw ToolError(path + ": cannot open the file for reading");
  if (!fs::is_regular_file(status))
    throw ToolError(path + ": is " + KindOf(status) + ", not a regular file");
  const std::uintmax_t size = fs::file_size(path, error);
  if (error) throw ToolError(path + ": cannot read the file's size");
  if (size > most)
    throw ToolError(path + ": is " + std::to_string(size) + " bytes, more than the " +
                    std::to_string(most) + " bytes such a file may be" + LimitReason(most));
  return size;
}

Bytes ReadRegularFile(const std::string& path, std::uintmax_t most) {
  const std::uintmax_t size = RegularFileSize(path, most);
  InputFile in(path);
  // One byte more than the entry says, to find a file that holds more.
  Bytes bytes(static_cast<std::size_t>(size) + 1);
  std::size_t filled = 0;
  for (std::size_t got = 1; got != 0 && filled < bytes.size(); filled += got)
    got = in.Read(bytes.data() + filled, bytes.size() - filled);
  if (filled != size)
    throw ToolError(path + ": holds " + (filled > size ? "more" : "less") + " than the " +
                    std::to_string(size) +
                    " bytes its directory entry says: not a file on a disk (a /proc "
                    "file?), or one that changed while it was read");
  bytes.resize(filled);
  return bytes;
}

Bytes ReadWholeFile(const std::string& path) {
  InputFile in(path);
  // Sized from the file's length where it has one, plus a byte for the read
  // that finds the end, so that the bytes arrive in one read into one
  // allocation; a file that grows meanwhile is read to its end all the same.
  std::error_code error;
  const std::uintmax_t length = fs::file_size(path, error);
  const bool known = !error && length < (std::uintmax_t{1} << 31);
  Bytes bytes(known ? static_cast<std::size_t>(length) + 1 : 0);
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) bytes.resize(filled + (std::size_t{1} << 16) + filled / 2);
    const std::size_t got = in.Read(bytes.data() + filled, bytes.size() - filled);
    if (got == 0) break;
    filled += got;
  }
  bytes.resize(filled);
  return bytes;
}

void WriteFileAtomically(const std::string& path, const Bytes& data) {
  OutputFile out(path);
  out.Write(data.data(), data.size());
  out.Commit();
}

Progress::Progress(std::string label, std::size_t total)
    : label_(std::move(label)), total_(total), shown_(KVL_ISATTY(KVL_FILENO(stderr)) != 0) {}

Progress::~Progress() {
  if (shown_) std::fputs("\n", stderr);
}

void Progress::Step(std::size_t done) {
  if (!shown_ || total_ == 0) return;
  constexpr std::size_t kWidth = 30;
  const std::size_t filled = done * kWidth / total_;
  std::string bar(filled, '#');
  bar.append(kWidth - filled, '.');
  std::fprintf(stderr, "\r%s [%s] %zu/%zu", label_.c_str(), bar.c_str(), done, total_);
  std::fflush(stderr);
}

}  // namespace kvlpack

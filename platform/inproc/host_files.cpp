/*
 * Wraps binary standard streams so that failures surface as FileError, carrying the caller's name
 * for the file or the host path when that name is empty. Each constructor opens its file or
 * throws, so a constructed object starts with an open stream.
 */
#include "platform/inproc/host_files.h"

#include <cerrno>
#include <cstring>
#include <system_error>

namespace platform {

namespace {

[[noreturn]] void Fail(const std::string& action, const std::string& name, int error) {
  const std::string reason = error == ENOSPC ? "There is not enough space on the disk."
                             : error != 0    ? std::strerror(error)
                                             : "the system gave no reason";
  throw FileError(action + " \"" + name + "\": " + reason);
}

}  // namespace

HostFileReader::HostFileReader(const std::filesystem::path& host, std::string name)
    : name_(name.empty() ? host.string() : std::move(name)) {
  // Zeroed so that Fail does not report a leftover error as the cause.
  errno = 0;
  in_.open(host, std::ios::binary);
  if (!in_) Fail("Cannot open file", name_, errno);
  std::error_code error;
  size_ = std::filesystem::file_size(host, error);
  if (error) Fail("Cannot read file", name_, error.value());
}

std::size_t HostFileReader::Read(std::uint8_t* buffer, std::size_t capacity) {
  // A short read leaves eof set, so later calls return 0 until Seek clears it.
  if (in_.eof()) return 0;
  errno = 0;
  in_.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(capacity));
  if (in_.bad()) Fail("Cannot read file", name_, errno);
  return static_cast<std::size_t>(in_.gcount());
}

void HostFileReader::Seek(std::uint64_t offset) {
  // After a read has hit the end, failbit would make seekg fail, so the state is cleared first.
  in_.clear();
  in_.seekg(static_cast<std::streamoff>(offset));
  if (!in_) Fail("Cannot read file", name_, errno);
}

HostFileWriter::HostFileWriter(const std::filesystem::path& host, std::string name)
    : name_(name.empty() ? host.string() : std::move(name)) {
  errno = 0;
  out_.open(host, std::ios::binary | std::ios::trunc);
  if (!out_) Fail("Cannot create file", name_, errno);
}

void HostFileWriter::Write(const std::uint8_t* data, std::size_t size) {
  errno = 0;
  out_.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out_) Fail("Cannot write file", name_, errno);
}

void HostFileWriter::Close() {
  errno = 0;
  // Closing flushes buffered bytes, so a full disk may show only here and not in Write.
  out_.close();
  if (!out_) Fail("Cannot write file", name_, errno);
}

}  // namespace platform

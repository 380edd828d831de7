// Streams over files of the host, named by host paths: for the vendor's tool
// and the in-process file systems. Failures throw FileError naming the file as
// the caller calls it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/file_system.h"

namespace platform {

class HostFileReader : public FileReader {
 public:
  // Throws FileError when the file cannot be opened.
  explicit HostFileReader(const std::filesystem::path& host, std::string name = {});
  std::uint64_t Size() const override { return size_; }
  std::size_t Read(std::uint8_t* buffer, std::size_t capacity) override;
  void Seek(std::uint64_t offset) override;

 private:
  std::string name_;
  std::ifstream in_;
  std::uint64_t size_ = 0;
};

// Creates or empties the file. A full disk is reported as such.
class HostFileWriter : public FileWriter {
 public:
  explicit HostFileWriter(const std::filesystem::path& host, std::string name = {});
  void Write(const std::uint8_t* data, std::size_t size) override;
  void Close() override;

 private:
  std::string name_;
  std::ofstream out_;
};

}  // namespace platform

// The running program's own file for the native tests: the bytes the file
// held at the program's path when the "program started" (when this object was
// made), as a handle opened then would keep reading them, whatever is put at
// the path afterwards. The trust check's verdict and a failure to open are
// what the test sets.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/program_file.h"

namespace platform {

class HeldProgramFile : public ProgramFile {
 public:
  HeldProgramFile(FileSystem& files, const std::string& path) {
    try {
      bytes_ = files.LoadFile(path);
    } catch (const FileError& error) {
      failure = error.what();
    }
  }

  std::string Failure() const override { return failure; }
  std::uint64_t Size() override { return failure.empty() ? bytes_.size() : 0; }
  void Read(std::uint64_t offset, std::uint8_t* out, std::size_t size) override {
    if (!failure.empty() || offset > bytes_.size() || size > bytes_.size() - offset)
      throw FileError("the program's own file ends before the bytes it states");
    ++reads;
    if (size != 0) std::memcpy(out, bytes_.data() + offset, size);
  }
  SignatureCheck CheckSignature() override {
    checked_before_read = reads == 0;
    return signature;
  }

  std::string failure;
  SignatureCheck signature;
  std::size_t reads = 0;
  bool checked_before_read = false;

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace platform

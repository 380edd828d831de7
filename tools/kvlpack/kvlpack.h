// kvlpack: the vendor's tool that builds, inspects, plans and unpacks data
// files. Every command takes (argc, argv) with argv[0] its own name and
// returns the process exit status; failures are thrown as ToolError and turned
// into a message and status 1 by main.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/kvlpack/options.h"

namespace kvlpack {

// A failure that ends the command. The message names the file (and the line
// where there is one) and what is wrong.
class ToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Bad arguments: main prints the message and the command's usage, status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using Bytes = std::vector<std::uint8_t>;

// A file read piece by piece. Errors are ToolErrors that name the file.
class InputFile {
 public:
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  // Up to `capacity` next bytes of the file; 0 only at its end.
  std::size_t Read(std::uint8_t* buffer, std::size_t capacity);

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
};

Bytes ReadWholeFile(const std::string& path);
// The whole file, or ToolError when it holds more than `most` bytes: for
// files that are never large (a text, a picture), so that a device or a
// mistaken name cannot fill the memory.
Bytes ReadFileUpTo(const std::string& path, std::size_t most);
// The whole of a regular file of at most `most` bytes, its size known before
// a byte is read. Refused by name (ToolError), before anything is read: a
// FIFO, a device, a socket or a folder, and a file whose directory entry says
// it is larger than `most`. Refused once read: a file whose contents are not
// the size its entry says (a /proc file, or one that changed meanwhile).
Bytes ReadRegularFile(const std::string& path, std::uintmax_t most);
// The size of a regular file of at most `most` bytes, refused as
// ReadRegularFile refuses one before reading it.
std::uintmax_t RegularFileSize(const std::string& path, std::uintmax_t most);

// Writes through an OutputFile (output_file.h): a failure leaves no
// half-written file behind, and no link at a temporary name is followed.
void WriteFileAtomically(const std::string& path, const Bytes& data);

// A progress bar on stderr, drawn only when stderr is a terminal.
class Progress {
 public:
  Progress(std::string label, std::size_t total);
  ~Progress();
  void Step(std::size_t done);

 private:
  std::string label_;
  std::size_t total_;
  bool shown_;
};

// Each command's options: what it parses and what its help lists.
extern const OptionTable kCreateOptions;
extern const OptionTable kPlanOptions;
extern const OptionTable kLh5EncodeOptions;
extern const OptionTable kStageOptions;
extern const OptionTable kUnstageOptions;
extern const OptionTable kBundleOptions;

int RunCreate(int argc, char** argv);
int RunList(int argc, char** argv);
int RunPlan(int argc, char** argv);
int RunExtract(int argc, char** argv);
int RunVerify(int argc, char** argv);
int RunLh5Encode(int argc, char** argv);
int RunLh5Decode(int argc, char** argv);
int RunUnstage(int argc, char** argv);
int RunBundle(int argc, char** argv);

}  // namespace kvlpack

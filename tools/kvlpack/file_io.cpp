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

Bytes ReadWholeFile(const std::string& path) {
  std::error_code error;
  if (fs::is_directory(path, error)) throw ToolError(path + ": is a folder, not a file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ToolError(path + ": cannot open the file for reading");
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw ToolError(path + ": cannot read the file");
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

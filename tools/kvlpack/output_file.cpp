/*
 * Writes a file under a random temporary name beside its destination and puts it in place by a
 * rename. The constructor opens the file, Write may be called many times, and Commit closes and
 * renames; without a successful Commit the destructor removes the temporary. Write must not follow
 * Commit, which gives up the descriptor. CreateUniqueFolder uses the same names for folders, whose
 * removal is left to the caller.
 */
#include "tools/kvlpack/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "platform/hex_text.h"
#include "tools/kvlpack/kvlpack.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace kvlpack {
namespace {

namespace fs = std::filesystem;

// Tries this many fresh names before giving up: a clash is already rare.
constexpr int kNameAttempts = 100;

std::string RandomSuffix() {
  // The generator is seeded once per process and moves on with each call, so a retry after a clash
  // gets another name. Twelve digits of four bits use 48 bits of the number.
  static std::mt19937_64 generator(std::random_device{}());
  std::uint64_t bits = generator();
  std::string suffix = ".kvlpack-tmp-";
  for (int i = 0; i < 12; ++i, bits >>= 4) {
    suffix += platform::HexDigit(static_cast<unsigned>(bits & 15), platform::HexLetters::Lower);
  }
  return suffix;
}

// Opens a new file for writing; fails when anything, a link included, has the name.
int CreateExclusively(const std::string& path) {
#ifdef _WIN32
  // Without _O_BINARY, Windows would write each line feed as two bytes and spoil binary data.
  return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
  return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
#endif
}

int WriteSome(int descriptor, const std::uint8_t* data, std::size_t size) {
  // The cap of 1 GiB keeps the count within the int returned here and the unsigned that _write
  // takes; Write loops over the rest.
  constexpr std::size_t kMostAtOnce = std::size_t{1} << 30;
  const std::size_t chunk = size < kMostAtOnce ? size : kMostAtOnce;
#ifdef _WIN32
  return _write(descriptor, data, static_cast<unsigned>(chunk));
#else
  return static_cast<int>(write(descriptor, data, chunk));
#endif
}

int CloseDescriptor(int descriptor) {
#ifdef _WIN32
  return _close(descriptor);
#else
  return close(descriptor);
#endif
}

}  // namespace

OutputFile::OutputFile(std::string destination) : destination_(std::move(destination)) {
  for (int attempt = 0; attempt < kNameAttempts && descriptor_ < 0; ++attempt) {
    temporary_ = destination_ + RandomSuffix();
    descriptor_ = CreateExclusively(temporary_);
    // Only a name already taken is worth another try; a missing folder or a denied right would
    // fail the same way each time.
    if (descriptor_ < 0 && errno != EEXIST) break;
  }
  if (descriptor_ < 0) {
    throw ToolError(destination_ + ": cannot create the file: " + std::strerror(errno));
  }
}

OutputFile::~OutputFile() {
  Close();
  if (!committed_) {
    std::error_code ignored;
    fs::remove(temporary_, ignored);
  }
}

void OutputFile::Close() {
  if (descriptor_ < 0) return;
  const int result = CloseDescriptor(descriptor_);
  // Cleared before the throw, so that the descriptor is not closed twice and a later call returns
  // at once.
  descriptor_ = -1;
  if (result != 0) throw ToolError(destination_ + ": cannot write the file");
}

void OutputFile::Write(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const int written = WriteSome(descriptor_, data, size);
    if (written <= 0) {
      // An interrupted call wrote nothing and is repeated. A result of zero counts as failure,
      // since looping on it might never end.
      if (written < 0 && errno == EINTR) continue;
      throw ToolError(destination_ + ": cannot write the file");
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

void OutputFile::Commit() {
  // Closing comes first because a write error may show only then, and the destination must not be
  // replaced by a broken file. Windows also may refuse to rename an open one.
  Close();
  std::error_code error;
  fs::rename(temporary_, destination_, error);
  if (error) throw ToolError(destination_ + ": cannot replace the file: " + error.message());
  // Set only after the rename, so that a failed one still leaves the temporary file for the
  // destructor to remove.
  committed_ = true;
}

std::string CreateUniqueFolder(const std::string& base) {
  std::error_code error;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string path = base + RandomSuffix();
    // create_directory makes the folder itself or fails: it never reuses
    // whatever already has the name.
    if (fs::create_directory(path, error) && !error) return path;
    if (error && error != std::errc::file_exists) break;
  }
  throw ToolError(base + ": cannot create a temporary folder beside it: " + error.message());
}

}  // namespace kvlpack

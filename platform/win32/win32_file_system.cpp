/*
 * Implements the file system interface on Win32 handles and path calls. Whole-file operations and
 * streams put each opened handle into a UniqueKernelHandle and move the data in bounded chunks;
 * their failures go through Fail, which throws FileError. OpenRead and OpenWrite pass the handle
 * on to a stream object, which also keeps the path for its messages. The operations that only take
 * a path report failure through their return value instead.
 */
#include "platform/win32/win32_file_system.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/win32/windows_api.h"

#include "platform/win32/system_message.h"
#include "platform/win32/unique_handle.h"

namespace platform {

namespace {

// Access denied gets a cause of its own, so a caller can tell it from other failures; a sharing
// violation, for example, becomes Cause::Other.
[[noreturn]] void Fail(const std::string& action, const std::string& path, DWORD error) {
  throw FileError(
      action + " \"" + path + "\": " + SystemMessage(error),
      error == ERROR_ACCESS_DENIED ? FileError::Cause::AccessDenied : FileError::Cause::Other);
}

// ReadFile and WriteFile move at most this much per call.
constexpr DWORD kChunk = 1 << 20;

// Writes every byte of data to the open file, in chunks; throws FileError.
void WriteAll(const UniqueKernelHandle& file, const std::string& path,
              const std::vector<std::uint8_t>& data) {
  // Counts the bytes already accepted, so a short write continues where it stopped. 2,500,000
  // bytes go out as 1,048,576, 1,048,576 and 402,848; empty data makes no call at all.
  std::size_t done = 0;
  while (done < data.size()) {
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(kChunk, data.size() - done));
    DWORD written = 0;
    // A write that succeeds with zero bytes counts as a failure, because the loop would otherwise
    // never advance.
    if (!::WriteFile(file.Get(), data.data() + done, wanted, &written, nullptr) || written == 0)
      Fail("Cannot write file", path, GetLastError());
    done += written;
  }
}

// Reads through one open handle. Size is the value taken when the file was opened and is not
// refreshed.
class HandleReader : public FileReader {
 public:
  HandleReader(UniqueKernelHandle file, std::string path, std::uint64_t size)
      : file_(std::move(file)), path_(std::move(path)), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  // Returns at most kChunk bytes even for a larger capacity, so a caller that wants more must call
  // again; 0 for a nonzero capacity marks the end of the file.
  std::size_t Read(std::uint8_t* buffer, std::size_t capacity) override {
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(kChunk, capacity));
    DWORD read = 0;
    if (!ReadFile(file_.Get(), buffer, wanted, &read, nullptr))
      Fail("Cannot read file", path_, GetLastError());
    return read;
  }
  // The offset counts from the start of the file. Seeking beyond the end succeeds, and the next
  // Read then returns 0.
  void Seek(std::uint64_t offset) override {
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(file_.Get(), distance, nullptr, FILE_BEGIN))
      Fail("Cannot read file", path_, GetLastError());
  }

 private:
  UniqueKernelHandle file_;
  std::string path_;
  std::uint64_t size_;
};

// Call Close to learn of errors that appear only on closing: a writer destroyed without it still
// closes the file, but the result is dropped.
class HandleWriter : public FileWriter {
 public:
  HandleWriter(UniqueKernelHandle file, std::string path)
      : file_(std::move(file)), path_(std::move(path)) {}
  void Write(const std::uint8_t* data, std::size_t size) override {
    std::size_t done = 0;
    while (done < size) {
      const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(kChunk, size - done));
      DWORD written = 0;
      if (!::WriteFile(file_.Get(), data + done, wanted, &written, nullptr) || written == 0)
        Fail("Cannot write file", path_, GetLastError());
      done += written;
    }
  }
  // A second call does nothing, because an already closed UniqueKernelHandle reports success.
  void Close() override {
    if (!file_.Close()) Fail("Cannot write file", path_, GetLastError());
  }

 private:
  UniqueKernelHandle file_;
  std::string path_;
};

}  // namespace

// Sharing for reading only also means that opening fails while another handle has the file open
// for writing.
std::unique_ptr<FileReader> Win32FileSystem::OpenRead(const std::string& path) {
  UniqueKernelHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsOpen()) Fail("Cannot open file", path, GetLastError());
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.Get(), &size)) Fail("Cannot read file", path, GetLastError());
  return std::make_unique<HandleReader>(std::move(file), path,
                                        static_cast<std::uint64_t>(size.QuadPart));
}

// CREATE_ALWAYS empties an existing file at once, so its old content is gone even if nothing is
// written afterwards.
std::unique_ptr<FileWriter> Win32FileSystem::OpenWrite(const std::string& path) {
  UniqueKernelHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsOpen()) Fail("Cannot create file", path, GetLastError());
  return std::make_unique<HandleWriter>(std::move(file), path);
}

std::vector<std::uint8_t> Win32FileSystem::LoadFile(const std::string& path) {
  UniqueKernelHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsOpen()) Fail("Cannot open file", path, GetLastError());
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.Get(), &size)) Fail("Cannot read file", path, GetLastError());
  // Files above 2,147,483,647 bytes are refused before any memory is allocated; OpenRead has no
  // such limit.
  if (size.QuadPart > 0x7FFFFFFF) Fail("Cannot read file", path, ERROR_NOT_ENOUGH_MEMORY);

  std::vector<std::uint8_t> data(static_cast<std::size_t>(size.QuadPart));
  std::size_t done = 0;
  while (done < data.size()) {
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(kChunk, data.size() - done));
    DWORD read = 0;
    if (!ReadFile(file.Get(), data.data() + done, wanted, &read, nullptr))
      Fail("Cannot read file", path, GetLastError());
    if (read == 0) break;  // the file became shorter meanwhile
    done += read;
  }
  // Cuts off the part of the buffer that was never filled when the file ended early.
  data.resize(done);
  return data;
}

// Overwrites in place: the old content goes when the file is opened, so a failure partway leaves a
// shortened file.
void Win32FileSystem::WriteFile(const std::string& path, const std::vector<std::uint8_t>& data) {
  UniqueKernelHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsOpen()) Fail("Cannot create file", path, GetLastError());
  WriteAll(file, path, data);
  if (!file.Close()) Fail("Cannot write file", path, GetLastError());
}

// With FILE_APPEND_DATA alone, writes land at the end of the file without a seek. OPEN_ALWAYS
// creates the file when it is missing and keeps existing content.
void Win32FileSystem::AppendFile(const std::string& path, const std::vector<std::uint8_t>& data) {
  UniqueKernelHandle file(CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsOpen()) Fail("Cannot create file", path, GetLastError());
  WriteAll(file, path, data);
  // On the disk before the change it announces is made.
  if (!FlushFileBuffers(file.Get())) Fail("Cannot write file", path, GetLastError());
  if (!file.Close()) Fail("Cannot write file", path, GetLastError());
}

bool Win32FileSystem::DeleteFile(const std::string& path) { return ::DeleteFileA(path.c_str()); }

// An existing target file is replaced. Copying is not allowed by the flags, so moving a file to
// another volume fails.
bool Win32FileSystem::MoveFile(const std::string& from, const std::string& to) {
  return ::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING);
}

bool Win32FileSystem::CreateDirectory(const std::string& path) {
  return ::CreateDirectoryA(path.c_str(), nullptr);
}

// Created means that this call made the folder. A level that exists already normally gives
// ERROR_ALREADY_EXISTS and so Failed.
LevelCreation Win32FileSystem::CreateDirectoryLevel(const std::string& path) {
  if (::CreateDirectoryA(path.c_str(), nullptr)) return LevelCreation::Created;
  return GetLastError() == ERROR_ACCESS_DENIED ? LevelCreation::AccessDenied
                                               : LevelCreation::Failed;
}

// Removes only an empty folder.
bool Win32FileSystem::RemoveDirectory(const std::string& path) {
  return ::RemoveDirectoryA(path.c_str());
}

bool Win32FileSystem::DirectoryExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Anything present that is not a folder counts as a file; a path whose attributes cannot be read
// counts as missing.
bool Win32FileSystem::FileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::optional<FileStatus> Win32FileSystem::StatFile(const std::string& path) {
  // A wildcard would make the search find another file than the one named.
  if (path.find_first_of("*?") != std::string::npos) return std::nullopt;
  if (!path.empty() && (path.back() == '\\' || path.back() == '/')) return std::nullopt;
  WIN32_FIND_DATAA found;
  const UniqueFindHandle search(FindFirstFileA(path.c_str(), &found));
  if (!search.IsOpen()) return std::nullopt;
  const DWORD attributes = found.dwFileAttributes;
  const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  // Ordinary folders have no status, but a link to a folder does, with its link flag set.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !link) return std::nullopt;
  FileStatus status;
  status.name = found.cFileName;
  // The size arrives in two 32-bit halves: high 1 and low 5 give 4,294,967,301.
  status.size = (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
  // Keeps the FILETIME count as it is: steps of 100 nanoseconds since 1601, in UTC.
  status.write_time = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(found.ftLastWriteTime.dwHighDateTime) << 32) |
      found.ftLastWriteTime.dwLowDateTime);
  status.read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  status.hidden = (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
  status.link = link;
  return status;
}

bool Win32FileSystem::SetAttributes(const std::string& path, bool read_only, bool hidden) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return false;
  // Other attributes, such as archive or system, are kept. NORMAL is removed because it is valid
  // only on its own.
  DWORD wanted =
      attributes & ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NORMAL);
  if (read_only) wanted |= FILE_ATTRIBUTE_READONLY;
  if (hidden) wanted |= FILE_ATTRIBUTE_HIDDEN;
  // NORMAL stands for no attributes: a file that was only read-only, with both flags now false,
  // arrives here with 0.
  if (wanted == 0) wanted = FILE_ATTRIBUTE_NORMAL;
  return SetFileAttributesA(path.c_str(), wanted) != 0;
}

}  // namespace platform

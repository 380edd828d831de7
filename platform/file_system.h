// The file system as the installer uses it: whole files for the small ones,
// streams for files of any size, single directory levels, ANSI Windows paths
// ("D:\Components\lib\grid.dcu") joined as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

class FileError : public std::runtime_error {
 public:
  // Why it failed, where the user can do something about it: access denied
  // is the rights of the Windows account, not a broken file or name.
  enum class Cause { Other, AccessDenied };
  explicit FileError(const std::string& message, Cause cause = Cause::Other)
      : std::runtime_error(message), cause_(cause) {}
  Cause cause() const { return cause_; }

 private:
  Cause cause_;
};

// How an attempt to create one directory level ended.
enum class LevelCreation { Created, AccessDenied, Failed };

// What a file's directory entry says. A link (a symbolic link, or any reparse
// point on Windows) is described itself, never the file it points to.
struct FileStatus {
  std::string name;  // the entry's name as stored, letter case kept
  std::uint64_t size = 0;
  // The last-write time in the file system's own ticks: only comparable with
  // another time from the same file system (an uninstall compares it with the
  // time the installation noted).
  std::int64_t write_time = 0;
  bool read_only = false;
  bool hidden = false;
  bool link = false;
};

// A file open for reading, read front to back in pieces, so that memory does
// not follow the file's size. It keeps others from writing the file while it
// is open (they may read it). Failures throw FileError naming the path.
class FileReader {
 public:
  virtual ~FileReader() = default;
  // The file's size when it was opened.
  virtual std::uint64_t Size() const = 0;
  // Copies up to `capacity` next bytes into buffer and says how many; 0 only
  // at the end of the file (or of what is left of it, should it have shrunk).
  virtual std::size_t Read(std::uint8_t* buffer, std::size_t capacity) = 0;
  // Moves the read position to `offset` from the start; past the end, the
  // next Read gives 0.
  virtual void Seek(std::uint64_t offset) = 0;
};

// A file being written in pieces. Close says whether every byte reached the
// file: a writer destroyed without Close closes the file quietly, holding what
// was written so far, and the caller who gave up on it removes it.
class FileWriter {
 public:
  virtual ~FileWriter() = default;
  // Throws FileError naming the path (a full disk...).
  virtual void Write(const std::uint8_t* data, std::size_t size) = 0;
  // Throws FileError naming the path when the last bytes could not be
  // written; nothing may be written after it.
  virtual void Close() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The whole file; throws FileError when it is missing or cannot be read.
  virtual std::vector<std::uint8_t> LoadFile(const std::string& path) = 0;
  // Creates the file or replaces its contents; throws FileError on failure
  // (a directory at the path, a missing parent, a file held open...).
  virtual void WriteFile(const std::string& path, const std::vector<std::uint8_t>& data) = 0;
  // False when the file could not be deleted (missing, in use, read-only).
  virtual bool DeleteFile(const std::string& path) = 0;
  // Renames a file within one volume, replacing an existing target; false on failure.
  virtual bool MoveFile(const std::string& from, const std::string& to) = 0;
  // Creates one directory level; false when it fails (parent missing, exists).
  virtual bool CreateDirectory(const std::string& path) = 0;
  // The same, telling a refusal for lack of rights apart from the other
  // failures; a file system that cannot tell says Failed.
  virtual LevelCreation CreateDirectoryLevel(const std::string& path) {
    return CreateDirectory(path) ? LevelCreation::Created : LevelCreation::Failed;
  }
  // Removes an empty directory; false when it fails (not empty, missing).
  virtual bool RemoveDirectory(const std::string& path) = 0;
  // A trailing backslash is allowed on both tests.
  virtual bool DirectoryExists(const std::string& path) = 0;
  // A directory does not count as a file.
  virtual bool FileExists(const std::string& path) = 0;
  // The entry of a file (a link too, whatever it points to); nullopt when no
  // file is there (missing, a directory, a malformed path).
  virtual std::optional<FileStatus> StatFile(const std::string& path) = 0;
  // Sets or clears the read-only and hidden attributes; false on failure. A
  // read-only file cannot be deleted, but it can be renamed. Windows also
  // refuses to write over it (and over a hidden file); not every file system
  // that runs the program does (Wine for root), so callers that must not
  // write over such a file test the attributes themselves.
  virtual bool SetAttributes(const std::string& path, bool read_only, bool hidden) = 0;
  // Adds `data` at the end of the file (creating it) and hands it to the disk
  // before returning, so that a process ended right after finds it there;
  // throws FileError on failure.
  virtual void AppendFile(const std::string& path, const std::vector<std::uint8_t>& data) = 0;
  // Opens an existing file for reading in pieces; throws FileError as
  // LoadFile does.
  virtual std::unique_ptr<FileReader> OpenRead(const std::string& path) = 0;
  // Creates the file or empties it, for writing in pieces; throws FileError
  // as WriteFile does.
  virtual std::unique_ptr<FileWriter> OpenWrite(const std::string& path) = 0;
};

// A file system that passes every call on to another. A wrapper derives from
// it and overrides only what it changes, so that a method it leaves alone
// still reaches the real one (an append stays an append, on the disk).
class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}

  std::vector<std::uint8_t> LoadFile(const std::string& path) override {
    return inner_.LoadFile(path);
  }
  void WriteFile(const std::string& path, const std::vector<std::uint8_t>& data) override {
    inner_.WriteFile(path, data);
  }
  bool DeleteFile(const std::string& path) override { return inner_.DeleteFile(path); }
  bool MoveFile(const std::string& from, const std::string& to) override {
    return inner_.MoveFile(from, to);
  }
  bool CreateDirectory(const std::string& path) override { return inner_.CreateDirectory(path); }
  LevelCreation CreateDirectoryLevel(const std::string& path) override {
    return inner_.CreateDirectoryLevel(path);
  }
  bool RemoveDirectory(const std::string& path) override { return inner_.RemoveDirectory(path); }
  bool DirectoryExists(const std::string& path) override { return inner_.DirectoryExists(path); }
  bool FileExists(const std::string& path) override { return inner_.FileExists(path); }
  std::optional<FileStatus> StatFile(const std::string& path) override {
    return inner_.StatFile(path);
  }
  bool SetAttributes(const std::string& path, bool read_only, bool hidden) override {
    return inner_.SetAttributes(path, read_only, hidden);
  }
  void AppendFile(const std::string& path, const std::vector<std::uint8_t>& data) override {
    inner_.AppendFile(path, data);
  }
  std::unique_ptr<FileReader> OpenRead(const std::string& path) override {
    return inner_.OpenRead(path);
  }
  std::unique_ptr<FileWriter> OpenWrite(const std::string& path) override {
    return inner_.OpenWrite(path);
  }

 protected:
  FileSystem& inner() const { return inner_; }

 private:
  FileSystem& inner_;
};

}  // namespace platform

// The file system as the installer uses it: whole files, single directory
// levels, ANSI Windows paths ("D:\Components\lib\grid.dcu") joined as text.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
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
  // Removes an empty directory; false when it fails (not empty, missing).
  virtual bool RemoveDirectory(const std::string& path) = 0;
  // A trailing backslash is allowed on both tests.
  virtual bool DirectoryExists(const std::string& path) = 0;
  // A directory does not count as a file.
  virtual bool FileExists(const std::string& path) = 0;
};

}  // namespace platform

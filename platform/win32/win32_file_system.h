// Files through the Win32 ANSI functions. Files are opened so that others may
// read them meanwhile (FILE_SHARE_READ) but not write, delete or rename them;
// failures of LoadFile, WriteFile and the streams throw FileError with the
// path and the system's text for the error.
#pragma once

#include "platform/file_system.h"

namespace platform {

class Win32FileSystem : public FileSystem {
 public:
  std::vector<std::uint8_t> LoadFile(const std::string& path) override;
  void WriteFile(const std::string& path, const std::vector<std::uint8_t>& data) override;
  void AppendFile(const std::string& path, const std::vector<std::uint8_t>& data) override;
  bool DeleteFile(const std::string& path) override;
  bool MoveFile(const std::string& from, const std::string& to) override;
  bool CreateDirectory(const std::string& path) override;
  LevelCreation CreateDirectoryLevel(const std::string& path) override;
  bool RemoveDirectory(const std::string& path) override;
  bool DirectoryExists(const std::string& path) override;
  bool FileExists(const std::string& path) override;
  // Through FindFirstFileA, which describes a link or reparse point itself.
  std::optional<FileStatus> StatFile(const std::string& path) override;
  bool SetAttributes(const std::string& path, bool read_only, bool hidden) override;
  // Through the file's handle, whatever its size (beyond 4 GiB too).
  std::unique_ptr<FileReader> OpenRead(const std::string& path) override;
  std::unique_ptr<FileWriter> OpenWrite(const std::string& path) override;
};

}  // namespace platform

// Fresh folders under the user's temp folder, for tests. Windows-only.
#pragma once

#include <string>

namespace platform {

// Creates "<temp>\<prefix><unique>\" and returns it, with its trailing backslash.
// Throws FileError when no folder can be created.
std::string CreateScratchFolder(const std::string& prefix);
// Deletes the folder and everything in it (read-only files too); best effort.
void RemoveFolderTree(const std::string& folder);

// Holds a file open without sharing, as another program may: while it lives,
// the file cannot be read, written, deleted or moved. Throws FileError when the
// file cannot be opened.
class HeldFile {
 public:
  explicit HeldFile(const std::string& path);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

 private:
  void* handle_;
};

}  // namespace platform

// The install log: the ordered record of the directories, files and search-path
// changes that one installation makes, its file `inst.log`, and the rollback
// that undoes the file and directory changes.
//
// Line kinds (the text before the first comma):
//   "dir,<directory with its trailing backslash>"  after each attempt to create a level
//   "file,<destination>"                           after a file has been written
//   "registry,<key>,<old>,<new>,<directory>"       after a search-path update
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace archive {

// The wizard owns the log for its whole life; a run clears it first.
using InstallLog = std::vector<std::string>;

inline constexpr const char* kInstallLogFileName = "inst.log";

std::string DirLogLine(std::string_view directory);
std::string FileLogLine(std::string_view destination);

// A line's kind is its comma field 1; its path is everything behind its first
// comma (so a path may hold commas) with characters below 33 trimmed.
std::string LogLineKind(std::string_view line);
std::string LogLinePath(std::string_view line);

// The bytes of `inst.log`: every line followed by CR LF, no header.
std::vector<std::uint8_t> InstallLogText(const InstallLog& log);

// Writes `inst.log` directly in the install directory (which ends with a
// backslash); throws platform::FileError when it cannot be written.
void SaveInstallLog(const InstallLog& log, const std::string& install_dir,
                    platform::FileSystem& files);

// The former contents of the files that a run replaces. A file that existed
// before the run is copied aside (beside it, so that putting it back is a
// rename) before the run first writes over it; the rollback puts it back and a
// run that ends well removes the copies. This bookkeeping lives outside the log:
// the log keeps only the lines that describe the installation's changes.
class FileBackups {
 public:
  explicit FileBackups(platform::FileSystem& files) : files_(files) {}
  FileBackups(const FileBackups&) = delete;
  FileBackups& operator=(const FileBackups&) = delete;

  // Call right before the run writes `destination`, with the number of lines
  // the log holds at that moment. Keeps the destination's current contents
  // when it is an existing file that this run has not written yet; a second
  // write of the same destination keeps the first, original copy. Throws
  // platform::FileError when the contents cannot be kept.
  void BeforeWrite(const std::string& destination, std::size_t log_size);

  // Puts back, newest first, every kept file whose copy was made at log size
  // `log_size`. The rollback calls it for each position of its backward walk.
  void RestoreMadeAt(std::size_t log_size);

  // Whether the rollback put back this destination's former contents (so that a
  // later walk over the same log leaves the restored file alone).
  bool WasRestored(const std::string& destination) const;

  // A run that ended well: the copies are no longer needed.
  void DiscardAll();

  struct Backup {
    std::string destination;
    std::string copy_path;
    std::size_t made_at = 0;  // log size when the copy was made
    bool restored = false;
  };
  const std::vector<Backup>& backups() const { return backups_; }

 private:
  std::string FreeCopyName(const std::string& destination) const;
  bool IsLiveCopy(const std::string& path) const;
  void MoveCopyOutOfTheWay(const std::string& path);
  void Restore(Backup& backup);

  platform::FileSystem& files_;
  std::vector<Backup> backups_;
  std::vector<std::string> written_;  // lower-cased destinations this run wrote
};

// Walks the log from its last line to its first: a "file" line deletes its
// file, a "dir" line removes its directory when it is empty, anything else
// ("registry" among them) is left alone. Every failure is passed over. With
// `backups`, each replaced file gets its former contents back at the point of
// the walk where they were kept. The log itself is not changed.
void Rollback(const InstallLog& log, platform::FileSystem& files, FileBackups* backups = nullptr);

}  // namespace archive

// The install log: the ordered record of the changes that one installation
// makes, as typed entries, and its file `inst.log`.
//
// Entries, in the order of the changes:
//   DirectoryCreated      after each attempt to create a missing directory level
//   FileWritten           before a file is written (so that a write that fails
//                         part-way is undone too); its stamp is set once written
//   ide::SearchPathChange after a search-path update that added an entry (or
//                         an update of another path list of the IDE, or of
//                         its trigger for command-line build settings)
//   ide::PackageChange    after (or while failing) entering a package
//
// `inst.log` renders the first three as the lines
//   "dir,<directory with its trailing backslash>"
//   "file,<destination>"                      (only once the file was written)
//   "registry,<key>,<old>,<new>,<directory>"
// each followed by CR LF; packages, kept originals and the changes of values
// other than the library search path never appear in it (its line names no
// value, and a reader of it takes every such line for the search path).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "ide/registry_updates.h"
#include "platform/file_system.h"

namespace archive {

// Size and last-write time of a file as the installation left it.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t write_time = 0;
  bool operator==(const FileStamp& other) const {
    return size == other.size && write_time == other.write_time;
  }
  bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

struct DirectoryCreated {
  std::string path;  // ends with a backslash; the attempt may have failed
};

struct FileWritten {
  std::string path;  // the destination as the listing gives it
  // The file that stood at the destination before, renamed aside (not
  // copied, so contents, attributes, time stamps and a link stay as they
  // were): where it lies now, and the path with its name's own letter case to
  // rename it back to. Both empty when the destination was free or was written
  // earlier in the same run.
  std::string kept_original;
  std::string original_path;
  std::optional<FileStamp> stamp;  // set once the write completed

  bool Written() const { return stamp.has_value(); }
  bool KeptAnOriginal() const { return !kept_original.empty(); }
};

using LogEntry =
    std::variant<DirectoryCreated, FileWritten, ide::SearchPathChange, ide::PackageChange>;

class InstallLog {
 public:
  void Clear();
  void Append(LogEntry entry);
  const std::vector<LogEntry>& Entries() const { return entries_; }
  // For changing entries in place (a stamp, a kept original): not for adding
  // or removing entries, nor for changing a FileWritten's path, which the
  // index of LastWriteOf is keyed on.
  std::vector<LogEntry>& Entries() { return entries_; }
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }

  // The entry of the last FileWritten for `path` (letter case ignored), or
  // null. One hash look-up, however long the log.
  const FileWritten* LastWriteOf(std::string_view path) const;

  // The lines that `inst.log` holds, in order.
  std::vector<std::string> Lines() const;

 private:
  std::vector<LogEntry> entries_;
  // Each written path, in lower case, to the index of its last FileWritten.
  std::unordered_map<std::string, std::size_t> last_write_;
};

inline constexpr const char* kInstallLogFileName = "inst.log";

// The name a kept original gets: "<destination>.kvlbak", then "...kvlbak2", ...
inline constexpr const char* kKeptOriginalSuffix = ".kvlbak";

std::string DirLogLine(std::string_view directory);
std::string FileLogLine(std::string_view destination);
std::string SearchPathLogLine(const ide::SearchPathChange& change);
// Whether a value is the IDE's library search path ("Search Path", Delphi 3's
// "SearchPath"): the changes `inst.log` tells.
bool IsSearchPathValue(std::string_view value_name);

// The bytes of `inst.log`: every line followed by CR LF, no header.
std::vector<std::uint8_t> InstallLogText(const InstallLog& log);

// Writes `inst.log` directly in the install directory (which ends with a
// backslash); throws platform::FileError when it cannot be written.
void SaveInstallLog(const InstallLog& log, const std::string& install_dir,
                    platform::FileSystem& files);

}  // namespace archive

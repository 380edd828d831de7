// Undoing an installation from its typed install log: the rollback after a
// cancel or a failure, and the walk that the uninstall shares with it.
//
// The walk goes from the last entry to the first:
//   FileWritten          the file is deleted (also one whose write failed
//                        part-way); a kept original is renamed back to its
//                        own name, so it returns exactly as it was
//   DirectoryCreated     the directory is removed when it is empty; one that
//                        holds anything else stays, and that is no failure
//   ide::SearchPathChange / ide::PackageChange  undone in the registry (see
//                        ide/registry_updates.h)
// Every step that fails is passed over and reported; the walk always reaches
// the first entry, and the log itself is left as it was.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive/install_log.h"
#include "platform/file_system.h"
#include "platform/registry.h"

namespace archive {

// One change that could not be undone.
struct StayedItem {
  enum class Reason {
    CannotDelete,              // a file held open, read-only, or otherwise refused
    CannotPutBack,             // a kept original could not be renamed back
    ChangedSinceInstallation,  // uninstall only: size or time stamp differ
    RegistryRefused,           // a registry value or key could not be undone
  };
  std::string what;  // a file path, or a registry key and value name
  Reason reason;
  std::string detail;  // says what went wrong, for a message or a console
  // The index in the walked log of the entry whose undo left it; none for
  // what lies outside the log.
  std::optional<std::size_t> entry = std::nullopt;
};

struct UndoReport {
  std::vector<std::string> removed;  // files and directories the walk removed
  std::vector<StayedItem> stayed;    // in the order the walk met them
  bool Complete() const { return stayed.empty(); }
  // The first item that the undo of log entry `entry` left, or null.
  const StayedItem* StayedOf(std::size_t entry) const;
};

struct UndoOptions {
  // Whether a written file was changed since the installation: such a file
  // stays (and so does its kept original). Unset: no file counts as changed.
  std::function<bool(const FileWritten&)> changed_since_installation;
  // Called after each entry with the number of entries walked and the total.
  std::function<void(std::size_t done, std::size_t total)> on_step;
};

UndoReport UndoLog(const InstallLog& log, platform::FileSystem& files, platform::Registry& registry,
                   const UndoOptions& options);

// The rollback after a cancel or a failure: the walk with no file counted as
// changed.
inline UndoReport Rollback(const InstallLog& log, platform::FileSystem& files,
                           platform::Registry& registry) {
  return UndoLog(log, files, registry, {});
}

// One line per stayed item: "<what>: <detail>", for a console.
std::string DescribeStayed(const UndoReport& report);

}  // namespace archive

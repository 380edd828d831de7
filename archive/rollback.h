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

// One change that could not be undone, or that was left on purpose.
struct StayedItem {
  enum class Reason {
    CannotDelete,              // the system refused to delete a file (in use, read-only)
    CannotPutBack,             // a file set aside could not be renamed back
    ChangedSinceInstallation,  // uninstall only: size or time stamp differ, so it was kept
    KeptBesideChangedFile,     // uninstall only: the original a changed file replaced stays
    RegistryRefused,           // a registry value or key could not be undone
    NotTheRunsFile,            // recovery: the file no longer holds the bytes the run wrote
    UnreadableJournalLine,     // recovery: a journal line this release cannot understand
    JournalNotReplayed,        // recovery: a journal that is not to be believed, left alone
    RecordUnusable,            // the install record could not be read, or written again
    StepFailed,                // a step failed unforeseen; the detail holds its message
  };
  std::string what;  // a file path, or a registry key and value name
  Reason reason;
  std::string detail;  // says what went wrong, for a message or a console
  // The index in the walked log of the entry whose undo left it; none for
  // what lies outside the log.
  std::optional<std::size_t> entry = std::nullopt;
};

// What the walk did with one log entry.
struct EntryUndo {
  enum class Result {
    Undone,    // taken back: the file deleted, the directory removed, the value put back
    NotThere,  // nothing to take back: the file or directory is gone, the value was not stored
    Kept,      // left on purpose: a directory that holds more, a file changed since
    Stayed,    // could not be taken back: the entry's stayed items say why
  };
  Result result = Result::NotThere;
  bool original_put_back = false;  // a written file's kept original is back under its name
};

struct UndoReport {
  std::vector<std::string> removed;  // files and directories the walk removed
  std::vector<StayedItem> stayed;    // in the order the walk met them
  // For a walk over one log: what became of each entry, by its index.
  std::vector<EntryUndo> entries;
  bool Complete() const { return stayed.empty(); }
  // The first item that the undo of log entry `entry` left, or null.
  const StayedItem* StayedOf(std::size_t entry) const;
  // What became of log entry `entry`; NotThere for an entry the walk did not reach.
  EntryUndo ResultOf(std::size_t entry) const;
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

// The uninstall: takes installations out again from the install record.
//
// It walks a recorded installation's entries backwards as the rollback does
// (archive/rollback.h): deletes the files the installation wrote, puts back
// the originals they replaced, removes the directories it created when they
// are empty, takes the search-path entries it added out (entries the user
// added later stay) and deletes the package values it entered or restores the
// data they replaced. A file changed since the installation (size or time
// stamp differ from the record) is kept and reported. The other installations
// in the directory stay exactly as they are, and so do the files they share
// (archive/installations.h); the record is saved again with them. When the
// last installation has gone, `inst.rec` and `inst.log` are deleted from the
// install directory; the directory itself is left to the caller (the program
// that runs the uninstall may lie in it). A missing or damaged record removes
// nothing, and so does one that reaches outside its installations
// (archive/record_check.h): it counts as damaged.
#pragma once

#include <functional>
#include <string>

#include "archive/install_log.h"
#include "archive/install_record.h"
#include "archive/progress.h"
#include "archive/record_check.h"
#include "archive/rollback.h"
#include "platform/file_system.h"
#include "platform/registry.h"

namespace archive {

struct UninstallServices {
  platform::FileSystem& files;
  platform::Registry& registry;
};

struct UninstallRequest {
  std::string install_dir;  // ends with a backslash
  ProgressSink& progress;   // 0 to 100 over the walk
  // Whether a written file was changed since the installation; unset: its
  // size or time stamp differ from the record's (FileChangedSinceInstallation).
  std::function<bool(const FileWritten&)> changed_since_installation;
  // Which installations go; unset: every installation in the directory.
  std::function<bool(const Installation&)> selects;
  // The Windows and system directories and any IDE folders the caller knows;
  // its install_dir is taken from install_dir above.
  RecordFolders folders;
};

struct UninstallResult {
  LoadedRecord::Status record = LoadedRecord::Status::Missing;
  std::string record_problem;         // for a damaged record
  UndoReport report;                  // empty unless the record loaded
  Installations removed;              // oldest first; none when none was selected
  bool installations_remain = false;  // the record was saved again with them
  bool Done() const { return record == LoadedRecord::Status::Loaded && !removed.empty(); }
};

// The default test: true when the file's size or last-write time differ from
// the stamp the installation noted; false for a file that is gone.
bool FileChangedSinceInstallation(platform::FileSystem& files, const FileWritten& file);

UninstallResult Uninstall(const UninstallRequest& request, const UninstallServices& services);

}  // namespace archive

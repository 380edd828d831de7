// comp_archive_unit: the install engine. One run installs every entry of a
// data file that belongs to the chosen product and version, records each change
// in the install log, and undoes its file and directory changes after a cancel
// or a failure.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/registry.h"

namespace archive {

// The ordered change lines of one installation ("dir,", "file,", "registry,").
// The wizard owns it for its whole life; a run clears it first.
using InstallLog = std::vector<std::string>;

// Set by the wizard's Cancel button once the user has confirmed, read by the
// engine before each listing line and after the loop. The engine clears it when
// a run starts; after a run it still tells whether that run was cancelled.
struct CancelFlag {
  bool set = false;
};

// A bar with positions 0 to 100.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void SetPosition(int position) = 0;
};

// The world a run acts on.
struct InstallServices {
  platform::FileSystem& files;
  platform::Registry& registry;
  platform::Desktop& desktop;  // tick count and the message pump
  platform::Dialogs& dialogs;  // "Cannot parse string: " goes through a plain box
};

struct InstallRequest {
  InstallLog& log;
  std::string data_file_path;
  std::string product_key;   // "delphi" or "builder"
  std::string version_key;   // "3" to "6"
  std::string install_dir;   // ends with a backslash
  std::string ide_root_dir;  // possibly empty
  std::string windows_dir;   // no trailing backslash
  std::string system_dir;    // no trailing backslash
  ProgressSink& progress;
  bool register_packages = false;
  std::string package_description;
  CancelFlag& cancel;
};

// What a failed run raises after its rollback. Its message is always
// "Archive file UnPack error."; the underlying failure is dropped.
class InstallationError : public std::runtime_error {
 public:
  InstallationError() : std::runtime_error("Archive file UnPack error.") {}
};

// Runs one installation. Returns after a complete pass, a cancel or an
// unparseable line; throws InstallationError after rolling back a failure.
void RunInstallation(const InstallRequest& request, const InstallServices& services);

}  // namespace archive

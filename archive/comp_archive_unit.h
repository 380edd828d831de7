// comp_archive_unit: the install engine. One run installs every entry of a
// data file that belongs to the chosen product and version, records each change
// in the install log, and undoes its file and directory changes after a cancel
// or a failure.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "archive/install_log.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/registry.h"

namespace archive {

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
// "Archive file UnPack error."; the user is not shown the underlying failure,
// but a vendor's tool may read it from cause().
class InstallationError : public std::runtime_error {
 public:
  InstallationError() : std::runtime_error("Archive file UnPack error.") {}
  explicit InstallationError(std::string cause)
      : std::runtime_error("Archive file UnPack error."), cause_(std::move(cause)) {}
  const std::string& cause() const { return cause_; }

 private:
  std::string cause_;
};

// The text up to and including the path's last backslash or colon, with a
// backslash at its end dropped unless a colon or another backslash stands
// before it: "D:\Components\lib\grid.dcu" gives "D:\Components\lib", "C:\x.txt"
// gives "C:\". Empty when the path has neither.
std::string DirectoryPart(const std::string& path);

// Creates every missing level of `directory` (a directory part), outermost
// first, appending "dir,<level>\" after each attempt, whether it succeeded or
// not. A directory shorter than 4 characters (a drive) is left alone.
void CreateMissingDirectories(const std::string& directory, platform::FileSystem& files,
                              InstallLog& log);

// The message pump after each installed entry: processes pending window
// messages until 5 ms have passed or the tick count wraps; at least one pass.
// Between passes it waits for the next message, for at most the time left.
void PumpMessages(platform::Desktop& desktop);

// Runs one installation. Returns after a complete pass, a cancel or an
// unparseable line; throws InstallationError after rolling back a failure.
void RunInstallation(const InstallRequest& request, const InstallServices& services);

}  // namespace archive

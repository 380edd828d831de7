// comp_archive_unit: the install engine. One run installs every entry of a
// data file that belongs to the chosen product and version, records each change
// in the install log, and undoes them (files, directories and the IDE's
// registry values) after a cancel or a failure.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "archive/checksums.h"
#include "archive/install_log.h"
#include "archive/progress.h"
#include "archive/rollback.h"
#include "ide/detection.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/registry.h"
#include "platform/windows_path.h"

namespace archive {

// Set by the wizard's Cancel button once the user has confirmed, read by the
// engine before each listing line and after the loop. The engine clears it when
// a run starts; after a run it still tells whether that run was cancelled.
struct CancelFlag {
  bool set = false;
};

// The world a run acts on.
struct InstallServices {
  platform::FileSystem& files;
  platform::Registry& registry;
  platform::Desktop& desktop;  // tick count and the message pump
  platform::Dialogs& dialogs;  // "Cannot parse string: " goes through a plain box
};

// A path that only its own role takes: the constructor is explicit, so that
// two directories cannot trade places in a request without the compiler
// saying so.
template <typename Role>
struct RoleDirectory {
  explicit RoleDirectory(std::string p) : path(std::move(p)) {}
  std::string path;
};
using InstallDir = RoleDirectory<struct InstallDirRole>;  // ends with a backslash
using WindowsDir = RoleDirectory<struct WindowsDirRole>;  // no trailing backslash
using SystemDir = RoleDirectory<struct SystemDirRole>;    // no trailing backslash
using DataFilePath = RoleDirectory<struct DataFileRole>;  // the data file itself

struct InstallDirectories {
  InstallDir install;
  WindowsDir windows;
  SystemDir system;
};

// What the engine does for window messages after each installed entry.
enum class MessagePump {
  kPauseAfterLine,  // PumpMessages: a shown window stays responsive and Cancel works
  kPendingOnly,     // no window to keep alive: handle what is pending and go on
};

struct InstallRequest {
  InstallLog& log;
  DataFilePath data_file;
  ide::TargetIde target;  // product key, version key, IDE root (possibly empty)
  InstallDirectories directories;
  ProgressSink& progress;
  bool register_packages = false;
  std::string package_description;
  CancelFlag& cancel;
  MessagePump message_pump = MessagePump::kPauseAfterLine;
  // An install directory of the same library installed beside this one:
  // search-path entries go in front of its entries. Empty: appended.
  std::string search_path_ahead_of = {};
};

// The listing line a failed run was at: its number (from 1) and its text.
struct FailedLine {
  std::size_t number = 0;
  std::string text;
};

// What a failed run raises after its rollback. Its message is always
// "Archive file UnPack error."; the user is not shown the underlying failure,
// but a vendor's tool may read it from cause(), line() names the listing line
// it happened at (none for a failure outside the walk over the listing),
// rollback() tells what the rollback could not undo, and checksum() which
// entry (or the listing) was found damaged, when that was the failure, and
// access_denied() the file system's words when a file or folder could not be
// written for lack of rights (they name it; the user can act on them).
class InstallationError : public std::runtime_error {
 public:
  InstallationError() : std::runtime_error("Archive file UnPack error.") {}
  InstallationError(std::string cause, UndoReport rollback,
                    std::optional<FailedLine> line = std::nullopt,
                    std::optional<ChecksumMismatch> checksum = std::nullopt,
                    std::optional<std::string> access_denied = std::nullopt)
      : std::runtime_error("Archive file UnPack error."),
        cause_(std::move(cause)),
        rollback_(std::move(rollback)),
        line_(std::move(line)),
        checksum_(std::move(checksum)),
        access_denied_(std::move(access_denied)) {}
  const std::string& cause() const { return cause_; }
  const UndoReport& rollback() const { return rollback_; }
  const std::optional<FailedLine>& line() const { return line_; }
  const std::optional<ChecksumMismatch>& checksum() const { return checksum_; }
  const std::optional<std::string>& access_denied() const { return access_denied_; }

 private:
  std::string cause_;
  UndoReport rollback_;
  std::optional<FailedLine> line_;
  std::optional<ChecksumMismatch> checksum_;
  std::optional<std::string> access_denied_;
};

// The folder a destination lies in (platform/windows_path.h).
using platform::DirectoryPart;

// Creates every missing level of `directory` (a directory part), outermost
// first, appending "dir,<level>\" after each attempt, whether it succeeded or
// not. A directory shorter than 4 characters (a drive) is left alone, and so
// is a share's root ("\\server\share\"), which no one creates.
void CreateMissingDirectories(const std::string& directory, platform::FileSystem& files,
                              InstallLog& log);

// The message pump after each installed entry: processes pending window
// messages until 5 ms have passed or the tick count wraps; at least one pass.
// Between passes it waits for the next message, for at most the time left.
void PumpMessages(platform::Desktop& desktop);

// How a run that returned ended. After a cancel, `rollback` tells what could
// not be undone; otherwise it is empty.
struct RunOutcome {
  bool cancelled = false;
  UndoReport rollback;
};

// Runs one installation. Returns after a complete pass, a cancel or an
// unparseable line; throws InstallationError after rolling back a failure. A
// run that returns with its changes in place (not cancelled) saves the install
// record (archive/install_record.h) after `inst.log`.
RunOutcome RunInstallation(const InstallRequest& request, const InstallServices& services);

}  // namespace archive

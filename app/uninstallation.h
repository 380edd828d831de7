// Uninstallation: taking installations out of an install directory from the
// record they left there, as the uninstall mode does, with a typed account of
// how it ended that the final box, the diagnostic log and the exit code read.
// It asks nothing and shows nothing: the uninstall mode asks its questions and
// shows its messages between the steps, which it takes in this order:
//
//   HoldRunLock             not while a run into the folder goes on
//   RecoverInterruptedRun   a run into the folder ended from outside is put
//                           back first: the record then is the one from before it
//   Find                    the record, and the installations chosen in it
//   StopForIde, NotConfirmed   the user's (or the switches') no
//   Remove                  the uninstall, the installed-programs entries, and
//                           once nothing is left the program copy
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/app_services.h"
#include "app/command_line.h"
#include "app/exit_codes.h"
#include "archive/install_record.h"
#include "archive/progress.h"
#include "archive/record_check.h"
#include "archive/rollback.h"
#include "platform/program_removal.h"
#include "platform/run_locks.h"

namespace app {

// How an uninstall ended.
namespace uninstall_outcome {
struct NotRun {};
// Nothing was removed: another run holds the folder, or its record is
// missing, damaged or holds no installation for the IDE /IDE names.
struct NothingToRemove {
  std::string message;  // for the box and the log
};
struct IdeRunning {};    // an IDE window is open (unattended, without /IGNOREIDE)
struct NotConfirmed {};  // the user said no
struct Removed {
  archive::Installations installations;  // taken out, oldest first
  bool installations_remain = false;     // others stay in the folder, with the program copy
  // The running program copy goes once the program has ended (AfterExit) or
  // when Windows next starts (AtRestart); none when it was not the running one.
  std::optional<platform::RemovalArranged> copy_removal;
  // Everything removed and what stayed, the interrupted run's leftovers too.
  archive::UndoReport report;
};
}  // namespace uninstall_outcome
using UninstallationOutcome =
    std::variant<uninstall_outcome::NotRun, uninstall_outcome::NothingToRemove,
                 uninstall_outcome::IdeRunning, uninstall_outcome::NotConfirmed,
                 uninstall_outcome::Removed>;

// The exit code of an uninstall that ended so.
UninstallExitCode ExitCodeOf(const UninstallationOutcome& outcome);

class Uninstallation {
 public:
  Uninstallation(const AppServices& services, const CommandLineSettings& settings);
  Uninstallation(const Uninstallation&) = delete;
  Uninstallation& operator=(const Uninstallation&) = delete;

  // The install directory in its canonical spelling (UninstallDirectory).
  const std::string& Directory() const { return install_dir_; }

  // Takes the folder's run lock until the uninstallation goes; false when
  // another run holds it (NothingToRemove). True without run locks.
  bool HoldRunLock();
  // Puts back a run into the folder that was ended from outside; what it
  // left counts as not removed. nullopt when there was none.
  std::optional<archive::UndoReport> RecoverInterruptedRun();
  // Loads the record and chooses the installations (UninstallSelection);
  // false when there is nothing to remove (NothingToRemove).
  bool Find();
  // What the messages call the installations found: the entry's name of a
  // single one, the product title of several.
  const std::string& Title() const { return title_; }

  void StopForIde() { outcome_ = uninstall_outcome::IdeRunning{}; }
  void NotConfirmed() { outcome_ = uninstall_outcome::NotConfirmed{}; }
  // Takes the installations found out, with their entries, and the program
  // copy once no installation is left.
  const UninstallationOutcome& Remove(archive::ProgressSink& progress);

  const UninstallationOutcome& Outcome() const { return outcome_; }
  UninstallExitCode ExitCode() const { return ExitCodeOf(outcome_); }

 private:
  void RemoveProgramCopy(uninstall_outcome::Removed& removed);

  const AppServices& services_;
  const CommandLineSettings& settings_;
  std::string install_dir_;
  archive::RecordFolders folders_;
  std::unique_ptr<platform::HeldLock> folder_lock_;
  std::optional<archive::UndoReport> interrupted_;
  archive::LoadedRecord record_;
  std::string title_;
  UninstallationOutcome outcome_;
};

}  // namespace app

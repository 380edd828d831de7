// Installation: one installation into an install directory, from the
// settings and the user's choices through the install engine to the program
// copy and the entry in the installed-programs list, with a typed account of
// how it ended that the wizard, the unattended mode and the diagnostic log
// read. It asks nothing and shows nothing: the wizard asks its questions and
// shows its messages between the steps, which it takes in this order:
//
//   PrepareDirectory  leaving the install-directory page: usable, and there or made
//   Choose            leaving the product page (the listener hears Starting)
//   HoldsEarlier      whether the directory holds an installation for that IDE;
//                     the user's answer: RemoveEarlierFirst, ReplaceElsewhereFirst
//   RecoverInterruptedRun  a run into the directory ended from outside is put back
//   RemoveEarlier, RemoveElsewhere  what the user chose to take out first
//   Install           the engine's run; after a run that kept its changes the
//                     program copy and the installed-programs entry
//   Announce          the user has been told: the listener hears the outcome
//
// Cancel() sets the flag the engine reads before each listing line; after a
// cancel, RemoveCreatedDirectories takes out the levels PrepareDirectory made.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/app_services.h"
#include "app/programs_entry.h"
#include "archive/comp_archive_unit.h"
#include "archive/install_log.h"
#include "archive/progress.h"
#include "archive/record_check.h"
#include "archive/rollback.h"
#include "ide/detection.h"

namespace app {

// What the wizard's creation read from the settings and the machine.
struct InstallationSettings {
  std::string data_file_path;
  std::string windows_dir;          // no trailing backslash
  std::string system_dir;           // no trailing backslash
  std::string package_description;  // the Title: packages are entered under it
  std::string publisher;            // for the installed-programs entry; may be empty
  std::string version;              // for the installed-programs entry; may be empty
  archive::MessagePump message_pump = archive::MessagePump::kPauseAfterLine;
  bool side_by_side = false;  // the vendor lets versions stand side by side
};

// What the user chose on the pages.
struct InstallationChoice {
  std::string directory;  // the install directory, ends with a backslash
  ide::TargetIde target;
  // The IDE as the installed-programs list names it; empty: as /IDE= spells it.
  std::string ide_name;
};

// How leaving the install-directory page went.
enum class DirectoryCheck {
  NotChecked,
  Ready,    // the directory is there, or its creation was tried once the user agreed
  Invalid,  // the name cannot be the install directory
  Refused,  // the directory is not there and the user did not agree to create it
  // A level of it cannot be made: this Windows account may not create it
  // (DeniedLevel() names it).
  AccessDenied,
};

// How an installation ended.
namespace outcome {
struct NotRun {};  // the engine has not been called
struct Installed {
  // Why the program copy or its installed-programs entry could not be made.
  std::optional<std::string> not_entered;
};
struct Cancelled {
  archive::UndoReport rollback;  // what the rollback could not undo
};
struct Failed {
  archive::InstallationError error;  // after the engine's rollback
};
}  // namespace outcome
using InstallationOutcome =
    std::variant<outcome::NotRun, outcome::Installed, outcome::Cancelled, outcome::Failed>;

class Installation;

// Hears an installation's steps as they happen: the diagnostic log of a run
// with switches.
class InstallationListener {
 public:
  virtual ~InstallationListener() = default;
  // PrepareDirectory made the install directory (a change the install log
  // does not hold).
  virtual void DirectoryMade(const std::string& directory) = 0;
  virtual void Starting(const InstallationChoice& choice) = 0;
  virtual void Ended(const Installation& installation) = 0;
};

class Installation {
 public:
  explicit Installation(const AppServices& services);
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

  // Set by the wizard's creation; clears the install log.
  void Configure(InstallationSettings settings);
  const InstallationSettings& Settings() const { return settings_; }
  void SetListener(InstallationListener* listener) { listener_ = listener; }

  // Checks the directory (app/install_directory.h); one that is not there is
  // made with its missing parents when `agree_to_create` says yes.
  DirectoryCheck PrepareDirectory(const std::string& directory,
                                  const std::function<bool()>& agree_to_create);
  DirectoryCheck LastDirectoryCheck() const { return directory_check_; }
  // After AccessDenied: the level whose creation was refused.
  const std::string& DeniedLevel() const { return denied_level_; }

  void Choose(InstallationChoice choice);
  const InstallationChoice& Choice() const { return choice_; }

  // Whether the chosen directory's record holds an installation for the chosen IDE.
  bool HoldsEarlier() const;
  // What goes before the run, as the user chose: the earlier installation in
  // the directory, the same library for the IDE in another directory.
  void RemoveEarlierFirst(bool remove) { remove_earlier_ = remove; }
  bool RemovesEarlierFirst() const { return remove_earlier_; }
  void ReplaceElsewhereFirst(std::optional<EntryElsewhere> elsewhere) {
    replace_elsewhere_ = std::move(elsewhere);
  }
  const std::optional<EntryElsewhere>& ReplacesElsewhereFirst() const { return replace_elsewhere_; }
  // Puts back a run into the chosen directory that was ended from outside
  // (its journal is still there); what it did, or nullopt when there was none.
  std::optional<archive::UndoReport> RecoverInterruptedRun();
  // Takes that installation out as an uninstall does, with its entry; the
  // program copy stays while other installations are left, the directory
  // stays for the installation that follows. What stayed.
  archive::UndoReport RemoveEarlier(archive::ProgressSink& progress);

  // The same product installed for the chosen IDE in another directory
  // (app/programs_entry.h), or nullopt.
  std::optional<EntryElsewhere> HeldElsewhere() const;
  // Takes that installation out of its directory as an uninstall does, with
  // its entry, and the directory's program copy when nothing is left there.
  archive::UndoReport RemoveElsewhere(const EntryElsewhere& elsewhere,
                                      archive::ProgressSink& progress);
  // Installs beside that installation: this one's directories go ahead of
  // its on the search path, and both entries name their version.
  void InstallBeside(const EntryElsewhere& elsewhere) { beside_ = elsewhere; }

  // Runs the engine; the engine's failure becomes outcome::Failed, after its
  // rollback (any other failure leaves the call). A run that kept its changes
  // gets the program copy and its entry.
  const InstallationOutcome& Install(bool register_packages, archive::ProgressSink& progress);
  const InstallationOutcome& Outcome() const { return outcome_; }
  void Announce() const;

  void Cancel() { cancel_.set = true; }
  const archive::CancelFlag& CancelFlag() const { return cancel_; }
  // The directory levels PrepareDirectory made that are still empty.
  void RemoveCreatedDirectories();

  // Where a run into the chosen directory for the chosen IDE may write: an
  // earlier record there, or the journal of a run ended from outside, may
  // reach nothing else.
  archive::RecordFolders Folders() const;

  // Takes the run locks of the chosen directory and IDE
  // (archive/runs_in_progress.h) until ReleaseRunLocks; false, holding none, when another run holds
  // either: that run is live, and its journal is no interrupted run's. True without run locks in
  // the services.
  bool HoldRunLocks();
  void ReleaseRunLocks() { run_locks_.clear(); }

  bool RegisterPackages() const { return register_packages_; }
  const archive::InstallLog& Log() const { return log_; }

 private:
  std::optional<std::string> EnterInstallation();
  bool HoldsOlderFormInstallation() const;

  const AppServices& services_;
  InstallationListener* listener_ = nullptr;
  InstallationSettings settings_;
  DirectoryCheck directory_check_ = DirectoryCheck::NotChecked;
  std::string denied_level_;
  // The directory levels PrepareDirectory created, outermost first.
  std::vector<std::string> created_directories_;
  InstallationChoice choice_;
  bool register_packages_ = false;
  archive::InstallLog log_;
  archive::CancelFlag cancel_;
  InstallationOutcome outcome_;
  std::optional<EntryElsewhere> beside_;  // installed beside this one, when chosen
  bool remove_earlier_ = false;
  std::optional<EntryElsewhere> replace_elsewhere_;  // taken out before the run
  std::vector<std::unique_ptr<platform::HeldLock>> run_locks_;
};

}  // namespace app

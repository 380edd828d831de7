/*
 * Carries out an uninstall step by step and keeps its result as one UninstallationOutcome. The
 * steps share members: the recovery keeps its report, Find fills the record and the title, and
 * Remove uses all of these to build the final account. Each step that ends the run stores the
 * reason in outcome_, from which ExitCodeOf derives the exit code. The object must live through
 * the whole run, because it also holds the folder's lock.
 */
#include "app/uninstallation.h"

#include <utility>

#include "app/install_directory.h"
#include "app/interrupted_runs.h"
#include "app/programs_entry.h"
#include "app/removal.h"
#include "app/undo_messages.h"
#include "app/uninstall_mode.h"
#include "archive/installations.h"
#include "archive/journal.h"
#include "archive/overloaded.h"
#include "archive/runs_in_progress.h"
#include "archive/uninstall.h"

namespace app {
namespace {

// What the messages call an installation whose entry names no title.
const char* const kUnnamed = "The library";

}  // namespace

// The visitor names each alternative of the variant, so one added later does not compile until it
// gets an exit code here.
UninstallExitCode ExitCodeOf(const UninstallationOutcome& outcome) {
  using namespace uninstall_outcome;
  return std::visit(archive::Overloaded{
                        [](const NotRun&) { return kExitNothingUninstalled; },
                        [](const NothingToRemove&) { return kExitNothingUninstalled; },
                        [](const IdeRunning&) { return kExitUninstallIdeRunning; },
                        [](const NotConfirmed&) { return kExitUninstallNotConfirmed; },
                        [](const Removed& removed) {
                          // A file kept because it was changed does not count against success: two
                          // such files still give kExitUninstalled, while one item that could not
                          // be deleted gives kExitPartlyUninstalled.
                          for (const archive::StayedItem& item : removed.report.stayed) {
                            if (IsFailure(item)) return kExitPartlyUninstalled;
                          }
                          return kExitUninstalled;
                        },
                    },
                    outcome);
}

// The services and settings are kept by reference and must outlive this object. folders_ is built
// from install_dir_, which works because install_dir_ is declared before it.
Uninstallation::Uninstallation(const AppServices& services, const CommandLineSettings& settings)
    : services_(services),
      settings_(settings),
      install_dir_(UninstallDirectory(settings, services.environment.ProgramPath(),
                                      services.environment.CurrentDirectory())),
      folders_{install_dir_, services.environment.WindowsDirectory(),
               services.environment.SystemDirectory(), PackageFoldersOfThisMachine(services)} {}

bool Uninstallation::HoldRunLock() {
  if (!services_.run_locks) return true;
  folder_lock_ = services_.run_locks->TryTake(archive::FolderLockName(install_dir_));
  if (!folder_lock_) outcome_ = uninstall_outcome::NothingToRemove{AnotherRunMessage(install_dir_)};
  return folder_lock_ != nullptr;
}

std::optional<archive::UndoReport> Uninstallation::RecoverInterruptedRun() {
  // The report is kept as well as returned, since Remove later adds its leftovers to the final
  // account.
  interrupted_ = archive::RecoverInterruptedRun(folders_, services_.files, services_.registry);
  return interrupted_;
}

bool Uninstallation::Find() {
  record_ = archive::LoadRecordForUninstall(folders_, services_.files, services_.registry);
  // Built only after the record is loaded, because without /IDE the choice depends on which
  // installations the record holds.
  const auto selects = UninstallSelection(settings_, record_.installations);
  std::vector<const archive::Installation*> selected;
  for (const archive::Installation& installation : record_.installations) {
    if (selects(installation)) selected.push_back(&installation);
  }
  using Status = archive::LoadedRecord::Status;
  if (record_.status != Status::Loaded || selected.empty()) {
    outcome_ = uninstall_outcome::NothingToRemove{
        record_.status == Status::Missing ? NoRecordMessage(install_dir_)
        : record_.status == Status::Damaged
            ? DamagedRecordMessage(install_dir_, record_.problem)
            : NoInstallationForIdeMessage(install_dir_, IdeSwitchValue(*settings_.ide))};
    return false;
  }
  // The recorded title, or kUnnamed when it is empty, is the fallback. For a single installation
  // the name of its installed-programs entry replaces it if one is found. The lookup uses the
  // title as recorded, not the fallback text.
  const archive::Installation& first = *selected.front();
  title_ = first.title.empty() ? kUnnamed : first.title;
  if (selected.size() == 1) {
    const ProgramsEntryId entry{first.title, install_dir_, first.ide};
    if (auto name = ProgramsEntryName(services_.registry, entry)) title_ = *name;
  }
  return true;
}

const UninstallationOutcome& Uninstallation::Remove(archive::ProgressSink& progress) {
  // Find must have returned true before this: the selection is made again from the record_ that it
  // loaded, and so picks the same installations.
  const archive::UninstallRequest request{
      install_dir_, progress, {}, UninstallSelection(settings_, record_.installations), folders_};
  archive::UninstallResult result = TakeOutInstallations(services_, request);
  uninstall_outcome::Removed removed;
  removed.installations = std::move(result.removed);
  removed.installations_remain = result.installations_remain;
  removed.report = std::move(result.report);
  // These items count in the exit code too, so a clean uninstall after a recovery with failures
  // still ends as kExitPartlyUninstalled.
  if (interrupted_) {
    removed.report.stayed.insert(removed.report.stayed.end(), interrupted_->stayed.begin(),
                                 interrupted_->stayed.end());
  }
  // The program copy serves the installations that stay.
  if (!removed.installations_remain) RemoveProgramCopy(removed);
  // Stored last, because RemoveProgramCopy may still add a stayed item or set copy_removal, and
  // the move empties the local account.
  outcome_ = std::move(removed);
  return outcome_;
}

// The program copy goes last: the running copy once the program has ended,
// any other at once; the install directory with it when nothing else is left.
void Uninstallation::RemoveProgramCopy(uninstall_outcome::Removed& removed) {
  const std::string program_path = services_.environment.ProgramPath();
  // Windows does not let a running program's file be deleted, so only a copy that is not running
  // can go at once. copy_removal stays empty on this path.
  if (!IsUninstallerOf(program_path, install_dir_)) {
    DeleteProgramCopy(services_.files, install_dir_, removed.report);
    services_.files.RemoveDirectory(install_dir_);
    return;
  }
  platform::ProgramRemoval* removal = services_.program_removal;
  const platform::RemovalArranged arranged =
      removal ? removal->RemoveAfterExit(program_path, install_dir_)
              : platform::RemovalArranged::NotArranged;
  // Also reached when there is no removal service. CannotDelete counts as a failure, so the run
  // then ends as kExitPartlyUninstalled even if everything else was removed.
  if (arranged == platform::RemovalArranged::NotArranged) {
    removed.report.stayed.push_back({program_path, archive::StayedItem::Reason::CannotDelete,
                                     "the running uninstaller cannot remove itself"});
  } else {
    removed.copy_removal = arranged;
  }
}

}  // namespace app

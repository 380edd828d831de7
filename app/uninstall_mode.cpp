#include "app/uninstall_mode.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/exit_codes.h"
#include "app/frmUninstall.h"
#include "app/install_directory.h"
#include "app/interrupted_runs.h"
#include "app/programs_entry.h"
#include "app/removal.h"
#include "app/settings.h"
#include "app/undo_messages.h"
#include "archive/install_record.h"
#include "archive/installations.h"
#include "archive/journal.h"
#include "archive/record_check.h"
#include "archive/runs_in_progress.h"
#include "archive/uninstall.h"
#include "ide/detection.h"

namespace app {

namespace uninstall_messages {
const char* const kConfirm =
    "Do you want to remove the installed library from this computer and take its entries out "
    "of the IDE?";
}  // namespace uninstall_messages

namespace {

using platform::DialogButtons;
using platform::DialogKind;

// What the messages call an installation whose entry names no title.
const char* const kUnnamed = "The library";

// The program copy goes last: the running copy once the program has ended,
// any other at once; the install directory with it when nothing else is left.
void RemoveProgramCopy(const std::string& install_dir, const AppServices& services,
                       archive::UndoReport& report, DiagnosticLog& log) {
  platform::ProgramRemoval* removal = services.program_removal;
  const std::string program_path = services.environment.ProgramPath();
  if (!IsUninstallerOf(program_path, install_dir)) {
    DeleteProgramCopy(services.files, install_dir, report);
    services.files.RemoveDirectory(install_dir);
    return;
  }
  const platform::RemovalArranged arranged =
      removal ? removal->RemoveAfterExit(program_path, install_dir)
              : platform::RemovalArranged::NotArranged;
  switch (arranged) {
    case platform::RemovalArranged::AfterExit:
      log.Write("Uninstall: the program copy goes when the program has ended: " + program_path);
      break;
    case platform::RemovalArranged::AtRestart:
      log.Write("Uninstall: the program copy goes when Windows next starts: " + program_path);
      break;
    case platform::RemovalArranged::NotArranged:
      report.stayed.push_back({program_path, archive::StayedItem::Reason::CannotDelete,
                               "the running uninstaller cannot remove itself"});
      break;
  }
}

// What the messages call the installations an uninstall takes out: the entry's
// name of a single one, the product title of several.
std::string NameOf(const archive::Installation& first, std::size_t count,
                   const std::string& install_dir, const AppServices& services) {
  if (count == 1) {
    const ProgramsEntryId entry{first.title, install_dir, first.ide};
    if (auto name = ProgramsEntryName(services.registry, entry)) return *name;
  }
  return first.title.empty() ? kUnnamed : first.title;
}

}  // namespace

std::string UninstallDirectory(const CommandLineSettings& settings, const std::string& program_path,
                               const std::string& current_dir) {
  if (settings.install_dir && !settings.install_dir->empty()) {
    return platform::CanonicalDirectory(*settings.install_dir, current_dir);
  }
  return platform::CanonicalDirectory(ProgramDirectory(program_path), current_dir);
}

std::function<bool(const archive::Installation&)> UninstallSelection(
    const CommandLineSettings& settings, const archive::Installations& installations) {
  if (settings.ide) {
    const ide::Product& product = ide::kProducts.at(*settings.ide);
    const ide::TargetIde target{product.product_key, product.version_key, {}};
    return [target](const archive::Installation& installation) {
      return archive::IsInstallationFor(installation, target);
    };
  }
  for (const archive::Installation& installation : installations) {
    if (installation.ide.empty()) {
      return [](const archive::Installation& other) { return other.ide.empty(); };
    }
  }
  return [](const archive::Installation&) { return true; };
}

std::string NoInstallationForIdeMessage(const std::string& install_dir, const std::string& ide) {
  return "There is no installation for " + ide + " in " + install_dir + ". Nothing was removed.";
}

std::string NoRecordMessage(const std::string& install_dir) {
  return "There is no installation to remove in " + install_dir + ": its record " +
         archive::kInstallRecordFileName + " is missing. Nothing was removed.";
}

std::string DamagedRecordMessage(const std::string& install_dir, const std::string& problem) {
  return "The installation in " + install_dir + " cannot be removed: its record " +
         archive::kInstallRecordFileName + " is damaged (" + problem + "). Nothing was removed.";
}

const char* UninstallExitCodeMeaning(int code) {
  switch (code) {
    case kExitInstalled:
      return "uninstalled";
    case kExitStartupFailed:
      return "no installation record, or a damaged one: nothing removed";
    case kExitCancelledBeforeInstall:
      return "not confirmed: nothing removed";
    case kExitInstallFailed:
      return "uninstalled, but something could not be removed";
    case kExitIdeRunning:
      return "an IDE window is open: nothing removed";
  }
  return "unknown";
}

int RunUninstallMode(ui::Backend* backend, const AppServices& services,
                     const CommandLineSettings& settings, platform::Dialogs& boxes,
                     DiagnosticLog& log) {
  const std::string install_dir = UninstallDirectory(settings, services.environment.ProgramPath(),
                                                     services.environment.CurrentDirectory());
  log.Write("Uninstall: install directory " + install_dir);
  // Not while an installation into the folder goes on: its journal is live.
  std::unique_ptr<platform::HeldLock> folder_lock;
  if (services.run_locks) {
    folder_lock = services.run_locks->TryTake(archive::FolderLockName(install_dir));
    if (!folder_lock) {
      const std::string message = AnotherRunMessage(install_dir);
      log.Write("Uninstall: stopped, nothing removed: " + message);
      boxes.Show(DialogKind::Error, message, DialogButtons::Ok);
      return kExitStartupFailed;
    }
  }
  // A run into this directory that was ended from outside is put back first:
  // the record then is the one from before it.
  const archive::RecordFolders folders{install_dir, services.environment.WindowsDirectory(),
                                       services.environment.SystemDirectory(),
                                       PackageFoldersOfThisMachine(services)};
  const std::optional<archive::UndoReport> interrupted =
      archive::RecoverInterruptedRun(folders, services.files, services.registry);
  if (interrupted) TellInterruptedRun(install_dir, *interrupted, boxes, &log);
  const archive::LoadedRecord record =
      archive::LoadRecordForUninstall(folders, services.files, services.registry);
  const auto selects = UninstallSelection(settings, record.installations);
  std::vector<const archive::Installation*> selected;
  for (const archive::Installation& installation : record.installations) {
    if (selects(installation)) selected.push_back(&installation);
  }
  if (record.status != archive::LoadedRecord::Status::Loaded || selected.empty()) {
    const bool missing = record.status == archive::LoadedRecord::Status::Missing;
    const bool damaged = record.status == archive::LoadedRecord::Status::Damaged;
    const std::string message =
        missing   ? NoRecordMessage(install_dir)
        : damaged ? DamagedRecordMessage(install_dir, record.problem)
                  : NoInstallationForIdeMessage(install_dir, IdeSwitchValue(*settings.ide));
    log.Write("Uninstall: stopped, nothing removed: " + message);
    boxes.Show(DialogKind::Error, message, DialogButtons::Ok);
    return kExitStartupFailed;
  }

  const std::optional<std::string> running =
      ide::RunningIdeWarning(services.desktop.TopLevelWindowTitles());
  if (running) {
    boxes.Show(DialogKind::Plain, *running, DialogButtons::Ok);
    if (settings.Unattended() && !settings.ignore_ide) {
      log.Write("Uninstall: stopped, an IDE window is open (/IGNOREIDE goes on all the same)");
      return kExitIdeRunning;
    }
  }
  if (boxes.Ask(platform::Question::ConfirmUninstall, DialogKind::Confirm,
                uninstall_messages::kConfirm,
                DialogButtons::YesNo) != platform::DialogAnswer::Yes) {
    log.Write("Uninstall: not confirmed, nothing removed");
    return kExitCancelledBeforeInstall;
  }

  const std::string title = NameOf(*selected.front(), selected.size(), install_dir, services);
  ui::Application application(backend, boxes);
  application.title = platform::kApplicationTitle;
  TfrmUninstall window(application, title);
  window.Show();
  const archive::UninstallRequest request{install_dir, window.Progress(), {}, selects, folders};
  archive::UninstallResult result = TakeOutInstallations(services, request);
  archive::UndoReport& report = result.report;
  // What the interrupted run left counts as not removed.
  if (interrupted) {
    report.stayed.insert(report.stayed.end(), interrupted->stayed.begin(),
                         interrupted->stayed.end());
  }
  for (const archive::Installation& installation : result.removed) {
    log.Write("Uninstall: the installation for " +
              (installation.ide.empty() ? std::string("its IDE") : installation.ide));
  }
  // The program copy serves the installations that stay.
  if (!result.installations_remain) RemoveProgramCopy(install_dir, services, report, log);
  for (const std::string& path : report.removed) log.Write("Uninstall: removed " + path);
  for (const archive::StayedItem& item : report.stayed) {
    log.Write("Uninstall: stayed " + item.what + ": " + item.detail);
  }

  boxes.Show(DialogKind::Information, UninstallSummary(title, report), DialogButtons::Ok);
  window.Close();
  bool failed = false;
  for (const archive::StayedItem& item : report.stayed) failed = failed || IsFailure(item);
  return failed ? kExitInstallFailed : kExitInstalled;
}

}  // namespace app

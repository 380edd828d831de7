#include "app/uninstall_mode.h"

#include <optional>

#include "app/exit_codes.h"
#include "app/frmUninstall.h"
#include "app/install_directory.h"
#include "app/programs_entry.h"
#include "app/settings.h"
#include "app/undo_messages.h"
#include "archive/install_record.h"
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
  const std::string copy = install_dir + kUninstallerFileName;
  if (!IsUninstallerOf(program_path, install_dir)) {
    if (services.files.FileExists(copy) && !services.files.DeleteFile(copy)) {
      report.stayed.push_back(
          {copy, archive::StayedItem::Reason::CannotDelete, "cannot be deleted"});
    }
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

}  // namespace

std::string UninstallDirectory(const CommandLineSettings& settings,
                               const std::string& program_path) {
  if (settings.install_dir && !settings.install_dir->empty()) {
    return WithTrailingBackslash(*settings.install_dir);
  }
  return WithTrailingBackslash(ProgramDirectory(program_path));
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
  const std::string install_dir = UninstallDirectory(settings, services.environment.ProgramPath());
  log.Write("Uninstall: install directory " + install_dir);
  const archive::LoadedRecord record = archive::LoadInstallRecord(install_dir, services.files);
  if (record.status != archive::LoadedRecord::Status::Loaded) {
    const bool missing = record.status == archive::LoadedRecord::Status::Missing;
    const std::string message =
        missing ? NoRecordMessage(install_dir) : DamagedRecordMessage(install_dir, record.problem);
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

  const std::string title = ProgramsEntryName(services.registry, install_dir).value_or(kUnnamed);
  ui::Application application(backend, boxes);
  application.title = platform::kApplicationTitle;
  TfrmUninstall window(application, title);
  window.Show();
  const archive::UninstallRequest request{install_dir, window.Progress(), {}};
  archive::UninstallResult result =
      archive::Uninstall(request, {services.files, services.registry});
  archive::UndoReport& report = result.report;
  if (!RemoveProgramsEntry(services.registry, install_dir)) {
    report.stayed.push_back({ProgramsEntryKey(install_dir),
                             archive::StayedItem::Reason::RegistryRefused,
                             "the installed-programs entry cannot be deleted"});
  }
  RemoveProgramCopy(install_dir, services, report, log);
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

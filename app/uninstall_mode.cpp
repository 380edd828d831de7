/*
 * Drives an uninstall from start to exit code, and builds the messages for the cases where there
 * is nothing to remove. RunUninstallMode calls the steps of one Uninstallation in a fixed order
 * and puts the boxes, the log lines and the progress window between them. Each early return takes
 * its exit code from the outcome that the last step left in that object. UninstallDirectory and
 * UninstallSelection settle where the uninstall works and which installations it takes; the
 * Uninstallation calls them too.
 */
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
#include "app/uninstallation.h"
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

}  // namespace

// An empty /DIR value counts as none, so the program's own directory is used then. Both ways go
// through CanonicalDirectory with the same current directory.
std::string UninstallDirectory(const CommandLineSettings& settings, const std::string& program_path,
                               const std::string& current_dir) {
  if (settings.install_dir && !settings.install_dir->empty()) {
    return platform::CanonicalDirectory(*settings.install_dir, current_dir);
  }
  return platform::CanonicalDirectory(ProgramDirectory(program_path), current_dir);
}

// Without /IDE, a single entry with an empty ide narrows the choice to such entries: a record with
// the ides "" and "A" gives up only "", and "A" stays. The returned predicates hold what they need
// by value or hold nothing, so they remain usable after the settings and the list are gone.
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

int RunUninstallMode(ui::Backend* backend, const AppServices& services,
                     const CommandLineSettings& settings, platform::Dialogs& boxes,
                     DiagnosticLog& log) {
  Uninstallation uninstallation(services, settings);
  const std::string& install_dir = uninstallation.Directory();
  log.Write("Uninstall: install directory " + install_dir);
  // May be called only after HoldRunLock or Find has returned false. Both store NothingToRemove
  // before they do so, and std::get would throw on any other outcome.
  const auto stopped = [&] {
    const auto& nothing =
        std::get<uninstall_outcome::NothingToRemove>(uninstallation.Outcome()).message;
    log.Write("Uninstall: stopped, nothing removed: " + nothing);
    boxes.Show(DialogKind::Error, nothing, DialogButtons::Ok);
    return uninstallation.ExitCode();
  };
  if (!uninstallation.HoldRunLock()) return stopped();
  // This happens before the confirmation, so what the recovery put back stays put back even when
  // the user then declines the uninstall.
  if (const std::optional<archive::UndoReport> interrupted =
          uninstallation.RecoverInterruptedRun()) {
    TellInterruptedRun(install_dir, *interrupted, boxes, &log);
  }
  if (!uninstallation.Find()) return stopped();

  const std::optional<std::string> running =
      ide::RunningIdeWarning(services.desktop.TopLevelWindowTitles());
  if (running) {
    boxes.Show(DialogKind::Plain, *running, DialogButtons::Ok);
    // The warning box is shown in every case, but only an unattended run without /IGNOREIDE ends
    // here. An attended run goes on to the confirmation, where the user can still say no.
    if (settings.Unattended() && !settings.ignore_ide) {
      log.Write("Uninstall: stopped, an IDE window is open (/IGNOREIDE goes on all the same)");
      uninstallation.StopForIde();
      return uninstallation.ExitCode();
    }
  }
  // Any answer other than Yes ends the run, so a box closed in some other way removes nothing.
  if (boxes.Ask(platform::Question::ConfirmUninstall, DialogKind::Confirm,
                uninstall_messages::kConfirm,
                DialogButtons::YesNo) != platform::DialogAnswer::Yes) {
    log.Write("Uninstall: not confirmed, nothing removed");
    uninstallation.NotConfirmed();
    return uninstallation.ExitCode();
  }

  ui::Application application(backend, boxes);
  application.title = platform::kApplicationTitle;
  TfrmUninstall window(application, uninstallation.Title());
  window.Show();
  // Remove always stores a Removed outcome before it returns, so std::get cannot throw here. The
  // reference points into the Uninstallation and holds until its outcome is set again; the log and
  // the final box below read from it.
  const auto& removed =
      std::get<uninstall_outcome::Removed>(uninstallation.Remove(window.Progress()));
  for (const archive::Installation& installation : removed.installations) {
    log.Write("Uninstall: the installation for " +
              (installation.ide.empty() ? std::string("its IDE") : installation.ide));
  }
  // An empty copy_removal equals neither value, so nothing is logged here when the running program
  // was not the copy, or when its removal could not be arranged. The latter appears among the
  // stayed items below.
  if (removed.copy_removal == platform::RemovalArranged::AfterExit) {
    log.Write("Uninstall: the program copy goes when the program has ended: " +
              services.environment.ProgramPath());
  } else if (removed.copy_removal == platform::RemovalArranged::AtRestart) {
    log.Write("Uninstall: the program copy goes when Windows next starts: " +
              services.environment.ProgramPath());
  }
  for (const std::string& path : removed.report.removed) log.Write("Uninstall: removed " + path);
  for (const archive::StayedItem& item : removed.report.stayed) {
    log.Write("Uninstall: stayed " + item.what + ": " + item.detail);
  }

  boxes.Show(DialogKind::Information, UninstallSummary(uninstallation.Title(), removed.report),
             DialogButtons::Ok);
  window.Close();
  return uninstallation.ExitCode();
}

}  // namespace app

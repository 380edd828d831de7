/*
 * Drives the wizard without a user by clicking its own controls, and turns its state into an exit
 * code. Drive first makes the tests that need no change to the machine, then fills in and leaves
 * the pages in order: licence, directory, product. A click hands back no result, so the wizard's
 * installation is asked afterwards what happened. Drive's early stops go through StopWith; once
 * the last Next has been clicked, ExitCodeAfterWizard reads the outcome.
 */
#include "app/wizard_autopilot.h"

#include <exception>

#include <variant>

#include "archive/comp_archive_unit.h"
#include "archive/overloaded.h"

namespace app {
void ApplyInstallDirectory(Tfrm_wizard& wizard, const CommandLineSettings& settings) {
  if (settings.install_dir) wizard.de_install_dir.SetText(*settings.install_dir);
}

bool ChooseIde(Tfrm_wizard& wizard, const CommandLineSettings& settings, DiagnosticLog& log) {
  if (!settings.ide) return true;
  if (!wizard.ProductOffered(*settings.ide)) {
    // Drive makes this same test before the licence page and stops there, which is why it can drop
    // the result of this function.
    if (!settings.force) {
      log.Write(IdeNotDetectedMessage(*settings.ide));
      return false;
    }
    log.Write("/IDE=" + IdeSwitchValue(*settings.ide) + ": not detected; forced by /FORCE");
    wizard.btnOverrideDetection.Click();
  }
  wizard.ChooseProduct(*settings.ide);
  return true;
}

// Causes other than a missing data file count as no IDE, so there are just two results; Drive
// relies on that when it picks the logged reason from the code alone.
ExitCode ExitCodeOfCloseRequest(const Tfrm_wizard& wizard) {
  return wizard.CloseRequestCause() == Tfrm_wizard::CloseCause::DataFileMissing ? kExitStartupFailed
                                                                                : kExitNoIde;
}

ExitCode ExitCodeAfterWizard(const Tfrm_wizard& wizard) {
  return std::visit(archive::Overloaded{
                        [&wizard](const outcome::NotRun&) {
                          // A close request counts only while no installation has run. The visitor
                          // has no catch-all, so a new outcome type does not compile until it gets
                          // an exit code here.
                          return wizard.CloseRequest() ? ExitCodeOfCloseRequest(wizard)
                                                       : kExitCancelledBeforeInstall;
                        },
                        [](const outcome::Installed&) { return kExitInstalled; },
                        [](const outcome::Cancelled&) { return kExitCancelledDuringInstall; },
                        [](const outcome::Failed&) { return kExitInstallFailed; },
                    },
                    wizard.Installation().Outcome());
}

// Keeps references only: the wizard, the settings and the log have to outlive this object.
WizardAutopilot::WizardAutopilot(Tfrm_wizard& wizard, const CommandLineSettings& settings,
                                 DiagnosticLog& log)
    : wizard_(wizard), settings_(settings), log_(log) {}

ExitCode WizardAutopilot::StopWith(ExitCode code, const std::string& reason) {
  log_.Write("Stopped before the installation: " + reason);
  return code;
}

ExitCode WizardAutopilot::Drive() {
  if (wizard_.CloseRequest()) {
    const ExitCode code = ExitCodeOfCloseRequest(wizard_);
    return StopWith(code, code == kExitNoIde ? "no IDE was detected" : "the data file is missing");
  }
  if (wizard_.IdeWindowOpen() && !settings_.ignore_ide) {
    return StopWith(kExitIdeRunning, "an IDE window is open (/IGNOREIDE goes on all the same)");
  }

  // The product is settled before anything is made, so that a run without
  // an IDE to install into changes nothing.
  if (settings_.ide && !settings_.force && !wizard_.ProductOffered(*settings_.ide)) {
    log_.Write(IdeNotDetectedMessage(*settings_.ide));
    return StopWith(kExitNoIde, "the IDE that /IDE names was not detected");
  }
  // An empty version key means that the wizard has no product selected. With /IDE the product is
  // not chosen until its page, so the wizard's selection says nothing yet.
  if (!settings_.ide && wizard_.TargetIde().version_key.empty()) {
    return StopWith(kExitNoIde, "no product is selected");
  }
  const std::optional<std::size_t> product =
      settings_.ide ? settings_.ide : wizard_.SelectedProduct();
  if (const std::optional<ProductRefusal> refusal = wizard_.RefusalOf(product)) {
    const bool never_started = refusal->reason == ProductRefusal::Reason::NeverStarted;
    const std::string ide = IdeSwitchValue(*product);
    return StopWith(never_started ? kExitIdeNeverStarted : kExitNoPackageFolder,
                    never_started
                        ? ide + " was never started under this account (" + refusal->detail +
                              " does not exist): start it once first"
                        : ide + "'s package folder cannot be found (" + refusal->detail + ")");
  }

  // Licence page: the command line has accepted it (checked at start-up).
  if (!wizard_.cb_agree.Checked()) wizard_.cb_agree.Click();
  wizard_.btn_next.Click();

  // Install-directory page: the wizard's own checks and questions.
  ApplyInstallDirectory(wizard_, settings_);
  wizard_.btn_next.Click();
  // Read after the click above, whose handler makes the check. Results other than the three
  // handled below let the run go on.
  const DirectoryCheck check = wizard_.Installation().LastDirectoryCheck();
  if (check == DirectoryCheck::AccessDenied) {
    return StopWith(kExitStartupFailed, "the install directory cannot be created: access to " +
                                            wizard_.Installation().DeniedLevel() + " is denied");
  }
  // An unusable path counts as a failed start-up, a directory that was refused as a cancel before
  // the installation.
  if (check == DirectoryCheck::Invalid || check == DirectoryCheck::Refused) {
    const bool invalid = check == DirectoryCheck::Invalid;
    return StopWith(invalid ? kExitStartupFailed : kExitCancelledBeforeInstall,
                    (invalid ? "the install directory is not usable: "
                             : "the install directory was not created: ") +
                        wizard_.de_install_dir.Text());
  }

  // Product page: /IDE's product or the preselected one.
  ChooseIde(wizard_, settings_, log_);
  // This Next starts the installation. Only InstallationError is handled here; other exceptions
  // leave Drive. After the box the exit code still comes from the installation's outcome.
  try {
    wizard_.btn_next.Click();
  } catch (const archive::InstallationError& error) {
    // The watch has logged the cause and the rollback. The failure box comes
    // up as in the wizard, unless boxes are suppressed.
    wizard_.App().ShowException(error);
  }
  return ExitCodeAfterWizard(wizard_);
}

}  // namespace app

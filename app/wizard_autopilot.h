// The wizard driving itself for an unattended run: it walks the pages as a
// user would, through the wizard's own handlers (tick the agreement, Next,
// the install directory, Next, the product, Next), with the values the
// command line gives, and turns what happened into the exit code. Boxes are
// answered by SwitchedDialogs; no page waits.
#pragma once

#include "app/InstWizardForm.h"
#include "app/command_line.h"
#include "app/diagnostic_log.h"
#include "app/exit_codes.h"

namespace app {

// Puts /DIR, when given, into the install-directory edit.
void ApplyInstallDirectory(Tfrm_wizard& wizard, const CommandLineSettings& settings);

// Selects the product /IDE names, if any: one that detection did not find is
// enabled first with "Override detection" when /FORCE is given. False when /IDE
// names a product that cannot be chosen (not detected, no /FORCE); the reason
// is logged. (A radio button is checked while its page shows, or before the
// wizard has windows at all.)
bool ChooseIde(Tfrm_wizard& wizard, const CommandLineSettings& settings, DiagnosticLog& log);

// Why the wizard's creation asked to close: a missing data file ends the
// start-up (1), a machine without IDEs leaves nothing to install into (3).
ExitCode ExitCodeOfCloseRequest(const Tfrm_wizard& wizard);

// How a wizard ended, once its installation has run or its modal display is
// over: from the installation's outcome, or else why it closed.
ExitCode ExitCodeAfterWizard(const Tfrm_wizard& wizard);

class WizardAutopilot {
 public:
  WizardAutopilot(Tfrm_wizard& wizard, const CommandLineSettings& settings, DiagnosticLog& log);

  // From the licence page to the end of the installation, or to the first
  // reason to stop; the exit code. Call after the wizard's creation.
  ExitCode Drive();

 private:
  ExitCode StopWith(ExitCode code, const std::string& reason);

  Tfrm_wizard& wizard_;
  const CommandLineSettings& settings_;
  DiagnosticLog& log_;
};

}  // namespace app

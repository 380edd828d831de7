// The uninstall mode (/UNINSTALL, what the installed-programs entry's
// UninstallString starts): takes an installation out again from the record it
// left in its install directory.
//
// The install directory is the one /DIR names, or else the program's own
// directory (the program copy that the installation left there); /IDE chooses
// the installation among those in the directory. The run: a missing or
// damaged record, or none for that IDE, stops it with a message, nothing
// removed; the running-IDE warning as at start-up (an unattended run stops
// there unless /IGNOREIDE); the confirmation; the uninstall with its progress
// on a bar; the installation's installed-programs entry removed; a final
// message that says what was removed and what stayed; and, last, once no
// installation is left, the program copy and the then empty install directory
// removed once the program has ended.
#pragma once

#include <functional>
#include <string>

#include "app/app_services.h"
#include "app/command_line.h"
#include "app/diagnostic_log.h"
#include "app/exit_codes.h"
#include "archive/install_record.h"
#include "platform/dialogs.h"
#include "ui/ui.h"

namespace app {

namespace uninstall_messages {
extern const char* const kConfirm;
}  // namespace uninstall_messages

// The directory an uninstall works on, in its canonical spelling
// (CanonicalDirectory), so that it names the same entries however /DIR spells it.
std::string UninstallDirectory(const CommandLineSettings& settings, const std::string& program_path,
                               const std::string& current_dir);

// The installations an uninstall takes out: the one for the IDE that /IDE
// names; without /IDE, one of the older form (whose entry names no IDE) if
// there is one, otherwise every installation in the directory.
std::function<bool(const archive::Installation&)> UninstallSelection(
    const CommandLineSettings& settings, const archive::Installations& installations);

// The message for a record that is missing ("Missing") or damaged, and for a
// record without an installation for the IDE that /IDE names.
std::string NoRecordMessage(const std::string& install_dir);
std::string DamagedRecordMessage(const std::string& install_dir, const std::string& problem);
std::string NoInstallationForIdeMessage(const std::string& install_dir, const std::string& ide);

// Runs the uninstall (app/uninstallation.h); returns its exit code
// (UninstallExitCode). `backend` is null for a run without windows.
int RunUninstallMode(ui::Backend* backend, const AppServices& services,
                     const CommandLineSettings& settings, platform::Dialogs& boxes,
                     DiagnosticLog& log);

}  // namespace app

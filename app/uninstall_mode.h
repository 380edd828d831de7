// The uninstall mode (/UNINSTALL, what the installed-programs entry's
// UninstallString starts): takes an installation out again from the record it
// left in its install directory.
//
// The install directory is the one /DIR names, or else the program's own
// directory (the program copy that the installation left there). The run:
// a missing or damaged record stops it with a message, nothing removed; the
// running-IDE warning as at start-up (an unattended run stops there unless
// /IGNOREIDE); the confirmation; the uninstall with its progress on a bar;
// the installed-programs entry removed; a final message that says what was
// removed and what stayed; and, last, the program copy and the then empty
// install directory removed once the program has ended.
#pragma once

#include <string>

#include "app/app_services.h"
#include "app/command_line.h"
#include "app/diagnostic_log.h"
#include "platform/dialogs.h"
#include "ui/ui.h"

namespace app {

namespace uninstall_messages {
extern const char* const kConfirm;
}  // namespace uninstall_messages

// The directory an uninstall works on, ending with a backslash.
std::string UninstallDirectory(const CommandLineSettings& settings,
                               const std::string& program_path);

// The message for a record that is missing ("Missing") or damaged.
std::string NoRecordMessage(const std::string& install_dir);
std::string DamagedRecordMessage(const std::string& install_dir, const std::string& problem);

// The exit code's meaning for an uninstall, for the log.
const char* UninstallExitCodeMeaning(int code);

// Runs the uninstall; returns the exit code: 0 removed (files changed since the
// installation may have been kept), 1 no usable record, 2 not confirmed,
// 4 something could not be removed, 6 an IDE window is open (unattended,
// without /IGNOREIDE). `backend` is null for a run without windows.
int RunUninstallMode(ui::Backend* backend, const AppServices& services,
                     const CommandLineSettings& settings, platform::Dialogs& boxes,
                     DiagnosticLog& log);

}  // namespace app

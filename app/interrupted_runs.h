// Runs whose process was ended from outside (the journal of archive/journal.h
// is still in their install directory) are put back before the program does
// anything else with the machine: at start-up every run on the machine's list
// of runs in progress, and before an uninstall the run in its directory. Each
// one put back is told in a box of its own and, in a run with switches, in
// the diagnostic log. Where nothing was interrupted nothing is shown or
// written.
#pragma once

#include <string>
#include <vector>

#include "app/app_services.h"
#include "app/diagnostic_log.h"
#include "archive/rollback.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/registry.h"

namespace app {

// The package folders of every IDE of the table as this machine names them
// (the shell's document folders, the IDEs' own overrides): what a record or a
// journal may name beside the folders the registry's shadow of them gives.
std::vector<std::string> PackageFoldersOfThisMachine(const AppServices& services);

// The run into `install_dir` was put back: the box, and the log's lines
// (`log` may be null: a run without switches has none).
void TellInterruptedRun(const std::string& install_dir, const archive::UndoReport& report,
                        platform::Dialogs& boxes, DiagnosticLog* log);

// At start-up: every interrupted run on the machine's list is put back and
// told; a run that is still going (its lock is held) is left alone.
// Another run holds the lock of the folder (or of the IDE): nothing is done.
std::string AnotherRunMessage(const std::string& install_dir);

void PutBackInterruptedRuns(const AppServices& services, platform::Dialogs& boxes,
                            DiagnosticLog* log);

}  // namespace app

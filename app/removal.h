// Taking installations out of an install directory, as the uninstall mode
// and the removal of an earlier installation before an upgrade both do: the
// uninstall engine's run over the directory's record, the installed-programs
// entries of what it removed, and the program copy once nothing is left.
#pragma once

#include <string>

#include "app/app_services.h"
#include "archive/rollback.h"
#include "archive/uninstall.h"

namespace app {

// Runs the uninstall and removes the entry of each installation it took out;
// an entry that stays is noted in the result's report.
archive::UninstallResult TakeOutInstallations(const AppServices& services,
                                              const archive::UninstallRequest& request);

// Deletes the directory's program copy (not the running program), if there
// is one; a copy that stays is noted in `report`.
void DeleteProgramCopy(platform::FileSystem& files, const std::string& install_dir,
                       archive::UndoReport& report);

}  // namespace app

/*
 * Runs the uninstall engine for a directory and clears away what lies outside its record: the
 * installed-programs entries and the program copy. Both functions add what could not be removed to
 * the report instead of throwing for it.
 */
#include "app/removal.h"

#include "app/programs_entry.h"

namespace app {

archive::UninstallResult TakeOutInstallations(const AppServices& services,
                                              const archive::UninstallRequest& request) {
  archive::UninstallResult result =
      archive::Uninstall(request, {services.files, services.registry});
  // Only installations the engine reports as removed lose their entry, so one that remains can
  // still be uninstalled from the list.
  for (const archive::Installation& installation : result.removed) {
    const ProgramsEntryId entry{installation.title, request.install_dir, installation.ide};
    if (!RemoveProgramsEntry(services.registry, entry)) {
      result.report.stayed.push_back({ProgramsEntryKey(entry),
                                      archive::StayedItem::Reason::RegistryRefused,
                                      "the installed-programs entry cannot be deleted"});
    }
  }
  return result;
}

void DeleteProgramCopy(platform::FileSystem& files, const std::string& install_dir,
                       archive::UndoReport& report) {
  const std::string copy = install_dir + kUninstallerFileName;
  // A copy that is already gone is no failure.
  if (files.FileExists(copy) && !files.DeleteFile(copy)) {
    report.stayed.push_back({copy, archive::StayedItem::Reason::CannotDelete, "cannot be deleted"});
  }
}

}  // namespace app

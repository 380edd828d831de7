#include "archive/uninstall.h"

namespace archive {

bool FileChangedSinceInstallation(platform::FileSystem& files, const FileWritten& file) {
  const std::optional<platform::FileStatus> status = files.StatFile(file.path);
  if (!status) return false;  // gone already: nothing to keep
  if (!file.stamp) return true;
  return FileStamp{status->size, status->write_time} != *file.stamp;
}

UninstallResult Uninstall(const UninstallRequest& request, const UninstallServices& services) {
  UninstallResult result;
  LoadedRecord record = LoadInstallRecord(request.install_dir, services.files);
  result.record = record.status;
  result.record_problem = record.problem;
  if (record.status != LoadedRecord::Status::Loaded) return result;

  UndoOptions options;
  options.changed_since_installation = request.changed_since_installation;
  if (!options.changed_since_installation) {
    options.changed_since_installation = [&](const FileWritten& file) {
      return FileChangedSinceInstallation(services.files, file);
    };
  }
  options.on_step = [&](std::size_t done, std::size_t total) {
    request.progress.SetPosition(static_cast<int>(100ULL * done / total));
  };
  request.progress.SetPosition(0);
  result.report = UndoLog(record.log, services.files, services.registry, options);

  for (const char* name : {kInstallRecordFileName, kInstallLogFileName}) {
    const std::string path = request.install_dir + name;
    if (!services.files.FileExists(path)) continue;
    if (services.files.DeleteFile(path)) {
      result.report.removed.push_back(path);
    } else {
      result.report.stayed.push_back(
          StayedItem{path, StayedItem::Reason::CannotDelete, "cannot be deleted"});
    }
  }
  request.progress.SetPosition(100);
  return result;
}

}  // namespace archive

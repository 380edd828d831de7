// kvlpack unstage: runs the uninstall against a staging folder that
// `kvlpack stage` installed into, so that a vendor sees an installation taken
// out again without a Windows machine.
//
//   kvlpack unstage DIR INSTALL_DIR [--product P --version V] [--root-dir R]
//                   [--bpl-dir B] [--dcp-dir C] [--windows-dir W] [--system-dir S]
//
// The record may reach only the install directory and the folders the
// options give (as `stage` took them, with its defaults for the Windows and
// system directories), and the IDE folders the staging registry names; a
// record that reaches further is damaged.
// INSTALL_DIR is the Windows path that was the install directory (as given to
// `stage --install-dir`). With --product and --version only that IDE's
// installation goes and the others in INSTALL_DIR stay; without them every
// installation goes. Exit status: 0 when everything was removed, 1 when the
// record is missing or damaged or holds no installation for the IDE (nothing is
// removed) or something stayed (what stayed is printed), 2 for a usage error.
#include <cctype>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "archive/installations.h"
#include "archive/uninstall.h"
#include "ide/package_folders.h"
#include "ide/products.h"
#include "platform/inproc/dir_file_system.h"
#include "platform/inproc/memory_registry.h"
#include "tools/kvlpack/kvlpack.h"
#include "tools/kvlpack/stage.h"

namespace kvlpack {
namespace {

namespace fs = std::filesystem;

class ConsoleProgress : public archive::ProgressSink {
 public:
  void SetPosition(int position) override { bar_.Step(static_cast<std::size_t>(position)); }

 private:
  Progress bar_{"uninstalling", 100};
};

// The package folders `stage` takes by default for any IDE, from the root
// directory given (the first of the IDE folders) and a typical machine's
// document folders.
void AddTypicalPackageFolders(archive::RecordFolders& folders) {
  const std::string root = folders.ide.empty() ? std::string() : folders.ide.front();
  for (const ide::Product& product : ide::kProducts) {
    const ide::PackageFolders typical =
        ide::PackageFoldersOf(product, root, ide::TypicalDocumentFolders());
    for (const std::string* folder : {&typical.bpl_dir, &typical.dcp_dir}) {
      if (!folder->empty()) folders.ide.push_back(*folder);
    }
  }
}

}  // namespace

const OptionTable kUnstageOptions = {
    {"--product", "P",
     "only the installation for this IDE, with --version\n"
     "(default: every installation in INSTALL_DIR)"},
    {"--version", "V", "its version key"},
    {"--root-dir", "R", "the IDE's root directory stage was given"},
    {"--bpl-dir", "B", "the package folder for [bpl_dir] stage was given"},
    {"--dcp-dir", "C", "the package folder for [dcp_dir] stage was given"},
    {"--windows-dir", "W", "the Windows directory stage was given"},
    {"--system-dir", "S",
     "the system directory stage was given: the record may\n"
     "reach nothing outside these folders and the install\n"
     "directory"},
};

int RunUnstage(int argc, char** argv) {
  const Arguments arguments(argc, argv, kUnstageOptions);
  const std::vector<std::string>& positional = arguments.Positional();
  ide::TargetIde target;
  target.product_key = arguments.ValueOr("--product", "");
  target.version_key = arguments.ValueOr("--version", "");
  archive::RecordFolders folders{{},
                                 arguments.ValueOr("--windows-dir", "C:\\WINDOWS"),
                                 arguments.ValueOr("--system-dir", "C:\\WINDOWS\\SYSTEM"),
                                 {}};
  // The root directory first: the typical package folders are found from it.
  for (const char* name : {"--root-dir", "--bpl-dir", "--dcp-dir"}) {
    for (const std::string& folder : arguments.Values(name)) folders.ide.push_back(folder);
  }
  if (positional.size() != 2) throw UsageError("needs a staging folder and the install directory");
  AddTypicalPackageFolders(folders);
  if (target.product_key.empty() != target.version_key.empty()) {
    throw UsageError("--product and --version go together");
  }
  const fs::path staging_dir = positional[0];
  std::string install_dir = positional[1];
  if (install_dir.empty() || install_dir.back() != '\\') install_dir += '\\';
  if (!fs::is_directory(staging_dir)) {
    throw ToolError(staging_dir.string() + ": no such staging folder");
  }

  const fs::path registry_file = staging_dir / "registry.reg";
  platform::InMemoryRegistry registry;
  LoadStagingRegistry(registry_file, registry);
  platform::DirFileSystem files(staging_dir);
  AddStagingDrives(files, staging_dir);
  folders.install_dir = install_dir;
  if (PutBackInterruptedRun(folders, files, registry)) {
    SaveStagingRegistry(registry, registry_file);
  }

  archive::UninstallResult result;
  {
    ConsoleProgress progress;
    archive::UninstallRequest request{install_dir, progress, {}, {}, folders};
    if (!target.product_key.empty()) {
      request.selects = [&](const archive::Installation& installation) {
        return archive::IsInstallationFor(installation, target);
      };
    }
    result = archive::Uninstall(request, {files, registry});
  }
  switch (result.record) {
    case archive::LoadedRecord::Status::Missing:
      throw ToolError("no installation record " + install_dir + archive::kInstallRecordFileName +
                      " in the staging folder: nothing removed");
    case archive::LoadedRecord::Status::Damaged:
      throw ToolError("the installation record is damaged (" + result.record_problem +
                      "): nothing removed");
    case archive::LoadedRecord::Status::Loaded:
      break;
  }
  if (result.removed.empty()) {
    throw ToolError("no installation for " + archive::IdeIdentity(target) + " in " + install_dir +
                    ": nothing removed");
  }
  SaveStagingRegistry(registry, registry_file);
  for (const archive::Installation& installation : result.removed) {
    std::cout << "uninstalled: "
              << (installation.ide.empty() ? "the installation" : installation.ide) << "\n";
  }
  std::cout << result.report.removed.size() << " files and directories removed";
  if (result.installations_remain) std::cout << "; other installations stay";
  std::cout << "\n";
  if (result.report.Complete()) return 0;
  std::cerr << "these stayed:\n" << archive::DescribeStayed(result.report);
  return 1;
}

}  // namespace kvlpack

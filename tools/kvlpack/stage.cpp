#include "tools/kvlpack/stage.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "archive/comp_archive_unit.h"
#include "archive/journal.h"
#include "archive/message_text.h"
#include "ide/ide_keys.h"
#include "ide/package_folders.h"
#include "platform/inproc/dir_file_system.h"
#include "platform/inproc/host_files.h"
#include "platform/inproc/memory_registry.h"
#include "platform/inproc/reg_file.h"
#include "tools/kvlpack/kvlpack.h"

namespace kvlpack {
namespace {

namespace fs = std::filesystem;

// The engine loads the data file through the file system it installs into; the
// staging folder has no drive for the vendor's file, so it is served under a
// name that no drive path can take.
constexpr const char* kDataFilePath = "<kvlpack data file>";

struct StageOptions {
  std::string data_path;
  fs::path staging_dir;
  std::string product_key;
  std::string version_key;
  std::string install_dir = "C:\\Program Files\\KVL\\";
  std::string ide_root_dir;
  ide::PackageFolders package_folders;  // "[bpl_dir]", "[dcp_dir]"
  std::string windows_dir = "C:\\WINDOWS";
  std::string system_dir = "C:\\WINDOWS\\SYSTEM";
  bool register_packages = false;
  std::string package_description = "KVL";
  std::optional<long> cancel_after;
  std::optional<long> end_after;  // the process ends there, as if killed
};

// A positive count for --cancel-after and --end-after.
std::optional<long> CountOption(const Arguments& arguments, const char* name) {
  const std::optional<std::string> value = arguments.Value(name);
  if (!value) return std::nullopt;
  char* end = nullptr;
  const long n = std::strtol(value->c_str(), &end, 10);
  if (value->empty() || *end != '\0' || n < 1)
    throw UsageError(std::string(name) + " needs a positive number");
  return n;
}

// Throws UsageError for arguments that do not make a run.
StageOptions ParseOptions(int argc, char** argv) {
  StageOptions options;
  const Arguments arguments(argc, argv, kStageOptions);
  const std::vector<std::string>& positional = arguments.Positional();
  const auto take = [&](const char* name, std::string& field) {
    field = arguments.ValueOr(name, field);
  };
  take("--product", options.product_key);
  take("--version", options.version_key);
  take("--install-dir", options.install_dir);
  take("--root-dir", options.ide_root_dir);
  take("--bpl-dir", options.package_folders.bpl_dir);
  take("--dcp-dir", options.package_folders.dcp_dir);
  take("--windows-dir", options.windows_dir);
  take("--system-dir", options.system_dir);
  take("--package-description", options.package_description);
  options.register_packages = arguments.Has("--register-packages");
  options.cancel_after = CountOption(arguments, "--cancel-after");
  options.end_after = CountOption(arguments, "--end-after");
  if (positional.size() != 2) throw UsageError("needs a data file and a staging folder");
  if (options.product_key.empty() || options.version_key.empty()) {
    throw UsageError("needs --product and --version");
  }
  options.data_path = positional[0];
  options.staging_dir = positional[1];
  // The IDE's package folders as on a typical machine, unless named.
  if (const ide::Product* product = ide::FindProduct(options.product_key, options.version_key)) {
    const ide::PackageFolders typical =
        ide::PackageFoldersOf(*product, options.ide_root_dir, ide::TypicalDocumentFolders());
    if (options.package_folders.bpl_dir.empty()) options.package_folders.bpl_dir = typical.bpl_dir;
    if (options.package_folders.dcp_dir.empty()) options.package_folders.dcp_dir = typical.dcp_dir;
  }
  // The engine joins the install directory and relative paths as text.
  if (options.install_dir.empty() || options.install_dir.back() != '\\') {
    options.install_dir += '\\';
  }
  return options;
}

// The staging folder's drives, with the vendor's data file beside them.
class StagingFileSystem : public platform::DirFileSystem {
 public:
  StagingFileSystem(fs::path root, std::string data_path)
      : DirFileSystem(std::move(root)), data_path_(std::move(data_path)) {}

  std::vector<std::uint8_t> LoadFile(const std::string& path) override {
    if (path != kDataFilePath) return DirFileSystem::LoadFile(path);
    std::ifstream in(data_path_, std::ios::binary);
    if (!in) throw platform::FileError("cannot open the data file " + data_path_);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  std::unique_ptr<platform::FileReader> OpenRead(const std::string& path) override {
    if (path != kDataFilePath) return DirFileSystem::OpenRead(path);
    if (!std::ifstream(data_path_, std::ios::binary))
      throw platform::FileError("cannot open the data file " + data_path_);
    return std::make_unique<platform::HostFileReader>(data_path_, "the data file " + data_path_);
  }

 private:
  std::string data_path_;
};

// Messages go to stderr and are answered at once.
class ConsoleDialogs : public platform::BoxesOnly {
 public:
  platform::DialogAnswer Show(platform::DialogKind, const std::string& text,
                              platform::DialogButtons buttons) override {
    std::cerr << archive::ShownText(text) << "\n";
    return buttons == platform::DialogButtons::YesNo ? platform::DialogAnswer::Yes
                                                     : platform::DialogAnswer::Ok;
  }
};

// The bar (on a terminal only) and the count of installed entries: the engine
// moves the bar once after each installed entry, right before its pump.
class ConsoleProgress : public archive::ProgressSink {
 public:
  void SetPosition(int position) override {
    ++calls_;
    bar_.Step(static_cast<std::size_t>(position));
  }
  long Calls() const { return calls_; }

 private:
  Progress bar_{"installing", 100};
  long calls_ = 0;
};

// The exit code of a run ended by --end-after.
constexpr int kEndedExitCode = 9;

// No window, so no message can come while the pump waits: its clock moves on
// by each wait at once instead of sleeping through it. The pump can play the
// user who cancels after the Nth installed entry.
class StagingDesktop : public platform::Desktop {
 public:
  StagingDesktop(const ConsoleProgress& progress, archive::CancelFlag& cancel,
                 std::optional<long> cancel_after, std::optional<long> end_after)
      : progress_(progress), cancel_(cancel), cancel_after_(cancel_after), end_after_(end_after) {}

  std::uint32_t TickCount() override { return tick_; }
  void ProcessMessages() override {
    if (cancel_after_ && progress_.Calls() >= *cancel_after_) cancel_.set = true;
    // Plays the process ended from outside: no rollback, no record; only the
    // journal tells what was done. The registry keeps what was written to it,
    // as Windows' does (the journal's seal among it).
    if (end_after_ && progress_.Calls() >= *end_after_) {
      if (on_end) on_end();
      std::_Exit(kEndedExitCode);
    }
  }
  void WaitForMessages(std::uint32_t milliseconds) override { tick_ += milliseconds; }
  std::vector<std::string> TopLevelWindowTitles() override { return {}; }
  std::function<void()> on_end;

 private:
  const ConsoleProgress& progress_;
  archive::CancelFlag& cancel_;
  std::optional<long> cancel_after_;
  std::optional<long> end_after_;
  std::uint32_t tick_ = 0;
};

void AddDrives(StagingFileSystem& files, const fs::path& staging_dir, const StageOptions& options) {
  AddStagingDrives(files, staging_dir);
  for (const std::string* dir :
       {&options.install_dir, &options.windows_dir, &options.system_dir, &options.ide_root_dir,
        &options.package_folders.bpl_dir, &options.package_folders.dcp_dir}) {
    if (dir->size() >= 2 && (*dir)[1] == ':' &&
        std::isalpha(static_cast<unsigned char>((*dir)[0]))) {
      files.AddDrive((*dir)[0]);
    }
  }
}

// Every level of a directory that exists on the machine before a run: the
// install directory (the wizard creates it), the Windows and system
// directories and the IDE's root directory.
void CreateDirectoryLevels(platform::FileSystem& files, const std::string& directory) {
  const std::string walked = directory + "\\";
  for (std::size_t i = 3; i < walked.size(); ++i) {
    if (walked[i] != '\\') continue;
    const std::string level = walked.substr(0, i + 1);
    if (!files.DirectoryExists(level) && !files.CreateDirectory(level)) {
      throw ToolError("cannot create " + level + " in the staging folder");
    }
  }
}

// What a rollback could not undo, one line each.
void ReportStayed(const archive::UndoReport& rollback) {
  if (rollback.Complete()) return;
  std::cerr << "the rollback could not undo:\n" << archive::DescribeStayed(rollback);
}

// Runs the engine; true when the run returned and its rollback, if any, undid
// everything; false after the installation error or an incomplete rollback.
bool Install(const StageOptions& options, platform::InMemoryRegistry& registry) {
  StagingFileSystem files(options.staging_dir, options.data_path);
  AddDrives(files, options.staging_dir, options);
  for (const std::string* dir :
       {&options.install_dir, &options.windows_dir, &options.system_dir, &options.ide_root_dir}) {
    if (!dir->empty()) CreateDirectoryLevels(files, *dir);
  }
  PutBackInterruptedRun(
      {options.install_dir,
       options.windows_dir,
       options.system_dir,
       {options.ide_root_dir, options.package_folders.bpl_dir, options.package_folders.dcp_dir}},
      files, registry);

  // The staged machine's IDE has been started once, as a developer's has: its
  // own key is there (the installer never makes it).
  if (const std::optional<std::string> user_key =
          ide::UserKeyNotToCreate(options.product_key, options.version_key)) {
    registry.SeedKey(platform::RootKey::CurrentUser, *user_key);
  }

  archive::InstallLog log;
  archive::CancelFlag cancel;
  ConsoleDialogs dialogs;
  std::optional<ConsoleProgress> progress(std::in_place);
  StagingDesktop desktop(*progress, cancel, options.cancel_after, options.end_after);
  desktop.on_end = [&] { SaveStagingRegistry(registry, options.staging_dir / "registry.reg"); };
  const archive::InstallRequest request{
      log,
      archive::DataFilePath(kDataFilePath),
      ide::TargetIde{options.product_key, options.version_key, options.ide_root_dir,
                     options.package_folders},
      {archive::InstallDir(options.install_dir), archive::WindowsDir(options.windows_dir),
       archive::SystemDir(options.system_dir)},
      *progress,
      options.register_packages,
      options.package_description,
      cancel};
  const archive::InstallServices services{files, registry, desktop, dialogs};
  archive::RunOutcome outcome;
  try {
    outcome = archive::RunInstallation(request, services);
  } catch (const archive::InstallationError& failure) {
    progress.reset();  // ends the bar's line
    std::cerr << failure.what() << "\n";
    // The cause quotes listing text through message_text.h already.
    if (!failure.cause().empty()) std::cerr << "cause: " << failure.cause() << "\n";
    ReportStayed(failure.rollback());
    return false;
  }
  progress.reset();
  std::cout << (outcome.cancelled ? "cancelled" : "installed") << ": " << log.Lines().size()
            << " log lines, inst.log in " << options.install_dir << "\n";
  ReportStayed(outcome.rollback);
  return outcome.rollback.Complete();
}

}  // namespace

void LoadStagingRegistry(const fs::path& registry_file, platform::InMemoryRegistry& registry) {
  if (!fs::exists(registry_file)) return;
  const Bytes contents = ReadWholeFile(registry_file.string());
  try {
    platform::LoadRegFile(std::string(contents.begin(), contents.end()), registry);
  } catch (const platform::RegFileError& error) {
    throw ToolError(registry_file.string() + ": " + error.what());
  }
}

void SaveStagingRegistry(const platform::InMemoryRegistry& registry,
                         const fs::path& registry_file) {
  const std::string contents =
      platform::SaveRegFile(registry, "The registry of a staging folder of kvlpack stage.");
  WriteFileAtomically(registry_file.string(), Bytes(contents.begin(), contents.end()));
}

bool PutBackInterruptedRun(const archive::RecordFolders& folders, platform::FileSystem& files,
                           platform::Registry& registry) {
  const std::string& install_dir = folders.install_dir;
  const std::optional<archive::UndoReport> recovered =
      archive::RecoverInterruptedRun(folders, files, registry);
  if (!recovered) return false;
  std::cerr << "an interrupted run in " << install_dir << " was put back first ("
            << recovered->removed.size() << " files and directories removed)\n";
  ReportStayed(*recovered);
  return true;
}

void AddStagingDrives(platform::DirFileSystem& files, const fs::path& staging_dir) {
  std::error_code error;
  for (fs::directory_iterator it(staging_dir, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.size() == 1 && std::isalpha(static_cast<unsigned char>(name[0])) &&
        it->is_directory()) {
      files.AddDrive(name[0]);
    }
  }
}

const OptionTable kStageOptions = {
    {"--product", "P", "the IDE to install for: delphi or builder"},
    {"--version", "V", "its version key of the README's table: 5, 7, xe2, 12"},
    {"--install-dir", "D", "the install directory (default C:\\Program Files\\KVL)"},
    {"--root-dir", "R", "the IDE's root directory (default: none)"},
    {"--windows-dir", "W", "the Windows directory (default C:\\WINDOWS)"},
    {"--system-dir", "S", "the system directory (default C:\\WINDOWS\\SYSTEM)"},
    {"--bpl-dir", "B", "the IDE's package folder for [bpl_dir]"},
    {"--dcp-dir", "C", "the IDE's package folder for [dcp_dir]"},
    {"--register-packages", nullptr, "enter the packages into the IDE's known packages"},
    {"--package-description", "T", "the description the packages are entered with"},
    {"--cancel-after", "N", "cancel the run before its N-th line"},
    {"--end-after", "N",
     "end the process after N installed lines, as if it\n"
     "were killed (exit code 9): the next stage or unstage\n"
     "puts the run back first"},
};

int RunStage(int argc, char** argv) {
  const StageOptions options = ParseOptions(argc, argv);
  fs::create_directories(options.staging_dir);
  const fs::path registry_file = options.staging_dir / "registry.reg";
  platform::InMemoryRegistry registry;
  LoadStagingRegistry(registry_file, registry);
  const bool returned = Install(options, registry);
  SaveStagingRegistry(registry, registry_file);
  return returned ? 0 : 1;
}

}  // namespace kvlpack

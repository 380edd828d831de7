#include "archive/comp_archive_unit.h"

#include <cstdint>
#include <exception>

#include "archive/data_file.h"
#include "archive/listing_line.h"
#include "ide/registry_updates.h"
#include "lh5/lh5.h"
#include "platform/path_text.h"

namespace archive {
namespace {

constexpr std::uint32_t kPumpMilliseconds = 5;

// Positions of the bar run 0..100: the integer part of 100 * (i + 1) / count.
int ProgressAfterLine(std::size_t index, std::size_t count) {
  return static_cast<int>(100ULL * (index + 1) / count);
}

void ShowCannotParse(platform::Dialogs& dialogs, const std::string& text) {
  dialogs.Show(platform::DialogKind::Plain, "Cannot parse string: " + text,
               platform::DialogButtons::Ok);
}

// Installs one entry whose line belongs to the chosen product and version.
void InstallEntry(const InstallRequest& request, const InstallServices& services,
                  const std::string& destination, const std::uint8_t* block, std::size_t block_size,
                  lh5::Bytes& decoded, FileBackups& backups) {
  DecodeBlock(block, block_size, decoded);
  const std::string directory = DirectoryPart(destination);

  if (IsPackageLine(destination) && request.register_packages) {
    ide::RegisterPackage(services.registry, request.product_key, request.version_key,
                         request.package_description, destination);
  }
  CreateMissingDirectories(directory, services.files, request.log);

  if (IsSearchPathLine(destination)) {
    ide::UpdateSearchPath(services.registry, request.product_key, request.version_key, directory,
                          request.log);
    return;
  }
  backups.BeforeWrite(destination, request.log.size());
  services.files.WriteFile(destination, decoded);
  request.log.push_back(FileLogLine(destination));
}

// Steps from clearing the cancel flag to saving inst.log: every failure in
// here is a failure of the run.
void Run(const InstallRequest& request, const InstallServices& services, FileBackups& backups) {
  request.cancel.set = false;
  request.log.clear();

  const std::vector<std::uint8_t> data = services.files.LoadFile(request.data_file_path);
  DataFileReader reader(data);
  Listing listing = reader.OpenListing();
  const Directories directories{request.install_dir, request.windows_dir, request.system_dir,
                                request.ide_root_dir};

  lh5::Bytes decoded;
  for (std::size_t i = 0; i < listing.size(); ++i) {
    if (request.cancel.set) break;
    const std::string_view line = listing.NextLine();
    const std::size_t line_number = i + 1;
    const auto [block, block_size] = reader.NextEntry(EntrySize(line, line_number), line_number);

    const LineDecision decision =
        DecideLine(line, directories, request.product_key, request.version_key);
    if (decision.verdict == LineDecision::Verdict::Stop) {
      ShowCannotParse(services.dialogs, decision.text);
      break;
    }
    if (decision.verdict == LineDecision::Verdict::Fail) {
      throw DataFileError("listing line " + std::to_string(line_number) + ": " + decision.text);
    }
    if (decision.verdict == LineDecision::Verdict::PassOver) continue;

    InstallEntry(request, services, decision.destination, block, block_size, decoded, backups);
    request.progress.SetPosition(ProgressAfterLine(i, listing.size()));
    PumpMessages(services.desktop);
  }

  request.progress.SetPosition(request.cancel.set ? 0 : 100);
  if (request.cancel.set) Rollback(request.log, services.files, &backups);
  SaveInstallLog(request.log, request.install_dir, services.files);
}

}  // namespace

std::string DirectoryPart(const std::string& path) {
  const std::size_t name_start = platform::NameStart(path);
  if (name_start == 0) return {};
  std::string part = path.substr(0, name_start);
  const std::size_t n = part.size();
  if (part[n - 1] == '\\' && !(n >= 2 && (part[n - 2] == ':' || part[n - 2] == '\\'))) {
    part.pop_back();
  }
  return part;
}

void CreateMissingDirectories(const std::string& directory, platform::FileSystem& files,
                              InstallLog& log) {
  const std::string walked = directory + "\\";
  if (walked.size() < 5) return;
  for (std::size_t i = 0; i < walked.size(); ++i) {
    if (walked[i] != '\\') continue;
    const std::string level = walked.substr(0, i + 1);
    if (files.DirectoryExists(level)) continue;
    files.CreateDirectory(level);  // a level that was not made surfaces when the file is written
    log.push_back(DirLogLine(level));
  }
}

void PumpMessages(platform::Desktop& desktop) {
  const std::uint32_t start = desktop.TickCount();
  while (true) {
    desktop.ProcessMessages();
    const std::uint32_t now = desktop.TickCount();
    if (now < start || now - start >= kPumpMilliseconds) return;
  }
}

void RunInstallation(const InstallRequest& request, const InstallServices& services) {
  FileBackups backups(services.files);
  std::string cause;
  try {
    Run(request, services, backups);
    backups.DiscardAll();
    return;
  } catch (const std::exception& failure) {
    cause = failure.what();
  } catch (...) {
    cause = "unknown failure";
  }
  // Over the log as it stands: it may end with the "dir," lines of the entry
  // whose file could not be written. inst.log is not saved.
  Rollback(request.log, services.files, &backups);
  throw InstallationError(cause);
}

}  // namespace archive

#include "archive/comp_archive_unit.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

#include "archive/checksums.h"
#include "archive/crc32.h"
#include "archive/data_file.h"
#include "archive/failure_text.h"
#include "archive/install_record.h"
#include "archive/installations.h"
#include "archive/journal.h"
#include "archive/listing_line.h"
#include "archive/package_kind.h"
#include "archive/record_check.h"
#include "archive/shared_entries.h"
#include "ide/registry_updates.h"
#include "lh5/lh5.h"
#include "platform/windows_path.h"

namespace archive {
namespace {

constexpr std::uint32_t kPumpMilliseconds = 5;

// An entry that decodes to at most this many bytes is decoded whole and
// checked before anything of it is written; a larger one is decoded in
// pieces straight to its file, checked on the way, so that memory stays the
// same whatever an entry's size.
constexpr std::size_t kWholeEntryBytes = 4 << 20;

// Positions of the bar run 0..100: the integer part of 100 * (i + 1) / count.
int ProgressAfterLine(std::size_t index, std::size_t count) {
  return static_cast<int>(100ULL * (index + 1) / count);
}

void ShowCannotParse(platform::Dialogs& dialogs, const std::string& text) {
  dialogs.Show(platform::DialogKind::Plain, "Cannot parse string: " + text,
               platform::DialogButtons::Ok);
}

// The name a kept original gets beside its file: free on disk and not the
// path of another entry the run has written.
std::string FreeKeptName(const std::string& destination, platform::FileSystem& files,
                         const InstallLog& log) {
  const std::string base = destination + kKeptOriginalSuffix;
  for (int n = 1; n <= 10000; ++n) {
    const std::string candidate = n == 1 ? base : base + std::to_string(n);
    if (!files.StatFile(candidate) && !files.DirectoryExists(candidate) &&
        log.LastWriteOf(candidate) == nullptr) {
      return candidate;
    }
  }
  throw platform::FileError("no free name to keep " + destination);
}

// Writes one file, recorded before the write so that a write that fails
// part-way (a full disk) is undone too. A file that stood at the destination
// before the run is renamed aside first: renaming keeps its contents, the
// letter case of its name, its attributes and time stamps, and a link stays
// a link whose target is never written through.
// `write` puts the entry's bytes at the destination.
using EntryWrite = std::function<void(const std::string& destination)>;

void WriteEntryFile(const std::string& destination, const EntryWrite& write,
                    platform::FileSystem& files, InstallLog& log) {
  FileWritten entry{destination, {}, {}, std::nullopt};
  const bool written_by_this_run = log.LastWriteOf(destination) != nullptr;
  if (const std::optional<platform::FileStatus> existing = files.StatFile(destination);
      existing && !written_by_this_run) {
    // A read-only file at the destination fails the run, refused before
    // anything moves.
    if (existing->read_only && !existing->link) {
      throw platform::FileError("Cannot create file \"" + destination + "\": it is read-only");
    }
    entry.kept_original = FreeKeptName(destination, files, log);
    entry.original_path = DirectoryPart(destination);
    if (!entry.original_path.empty() && entry.original_path.back() != '\\') {
      entry.original_path += '\\';
    }
    entry.original_path += existing->name;
    if (!files.MoveFile(destination, entry.kept_original)) {
      throw platform::FileError("Cannot create file \"" + destination +
                                "\": the file there cannot be set aside");
    }
  }
  log.Append(entry);
  write(destination);
  const std::optional<platform::FileStatus> status = files.StatFile(destination);
  if (!status) throw platform::FileError("Cannot write file \"" + destination + "\"");
  std::get<FileWritten>(log.Entries().back()).stamp = FileStamp{status->size, status->write_time};
}

// An installation over an earlier one for the same IDE: each file of the
// earlier installation that this run replaced, unchanged since, was set aside
// like any other file (so that a rollback brings it back). Once the run has
// ended well that copy is the installation's own, not the user's: the record
// points at the earlier record's kept original instead, and the copy goes. The
// installation is then the earlier one's entries that still apply followed by
// this run's. Where other installations wrote the file too, the layers above
// the earlier installation have taken over what it kept (HandOnCoveredFiles),
// and a file it shared with the layer below stays a layer of its own
// (archive/installations.h).
struct TakeOver {
  std::size_t entry;  // in this run's log
  const FileWritten* earlier;
};

std::vector<TakeOver> PlanTakeOver(const InstallLog& log, const InstallLog& earlier,
                                   const Installations& others, platform::FileSystem& files) {
  std::vector<TakeOver> plan;
  for (std::size_t i = 0; i < log.size(); ++i) {
    const auto* file = std::get_if<FileWritten>(&log.Entries()[i]);
    if (file == nullptr || !file->KeptAnOriginal()) continue;
    bool shared = false;
    for (const Installation& other : others) {
      shared = shared || other.log.LastWriteOf(file->path) != nullptr;
    }
    const FileWritten* before = earlier.LastWriteOf(file->path);
    // No layer lies above the earlier installation's file (HandOnCoveredFiles);
    // one that shared it with the layer below stays a layer of its own.
    const bool shares_below = shared && before != nullptr && !before->KeptAnOriginal();
    const std::optional<platform::FileStatus> kept = files.StatFile(file->kept_original);
    if (!shares_below && before != nullptr && before->stamp && kept &&
        FileStamp{kept->size, kept->write_time} == *before->stamp) {
      plan.push_back(TakeOver{i, before});
    }
  }
  return plan;
}

// The record with this run's installation as the newest, beside the other
// IDEs' installations; `log` becomes this installation's entries.
void SaveRecordOverEarlier(InstallLog& log, Installations installations,
                           const InstallRequest& request, const InstallServices& services,
                           const std::vector<ide::SearchPathChange>& found_in_place,
                           Journal& journal) {
  platform::FileSystem& files = services.files;
  platform::Registry& registry = services.registry;
  const std::optional<std::size_t> same_ide = FindInstallation(installations, request.target);
  InstallLog earlier;
  std::vector<std::string> covered_copies;
  if (same_ide) {
    covered_copies = HandOnCoveredFiles(installations, *same_ide);
    earlier = std::move(installations[*same_ide].log);
    installations.erase(installations.begin() + static_cast<std::ptrdiff_t>(*same_ide));
  }
  const std::vector<TakeOver> plan = PlanTakeOver(log, earlier, installations, files);
  InstallLog merged;
  for (const LogEntry& entry : earlier.Entries()) {
    bool taken_over = false;
    for (const TakeOver& take : plan) {
      taken_over = taken_over || std::get_if<FileWritten>(&entry) == take.earlier;
    }
    if (!taken_over) merged.Append(entry);
  }
  InstallLog repointed = log;
  for (const TakeOver& take : plan) {
    auto& file = std::get<FileWritten>(repointed.Entries()[take.entry]);
    file.kept_original = take.earlier->kept_original;
    file.original_path = take.earlier->original_path;
  }
  std::vector<std::string> copies = ShareIdenticalFiles(repointed, installations, files);
  copies.insert(copies.end(), covered_copies.begin(), covered_copies.end());
  for (const LogEntry& entry : repointed.Entries()) merged.Append(entry);
  // Joined through the run's journal: a run ended before it settles takes
  // the join back with its other changes.
  const std::vector<std::string> counted_copies = JoinSharedEntries(
      services.registry, HolderId{request.directories.install.path, IdeIdentity(request.target)},
      merged, repointed, found_in_place);
  installations.push_back(
      Installation{IdeIdentity(request.target), request.package_description, std::move(merged)});
  SaveNotedInstallRecord(installations, request.directories.install.path, files, registry);
  // The run's outcome stands: a process ended from here on leaves it in place.
  journal.Settle();

  // Only once the record stands: a failure before it rolls back over `log`.
  for (const TakeOver& take : plan) {
    copies.push_back(std::get<FileWritten>(log.Entries()[take.entry]).kept_original);
  }
  copies.insert(copies.end(), counted_copies.begin(), counted_copies.end());
  for (const std::string& copy : copies) {
    files.SetAttributes(copy, false, false);
    files.DeleteFile(copy);
  }
  log = std::move(repointed);
}

// A folder line's other path lists (C++ include and library paths, Browsing
// Path, Debug DCU Path): the directory goes onto each list the IDE keeps for
// the line's platform, each change logged. When one changed, the IDE is told
// to write its command-line build settings again at its next start, so that
// builds outside the IDE see the folder too.
void ExtendPathLists(const InstallRequest& request, const InstallServices& services,
                     const LineDecision& decision, const std::string& directory) {
  const ide::TargetIde& target = request.target;
  bool changed = false;
  for (const ide::PathList list : decision.path_lists) {
    for (const ide::LibraryTarget& where :
         ide::PathListTargetsFor(target.product_key, target.version_key, decision.platform, list)) {
      if (auto change = ide::UpdatePathList(services.registry, where, directory,
                                            request.search_path_ahead_of)) {
        changed = changed || change->stored;
        request.log.Append(*change);
      }
    }
  }
  if (!changed) return;
  if (const auto trigger = ide::EnvOptionsTriggerFor(target.product_key, target.version_key)) {
    if (auto change = ide::SetEnvOptionsTrigger(services.registry, *trigger)) {
      request.log.Append(*change);
    }
  }
}

// Installs one entry whose line belongs to the chosen product and version. A
// runtime package is written like any file but not entered into the IDE. A
// search-path entry that the run needed and found in place goes into
// `found_in_place`, so that the installation counts among its holders.
// `decoded` is the entry's bytes when they were decoded whole; otherwise
// `write` decodes them to the file.
void InstallEntry(const InstallRequest& request, const InstallServices& services,
                  std::string_view line, const LineDecision& decision, const lh5::Bytes& decoded,
                  const EntryWrite& write, std::vector<ide::SearchPathChange>& found_in_place) {
  const std::string& destination = decision.destination;
  const std::string directory = DirectoryPart(destination);
  const ide::TargetIde& target = request.target;

  // A version whose 64-bit IDE is not there (12.0 to 12.2) gets no list for it.
  const bool no_list = decision.platform == ide::Platform::Win64 && target.ide64_missing;
  if (IsPackageLine(destination) && request.register_packages && !no_list &&
      EntersIdePackages(PackageKindOf(line, decoded))) {
    ide::PackageChange change;
    try {
      ide::RegisterPackage(services.registry, target.product_key, target.version_key,
                           request.package_description, destination, change, decision.platform);
    } catch (...) {
      request.log.Append(change);  // what was done before the failure is undone too
      throw;
    }
    // An IDE that loads no packages of the line's platform keeps its list.
    if (!change.key.empty()) request.log.Append(change);
  }
  CreateMissingDirectories(directory, services.files, request.log);

  if (IsSearchPathLine(destination)) {
    if (auto change =
            ide::UpdateSearchPath(services.registry, target.product_key, target.version_key,
                                  directory, decision.platform, request.search_path_ahead_of)) {
      request.log.Append(*change);
    } else if (auto library = ide::LibraryTargetFor(target.product_key, target.version_key,
                                                    decision.platform)) {
      found_in_place.push_back(
          ide::SearchPathChange{library->key, library->value_name, false, {}, {}, directory});
    }
    return;
  }
  if (decision.kind == LineKind::PathLists) {
    ExtendPathLists(request, services, decision, directory);
    return;
  }
  WriteEntryFile(destination, write, services.files, request.log);
}

// Passes the decoded bytes on to the file, the checksum taken on the way.
class CheckedFileSink : public lh5::ByteSink {
 public:
  explicit CheckedFileSink(platform::FileWriter& file) : file_(file) {}
  void Write(const std::uint8_t* data, std::size_t size) override {
    crc_.Update(data, size);
    file_.Write(data, size);
  }
  std::uint32_t Checksum() const { return crc_.Value(); }

 private:
  platform::FileWriter& file_;
  Crc32 crc_;
};

// Decodes the block in pieces straight to the destination. Bytes that do
// not give the line's checksum fail the run, whose rollback takes the file.
void DecodeToFile(DataFileStream& data, const EntryBlock& block, std::string_view line,
                  std::size_t line_number, platform::FileSystem& files,
                  const std::string& destination) {
  const std::unique_ptr<platform::FileWriter> file = files.OpenWrite(destination);
  CheckedFileSink sink(*file);
  DataFileStream::BlockSource source(data, block);
  lh5::DecodeStream(source, sink);
  file->Close();
  CheckEntryChecksum(line, line_number, sink.Checksum());
}

// Whether the entry is decoded whole: a small one, or a package whose kind
// its own bytes may tell.
bool DecodedWhole(std::size_t stated_size, const LineDecision& decision) {
  return stated_size <= kWholeEntryBytes || IsPackageLine(decision.destination);
}

// How far a run got, for the handler of its failure.
struct RunState {
  RunOutcome outcome;
  Listing listing;
  std::size_t line_number = 0;  // the listing line in hand, from 1; 0 outside the walk
  std::string_view line;        // its text, in `listing`
  bool rolled_back = false;     // the cancel's rollback has run
  bool log_saved = false;       // inst.log was written (the record comes after it)
};

// Steps from clearing the cancel flag to saving inst.log: every failure in
// here is a failure of the run.
void Run(const InstallRequest& request, const InstallServices& services, Journal& journal,
         RunState& state) {
  RunOutcome& outcome = state.outcome;
  request.cancel.set = false;
  request.log.Clear();
  // A damaged or missing earlier record is no earlier installation, nor is
  // one that is not what this user's installation wrote.
  LoadedRecord earlier =
      LoadNotedInstallRecord(request.directories.install.path, services.files, services.registry);

  const std::unique_ptr<platform::FileReader> data =
      services.files.OpenRead(request.data_file.path);
  DataFileStream reader(*data);
  Listing& listing = state.listing = reader.OpenListing();
  const Directories directories{
      request.directories.install.path,       request.directories.windows.path,
      request.directories.system.path,        request.target.ide_root_dir,
      request.target.package_folders.bpl_dir, request.target.package_folders.dcp_dir};

  lh5::Bytes block_bytes;
  lh5::Bytes decoded;
  std::vector<ide::SearchPathChange> found_in_place;
  for (std::size_t i = 0; i < listing.size(); ++i) {
    if (request.cancel.set) break;
    const std::string_view line = listing.NextLine();
    const std::size_t line_number = i + 1;
    state.line_number = line_number;
    state.line = line;
    const EntryBlock block = reader.NextEntry(EntrySize(line, line_number), line_number);

    const LineDecision decision =
        DecideLine(line, directories, request.target.product_key, request.target.version_key);
    if (decision.verdict == LineDecision::Verdict::Stop) {
      ShowCannotParse(services.dialogs, decision.text);
      break;
    }
    if (decision.verdict == LineDecision::Verdict::Fail) {
      throw DataFileError("listing line " + std::to_string(line_number) + ": " + decision.text);
    }
    if (decision.verdict == LineDecision::Verdict::PassOver) continue;

    try {
      if (DecodedWhole(reader.StatedDecodedSize(block), decision)) {
        reader.ReadBlock(block, block_bytes);
        DecodeBlock(block_bytes.data(), block_bytes.size(), decoded);
        // Damaged bytes are never written: the check comes before any change.
        CheckEntryChecksum(line, line_number, decoded);
        InstallEntry(
            request, services, line, decision, decoded,
            [&](const std::string& destination) { services.files.WriteFile(destination, decoded); },
            found_in_place);
      } else {
        decoded.clear();
        InstallEntry(
            request, services, line, decision, decoded,
            [&](const std::string& destination) {
              DecodeToFile(reader, block, line, line_number, services.files, destination);
            },
            found_in_place);
      }
    } catch (const ChecksumError&) {
      throw;  // it names the line already, and its checksums go on typed
    } catch (const platform::FileError& failure) {
      throw platform::FileError(
          "listing line " + std::to_string(line_number) + ": " + failure.what(), failure.cause());
    } catch (const std::exception& failure) {
      // The cause names the entry, as a failure to read its listing line does.
      throw std::runtime_error("listing line " + std::to_string(line_number) + ": " +
                               FailureText(failure));
    }
    request.progress.SetPosition(ProgressAfterLine(i, listing.size()));
    if (request.message_pump == MessagePump::kPauseAfterLine) {
      PumpMessages(services.desktop);
    } else {
      services.desktop.ProcessMessages();
    }
  }

  state.line_number = 0;
  outcome.cancelled = request.cancel.set;
  request.progress.SetPosition(outcome.cancelled ? 0 : 100);
  if (outcome.cancelled) {
    outcome.rollback = Rollback(request.log, services.files, services.registry);
    state.rolled_back = true;
  }
  SaveInstallLog(request.log, request.directories.install.path, services.files);
  state.log_saved = true;
  if (!outcome.cancelled) {
    SaveRecordOverEarlier(request.log, std::move(earlier.installations), request, services,
                          found_in_place, journal);
  }
  journal.Settle();
}

}  // namespace

void CreateMissingDirectories(const std::string& directory, platform::FileSystem& files,
                              InstallLog& log) {
  const std::string walked = directory + "\\";
  if (walked.size() < 5) return;
  for (const std::string& level : platform::BackslashPrefixes(walked)) {
    if (files.DirectoryExists(level)) continue;
    files.CreateDirectory(level);  // a level that was not made surfaces when the file is written
    log.Append(DirectoryCreated{level});
  }
}

void PumpMessages(platform::Desktop& desktop) {
  const std::uint32_t start = desktop.TickCount();
  while (true) {
    desktop.ProcessMessages();
    const std::uint32_t now = desktop.TickCount();
    if (now < start || now - start >= kPumpMilliseconds) return;
    // Between messages the processor idles instead of polling.
    desktop.WaitForMessages(kPumpMilliseconds - (now - start));
  }
}

namespace {

// A failure's words without the "listing line N: " that the walk put before them.
std::string WithoutLinePrefix(const std::string& cause, std::size_t line_number) {
  const std::string prefix = "listing line " + std::to_string(line_number) + ": ";
  return line_number != 0 && cause.rfind(prefix, 0) == 0 ? cause.substr(prefix.size()) : cause;
}

}  // namespace

RunOutcome RunInstallation(const InstallRequest& request, const InstallServices& raw_services) {
  // Every change goes through the journal (archive/journal.h); the run
  // settles it once its outcome stands, and the copies it made go after that.
  Journal journal(raw_services.files, request.directories.install.path + kJournalFileName,
                  &raw_services.registry);
  JournalingFileSystem files(raw_services.files, journal);
  JournalingRegistry registry(raw_services.registry, journal);
  const InstallServices services{files, registry, raw_services.desktop, raw_services.dialogs};
  RunState state;
  std::string cause;
  std::optional<ChecksumMismatch> checksum;
  std::optional<std::string> access_denied;
  try {
    Run(request, services, journal, state);
    files.DeleteCopies();
    return state.outcome;
  } catch (const ChecksumError& failure) {
    cause = failure.what();
    checksum = failure.mismatch();
  } catch (const platform::FileError& failure) {
    cause = failure.what();
    if (failure.cause() == platform::FileError::Cause::AccessDenied) {
      access_denied = WithoutLinePrefix(cause, state.line_number);
    }
  } catch (const std::exception& failure) {
    cause = FailureText(failure);
  } catch (...) {
    cause = "unknown failure";
  }
  // Over the log as it stands: it may end with the entry whose file could not
  // be written. After a cancel's rollback (saving inst.log failed) everything
  // is undone already, and a second walk would delete the originals it has
  // put back.
  UndoReport rollback = state.rolled_back
                            ? std::move(state.outcome.rollback)
                            : Rollback(request.log, services.files, services.registry);
  // A failed run leaves no inst.log: one saved before the record failed goes.
  if (state.log_saved) {
    services.files.DeleteFile(request.directories.install.path + kInstallLogFileName);
  }
  journal.Settle();
  files.DeleteCopies();
  std::optional<FailedLine> line;
  if (state.line_number != 0) line = FailedLine{state.line_number, std::string(state.line)};
  throw InstallationError(cause, std::move(rollback), std::move(line), std::move(checksum),
                          std::move(access_denied));
}

}  // namespace archive

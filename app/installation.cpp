/*
 * Checks or makes the install directory, takes out earlier installations, runs the engine and
 * enters the result in the installed-programs list. Choose stores the directory and IDE that
 * Folders, the removals, the locks and Install read, so it comes before them; HeldElsewhere and
 * Install also need the settings from Configure. The install log passed to the engine is read
 * again by EnterInstallation to work out the installed size. An engine failure ends up in the
 * outcome, while a file or registry error of the entry step leaves the installation standing and
 * is only reported with it.
 */
#include "app/installation.h"

#include <cctype>
#include <cstdint>
#include <utility>

#include "app/install_directory.h"
#include "app/programs_entry.h"
#include "app/removal.h"
#include "archive/install_record.h"
#include "archive/installations.h"
#include "archive/journal.h"
#include "archive/record_check.h"
#include "archive/runs_in_progress.h"

namespace app {

namespace {

// Whether version `a` is older than `b`, compared number by number ("2.4.10"
// after "2.4.9"); an unknown version is older than none.
bool IsOlderVersion(const std::string& a, const std::string& b) {
  // With either version unknown there is nothing to compare; false makes Install treat this
  // version as not older than the one beside it.
  if (a.empty() || b.empty()) return false;
  std::size_t i = 0, j = 0;
  // Runs until both texts are used up, a missing part counting as 0: "2.4" against "2.4.0" finds
  // no difference and ends in false, "2.4" against "2.4.1" ends with 0 < 1 and gives true.
  while (i < a.size() || j < b.size()) {
    unsigned long x = 0, y = 0;
    // Parts are built up as numbers, so "10" ranks above "9", which a text comparison would
    // reverse. The cast is needed because isdigit is undefined for negative char values.
    for (; i < a.size() && a[i] != '.'; ++i)
      x = x * 10 + (std::isdigit(static_cast<unsigned char>(a[i])) ? a[i] - '0' : 0);
    for (; j < b.size() && b[j] != '.'; ++j)
      y = y * 10 + (std::isdigit(static_cast<unsigned char>(b[j])) ? b[j] - '0' : 0);
    // The first part that differs decides, whatever follows: "2.5.0" is not older than "2.4.9",
    // since 5 < 4 is false.
    if (x != y) return x < y;
    // Steps over the dot. At the end of a text the index goes one past its size or further, which
    // the < tests above allow for.
    ++i;
    ++j;
  }
  return false;
}

}  // namespace

// Only a reference is kept, so the services must outlive this object.
Installation::Installation(const AppServices& services) : services_(services) {}

void Installation::Configure(InstallationSettings settings) {
  settings_ = std::move(settings);
  // The size of the installed-programs entry is summed from this log, so entries of an earlier run
  // must not stay in it.
  log_.Clear();
}

DirectoryCheck Installation::PrepareDirectory(const std::string& directory,
                                              const std::function<bool()>& agree_to_create) {
  // Invalid is the starting answer, so a verdict that is neither Usable nor AccessDenied returns
  // it without a branch of its own. The denied level is cleared so that it cannot belong to a
  // directory checked before.
  directory_check_ = DirectoryCheck::Invalid;
  denied_level_.clear();
  const DirectoryUse use = CheckInstallDirectory(services_.files, directory);
  if (use.verdict == DirectoryUse::Verdict::AccessDenied) {
    directory_check_ = DirectoryCheck::AccessDenied;
    denied_level_ = use.denied_level;
  }
  if (use.verdict != DirectoryUse::Verdict::Usable) return directory_check_;
  if (!services_.files.DirectoryExists(directory)) {
    // Set before the question, so that LastDirectoryCheck already gives the right answer if the
    // user says no.
    directory_check_ = DirectoryCheck::Refused;
    if (!agree_to_create()) return directory_check_;
    // Levels are added to those of earlier calls, not put in their place: after two directories
    // were tried, RemoveCreatedDirectories still knows the levels made for both.
    for (std::string& level : CreateDirectoryWithParents(services_.files, directory)) {
      created_directories_.push_back(std::move(level));
    }
    // A creation that failed is not reported here: the engine's first write says so.
    if (listener_ && services_.files.DirectoryExists(directory)) {
      listener_->DirectoryMade(directory);
    }
  }
  directory_check_ = DirectoryCheck::Ready;
  return directory_check_;
}

void Installation::Choose(InstallationChoice choice) {
  choice_ = std::move(choice);
  // The listener gets the member, because the parameter has been moved from by now.
  if (listener_) listener_->Starting(choice_);
}

archive::RecordFolders Installation::Folders() const {
  const ide::TargetIde& target = choice_.target;
  return {choice_.directory,
          services_.environment.WindowsDirectory(),
          services_.environment.SystemDirectory(),
          {target.ide_root_dir, target.package_folders.bpl_dir, target.package_folders.dcp_dir}};
}

bool Installation::HoldsEarlier() const {
  // A record that cannot be loaded counts as holding no earlier installation, just as a missing
  // one does.
  const archive::LoadedRecord record =
      archive::LoadRecordForUninstall(Folders(), services_.files, services_.registry);
  return record.status == archive::LoadedRecord::Status::Loaded &&
         archive::FindInstallation(record.installations, choice_.target);
}

std::optional<archive::UndoReport> Installation::RecoverInterruptedRun() {
  return archive::RecoverInterruptedRun(Folders(), services_.files, services_.registry);
}

archive::UndoReport Installation::RemoveEarlier(archive::ProgressSink& progress) {
  const ide::TargetIde& target = choice_.target;
  // The predicate limits the removal to the chosen IDE; installations for other IDEs in the same
  // record are not selected. It captures a reference into choice_, which outlives the request.
  const archive::UninstallRequest request{choice_.directory,
                                          progress,
                                          {},
                                          [&target](const archive::Installation& installation) {
                                            return archive::IsInstallationFor(installation, target);
                                          },
                                          Folders()};
  archive::UninstallResult result = TakeOutInstallations(services_, request);
  // This step works on the report too, so it has to come before the report is moved out.
  if (!result.installations_remain) {
    DeleteProgramCopy(services_.files, choice_.directory, result.report);
  }
  // A member of a local object is not moved on return by itself; without std::move the report
  // would be copied.
  return std::move(result.report);
}

std::optional<EntryElsewhere> Installation::HeldElsewhere() const {
  return FindEntryElsewhere(services_.registry,
                            ProgramsEntryId{settings_.package_description, choice_.directory,
                                            archive::IdeIdentity(choice_.target)});
}

archive::UndoReport Installation::RemoveElsewhere(const EntryElsewhere& elsewhere,
                                                  archive::ProgressSink& progress) {
  const ide::TargetIde& target = choice_.target;
  archive::RecordFolders folders = Folders();
  // Folders() describes the chosen directory, so only the install directory is exchanged. The
  // other folders still fit, because the removal is for the same IDE.
  folders.install_dir = elsewhere.install_dir;
  const archive::UninstallRequest request{elsewhere.install_dir,
                                          progress,
                                          {},
                                          [&target](const archive::Installation& installation) {
                                            return archive::IsInstallationFor(installation, target);
                                          },
                                          folders};
  archive::UninstallResult result = TakeOutInstallations(services_, request);
  // An uninstall that could not be done is told as one stayed item for the whole directory, and
  // the program copy is not touched. The copy goes only after a finished uninstall that left no
  // installation in the record.
  if (!result.Done()) {
    result.report.stayed.push_back({elsewhere.install_dir,
                                    archive::StayedItem::Reason::RecordUnusable,
                                    "its record cannot be read, so nothing was removed"});
  } else if (!result.installations_remain) {
    DeleteProgramCopy(services_.files, elsewhere.install_dir, result.report);
  }
  return std::move(result.report);
}

const InstallationOutcome& Installation::Install(bool register_packages,
                                                 archive::ProgressSink& progress) {
  register_packages_ = register_packages;
  // The last field names the directory of the installation beside this one, or is empty. Version
  // 2.5 beside 2.4 passes it, and so does an equal or unknown version; 2.3 beside 2.4 passes an
  // empty text, so that the older version does not go ahead.
  const archive::InstallRequest request{
      log_,
      archive::DataFilePath(settings_.data_file_path),
      choice_.target,
      {archive::InstallDir(choice_.directory), archive::WindowsDir(settings_.windows_dir),
       archive::SystemDir(settings_.system_dir)},
      progress,
      register_packages,
      settings_.package_description,
      cancel_,
      settings_.message_pump,
      beside_ && !IsOlderVersion(settings_.version, beside_->version) ? beside_->install_dir
                                                                      : std::string()};
  const archive::InstallServices engine_services{services_.files, services_.registry,
                                                 services_.desktop, services_.dialogs};
  archive::RunOutcome run;
  try {
    // Only InstallationError is turned into an outcome; with any other exception outcome_ keeps
    // the value it had before the call.
    run = archive::RunInstallation(request, engine_services);
  } catch (const archive::InstallationError& error) {
    outcome_ = outcome::Failed{error};
    return outcome_;
  }
  // The engine reads the flag after its last line, so a cancel that came in
  // during the run has always stopped it.
  if (cancel_.set || run.cancelled) {
    outcome_ = outcome::Cancelled{std::move(run.rollback)};
  } else {
    // The entry is made on this branch alone, so a cancelled or failed run leaves none. If making
    // it fails, the outcome is still Installed, with the reason inside.
    outcome_ = outcome::Installed{EnterInstallation()};
  }
  return outcome_;
}

void Installation::Announce() const {
  if (listener_) listener_->Ended(*this);
}

void Installation::RemoveCreatedDirectories() {
  // The app:: is needed: inside this method the plain name finds the method itself, which hides
  // the free function. Clearing the list afterwards keeps a second call from trying the same
  // levels again.
  app::RemoveCreatedDirectories(services_.files, created_directories_);
  created_directories_.clear();
}

// The program copy that can take the installation out again, and its entry in
// the installed-programs list; what went wrong, if anything. An installation
// of the older form that this one took over leaves its entry, which named no
// IDE.
std::optional<std::string> Installation::EnterInstallation() {
  const std::string& directory = choice_.directory;
  std::uint64_t size = 0;
  // Only written files that carry a stamp count. Two files of 1000 and 500 bytes and a program
  // copy of 200 bytes give an entry size of 1700.
  for (const archive::LogEntry& entry : log_.Entries()) {
    const auto* file = std::get_if<archive::FileWritten>(&entry);
    if (file != nullptr && file->stamp) size += file->stamp->size;
  }
  const ProgramsEntryId id{settings_.package_description, directory,
                           archive::IdeIdentity(choice_.target)};
  const std::string ide_name = choice_.ide_name.empty() ? id.ide : choice_.ide_name;
  try {
    // The copy comes before the entry: if copying throws, no entry is written for a program that
    // is not there.
    CopyUninstaller(services_.files, services_.environment.ProgramPath(), directory);
    // The directory ends with a backslash, so the file name can be appended directly. Without an
    // answer from StatFile the size stays that of the installed files.
    if (const auto copy = services_.files.StatFile(directory + kUninstallerFileName)) {
      size += copy->size;
    }
    // Two versions side by side are told apart by their versions.
    const auto named = [&](const std::string& version) {
      const std::string& title = settings_.package_description;
      // The version joins the title only for a side-by-side installation: title "Lib" with version
      // "2.5" becomes "Lib 2.5", otherwise it stays "Lib".
      return ProgramsDisplayName(beside_ && !version.empty() ? title + " " + version : title,
                                 ide_name);
    };
    WriteProgramsEntry(services_.registry, {id, named(settings_.version), settings_.version,
                                            settings_.publisher, size});
    if (beside_) {
      // The other entry is found by its own directory under the same title and IDE. With no known
      // version it keeps the plain title.
      RenameProgramsEntry(services_.registry, {id.title, beside_->install_dir, id.ide},
                          named(beside_->version));
    }
    // The id without title and IDE is that of the older form's entry. It must stay while the
    // record still holds an installation without an IDE, because it stands for that one.
    if (!HoldsOlderFormInstallation()) {
      RemoveProgramsEntry(services_.registry, ProgramsEntryId{{}, directory, {}});
    }
  } catch (const platform::FileError& error) {
    // What was done before the error stays: a program copy already made, for example, is not taken
    // back when the registry refuses the entry.
    return std::string(error.what());
  } catch (const platform::RegistryError& error) {
    return std::string(error.what());
  }
  return std::nullopt;
}

bool Installation::HoldRunLocks() {
  // Locks taken for an earlier choice of directory or IDE are let go before the new ones are
  // tried.
  run_locks_.clear();
  if (!services_.run_locks) return true;
  for (const std::string& name : {archive::FolderLockName(choice_.directory),
                                  archive::IdeLockName(archive::IdeIdentity(choice_.target))}) {
    std::unique_ptr<platform::HeldLock> held = services_.run_locks->TryTake(name);
    if (!held) {
      // When the folder's lock was taken but the IDE's is held elsewhere, the first is given back,
      // so that a refused run does not block others.
      run_locks_.clear();
      return false;
    }
    run_locks_.push_back(std::move(held));
  }
  return true;
}

bool Installation::HoldsOlderFormInstallation() const {
  const archive::LoadedRecord record =
      archive::LoadInstallRecord(choice_.directory, services_.files);
  for (const archive::Installation& installation : record.installations) {
    // One installation without an IDE is enough; a record that yields no installations gives
    // false.
    if (installation.ide.empty()) return true;
  }
  return false;
}

}  // namespace app

/*
 * Keeps one registry value per install directory, written by EnterRunInProgress, read back and
 * classified by ListedRunOf and deleted by LeaveRunInProgress. The last two find the value through
 * ListedName, so a directory spelled differently still reaches its entry. RecoverRunsInProgress
 * walks the list at start-up, takes each directory's lock when it is given locks, has the run put
 * back and then drops the entry. Registry exceptions are caught here rather than passed on, so a
 * caller sees a missing entry or an empty list instead.
 */
#include "archive/runs_in_progress.h"

#include <charconv>
#include <exception>

#include "archive/journal.h"
#include "platform/windows_path.h"

namespace archive {

using platform::RootKey;

namespace {

constexpr const char* kSealTag = "sealed";

std::string SealText(const JournalSeal& seal) {
  return std::string(kSealTag) + "\t" + std::to_string(seal.size) + "\t" + seal.digest + "\t" +
         std::to_string(seal.undone);
}

// The whole text must be digits: from_chars stops at the first other character, so "12x" ends
// early and fails the comparison with the end. A sign, an empty text or a number beyond 64 bits
// fails too.
bool ParseCount(std::string_view text, std::uint64_t& number) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// Accepts just what SealText writes: three tabs, hence four fields. Empty fields are kept by the
// split, so a doubled tab changes the count and the text is refused.
std::optional<JournalSeal> ParseSeal(const std::string& text) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = text.find('\t', start);
    // At the last field tab is npos, and substr cuts the oversized length down to the rest of the
    // text.
    fields.push_back(std::string_view(text).substr(start, tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  JournalSeal seal;
  if (fields.size() != 4 || fields[0] != kSealTag || fields[2].size() != 64 ||
      !ParseCount(fields[1], seal.size) || !ParseCount(fields[3], seal.undone)) {
    return std::nullopt;
  }
  seal.digest = std::string(fields[2]);
  return seal;
}

// The name under which the list holds the directory: a run may have spelled
// it otherwise than the caller.
std::optional<std::string> ListedName(platform::Registry& registry,
                                      const std::string& install_dir) {
  const std::optional<std::vector<std::string>> wanted = CanonicalPath(install_dir);
  for (const std::string& name : RunsInProgress(registry)) {
    // "C:/Apps/" finds an entry "c:\apps\" by its canonical form. Without the test of wanted, two
    // paths that both have no canonical form would compare equal; those match only when spelled
    // identically.
    if (name == install_dir || (wanted && CanonicalPath(name) == wanted)) return name;
  }
  return std::nullopt;
}

}  // namespace

ListedRun ListedRunOf(platform::Registry& registry, const std::string& install_dir) {
  ListedRun listed;
  try {
    const std::optional<std::string> name = ListedName(registry, install_dir);
    if (!name) return listed;
    const platform::RegistryValue value =
        registry.ReadValue(RootKey::CurrentUser, kRunsInProgressKey, *name);
    // Damaged holds until the text proves to be something better, so a value that is not text, or
    // a cut-off seal such as "sealed" with one number, ends up here.
    listed.kind = ListedRun::Kind::Damaged;
    listed.name = *name;
    if (!value.IsText()) return listed;
    if (const std::optional<JournalSeal> seal = ParseSeal(value.text)) {
      listed.kind = ListedRun::Kind::Sealed;
      listed.seal = *seal;
    } else if (value.text.rfind(kSealTag, 0) != 0) {
      listed.kind = ListedRun::Kind::OlderForm;
    }
  } catch (const std::exception&) {
    // An unreadable registry counts as no entry, which vouches for no journal.
    listed.kind = ListedRun::Kind::NotListed;
  }
  return listed;
}

void EnterRunInProgress(platform::Registry& registry, const std::string& install_dir,
                        const JournalSeal& seal) {
  try {
    registry.CreateKey(RootKey::CurrentUser, kRunsInProgressKey);
    registry.WriteString(RootKey::CurrentUser, kRunsInProgressKey, install_dir, SealText(seal));
  } catch (const std::exception&) {
    // Without the entry only the next run into that directory, or its
    // uninstall, finds the journal.
    LeaveRunInProgress(registry, install_dir);
  }
}

void LeaveRunInProgress(platform::Registry& registry, const std::string& install_dir) {
  try {
    std::string level = kRunsInProgressKey;
    if (registry.KeyExists(RootKey::CurrentUser, kRunsInProgressKey)) {
      const std::optional<std::string> name = ListedName(registry, install_dir);
      // Deletes under the spelling in the list, which may differ from the caller's.
      if (name) registry.DeleteValue(RootKey::CurrentUser, kRunsInProgressKey, *name);
    } else {
      // An earlier call ended before the levels above were gone.
      level.erase(level.rfind('\\'));
      if (!registry.KeyExists(RootKey::CurrentUser, level)) return;
    }
    // Deepest level first; a level that holds anything else stops it.
    while (!level.empty() && registry.DeleteEmptyKey(RootKey::CurrentUser, level)) {
      // The path shrinks from "\Software\KVL Installer\Runs in progress" to "\Software\KVL
      // Installer", "\Software" and then the empty string, which ends the loop before the root key
      // itself.
      level.erase(level.rfind('\\'));
    }
  } catch (const std::exception&) {
    // What stays is found again, and passed over, at the next start.
  }
}

std::vector<std::string> RunsInProgress(platform::Registry& registry) {
  try {
    return registry.ValueNames(RootKey::CurrentUser, kRunsInProgressKey);
  } catch (const std::exception&) {
    return {};
  }
}

std::string FolderLockName(const std::string& install_dir) {
  std::string name = "folder ";
  if (const std::optional<std::vector<std::string>> canonical = CanonicalPath(install_dir)) {
    for (const std::string& segment : *canonical) name += segment + "\\";
  } else {
    name += install_dir;
  }
  return name;
}

std::string IdeLockName(const std::string& ide) { return "ide " + platform::LowerAscii(ide); }

std::vector<RecoveredRun> RecoverRunsInProgress(const RecordFolders& machine,
                                                platform::FileSystem& files,
                                                platform::Registry& registry,
                                                platform::RunLocks* locks) {
  std::vector<RecoveredRun> recovered;
  // The newest entry first: where two interrupted runs changed the same value,
  // the older one's journal holds the value from before both.
  std::vector<std::string> runs = RunsInProgress(registry);
  // Walks a copy of the names, so deleting entries inside the loop does not disturb it.
  for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
    const std::string& install_dir = *it;
    std::unique_ptr<platform::HeldLock> held;
    if (locks) {
      held = locks->TryTake(FolderLockName(install_dir));
      if (!held) continue;  // its run is still going
    }
    std::optional<UndoReport> report;
    try {
      RecordFolders folders = machine;
      folders.install_dir = install_dir;
      report = RecoverInterruptedRun(folders, files, registry);
    } catch (const std::exception& failure) {
      report = UndoReport{};
      report->stayed.push_back(StayedItem{install_dir + kJournalFileName,
                                          StayedItem::Reason::StepFailed, failure.what()});
    }
    // Done even after a failed recovery, and while the lock is still held: it is released only at
    // the end of this pass.
    LeaveRunInProgress(registry, install_dir);
    if (report) recovered.push_back(RecoveredRun{install_dir, std::move(*report)});
  }
  return recovered;
}

}  // namespace archive

/*
 * Decides whether an install record or a journal stays within the folders and registry keys of its
 * installation, before anything is replayed from it. BoundsOf collects what is allowed from the
 * given folders and the detected IDEs; each path or key is then split into lower-case segments and
 * must begin with an allowed list of segments. A check returns the text of the first problem, and
 * nullopt means that none was found. The second half keeps a SHA-256 digest of each record in the
 * current user's registry, under the install folder's canonical name. LoadRecordForUninstall joins
 * both: digest first, then bounds.
 */
#include "archive/record_check.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "archive/overloaded.h"
#include "archive/sha256.h"
#include "archive/shared_entries.h"
#include "ide/detection.h"
#include "ide/ide_keys.h"
#include "ide/registry_updates.h"
#include "platform/windows_path.h"

namespace archive {
namespace {

using Segments = std::vector<std::string>;

bool HasControlCharacter(const std::string& text) {
  for (const char c : text) {
    // Where char is signed, a byte of 0x80 or more is negative and would count as below 32; the
    // cast lets non-ASCII names through.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) return true;
  }
  return false;
}

// Compares whole segments, so "c:\app" is the head of "c:\app\lib" but not of "c:\apple". A path
// is its own head. An empty head fits everything, so an empty list must never get into the bounds.
bool StartsWith(const Segments& whole, const Segments& head) {
  if (head.size() > whole.size()) return false;
  for (std::size_t i = 0; i < head.size(); ++i) {
    if (whole[i] != head[i]) return false;
  }
  return true;
}

// Registry key names ignore case, so levels are compared in lower case; only ASCII letters are
// folded.
Segments KeyLevels(const std::string& key) {
  Segments levels;
  for (const std::string& level : platform::SplitKeyPath(key)) {
    levels.push_back(platform::LowerAscii(level));
  }
  return levels;
}

// What one installation may touch.
struct Bounds {
  std::vector<Segments> folders;
  std::vector<Segments> keys;

  // A folder that CanonicalPath refuses is left out, which narrows the bounds: paths in it are
  // then reported as lying outside.
  void AddFolder(const std::string& folder) {
    if (folder.empty()) return;
    if (std::optional<Segments> canonical = CanonicalPath(folder)) folders.push_back(*canonical);
  }
  // An empty key is skipped, so callers may pass on a key that a product does not have.
  void AddKey(const std::string& key) {
    if (!key.empty()) keys.push_back(KeyLevels(key));
  }
  // The product's keys are allowed whether or not the IDE was found; its folders are known only
  // when detection found its root.
  void AddProduct(const ide::Product& product, const ide::DetectionResult& found) {
    AddKey(product.root_key);
    AddKey(product.search_path_key);
    AddKey(product.win64_library_key);
    for (const ide::Platform platform : {ide::Platform::Win32, ide::Platform::Win64}) {
      // No packages key for a platform becomes an empty string, which AddKey skips.
      AddKey(ide::PackagesKeyFor(product.product_key, product.version_key, platform)
                 .value_or(std::string()));
    }
    if (!found.root_found) return;
    AddFolder(found.root_directory);
    AddFolder(found.package_folders.bpl_dir);
    AddFolder(found.package_folders.dcp_dir);
  }
};

// The folder itself counts as lying in it. The same test serves registry keys, whose levels are
// segments too.
bool LiesIn(const Segments& path, const std::vector<Segments>& folders) {
  for (const Segments& folder : folders) {
    if (StartsWith(path, folder)) return true;
  }
  return false;
}

// A created directory level may also be a parent of a folder.
bool IsParentOfOne(const Segments& path, const std::vector<Segments>& folders) {
  // The arguments are swapped against LiesIn: with "c:\ide\lib" allowed, "c:\ide" passes here
  // although it lies in no allowed folder.
  for (const Segments& folder : folders) {
    if (StartsWith(folder, path)) return true;
  }
  return false;
}

// An installation without an IDE name gets the bounds of every product in the table; one with a
// name gets only the products whose switch value equals it, case aside. The given folders are
// allowed in both cases.
Bounds BoundsOf(const Installation& installation, const RecordFolders& given,
                const ide::DetectionResults& found) {
  Bounds bounds;
  for (const std::string* folder : {&given.install_dir, &given.windows_dir, &given.system_dir}) {
    bounds.AddFolder(*folder);
  }
  for (const std::string& folder : given.ide) bounds.AddFolder(folder);
  const std::string ide = platform::LowerAscii(installation.ide);
  bool in_table = false;
  for (std::size_t i = 0; i < ide::kProducts.size(); ++i) {
    if (!ide.empty() && platform::LowerAscii(ide::SwitchValue(ide::kProducts[i])) != ide) continue;
    // Detection results are paired with products by index, so `found` must keep the order of
    // kProducts.
    bounds.AddProduct(ide::kProducts[i], found[i]);
    in_table = true;
  }
  if (in_table) return bounds;
  // An IDE chosen by /IDE= that the table does not hold: the keys are composed.
  for (const char* product_key : {"delphi", "builder"}) {
    // rfind with position 0 is a starts-with test. The rest of the name is the version key:
    // "delphi99" leaves "99". No detected folders are added on this route, only keys.
    if (ide.rfind(product_key, 0) != 0) continue;
    const std::string version_key = ide.substr(std::string(product_key).size());
    bounds.AddKey(ide::KnownPackagesKey(product_key, version_key));
    bounds.AddKey(ide::LibraryKey(product_key, version_key));
  }
  return bounds;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Returns the problem's text, so nullopt means that the path may be used. may_be_parent is meant
// for directories that were created on the way to an allowed folder; files must lie inside one.
std::optional<std::string> PathProblem(const std::string& path, const Bounds& bounds,
                                       bool may_be_parent) {
  const std::optional<Segments> canonical = CanonicalPath(path);
  if (!canonical) return Quoted(path) + " is not a plain full path";
  if (LiesIn(*canonical, bounds.folders)) return std::nullopt;
  if (may_be_parent && IsParentOfOne(*canonical, bounds.folders)) return std::nullopt;
  return Quoted(path) + " lies outside the installation's folders";
}

// Accepts the file's full path plus the suffix, alone or followed by a number of one to nine
// digits without a leading zero: 2 and 37 fit, 0 and 02 do not. Case is ignored, but the path must
// be spelled alike, since neither side is made canonical.
bool IsKeptOriginalName(const std::string& kept, const std::string& file) {
  const std::string lowered = platform::LowerAscii(kept);
  const std::string stem = platform::LowerAscii(file) + kKeptOriginalSuffix;
  // A shorter name compares unequal here, so the substr below always starts within the string.
  if (lowered.compare(0, stem.size(), stem) != 0) return false;
  const std::string number = lowered.substr(stem.size());
  if (number.empty()) return true;
  if (number[0] == '0' || number.size() > 9) return false;
  for (const char c : number) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::optional<std::string> FileProblem(const FileWritten& file, const Bounds& bounds) {
  if (std::optional<std::string> problem = PathProblem(file.path, bounds, false)) return problem;
  // Both fields empty means that no original was kept. If only one is set, the pair fails below: a
  // missing original path differs from the file's path, and a missing kept name lacks the stem.
  if (file.kept_original.empty() && file.original_path.empty()) return std::nullopt;
  // An original may only go back to the very file that replaced it, so a record cannot send it
  // elsewhere, even within the allowed folders.
  if (platform::LowerAscii(file.original_path) != platform::LowerAscii(file.path)) {
    return "the original of " + Quoted(file.path) + " would go back to " +
           Quoted(file.original_path);
  }
  if (!IsKeptOriginalName(file.kept_original, file.path)) {
    return Quoted(file.kept_original) + " is not the kept original of " + Quoted(file.path);
  }
  return PathProblem(file.kept_original, bounds, false);
}

std::optional<std::string> KeyProblem(const std::string& key, const std::string& name,
                                      const Bounds& bounds) {
  if (HasControlCharacter(key) || HasControlCharacter(name)) {
    return "a registry name holds a control character";
  }
  // Subkeys of an allowed key pass as well, while its parents do not. The value name is tested for
  // control characters only.
  if (LiesIn(KeyLevels(key), bounds.keys)) return std::nullopt;
  return "the key " + Quoted(key) + " is not one of the IDE's";
}

std::optional<std::string> EntryProblem(const LogEntry& entry, const Bounds& bounds) {
  // The visitor has one handler for each entry type and no catch-all, so a new type in LogEntry
  // does not compile until its check is written.
  return std::visit(Overloaded{
                        [&](const DirectoryCreated& directory) {
                          return PathProblem(directory.path, bounds, true);
                        },
                        [&](const FileWritten& file) { return FileProblem(file, bounds); },
                        [&](const ide::SearchPathChange& change) {
                          return KeyProblem(change.key, change.value_name, bounds);
                        },
                        [&](const ide::PackageChange& change) -> std::optional<std::string> {
                          if (auto problem = KeyProblem(change.key, change.value_name, bounds))
                            return problem;
                          // KeyProblem saw only the name of the changed value; a replaced value
                          // brings a second name from the record.
                          if (change.replaced && HasControlCharacter(change.replaced->name)) {
                            return "a registry name holds a control character";
                          }
                          // A created level lies on the way to the package key, or below it.
                          const Segments key = KeyLevels(change.key);
                          for (const std::string& created : change.created_keys) {
                            const Segments levels = KeyLevels(created);
                            // Parents are accepted only on the way to this entry's own key. If
                            // that key is a\b\c, then a\b passes, but a\x passes only when it lies
                            // in an allowed key.
                            if (HasControlCharacter(created) ||
                                !(StartsWith(key, levels) || LiesIn(levels, bounds.keys))) {
                              return "the created key " + Quoted(created) +
                                     " is not one of the IDE's";
                            }
                          }
                          return std::optional<std::string>();
                        },
                    },
                    entry);
}

// More lenient than KeyProblem, since making or dropping a key may concern any parent of any
// allowed key, not just the allowed keys and what lies below them.
std::optional<std::string> CreatedKeyProblem(const std::string& key, const Bounds& bounds) {
  const Segments levels = KeyLevels(key);
  if (!HasControlCharacter(key) &&
      (LiesIn(levels, bounds.keys) || IsParentOfOne(levels, bounds.keys))) {
    return std::nullopt;
  }
  return "the key " + Quoted(key) + " is not one of the IDE's";
}

// For lines that name two paths: both must lie inside the allowed folders, because a replay could
// touch either one, and neither may be a mere parent.
std::optional<std::string> PathsProblem(const std::string& first, const std::string& second,
                                        const Bounds& bounds) {
  if (std::optional<std::string> problem = PathProblem(first, bounds, false)) return problem;
  return PathProblem(second, bounds, false);
}

// A line the replay passes over (unreadable) needs no check.
std::optional<std::string> JournalEntryProblem(const JournalEntry& entry, const Bounds& bounds) {
  using Problem = std::optional<std::string>;
  // Only a directory being made may be a parent of an allowed folder. As in EntryProblem, a new
  // journal type needs its own handler before this compiles.
  return std::visit(Overloaded{
                        [&](const MakingDirectory& e) { return PathProblem(e.path, bounds, true); },
                        [&](const WritingNewFile& e) { return PathProblem(e.path, bounds, false); },
                        [&](const WroteFile& e) { return PathProblem(e.path, bounds, false); },
                        [&](const CopiedAside& e) { return PathsProblem(e.path, e.copy, bounds); },
                        [&](const Renaming& e) { return PathsProblem(e.from, e.to, bounds); },
                        [&](const MakingKey& e) { return CreatedKeyProblem(e.key, bounds); },
                        [&](const DroppingKey& e) { return CreatedKeyProblem(e.key, bounds); },
                        [&](const SettingValue& e) { return KeyProblem(e.key, e.name, bounds); },
                        [](const UnreadableLine&) { return Problem(); },
                    },
                    entry);
}

}  // namespace

// Gives one spelling to paths that differ in slashes or ASCII case: "C:/App/Lib" becomes "c:",
// "app", "lib". The result has at least the root segment, so as a bound it never fits every path.
// The work is on text alone and follows no links on the disk.
std::optional<Segments> CanonicalPath(const std::string& path) {
  if (HasControlCharacter(path)) return std::nullopt;
  std::string text = path;
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  // A path on the current drive ("\x") could be anywhere: it is refused.
  const std::optional<platform::PathRoot> root = platform::RootOf(text);
  if (!root || root->kind == platform::PathRoot::Kind::CurrentDrive) return std::nullopt;
  // The first segment is the root without its closing backslash: "c:",
  // "\\server\share".
  Segments canonical{platform::LowerAscii(root->text)};
  // Relies on the root's text ending in a backslash; a root kind without one would lose a
  // character of its name here.
  canonical.front().pop_back();
  const platform::CanonicalLevels levels =
      platform::CanonicalLevelsOf(std::string_view(text).substr(root->size));
  // A path that climbs above its root or has a nameless level is refused outright, not repaired,
  // so the comparison never works on a guess.
  if (levels.climbs_above_start || levels.has_nameless_level) return std::nullopt;
  for (const std::string& level : levels.levels) {
    // A colon behind the root would name an NTFS stream of a file ("a.txt:b") and not a plain
    // file.
    if (level.find(':') != std::string::npos) return std::nullopt;
    canonical.push_back(platform::LowerAscii(level));
  }
  return canonical;
}

// Detection runs once, but the bounds are built anew for each installation, so an entry of one is
// not excused by the IDE of another. An empty list has no problem.
std::optional<std::string> RecordOutsideItsInstallation(const Installations& installations,
                                                        const RecordFolders& folders,
                                                        platform::Registry& registry) {
  const ide::DetectionResults found = ide::DetectInstalledIdes(registry);
  for (const Installation& installation : installations) {
    // Tested before BoundsOf uses the name to select products or compose keys.
    if (HasControlCharacter(installation.ide)) return "the IDE's name holds a control character";
    const Bounds bounds = BoundsOf(installation, folders, found);
    for (const LogEntry& entry : installation.log.Entries()) {
      if (std::optional<std::string> problem = EntryProblem(entry, bounds)) return problem;
    }
  }
  return std::nullopt;
}

std::optional<std::string> JournalOutsideItsInstallation(const std::vector<JournalEntry>& entries,
                                                         const RecordFolders& folders,
                                                         platform::Registry& registry) {
  // A journal names no IDE: the folders and keys of every IDE of the table,
  // the digest the run noted for its record, and the count of shared
  // entries, which a run joins before it settles.
  Bounds bounds = BoundsOf(Installation{}, folders, ide::DetectInstalledIdes(registry));
  // Once these keys are among the bounds, CreatedKeyProblem also accepts their parents, which a
  // run may have to create first.
  bounds.AddKey(kRecordDigestsKey);
  bounds.AddKey(kSharedEntriesKey);
  for (const JournalEntry& entry : entries) {
    if (std::optional<std::string> problem = JournalEntryProblem(entry, bounds)) return problem;
  }
  return std::nullopt;
}

namespace {

// The value's name: the directory made canonical, so that any spelling of it
// finds the digest.
std::optional<std::string> DigestName(const std::string& install_dir) {
  const std::optional<Segments> canonical = CanonicalPath(install_dir);
  if (!canonical) return std::nullopt;
  std::string name;
  // Each segment is closed with a backslash, so "c:" and "app" give "c:\app\". The name is the
  // lookup key for stored digests: if this form changes, those already noted are no longer found.
  for (const std::string& segment : *canonical) name += segment + "\\";
  return name;
}

// nullopt stands both for a folder without a canonical name and for a missing value; callers treat
// either as nothing noted.
std::optional<std::string> NotedDigest(const std::string& install_dir,
                                       platform::Registry& registry) {
  const std::optional<std::string> name = DigestName(install_dir);
  if (!name) return std::nullopt;
  const platform::RegistryValue value =
      registry.ReadValue(platform::RootKey::CurrentUser, kRecordDigestsKey, *name);
  if (value.kind == platform::RegistryValue::Kind::Missing) return std::nullopt;
  // A value of another type demands a digest that no record has.
  return value.IsText() ? value.text : std::string("(not a digest)");
}

}  // namespace

void SaveNotedInstallRecord(const Installations& installations, const std::string& install_dir,
                            platform::FileSystem& files, platform::Registry& registry) {
  // The same bytes are hashed and written, so the digest matches the file exactly.
  const std::vector<std::uint8_t> text = InstallRecordText(installations);
  const std::optional<std::string> name = DigestName(install_dir);
  // Thrown before the registry or the disk is touched, so a refused folder leaves no trace.
  if (!name) throw platform::FileError("\"" + install_dir + "\" is not a plain full path");
  // The digest first: a process ended between the two leaves a record that
  // its digest does not vouch for, never one planted in its place that it does.
  registry.CreateKey(platform::RootKey::CurrentUser, kRecordDigestsKey);
  registry.WriteString(platform::RootKey::CurrentUser, kRecordDigestsKey, *name,
                       Sha256TextOf(text));
  // The name is appended as it is, so install_dir has to bring any separator it needs.
  files.WriteFile(install_dir + kInstallRecordFileName, text);
}

// Returns true when no digest is left for the folder, including when there never was one, and
// false when one remains or the registry throws.
bool ForgetInstallRecord(const std::string& install_dir, platform::Registry& registry) {
  const std::optional<std::string> name = DigestName(install_dir);
  try {
    // Without a canonical name nothing can have been noted, since SaveNotedInstallRecord refuses
    // such a folder.
    if (!name || !registry.KeyExists(platform::RootKey::CurrentUser, kRecordDigestsKey)) {
      return true;
    }
    registry.DeleteValue(platform::RootKey::CurrentUser, kRecordDigestsKey, *name);
    // The key is shared by the digests of all install folders, so it may go only when it is empty.
    registry.DeleteEmptyKey(platform::RootKey::CurrentUser, kRecordDigestsKey);
    // Success is judged by reading the value back, not by the delete calls having returned.
    return !NotedDigest(install_dir, registry);
  } catch (const std::exception&) {
    return false;
  }
}

LoadedRecord LoadNotedInstallRecord(const std::string& install_dir, platform::FileSystem& files,
                                    platform::Registry& registry) {
  LoadedRecord record = LoadInstallRecord(install_dir, files);
  if (record.digest.empty()) return record;  // not read
  const std::optional<std::string> noted = NotedDigest(install_dir, registry);
  // With no digest noted there is nothing to compare, and the record keeps the status it was
  // loaded with. A noted value that is not text counts as a mismatch.
  if (noted && *noted != record.digest) {
    record.status = LoadedRecord::Status::Damaged;
    record.problem = install_dir + kInstallRecordFileName +
                     ": it is not the record that your installation into this folder wrote (it "
                     "was changed or replaced since). Install the library into this folder again "
                     "to write a sound record, then remove it";
    // Emptied so that a caller which overlooks the status still finds no entries to replay.
    record.installations.clear();
  }
  return record;
}

LoadedRecord LoadRecordForUninstall(const RecordFolders& folders, platform::FileSystem& files,
                                    platform::Registry& registry) {
  LoadedRecord record = LoadNotedInstallRecord(folders.install_dir, files, registry);
  // Only a record that loaded and passed the digest comparison reaches the bounds check; any other
  // status is returned with its own problem text.
  if (record.status != LoadedRecord::Status::Loaded) return record;
  // The bounds are checked even when the digest matches, because the digest shows only that the
  // record is unchanged, not where its entries lead.
  if (std::optional<std::string> problem =
          RecordOutsideItsInstallation(record.installations, folders, registry)) {
    record.status = LoadedRecord::Status::Damaged;
    record.problem = folders.install_dir + kInstallRecordFileName + ": " + *problem;
    record.installations.clear();
  }
  return record;
}

}  // namespace archive

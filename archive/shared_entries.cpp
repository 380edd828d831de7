#include "archive/shared_entries.h"

#include <algorithm>
#include <map>
#include <set>
#include <variant>

#include "archive/field_escape.h"
#include "archive/install_record.h"
#include "archive/installations.h"
#include "archive/overloaded.h"
#include "platform/windows_path.h"

namespace archive {
namespace {

using platform::LowerAscii;
using platform::RootKey;

constexpr const char* kHeader = "KVL shared entry\t1";

struct Holder {
  HolderId id;
  LogEntry entry;
};
using Holders = std::vector<Holder>;

bool SameHolder(const HolderId& a, const HolderId& b) {
  return LowerAscii(a.install_dir) == LowerAscii(b.install_dir) && a.ide == b.ide;
}

bool Inside(const std::string& path, const std::string& folder) {
  return !folder.empty() && path.size() > folder.size() &&
         LowerAscii(path.substr(0, folder.size())) == LowerAscii(folder);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) return {};  // every line ends with CR LF
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::optional<Holder> ParseHolder(const std::string& line) {
  const std::size_t first = line.find('\t');
  const std::size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
  if (second == std::string::npos) return std::nullopt;
  std::optional<std::string> dir = UnescapeField(std::string_view(line).substr(0, first));
  std::optional<std::string> ide =
      UnescapeField(std::string_view(line).substr(first + 1, second - first - 1));
  std::optional<LogEntry> entry = ParseEntryLineText(line.substr(second + 1));
  if (!dir || !ide || !entry) return std::nullopt;
  return Holder{{std::move(*dir), std::move(*ide)}, std::move(*entry)};
}

// The holders a value lists; none for a value that is missing or damaged.
Holders ParseHolders(const std::string& text) {
  const std::vector<std::string> lines = Lines(text);
  if (lines.empty() || lines[0] != kHeader) return {};
  Holders holders;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::optional<Holder> holder = ParseHolder(lines[i]);
    if (!holder) return {};
    holders.push_back(std::move(*holder));
  }
  return holders;
}

std::string HoldersText(const Holders& holders) {
  std::string text = std::string(kHeader) + "\r\n";
  for (const Holder& holder : holders) {
    text += EscapeField(holder.id.install_dir) + "\t" + EscapeField(holder.id.ide) + "\t" +
            EntryLineText(holder.entry) + "\r\n";
  }
  return text;
}

Holders LoadHolders(platform::Registry& registry, const std::string& name) {
  const platform::RegistryValue value =
      registry.ReadValue(RootKey::CurrentUser, kSharedEntriesKey, name);
  return value.IsText() ? ParseHolders(value.text) : Holders{};
}

// Stores the holders, or deletes the value (and the key levels of the count
// that this leaves empty) when none is left.
void SaveHolders(platform::Registry& registry, const std::string& name, const Holders& holders) {
  if (!holders.empty()) {
    registry.CreateKey(RootKey::CurrentUser, kSharedEntriesKey);
    registry.WriteString(RootKey::CurrentUser, kSharedEntriesKey, name, HoldersText(holders));
    return;
  }
  registry.DeleteValue(RootKey::CurrentUser, kSharedEntriesKey, name);
  std::string key = kSharedEntriesKey;
  while (key.rfind('\\') > 0 && registry.DeleteEmptyKey(RootKey::CurrentUser, key)) {
    key.erase(key.rfind('\\'));
    if (key == "\\Software") break;
  }
}

// One entry for a name out of all of an installation's entries for it, as
// the count keeps it: the newest write or value, with what the oldest one
// had set aside (the state before the installation).
void Fold(LogEntry& held, const LogEntry& newer) {
  std::visit(Overloaded{
                 [&](FileWritten& file) {
                   const auto& later = std::get<FileWritten>(newer);
                   if (!file.KeptAnOriginal() && later.KeptAnOriginal()) {
                     file.kept_original = later.kept_original;
                     file.original_path = later.original_path;
                   }
                   file.path = later.path;
                   file.stamp = later.stamp;
                 },
                 [&](ide::PackageChange& change) {
                   const auto& later = std::get<ide::PackageChange>(newer);
                   change.value_name = later.value_name;
                   change.stored = later.stored;
                   change.created_keys.insert(change.created_keys.end(), later.created_keys.begin(),
                                              later.created_keys.end());
                 },
                 [](auto&) {},  // a search-path entry: the change that added it
             },
             held);
}

// The holder above takes over what `below` had set aside; its own copy of
// the file below goes (noted in `undo`).
void HandOver(const LogEntry& below, LogEntry& above, InstallLog& undo) {
  if (const auto* file = std::get_if<FileWritten>(&below)) {
    auto& upper = std::get<FileWritten>(above);
    if (upper.KeptAnOriginal()) undo.Append(FileWritten{upper.kept_original, {}, {}, file->stamp});
    upper.kept_original = file->kept_original;
    upper.original_path = file->original_path;
  } else if (const auto* change = std::get_if<ide::PackageChange>(&below)) {
    auto& upper = std::get<ide::PackageChange>(above);
    upper.replaced = change->replaced;
    upper.created_keys.insert(upper.created_keys.begin(), change->created_keys.begin(),
                              change->created_keys.end());
  }
}

// A search-path entry's adding change goes to a holder that has none, so the
// last one out can take the entry out.
void HandOnSearchPath(const LogEntry& leaving, Holders& rest) {
  if (!std::get<ide::SearchPathChange>(leaving).stored) return;
  for (Holder& holder : rest) {
    auto& change = std::get<ide::SearchPathChange>(holder.entry);
    if (!change.stored) {
      change = std::get<ide::SearchPathChange>(leaving);
      return;
    }
  }
}

bool SetAside(const LogEntry& entry) {
  if (const auto* file = std::get_if<FileWritten>(&entry)) return file->KeptAnOriginal();
  if (const auto* change = std::get_if<ide::PackageChange>(&entry)) {
    return change->replaced.has_value();
  }
  return true;
}

// Takes the holder at `index` out; returns what it undoes itself.
InstallLog TakeOut(Holders& holders, std::size_t index) {
  InstallLog undo;
  const LogEntry leaving = holders[index].entry;
  holders.erase(holders.begin() + static_cast<std::ptrdiff_t>(index));
  if (holders.empty()) {
    undo.Append(leaving);
  } else if (std::holds_alternative<ide::SearchPathChange>(leaving)) {
    HandOnSearchPath(leaving, holders);
  } else if (index == holders.size()) {
    // On top: it puts back the file or value of the one below; one that set
    // nothing aside shares the very file or value with it, which stays.
    if (SetAside(leaving)) undo.Append(leaving);
  } else {
    HandOver(leaving, holders[index].entry, undo);
  }
  return undo;
}

bool TrySave(platform::Registry& registry, const std::string& name, const Holders& holders) {
  try {
    SaveHolders(registry, name, holders);
    return true;
  } catch (const platform::RegistryError&) {
    return false;
  }
}

// Whether a holder is still installed, each directory's record read once.
class InstalledCheck {
 public:
  explicit InstalledCheck(platform::FileSystem& files) : files_(files) {}
  bool StillInstalled(const HolderId& id) {
    const std::string folded = LowerAscii(id.install_dir);
    auto at = records_.find(folded);
    if (at == records_.end()) {
      at = records_.emplace(folded, LoadInstallRecord(id.install_dir, files_)).first;
    }
    const LoadedRecord& record = at->second;
    if (record.status == LoadedRecord::Status::Damaged) return true;
    for (const Installation& installation : record.installations) {
      if (installation.ide == id.ide) return true;
    }
    return false;
  }

 private:
  platform::FileSystem& files_;
  std::map<std::string, LoadedRecord> records_;
};

}  // namespace

std::optional<std::string> SharedEntryName(const LogEntry& entry, const std::string& install_dir) {
  return std::visit(
      Overloaded{
          [](const DirectoryCreated&) -> std::optional<std::string> { return std::nullopt; },
          [&](const FileWritten& file) -> std::optional<std::string> {
            if (!file.Written() || Inside(file.path, install_dir)) return std::nullopt;
            return "file " + LowerAscii(file.path);
          },
          [](const ide::PackageChange& change) -> std::optional<std::string> {
            if (!change.stored || change.key.empty()) return std::nullopt;
            return "package " + LowerAscii(change.key) + "\\" +
                   LowerAscii(platform::FileNameOf(change.value_name));
          },
          [](const ide::SearchPathChange& change) -> std::optional<std::string> {
            return "searchpath " + LowerAscii(change.key) + "\\" + LowerAscii(change.value_name) +
                   ";" + change.directory;
          },
      },
      entry);
}

// Each counted name of a log with its entries folded into one.
std::map<std::string, LogEntry> FoldedEntries(const InstallLog& log,
                                              const std::string& install_dir) {
  std::map<std::string, LogEntry> folded;
  for (const LogEntry& entry : log.Entries()) {
    if (const auto* change = std::get_if<ide::SearchPathChange>(&entry); change && !change->stored)
      continue;
    const std::optional<std::string> name = SharedEntryName(entry, install_dir);
    if (!name) continue;
    const auto [at, first] = folded.emplace(*name, entry);
    if (!first) Fold(at->second, entry);
  }
  return folded;
}

// Puts a holder on top. Over the file of the one below without setting it
// aside, it wrote the very same bytes: the two share them (the record notes
// the same stamp for both).
void PushOnTop(Holders& holders, Holder holder) {
  const auto* file = std::get_if<FileWritten>(&holder.entry);
  if (file != nullptr && !file->KeptAnOriginal() && !holders.empty()) {
    std::get<FileWritten>(holders.back().entry).stamp = file->stamp;
  }
  holders.push_back(std::move(holder));
}

std::vector<std::string> JoinSharedEntries(
    platform::Registry& registry, const HolderId& holder, const InstallLog& log,
    const InstallLog& latest, const std::vector<ide::SearchPathChange>& found_in_place) {
  const std::map<std::string, LogEntry> folded = FoldedEntries(log, holder.install_dir);
  const std::map<std::string, LogEntry> newest = FoldedEntries(latest, holder.install_dir);
  std::vector<std::string> copies;
  for (const auto& [name, entry] : folded) {
    Holders holders = LoadHolders(registry, name);
    std::optional<std::size_t> index;
    for (std::size_t i = 0; i < holders.size() && !index; ++i) {
      if (SameHolder(holders[i].id, holder)) index = i;
    }
    const auto written_now = newest.find(name);
    if (!index) {
      PushOnTop(holders, Holder{holder, entry});
    } else if (*index + 1 == holders.size() || written_now == newest.end() ||
               std::holds_alternative<ide::SearchPathChange>(entry)) {
      holders[*index].entry = entry;  // installed again over itself: it keeps its place
    } else {
      // Written again over the holder above: that one takes over what this
      // installation had set aside, and this one goes on top.
      InstallLog going;
      HandOver(holders[*index].entry, holders[*index + 1].entry, going);
      for (const LogEntry& copy : going.Entries())
        copies.push_back(std::get<FileWritten>(copy).path);
      holders.erase(holders.begin() + static_cast<std::ptrdiff_t>(*index));
      PushOnTop(holders, Holder{holder, written_now->second});
    }
    SaveHolders(registry, name, holders);
  }
  for (const ide::SearchPathChange& found : found_in_place) {
    const std::string name = *SharedEntryName(found, holder.install_dir);
    Holders holders = LoadHolders(registry, name);
    if (holders.empty() || folded.count(name) != 0) continue;  // the user's own entry
    bool known = false;
    for (const Holder& held : holders) known = known || SameHolder(held.id, holder);
    if (known) continue;
    ide::SearchPathChange needs = found;
    needs.stored = false;
    holders.push_back(Holder{holder, needs});
    SaveHolders(registry, name, holders);
  }
  return copies;
}

InstallLog LeaveSharedEntries(platform::Registry& registry, platform::FileSystem& files,
                              const HolderId& holder, const InstallLog& walk) {
  std::set<std::string> decided;  // names the count decides for this installation
  InstallLog undo;
  InstalledCheck installed(files);
  for (const std::string& name : registry.ValueNames(RootKey::CurrentUser, kSharedEntriesKey)) {
    Holders holders = LoadHolders(registry, name);
    const std::size_t listed = holders.size();
    holders.erase(std::remove_if(holders.begin(), holders.end(),
                                 [&](const Holder& other) {
                                   return !SameHolder(other.id, holder) &&
                                          !installed.StillInstalled(other.id);
                                 }),
                  holders.end());
    if (holders.size() != listed) TrySave(registry, name, holders);
    if (holders.empty()) {
      TrySave(registry, name, holders);  // a value that does not parse counts for nobody
      continue;
    }
    decided.insert(name);
    std::optional<std::size_t> index;
    for (std::size_t i = 0; i < holders.size() && !index; ++i) {
      if (SameHolder(holders[i].id, holder)) index = i;
    }
    if (!index) continue;  // others hold it: it stays as it is
    const InstallLog own = TakeOut(holders, *index);
    if (!TrySave(registry, name, holders)) continue;  // still named: nothing of it is undone
    for (const LogEntry& entry : own.Entries()) undo.Append(entry);
  }
  InstallLog result;
  for (const LogEntry& entry : walk.Entries()) {
    const std::optional<std::string> name = SharedEntryName(entry, holder.install_dir);
    if (!name || decided.count(*name) == 0) result.Append(entry);
  }
  for (const LogEntry& entry : undo.Entries()) result.Append(entry);
  return result;
}

}  // namespace archive

#include "archive/installations.h"

#include <set>
#include <variant>

#include "archive/data_file.h"
#include "ide/registry_updates.h"
#include "platform/file_streams.h"
#include "platform/windows_path.h"

namespace archive {
namespace {

bool SamePath(std::string_view a, std::string_view b) {
  return platform::EqualIgnoringAsciiCase(a, b);
}

bool StartsWithFolded(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SamePath(text.substr(0, prefix.size()), prefix);
}

bool Writes(const InstallLog& log, std::string_view path) {
  return log.LastWriteOf(path) != nullptr;
}

FileWritten* LastWrite(InstallLog& log, std::string_view path) {
  return const_cast<FileWritten*>(log.LastWriteOf(path));
}

// Where a layer keeps what lay below it: its first write of the path that set
// a file aside; or its first write at all, when none did.
FileWritten* Bottom(InstallLog& log, std::string_view path) {
  FileWritten* first = nullptr;
  for (LogEntry& entry : log.Entries()) {
    auto* file = std::get_if<FileWritten>(&entry);
    if (file == nullptr || !SamePath(file->path, path)) continue;
    if (file->KeptAnOriginal()) return file;
    if (first == nullptr) first = file;
  }
  return first;
}

// The index of the write of `path` whose kept original is the top of this
// layer, or of the first write when none kept one.
std::size_t TopKeepingWrite(const InstallLog& log, std::string_view path) {
  std::optional<std::size_t> first, keeping;
  for (std::size_t i = 0; i < log.size(); ++i) {
    const auto* file = std::get_if<FileWritten>(&log.Entries()[i]);
    if (file == nullptr || !SamePath(file->path, path)) continue;
    if (!first) first = i;
    if (file->KeptAnOriginal()) keeping = i;
  }
  return keeping.value_or(first.value_or(0));
}

bool UnderRegistryKey(const LogEntry& entry, const std::string& key) {
  if (const auto* change = std::get_if<ide::SearchPathChange>(&entry)) {
    return SamePath(change->key, key);
  }
  if (const auto* change = std::get_if<ide::PackageChange>(&entry)) {
    return SamePath(change->key, key);
  }
  return false;
}

// Hands the directories the installation created on to every other
// installation with files in them, before that installation's own entries.
void HandOnDirectories(const InstallLog& removed, Installations& others) {
  for (Installation& other : others) {
    std::vector<LogEntry> handed;
    for (const LogEntry& entry : removed.Entries()) {
      const auto* dir = std::get_if<DirectoryCreated>(&entry);
      if (dir == nullptr) continue;
      bool holds_files = false, knows_it = false;
      for (const LogEntry& own : other.log.Entries()) {
        if (const auto* file = std::get_if<FileWritten>(&own)) {
          holds_files = holds_files || StartsWithFolded(file->path, dir->path);
        } else if (const auto* made = std::get_if<DirectoryCreated>(&own)) {
          knows_it = knows_it || SamePath(made->path, dir->path);
        }
      }
      if (holds_files && !knows_it) handed.push_back(entry);
    }
    auto& entries = other.log.Entries();
    entries.insert(entries.begin(), handed.begin(), handed.end());
  }
}

}  // namespace

std::string IdeIdentity(const ide::TargetIde& target) {
  return target.product_key + target.version_key;
}

bool IsInstallationFor(const Installation& installation, const ide::TargetIde& target) {
  if (!installation.ide.empty()) return installation.ide == IdeIdentity(target);
  const std::string keys[] = {ide::KnownPackagesKey(target.product_key, target.version_key),
                              ide::LibraryKey(target.product_key, target.version_key)};
  for (const LogEntry& entry : installation.log.Entries()) {
    for (const std::string& key : keys) {
      if (UnderRegistryKey(entry, key)) return true;
    }
  }
  return false;
}

std::optional<std::size_t> FindInstallation(const Installations& installations,
                                            const ide::TargetIde& target) {
  for (std::size_t i = 0; i < installations.size(); ++i) {
    if (IsInstallationFor(installations[i], target)) return i;
  }
  return std::nullopt;
}

InstallLog SplitOff(Installations& installations, std::size_t index) {
  Installation removed = std::move(installations[index]);
  installations.erase(installations.begin() + static_cast<std::ptrdiff_t>(index));
  const auto above_begin = installations.begin() + static_cast<std::ptrdiff_t>(index);

  InstallLog walk;
  std::set<std::string> layered;  // lower-cased paths that other installations wrote too
  std::vector<LogEntry>& entries = removed.log.Entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto* file = std::get_if<FileWritten>(&entries[i]);
    if (file == nullptr) {
      walk.Append(entries[i]);
      continue;
    }
    const std::string key = LowerAscii(file->path);
    Installation* above = nullptr;
    for (auto it = above_begin; it != installations.end() && above == nullptr; ++it) {
      if (Writes(it->log, file->path)) above = &*it;
    }
    Installation* below = nullptr;
    for (auto it = above_begin; it != installations.begin() && below == nullptr;) {
      --it;
      if (Writes(it->log, file->path)) below = &*it;
    }
    if (above == nullptr && below == nullptr) {
      walk.Append(entries[i]);
      continue;
    }
    if (!layered.insert(key).second) {
      // A later write of a layered path: only the top layer's own writes from
      // its keeping write on are walked.
      if (above == nullptr && i >= TopKeepingWrite(removed.log, file->path) &&
          Bottom(removed.log, file->path)->KeptAnOriginal()) {
        walk.Append(entries[i]);
      }
      continue;
    }
    FileWritten& mine = *Bottom(removed.log, file->path);
    if (above != nullptr) {
      // Below another layer: this layer's own copy goes, the file stays.
      FileWritten& upper = *Bottom(above->log, file->path);
      if (upper.KeptAnOriginal()) {
        walk.Append(
            FileWritten{upper.kept_original, {}, {}, removed.log.LastWriteOf(file->path)->stamp});
      }
      upper.kept_original = mine.kept_original;
      upper.original_path = mine.original_path;
      continue;
    }
    if (!mine.KeptAnOriginal()) continue;  // on top, sharing the file with the layer below
    // On top of a different file: walked as a single installation's, from the
    // write that set the layer below aside; an older original of its own goes
    // to the layer below when that has none.
    const std::size_t top = TopKeepingWrite(removed.log, file->path);
    FileWritten& lower = *Bottom(below->log, file->path);
    for (std::size_t j = i; j < top; ++j) {
      const auto* older = std::get_if<FileWritten>(&entries[j]);
      if (older != nullptr && SamePath(older->path, file->path) && older->KeptAnOriginal() &&
          !lower.KeptAnOriginal()) {
        lower.kept_original = older->kept_original;
        lower.original_path = older->original_path;
      }
    }
    if (i == top) walk.Append(entries[i]);
  }
  HandOnDirectories(removed.log, installations);
  return walk;
}

std::vector<std::string> HandOnCoveredFiles(Installations& installations, std::size_t index) {
  InstallLog& log = installations[index].log;
  std::vector<std::string> copies;
  std::set<std::string> covered;  // lower-cased paths
  for (const LogEntry& entry : log.Entries()) {
    const auto* file = std::get_if<FileWritten>(&entry);
    if (file == nullptr || covered.count(LowerAscii(file->path)) != 0) continue;
    Installation* above = nullptr;
    for (std::size_t j = index + 1; j < installations.size() && above == nullptr; ++j) {
      if (Writes(installations[j].log, file->path)) above = &installations[j];
    }
    if (above == nullptr) continue;
    covered.insert(LowerAscii(file->path));
    const FileWritten& mine = *Bottom(log, file->path);
    // A layer that shared the file with the one below it leaves the layer
    // above as it is: the copy that one kept holds the same bytes.
    if (!mine.KeptAnOriginal()) continue;
    FileWritten& upper = *Bottom(above->log, file->path);
    if (upper.KeptAnOriginal()) copies.push_back(upper.kept_original);
    upper.kept_original = mine.kept_original;
    upper.original_path = mine.original_path;
  }
  // Built anew, so that the log's index of last writes follows.
  InstallLog kept;
  for (const LogEntry& entry : log.Entries()) {
    const auto* file = std::get_if<FileWritten>(&entry);
    if (file == nullptr || covered.count(LowerAscii(file->path)) == 0) kept.Append(entry);
  }
  log = std::move(kept);
  return copies;
}

std::vector<std::string> ShareIdenticalFiles(InstallLog& log, Installations& others,
                                             platform::FileSystem& files) {
  std::vector<std::string> copies;
  for (LogEntry& entry : log.Entries()) {
    auto* file = std::get_if<FileWritten>(&entry);
    if (file == nullptr || !file->KeptAnOriginal()) continue;
    FileWritten* below = nullptr;
    for (auto it = others.rbegin(); it != others.rend() && below == nullptr; ++it) {
      below = LastWrite(it->log, file->path);
    }
    const FileWritten* newest = log.LastWriteOf(file->path);
    const std::optional<platform::FileStatus> kept = files.StatFile(file->kept_original);
    if (below == nullptr || !below->stamp || !newest->stamp || !kept || kept->link ||
        FileStamp{kept->size, kept->write_time} != *below->stamp) {
      continue;
    }
    try {
      if (!platform::SameContents(files, file->kept_original, file->path)) continue;
    } catch (const platform::FileError&) {
      continue;  // what cannot be compared stays a layer of its own
    }
    copies.push_back(file->kept_original);
    file->kept_original.clear();
    file->original_path.clear();
    below->stamp = newest->stamp;
  }
  return copies;
}

}  // namespace archive

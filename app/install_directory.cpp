#include "app/install_directory.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "platform/windows_path.h"

namespace app {
std::string WithTrailingBackslash(const std::string& path) {
  if (path.empty()) return path;
  if (path.back() == ':' || path.back() == '\\') return path;
  if (path.size() == 1 && platform::IsAsciiLetter(path[0])) return path + ":\\";
  return path + "\\";
}

namespace {

// The levels of a directory below its root, outermost first, without their
// trailing backslash ("C:\a\b\" gives "C:\a" and "C:\a\b"); a doubled
// backslash ends no level of its own.
std::vector<std::string> DirectoryLevels(const std::string& path) {
  const std::string full = WithTrailingBackslash(path);
  const std::optional<platform::PathRoot> root = platform::RootOf(full);
  std::vector<std::string> levels;
  for (const std::string& prefix : platform::BackslashPrefixes(full)) {
    if (root && prefix.size() <= root->size) continue;
    const std::string level = prefix.substr(0, prefix.size() - 1);
    if (level.empty() || level.back() == '\\' || level.back() == ':') continue;
    levels.push_back(level);
  }
  return levels;
}

// Creates the missing levels outermost first, adding each to `created`, and
// stops at the first that fails: whether all of them were created. A level
// refused for lack of rights is named in `denied`.
bool CreateMissingLevels(platform::FileSystem& files, const std::string& path,
                         std::vector<std::string>& created, std::string* denied = nullptr) {
  for (const std::string& level : DirectoryLevels(path)) {
    if (files.DirectoryExists(level)) continue;
    const platform::LevelCreation outcome = files.CreateDirectoryLevel(level);
    if (outcome == platform::LevelCreation::AccessDenied && denied != nullptr) *denied = level;
    if (outcome != platform::LevelCreation::Created) return false;
    created.push_back(level);
  }
  return true;
}

}  // namespace

std::string InstallDirectoryText(const std::string& text) {
  return WithTrailingBackslash(platform::WithStoredLevelNames(text));
}

bool IsUsableInstallDirectory(platform::FileSystem& files, const std::string& name) {
  return CheckInstallDirectory(files, name).verdict == DirectoryUse::Verdict::Usable;
}

DirectoryUse CheckInstallDirectory(platform::FileSystem& files, const std::string& name) {
  using Verdict = DirectoryUse::Verdict;
  // A path rooted at "\" alone lies on whichever drive is current.
  const std::optional<platform::PathRoot> root = platform::RootOf(name);
  if (!root || root->kind == platform::PathRoot::Kind::CurrentDrive) return {};
  std::vector<std::string> probe;
  try {
    const std::string candidate = WithTrailingBackslash(name);
    if (files.DirectoryExists(candidate)) return {Verdict::Usable, {}};
    std::string denied;
    const bool complete = CreateMissingLevels(files, candidate, probe, &denied);
    RemoveCreatedDirectories(files, probe);
    if (!denied.empty()) return {Verdict::AccessDenied, denied};
    return {complete && !probe.empty() ? Verdict::Usable : Verdict::Invalid, {}};
  } catch (const std::exception&) {
    RemoveCreatedDirectories(files, probe);
    return {};
  }
}

std::vector<std::string> CreateDirectoryWithParents(platform::FileSystem& files,
                                                    const std::string& path) {
  std::vector<std::string> created;
  try {
    CreateMissingLevels(files, path, created);
  } catch (const std::exception&) {
    // The outcome is not looked at: a missing level fails the install later.
  }
  return created;
}

void RemoveCreatedDirectories(platform::FileSystem& files,
                              const std::vector<std::string>& created) {
  for (auto level = created.rbegin(); level != created.rend(); ++level) {
    try {
      files.RemoveDirectory(*level);  // fails, as it should, for a level that holds anything
    } catch (const std::exception&) {
      // Stays, as a level that holds something does.
    }
  }
}

}  // namespace app

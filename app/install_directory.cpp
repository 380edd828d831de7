#include "app/install_directory.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "platform/path_levels.h"
#include "platform/path_text.h"

namespace app {
namespace {

// Drive letters are A to Z in either case; an 8-bit character is no letter here.
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool HasDrive(const std::string& path) {
  return path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':';
}

// The part of an absolute path that ".." cannot climb above ("C:\",
// "\\server\share\"), and where its levels begin; nullopt for a path that is
// not absolute.
std::optional<std::pair<std::string, std::size_t>> RootOf(const std::string& path) {
  if (HasDrive(path) && path.size() >= 3 && path[2] == '\\') return {{path.substr(0, 3), 3}};
  if (path.rfind("\\\\", 0) != 0) return std::nullopt;
  std::size_t end = path.find('\\', 2);
  if (end != std::string::npos) end = path.find('\\', end + 1);
  if (end == std::string::npos) return {{path + "\\", path.size()}};
  return {{path.substr(0, end + 1), end + 1}};
}

// `path` made absolute against `current_dir` where it is not already.
std::string Absolute(const std::string& path, const std::string& current_dir) {
  if (RootOf(path)) return path;
  const std::optional<std::pair<std::string, std::size_t>> current = RootOf(current_dir);
  if (!current) return path;
  if (HasDrive(path)) {
    // "D:x" is relative to D:'s current folder, which is only known for the
    // current drive; on another drive it is taken from that drive's root.
    if (platform::LowerAscii(path.substr(0, 1)) == platform::LowerAscii(current_dir.substr(0, 1))) {
      return current_dir + "\\" + path.substr(2);
    }
    return path.substr(0, 2) + "\\" + path.substr(2);
  }
  if (!path.empty() && path[0] == '\\') return current->first + path.substr(1);
  return current_dir + "\\" + path;
}

}  // namespace

std::string CanonicalDirectory(const std::string& path, const std::string& current_dir) {
  std::string slashed = path;
  for (char& c : slashed) c = c == '/' ? '\\' : c;
  std::string current = current_dir;
  for (char& c : current) c = c == '/' ? '\\' : c;
  const std::string absolute = Absolute(slashed, current);
  const auto root = RootOf(absolute);
  std::string result = root ? root->first : std::string();
  std::vector<std::string> levels =
      platform::CanonicalLevelsOf(std::string_view(absolute).substr(root ? root->second : 0))
          .levels;
  // Nothing lies above a root: a ".." there stays at it, as Windows does.
  if (root) {
    levels.erase(levels.begin(),
                 std::find_if(levels.begin(), levels.end(),
                              [](const std::string& level) { return level != ".."; }));
  }
  for (const std::string& level : levels) result += level + "\\";
  return result;
}

std::string WithTrailingBackslash(const std::string& path) {
  if (path.empty()) return path;
  if (path.back() == ':' || path.back() == '\\') return path;
  if (path.size() == 1 && IsAsciiLetter(path[0])) return path + ":\\";
  return path + "\\";
}

namespace {

// The levels of a directory below its drive, outermost first: each backslash
// after the drive's own ends one ("C:\a\b\" gives "C:\a" and "C:\a\b").
std::vector<std::string> DirectoryLevels(const std::string& path) {
  const std::string full = WithTrailingBackslash(path);
  const std::size_t root_end = full.find(":\\");
  const std::size_t from = root_end == std::string::npos ? 0 : root_end + 2;
  std::vector<std::string> levels;
  for (std::size_t slash = full.find('\\', from); slash != std::string::npos;
       slash = full.find('\\', slash + 1)) {
    const std::string level = full.substr(0, slash);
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

bool IsUsableInstallDirectory(platform::FileSystem& files, const std::string& name) {
  return CheckInstallDirectory(files, name).verdict == DirectoryUse::Verdict::Usable;
}

DirectoryUse CheckInstallDirectory(platform::FileSystem& files, const std::string& name) {
  using Verdict = DirectoryUse::Verdict;
  const std::size_t drive_separator = name.find(":\\");
  if (drive_separator == std::string::npos || drive_separator < 1) return {};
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

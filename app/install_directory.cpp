#include "app/install_directory.h"

#include <exception>

#include "platform/path_text.h"

namespace app {
namespace {

// Drive letters are A to Z in either case; an 8-bit character is no letter here.
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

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
// stops at the first that fails: whether all of them were created.
bool CreateMissingLevels(platform::FileSystem& files, const std::string& path,
                         std::vector<std::string>& created) {
  for (const std::string& level : DirectoryLevels(path)) {
    if (files.DirectoryExists(level)) continue;
    if (!files.CreateDirectory(level)) return false;
    created.push_back(level);
  }
  return true;
}

}  // namespace

bool IsUsableInstallDirectory(platform::FileSystem& files, const std::string& name) {
  const std::size_t drive_separator = name.find(":\\");
  if (drive_separator == std::string::npos || drive_separator < 1) return false;
  std::vector<std::string> probe;
  try {
    const std::string candidate = WithTrailingBackslash(name);
    if (files.DirectoryExists(candidate)) return true;
    const bool complete = CreateMissingLevels(files, candidate, probe);
    RemoveCreatedDirectories(files, probe);
    return complete && !probe.empty();
  } catch (const std::exception&) {
    RemoveCreatedDirectories(files, probe);
    return false;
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

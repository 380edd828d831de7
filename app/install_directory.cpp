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

bool IsUsableInstallDirectory(platform::FileSystem& files, const std::string& name) {
  const std::size_t drive_separator = name.find(":\\");
  if (drive_separator == std::string::npos || drive_separator < 1) return false;
  try {
    const std::string candidate = WithTrailingBackslash(name);
    if (files.DirectoryExists(candidate)) return true;
    const std::string probe = platform::WithoutTrailingBackslash(candidate);
    if (!files.CreateDirectory(probe)) return false;
    files.RemoveDirectory(probe);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void CreateDirectoryWithParents(platform::FileSystem& files, const std::string& path) {
  const std::string full = WithTrailingBackslash(path);
  // Each backslash after the drive's own ends one level: "C:\a\b\" gives
  // "C:\a" and "C:\a\b".
  const std::size_t root_end = full.find(":\\");
  std::size_t from = root_end == std::string::npos ? 0 : root_end + 2;
  for (std::size_t slash = full.find('\\', from); slash != std::string::npos;
       slash = full.find('\\', slash + 1)) {
    const std::string level = full.substr(0, slash);
    if (level.empty() || level.back() == '\\' || level.back() == ':') continue;
    try {
      if (!files.DirectoryExists(level)) files.CreateDirectory(level);
    } catch (const std::exception&) {
      return;  // the outcome is not looked at; a missing level fails the install later
    }
  }
}

}  // namespace app

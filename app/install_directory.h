// Install-directory rules of the wizard: the trailing-backslash rule, the test
// whether a name can be used as the install directory, the creation of a
// directory with its missing parents, and the removal of what it created.
#pragma once

#include <string>
#include <vector>

#include "platform/file_system.h"

namespace app {

// An empty text stays empty; a text that ends in ":" or "\" is unchanged; a
// single letter becomes that drive's root ("C" -> "C:\"); any other text, a
// single digit among them ("5" -> "5\"), gets one "\" appended.
std::string WithTrailingBackslash(const std::string& path);

// The directory page's text as the install directory: each level's trailing
// dots and blanks dropped, as Windows drops them (platform/windows_path.h:
// "C:\KVL Grid " names the folder "C:\KVL Grid"), then WithTrailingBackslash.
std::string InstallDirectoryText(const std::string& text);

// Whether the name can be the install directory: it lies on a drive ("C:\...")
// or a network share ("\\server\share\..."), and the directory exists or
// every missing level of it can be created below the nearest existing one (a
// probe that creates them outermost first and removes them again at once).
// Any failure of the probe gives false.
bool IsUsableInstallDirectory(platform::FileSystem& files, const std::string& name);

// The same test, telling a level that this Windows account may not create
// (access denied, as under Program Files for a user without administrator
// rights) apart from a name that cannot be used.
struct DirectoryUse {
  enum class Verdict { Usable, Invalid, AccessDenied };
  Verdict verdict = Verdict::Invalid;
  std::string denied_level;  // for AccessDenied: the level whose creation was refused
};
DirectoryUse CheckInstallDirectory(platform::FileSystem& files, const std::string& name);

// Creates the directory and every missing parent, outermost first, one level
// at a time; failures are ignored (the later write reports them). Returns the
// levels it created, outermost first.
std::vector<std::string> CreateDirectoryWithParents(platform::FileSystem& files,
                                                    const std::string& path);

// Removes levels that CreateDirectoryWithParents created, innermost first,
// each only while it is empty: a level that holds anything stays, and with it
// every level above it.
void RemoveCreatedDirectories(platform::FileSystem& files, const std::vector<std::string>& created);

}  // namespace app

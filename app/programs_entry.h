// The installation's entry in Windows' list of installed programs, for the
// current user (the IDE settings the installation changed are the user's
// too), and the program copy in the install directory that the entry's
// UninstallString starts.
//
// The entry's key is named after the install directory, so that the program
// copy finds its own entry from where it lies, and a second installation into
// the same directory (an upgrade) takes the place of the first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_system.h"
#include "platform/registry.h"

namespace app {

inline constexpr const char* kProgramsListKey =
    "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// The name of the program copy in the install directory.
inline constexpr const char* kUninstallerFileName = "kvluninst.exe";

struct ProgramsEntry {
  std::string display_name;  // the product title
  std::string install_dir;   // ends with a backslash
  std::string publisher;     // empty: unknown, not entered
  std::uint64_t size_bytes = 0;
};

// "\Software\...\Uninstall\KVL Installer <8 hex digits>": the digits are a
// hash of the install directory with its letter case folded and its trailing
// backslash dropped.
std::string ProgramsEntryKey(const std::string& install_dir);

// The command line that starts the uninstall: the quoted program copy, then
// /UNINSTALL.
std::string UninstallCommand(const std::string& install_dir);

// Enters the installation (replacing an earlier entry of the same directory);
// throws platform::RegistryError when the key or a value cannot be written.
void WriteProgramsEntry(platform::Registry& registry, const ProgramsEntry& entry);

// The DisplayName of the directory's entry; nullopt when there is none.
std::optional<std::string> ProgramsEntryName(platform::Registry& registry,
                                             const std::string& install_dir);

// Deletes the directory's entry, its values and then its key. True when no
// entry is left (also when there was none).
bool RemoveProgramsEntry(platform::Registry& registry, const std::string& install_dir);

// Whether the program at `program_path` is the directory's program copy.
bool IsUninstallerOf(const std::string& program_path, const std::string& install_dir);

// Copies the running program into the install directory as the uninstaller;
// nothing when it already runs from there. Throws platform::FileError.
void CopyUninstaller(platform::FileSystem& files, const std::string& program_path,
                     const std::string& install_dir);

}  // namespace app

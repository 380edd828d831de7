// An installation's entry in Windows' list of installed programs, for the
// current user (the IDE settings the installation changed are the user's
// too), and the program copy in the install directory that the entry's
// UninstallString starts.
//
// An install directory holds one installation for each IDE, and each has its
// entry. The entry's key is named after the product, the install directory
// and the IDE, so that the program copy finds the entry from the install
// record beside it, and a second installation for the same IDE into the same
// directory (an upgrade) takes the place of the first.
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

// Which installation an entry stands for.
struct ProgramsEntryId {
  std::string title;        // the product title
  std::string install_dir;  // ends with a backslash
  std::string ide;          // as /IDE= spells it; empty: an installation of the older form
};

struct ProgramsEntry {
  ProgramsEntryId id;
  std::string display_name;     // ProgramsDisplayName
  std::string display_version;  // empty: unknown, not entered
  std::string publisher;        // empty: unknown, not entered
  std::uint64_t size_bytes = 0;
};

// "\Software\...\Uninstall\<title> <8 hex digits>": the digits are a hash of
// the install directory (CanonicalDirectory, its letter case folded, its
// trailing backslash dropped), then a line feed and the IDE. Backslashes in
// the title become "_". An installation of the older form, or one without a
// title, is "KVL Installer <digits>", the digits over the directory alone for
// the older form, as earlier releases named it.
std::string ProgramsEntryKey(const ProgramsEntryId& id);

// What the list shows: "<title> (<IDE's name>)", or the IDE's name alone when
// there is no title.
std::string ProgramsDisplayName(const std::string& title, const std::string& ide_name);

// The command line that starts the uninstall: the quoted program copy, then
// /UNINSTALL and the installation's /IDE= (none for the older form).
std::string UninstallCommand(const ProgramsEntryId& id);

// Enters the installation (replacing an earlier entry of the same
// installation); throws platform::RegistryError when the key or a value cannot
// be written.
void WriteProgramsEntry(platform::Registry& registry, const ProgramsEntry& entry);

// The DisplayName of the installation's entry; nullopt when there is none.
std::optional<std::string> ProgramsEntryName(platform::Registry& registry,
                                             const ProgramsEntryId& id);

// Deletes the installation's entry, its values and then its key. True when no
// entry is left (also when there was none).
bool RemoveProgramsEntry(platform::Registry& registry, const ProgramsEntryId& id);

// An installation of the same product (its title) for the same IDE in
// another install directory, as its installed-programs entry names it: the
// entry's key and UninstallString are what WriteProgramsEntry writes for the
// title, the entry's InstallLocation and the IDE, so that an entry of another
// program or product never counts.
struct EntryElsewhere {
  std::string install_dir;   // ends with a backslash
  std::string version;       // DisplayVersion; empty when not entered
  std::string display_name;  // DisplayName
};
std::optional<EntryElsewhere> FindEntryElsewhere(platform::Registry& registry,
                                                 const ProgramsEntryId& id);

// Writes the entry's DisplayName again; nothing when there is no such entry.
void RenameProgramsEntry(platform::Registry& registry, const ProgramsEntryId& id,
                         const std::string& display_name);

// Whether the program at `program_path` is the directory's program copy.
bool IsUninstallerOf(const std::string& program_path, const std::string& install_dir);

// Copies the running program into the install directory as the uninstaller;
// nothing when it already runs from there. Throws platform::FileError.
void CopyUninstaller(platform::FileSystem& files, const std::string& program_path,
                     const std::string& install_dir);

}  // namespace app

/*
 * Keeps an installation's key in the current user's installed-programs list, and the program copy
 * that its uninstall command starts. The key path is computed from a ProgramsEntryId each time, so
 * writing, renaming, reading and removing must be given the same title, directory and IDE to meet
 * at one key. FindEntryElsewhere relies on the same derivation: it rebuilds the key and command
 * for a listed directory and compares them with what the registry holds. A change to the hash, the
 * key's form or the command text therefore cuts the program off from entries already written.
 */
#include "app/programs_entry.h"

#include <algorithm>
#include <limits>

#include "app/install_directory.h"
#include "platform/file_streams.h"
#include "platform/hex_text.h"
#include "platform/windows_path.h"

namespace app {
namespace {

using platform::RootKey;

// FNV-1a over the text with its ASCII letters raised: stable across runs,
// builds and locales, which is all a key name needs.
std::uint32_t FoldedHash(const std::string& text) {
  std::uint32_t hash = 2166136261u;
  for (char c : text) {
    hash ^= static_cast<std::uint8_t>(platform::UpperAscii(c));
    // The product wraps at 32 bits, which the hash needs and unsigned arithmetic defines.
    hash *= 16777619u;
  }
  return hash;
}

std::string KeyDigits(const ProgramsEntryId& id) {
  std::string text = platform::CanonicalDirectory(id.install_dir, {});
  while (!text.empty() && text.back() == '\\') text.pop_back();
  // The line feed cannot occur in a Windows path, so the directory and the IDE cannot run together
  // into the text of another pair.
  if (!id.ide.empty()) text += "\n" + id.ide;
  return platform::HexDigits32(FoldedHash(text), platform::HexLetters::Upper);
}

std::uint32_t Kilobytes(std::uint64_t bytes) {
  // Rounds up, so that a small installation does not show as nothing: 1 byte and 1024 bytes give
  // 1, 1025 bytes give 2, and 0 stays 0. A result too large for a DWORD is held at the DWORD's
  // maximum instead of being cut to its low bits.
  const std::uint64_t kilobytes = (bytes + 1023) / 1024;
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(kilobytes, std::numeric_limits<std::uint32_t>::max()));
}

// Serves registry keys as well as paths, since Windows ignores letter case in both. The texts are
// compared as they stand, so callers bring directories into canonical form first where the
// spelling may differ.
bool SamePath(const std::string& a, const std::string& b) {
  return platform::EqualIgnoringAsciiCase(a, b);
}

}  // namespace

std::string ProgramsEntryKey(const ProgramsEntryId& id) {
  std::string name = id.ide.empty() || id.title.empty() ? "KVL Installer" : id.title;
  // A backslash would split the name into two key levels: the title "Lib\Pro" becomes "Lib_Pro".
  std::replace(name.begin(), name.end(), '\\', '_');
  return std::string(kProgramsListKey) + "\\" + name + " " + KeyDigits(id);
}

std::string ProgramsDisplayName(const std::string& title, const std::string& ide_name) {
  return title.empty() ? ide_name : title + " (" + ide_name + ")";
}

std::string UninstallCommand(const ProgramsEntryId& id) {
  // The directory must end with its backslash, as the file name is appended directly: "C:\Lib\"
  // and the IDE "X" give "C:\Lib\kvluninst.exe" in quotes, then /UNINSTALL /IDE=X.
  const std::string command = "\"" + id.install_dir + kUninstallerFileName + "\" /UNINSTALL";
  return id.ide.empty() ? command : command + " /IDE=" + id.ide;
}

std::optional<EntryElsewhere> FindEntryElsewhere(platform::Registry& registry,
                                                 const ProgramsEntryId& id) {
  // Without a title or an IDE the key takes the generic name, which does not tell one product from
  // another, so no search is made.
  if (id.title.empty() || id.ide.empty()) return std::nullopt;
  const std::string own = platform::CanonicalDirectory(id.install_dir, {});
  for (const std::string& name : registry.SubKeyNames(RootKey::CurrentUser, kProgramsListKey)) {
    const std::string key = std::string(kProgramsListKey) + "\\" + name;
    const platform::RegistryValue location =
        registry.ReadValue(RootKey::CurrentUser, key, "InstallLocation");
    // An entry without a usable InstallLocation cannot be one of ours: WriteProgramsEntry enters
    // the directory with its trailing backslash, and the command rebuilt below depends on it.
    if (!location.IsText() || location.text.empty() || location.text.back() != '\\') continue;
    const ProgramsEntryId other{id.title, location.text, id.ide};
    // The candidate is passed over if it is this same directory, if its key is not the one this
    // title, directory and IDE produce, or if its command differs. The key is compared without
    // regard to letter case, the command exactly. The first entry that passes is returned.
    if (SamePath(platform::CanonicalDirectory(location.text, {}), own) ||
        !SamePath(ProgramsEntryKey(other), key) ||
        registry.ReadValue(RootKey::CurrentUser, key, "UninstallString").text !=
            UninstallCommand(other)) {
      continue;
    }
    return EntryElsewhere{location.text,
                          registry.ReadValue(RootKey::CurrentUser, key, "DisplayVersion").text,
                          registry.ReadValue(RootKey::CurrentUser, key, "DisplayName").text};
  }
  return std::nullopt;
}

void RenameProgramsEntry(platform::Registry& registry, const ProgramsEntryId& id,
                         const std::string& display_name) {
  const std::string key = ProgramsEntryKey(id);
  // Leaves before any write, so that a rename does not bring an entry into being.
  if (!registry.KeyExists(RootKey::CurrentUser, key)) return;
  registry.WriteString(RootKey::CurrentUser, key, "DisplayName", display_name);
}

void WriteProgramsEntry(platform::Registry& registry, const ProgramsEntry& entry) {
  const std::string key = ProgramsEntryKey(entry.id);
  const std::string& install_dir = entry.id.install_dir;
  registry.CreateKey(RootKey::CurrentUser, key);
  const std::string uninstaller = install_dir + kUninstallerFileName;
  registry.WriteString(RootKey::CurrentUser, key, "DisplayName", entry.display_name);
  registry.WriteString(RootKey::CurrentUser, key, "UninstallString", UninstallCommand(entry.id));
  registry.WriteString(RootKey::CurrentUser, key, "InstallLocation", install_dir);
  // The ",0" selects the first icon in the program copy.
  registry.WriteString(RootKey::CurrentUser, key, "DisplayIcon", uninstaller + ",0");
  if (!entry.display_version.empty()) {
    registry.WriteString(RootKey::CurrentUser, key, "DisplayVersion", entry.display_version);
  }
  if (!entry.publisher.empty()) {
    registry.WriteString(RootKey::CurrentUser, key, "Publisher", entry.publisher);
  }
  // NoModify and NoRepair keep Windows from offering to change or repair the installation, which
  // leaves only the uninstall.
  registry.WriteDword(RootKey::CurrentUser, key, "NoModify", 1);
  registry.WriteDword(RootKey::CurrentUser, key, "NoRepair", 1);
  registry.WriteDword(RootKey::CurrentUser, key, "EstimatedSize", Kilobytes(entry.size_bytes));
}

std::optional<std::string> ProgramsEntryName(platform::Registry& registry,
                                             const ProgramsEntryId& id) {
  const platform::RegistryValue name =
      registry.ReadValue(RootKey::CurrentUser, ProgramsEntryKey(id), "DisplayName");
  // A missing value and one that is not text both count as no name.
  if (!name.IsText()) return std::nullopt;
  return name.text;
}

bool RemoveProgramsEntry(platform::Registry& registry, const ProgramsEntryId& id) {
  const std::string key = ProgramsEntryKey(id);
  if (!registry.KeyExists(RootKey::CurrentUser, key)) return true;
  // The values go first because the key is deleted only as an empty one. Results of the single
  // deletions are not looked at; the key's own deletion decides the answer.
  for (const std::string& name : registry.ValueNames(RootKey::CurrentUser, key)) {
    registry.DeleteValue(RootKey::CurrentUser, key, name);
  }
  return registry.DeleteEmptyKey(RootKey::CurrentUser, key);
}

bool IsUninstallerOf(const std::string& program_path, const std::string& install_dir) {
  return SamePath(program_path, install_dir + kUninstallerFileName);
}

void CopyUninstaller(platform::FileSystem& files, const std::string& program_path,
                     const std::string& install_dir) {
  // When the program already runs from the install directory, source and target are the same file.
  if (IsUninstallerOf(program_path, install_dir)) return;
  platform::CopyFileInPieces(files, program_path, install_dir + kUninstallerFileName);
}

}  // namespace app

// The settings file beside the program and the paths derived from it.
#pragma once

#include <string>

#include "platform/environment.h"

namespace app {

// The values of section "Settings"; every one reads as empty when the file,
// the section or the key is missing.
struct Settings {
  std::string archive_file;  // ArchiveFile: the data file, relative to the program directory
  std::string info_file;     // InfoFile: the information text
  std::string license_file;  // LicenseFile: the licence agreement
  std::string install_path;  // InstallPath: directories below the drive root
  std::string install_dir;   // InstallDir: the install directory's own name
  std::string title;         // Title: the product title
  std::string publisher;     // Publisher: the vendor, for the installed-programs list (optional)
  std::string version;       // Version: the product version, for the same list (optional)
  std::string logo_file;     // LogoFile: the vendor's picture for the wizard's left (optional)
  // AppTitle: the installer's own name in box captions, on the taskbar and
  // on the backdrop's window (optional; else kApplicationTitle).
  std::string app_title;
  // SideBySide: "1" when a version of the library may be installed for an
  // IDE beside another version in another directory (optional; else the
  // earlier version is replaced or the installation does not go on).
  bool side_by_side = false;
};

// The program's path with its extension replaced by ".ini" (appended when the
// file name has none).
std::string SettingsFilePath(const std::string& program_path);

// The program file's path up to its last backslash, without that backslash,
// except for a drive's root directory, which keeps it ("C:\").
std::string ProgramDirectory(const std::string& program_path);

// A file named by a setting: the program directory, one "\" and the value,
// joined as text.
std::string SettingPath(const std::string& program_directory, const std::string& value);

Settings ReadSettings(platform::Environment& environment, const std::string& settings_path);

// The drive letter of the Windows directory, ":\", the install path, "\" and
// the install directory name, joined as they are (no trailing backslash).
std::string DefaultInstallDirectory(const std::string& windows_dir, const std::string& install_path,
                                    const std::string& install_dir);
// The same, except that an install path whose first level names Program
// Files ("Program Files" or "Program Files (x86)", in any letter case) starts
// from the shell's Program Files folder for this program (`program_files`,
// Program Files (x86) on a 64-bit Windows, "C:\Programme" on a German XP)
// instead; an empty `program_files` keeps the join.
std::string DefaultInstallDirectory(const std::string& windows_dir,
                                    const std::string& program_files,
                                    const std::string& install_path,
                                    const std::string& install_dir);

}  // namespace app

/*
 * Derives the paths that start from the program's own location, reads the settings file and
 * composes the proposed install directory. The path functions work on the text alone and do not
 * look at the disk, so they give a result for files that do not exist too.
 */
#include "app/settings.h"

#include "platform/windows_path.h"

namespace app {
namespace {

const char* const kSection = "Settings";

}  // namespace

std::string SettingsFilePath(const std::string& program_path) {
  const std::size_t dot = program_path.rfind('.');
  // A dot counts only inside the file name: "C:\a.b\setup" has its dot at 4 and its name at 7, so
  // it becomes "C:\a.b\setup.ini".
  const bool has_extension = dot != std::string::npos && dot >= platform::NameStart(program_path);
  return (has_extension ? program_path.substr(0, dot) : program_path) + ".ini";
}

std::string ProgramDirectory(const std::string& program_path) {
  const std::size_t last = program_path.rfind('\\');
  // A bare file name has no directory part and gives an empty text.
  if (last == std::string::npos) return {};
  // "C:\setup.exe": the root keeps its backslash.
  if (last > 0 && program_path[last - 1] == ':') return program_path.substr(0, last + 1);
  return program_path.substr(0, last);
}

std::string SettingPath(const std::string& program_directory, const std::string& value) {
  return program_directory + "\\" + value;
}

Settings ReadSettings(platform::Environment& environment, const std::string& settings_path) {
  auto read = [&](const char* key) {
    return environment.ProfileString(settings_path, kSection, key);
  };
  Settings settings;
  settings.archive_file = read("ArchiveFile");
  settings.info_file = read("InfoFile");
  settings.license_file = read("LicenseFile");
  settings.install_path = read("InstallPath");
  settings.install_dir = read("InstallDir");
  settings.title = read("Title");
  settings.publisher = read("Publisher");
  settings.version = read("Version");
  // Only the exact text "1" switches this on; a missing key leaves it off.
  settings.side_by_side = read("SideBySide") == "1";
  settings.logo_file = read("LogoFile");
  settings.app_title = read("AppTitle");
  return settings;
}

std::string DefaultInstallDirectory(const std::string& windows_dir, const std::string& install_path,
                                    const std::string& install_dir) {
  const std::string drive = windows_dir.substr(0, 1);
  return drive + ":\\" + install_path + "\\" + install_dir;
}

std::string DefaultInstallDirectory(const std::string& windows_dir,
                                    const std::string& program_files,
                                    const std::string& install_path,
                                    const std::string& install_dir) {
  // Without a backslash the whole install path is its first level, and nothing is left over to
  // append.
  const std::size_t slash = install_path.find('\\');
  const std::string first = platform::LowerAscii(install_path.substr(0, slash));
  if (program_files.empty() || (first != "program files" && first != "program files (x86)")) {
    return DefaultInstallDirectory(windows_dir, install_path, install_dir);
  }
  // The remainder keeps its leading backslash: "Program Files\Acme" with the folder "C:\Programme"
  // and the name "Lib" gives "C:\Programme\Acme\Lib".
  const std::string rest = slash == std::string::npos ? std::string() : install_path.substr(slash);
  return program_files + rest + "\\" + install_dir;
}

}  // namespace app

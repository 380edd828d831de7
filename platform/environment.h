// The process's surroundings as the installer's start-up reads them: where the
// program lives, the Windows and system directories, and the settings file.
#pragma once

#include <string>

namespace platform {

class Environment {
 public:
  virtual ~Environment() = default;

  // The program file's full path ("C:\Setup\kvlsetup.exe").
  virtual std::string ProgramPath() = 0;
  // The Windows directory and the system directory as the OS reports them,
  // without a trailing backslash (unless the directory is a drive's root).
  virtual std::string WindowsDirectory() = 0;
  virtual std::string SystemDirectory() = 0;
  // A value from an INI file through the profile-string reader: section and key
  // names compare without regard to letter case; a missing file, section or key
  // reads as the empty string; at most 2047 characters of a value are read.
  virtual std::string ProfileString(const std::string& ini_path, const std::string& section,
                                    const std::string& key) = 0;
};

}  // namespace platform

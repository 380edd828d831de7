// The process's surroundings as the installer's start-up reads them: where the
// program lives, the Windows, system and temporary directories, the shell's
// document folders, the settings file and the local time.
#pragma once

#include <string>

namespace platform {

// A moment of the local clock, to the second.
struct LocalTime {
  int year = 0, month = 0, day = 0;  // month and day from 1
  int hour = 0, minute = 0, second = 0;
};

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
  // The folder for temporary files (%TEMP%), without a trailing backslash
  // unless it is a drive's root.
  virtual std::string TempDirectory() = 0;
  // The process's current directory, which a relative path is taken from.
  virtual std::string CurrentDirectory() = 0;
  // The shell's known folders for documents: the public documents of all
  // users and the user's own documents, without a trailing backslash; empty
  // where the shell names none (or names it only in characters that the
  // ANSI code page lacks).
  virtual std::string PublicDocumentsDirectory() = 0;
  virtual std::string DocumentsDirectory() = 0;
  // The shell's Program Files folder for programs of this one's kind: for
  // this 32-bit program on a 64-bit Windows "Program Files (x86)", in the
  // system's own language; without a trailing backslash, empty where the
  // shell names none.
  virtual std::string ProgramFilesDirectory() = 0;
  virtual LocalTime Now() = 0;
};

}  // namespace platform

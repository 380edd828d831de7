// The environment for the native tests: fixed directories, a program path and
// a clock that stands still until a test moves it, and settings files read through a FileSystem the
// way the Windows profile-string reader reads them.
#pragma once

#include <string>

#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/profile_text.h"

namespace platform {

class InProcEnvironment : public Environment {
 public:
  InProcEnvironment(FileSystem& files, std::string program_path,
                    std::string windows_dir = "C:\\WINDOWS",
                    std::string system_dir = "C:\\WINDOWS\\SYSTEM32");

  std::string ProgramPath() override { return program_path_; }
  std::string WindowsDirectory() override { return windows_dir_; }
  std::string SystemDirectory() override { return system_dir_; }
  std::string ProfileString(const std::string& ini_path, const std::string& section,
                            const std::string& key) override;
  std::string TempDirectory() override { return temp_dir_; }
  std::string CurrentDirectory() override { return current_dir_; }
  std::string PublicDocumentsDirectory() override { return public_documents_; }
  std::string DocumentsDirectory() override { return documents_; }
  std::string ProgramFilesDirectory() override { return program_files_; }
  LocalTime Now() override { return now_; }

  void SetProgramPath(std::string path) { program_path_ = std::move(path); }
  void SetWindowsDirectory(std::string dir) { windows_dir_ = std::move(dir); }
  void SetSystemDirectory(std::string dir) { system_dir_ = std::move(dir); }
  void SetTempDirectory(std::string dir) { temp_dir_ = std::move(dir); }
  void SetCurrentDirectory(std::string dir) { current_dir_ = std::move(dir); }
  void SetNow(const LocalTime& now) { now_ = now; }
  // "" stands for a shell that names no such folder.
  void SetPublicDocumentsDirectory(std::string dir) { public_documents_ = std::move(dir); }
  void SetDocumentsDirectory(std::string dir) { documents_ = std::move(dir); }
  void SetProgramFilesDirectory(std::string dir) { program_files_ = std::move(dir); }

 private:
  FileSystem& files_;
  std::string program_path_;
  std::string windows_dir_;
  std::string system_dir_;
  std::string temp_dir_ = "C:\\TEMP";
  std::string current_dir_ = "C:\\";
  std::string public_documents_ = "C:\\Users\\Public\\Documents";
  std::string documents_ = "C:\\Users\\Developer\\Documents";
  std::string program_files_;  // none until a test names one
  LocalTime now_{2026, 12, 15, 9, 5, 7};
};

}  // namespace platform

#include "platform/win32/win32_program_removal.h"

#include <string>
#include <vector>

#include "platform/win32/unique_handle.h"
#include "platform/win32/windows_api.h"
#include "platform/windows_path.h"

namespace platform {
namespace {

// How long the script waits for the program to end: a try a second.
constexpr int kAttempts = 60;
// How long the program waits for the sign that the script runs. The
// interpreter starts within a fraction of a second; a machine under load may
// take longer, and the program ends only once it knows.
constexpr DWORD kStartMilliseconds = 30000;
constexpr DWORD kPollMilliseconds = 50;

std::string ForScript(const std::string& path) {
  std::string escaped;
  for (char c : path) {
    escaped += c;
    if (c == '%') escaped += '%';
  }
  return escaped;
}

std::string TempFolder() {
  char buffer[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathA(sizeof buffer, buffer);
  if (length == 0 || length >= sizeof buffer) return {};
  return std::string(buffer, length);
}

std::string WindowsDirectory() {
  char buffer[MAX_PATH + 1] = {};
  const UINT length = GetWindowsDirectoryA(buffer, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  return std::string(buffer, length);
}

bool WriteScript(const std::string& path, const std::string& text) {
  UniqueKernelHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsOpen()) return false;
  DWORD written = 0;
  const BOOL ok =
      WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  return file.Close() && ok && written == text.size();
}

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Starts the script hidden and waits until it has deleted `started_flag`:
// true only then. An interpreter that ends first, or never gets there, ran
// something other than the script.
bool StartHidden(const std::string& script, const std::string& started_flag) {
  char system_dir[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryA(system_dir, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return false;
  const std::string command = ScriptCommandLine(std::string(system_dir) + "\\cmd.exe", script);
  std::vector<char> line(command.begin(), command.end());
  line.push_back('\0');
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      system_dir, &startup, &process)) {
    return false;
  }
  UniqueKernelHandle thread(process.hThread);
  UniqueKernelHandle started(process.hProcess);
  for (DWORD waited = 0; waited < kStartMilliseconds; waited += kPollMilliseconds) {
    if (!Exists(started_flag)) return true;
    if (WaitForSingleObject(started.Get(), kPollMilliseconds) == WAIT_OBJECT_0) {
      return !Exists(started_flag);
    }
  }
  return !Exists(started_flag);
}

}  // namespace

bool IsPlainForCommandInterpreter(const std::string& path) {
  return !path.empty() && path.find_first_of("%!^&()<>|\"") == std::string::npos;
}

std::string ScriptFolder(const std::string& temp_folder, const std::string& windows_dir) {
  const auto as_folder = [](std::string path) {
    if (!path.empty() && path.back() != '\\') path += '\\';
    return path;
  };
  for (const std::string& folder :
       {as_folder(temp_folder),
        windows_dir.empty() ? std::string() : as_folder(windows_dir) + "Temp\\"}) {
    if (IsPlainForCommandInterpreter(folder)) return folder;
  }
  return {};
}

std::string ScriptCommandLine(const std::string& interpreter, const std::string& script) {
  // With /s the interpreter drops the first and the last quote of what follows
  // /c and runs the rest as it stands: the quoted script path.
  return "\"" + interpreter + "\" /d /s /v:off /c \"\"" + script + "\"\"";
}

std::string RemovalScript(const std::string& program_path, const std::string& directory,
                          const std::string& started_flag) {
  const std::string program = ForScript(program_path);
  std::string text =
      "@echo off\r\n"
      "setlocal DisableDelayedExpansion\r\n"
      "del /f /q \"" +
      ForScript(started_flag) +
      "\" >nul 2>nul\r\n"
      "set attempts=0\r\n"
      ":retry\r\n"
      "del /f /q \"" +
      program +
      "\" >nul 2>nul\r\n"
      "if not exist \"" +
      program +
      "\" goto removed\r\n"
      "set /a attempts+=1\r\n"
      "if %attempts% geq " +
      std::to_string(kAttempts) +
      " goto done\r\n"
      "ping -n 2 127.0.0.1 >nul 2>nul\r\n"
      "goto retry\r\n"
      ":removed\r\n";
  if (!directory.empty()) {
    text += "rmdir \"" + ForScript(WithoutTrailingBackslash(directory)) + "\" >nul 2>nul\r\n";
  }
  text +=
      ":done\r\n"
      "del /f /q \"%~f0\" >nul 2>nul\r\n";
  return text;
}

RemovalArranged Win32ProgramRemoval::RemoveAfterExit(const std::string& program_path,
                                                     const std::string& directory) {
  const std::string folder = ScriptFolder(TempFolder(), WindowsDirectory());
  if (!folder.empty()) {
    // A name of its own for each arrangement: a script that runs must not be
    // overwritten by the next (the interpreter reads it as it goes).
    static unsigned arrangements = 0;
    const std::string stem = folder + "kvl-remove-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(++arrangements);
    const std::string script = stem + ".cmd";
    const std::string started_flag = stem + ".run";
    if (WriteScript(started_flag, "") &&
        WriteScript(script, RemovalScript(program_path, directory, started_flag)) &&
        StartHidden(script, started_flag)) {
      return RemovalArranged::AfterExit;
    }
    // A script that did not start as written is not left to start later.
    DeleteFileA(script.c_str());
    DeleteFileA(started_flag.c_str());
  }
  if (!MoveFileExA(program_path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
    return RemovalArranged::NotArranged;
  }
  // Entries run in order at the restart: the directory comes after its file.
  if (!directory.empty()) {
    MoveFileExA(WithoutTrailingBackslash(directory).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  }
  return RemovalArranged::AtRestart;
}

}  // namespace platform

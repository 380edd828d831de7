#include "platform/win32/win32_program_removal.h"

#include <string>
#include <vector>

#include "platform/path_text.h"
#include "platform/win32/unique_handle.h"
#include "platform/win32/windows_api.h"

namespace platform {
namespace {

// How long the script waits for the program to end: a try a second.
constexpr int kAttempts = 60;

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

bool WriteScript(const std::string& path, const std::string& text) {
  UniqueKernelHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsOpen()) return false;
  DWORD written = 0;
  const BOOL ok =
      WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  return file.Close() && ok && written == text.size();
}

bool StartHidden(const std::string& script) {
  char system_dir[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryA(system_dir, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return false;
  std::string command = "\"" + std::string(system_dir) + "\\cmd.exe\" /d /c \"" + script + "\"";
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
  return true;
}

}  // namespace

std::string RemovalScript(const std::string& program_path, const std::string& directory) {
  const std::string program = ForScript(program_path);
  std::string text =
      "@echo off\r\n"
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
  const std::string temp = TempFolder();
  if (!temp.empty()) {
    // A name of its own for each arrangement: a script that runs must not be
    // overwritten by the next (the interpreter reads it as it goes).
    static unsigned arrangements = 0;
    const std::string script = temp + "kvl-remove-" + std::to_string(GetCurrentProcessId()) + "-" +
                               std::to_string(++arrangements) + ".cmd";
    if (WriteScript(script, RemovalScript(program_path, directory)) && StartHidden(script)) {
      return RemovalArranged::AfterExit;
    }
    DeleteFileA(script.c_str());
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

#include "platform/win32/environment_win32.h"

#include <windows.h>

#include <vector>

#include "platform/path_text.h"

namespace platform {
namespace {

// The directory queries get a 1024-character buffer; a longer answer (the
// return value is then the size needed) reads as empty rather than as garbage.
std::string DirectoryFrom(UINT (*query)(LPSTR, UINT)) {
  std::vector<char> buffer(1024, '\0');
  const UINT length = query(buffer.data(), static_cast<UINT>(buffer.size()));
  if (length == 0 || length >= buffer.size()) return {};
  return std::string(buffer.data(), length);
}

UINT QueryWindowsDirectory(LPSTR buffer, UINT size) { return GetWindowsDirectoryA(buffer, size); }
UINT QuerySystemDirectory(LPSTR buffer, UINT size) { return GetSystemDirectoryA(buffer, size); }

}  // namespace

std::string Win32Environment::ProgramPath() {
  std::vector<char> buffer(MAX_PATH, '\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

std::string Win32Environment::WindowsDirectory() { return DirectoryFrom(QueryWindowsDirectory); }

std::string Win32Environment::SystemDirectory() { return DirectoryFrom(QuerySystemDirectory); }

std::string Win32Environment::ProfileString(const std::string& ini_path, const std::string& section,
                                            const std::string& key) {
  std::vector<char> buffer(2048, '\0');
  const DWORD length =
      GetPrivateProfileStringA(section.c_str(), key.c_str(), "", buffer.data(),
                               static_cast<DWORD>(buffer.size()), ini_path.c_str());
  return std::string(buffer.data(), length);
}

// GetTempPathA answers with a trailing backslash ("C:\TEMP\"); the
// directory is kept without it, as the Windows and system directories are.
std::string Win32Environment::TempDirectory() {
  std::vector<char> buffer(MAX_PATH + 1, '\0');
  const DWORD length = GetTempPathA(static_cast<DWORD>(buffer.size()), buffer.data());
  if (length == 0 || length >= buffer.size()) return {};
  return WithoutTrailingBackslash(std::string(buffer.data(), length));
}

std::string Win32Environment::CurrentDirectory() {
  std::vector<char> buffer(MAX_PATH + 1, '\0');
  const DWORD length = GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data());
  if (length == 0 || length >= buffer.size()) return {};
  return std::string(buffer.data(), length);
}

LocalTime Win32Environment::Now() {
  SYSTEMTIME time{};
  GetLocalTime(&time);
  return {time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond};
}

}  // namespace platform

#include "platform/win32/environment_win32.h"

#include <windows.h>

#include <vector>

#include "platform/win32/newer_windows.h"
#include "platform/windows_path.h"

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

// The shell's known folders. SHGetKnownFolderPath came with Windows Vista and
// answers in UTF-16; Windows XP has SHGetFolderPathA with a CSIDL. Both are
// looked up at run time, so that the program imports neither.
struct KnownFolder {
  GUID id;    // FOLDERID_...
  int csidl;  // the same folder for SHGetFolderPathA
};
// FOLDERID_PublicDocuments {ED4824AF-DCE4-45A8-81E2-FC7965083634}
const KnownFolder kPublicDocuments{
    {0xED4824AF, 0xDCE4, 0x45A8, {0x81, 0xE2, 0xFC, 0x79, 0x65, 0x08, 0x36, 0x34}},
    0x002e /* CSIDL_COMMON_DOCUMENTS */};
// FOLDERID_Documents {FDD39AD0-238F-46AF-ADB4-6C85480369C7}
const KnownFolder kDocuments{
    {0xFDD39AD0, 0x238F, 0x46AF, {0xAD, 0xB4, 0x6C, 0x85, 0x48, 0x03, 0x69, 0xC7}},
    0x0005 /* CSIDL_PERSONAL */};

// FOLDERID_ProgramFiles {905E63B6-C1BF-494E-B29C-65B732D3D21A}: for a 32-bit
// program on 64-bit Windows the shell answers with Program Files (x86), as it
// does for CSIDL_PROGRAM_FILES, which Windows XP has.
const KnownFolder kProgramFiles{
    {0x905E63B6, 0xC1BF, 0x494E, {0xB2, 0x9C, 0x65, 0xB7, 0x32, 0xD3, 0xD2, 0x1A}},
    0x0026 /* CSIDL_PROGRAM_FILES */};

using SHGetKnownFolderPathFn = HRESULT(WINAPI*)(const GUID&, DWORD, HANDLE, PWSTR*);
using SHGetFolderPathAFn = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPSTR);
using CoTaskMemFreeFn = void(WINAPI*)(LPVOID);

template <typename Function>
Function LookUp(HMODULE module, const char* name) {
  if (module == nullptr) return nullptr;
  // Through void*: a FARPROC does not convert to another function type directly.
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// UTF-16 to the ANSI code page; empty when a character has no ANSI form (the
// A functions could not reach such a folder).
std::string AnsiOf(const wchar_t* text) {
  BOOL lossy = FALSE;
  const int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, &lossy);
  if (size <= 1 || lossy) return {};
  std::vector<char> buffer(static_cast<std::size_t>(size), '\0');
  lossy = FALSE;
  if (WideCharToMultiByte(CP_ACP, 0, text, -1, buffer.data(), size, nullptr, &lossy) != size ||
      lossy) {
    return {};
  }
  return std::string(buffer.data());
}

std::string KnownFolderPath(const KnownFolder& folder) {
  const HMODULE shell = LoadSystemLibrary("shell32.dll");
  const auto known = LookUp<SHGetKnownFolderPathFn>(shell, "SHGetKnownFolderPath");
  const auto free_memory = LookUp<CoTaskMemFreeFn>(LoadSystemLibrary("ole32.dll"), "CoTaskMemFree");
  if (known != nullptr && free_memory != nullptr) {
    PWSTR path = nullptr;
    const HRESULT result = known(folder.id, 0, nullptr, &path);
    std::string ansi = SUCCEEDED(result) && path != nullptr ? AnsiOf(path) : std::string();
    free_memory(path);  // also when the call failed, as the shell asks
    return WithoutTrailingBackslash(ansi);
  }
  const auto by_csidl = LookUp<SHGetFolderPathAFn>(shell, "SHGetFolderPathA");
  if (by_csidl == nullptr) return {};
  std::vector<char> buffer(MAX_PATH + 1, '\0');
  if (FAILED(by_csidl(nullptr, folder.csidl, nullptr, 0 /* SHGFP_TYPE_CURRENT */, buffer.data()))) {
    return {};
  }
  return WithoutTrailingBackslash(std::string(buffer.data()));
}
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

std::string Win32Environment::PublicDocumentsDirectory() {
  return KnownFolderPath(kPublicDocuments);
}

std::string Win32Environment::DocumentsDirectory() { return KnownFolderPath(kDocuments); }

std::string Win32Environment::ProgramFilesDirectory() { return KnownFolderPath(kProgramFiles); }

LocalTime Win32Environment::Now() {
  SYSTEMTIME time{};
  GetLocalTime(&time);
  return {time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond};
}

}  // namespace platform

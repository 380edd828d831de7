#include "platform/win32/win32_program_file.h"

#include <softpub.h>
#include <wintrust.h>

#include <cstdio>
#include <vector>

#include "platform/file_system.h"
#include "platform/win32/newer_windows.h"
#include "platform/win32/system_message.h"

namespace platform {
namespace {

// NtAreMappedFilesTheSame (ntdll, on every Windows since NT 4): whether the
// image view at the first address and the view at the second map one file.
using SameFileFn = LONG(NTAPI*)(PVOID image_view, PVOID file_view);
using WinVerifyTrustFn = LONG(WINAPI*)(HWND, GUID*, LPVOID);

constexpr LONG kStatusSuccess = 0;

// The loader's path of the module; empty when it cannot be had.
std::wstring ModulePath(HMODULE module) {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) return std::wstring(path.data(), length);
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
}

// Whether `file` is the file that `image` was loaded from. Both are pinned:
// the image's file by its section, the handle's by its share mode, so the
// answer cannot change afterwards. The system compares the files of a view
// of each (their identity, not their names or bytes), so a file put at the
// program's path in its place, or a copy of it, is told apart.
std::string ProveIsImage(HANDLE file, HMODULE image) {
  const auto same_file = reinterpret_cast<SameFileFn>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtAreMappedFilesTheSame")));
  if (same_file == nullptr) return "the system cannot tell which file the program runs from";
  UniqueKernelHandle mapping(CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!mapping.IsOpen()) return "it cannot be mapped: " + SystemMessage(GetLastError());
  void* view = MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, 1);
  if (view == nullptr) return "it cannot be mapped: " + SystemMessage(GetLastError());
  const LONG status = same_file(image, view);
  UnmapViewOfFile(view);
  if (status != kStatusSuccess)
    return "the file at its path is not the one that runs: it was moved or replaced after the "
           "program started";
  return {};
}

std::string ResultText(long result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

}  // namespace

Win32ProgramFile::Win32ProgramFile(HMODULE image) : path_(ModulePath(image)) {
  if (path_.empty()) {
    failure_ = "its path cannot be had: " + SystemMessage(GetLastError());
    return;
  }
  file_ = UniqueKernelHandle(CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file_.IsOpen()) {
    failure_ = "it cannot be opened: " + SystemMessage(GetLastError());
    return;
  }
  failure_ = ProveIsImage(file_.Get(), image);
  if (!failure_.empty()) file_ = UniqueKernelHandle();
}

std::uint64_t Win32ProgramFile::Size() {
  LARGE_INTEGER size{};
  if (!file_.IsOpen() || !GetFileSizeEx(file_.Get(), &size)) return 0;
  return static_cast<std::uint64_t>(size.QuadPart);
}

void Win32ProgramFile::Read(std::uint64_t offset, std::uint8_t* out, std::size_t size) {
  if (!file_.IsOpen()) throw FileError("the program's own file is not open");
  while (size > 0) {
    // Each read names its offset, so that nothing else that reads the handle
    // (the trust check) moves the place this one reads from.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD wanted = size > 0x100000 ? 0x100000 : static_cast<DWORD>(size);
    DWORD read = 0;
    if (!ReadFile(file_.Get(), out, wanted, &read, &at))
      throw FileError("the program's own file cannot be read: " + SystemMessage(GetLastError()));
    if (read == 0) throw FileError("the program's own file ends before the bytes it states");
    offset += read;
    out += read;
    size -= read;
  }
}

SignatureCheck Win32ProgramFile::CheckSignature() {
  HMODULE wintrust = LoadSystemLibrary("wintrust.dll");
  const auto verify = reinterpret_cast<WinVerifyTrustFn>(reinterpret_cast<void (*)()>(
      wintrust ? GetProcAddress(wintrust, "WinVerifyTrust") : nullptr));
  if (verify == nullptr) return {SignatureVerdict::Broken, "the system's trust check is missing"};
  WINTRUST_FILE_INFO file_info{};
  file_info.cbStruct = sizeof file_info;
  file_info.pcwszFilePath = path_.c_str();
  file_info.hFile = file_.Get();
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  // Revocation is not asked for, and nothing is fetched from the network: the
  // check is of the file and of what this machine already knows.
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file_info;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const LONG result = verify(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  verify(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  return SignatureVerdictOf(result);
}

SignatureCheck SignatureVerdictOf(long result) {
  struct Known {
    unsigned long code;
    SignatureVerdict verdict;
    const char* phrase;
  };
  // A signature holds when it matches the file, whoever signed: this machine
  // may not know the signer (a vendor's own test certificate that the user
  // has not installed), or the certificate may have run out. Those verdicts
  // prove nothing about the signer, but neither does an unsigned setup, which
  // runs too; what the check exists to stop is a file that differs from what
  // was signed, or a signer this machine disowned.
  static const Known kKnown[] = {
      {0x00000000, SignatureVerdict::Holds, "the signature holds and its signer is trusted"},
      {0x800B0109, SignatureVerdict::Holds, "the signature holds; its root is not trusted here"},
      {0x800B010A, SignatureVerdict::Holds, "the signature holds; its chain ends untrusted"},
      {0x800B010D, SignatureVerdict::Holds, "the signature holds; its root is a test root"},
      {0x800B0101, SignatureVerdict::Holds, "the signature holds; its certificate has expired"},
      {0x800B010E, SignatureVerdict::Holds, "the signature holds; revocation was not checked"},
      {0x80092012, SignatureVerdict::Holds, "the signature holds; revocation was not checked"},
      {0x80092013, SignatureVerdict::Holds, "the signature holds; revocation was not checked"},
      {0x800B0100, SignatureVerdict::None, "no signature"},
      {0x80096010, SignatureVerdict::Broken, "the file's digest does not match its signature"},
      {0x800B010C, SignatureVerdict::Broken, "its certificate was revoked"},
      {0x800B0111, SignatureVerdict::Broken, "its signer is distrusted on this machine"},
      {0x800B0004, SignatureVerdict::Broken, "its signer is not trusted on this machine"},
  };
  const auto code = static_cast<unsigned long>(result);
  for (const Known& known : kKnown) {
    if (known.code == code)
      return {known.verdict, std::string(known.phrase) + " (" + ResultText(result) + ")"};
  }
  return {SignatureVerdict::Broken, "the trust check fails (" + ResultText(result) + ")"};
}

}  // namespace platform

// An open registry key that closes itself, and the path and root conventions
// shared by the Win32 registry code. Windows-only; includes <windows.h>.
#pragma once

#include "platform/win32/windows_api.h"

#include <string>

#include "platform/registry.h"

namespace platform {

// Every key is opened in the 32-bit view, where a 32-bit IDE keeps its
// settings, whatever the bitness of the system.
inline constexpr REGSAM kView = KEY_WOW64_32KEY;

HKEY RootHandle(RootKey root);
const char* RootName(RootKey root);
// "\Software\Borland\" -> "Software\Borland": the levels joined by single
// backslashes, as RegOpenKeyEx wants them (an empty text is the root itself).
std::string RelativeKeyPath(const std::string& key);

class RegKey {
 public:
  RegKey() = default;
  ~RegKey() { Close(); }
  RegKey(RegKey&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  RegKey& operator=(RegKey&& other) noexcept;
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;

  // Opens an existing key; the result of RegOpenKeyExA.
  LONG Open(HKEY parent, const std::string& path, REGSAM access);
  // Opens the key, creating it and its missing parents; the result of RegCreateKeyExA.
  LONG Create(HKEY parent, const std::string& path, REGSAM access);
  void Close();
  // Gives up ownership: the caller closes the key.
  HKEY Release() {
    HKEY handle = handle_;
    handle_ = nullptr;
    return handle;
  }

  bool IsOpen() const { return handle_ != nullptr; }
  HKEY Handle() const { return handle_; }

 private:
  HKEY handle_ = nullptr;
};

}  // namespace platform

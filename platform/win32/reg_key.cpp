/*
 * Turns root values and loosely written key paths into what the Win32 registry calls take, and
 * keeps at most one HKEY in each RegKey. Open and Create first close the key held before and leave
 * the object empty on failure.
 */
#include "platform/win32/reg_key.h"

namespace platform {

HKEY RootHandle(RootKey root) {
  return root == RootKey::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

const char* RootName(RootKey root) {
  return root == RootKey::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

std::string RelativeKeyPath(const std::string& key) {
  std::string path;
  for (const std::string& level : SplitKeyPath(key)) {
    if (!path.empty()) path += '\\';
    path += level;
  }
  return path;
}

RegKey& RegKey::operator=(RegKey&& other) noexcept {
  // Without this check a self-move would close the very handle it is meant to keep.
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

LONG RegKey::Open(HKEY parent, const std::string& path, REGSAM access) {
  Close();
  const LONG result = RegOpenKeyExA(parent, path.c_str(), 0, access, &handle_);
  // Reset on failure, so that IsOpen is false and Close has nothing to close.
  if (result != ERROR_SUCCESS) handle_ = nullptr;
  return result;
}

LONG RegKey::Create(HKEY parent, const std::string& path, REGSAM access) {
  Close();
  const LONG result = RegCreateKeyExA(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                      access, nullptr, &handle_, nullptr);
  if (result != ERROR_SUCCESS) handle_ = nullptr;
  return result;
}

void RegKey::Close() {
  if (handle_ != nullptr) RegCloseKey(handle_);
  handle_ = nullptr;
}

}  // namespace platform

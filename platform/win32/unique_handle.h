// Owners of kernel handles: each closes its handle when it goes, so that no
// handle is closed by hand. A handle is held when it is neither null nor
// INVALID_HANDLE_VALUE (the two ways the API says "none"). Windows-only.
#pragma once

#include <utility>

#include "platform/win32/windows_api.h"

namespace platform {

template <BOOL(WINAPI* CloseFn)(HANDLE)>
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
  ~UniqueHandle() { Close(); }
  UniqueHandle(UniqueHandle&& other) noexcept
      : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  bool IsOpen() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return handle_; }
  // Closes now; false when the system reports a failure (for a file, data it
  // could not write out).
  bool Close() {
    if (!IsOpen()) return true;
    const bool closed = CloseFn(std::exchange(handle_, INVALID_HANDLE_VALUE)) != 0;
    return closed;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

using UniqueKernelHandle = UniqueHandle<CloseHandle>;  // files, processes, threads
using UniqueFindHandle = UniqueHandle<FindClose>;

}  // namespace platform

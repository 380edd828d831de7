#include "platform/win32/win32_run_locks.h"

#include <cstdint>
#include <cstdio>

#include "platform/win32/unique_handle.h"
#include "platform/win32/windows_api.h"

namespace platform {
namespace {

class MutexLock : public HeldLock {
 public:
  explicit MutexLock(HANDLE mutex) : mutex_(mutex) {}

 private:
  UniqueKernelHandle mutex_;
};

// Whether the name was free: the mutex was made by this call.
enum class Made { Yes, Taken, Unavailable };

Made TryCreate(const std::string& full_name, HANDLE& mutex) {
  mutex = CreateMutexA(nullptr, FALSE, full_name.c_str());
  const DWORD error = GetLastError();
  if (mutex != nullptr && error != ERROR_ALREADY_EXISTS) return Made::Yes;
  if (mutex != nullptr) CloseHandle(mutex);
  mutex = nullptr;
  // Another user's mutex of that name opens to nobody else: taken all the same.
  return error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED ? Made::Taken
                                                                       : Made::Unavailable;
}

}  // namespace

std::string MutexNameOf(const std::string& name) {
  std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
  for (const char c : name) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 1099511628211ULL;
  }
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llX", static_cast<unsigned long long>(hash));
  return std::string("KVL Installer run ") + digits;
}

std::unique_ptr<HeldLock> Win32RunLocks::TryTake(const std::string& name) {
  HANDLE mutex = nullptr;
  Made made = TryCreate("Global\\" + MutexNameOf(name), mutex);
  if (made == Made::Unavailable) made = TryCreate("Local\\" + MutexNameOf(name), mutex);
  if (made == Made::Taken) return nullptr;
  // Where no mutex can be made at all, runs go on unlocked rather than not at all.
  return std::make_unique<MutexLock>(mutex);
}

}  // namespace platform

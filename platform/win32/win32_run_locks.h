// Run locks on Windows: named mutexes. Windows destroys a mutex once the last
// handle to it is closed, which it does itself when a process ends, so a
// lock never outlives its run. A folder may be shared by several users, so
// the name lies in the global namespace where that can be created, else in
// the session's. Windows-only.
#pragma once

#include <memory>
#include <string>

#include "platform/run_locks.h"

namespace platform {

class Win32RunLocks : public RunLocks {
 public:
  std::unique_ptr<HeldLock> TryTake(const std::string& name) override;
};

// The mutex's name for a lock's name: a fixed prefix and a hash of the name
// (a mutex name may hold no backslash and is limited in length).
std::string MutexNameOf(const std::string& name);

}  // namespace platform

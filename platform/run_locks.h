// Locks that keep a second run of the program off what a first run is
// changing (an install folder, an IDE's keys). A lock is held by the process
// that took it until it lets it go or ends, however it ends: a run whose lock
// nobody holds is no longer running. Taking one never waits.
#pragma once

#include <memory>
#include <string>

namespace platform {

// A lock taken; letting the object go lets the lock go.
class HeldLock {
 public:
  virtual ~HeldLock() = default;
};

class RunLocks {
 public:
  virtual ~RunLocks() = default;
  // The lock named `name` (any text; letter case counts) for as long as the
  // returned object lives; null when it is held already, by this process or
  // another. Never throws.
  virtual std::unique_ptr<HeldLock> TryTake(const std::string& name) = 0;
};

}  // namespace platform

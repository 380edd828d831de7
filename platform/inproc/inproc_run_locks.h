// Run locks within one process, for native tests: each "process" of a test
// (a run of the program, a recovery) that is handed the same object sees the
// locks of the others.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "platform/run_locks.h"

namespace platform {

class InprocRunLocks : public RunLocks {
 public:
  std::unique_ptr<HeldLock> TryTake(const std::string& name) override;
  bool Held(const std::string& name) const { return held_->count(name) != 0; }

 private:
  std::shared_ptr<std::set<std::string>> held_ = std::make_shared<std::set<std::string>>();
};

}  // namespace platform

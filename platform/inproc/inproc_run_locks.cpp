/*
 * Hands out named locks from a shared set: taking inserts the name, and destroying the lock erases
 * it.
 */
#include "platform/inproc/inproc_run_locks.h"

namespace platform {
namespace {

class InprocHeldLock : public HeldLock {
 public:
  InprocHeldLock(std::shared_ptr<std::set<std::string>> held, std::string name)
      : held_(std::move(held)), name_(std::move(name)) {}
  ~InprocHeldLock() override { held_->erase(name_); }

 private:
  // Shared ownership lets the lock be destroyed after the InprocRunLocks that issued it.
  std::shared_ptr<std::set<std::string>> held_;
  std::string name_;
};

}  // namespace

std::unique_ptr<HeldLock> InprocRunLocks::TryTake(const std::string& name) {
  if (!held_->insert(name).second) return nullptr;
  return std::make_unique<InprocHeldLock>(held_, name);
}

}  // namespace platform

// The run locks of the shipped program: a lock taken is refused to a second
// taker until the first lets it go, and its name is a valid mutex name
// whatever the folder's spelling holds.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/win32/win32_run_locks.h"

namespace {

std::string UniqueLockName(const std::string& stem) {
  return stem + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

TEST(Win32RunLocksWindowsOnly, ASecondTakerIsRefusedUntilTheFirstLetsGo) {
  platform::Win32RunLocks locks;
  const std::string name = UniqueLockName("folder c:\\components\\kvl\\");
  std::unique_ptr<platform::HeldLock> first = locks.TryTake(name);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(locks.TryTake(name), nullptr);
  EXPECT_NE(locks.TryTake(name + "other"), nullptr);
  first.reset();
  EXPECT_NE(locks.TryTake(name), nullptr);
}

TEST(Win32RunLocksWindowsOnly, TheMutexNameHoldsNoBackslashAndFollowsTheName) {
  const std::string a = platform::MutexNameOf("folder c:\\a\\");
  EXPECT_EQ(a.find('\\'), std::string::npos);
  EXPECT_EQ(a, platform::MutexNameOf("folder c:\\a\\"));
  EXPECT_NE(a, platform::MutexNameOf("folder c:\\b\\"));
}

}  // namespace

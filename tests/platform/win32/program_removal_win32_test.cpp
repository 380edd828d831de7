// Windows only: a program's file removed after the program has ended, by the
// command script that the uninstall leaves behind.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/win32/win32_program_removal.h"
#include "platform/win32/windows_api.h"
#include "tests/common/test_world.h"

namespace {

// Polls for the path to be gone; the script runs in its own process.
bool GoneWithin(const std::string& path, std::chrono::seconds limit) {
  const auto start = std::chrono::steady_clock::now();
  while (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
    if (std::chrono::steady_clock::now() - start > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

TEST(ProgramRemovalWin32, TheScriptWaitsForTheFileThenTakesItAndTheEmptyFolder) {
  const std::string script =
      platform::RemovalScript("C:\\Lib 100%\\kvluninst.exe", "C:\\Lib 100%\\");
  const std::string expected_lines[] = {
      "del /f /q \"C:\\Lib 100%%\\kvluninst.exe\" >nul 2>nul\r\n",
      "if not exist \"C:\\Lib 100%%\\kvluninst.exe\" goto removed\r\n",
      "ping -n 2 127.0.0.1 >nul 2>nul\r\n",
      ":removed\r\nrmdir \"C:\\Lib 100%%\" >nul 2>nul\r\n",
      "del /f /q \"%~f0\" >nul 2>nul\r\n",
  };
  for (const std::string& line : expected_lines) {
    EXPECT_NE(script.find(line), std::string::npos) << line << "\nin:\n" << script;
  }
  EXPECT_EQ(platform::RemovalScript("C:\\Lib\\u.exe", "").find("rmdir"), std::string::npos);
}

TEST(ProgramRemovalWin32, AFileNoProgramHoldsGoesWithItsFolderButAFullFolderStays) {
  TestWorld world;
  world.MakeDirectories("Lib\\Empty");
  world.MakeDirectories("Lib\\Kept");
  const std::string empty_dir = world.Path("Lib\\Empty\\");
  const std::string kept_dir = world.Path("Lib\\Kept\\");
  world.WriteText(empty_dir + "kvluninst.exe", "program");
  world.WriteText(kept_dir + "kvluninst.exe", "program");
  world.WriteText(kept_dir + "notes.txt", "the user's");
  platform::Win32ProgramRemoval removal;

  EXPECT_EQ(removal.RemoveAfterExit(empty_dir + "kvluninst.exe", empty_dir),
            platform::RemovalArranged::AfterExit);
  EXPECT_EQ(removal.RemoveAfterExit(kept_dir + "kvluninst.exe", kept_dir),
            platform::RemovalArranged::AfterExit);

  EXPECT_TRUE(GoneWithin(world.Path("Lib\\Empty"), std::chrono::seconds(60)));
  EXPECT_TRUE(GoneWithin(kept_dir + "kvluninst.exe", std::chrono::seconds(60)));
  EXPECT_TRUE(world.Files().FileExists(kept_dir + "notes.txt"));
}

}  // namespace

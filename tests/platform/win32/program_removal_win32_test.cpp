// Windows only: a program's file removed after the program has ended, by the
// command script that the uninstall leaves behind, whatever characters the
// temporary folder's path and the program's folder hold.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/unique_handle.h"
#include "platform/win32/win32_program_removal.h"
#include "platform/win32/windows_api.h"
#include "tests/common/test_world.h"

namespace {

// Polls for the path to be gone; the script runs in its own process.
bool GoneWithin(const std::string& path, std::chrono::seconds limit) {
  const auto start = std::chrono::steady_clock::now();
  // The limit is tested only after the path was found to exist, so a path already gone gives true
  // without a sleep.
  while (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
    if (std::chrono::steady_clock::now() - start > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string SystemDirectory() {
  char buffer[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryA(buffer, MAX_PATH);
  return std::string(buffer, length);
}

// Sets an environment variable for the life of the object.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    char buffer[32768] = {};
    const DWORD length = GetEnvironmentVariableA(name, buffer, sizeof buffer);
    // A length of zero means unset or empty; one that reaches the buffer's size is the size
    // needed, with no value to keep. had_ is false in both cases.
    had_ = length > 0 && length < sizeof buffer;
    old_ = std::string(buffer, had_ ? length : 0);
    SetEnvironmentVariableA(name, value.c_str());
  }
  // A null value deletes the variable, so one that was not there before is gone again rather than
  // left empty.
  ~ScopedVariable() { SetEnvironmentVariableA(name_, had_ ? old_.c_str() : nullptr); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// A program in "Grid!Pack", beside a "GridPack" whose program must stay: a
// script that reads "!" as the start of a variable names the other folder.
struct BangFolders {
  explicit BangFolders(TestWorld& world)
      : program(world.Path("libs\\Grid!Pack\\kvluninst.exe")),
        directory(world.Path("libs\\Grid!Pack\\")),
        other(world.Path("libs\\GridPack\\kvluninst.exe")) {
    world.MakeDirectories("libs\\Grid!Pack");
    world.MakeDirectories("libs\\GridPack");
    world.WriteText(program, "program");
    world.WriteText(other, "another program");
  }
  std::string program;
  std::string directory;  // ends with a backslash
  std::string other;
};

TEST(ProgramRemovalWin32, TheScriptWaitsForTheFileThenTakesItAndTheEmptyFolder) {
  // The folder name holds both characters that a command script can expand. The percent sign must
  // come out doubled, since a script reads %% as one %; the exclamation mark stays single because
  // the script's first lines turn delayed expansion off.
  const std::string script = platform::RemovalScript(
      "C:\\Lib 100%\\Grid!Pack\\kvluninst.exe", "C:\\Lib 100%\\Grid!Pack\\", "C:\\T\\k-1-1.run");
  // Each piece is looked for on its own, so the list does not fix their order. Without /s, rmdir
  // removes only an empty folder, and the last line makes the script delete itself.
  const std::string expected_lines[] = {
      "@echo off\r\nsetlocal DisableDelayedExpansion\r\ndel /f /q \"C:\\T\\k-1-1.run\" >nul "
      "2>nul\r\n",
      "del /f /q \"C:\\Lib 100%%\\Grid!Pack\\kvluninst.exe\" >nul 2>nul\r\n",
      "if not exist \"C:\\Lib 100%%\\Grid!Pack\\kvluninst.exe\" goto removed\r\n",
      "ping -n 2 127.0.0.1 >nul 2>nul\r\n",
      ":removed\r\nrmdir \"C:\\Lib 100%%\\Grid!Pack\" >nul 2>nul\r\n",
      "del /f /q \"%~f0\" >nul 2>nul\r\n",
  };
  for (const std::string& line : expected_lines) {
    EXPECT_NE(script.find(line), std::string::npos) << line << "\nin:\n" << script;
  }
  EXPECT_EQ(platform::RemovalScript("C:\\Lib\\u.exe", "", "C:\\T\\f.run").find("rmdir"),
            std::string::npos);
}

TEST(ProgramRemovalWin32, TheScriptGoesWhereNoCharacterMeansAnythingToTheInterpreter) {
  // A plain temporary folder is kept, blanks included, and gains a missing trailing backslash. One
  // that is empty or holds a character such as &, (, ^, % or ! gives way to Temp under the Windows
  // folder; when that will not do either, as with C:\WIN&DOWS, the result is empty.
  const struct {
    const char* temp;
    const char* windows;
    const char* folder;
  } cases[] = {
      {"C:\\Temp\\", "C:\\WINDOWS", "C:\\Temp\\"},
      {"C:\\Users\\Jo Smith\\AppData\\Local\\Temp", "C:\\WINDOWS",
       "C:\\Users\\Jo Smith\\AppData\\Local\\Temp\\"},
      {"C:\\Smith & Co\\Temp\\", "C:\\WINDOWS", "C:\\WINDOWS\\Temp\\"},
      {"C:\\tmp&mkdir X&x\\", "C:\\WINDOWS", "C:\\WINDOWS\\Temp\\"},
      {"C:\\Temp (old)\\", "C:\\WINDOWS", "C:\\WINDOWS\\Temp\\"},
      {"C:\\Te^mp\\", "C:\\WINDOWS", "C:\\WINDOWS\\Temp\\"},
      {"C:\\%USERNAME%\\Temp\\", "C:\\WINDOWS", "C:\\WINDOWS\\Temp\\"},
      {"C:\\Wow!Temp\\", "C:\\WINDOWS", "C:\\WINDOWS\\Temp\\"},
      {"", "C:\\WINDOWS", "C:\\WINDOWS\\Temp\\"},
      {"C:\\a|b\\", "C:\\WIN&DOWS", ""},
      {"C:\\a>b\\", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::ScriptFolder(c.temp, c.windows), c.folder) << c.temp << " " << c.windows;
  }
  // With /s the interpreter strips the first and last quote after /c and keeps the rest, so the
  // script's path needs a second pair to stay quoted. /d skips the AutoRun commands of the
  // registry and /v:off turns delayed expansion off.
  EXPECT_EQ(platform::ScriptCommandLine("C:\\WINDOWS\\system32\\cmd.exe", "C:\\T\\k.cmd"),
            "\"C:\\WINDOWS\\system32\\cmd.exe\" /d /s /v:off /c \"\"C:\\T\\k.cmd\"\"");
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

  // The call only arranges the removal and returns; the files go later, from another process,
  // which is why the checks below poll.
  EXPECT_EQ(removal.RemoveAfterExit(empty_dir + "kvluninst.exe", empty_dir),
            platform::RemovalArranged::AfterExit);
  EXPECT_EQ(removal.RemoveAfterExit(kept_dir + "kvluninst.exe", kept_dir),
            platform::RemovalArranged::AfterExit);

  EXPECT_TRUE(GoneWithin(world.Path("Lib\\Empty"), std::chrono::seconds(60)));
  EXPECT_TRUE(GoneWithin(kept_dir + "kvluninst.exe", std::chrono::seconds(60)));
  EXPECT_TRUE(world.Files().FileExists(kept_dir + "notes.txt"));
}

TEST(ProgramRemovalWin32, TempFoldersAndInstallFoldersWithTheInterpretersCharacters) {
  // Each TEMP the interpreter would misread, and a program in "Grid!Pack"
  // beside a "GridPack" that must stay as it is.
  const char* const temps[] = {"Smith & Co\\Temp", "tmp&mkdir Injected&x",
                               "Temp (old)",       "Te^mp",
                               "T%KVL_TEST_VAR%p", "Wow!Temp"};
  for (const char* temp : temps) {
    SCOPED_TRACE(temp);
    TestWorld world;
    world.MakeDirectories(temp);
    const BangFolders folders(world);
    // If the interpreter expanded the variable, T%KVL_TEST_VAR%p would read as Tep, a folder that
    // does not exist here.
    const ScopedVariable variable("KVL_TEST_VAR", "e");
    // Both names are set, since Windows looks at TMP before TEMP. They are declared after the
    // world, so the old values are back before the world is destroyed.
    const ScopedVariable tmp("TMP", world.Path(temp));
    const ScopedVariable temp_variable("TEMP", world.Path(temp));

    platform::Win32ProgramRemoval removal;
    EXPECT_EQ(removal.RemoveAfterExit(folders.program, folders.directory),
              platform::RemovalArranged::AfterExit);

    EXPECT_TRUE(GoneWithin(folders.directory, std::chrono::seconds(60)));
    EXPECT_EQ(world.ReadText(folders.other), "another program");
    // An unquoted & would end one command and begin another, so the second TEMP would run mkdir
    // Injected in the interpreter's current folder.
    EXPECT_FALSE(Exists(world.Path("Injected")));
    EXPECT_FALSE(Exists(SystemDirectory() + "\\Injected"));
  }
}

TEST(ProgramRemovalWin32, TheScriptHoldsWithDelayedExpansionOn) {
  // As for a user whose registry turns delayed expansion on for every script.
  TestWorld world;
  const BangFolders folders(world);
  // The script's first del removes this file, so its absence afterwards shows that the script ran.
  const std::string flag = world.Path("started.run");
  world.WriteText(flag, "");
  const std::string script = world.Path("remove.cmd");
  world.WriteText(script, platform::RemovalScript(folders.program, folders.directory, flag));

  // /v:on is the opposite of what ScriptCommandLine passes, so only the setlocal line inside the
  // script keeps the ! in Grid!Pack from being expanded.
  std::string command =
      "\"" + SystemDirectory() + "\\cmd.exe\" /d /s /v:on /c \"\"" + script + "\"\"";
  std::vector<char> line(command.begin(), command.end());
  line.push_back('\0');
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                             nullptr, nullptr, &startup, &process));
  platform::UniqueKernelHandle thread(process.hThread);
  platform::UniqueKernelHandle running(process.hProcess);
  // Once the interpreter has ended, the script has done all it will do, so the checks after this
  // need no polling.
  EXPECT_EQ(WaitForSingleObject(running.Get(), 60000), WAIT_OBJECT_0);

  EXPECT_FALSE(Exists(flag));
  EXPECT_FALSE(Exists(folders.directory));
  EXPECT_EQ(world.ReadText(folders.other), "another program");
  EXPECT_TRUE(Exists(world.Path("libs\\GridPack")));
}

}  // namespace

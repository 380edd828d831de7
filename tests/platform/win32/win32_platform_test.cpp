// What only the real Windows platform shows: the 32-bit registry view, the
// sandbox that keeps tests apart, the real desktop and real message boxes.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win32/desktop_probe.h"
#include "platform/win32/environment_win32.h"
#include "platform/win32/registry_sandbox.h"
#include "platform/win32/win32_desktop.h"
#include "platform/win32/win32_dialogs.h"
#include "platform/win32/win32_file_system.h"
#include "platform/win32/win32_registry.h"
#include "platform/windows_path.h"
#include "tests/common/test_world.h"

namespace {

using platform::RootKey;

// The clock reading keeps a key apart from those of earlier runs, so a key left behind by a broken
// run cannot sway a later one.
std::string UniqueName(const std::string& stem) {
  return stem + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

// Deletes a key of the real registry when the test ends, whatever happens.
struct RealKeyGuard {
  RootKey root;
  std::string key;
  ~RealKeyGuard() { platform::DeleteRegistryTree(root, key); }
};

TEST(Win32RegistryWindowsOnly, ReadsLocalMachineValuesSeededInThe32BitView) {
  // The guard comes before the first write, so the key is deleted even if seeding or a check
  // fails. It holds the unique parent; the Borland levels are below it.
  const RealKeyGuard guard{RootKey::LocalMachine, "\\Software\\" + UniqueName("KVL View ")};
  const std::string key = guard.key + "\\Borland\\Delphi\\5.0";
  platform::SeedRegistryValue(RootKey::LocalMachine, key,
                              {"RootDir", platform::reg_type::kString, "C:\\Program Files\\D5"});

  platform::Win32Registry registry;
  EXPECT_TRUE(registry.KeyExists(RootKey::LocalMachine, key));
  EXPECT_EQ(registry.ReadValue(RootKey::LocalMachine, key, "RootDir").text,
            "C:\\Program Files\\D5");
  // HKLM\Software is split by view on a 64-bit system: the value went to the
  // 32-bit one, which a 64-bit program does not see.
  EXPECT_FALSE(platform::KeyExistsIn64BitView(RootKey::LocalMachine, key));
}

TEST(Win32RegistryWindowsOnly, ASandboxKeepsItsKeysFromTheRealRootsAndLeavesNothing) {
  const std::string key = "\\Software\\" + UniqueName("KVL Sandboxed ");
  std::string location;
  {
    platform::RegistrySandbox sandbox;
    location = sandbox.Location();
    platform::Win32Registry registry(sandbox.Roots());
    registry.CreateKey(RootKey::CurrentUser, key);
    registry.WriteString(RootKey::CurrentUser, key, "v", "x");
    sandbox.SeedValue(RootKey::LocalMachine, key, {"RootDir", platform::reg_type::kString, "y"});

    EXPECT_EQ(registry.ReadValue(RootKey::CurrentUser, key, "v").text, "x");
    EXPECT_EQ(registry.ReadValue(RootKey::LocalMachine, key, "RootDir").text, "y");
    // The registry knows no parent step: .. is an ordinary key name, so this path must find
    // nothing rather than climb to a sibling.
    EXPECT_FALSE(registry.KeyExists(RootKey::LocalMachine, key + "\\..\\v"));
    platform::Win32Registry real;
    EXPECT_FALSE(real.KeyExists(RootKey::CurrentUser, key));
    EXPECT_FALSE(real.KeyExists(RootKey::LocalMachine, key));
    // The sandbox is itself a real key under HKEY_CURRENT_USER. Seeing it now gives meaning to the
    // later check that it is gone.
    EXPECT_TRUE(real.KeyExists(RootKey::CurrentUser, location));
  }
  EXPECT_FALSE(platform::Win32Registry().KeyExists(RootKey::CurrentUser, location));
}

// Tests run side by side (ctest -j, and threads here): one test's sandbox
// ending must never touch a key that another is creating its sandbox under.
TEST(Win32RegistryWindowsOnly, SandboxesMadeAndEndedAtOnceNeverMeet) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 40;
  std::mutex guard;
  std::vector<std::string> failures;
  std::vector<std::string> locations;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while threads run. The rest is captured
    // by reference and outlives the threads, which are joined below; guard covers both lists.
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        try {
          platform::RegistrySandbox sandbox;
          platform::Win32Registry registry(sandbox.Roots());
          // Different for each thread and round, such as 2/17, while the key path is the same
          // everywhere. If two sandboxes shared a key, one could read the other's value back.
          const std::string value = std::to_string(t) + "/" + std::to_string(round);
          registry.CreateKey(RootKey::CurrentUser, "\\Software\\Shared");
          registry.WriteString(RootKey::CurrentUser, "\\Software\\Shared", "v", value);
          const std::string read =
              registry.ReadValue(RootKey::CurrentUser, "\\Software\\Shared", "v").text;
          // Taken only after the registry work, so that the threads can overlap there. Being the
          // last local object made, the lock is released before the sandbox is destroyed, so the
          // endings can overlap too.
          std::lock_guard<std::mutex> lock(guard);
          if (read != value) failures.push_back("sandbox " + value + " read " + read);
          locations.push_back(sandbox.Location());
        } catch (const platform::RegistryError& error) {
          // An exception that left the thread function would end the whole process, so the error
          // is kept as text. Unwinding has already let go of any lock taken in the try block, so
          // the mutex can be taken again.
          std::lock_guard<std::mutex> lock(guard);
          failures.push_back(error.what());
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // After the joins no thread is left, so the lists are read without the lock. With 4 threads and
  // 40 rounds, up to 160 sandboxes must have gone.
  EXPECT_TRUE(failures.empty()) << (failures.empty() ? "" : failures.front());
  platform::Win32Registry real;
  for (const std::string& location : locations)
    EXPECT_FALSE(real.KeyExists(RootKey::CurrentUser, location)) << location;
}

TEST(Win32RegistryWindowsOnly, ValueNamesGiveEveryValueOnceWhateverTheStoringOrder) {
  TestWorld world;
  const std::string key = "\\Software\\Borland\\Delphi\\5.0\\Known Packages";
  world.Registry().CreateKey(RootKey::CurrentUser, key);
  // Value names, unlike key names, may hold backslashes. xmypack.bpl contains mypack.bpl, so a
  // search by part of a name would mix them up, and B and a come in different orders by byte and
  // by letter.
  std::vector<std::string> stored = {"C:\\Lib\\xmypack.bpl", "C:\\Lib\\mypack.bpl", "B", "a"};
  for (const std::string& name : stored)
    world.Registry().WriteString(RootKey::CurrentUser, key, name, "d");
  std::vector<std::string> listed = world.Registry().ValueNames(RootKey::CurrentUser, key);
  // Windows lists values in the order they were stored; Wine in name order.
  std::sort(stored.begin(), stored.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, stored);
}

TEST(Win32RegistryWindowsOnly, ErrorsCarryTheKeyAndTheSystemText) {
  TestWorld world;
  try {
    // Writing does not create a missing key; it throws. FAIL returns from the test instead of
    // throwing a RegistryError, so the handler below cannot hide it.
    world.Registry().WriteString(RootKey::CurrentUser, "\\Software\\Missing Key", "v", "x");
    FAIL() << "no error";
  } catch (const platform::RegistryError& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find("Software\\Missing Key"), std::string::npos) << message;
    // The system's text depends on the language of Windows, so only its presence is checked: the
    // message must be longer than the part before it.
    EXPECT_GT(message.size(),
              std::string("Cannot open key HKEY_CURRENT_USER\\Software\\Missing Key: ").size())
        << message;
  }
}

TEST(Win32DesktopWindowsOnly, TopLevelWindowTitlesFindARealWindow) {
  platform::Win32Desktop desktop;
  platform::ProbeWindow ide("Delphi 6 - Project1");
  platform::ProbeWindow other("Another window");
  // Puts the window made first above the one made last, so the order found cannot be just the
  // order of creation.
  ide.BringToTop();
  const std::vector<std::string> titles = desktop.TopLevelWindowTitles();
  const auto ide_at = std::find(titles.begin(), titles.end(), "Delphi 6 - Project1");
  const auto other_at = std::find(titles.begin(), titles.end(), "Another window");
  ASSERT_NE(ide_at, titles.end());
  ASSERT_NE(other_at, titles.end());
  EXPECT_LT(ide_at, other_at);  // Z order, the topmost first

  other.BringToTop();
  const std::vector<std::string> again = desktop.TopLevelWindowTitles();
  EXPECT_LT(std::find(again.begin(), again.end(), "Another window"),
            std::find(again.begin(), again.end(), "Delphi 6 - Project1"));
}

TEST(Win32DesktopWindowsOnly, LongTitlesAreCutAt254Characters) {
  platform::Win32Desktop desktop;
  // 306 characters; the expected cut keeps Delphi and 248 of the 300 x's. The whole title is
  // compared, so a cut at any other length fails.
  const std::string title = "Delphi" + std::string(300, 'x');
  platform::ProbeWindow window(title);
  const std::vector<std::string> titles = desktop.TopLevelWindowTitles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), title.substr(0, 254)), titles.end());
}

TEST(Win32DesktopWindowsOnly, ProcessMessagesDispatchesPendingMessagesAndKeepsAQuit) {
  platform::Win32Desktop desktop;
  platform::ProbeWindow window("probe");
  window.PostProbeMessage();
  window.PostProbeMessage();
  desktop.ProcessMessages();
  EXPECT_EQ(window.ProbeMessagesReceived(), 2);

  // The quit message is meant for an outer message loop, so ProcessMessages must not swallow it.
  // It has to come out once, with its code 3, and not a second time.
  platform::PostQuitToThisThread(3);
  desktop.ProcessMessages();
  EXPECT_EQ(platform::TakeQuitMessage(), std::optional<int>(3));
  EXPECT_EQ(platform::TakeQuitMessage(), std::nullopt);
}

// A router that dispatches as the desktop would, and counts what it was given.
int routed_messages = 0;
// Taking a message makes the router responsible for it: without the dispatch here the probe window
// would receive nothing. The count is a global because a plain function has no state of its own.
void CountAndDispatch(MSG& message) {
  ++routed_messages;
  TranslateMessage(&message);
  DispatchMessageA(&message);
}

TEST(Win32DesktopWindowsOnly, ARouterIsHandedEveryPendingMessage) {
  platform::ProbeWindow window("probe");
  platform::Win32Desktop().ProcessMessages();  // what making the window queued
  routed_messages = 0;
  platform::Win32Desktop desktop(&CountAndDispatch);
  window.PostProbeMessage();
  window.PostProbeMessage();
  desktop.ProcessMessages();
  // Windows may queue messages of its own as well, so the routed count has only a lower bound; the
  // probe count is exact.
  EXPECT_GE(routed_messages, 2);
  EXPECT_EQ(window.ProbeMessagesReceived(), 2);
}

// The wait ends at once for a message that is already queued, and leaves it
// there; with none, it idles for the time it was given.
TEST(Win32DesktopWindowsOnly, WaitForMessagesEndsOnAQueuedMessageOrAfterItsTime) {
  platform::Win32Desktop desktop;
  platform::ProbeWindow window("probe");
  desktop.ProcessMessages();
  window.PostProbeMessage();
  const auto start = std::chrono::steady_clock::now();
  desktop.WaitForMessages(60000);
  // The time given is 60 seconds, so a wait that overlooked the queued message would go far past
  // 30.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(window.ProbeMessagesReceived(), 0);
  desktop.ProcessMessages();
  EXPECT_EQ(window.ProbeMessagesReceived(), 1);

  // Unsigned subtraction stays right when the 32-bit count wraps: from 0xFFFFFFF0 to 0x10 gives
  // 32. The bound of 40 for a wait of 60 leaves room for a counter that moves in coarse steps.
  const std::uint32_t idle_start = desktop.TickCount();
  desktop.WaitForMessages(60);
  EXPECT_GE(desktop.TickCount() - idle_start, 40u);
}

TEST(Win32DesktopWindowsOnly, TickCountMovesWithTime) {
  platform::Win32Desktop desktop;
  const std::uint32_t start = desktop.TickCount();
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
  while (std::chrono::steady_clock::now() < until) {
  }
  EXPECT_GE(desktop.TickCount() - start, 30u);
}

TEST(Win32EnvironmentWindowsOnly, TempDirectoryIsAnExistingFolderWithoutItsTrailingBackslash) {
  platform::Win32Environment environment;
  platform::Win32FileSystem files;
  const std::string temp = environment.TempDirectory();
  // The length comes first, as an ASSERT, because temp[1] and back() need characters to read.
  ASSERT_GE(temp.size(), 3u) << temp;
  EXPECT_EQ(temp[1], ':') << temp;
  EXPECT_NE(temp.back(), '\\') << temp;
  EXPECT_TRUE(files.DirectoryExists(temp)) << temp;
}

TEST(Win32EnvironmentWindowsOnly, CurrentDirectoryFollowsTheProcesssCurrentFolder) {
  platform::Win32Environment environment;
  const std::string before = environment.CurrentDirectory();
  ASSERT_GE(before.size(), 3u) << before;
  const std::string temp = environment.TempDirectory();
  ASSERT_TRUE(SetCurrentDirectoryA(temp.c_str())) << temp;
  const std::string now = environment.CurrentDirectory();
  // The current folder belongs to the whole process, so it is put back before the comparisons,
  // with nothing in between that could return early.
  SetCurrentDirectoryA(before.c_str());
  EXPECT_EQ(platform::LowerAscii(now), platform::LowerAscii(temp));
  EXPECT_EQ(platform::LowerAscii(environment.CurrentDirectory()), platform::LowerAscii(before));
}

// The shell's known folders: existing folders without a trailing backslash;
// the public documents where %PUBLIC% says (Vista on, and Wine).
TEST(Win32EnvironmentWindowsOnly, DocumentFoldersAreTheShellsKnownFolders) {
  platform::Win32Environment environment;
  platform::Win32FileSystem files;
  for (const std::string& folder :
       {environment.PublicDocumentsDirectory(), environment.DocumentsDirectory()}) {
    ASSERT_GE(folder.size(), 3u) << folder;
    EXPECT_EQ(folder[1], ':') << folder;
    EXPECT_NE(folder.back(), '\\') << folder;
    EXPECT_TRUE(files.DirectoryExists(folder)) << folder;
  }
  char public_folder[MAX_PATH] = {};
  const DWORD length = GetEnvironmentVariableA("PUBLIC", public_folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) GTEST_SKIP() << "no %PUBLIC% on this system";
  EXPECT_EQ(platform::LowerAscii(environment.PublicDocumentsDirectory()),
            platform::LowerAscii(std::string(public_folder) + "\\Documents"));
}

std::string EnvironmentVariable(const char* name) {
  char value[MAX_PATH] = {};
  const DWORD length = GetEnvironmentVariableA(name, value, MAX_PATH);
  // Unset, empty and too long for the buffer all give an empty string; the longest value returned
  // has MAX_PATH - 1 characters.
  return length == 0 || length >= MAX_PATH ? std::string() : std::string(value, length);
}

// Windows gives each process the Program Files folder of its own kind in
// %ProgramFiles%; a 32-bit process on 64-bit Windows (%ProgramW6432% is set)
// gets Program Files (x86), never the 64-bit programs' folder.
TEST(Win32EnvironmentWindowsOnly, ProgramFilesIsTheShellsFolderForThisKindOfProgram) {
  platform::Win32Environment environment;
  platform::Win32FileSystem files;
  const std::string folder = environment.ProgramFilesDirectory();
  ASSERT_GE(folder.size(), 3u) << folder;
  EXPECT_NE(folder.back(), '\\') << folder;
  EXPECT_TRUE(files.DirectoryExists(folder)) << folder;
  EXPECT_EQ(platform::LowerAscii(folder),
            platform::LowerAscii(EnvironmentVariable("ProgramFiles")));
  const std::string native = EnvironmentVariable("ProgramW6432");
  // %ProgramW6432% is set for 64-bit programs on such a system too, so the pointer size decides
  // whether this one is 32-bit.
  if (sizeof(void*) == 4 && !native.empty()) {
    EXPECT_EQ(platform::LowerAscii(folder),
              platform::LowerAscii(EnvironmentVariable("ProgramFiles(x86)")));
    EXPECT_NE(platform::LowerAscii(folder), platform::LowerAscii(native));
  }
}

TEST(Win32EnvironmentWindowsOnly, NowIsTheLocalTimeOfTheCRuntime) {
  platform::Win32Environment environment;
  // Read on both sides of the C runtime's answer, so that a minute that turns
  // in between is seen and the reading repeated.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const platform::LocalTime before = environment.Now();
    const std::time_t seconds = std::time(nullptr);
    const std::tm runtime = *std::localtime(&seconds);
    const platform::LocalTime after = environment.Now();
    // With the same minute on both sides, the C runtime's reading lies in it too. Readings at
    // 10:59:59 and 11:00:00 have minutes 59 and 0 and are taken again.
    if (before.minute != after.minute) continue;
    EXPECT_EQ(before.year, runtime.tm_year + 1900);
    EXPECT_EQ(before.month, runtime.tm_mon + 1);
    EXPECT_EQ(before.day, runtime.tm_mday);
    EXPECT_EQ(before.hour, runtime.tm_hour);
    EXPECT_EQ(before.minute, runtime.tm_min);
    EXPECT_GE(before.second, 0);
    EXPECT_LE(before.second, 60);
    return;
  }
  FAIL() << "the minute turned on every attempt";
}

TEST(Win32DialogsWindowsOnly, BoxesHaveTheirCaptionIconAndButtonsAndMapTheAnswer) {
  using platform::DialogAnswer;
  using platform::DialogButtons;
  using platform::DialogKind;
  // press is the button the helper pushes, button_ids what the box must show and answer what Show
  // must return. From the rows, 1 is OK, 2 Cancel, 6 Yes and 7 No.
  struct Case {
    DialogKind kind;
    DialogButtons buttons;
    int press;
    const char* caption;
    bool icon;
    std::vector<int> button_ids;
    DialogAnswer answer;
  };
  // Plain and Failure share a caption and differ by the icon; boxes with two buttons come once for
  // each answer.
  const Case cases[] = {
      {DialogKind::Plain, DialogButtons::Ok, 1, "KVL Installer", false, {1}, DialogAnswer::Ok},
      {DialogKind::Error, DialogButtons::Ok, 1, "Error", true, {1}, DialogAnswer::Ok},
      {DialogKind::Information, DialogButtons::Ok, 1, "Information", true, {1}, DialogAnswer::Ok},
      {DialogKind::Confirm,
       DialogButtons::OkCancel,
       2,
       "Confirm",
       true,
       {1, 2},
       DialogAnswer::Cancel},
      {DialogKind::Confirm, DialogButtons::OkCancel, 1, "Confirm", true, {1, 2}, DialogAnswer::Ok},
      {DialogKind::Confirm, DialogButtons::YesNo, 6, "Confirm", true, {6, 7}, DialogAnswer::Yes},
      {DialogKind::Confirm, DialogButtons::YesNo, 7, "Confirm", true, {6, 7}, DialogAnswer::No},
      {DialogKind::Failure, DialogButtons::Ok, 1, "KVL Installer", true, {1}, DialogAnswer::Ok},
  };
  platform::Win32Dialogs dialogs;
  for (const Case& c : cases) {
    // The blanks around the text must reach the box untrimmed.
    const std::string text = std::string("  Text of ") + c.caption + "  ";
    // Must exist before Show, which does not return until the box is answered.
    platform::MessageBoxAnswerer answerer(c.press);
    EXPECT_EQ(dialogs.Show(c.kind, text, c.buttons), c.answer) << c.caption;
    const std::optional<platform::SeenBox> seen = answerer.Seen();
    ASSERT_TRUE(seen.has_value()) << c.caption;
    EXPECT_EQ(seen->caption, c.caption);
    EXPECT_EQ(seen->text, text);
    EXPECT_EQ(seen->has_icon, c.icon) << c.caption;
    EXPECT_EQ(seen->buttons, c.button_ids) << c.caption;
  }
}

}  // namespace

// The functions of later Windows, looked up at run time: each use works with
// what this system has and, with none of them (as on Windows XP), through its
// fallback. Windows-only.
#include "platform/win32/newer_windows.h"

#include <gtest/gtest.h>

#include "tests/common/case_names.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

namespace {

using platform::NewerWindows;

// Runs wrappers around functions that later Windows versions added, once with the functions found
// on this system and once with a table that has none. SystemCase names such a table and gives the
// function that makes it; the fixture's System hands it to the wrapper under test. Where a
// long-standing Windows call gives the same answer, the result is compared with it, so both paths
// must agree. Two plain tests check the lookup itself and the arithmetic of the fallback tick
// count.
struct SystemCase {
  const char* name;
  NewerWindows (*system)();
};

// GoogleTest finds this by its argument type and prints the name in its messages in place of the
// raw bytes of two pointers.
void PrintTo(const SystemCase& system, std::ostream* out) { *out << system.name; }

class NewerWindowsWindowsOnly : public ::testing::TestWithParam<SystemCase> {
 protected:
  NewerWindows System() const { return GetParam().system(); }
};

std::string Lower(std::string text) {
  // tolower needs a value that fits an unsigned char, so the lambda's parameter turns negative
  // chars into 128 to 255 first.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string SystemDirectory() {
  char directory[MAX_PATH] = {};
  GetSystemDirectoryA(directory, MAX_PATH);
  return directory;
}

// A plain top-level window, destroyed at the end of the test.
struct TestWindow {
  HWND handle = CreateWindowExA(0, "STATIC", "newer windows", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  ~TestWindow() { DestroyWindow(handle); }
};

TEST_P(NewerWindowsWindowsOnly, SystemLibrariesComeFromTheSystemDirectory) {
  for (const char* name : {"comctl32.dll", "riched20.dll", "msimg32.dll"}) {
    SCOPED_TRACE(name);
    HMODULE loaded = platform::LoadSystemLibrary(name, System());
    // Stops here on null, since GetModuleFileNameA would take a null handle for the program itself
    // and return its path.
    ASSERT_NE(loaded, nullptr);
    char path[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameA(loaded, path, MAX_PATH), 0u);
    EXPECT_EQ(Lower(path), Lower(SystemDirectory() + "\\" + name));
  }
  EXPECT_EQ(platform::LoadSystemLibrary("kvl-no-such-library.dll", System()), nullptr);
}

TEST_P(NewerWindowsWindowsOnly, AWindowsDpiComesFromTheSystemOrIsTheFallback) {
  const TestWindow window;
  ASSERT_NE(window.handle, nullptr);
  // 1234 is an unlikely DPI for a real window, so the result tells which path was taken.
  const int dpi = platform::WindowDpi(window.handle, 1234, System());
  if (System().get_dpi_for_window == nullptr) {
    EXPECT_EQ(dpi, 1234);
  } else {
    EXPECT_GT(dpi, 0);
    EXPECT_NE(dpi, 1234);
  }
}

TEST_P(NewerWindowsWindowsOnly, TheFrameAtTheSystemDpiIsTheOneWindowsAlwaysGave) {
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  const DWORD ex_style = WS_EX_DLGMODALFRAME;
  HDC screen = GetDC(nullptr);
  const int system_dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);

  RECT expected{10, 20, 410, 320};
  // The older call gives the expected frame. It has no DPI argument and uses the system's, which
  // is why that DPI is passed to AdjustFrameForDpi below.
  ASSERT_TRUE(AdjustWindowRectEx(&expected, style, FALSE, ex_style));
  RECT frame{10, 20, 410, 320};
  platform::AdjustFrameForDpi(frame, style, ex_style, system_dpi, System());
  EXPECT_EQ(frame.left, expected.left);
  EXPECT_EQ(frame.top, expected.top);
  EXPECT_EQ(frame.right, expected.right);
  EXPECT_EQ(frame.bottom, expected.bottom);
  // A caption and borders around the client area.
  EXPECT_LT(frame.top, 20 - 10);
  EXPECT_LT(frame.left, 10);
}

TEST_P(NewerWindowsWindowsOnly, The64BitTickCountGoesOnWithTheSystemsCount) {
  const std::uint64_t before = platform::TickCount64(System());
  const DWORD system = GetTickCount();
  const std::uint64_t after = platform::TickCount64(System());
  EXPECT_LE(before, after);
  // The low half is GetTickCount's, give or take a busy scheduler.
  EXPECT_LT(static_cast<std::uint32_t>(system - static_cast<std::uint32_t>(before)), 2000u);
  // Unsigned subtraction stays right across a wrap: 0x10 less 0xFFFFFFF0 is 0x20.
  EXPECT_LT(static_cast<std::uint32_t>(static_cast<std::uint32_t>(after) - system), 2000u);
}

TEST_P(NewerWindowsWindowsOnly, AnEmptyKeyIsDeletedInTheProgramsView) {
  // Process id and case name make the path unique, so runs side by side do not delete each other's
  // key.
  const std::string path = "Software\\KVL Test Newer Windows " +
                           std::to_string(GetCurrentProcessId()) + " " + GetParam().name;
  HKEY created = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &created, nullptr),
            ERROR_SUCCESS);
  // The handle is closed first, since a deleted key stays around until the last handle to it is
  // closed.
  RegCloseKey(created);
  EXPECT_EQ(platform::DeleteRegistryKey(HKEY_CURRENT_USER, path.c_str(), KEY_WOW64_32KEY, System()),
            ERROR_SUCCESS);
  HKEY opened = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &opened),
            ERROR_FILE_NOT_FOUND);
  if (opened != nullptr) RegCloseKey(opened);
}

INSTANTIATE_TEST_SUITE_P(Systems, NewerWindowsWindowsOnly,
                         ::testing::Values(SystemCase{"ThisSystem",
                                                      [] { return NewerWindows::OfThisSystem(); }},
                                           SystemCase{"AsWindowsXP", &NewerWindows::None}),
                         kvl_test::CaseName());

// Wine and every Windows the tests run on have them: the lookups themselves work.
TEST(NewerWindowsLookupWindowsOnly, ThisSystemHasTheFunctionsOfLaterWindows) {
  const NewerWindows& system = NewerWindows::OfThisSystem();
  EXPECT_NE(system.set_default_dll_directories, nullptr);
  EXPECT_NE(system.get_dpi_for_window, nullptr);
  EXPECT_NE(system.adjust_window_rect_ex_for_dpi, nullptr);
  EXPECT_NE(system.reg_delete_key_ex, nullptr);
}

// GetTickCount's wrap every 49.7 days, carried into the high half.
TEST(NewerWindowsLookupWindowsOnly, TheFallbackCarriesTheWrapOfThe32BitCount) {
  struct Step {
    std::uint64_t last;
    std::uint32_t now;
    std::uint64_t expected;
  };
  // A new count below the low half of last means a wrap: from 0x1'FFFFFFF0 to 0x10 the high half
  // grows to 2. An equal count, or one that just passes 0x80000000, is no wrap. From these two
  // numbers alone a single wrap is all that can be seen, so readings must come less than 49.7 days
  // apart.
  const Step steps[] = {
      {0, 5, 5},
      {0x1'00000010, 0x20, 0x1'00000020},
      {0x1'FFFFFFF0, 0x10, 0x2'00000010},
      {0xFFFFFFFF, 0, 0x1'00000000},
      {0x3'00000000, 0, 0x3'00000000},
      {0x2'7FFFFFFF, 0x80000000, 0x2'80000000},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(platform::ExtendTickCount(step.last, step.now), step.expected)
        << std::hex << step.last << " then " << step.now;
  }
}

}  // namespace

// Keys typed while an installation runs reach the form through the desktop's
// message pump (the one the install engine calls after each entry), routed as
// the toolkit's own message loop routes them: Alt+C presses "&Cancel", Tab
// moves the focus. Windows-only: natively there is no keyboard.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/win32/win32_desktop.h"
#include "tests/common/case_names.h"
#include "tests/ui/recording_dialogs.h"
#include "ui/ui.h"
#include "ui/win32/win32_backend.h"

namespace {

using ui::win32::Win32Backend;

// The buttons of the wizard's strip, as they stand during an installation.
class RunningForm : public ui::Form {
 public:
  explicit RunningForm(ui::Application& app) : ui::Form(app, "KvlRunningForm") {
    SetCaption("Installation");
    client_width = 300;
    client_height = 80;
    SetBounds({0, 0, 300, 80});
    strip.SetAlign(ui::Align::Client);
    next.SetCaption("&Next >>");
    next.SetBounds({20, 20, 95, 25});
    cancel.SetCaption("&Cancel");
    cancel.SetBounds({150, 20, 95, 25});
  }

  ui::Panel strip{this, "pnl_buttons"};
  ui::Button next{&strip, "btn_next"};
  ui::Button cancel{&strip, "btnCancel"};
};

// Alt held down: bit 29 of a key message's lParam (its context code); a key
// release also has bits 30 and 31 set.
constexpr LPARAM kAltDown = LPARAM{1} << 29;
constexpr LPARAM kReleased = static_cast<LPARAM>(0xC0000000u);

// Pumps through the desktop, waiting for messages between passes, until
// done() holds or `milliseconds` have passed.
bool PumpUntil(platform::Desktop& desktop, const std::function<bool()>& done, DWORD milliseconds) {
  const DWORD start = GetTickCount();
  while (!done()) {
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= milliseconds) return false;
    desktop.WaitForMessages(milliseconds - elapsed);
    desktop.ProcessMessages();
  }
  return true;
}

struct RouteCase {
  const char* name;
  platform::Win32Desktop::MessageRouter router;
  bool keys_work;

  friend void PrintTo(const RouteCase& c, std::ostream* out) {
    *out << c.name << (c.keys_work ? " (the keys work)" : " (the keys do nothing)");
  }
};

class KeyboardInEnginePumpWindowsOnly : public ::testing::TestWithParam<RouteCase> {
 protected:
  kvl_test::RecordingDialogs dialogs;
  Win32Backend backend;
  ui::Application app{&backend, dialogs};
};

TEST_P(KeyboardInEnginePumpWindowsOnly, AltCPressesCancelAndTabMovesTheFocus) {
  const RouteCase& c = GetParam();
  RunningForm form(app);
  int cancels = 0;
  int nexts = 0;
  form.cancel.on_click = [&] { ++cancels; };
  form.next.on_click = [&] { ++nexts; };
  form.Show();
  form.next.SetFocus();
  HWND next = Win32Backend::WindowOf(form.next);
  ASSERT_EQ(GetFocus(), next);
  platform::Win32Desktop desktop(c.router);
  // How long to wait for a key that must do nothing: the keys that work are
  // handled within a pass or two.
  const DWORD patience = c.keys_work ? 3000 : 300;

  PostMessageA(next, WM_SYSKEYDOWN, 'C', kAltDown | 1);
  PostMessageA(next, WM_SYSKEYUP, 'C', kAltDown | kReleased | 1);
  EXPECT_EQ(PumpUntil(
                desktop, [&] { return cancels == 1; }, patience),
            c.keys_work);

  // Tab moves the focus on to Cancel. (Not merely away from Next: a window of
  // another program that comes to the front takes the focus from this thread.)
  HWND cancel = Win32Backend::WindowOf(form.cancel);
  PostMessageA(next, WM_KEYDOWN, VK_TAB, 1);
  PostMessageA(next, WM_KEYUP, VK_TAB, kReleased | 1);
  EXPECT_EQ(PumpUntil(
                desktop, [&] { return GetFocus() == cancel; }, patience),
            c.keys_work);
  EXPECT_EQ(nexts, 0) << "neither key presses the focused button";
  form.Close();
}

INSTANTIATE_TEST_SUITE_P(Routes, KeyboardInEnginePumpWindowsOnly,
                         ::testing::Values(RouteCase{"ThroughTheToolkitsRouter",
                                                     &Win32Backend::Dispatch, true},
                                           // A pump that only translates and dispatches: the keys
                                           // reach the focused button and do nothing.
                                           RouteCase{"WithoutARouter", nullptr, false}),
                         kvl_test::CaseName());

}  // namespace

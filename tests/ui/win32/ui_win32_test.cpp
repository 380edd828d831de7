// The Win32 backend under a real window system (Wine in the test runs): forms
// become windows whose captions, states and positions follow the controls, and
// what happens to the windows reaches the controls' handlers.
#include <windows.h>
// After windows.h:
#include <commctrl.h>
#include <richedit.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/ui/recording_dialogs.h"
#include "ui/ui.h"
#include "ui/win32/win32_backend.h"
#include "ui/win32/window_peer.h"

namespace {

using ui::win32::Win32Backend;

// The buffer starts zeroed and GetClassNameA cuts a longer name to fit, so the result is a
// terminated string of at most 63 characters.
std::string ClassOf(HWND window) {
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

// Asks the window itself with WM_GETTEXT, so the answer is what the control holds now and not what
// the toolkit remembers. The size passed counts the terminator: text beyond 511 characters is cut,
// so documents and captions compared through this must stay shorter.
std::string TextOf(HWND window) {
  char text[512] = {};
  SendMessageA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
  return text;
}

// True only if every one of the given bits is set. It reads the window's own style, so WS_VISIBLE
// counts even while the form around it is hidden; IsWindowVisible also looks at the ancestors and
// would say no for each control of a form that is realised but not shown.
bool StyleHas(HWND window, DWORD bits) {
  return (static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)) & bits) == bits;
}

// The window's outer rectangle, borders included, in the client coordinates of parent.
// GetWindowRect answers in screen coordinates; MapWindowPoints then converts the RECT as two
// points, its top left and bottom right corners.
RECT WindowRectIn(HWND window, HWND parent) {
  RECT rect;
  GetWindowRect(window, &rect);
  MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// A small form with one control of each kind the installer uses.
class TestForm : public ui::Form {
 public:
  // The member controls are already constructed when this body runs, so it only sets them up.
  // Bounds are in 96 DPI units and relative to the control's parent: the two buttons are placed
  // within the strip, the radio buttons within the group box. Several tests repeat these numbers,
  // so a change here has to be carried over to them.
  explicit TestForm(ui::Application& app) : ui::Form(app, "KvlTestForm") {
    SetCaption("Toolkit test");
    client_width = 400;
    client_height = 300;
    SetBounds({0, 0, 400, 300});
    SetFont(ui::Font{"Tahoma", 15, false, false, ui::kRussianCharset});

    // Two bevels make an inset of two units on each side. The strip below is therefore laid out
    // with its left at 2 and its bottom at 298, not at the 0 and 300 its own bounds give; the
    // layout test checks exactly this.
    page.bevel_outer = ui::BevelStyle::Lowered;
    page.bevel_inner = ui::BevelStyle::Raised;
    page.SetAlign(ui::Align::Client);
    strip.bevel_outer = ui::BevelStyle::None;
    strip.SetBounds({0, 257, 400, 43});
    strip.SetAlign(ui::Align::Bottom);
    next.SetCaption("&Next >>");
    next.SetBounds({183, 9, 95, 25});
    back.SetCaption("<< &Back");
    back.SetBounds({82, 9, 95, 25});
    // Starts disabled so that the tests can see both the initial state reach the window and a
    // later SetEnabled(true) change it.
    back.SetEnabled(false);
    agree.SetCaption("I accept this agreement");
    agree.SetBounds({112, 150, 220, 17});
    group.SetCaption("Select product");
    group.SetBounds({24, 10, 287, 62});
    first.SetCaption("Delphi 3");
    first.SetBounds({9, 17, 113, 17});
    second.SetCaption("Delphi 4");
    second.SetBounds({9, 37, 113, 17});
    progress.SetBounds({15, 180, 367, 19});
    label.SetCaption("Installation progress");
    // The zero width and height are not the label's final size: it sizes itself to its caption,
    // which the layout test measures.
    label.SetBounds({120, 120, 0, 0});
    directory.SetBounds({24, 200, 253, 21});
    directory.SetText("C:\\Program Files\\KVL");
    text.SetBounds({10, 80, 200, 30});
    // Starts hidden, so the form also covers a control whose window is created without WS_VISIBLE.
    text.SetVisible(false);
  }

  // The order of these members matters. Each control is given a pointer to its parent, so a parent
  // has to be declared before its children; destruction runs the other way, and the children go
  // while their parent still exists.
  ui::Panel page{this, "pnlPage"};
  ui::Panel strip{&page, "pnl_buttons"};
  ui::Button back{&strip, "btn_back"};
  ui::Button next{&strip, "btn_next"};
  ui::CheckBox agree{&page, "cb_agree"};
  ui::GroupBox group{&page, "GroupBox3"};
  ui::RadioButton first{&group, "rdbFirst"};
  ui::RadioButton second{&group, "rdbSecond"};
  ui::ProgressBar progress{&page, "inst_progress_bar"};
  ui::ShadowLabel label{&page, "lbl_inst_progress"};
  ui::DirectoryEdit directory{&page, "de_install_dir"};
  ui::RichEdit text{&page, "rtfText"};
};

// Common ground of the window tests: a backend, an application on top of it and dialogs that are
// recorded instead of shown. GoogleTest builds a new fixture for each test, so no window or
// recorded box carries over to the next one.
class Win32Ui : public ::testing::Test {
 protected:
  // Lets the window system deliver what is posted, until done() or a timeout.
  bool PumpUntil(const std::function<bool()>& done, DWORD timeout_ms = 3000) {
    // The elapsed time is an unsigned difference, which stays right when the tick counter wraps:
    // from 0xFFFFFFF0 to 0x10 it gives 0x20, that is 32 ms.
    DWORD start = GetTickCount();
    // The condition is tested before the first pump, so one that already holds returns true
    // without delivering anything. The timeout is looked at between pumps; a handler that runs a
    // message loop of its own, such as a modal dialog, keeps ProcessMessages from returning and
    // can outlast it.
    while (!done()) {
      if (GetTickCount() - start > timeout_ms) return false;
      app.ProcessMessages();
      // Gives timers and other processes time to produce messages instead of spinning on an empty
      // queue.
      Sleep(5);
    }
    return true;
  }

  // The application is given both the dialogs and the backend, so they are declared before it:
  // they are constructed first and outlive it.
  kvl_test::RecordingDialogs dialogs;
  Win32Backend backend;
  ui::Application app{&backend, dialogs};
};

TEST_F(Win32Ui, RealisedControlsAreWindowsFoundByClassAndCaption) {
  TestForm form(app);
  backend.Realise(form);
  struct Expected {
    const ui::Control* control;
    const char* window_class;
    const char* caption;
  };
  const Expected cases[] = {
      {&form.next, "Button", "&Next >>"},
      {&form.back, "Button", "<< &Back"},
      {&form.agree, "Button", "I accept this agreement"},
      {&form.group, "Button", "Select product"},
      {&form.first, "Button", "Delphi 3"},
      {&form.label, "Static", "Installation progress"},
      {&form.directory, "Edit", "C:\\Program Files\\KVL"},
      {&form.progress, "msctls_progress32", ""},
      {&form.text, "RichEdit20A", ""},
  };
  for (const auto& expected : cases) {
    // Asks the backend for the window behind the control. The null check is an ASSERT because the
    // remaining lines would tell nothing about a window that does not exist.
    HWND window = Win32Backend::WindowOf(*expected.control);
    ASSERT_NE(window, nullptr) << expected.control->Name();
    EXPECT_STREQ(ClassOf(window).c_str(), expected.window_class) << expected.control->Name();
    EXPECT_EQ(TextOf(window), expected.caption) << expected.control->Name();
    EXPECT_EQ(GetDlgCtrlID(window), Win32Backend::IdOf(*expected.control));
  }
  HWND top = Win32Backend::WindowOf(form);
  EXPECT_EQ(TextOf(top), "Toolkit test");
  // GA_ROOT climbs the whole chain of parents, so this holds for a button that sits two panels
  // deep, while the GetParent check after it pins the direct parent.
  EXPECT_EQ(GetAncestor(Win32Backend::WindowOf(form.next), GA_ROOT), top);
  EXPECT_EQ(GetParent(Win32Backend::WindowOf(form.first)), Win32Backend::WindowOf(form.group));
  EXPECT_NE(Win32Backend::IdOf(form.next), Win32Backend::IdOf(form.back));
  EXPECT_FALSE(IsWindowEnabled(Win32Backend::WindowOf(form.back)));
  EXPECT_TRUE(IsWindowEnabled(Win32Backend::WindowOf(form.next)));
  // Has to look at the style bit: the form is not shown yet, so IsWindowVisible would be false for
  // this control whatever its own state.
  EXPECT_FALSE(StyleHas(Win32Backend::WindowOf(form.text), WS_VISIBLE));
  EXPECT_FALSE(IsWindowVisible(top)) << "realised, not shown";
  // The first radio button starts the keyboard group; the second continues it.
  EXPECT_TRUE(StyleHas(Win32Backend::WindowOf(form.first), WS_GROUP));
  EXPECT_FALSE(StyleHas(Win32Backend::WindowOf(form.second), WS_GROUP));
  // The browse button sits over the right end of the edit box, in front of it.
  HWND edit = Win32Backend::WindowOf(form.directory);
  HWND browse = Win32Backend::BrowseButtonOf(form.directory);
  ASSERT_NE(browse, nullptr);
  EXPECT_EQ(GetParent(browse), GetParent(edit));
  EXPECT_TRUE(StyleHas(browse, WS_VISIBLE));
  // A directory edit takes up two control ids, its own and the next one for the browse button, so
  // the id after an edit's must not be given to another control.
  EXPECT_EQ(GetDlgCtrlID(browse), Win32Backend::IdOf(form.directory) + 1);
  RECT edit_client, edit_rect, button;
  // The button is measured against the edit's client area, not its outer rectangle, because it
  // lies inside the border. The client rectangle is relative to the edit, so it is mapped to the
  // parent's coordinates, in which the button's rectangle is taken as well.
  GetClientRect(edit, &edit_client);
  MapWindowPoints(edit, GetParent(edit), reinterpret_cast<POINT*>(&edit_client), 2);
  edit_rect = WindowRectIn(edit, GetParent(edit));
  button = WindowRectIn(browse, GetParent(edit));
  EXPECT_EQ(button.right, edit_client.right);
  EXPECT_EQ(button.top, edit_client.top);
  EXPECT_EQ(button.bottom, edit_client.bottom);
  EXPECT_GT(button.left, edit_rect.left);
  bool in_front = false;
  // GW_HWNDPREV steps to the sibling in front, so this walk visits the windows above the edit in
  // the z-order. Were the button behind the edit, the loop would end without meeting it.
  for (HWND w = GetWindow(edit, GW_HWNDPREV); w != nullptr; w = GetWindow(w, GW_HWNDPREV)) {
    in_front = in_front || w == browse;
  }
  EXPECT_TRUE(in_front);
  // It follows the edit when the edit moves.
  form.directory.SetBounds({30, 210, 200, 21});
  // The edit changes both place and width here, so the distances to its right and top edges are
  // compared, not absolute positions. Those distances come from the edit's border and stay the
  // same when it moves.
  RECT moved_edit = WindowRectIn(edit, GetParent(edit));
  RECT moved_button = WindowRectIn(browse, GetParent(edit));
  EXPECT_EQ(moved_edit.right - moved_button.right, edit_rect.right - button.right);
  EXPECT_EQ(moved_button.top - moved_edit.top, button.top - edit_rect.top);
  // Stronger than the walk above: after the move the button must be the very next window in front
  // of the edit, with nothing in between.
  EXPECT_EQ(GetWindow(edit, GW_HWNDPREV), browse);
  form.directory.SetVisible(false);
  EXPECT_FALSE(StyleHas(browse, WS_VISIBLE)) << "the button comes and goes with its edit";
}

TEST_F(Win32Ui, TheApplicationHasAHiddenWindowOfItsOwnTitledWithItsTitle) {
  // No form exists at this point, so the window must come with the backend and the application,
  // not with the first realised form.
  HWND window = backend.ApplicationWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(IsWindowVisible(window));
  // The parent of a top-level window is the desktop window. A message-only window would fail this,
  // as its parent is another one.
  EXPECT_EQ(GetAncestor(window, GA_PARENT), GetDesktopWindow());
  EXPECT_EQ(TextOf(window), "KVL Installer");
  // The title changes after the window was created; the new one is looked for once a form has been
  // realised.
  app.title = "KVL Installer test";
  TestForm form(app);
  backend.Realise(form);
  EXPECT_EQ(TextOf(window), "KVL Installer test");
}

TEST_F(Win32Ui, WindowsFollowTheControlsState) {
  TestForm form(app);
  backend.Realise(form);
  // Each setter is called after Realise, so the windows exist already and a change has to be
  // passed on to them; setting the state before creation takes another path, which the test of
  // realised controls covers.
  form.next.SetCaption("&Install");
  form.back.SetEnabled(true);
  form.next.SetEnabled(false);
  form.text.SetVisible(true);
  form.agree.SetVisible(false);
  form.second.SetChecked(true);
  form.progress.SetPosition(42);
  EXPECT_EQ(TextOf(Win32Backend::WindowOf(form.next)), "&Install");
  EXPECT_TRUE(IsWindowEnabled(Win32Backend::WindowOf(form.back)));
  EXPECT_FALSE(IsWindowEnabled(Win32Backend::WindowOf(form.next)));
  EXPECT_TRUE(StyleHas(Win32Backend::WindowOf(form.text), WS_VISIBLE));
  EXPECT_FALSE(StyleHas(Win32Backend::WindowOf(form.agree), WS_VISIBLE));
  EXPECT_EQ(SendMessageA(Win32Backend::WindowOf(form.second), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageA(Win32Backend::WindowOf(form.progress), PBM_GETPOS, 0, 0), 42);
  form.first.SetChecked(true);  // the group logic of the state reaches both windows
  EXPECT_EQ(SendMessageA(Win32Backend::WindowOf(form.first), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageA(Win32Backend::WindowOf(form.second), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  // Out of range on purpose: a position of 250 must arrive in the window as 100.
  form.progress.SetPosition(250);
  EXPECT_EQ(SendMessageA(Win32Backend::WindowOf(form.progress), PBM_GETPOS, 0, 0), 100);
  // With FALSE as its first parameter PBM_GETRANGE returns the upper limit, which shows that 100
  // is the end of the bar's range and not just a position it happened to take.
  LRESULT range_high = SendMessageA(Win32Backend::WindowOf(form.progress), PBM_GETRANGE, FALSE, 0);
  EXPECT_EQ(range_high, 100);
  form.directory.SetText("D:\\Lib\\");
  EXPECT_EQ(TextOf(Win32Backend::WindowOf(form.directory)), "D:\\Lib\\");
}

TEST_F(Win32Ui, LayoutIsScaledFromNinetySixDpi) {
  TestForm form(app);
  backend.Realise(form);
  HWND top = Win32Backend::WindowOf(form);
  RECT client;
  GetClientRect(top, &client);
  // A client rectangle starts at 0, 0, so its right and bottom are the width and height. The frame
  // is not part of it; the form's client size has to come out exactly, whatever borders the window
  // has.
  EXPECT_EQ(client.right, backend.Scale(400));
  EXPECT_EQ(client.bottom, backend.Scale(300));
  // The button strip is aligned to the bottom of the page, inside its two
  // bevels; a button keeps its place in the strip.
  RECT strip = WindowRectIn(Win32Backend::WindowOf(form.strip), Win32Backend::WindowOf(form.page));
  EXPECT_EQ(strip.left, backend.Scale(2));
  EXPECT_EQ(strip.bottom, backend.Scale(298));
  RECT next = WindowRectIn(Win32Backend::WindowOf(form.next), Win32Backend::WindowOf(form.strip));
  EXPECT_EQ(next.left, backend.Scale(183));
  EXPECT_EQ(next.top, backend.Scale(9));
  // The right edge is the scaled sum, not the scaled left plus a scaled width. The two can differ
  // by a pixel through rounding, so a layout must scale edges.
  EXPECT_EQ(next.right, backend.Scale(183 + 95));
  EXPECT_EQ(next.bottom, backend.Scale(9 + 25));
  // The button font is the form's, scaled: Tahoma, 15 pixels at 96 DPI.
  auto font =
      reinterpret_cast<HFONT>(SendMessageA(Win32Backend::WindowOf(form.next), WM_GETFONT, 0, 0));
  ASSERT_NE(font, nullptr);
  LOGFONTA info{};
  GetObjectA(font, sizeof info, &info);
  // A negative lfHeight asks for a character height, without the internal leading that a positive
  // cell height includes.
  EXPECT_EQ(info.lfHeight, -backend.Scale(15));
  EXPECT_STREQ(info.lfFaceName, "Tahoma");
  EXPECT_EQ(info.lfCharSet, RUSSIAN_CHARSET);
  // An auto-sized label is as wide as its text (plus its shadow).
  HWND label = Win32Backend::WindowOf(form.label);
  RECT label_rect;
  GetClientRect(label, &label_rect);
  HDC dc = GetDC(label);
  // The text is measured with the font read from the button, since a fresh device context would
  // measure with the system's default font. The old font is selected back before the context is
  // released.
  HGDIOBJ old = SelectObject(dc, font);
  SIZE extent;
  GetTextExtentPoint32A(dc, "Installation progress", 21, &extent);
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  // The 21 above is the length of the caption. The extra Scale(1) is the room the label keeps for
  // a shadow of the default size; without it the shadow of the last letter would be cut off.
  EXPECT_EQ(label_rect.right, extent.cx + backend.Scale(1));
  std::string before = TextOf(label);
  form.label.SetCaption("Installing archive, a longer text");
  RECT longer;
  GetClientRect(label, &longer);
  EXPECT_GT(longer.right, label_rect.right) << before;
}

// Moved to a monitor of another DPI, a form lays itself out for that DPI.
TEST_F(Win32Ui, AFormMovedToAnotherDpiIsLaidOutAgain) {
  TestForm form(app);
  backend.Realise(form);
  HWND top = Win32Backend::WindowOf(form);
  // Picks a DPI the backend does not already have, so a form that ignored the message would keep
  // its old sizes and fail the checks below.
  const int dpi = backend.Dpi() == 144 ? 192 : 144;
  // MulDiv rounds to the nearest integer: at 144 DPI a value of 15 is 22.5 and becomes 23.
  auto scale = [dpi](int value) { return MulDiv(value, dpi, 96); };
  // WM_DPICHANGED carries the new DPI in both words of wParam and, in lParam, the window rectangle
  // the system suggests. At 144 DPI this one is {10, 20, 640, 530}; the form must adopt it as it
  // stands, which the checks of the left edge and the width confirm.
  RECT suggested{10, 20, 10 + scale(420), 20 + scale(340)};
  SendMessageA(top, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));

  RECT window;
  GetWindowRect(top, &window);
  EXPECT_EQ(window.left, 10);
  EXPECT_EQ(window.right - window.left, scale(420));
  RECT next = WindowRectIn(Win32Backend::WindowOf(form.next), Win32Backend::WindowOf(form.strip));
  EXPECT_EQ(next.left, scale(183));
  // The width is the difference of two scaled edges, which is not the same as a scaled width. At
  // 144 DPI the edges 183 and 278 become 275 and 417, so the button is 142 wide, while 95 scaled
  // by itself gives 143.
  EXPECT_EQ(next.right - next.left, scale(183 + 95) - scale(183));
  auto font =
      reinterpret_cast<HFONT>(SendMessageA(Win32Backend::WindowOf(form.next), WM_GETFONT, 0, 0));
  LOGFONTA info{};
  GetObjectA(font, sizeof info, &info);
  EXPECT_EQ(info.lfHeight, -scale(15));
  // Controls created hidden follow too.
  RECT text = WindowRectIn(Win32Backend::WindowOf(form.text), Win32Backend::WindowOf(form.page));
  EXPECT_EQ(text.right - text.left, scale(210) - scale(10));
}

TEST_F(Win32Ui, PostedClicksReachTheControlsHandlers) {
  TestForm form(app);
  int next_clicks = 0, back_clicks = 0;
  std::vector<bool> agree_seen;
  int first_clicks = 0;
  form.next.on_click = [&] { ++next_clicks; };
  form.back.on_click = [&] { ++back_clicks; };
  form.agree.on_click = [&] { agree_seen.push_back(form.agree.Checked()); };
  form.first.on_click = [&] { ++first_clicks; };
  // There is no call of Realise here; Show has to create the windows itself before it makes them
  // visible, and WindowOf answers only then.
  form.Show();
  ASSERT_TRUE(IsWindowVisible(Win32Backend::WindowOf(form)));

  // Posted, not sent, so the click travels through the application's message loop as a user's
  // would, and the handler runs inside PumpUntil.
  PostMessageA(Win32Backend::WindowOf(form.next), BM_CLICK, 0, 0);
  EXPECT_TRUE(PumpUntil([&] { return next_clicks == 1; }));

  // Wine delivers BM_CLICK to a disabled button too; the control refuses it.
  PostMessageA(Win32Backend::WindowOf(form.back), BM_CLICK, 0, 0);
  // Messages posted to one thread are delivered in order. Once the check box has reported its
  // click, the one posted to the disabled button before it has been dealt with too, so the zero
  // count below means it was refused and not that it is still waiting.
  PostMessageA(Win32Backend::WindowOf(form.agree), BM_CLICK, 0, 0);
  EXPECT_TRUE(PumpUntil([&] { return agree_seen.size() == 1; }));
  EXPECT_EQ(back_clicks, 0);
  EXPECT_EQ(agree_seen, std::vector<bool>{true}) << "the state is synced before the handler";
  EXPECT_TRUE(form.agree.Checked());

  PostMessageA(Win32Backend::WindowOf(form.first), BM_CLICK, 0, 0);
  EXPECT_TRUE(PumpUntil([&] { return first_clicks == 1; }));
  EXPECT_TRUE(form.first.Checked());
  EXPECT_EQ(SendMessageA(Win32Backend::WindowOf(form.first), BM_GETCHECK, 0, 0), BST_CHECKED);
  PostMessageA(Win32Backend::WindowOf(form.second), BM_CLICK, 0, 0);
  // This radio button has no handler, so its checked state is what can be waited for. The click
  // must also clear the first one, in the control and in its window alike.
  EXPECT_TRUE(PumpUntil([&] { return form.second.Checked(); }));
  EXPECT_FALSE(form.first.Checked());
  EXPECT_EQ(SendMessageA(Win32Backend::WindowOf(form.first), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  form.Close();
}

// Keys typed into the form: Enter presses the focused button, Tab moves on,
// and the form knows where the focus is.
TEST_F(Win32Ui, EnterPressesTheFocusedButtonAndTabMovesTheFocus) {
  TestForm form(app);
  int next_clicks = 0;
  form.next.on_click = [&] { ++next_clicks; };
  form.Show();
  form.next.SetFocus();
  HWND next = Win32Backend::WindowOf(form.next);
  ASSERT_EQ(GetFocus(), next);
  EXPECT_TRUE(form.next.Focused());

  // Keys have to be posted: a sent message goes straight to the button's window procedure and
  // passes by the message loop, where dialog keys such as Enter and Tab are turned into a click or
  // a change of focus.
  PostMessageA(next, WM_KEYDOWN, VK_RETURN, 0);
  PostMessageA(next, WM_KEYUP, VK_RETURN, 0);
  EXPECT_TRUE(PumpUntil([&] { return next_clicks == 1; }));

  PostMessageA(next, WM_KEYDOWN, VK_TAB, 0);
  PostMessageA(next, WM_KEYUP, VK_TAB, 0);
  // On to another control (no focus at all is a window of another program come
  // to the front, not Tab).
  EXPECT_TRUE(PumpUntil([&] { return GetFocus() != nullptr && GetFocus() != next; }));
  EXPECT_FALSE(form.next.Focused());
  // The pointer is dereferenced next, and it is null when the form knows of no focused control.
  ASSERT_NE(form.FocusedControl(), nullptr);
  EXPECT_EQ(Win32Backend::WindowOf(*form.FocusedControl()), GetFocus());
  EXPECT_EQ(next_clicks, 1) << "Tab clicks nothing";
}

TEST_F(Win32Ui, AFailingHandlerShowsTheFailureBoxAndTheProgramGoesOn) {
  TestForm form(app);
  int clicks = 0;
  // Throws on every click. The exception must be caught before it leaves ProcessMessages, or it
  // would escape from PumpUntil and end the test; its text must arrive unchanged in the recorded
  // failure box.
  form.next.on_click = [&] {
    ++clicks;
    throw std::runtime_error("Archive file UnPack error.");
  };
  form.Show();
  PostMessageA(Win32Backend::WindowOf(form.next), BM_CLICK, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return !dialogs.boxes.empty(); }));
  EXPECT_EQ(dialogs.boxes[0].kind, platform::DialogKind::Failure);
  EXPECT_EQ(dialogs.boxes[0].text, "Archive file UnPack error.");
  // A second click through the same loop: the count reaching 2 shows that messages are still
  // delivered and the handler still called after the first failure.
  PostMessageA(Win32Backend::WindowOf(form.next), BM_CLICK, 0, 0);
  EXPECT_TRUE(PumpUntil([&] { return clicks == 2; }));
}

TEST_F(Win32Ui, TypingIntoTheDirectoryEditUpdatesItsText) {
  TestForm form(app);
  backend.Realise(form);
  // The text is given to the window, not to the control, so Text() can know it only if the
  // window's change notification was carried back.
  SendMessageA(Win32Backend::WindowOf(form.directory), WM_SETTEXT, 0,
               reinterpret_cast<LPARAM>("E:\\Typed"));
  EXPECT_EQ(form.directory.Text(), "E:\\Typed");
}

TEST_F(Win32Ui, TheBrowseButtonOpensTheFolderDialogAndReportsTheChoice) {
  TestForm form(app);
  form.directory.SetText("C:\\windows\\");
  std::string reported;
  bool reported_action = false;
  int dialogs_closed = 0;
  // The handler gets the chosen folder by reference and may rewrite it. What it leaves there
  // becomes the edit's text: a choice of C:\windows is reported as such, then extended, and the
  // edit ends up with C:\windows\KVL\. The copy for the checks is taken before the change.
  form.directory.on_after_dialog = [&](std::string& name, bool& action) {
    reported = name;
    reported_action = action;
    ++dialogs_closed;
    if (action) name += "\\KVL\\";
  };
  // Answers the folder dialog from inside its own message loop.
  ui::Timer answer;
  // While the folder dialog is open, the click is still being handled inside ProcessMessages and
  // the test's own code does not get on. A timer message is delivered by the dialog's loop as
  // well, so this handler can answer from there; it tries again every 100 ms until the dialog is
  // up.
  answer.interval_ms = 100;
  answer.on_timer = [&] {
    // #32770 is the system's window class for dialogs, and the search covers the top-level windows
    // of other programs too. The process id is compared so that the OK goes to a dialog of this
    // test and not to a stranger's.
    HWND box = FindWindowA("#32770", nullptr);
    DWORD process = 0;
    if (box != nullptr) GetWindowThreadProcessId(box, &process);
    if (box != nullptr && process == GetCurrentProcessId()) {
      PostMessageA(box, WM_COMMAND, IDOK, 0);
    }
  };
  form.timers.push_back(&answer);
  form.Show();
  PostMessageA(Win32Backend::BrowseButtonOf(form.directory), BM_CLICK, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return dialogs_closed == 1; }, 10000));
  EXPECT_TRUE(reported_action);
  // The dialog opens at the edit's folder, so accepting it gives that folder.
  std::string lowered = reported;
  // Paths are compared in lower case, because the shell may return the folder in the case stored
  // on disk. The expected value has no trailing backslash although the edit's text had one.
  CharLowerA(lowered.data());
  EXPECT_EQ(lowered, "c:\\windows");
  EXPECT_EQ(form.directory.Text(), reported + "\\KVL\\");
  EXPECT_EQ(TextOf(Win32Backend::WindowOf(form.directory)), form.directory.Text());
  answer.enabled = false;
}

class Win32RichEdit : public Win32Ui {
 protected:
  // Shows the bytes in a rich edit and returns the text the window ends up with, without trailing
  // line ends. The form is local and its windows go with it on return, so both texts are read out
  // before that; the second one is left in second_.
  std::string Load(const std::string& bytes) {
    TestForm form(app);
    form.text.SetVisible(true);
    // Set before the window exists, so the control has to keep the document and stream it in when
    // it is realised.
    form.text.SetDocument(bytes);
    backend.Realise(form);
    std::string shown = TextOf(Win32Backend::WindowOf(form.text));
    // The last paragraph mark is kept or not, by the version of the control.
    while (!shown.empty() && (shown.back() == '\r' || shown.back() == '\n')) shown.pop_back();
    // A second document after realisation streams again.
    form.text.SetDocument("second");
    second_ = TextOf(Win32Backend::WindowOf(form.text));
    return shown;
  }
  // What the window showed after the second SetDocument; each call of Load overwrites it.
  std::string second_;
};

TEST_F(Win32RichEdit, LoadsRtfAsFormattedText) {
  // The control words must vanish from the text and the words between them stay. The full stop
  // ends the control word before it and is itself text, while the \par gives a line end that Load
  // strips.
  EXPECT_EQ(Load("{\\rtf1\\ansi Licence \\b terms\\b0.\\par}"), "Licence terms.");
  EXPECT_EQ(second_, "second");
}

TEST_F(Win32RichEdit, FallsBackToPlainTextWhenTheFileIsNotRtf) {
  EXPECT_EQ(Load("Plain {licence} \\text"), "Plain {licence} \\text");
  // Has the RTF signature but no closing brace. The reader must not keep a half-read result; the
  // whole input, signature included, has to appear as plain text.
  EXPECT_EQ(Load("{\\rtf1 broken"), "{\\rtf1 broken") << "a broken RTF document reads as text";
}

TEST_F(Win32Ui, ModalFormRunsUntilClosedAndDisablesTheOthers) {
  TestForm owner(app);
  owner.Show();
  ui::Form dialog(app, "KvlTestDialog");
  dialog.client_width = 200;
  dialog.client_height = 100;
  ui::Button ok(&dialog, "btnClose");
  ok.SetCaption("OK");
  ok.SetBounds({60, 40, 75, 25});
  // Closes without naming a result, which is why ShowModal is expected to return Cancel even
  // though the button reads OK.
  ok.on_click = [&] { dialog.Close(); };
  bool owner_was_enabled = true;
  int ticks = 0;
  ui::Timer timer;
  timer.interval_ms = 50;
  // ShowModal does not return until the dialog closes, so whatever has to happen meanwhile is done
  // from this timer. The first tick alone acts, noting the owner's state and posting the click;
  // later ticks just count, so the button is pressed once per run.
  timer.on_timer = [&] {
    if (++ticks == 1) {
      owner_was_enabled = IsWindowEnabled(Win32Backend::WindowOf(owner)) != FALSE;
      PostMessageA(Win32Backend::WindowOf(ok), BM_CLICK, 0, 0);
    }
  };
  dialog.timers.push_back(&timer);
  EXPECT_EQ(dialog.ShowModal(), ui::ModalResult::Cancel);
  EXPECT_FALSE(owner_was_enabled);
  // The owner must be usable again after the dialog ends, and the dialog hidden but still in
  // existence, since it is shown a second time below.
  EXPECT_TRUE(IsWindowEnabled(Win32Backend::WindowOf(owner)));
  EXPECT_FALSE(IsWindowVisible(Win32Backend::WindowOf(dialog)));
  EXPECT_FALSE(dialog.Showing());
  timer.enabled = false;
  // Shown again, it runs again.
  ticks = 0;
  // The count was set back to 0 as well, because the click is posted on the first tick only; with
  // the old count nothing would close the dialog and the second ShowModal would go on running.
  timer.enabled = true;
  EXPECT_EQ(dialog.ShowModal(), ui::ModalResult::Cancel);
  EXPECT_EQ(ticks >= 1, true);
}

TEST_F(Win32Ui, RunShowsTheMainFormActivatesItAndEndsWhenItCloses) {
  TestForm main_form(app);
  main_form.maximized = true;
  main_form.border = ui::BorderStyle::None;
  int activations = 0;
  bool was_visible = false;
  // Closing the form from its activation is what lets Run return. Visibility is noted here, since
  // by the time Run is back the form is hidden again.
  main_form.on_activate = [&] {
    ++activations;
    was_visible = IsWindowVisible(Win32Backend::WindowOf(main_form)) != FALSE;
    main_form.Close();
  };
  app.Run(main_form);
  // Exactly one: showing the form maximised and borderless must not report its activation twice.
  EXPECT_EQ(activations, 1);
  EXPECT_TRUE(was_visible);
  EXPECT_FALSE(IsWindowVisible(Win32Backend::WindowOf(main_form)));
}

// The client area of a window as it paints itself, one COLORREF a pixel.
class Rendering {
 public:
  // Has the window draw into a bitmap in memory through WM_PRINTCLIENT and keeps a copy of the
  // pixels. Nothing is read from the screen, so it works for windows that are hidden or covered,
  // which the forms realised without being shown depend on.
  explicit Rendering(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    width_ = client.right;
    height_ = client.bottom;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width_;
    // With a positive height the bitmap's rows would run from the bottom up, and At would read the
    // picture upside down.
    info.bmiHeader.biHeight = -height_;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SendMessageA(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
    // GDI may hold drawing calls back in a batch; they must be carried out before the bitmap's
    // memory is read directly.
    GdiFlush();
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    // At 32 bits a pixel the rows need no padding, so the image is one run of width times height
    // values. The memory belongs to the bitmap, so it is copied before DeleteObject below.
    pixels_.assign(pixels, pixels + width_ * height_);
    // A bitmap must not be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Turns a pixel of the bitmap, with red in the high byte and blue in the low one, into a
  // COLORREF, which has them the other way round: 0x336699 becomes RGB(0x33, 0x66, 0x99), stored
  // as 0x996633. The coordinates are not checked and must lie within Width() and Height().
  COLORREF At(int x, int y) const {
    std::uint32_t bgra = pixels_[static_cast<std::size_t>(y * width_ + x)];
    return RGB((bgra >> 16) & 0xFF, (bgra >> 8) & 0xFF, bgra & 0xFF);
  }
  // Counts exact matches only. Pixels blended by font smoothing belong to no colour asked for,
  // which is why the tests compare with low thresholds instead of expected totals.
  int Count(COLORREF color) const {
    int count = 0;
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) count += At(x, y) == color ? 1 : 0;
    }
    return count;
  }

 private:
  int width_ = 0, height_ = 0;
  std::vector<std::uint32_t> pixels_;
};

// Wine maps drive Z: to the root of the Unix file system, so an absolute path such as
// /src/logo.bmp becomes Z:\src\logo.bmp. A relative path would not give a usable result.
std::string WindowsPath(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return "Z:" + path;
}

TEST_F(Win32Ui, PanelsLabelsAndImagesPaintThemselves) {
  ui::Form form(app, "KvlPaintForm");
  form.client_width = 200;
  form.client_height = 400;
  ui::Panel framed(&form, "pnlFramed");
  framed.bevel_outer = ui::BevelStyle::Raised;
  framed.bevel_inner = ui::BevelStyle::Lowered;
  // Toolkit colours are written red first, as 0xRRGGBB, unlike a COLORREF; the check of the
  // panel's middle expects RGB(0x33, 0x66, 0x99) for this one.
  framed.SetColor(0x336699);
  framed.SetBounds({0, 0, 100, 60});
  ui::Panel navy(&form, "pnlNavy");
  navy.bevel_outer = ui::BevelStyle::None;
  navy.SetColor(ui::kColorNavy);
  navy.SetBounds({0, 60, 200, 40});
  ui::ShadowLabel title(&navy, "lblTitle");
  title.SetCaption("KVL");
  title.SetFont(ui::Font{"Tahoma", 24, true, false, 1, 0xFFFFFF});
  title.shadow_color = 0xFF0000;
  title.shadow_size = 2;
  title.shadow_position = ui::ShadowLabel::ShadowPosition::BottomRight;
  title.SetBounds({4, 4, 0, 0});
  ui::Image logo(&form, "imgLogo");
  logo.resource = WindowsPath(std::string(KVL_SOURCE_DIR) + "/app/win32/logo.bmp");
  // A green that must not show up: the checks of the margins expect the form's button face colour
  // there, so the image may not fill its background with its own colour.
  logo.SetColor(0x00FF00);
  logo.SetBounds({100, 100, 100, 300});
  backend.Realise(form);

  Rendering panel(Win32Backend::WindowOf(framed));
  const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), dark = GetSysColor(COLOR_BTNSHADOW);
  // The last column and row. The outer bevel is looked for on the outermost ring of pixels and the
  // inner one on the next ring, each at two opposite corners, where light and dark have to swap
  // between raised and lowered.
  int right = panel.Width() - 1, bottom = panel.Height() - 1;
  EXPECT_EQ(panel.At(0, 0), light) << "raised outside: light top-left";
  EXPECT_EQ(panel.At(right, bottom), dark);
  EXPECT_EQ(panel.At(1, 1), dark) << "lowered inside: dark top-left";
  EXPECT_EQ(panel.At(right - 1, bottom - 1), light);
  EXPECT_EQ(panel.At(right / 2, bottom / 2), RGB(0x33, 0x66, 0x99));

  Rendering label(Win32Backend::WindowOf(title));
  EXPECT_EQ(label.At(0, 0), RGB(0, 0, 0x80)) << "a label shows its parent's colour around the text";
  EXPECT_GT(label.Count(RGB(0xFF, 0xFF, 0xFF)), 20) << "the text";
  EXPECT_GT(label.Count(RGB(0xFF, 0, 0)), 10) << "the shadow";
  // The shadow lies toward the bottom right: the text's last rows have shadow below them.
  int lowest_white = 0, lowest_red = 0;
  // Rows are visited from top to bottom, so the last assignment leaves the lowest row holding each
  // colour. The shadow is the same text moved down, hence the two rows must differ by exactly the
  // scaled shadow size.
  for (int y = 0; y < label.Height(); ++y) {
    for (int x = 0; x < label.Width(); ++x) {
      if (label.At(x, y) == RGB(0xFF, 0xFF, 0xFF)) lowest_white = y;
      if (label.At(x, y) == RGB(0xFF, 0, 0)) lowest_red = y;
    }
  }
  EXPECT_EQ(lowest_red, lowest_white + backend.Scale(2));

  Rendering image(Win32Backend::WindowOf(logo));
  // Centred: the margins above and below are the parent's colour (see-through),
  // and the picture's middle is drawn.
  EXPECT_EQ(image.At(image.Width() / 2, 1), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(image.At(image.Width() / 2, image.Height() - 2), GetSysColor(COLOR_BTNFACE));
  COLORREF middle = image.At(image.Width() / 2, image.Height() / 2);
  EXPECT_NE(middle, GetSysColor(COLOR_BTNFACE));
  EXPECT_GT(GetBValue(middle), GetRValue(middle)) << "the logo is blue";
}

// The colours a parent answers for a child (WM_CTLCOLOR*, which the parent
// hands to the child's peer): a control that stands on its parent takes the
// parent's background, an edit box its own; both take their font's colour. The
// browse button keeps the system's colours.
TEST_F(Win32Ui, AParentAnswersEachChildsColoursWithWhatTheChildStandsOn) {
  ui::Form form(app, "KvlColourForm");
  form.client_width = 300;
  form.client_height = 200;
  ui::Panel panel(&form, "pnlColoured");
  panel.bevel_outer = ui::BevelStyle::None;
  panel.SetColor(0x336699);
  panel.SetBounds({0, 0, 300, 200});
  ui::CheckBox box(&panel, "cbColoured");
  box.SetCaption("Check");
  box.SetBounds({10, 10, 100, 17});
  ui::Button button(&panel, "btnColoured");
  button.SetCaption("Push");
  button.SetBounds({10, 40, 80, 25});
  ui::GroupBox group(&panel, "grpColoured");
  group.SetCaption("Group");
  group.SetBounds({10, 70, 120, 50});
  ui::DirectoryEdit edit(&panel, "deColoured");
  edit.SetColor(0xFFFFCC);
  edit.SetBounds({10, 130, 200, 21});
  // The list's type is spelled out because the four addresses are of different classes, from which
  // no common element type could be deduced.
  for (ui::Control* control : std::initializer_list<ui::Control*>{&box, &button, &group, &edit}) {
    // The font colour 0x800000 is expected back as RGB(0x80, 0, 0). It differs from each
    // background in the table, so a mix-up of text and background colour would be noticed.
    control->SetFont(ui::Font{"Tahoma", 11, false, false, 1, 0x800000});
  }
  backend.Realise(form);
  HWND parent = Win32Backend::WindowOf(panel);

  const struct {
    const char* what;
    HWND window;
    UINT message;
    COLORREF background;
  } cases[] = {
      {"check box", Win32Backend::WindowOf(box), WM_CTLCOLORBTN, RGB(0x33, 0x66, 0x99)},
      {"push button", Win32Backend::WindowOf(button), WM_CTLCOLORBTN, RGB(0x33, 0x66, 0x99)},
      {"group box", Win32Backend::WindowOf(group), WM_CTLCOLORSTATIC, RGB(0x33, 0x66, 0x99)},
      {"edit box", Win32Backend::WindowOf(edit), WM_CTLCOLOREDIT, RGB(0xFF, 0xFF, 0xCC)},
  };
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  for (const auto& c : cases) {
    // Both colours are first set to a value that no case expects. A parent that leaves the device
    // context alone is then caught, and no case can pass on what the one before it left behind.
    SetBkColor(dc, RGB(1, 2, 3));
    SetTextColor(dc, RGB(1, 2, 3));
    // The question goes to the parent, as a control would put it: its device context in wParam,
    // its window in lParam. The brush that comes back fills the control's background, so its
    // colour has to agree with the one set in the context.
    auto brush = reinterpret_cast<HBRUSH>(SendMessageA(
        parent, c.message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(c.window)));
    EXPECT_EQ(GetBkColor(dc), c.background) << c.what;
    EXPECT_EQ(GetTextColor(dc), RGB(0x80, 0, 0)) << c.what;
    LOGBRUSH fill{};
    ASSERT_NE(GetObjectA(brush, sizeof fill, &fill), 0) << c.what;
    EXPECT_EQ(fill.lbColor, c.background) << c.what;
  }
  SetBkColor(dc, RGB(1, 2, 3));
  SendMessageA(parent, WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc),
               reinterpret_cast<LPARAM>(Win32Backend::BrowseButtonOf(edit)));
  EXPECT_NE(GetBkColor(dc), RGB(0x33, 0x66, 0x99)) << "the browse button";
  EXPECT_NE(GetBkColor(dc), RGB(0xFF, 0xFF, 0xCC)) << "the browse button";
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
}

// Keys that close a window reach the form as a request to close, which its
// handler answers: Esc (from a button, or from the rich edit, which hands it
// to its parent panel as WM_CLOSE), Alt+F4 and the system's close command.
TEST_F(Win32Ui, EscAltF4AndTheCloseCommandAskTheFormsHandler) {
  TestForm form(app);
  form.text.SetVisible(true);
  form.text.SetDocument("Licence terms");
  int asked = 0;
  // Only counts and does not close, so the form survives each case and the next one can use it.
  form.on_close_query = [&] { ++asked; };
  form.Show();
  // Builds the key flags a real keyboard would send: a repeat count of 1 in the low word and, on
  // release, bits 30 and 31 for a key that was down and is now going up. For Alt+F4 the caller
  // adds KF_ALTDOWN << 16, which is bit 29, the mark of a held Alt key.
  const auto key = [](HWND window, UINT down, UINT up, WPARAM vk, LPARAM flags) {
    PostMessageA(window, down, vk, 1 | flags);
    PostMessageA(window, up, vk, 1 | flags | (3u << 30));
  };
  const struct {
    const char* what;
    ui::Control* focus;
    std::function<void(HWND)> press;
  } cases[] = {
      {"Esc on a button", &form.next, [&](HWND w) { key(w, WM_KEYDOWN, WM_KEYUP, VK_ESCAPE, 0); }},
      {"Esc in the rich edit", &form.text,
       [&](HWND w) { key(w, WM_KEYDOWN, WM_KEYUP, VK_ESCAPE, 0); }},
      {"Alt+F4", &form.agree,
       [&](HWND w) { key(w, WM_SYSKEYDOWN, WM_SYSKEYUP, VK_F4, KF_ALTDOWN << 16); }},
      {"the close command", &form.next,
       [&](HWND) { PostMessageA(Win32Backend::WindowOf(form), WM_SYSCOMMAND, SC_CLOSE, 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.focus->SetFocus();
    HWND focused = Win32Backend::WindowOf(*c.focus);
    ASSERT_EQ(GetFocus(), focused);
    // The count runs on over the cases, so each one is measured against its own starting value and
    // must add exactly one request.
    const int before = asked;
    c.press(focused);
    EXPECT_TRUE(PumpUntil([&] { return asked == before + 1; }));
    EXPECT_FALSE(form.CloseRequested()) << "the handler decides";
    // The default answer to WM_CLOSE is to destroy the window that receives it. If the panel left
    // the rich edit's message to that default, the page would disappear with every control on it
    // while the form stayed open.
    EXPECT_TRUE(IsWindow(Win32Backend::WindowOf(form.page))) << "no window of the form goes";
    EXPECT_TRUE(IsWindowVisible(Win32Backend::WindowOf(form)));
  }
  // The same key with a handler that agrees: now the request to close must be recorded in the
  // form.
  form.on_close_query = [&] { form.Close(); };
  form.next.SetFocus();
  key(Win32Backend::WindowOf(form.next), WM_KEYDOWN, WM_KEYUP, VK_ESCAPE, 0);
  EXPECT_TRUE(PumpUntil([&] { return form.CloseRequested(); }));
}

// A radio group is one tab stop, at its checked button (the first usable one
// while none is checked); the arrow keys move the choice within the group.
TEST_F(Win32Ui, ARadioGroupIsOneTabStopAndTheArrowsMoveTheChoice) {
  TestForm form(app);
  // Made 20 units taller than in TestForm, since the third button ends at 57 + 17 = 74 and the
  // usual height of 62 would cut it off.
  form.group.SetBounds({24, 10, 287, 82});
  ui::RadioButton third(&form.group, "rdbThird");
  third.SetCaption("Delphi 5");
  third.SetBounds({9, 57, 113, 17});
  std::vector<std::string> clicked;
  for (ui::RadioButton* radio : {&form.first, &form.second, &third}) {
    // The pointer is captured by value because the loop variable is gone when a click arrives; the
    // list is captured by reference so that all three handlers add to the same one.
    radio->on_click = [&clicked, radio] { clicked.push_back(radio->Caption()); };
  }
  form.Show();
  const HWND radios[] = {Win32Backend::WindowOf(form.first), Win32Backend::WindowOf(form.second),
                         Win32Backend::WindowOf(third)};
  // Reads WS_TABSTOP afresh from the three windows at each call, since the style is expected to
  // move with the checked button and with what is enabled.
  const auto stops = [&] {
    std::vector<bool> tab_stops;
    for (HWND radio : radios) tab_stops.push_back(StyleHas(radio, WS_TABSTOP));
    return tab_stops;
  };
  EXPECT_EQ(stops(), (std::vector<bool>{true, false, false})) << "none checked: the first";
  form.second.SetChecked(true);
  EXPECT_EQ(stops(), (std::vector<bool>{false, true, false}));
  form.second.SetChecked(false);
  // With the first button disabled and none checked, the tab stop has to pass to the second; left
  // on a disabled button, it would put the group out of reach of the Tab key.
  form.first.SetEnabled(false);
  EXPECT_EQ(stops(), (std::vector<bool>{false, true, false})) << "the first usable one";
  form.first.SetEnabled(true);

  third.SetChecked(true);
  third.SetFocus();
  ASSERT_EQ(GetFocus(), radios[2]);
  PostMessageA(radios[2], WM_KEYDOWN, VK_UP, 1);
  EXPECT_TRUE(PumpUntil([&] { return form.second.Checked(); }));
  EXPECT_EQ(GetFocus(), radios[1]);
  EXPECT_FALSE(third.Checked());
  // One entry, although buttons were also checked from code above: SetChecked calls no handler,
  // while a choice made with an arrow key counts as a click.
  EXPECT_EQ(clicked, std::vector<std::string>{"Delphi 4"});
  EXPECT_EQ(stops(), (std::vector<bool>{false, true, false}));

  // Tab leaves the group at once.
  PostMessageA(radios[1], WM_KEYDOWN, VK_TAB, 1);
  EXPECT_TRUE(PumpUntil([&] { return GetFocus() != radios[1]; }));
  // Leaving one radio button is not enough: landing on another of the same group would mean that
  // the group has more than one stop.
  for (HWND radio : radios) EXPECT_NE(GetFocus(), radio);
  EXPECT_EQ(clicked.size(), 1u) << "Tab chooses nothing";
}

// The browse button is a tab stop of its own, named "&Browse…" for screen
// readers, and shows "..." in the system's button text colour.
TEST_F(Win32Ui, TheBrowseButtonIsATabStopWithAnAccessibleName) {
  TestForm form(app);
  form.Show();
  HWND browse = Win32Backend::BrowseButtonOf(form.directory);
  ASSERT_NE(browse, nullptr);
  EXPECT_TRUE(StyleHas(browse, WS_TABSTOP));
  // Read with the wide function because the name ends in the single character U+2026, which not
  // every ANSI code page can represent.
  wchar_t name[32] = {};
  GetWindowTextW(browse, name, 32);
  EXPECT_EQ(std::wstring(name), L"&Browse\u2026");

  // Tab from the edit box comes round to it.
  form.directory.SetFocus();
  bool reached = false;
  // The number of presses is bounded, so a button left out of the tab order fails the test instead
  // of sending the focus round for ever. Each press goes to the window that has the focus at that
  // moment, and the next waits until it has moved.
  for (int presses = 0; presses < 12 && !reached; ++presses) {
    HWND from = GetFocus();
    PostMessageA(from, WM_KEYDOWN, VK_TAB, 1);
    PumpUntil([&] { return GetFocus() != from; });
    reached = GetFocus() == browse;
  }
  EXPECT_TRUE(reached);

  Rendering button(browse);
  EXPECT_GT(button.Count(GetSysColor(COLOR_BTNTEXT)), 2) << "the dots";
  // The face colour must cover more than half of the button, so the dots are drawn on a plain
  // button and not on the edit's background.
  EXPECT_GT(button.Count(GetSysColor(COLOR_BTNFACE)), button.Width() * button.Height() / 2);
}

// Colours: the system's wherever none is given, and in high contrast only the
// system's (a fixed background as the window colour, text as window text).
TEST_F(Win32Ui, ColoursAreTheSystemsWhereNoneIsGivenAndInHighContrastAlways) {
  using ui::win32::BackgroundColorRef;
  using ui::win32::TextColorRef;
  EXPECT_EQ(ui::Font().color, ui::kColorWindowText);
  // For each toolkit colour: what it becomes as a background, as text, and as a background in high
  // contrast. Contrast text needs no column because it is the system's window text throughout. Of
  // the backgrounds listed, the button face alone keeps its own system colour in high contrast;
  // the rest turn into the window colour.
  const struct {
    unsigned color;
    COLORREF background, text, background_contrast;
  } cases[] = {
      {ui::kColorNavy, RGB(0, 0, 0x80), RGB(0, 0, 0x80), GetSysColor(COLOR_WINDOW)},
      {ui::kColorYellow, RGB(0xFF, 0xFF, 0), RGB(0xFF, 0xFF, 0), GetSysColor(COLOR_WINDOW)},
      {ui::kColorWindow, GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOW),
       GetSysColor(COLOR_WINDOW)},
      {ui::kColorButtonFace, GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNFACE),
       GetSysColor(COLOR_BTNFACE)},
      {ui::kColorDesktop, GetSysColor(COLOR_DESKTOP), GetSysColor(COLOR_DESKTOP),
       GetSysColor(COLOR_WINDOW)},
      {ui::kColorWindowText, GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_WINDOWTEXT),
       GetSysColor(COLOR_WINDOW)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.color);
    EXPECT_EQ(BackgroundColorRef(c.color, false), c.background);
    EXPECT_EQ(TextColorRef(c.color, false), c.text);
    EXPECT_EQ(BackgroundColorRef(c.color, true), c.background_contrast);
    EXPECT_EQ(TextColorRef(c.color, true), GetSysColor(COLOR_WINDOWTEXT));
  }

  // A check box with the default font writes in the system's text colour.
  TestForm form(app);
  backend.Realise(form);
  HDC dc = CreateCompatibleDC(nullptr);
  // Again a colour that is not expected, so the check fails if the page does not set one. The
  // message goes to the page because it is the check box's parent.
  SetTextColor(dc, RGB(1, 2, 3));
  SendMessageA(Win32Backend::WindowOf(form.page), WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc),
               reinterpret_cast<LPARAM>(Win32Backend::WindowOf(form.agree)));
  EXPECT_EQ(GetTextColor(dc), GetSysColor(COLOR_WINDOWTEXT));
  DeleteDC(dc);
}

TEST_F(Win32Ui, TheWindowOfADestroyedControlIsGone) {
  // Kept outside the block, as the controls can no longer be asked for their windows once the form
  // is destroyed.
  HWND button_window = nullptr;
  HWND form_window = nullptr;
  {
    TestForm form(app);
    backend.Realise(form);
    button_window = Win32Backend::WindowOf(form.next);
    form_window = Win32Backend::WindowOf(form);
    // Makes sure the window did exist; otherwise the check after the block would pass for a button
    // that never had one.
    ASSERT_TRUE(IsWindow(button_window));
  }
  EXPECT_FALSE(IsWindow(button_window));
  EXPECT_FALSE(IsWindow(form_window));
}

}  // namespace

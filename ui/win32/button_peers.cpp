// The button-class controls: their styles, check marks and clicks.
#include "ui/win32/button_peers.h"

namespace ui::win32 {
namespace {

// All the controls here share one system class, so the style passed in is what tells them apart.
// Radio buttons pass no WS_TABSTOP, because RadioButtonPeer::PushOwnState grants it by group.
CreateArgs ButtonArgs(const Control& control, DWORD style) {
  CreateArgs args;
  args.window_class = "Button";
  args.style = style;
  args.text = control.Caption();
  return args;
}

}  // namespace

// ---- Push button --------------------------------------------------------------

CreateArgs ButtonPeer::Describe() { return ButtonArgs(button_, BS_PUSHBUTTON | WS_TABSTOP); }

// Button::Click tests enabled and visible itself, so a press on a disabled button runs no handler.
void ButtonPeer::Press() {
  Guard([this] { button_.Click(); });
}

void ButtonPeer::OnCommand(WORD code, HWND) {
  if (code == BN_CLICKED) Press();
}

// ---- Check mark ---------------------------------------------------------------

void CheckMarkPeer::PushOwnState() {
  bool checked = Checked();
  bool shown = SendMessageA(window_, BM_GETCHECK, 0, 0) == BST_CHECKED;
  // After a user's click an automatic check box already shows the new mark, so nothing is sent
  // when both agree.
  if (checked != shown) {
    SendMessageA(window_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  }
}

CreateArgs CheckBoxPeer::Describe() { return ButtonArgs(box_, BS_AUTOCHECKBOX | WS_TABSTOP); }

void CheckBoxPeer::OnCommand(WORD code, HWND) {
  if (code != BN_CLICKED) return;
  if (!box_.Enabled() || !box_.Visible()) {
    PushOwnState();  // a click the user could not have made changes nothing
    return;
  }
  // The window has toggled its own mark by now, so the state copies it instead of toggling again.
  box_.SetChecked(SendMessageA(window_, BM_GETCHECK, 0, 0) == BST_CHECKED);
  Guard([this] {
    if (box_.on_click) box_.on_click();
  });
}

// The group logic lives in the control's state; an automatic radio button
// would also walk its group, which never ends under Wine when a button of the
// group is hidden.
CreateArgs RadioButtonPeer::Describe() { return ButtonArgs(button_, BS_RADIOBUTTON); }

void RadioButtonPeer::PushOwnState() {
  CheckMarkPeer::PushOwnState();
  const Control* parent = button_.Parent();
  if (parent == nullptr) return;
  // The walk includes this button. If A held the stop with none checked and B is then checked, A
  // loses WS_TABSTOP and B gains it.
  for (Control* sibling : parent->Children()) {
    const auto* radio = dynamic_cast<const RadioButton*>(sibling);
    WindowPeer* peer = radio != nullptr ? Of(*radio) : nullptr;
    if (peer == nullptr) continue;
    const LONG style = GetWindowLongA(peer->Window(), GWL_STYLE);
    const LONG wanted = radio->IsGroupTabStop() ? style | WS_TABSTOP : style & ~WS_TABSTOP;
    if (wanted != style) SetWindowLongA(peer->Window(), GWL_STYLE, wanted);
  }
}

void RadioButtonPeer::GotFocus(HWND previous) {
  CheckMarkPeer::GotFocus(previous);
  auto* from = dynamic_cast<RadioButtonPeer*>(FromWindow(previous));
  // Focus that comes from outside the group, as by Tab, leaves the choice alone.
  if (from == nullptr || from == this || from->button_.Parent() != button_.Parent()) return;
  if (button_.Checked()) return;
  Guard([this] { button_.Click(); });
  if (window_ != nullptr) PushOwnState();
}

void RadioButtonPeer::OnCommand(WORD code, HWND) {
  if (code != BN_CLICKED) return;
  Guard([this] { button_.Click(); });
  // BS_RADIOBUTTON does not mark itself, so the mark is pushed from the state, unless on_click has
  // taken the window down.
  if (window_ != nullptr) PushOwnState();
}

// ---- Group box ----------------------------------------------------------------

CreateArgs GroupBoxPeer::Describe() {
  CreateArgs args = ButtonArgs(control_, BS_GROUPBOX);
  // Lets Tab navigation descend into the controls inside the box.
  args.ex_style = WS_EX_CONTROLPARENT;
  return args;
}

bool GroupBoxPeer::OnMessage(UINT message, WPARAM wparam, LPARAM, LRESULT& result) {
  if (message != WM_ERASEBKGND) return false;
  RECT client;
  GetClientRect(window_, &client);
  FillRect(reinterpret_cast<HDC>(wparam), &client, BackgroundBrush());
  // A nonzero result tells the system that the background is already erased.
  result = 1;
  return true;
}

}  // namespace ui::win32

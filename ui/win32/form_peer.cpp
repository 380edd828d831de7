// A form's window and the messages that only a form receives.
#include "ui/win32/form_peer.h"

#include "ui/win32/button_peers.h"

namespace ui::win32 {
namespace {

// Posted to a form when it has become active; its on_activate runs from there,
// outside the activation itself, since it may show another form modally.
constexpr UINT kActivatedMessage = WM_APP + 0x100;

}  // namespace

FormPeer* FormPeer::FromWindow(HWND window) {
  return dynamic_cast<FormPeer*>(WindowPeer::FromWindow(window));
}

CreateArgs FormPeer::Describe() {
  CreateArgs args;
  args.window_class = RegisterPeerClass(form_.Name().empty() ? "KvlForm" : form_.Name().c_str());
  args.style = WS_POPUP | WS_CLIPCHILDREN;
  args.ex_style = WS_EX_CONTROLPARENT;
  if (form_.border == BorderStyle::Dialog) {
    args.style |= WS_CAPTION;
    args.ex_style |= WS_EX_DLGMODALFRAME;
  } else if (form_.border == BorderStyle::Sizeable) {
    args.style |= WS_CAPTION | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  }
  if (form_.border != BorderStyle::None && form_.system_menu) args.style |= WS_SYSMENU;
  args.text = form_.Caption();
  args.top_level = true;
  args.own_class = true;
  return args;
}

ButtonPeer* FormPeer::PushButton(const Control& parent, int id) {
  for (Control* child : parent.Children()) {
    auto* peer = dynamic_cast<ButtonPeer*>(Of(*child));
    if (peer != nullptr && peer->Id() == id) return peer;
    if (ButtonPeer* found = PushButton(*child, id)) return found;
  }
  return nullptr;
}

bool FormPeer::OnKeyboardCommand(WORD id) {
  ButtonPeer* button = PushButton(form_, id);
  if (button != nullptr) {
    button->Press();
    return true;
  }
  // Esc: the dialog's cancel command, which no button of ours carries as its
  // ID, is the user's request to close the form.
  if (id != IDCANCEL) return false;
  Guard([this] { form_.RequestClose(); });
  return true;
}

bool FormPeer::OnActivate(WPARAM wparam) {
  if (LOWORD(wparam) == WA_INACTIVE) return false;
  PostMessageA(window_, kActivatedMessage, 0, 0);
  // Give the focus back to the control that had it.
  if (Control* focused = form_.FocusedControl()) {
    if (WindowPeer* peer = Of(*focused);
        peer != nullptr && IsWindowVisible(peer->Window()) && IsWindowEnabled(peer->Window())) {
      SetFocus(peer->Window());
      return true;
    }
  }
  if (HWND first = GetNextDlgTabItem(window_, nullptr, FALSE)) {
    SetFocus(first);
    return true;
  }
  return false;
}

bool FormPeer::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  result = 0;
  switch (message) {
    case WM_ACTIVATE:
      return OnActivate(wparam);
    case kActivatedMessage:
      if (form_.Showing() && !form_.CloseRequested() && form_.on_activate) {
        Guard([this] { form_.on_activate(); });
      }
      return true;
    case WM_TIMER: {
      std::size_t index = static_cast<std::size_t>(wparam) - 1;
      if (index < form_.timers.size() && form_.timers[index] != nullptr) {
        Timer* timer = form_.timers[index];
        Guard([timer] { timer->Tick(); });
      }
      return true;
    }
    case WM_CLOSE:  // Alt+F4 and the system's close command end here
      Guard([this] { form_.RequestClose(); });
      return true;
    case WM_SYSCOLORCHANGE:
      // Another colour scheme (high contrast on or off): every control takes
      // its colours again.
      Rescale();
      RedrawWindow(window_, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
      return false;
    case WM_DPICHANGED: {
      // Moved to a monitor of another DPI: lay the form out for it, in the
      // place the system suggests.
      dpi_ = LOWORD(wparam);
      Rescale();
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return true;
    }
    case DM_GETDEFID: {
      // The focused push button is the default one, as in a dialog box.
      HWND focus = GetFocus();
      auto* peer = dynamic_cast<ButtonPeer*>(WindowPeer::FromWindow(focus));
      if (peer != nullptr && IsChild(window_, focus)) {
        result = MAKELRESULT(peer->Id(), DC_HASDEFID);
      }
      return true;
    }
    default:
      return PaintedPeer::OnMessage(message, wparam, lparam, result);
  }
}

}  // namespace ui::win32

// A form's window: an owned popup of a class named after the form, laid out
// for the DPI of its monitor, the dialog that its controls' keyboard
// navigation runs in, and the source of its timers, activation and closing.
// Internal to the Win32 backend.
#pragma once

#include "ui/win32/painted_peers.h"

namespace ui::win32 {

class ButtonPeer;

class FormPeer : public PaintedPeer {
 public:
  FormPeer(Form& form, Win32Backend& backend) : PaintedPeer(form, backend, 0), form_(form) {}

  // The peer of a form's window; null for any other window.
  static FormPeer* FromWindow(HWND window);

  // The DPI its windows are laid out for (the system's until set).
  int Dpi() const override { return dpi_ > 0 ? dpi_ : backend_.Dpi(); }
  void SetDpi(int dpi) { dpi_ = dpi; }

 protected:
  CreateArgs Describe() override;
  // Placed by the backend when it shows the form; enabled and shown by it too.
  void PushBounds() override {}
  void PushEnabledAndVisible() override {}
  void GotFocus(HWND /*previous*/) override {}
  bool OnKeyboardCommand(WORD id) override;
  bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

 private:
  bool OnActivate(WPARAM wparam);
  // The push button below parent whose dialog ID is id.
  static ButtonPeer* PushButton(const Control& parent, int id);

  Form& form_;
  int dpi_ = 0;
};

}  // namespace ui::win32

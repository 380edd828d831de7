// Peers of the controls made from the system's button class: push button,
// check box, radio button and group box. They stand on their parent's
// background. Internal to the Win32 backend.
#pragma once

#include "ui/win32/window_peer.h"

namespace ui::win32 {

class ButtonPeer : public WindowPeer {
 public:
  ButtonPeer(Button& button, Win32Backend& backend, int id)
      : WindowPeer(button, backend, id), button_(button) {}

  // Clicks the button, as Enter on it does.
  void Press();

 protected:
  CreateArgs Describe() override;
  bool StandsOnParent() const override { return true; }
  void OnCommand(WORD code, HWND from) override;

 private:
  Button& button_;
};

// A button that shows a check mark kept in the control's state.
class CheckMarkPeer : public WindowPeer {
 public:
  using WindowPeer::WindowPeer;

 protected:
  virtual bool Checked() const = 0;
  void PushOwnState() override;
  bool StandsOnParent() const override { return true; }
};

class CheckBoxPeer : public CheckMarkPeer {
 public:
  CheckBoxPeer(CheckBox& box, Win32Backend& backend, int id)
      : CheckMarkPeer(box, backend, id), box_(box) {}

 protected:
  CreateArgs Describe() override;
  bool Checked() const override { return box_.Checked(); }
  void OnCommand(WORD code, HWND from) override;

 private:
  CheckBox& box_;
};

class RadioButtonPeer : public CheckMarkPeer {
 public:
  RadioButtonPeer(RadioButton& button, Win32Backend& backend, int id)
      : CheckMarkPeer(button, backend, id), button_(button) {}

 protected:
  CreateArgs Describe() override;
  bool Checked() const override { return button_.Checked(); }
  // The check mark, and Tab's one stop in the group (RadioButton::IsGroupTabStop)
  // on every button of the group, since one choice moves it for all.
  void PushOwnState() override;
  void OnCommand(WORD code, HWND from) override;
  // An arrow key moved the focus here from another button of the group: the
  // choice moves with it, as in every radio group of the system.
  void GotFocus(HWND previous) override;

 private:
  RadioButton& button_;
};

class GroupBoxPeer : public WindowPeer {
 public:
  using WindowPeer::WindowPeer;

 protected:
  CreateArgs Describe() override;
  bool StandsOnParent() const override { return true; }
  bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;
};

}  // namespace ui::win32

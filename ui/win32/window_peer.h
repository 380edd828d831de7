// One control's window: created from the control's state, kept in step with it
// by StateChanged(), and reporting clicks, edits and ticks back to the control.
// This is the part every kind of control shares (creation, subclassing,
// bounds, font, enabled and visible, focus, colours); each kind that needs its
// own behaviour derives from it (see peer_factory.h for which class a control
// gets). A parent hands the notifications a child window sends it (commands,
// owner drawing, colours) back to the child's peer. Internal to the Win32
// backend.
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>

#include "platform/win32/newer_windows.h"
#include "ui/ui.h"
#include "ui/win32/gdi_handle.h"
#include "ui/win32/win32_backend.h"

namespace ui::win32 {

// What a peer's window is made of: the class and styles of its CreateWindowEx.
struct CreateArgs {
  const char* window_class = nullptr;
  // A child window's style is added to WS_CHILD | WS_CLIPSIBLINGS; a top-level
  // window's is its whole style.
  DWORD style = 0;
  DWORD ex_style = 0;
  std::string text;
  bool top_level = false;
  // A class of our own whose window procedure is ours from the start; the
  // system's classes are subclassed instead.
  bool own_class = false;
};

class WindowPeer : public Peer {
 public:
  WindowPeer(Control& control, Win32Backend& backend, int id);
  ~WindowPeer() override;

  // Creates the window as a child of parent (a form: an owned popup of parent).
  void Create(HWND parent, bool group_start);

  void StateChanged() final;
  void Focus() override;
  void Repaint() override;

  HWND Window() const { return window_; }
  int Id() const { return id_; }
  // How many dialog IDs the peer's windows take, from Id() on.
  virtual int IdsTaken() const { return 1; }

  // The peer of a window of ours (its main window or a companion of it).
  static WindowPeer* FromWindow(HWND window);
  // The peer of control, if its window exists.
  static WindowPeer* Of(const Control& control);

  // The window procedure's entry: handles a message of this window; false lets
  // the window's class have it.
  bool Handle(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);
  LRESULT CallOriginal(UINT message, WPARAM wparam, LPARAM lparam);

  // Pixels per inch of the monitor that shows the control's form; the 96-DPI
  // layout is scaled by it.
  virtual int Dpi() const;
  int Scale(int value) const { return MulDiv(value, Dpi(), 96); }
  // Lays out and sizes the fonts of the control and all its children again.
  void Rescale();

  // The colour this control's window fills its background with.
  COLORREF BackgroundColor() const;
  HBRUSH BackgroundBrush();

 protected:
  virtual CreateArgs Describe() = 0;
  // After the window exists, before its state is pushed.
  virtual void AfterCreate(HWND /*parent*/) {}

  // The steps of StateChanged(), in their order.
  virtual void PushFont();
  virtual void PushCaption();
  virtual void PushBounds();
  virtual void PushOwnState() {}
  virtual void PushEnabledAndVisible();
  // Whether the window is drawn again after every change of state.
  virtual bool RedrawnOnEveryChange() const { return false; }

  // A second window that stands for the same control (a browse button): it
  // follows the main window's font, enabling and visibility.
  virtual HWND Companion() const { return nullptr; }
  // The bounds the window gets (a label that sizes itself changes them).
  virtual void AdjustBounds(RECT& /*rect*/) {}
  // After the window was moved to rect.
  virtual void Placed(const RECT& /*rect*/) {}
  // Drops what depends on the DPI (a scaled bitmap) before a rescale.
  virtual void ForgetScaledState() {}
  // The control stands on its parent's background colour rather than its own.
  virtual bool InheritsBackground() const { return false; }

  // A notification that this peer's window (or its companion, from) sent to
  // parent, handed back here. The base handles the colour messages (with the
  // parent's background where StandsOnParent()) and routes commands to OnCommand.
  virtual bool OnReflected(UINT message, WPARAM wparam, LPARAM lparam, HWND from,
                           WindowPeer& parent, LRESULT& result);
  virtual bool StandsOnParent() const { return false; }
  virtual void OnCommand(WORD /*code*/, HWND /*from*/) {}
  virtual bool OnDrawItem(const DRAWITEMSTRUCT& /*item*/) { return false; }
  // A WM_COMMAND from no window (Enter on a focused push button), sent to the
  // dialog that holds it.
  virtual bool OnKeyboardCommand(WORD /*id*/) { return false; }

  // The messages of this window that its kind handles itself.
  virtual bool OnMessage(UINT /*message*/, WPARAM /*wparam*/, LPARAM /*lparam*/,
                         LRESULT& /*result*/) {
    return false;
  }
  // The window has gone (its parent was destroyed) before its peer.
  virtual void OnWindowGone() {}
  // The window has the keyboard focus, which `previous` had (null: none of
  // this program's windows).
  virtual void GotFocus(HWND previous);

  // Runs an event handler of the control; an exception must not cross the
  // window procedure: it is shown, the handler is abandoned, the program goes on.
  template <typename Handler>
  void Guard(Handler handler);

  HFONT CurrentFont() const { return font_.Get(); }
  bool PushingText() const { return pushing_text_; }
  // The window's place may have changed: the next PushBounds moves it again.
  void ForgetPlace() { placed_ = RECT{-1, -1, -1, -1}; }

  Control& control_;
  Win32Backend& backend_;
  HWND window_ = nullptr;

  // Keeps the peers' map of windows: a companion window is found as its peer.
  static void Register(HWND window, WindowPeer* peer);
  static void Unregister(HWND window);

 private:
  bool ReflectToChild(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);

  int id_;
  WNDPROC original_ = nullptr;
  UniqueFont font_;
  Font font_state_;
  bool font_pushed_ = false;
  UniqueBrush brush_;
  COLORREF brush_color_ = 0;
  RECT placed_{-1, -1, -1, -1};
  bool pushing_text_ = false;
};

template <typename Handler>
void WindowPeer::Guard(Handler handler) {
  Form* form = control_.OwnerForm();
  Application* app = form != nullptr ? &form->App() : nullptr;
  try {
    handler();
  } catch (const std::exception& error) {
    if (app != nullptr) app->ShowException(error);
  } catch (...) {
    if (app != nullptr) app->ShowException(std::runtime_error("Unknown failure."));
  }
}

using platform::LoadSystemLibrary;  // never from the program's or the current directory

// A COLORREF for a colour of the toolkit (0xRRGGBB or a SystemColor).
COLORREF ToColorRef(unsigned color);
// Whether the user has turned high contrast on (SPI_GETHIGHCONTRAST).
bool HighContrast();
// The colour a control fills its background with, and the colour of its
// text: as ToColorRef, except in high contrast, where only the system's
// colours are used (the window colour for any fixed background, the window
// text colour for any text).
COLORREF BackgroundColorRef(unsigned color, bool high_contrast = HighContrast());
COLORREF TextColorRef(unsigned color, bool high_contrast = HighContrast());

// Registers (once) a window class of ours whose procedure hands messages to
// the window's peer; returns name.
const char* RegisterPeerClass(const char* name);

// A window's text.
std::string WindowText(HWND window);

}  // namespace ui::win32

// One control's window: created from the control's state, kept in step with it
// by StateChanged(), and reporting clicks, edits and ticks back to the control.
// Internal to the Win32 backend.
#pragma once

#include <windows.h>

#include <string>

#include "platform/win32/newer_windows.h"
#include "ui/ui.h"
#include "ui/win32/gdi_handle.h"
#include "ui/win32/win32_backend.h"

namespace ui::win32 {

enum class Kind {
  Form,
  Panel,
  GroupBox,
  Label,
  Bevel,
  Button,
  CheckBox,
  RadioButton,
  Image,
  RichEdit,
  ProgressBar,
  DirectoryEdit,
  Plain,
};

Kind KindOf(const Control& control);

class WindowPeer : public Peer {
 public:
  WindowPeer(Control& control, Win32Backend& backend, Kind kind, int id);
  ~WindowPeer() override;

  // Creates the window as a child of parent (a form: an owned popup of parent).
  void Create(HWND parent, bool group_start);

  void StateChanged() override;
  void Focus() override;
  void Repaint() override;

  HWND Window() const { return window_; }
  HWND BrowseButton() const { return browse_; }
  int Id() const { return id_; }
  Kind GetKind() const { return kind_; }
  Control& GetControl() const { return control_; }

  // The peer of a window of ours (its main window, not a browse button).
  static WindowPeer* FromWindow(HWND window);
  // The peer of control, if its window exists.
  static WindowPeer* Of(const Control& control);

  // Handles a message of this window; false lets the window's class have it.
  bool Handle(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);
  LRESULT CallOriginal(UINT message, WPARAM wparam, LPARAM lparam);

  // Pixels per inch of the monitor that shows the control's form; the 96-DPI
  // layout is scaled by it.
  int Dpi() const;
  int Scale(int value) const { return MulDiv(value, Dpi(), 96); }
  // A form's peer: the DPI its windows are laid out for. Rescale lays out and
  // sizes the fonts of the form and all its controls again.
  void SetDpi(int dpi) { dpi_ = dpi; }
  void Rescale();

  // The colour this control's window fills its background with (COLORREF).
  COLORREF BackgroundColor() const;
  HBRUSH BackgroundBrush();

 private:
  // Notifications that a child window sends to this one as its parent.
  bool HandleChildMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);
  void OnCommand(WORD code, HWND from);
  void OnDrawItem(const DRAWITEMSTRUCT& item);
  void Paint(HDC dc, const RECT& area);
  void PaintPanel(HDC dc, const RECT& area);
  void PaintBevel(HDC dc, const RECT& area);
  void PaintImage(HDC dc, const RECT& area);
  void PaintLabel(HDC dc, const RECT& area);
  void Browse();

  void PushFont();
  void PushBounds();
  void PushCaption();
  void PushKindState();
  void StreamRichText();
  SIZE MeasureLabel();
  HBITMAP LoadBitmap(bool& dpi_specific);

  template <typename Handler>
  void Guard(Handler handler);

  Control& control_;
  Win32Backend& backend_;
  Kind kind_;
  int id_;
  HWND window_ = nullptr;
  HWND browse_ = nullptr;
  WNDPROC original_ = nullptr;
  UniqueFont font_;
  Font font_state_;
  bool font_pushed_ = false;
  UniqueBrush brush_;
  COLORREF brush_color_ = 0;
  UniqueBitmap bitmap_;
  bool bitmap_dpi_specific_ = false;
  bool bitmap_loaded_ = false;
  RECT placed_{-1, -1, -1, -1};
  std::string streamed_;
  bool streamed_once_ = false;
  bool pushing_text_ = false;
  int dpi_ = 0;  // a form's; 0 for the other controls, which ask their form
};

using platform::LoadSystemLibrary;  // never from the program's or the current directory

// A COLORREF for a colour of the toolkit (0xRRGGBB or a SystemColor).
COLORREF ToColorRef(unsigned color);

}  // namespace ui::win32

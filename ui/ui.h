// The form toolkit: the small set of controls that the installer's windows are
// made of. A control is a plain object that holds its state (caption, bounds,
// enabled, visible, checked, text, position); the application code reads and
// writes that state only. A window-system backend may mirror each control by a
// real window (ui/win32); without one (the native tests) controls have no
// window at all and the same handlers run against their state.
//
// Layout is in pixels at 96 DPI, as the forms are designed; a backend scales it.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace ui {

struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
};

// Colours named after the system's palette rather than fixed values. A
// backend shows every colour as the system's while the user has turned high
// contrast on: a fixed background as the window colour, any text in the
// window text colour.
enum SystemColor : unsigned {
  kColorDesktop = 0xFF000001,    // the desktop background colour
  kColorHighlight = 0xFF000002,  // selection highlight
  kColorButtonFace = 0xFF000003,
  kColorWindowText = 0xFF000004,
  kColorWindow = 0xFF000005,  // the background of edit boxes and documents
};

struct Font {
  std::string name = "Tahoma";
  int height = 13;  // character height in pixels at 96 DPI
  bool bold = false;
  bool italic = false;
  int charset = 1;                    // DEFAULT_CHARSET; RUSSIAN_CHARSET is 204
  unsigned color = kColorWindowText;  // 0xRRGGBB, or a SystemColor
};

inline constexpr unsigned kColorNavy = 0x000080;
inline constexpr unsigned kColorYellow = 0xFFFF00;
inline constexpr int kRussianCharset = 204;

enum class Align { None, Top, Bottom, Left, Client };
enum class BevelStyle { None, Raised, Lowered };

class Control;
class Form;

// A backend's mirror of one control. Everything it shows comes from the
// control's state; it tells the control of what the user did through the
// control's own event functions.
class Peer {
 public:
  virtual ~Peer() = default;
  virtual void StateChanged() = 0;  // caption, bounds, enabled, visible, checked...
  virtual void Focus() {}
  virtual void Repaint() {}
};

class Control {
 public:
  Control(Control* parent, std::string name);
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  const std::string& Name() const { return name_; }
  Control* Parent() const { return parent_; }
  const std::vector<Control*>& Children() const { return children_; }

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  const Rect& Bounds() const { return bounds_; }
  void SetBounds(const Rect& bounds);
  Align Alignment() const { return align_; }
  void SetAlign(Align align);
  // The control's own font once SetFont has given it one; until then its
  // parent's (a form's default font without a parent).
  const Font& GetFont() const;
  void SetFont(const Font& font);
  unsigned Color() const { return color_; }
  void SetColor(unsigned color);
  int TabOrder() const { return tab_order_; }
  void SetTabOrder(int order);

  // Moves the keyboard focus here. The form remembers its focused control, so
  // Focused() answers without a window too. A disabled or hidden control does
  // not take the focus.
  void SetFocus();
  bool Focused() const;
  // The form this control belongs to (itself for a form); null for a control
  // outside any form.
  Form* OwnerForm();
  // Paints the control now rather than when the message loop gets to it.
  void Repaint();

  Peer* GetPeer() const { return peer_.get(); }
  void SetPeer(std::unique_ptr<Peer> peer);

  // The area of this control that aligned children share, relative to its own
  // top-left corner: all of it, less the frame that a panel draws.
  virtual Rect ClientRect() const;
  // Places the aligned children (Top, then Bottom, then Left, then Client in
  // what is left), then their children in turn. SetBounds and SetAlign call it;
  // a backend calls it when it has sized a form.
  void Realign();

 protected:
  void Changed();

 private:
  // Tells the children that use this control's font that it changed.
  void FontInherited();

  Control* parent_;
  std::string name_;
  std::vector<Control*> children_;
  std::string caption_;
  bool enabled_ = true;
  bool visible_ = true;
  Rect bounds_;
  Align align_ = Align::None;
  Font font_;
  bool font_set_ = false;
  unsigned color_ = kColorButtonFace;
  int tab_order_ = -1;
  std::unique_ptr<Peer> peer_;
};

class Panel : public Control {
 public:
  using Control::Control;
  BevelStyle bevel_inner = BevelStyle::None;
  BevelStyle bevel_outer = BevelStyle::Raised;
  int bevel_width = 1;
  // Inset by bevel_width for each bevel that is drawn.
  Rect ClientRect() const override;
};

class GroupBox : public Control {
 public:
  using Control::Control;
};

class Label : public Control {
 public:
  using Control::Control;
  bool auto_size = true;
  bool transparent = false;
};

// A label drawn with a one-pixel shadow in another colour.
class ShadowLabel : public Label {
 public:
  using Label::Label;
  enum class ShadowPosition { TopLeft, BottomRight };
  ShadowPosition shadow_position = ShadowPosition::TopLeft;
  int shadow_size = 1;
  unsigned shadow_color = kColorHighlight;
};

// A line along one edge of its bounds.
class Bevel : public Control {
 public:
  using Control::Control;
  enum class Shape { TopLine, Box };
  Shape shape = Shape::TopLine;
};

class Button : public Control {
 public:
  using Control::Control;
  std::function<void()> on_click;
  void Click();  // what a user's click does: runs on_click when enabled and visible
};

class CheckBox : public Control {
 public:
  using Control::Control;
  bool Checked() const { return checked_; }
  void SetChecked(bool checked);  // does not run on_click
  std::function<void()> on_click;
  void Click();  // toggles, then runs on_click; nothing when disabled or hidden

 private:
  bool checked_ = false;
};

// Radio buttons with one parent form one group: checking one unchecks the others.
class RadioButton : public Control {
 public:
  using Control::Control;
  bool Checked() const { return checked_; }
  void SetChecked(bool checked);  // unchecks the siblings; does not run on_click
  std::function<void()> on_click;
  // Checks it and runs on_click when that changed the state; nothing when
  // disabled or hidden, or when it was already checked.
  void Click();
  // Whether Tab stops at this button: a group is one stop, its checked
  // button, or while none is checked the first of the group that is enabled
  // and visible. The arrow keys move within the group.
  bool IsGroupTabStop() const;

 private:
  bool checked_ = false;
};

// A drop-down list to choose one of its items from; nothing is chosen while
// the item index is -1.
class ComboBox : public Control {
 public:
  using Control::Control;
  const std::vector<std::string>& Items() const { return items_; }
  // Replaces the items; the choice is kept where the same text is still listed.
  void SetItems(std::vector<std::string> items);
  int ItemIndex() const { return item_index_; }
  // Out-of-range indexes choose nothing; does not run on_change.
  void SetItemIndex(int index);
  std::function<void()> on_change;
  // What a user's choice does: chooses the item and runs on_change when that
  // changed the choice; nothing when disabled or hidden.
  void Select(int index);

 private:
  std::vector<std::string> items_;
  int item_index_ = -1;
};

// A picture: a bitmap from the program's resources (by name) or a file (a
// name that ends in ".bmp"). A resource named "<name>_<dpi>", such as LOGO_144,
// is drawn in its stead on a screen of that DPI; otherwise the bitmap is scaled.
class Image : public Control {
 public:
  using Control::Control;
  std::string resource;
  // A bitmap file's bytes, drawn in place of `resource` when not empty.
  std::vector<std::uint8_t> bitmap;
  // The width `bitmap` stands for at 96 DPI, its height in proportion; 0:
  // its own size. A picture made larger than that (1.5 or 2 times) is drawn
  // smaller at 96 DPI and stays sharp on a screen of 144 or 192 DPI.
  int bitmap_width = 0;
  // Centred in the control's bounds; transparent: the colour of its
  // bottom-left pixel lets the parent show through.
  bool center = true;
  bool transparent = true;
};

// A read-only rich-text box.
class RichEdit : public Control {
 public:
  using Control::Control;
  bool read_only = true;
  bool vertical_scroll = true;
  bool center_paragraphs = false;
  // Shows the document: RTF when it starts as RTF does, else plain text. The
  // toolkit reads no files; the form that owns the box reads the document.
  void SetDocument(std::string bytes);
  const std::string& Text() const { return text_; }  // the document's bytes
  bool IsRtf() const { return is_rtf_; }

 private:
  std::string text_;
  bool is_rtf_ = false;
};

class ProgressBar : public Control {
 public:
  using Control::Control;
  int Position() const { return position_; }
  void SetPosition(int position);  // clamped to 0..100
  bool smooth = true;

 private:
  int position_ = 0;
};

// An edit box with a browse button that opens the folder-browse dialog.
class DirectoryEdit : public Control {
 public:
  using Control::Control;
  const std::string& Text() const { return Caption(); }
  void SetText(const std::string& text) { SetCaption(text); }
  // After the browse dialog has closed: the chosen folder and whether the user
  // accepted; the handler may change both. When action is true on return the
  // edit's text becomes name.
  std::function<void(std::string& name, bool& action)> on_after_dialog;
  // What the browse button does once the dialog has answered.
  void DialogClosed(std::string name, bool action);
};

class Timer {
 public:
  int interval_ms = 1000;
  bool enabled = true;
  std::function<void()> on_timer;
  void Tick() {
    if (enabled && on_timer) on_timer();
  }
};

enum class ModalResult { None, Ok, Cancel };
enum class BorderStyle { None, Dialog, Sizeable };
enum class Position { Designed, ScreenCenter };

class Application;

// A top-level window. Controls are members of the derived form and name it as
// their parent.
class Form : public Control {
 public:
  Form(Application& app, std::string name);
  ~Form() override;

  Application& App() const { return app_; }
  BorderStyle border = BorderStyle::Dialog;
  Position position = Position::ScreenCenter;
  bool maximized = false;
  bool system_menu = true;
  int client_width = 0, client_height = 0;

  // Shows the form modally and returns when it is closed (Cancel when closed
  // by Close). Without a backend it returns at once with ModalResult::None.
  ModalResult ShowModal();
  // Shows the form modeless (the main window).
  void Show();
  // Ends the modal display, or destroys a modeless form.
  void Close();
  // What the user's own request to close the window does (Alt+F4, Esc, the
  // system's close command): on_close_query when set, which decides and
  // calls Close itself; else Close.
  void RequestClose();
  std::function<void()> on_close_query;
  bool Showing() const { return showing_; }
  bool CloseRequested() const { return close_requested_; }

  std::function<void()> on_activate;
  std::vector<Timer*> timers;

  // The client area (client_width by client_height when set, else the bounds).
  Rect ClientRect() const override;
  Control* FocusedControl() const { return focused_; }

  // Backend callbacks.
  void SetShowing(bool showing) { showing_ = showing; }
  void ClearCloseRequest() { close_requested_ = false; }
  void SetFocusedControl(Control* control) { focused_ = control; }

 private:
  friend class Control;
  Application& app_;
  bool showing_ = false;
  bool close_requested_ = false;
  Control* focused_ = nullptr;
};

// What realises forms as windows. The Win32 backend is ui/win32; without one a
// form never shows and the handlers are driven directly.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual ModalResult ShowModal(Form& form) = 0;
  virtual void Show(Form& form) = 0;
  virtual void Close(Form& form) = 0;
  virtual void RunMessageLoop(Form& main_form) = 0;  // until the main form closes
  virtual void ProcessMessages() = 0;
};

class Application {
 public:
  // backend may be null: windowless. dialogs answers every message box.
  Application(Backend* backend, platform::Dialogs& dialogs);

  std::string title;  // the taskbar entry; "KVL Installer"
  platform::Dialogs& GetDialogs() const { return dialogs_; }
  Backend* GetBackend() const { return backend_; }

  // Shows the main form and runs the message loop until it closes. Without a
  // backend the form is not shown: its on_activate runs once, as when the loop
  // would first activate it, and Run returns.
  void Run(Form& main_form);
  void ProcessMessages();

  // Shows the failure box for an exception that no handler caught.
  void ShowException(const std::exception& error);

 private:
  Backend* backend_;
  platform::Dialogs& dialogs_;
};

}  // namespace ui

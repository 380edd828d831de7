// What every control's window shares: creation, the peers' map of windows, the
// state pushed to the window, colours, and the notifications a parent hands
// back to its children's peers.
#include "ui/win32/window_peer.h"

#include <algorithm>
#include <unordered_map>

namespace ui::win32 {
namespace {

// Keyed by window handle. Create() and Register() add entries; the destructor and WM_NCDESTROY
// take them out, so a handle found here leads to a live peer.
std::unordered_map<HWND, WindowPeer*>& Peers() {
  static std::unordered_map<HWND, WindowPeer*> peers;
  return peers;
}

// Serves our own classes and subclassed system ones alike. Messages that arrive while
// CreateWindowExA still runs, or after Unregister(), find no peer and get the default handling.
LRESULT CALLBACK PeerWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  WindowPeer* peer = WindowPeer::FromWindow(window);
  if (peer == nullptr) return DefWindowProcA(window, message, wparam, lparam);
  LRESULT result = 0;
  if (peer->Handle(message, wparam, lparam, result)) return result;
  return peer->CallOriginal(message, wparam, lparam);
}

// The colour counts although CreateFontA takes none: a change of colour alone then still sends
// WM_SETFONT, whose redraw flag makes the window paint its text again.
bool SameFont(const Font& a, const Font& b) {
  return a.name == b.name && a.height == b.height && a.bold == b.bold && a.italic == b.italic &&
         a.charset == b.charset && a.color == b.color;
}

bool IsColorMessage(UINT message) {
  return message == WM_CTLCOLORSTATIC || message == WM_CTLCOLORBTN || message == WM_CTLCOLOREDIT;
}

}  // namespace

COLORREF ToColorRef(unsigned color) {
  switch (color) {
    case kColorDesktop:
      return GetSysColor(COLOR_DESKTOP);
    case kColorHighlight:
      return GetSysColor(COLOR_HIGHLIGHT);
    case kColorButtonFace:
      return GetSysColor(COLOR_BTNFACE);
    case kColorWindowText:
      return GetSysColor(COLOR_WINDOWTEXT);
    case kColorWindow:
      return GetSysColor(COLOR_WINDOW);
    default:
      // The toolkit keeps red in the high byte, a COLORREF in the low one: 0x112233 becomes
      // RGB(0x11, 0x22, 0x33), which is 0x00332211.
      return RGB((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF);
  }
}

bool HighContrast() {
  HIGHCONTRASTA contrast{};
  contrast.cbSize = sizeof contrast;
  // A failed query counts as high contrast being off.
  return SystemParametersInfoA(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) &&
         (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

COLORREF BackgroundColorRef(unsigned color, bool high_contrast) {
  if (!high_contrast) return ToColorRef(color);
  // Button face and highlight are system colours that follow the user's scheme, so they stay; the
  // desktop colour and fixed colours give way to the window colour.
  switch (color) {
    case kColorButtonFace:
    case kColorHighlight:
      return ToColorRef(color);
    default:
      return GetSysColor(COLOR_WINDOW);
  }
}

COLORREF TextColorRef(unsigned color, bool high_contrast) {
  return high_contrast ? GetSysColor(COLOR_WINDOWTEXT) : ToColorRef(color);
}

const char* RegisterPeerClass(const char* name) {
  HINSTANCE module = GetModuleHandleA(nullptr);
  WNDCLASSEXA existing{};
  existing.cbSize = sizeof existing;
  // A repeated call ends here. The class has no background brush, so default erasing paints
  // nothing and the peer has to fill the window itself.
  if (GetClassInfoExA(module, name, &existing)) return name;
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = PeerWindowProc;
  wc.hInstance = module;
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.hIcon = LoadIconA(module, "MAINICON");
  wc.lpszClassName = name;
  RegisterClassExA(&wc);
  return name;
}

std::string WindowText(HWND window) {
  int length = GetWindowTextLengthA(window);
  // One character more than the length leaves room for the terminating null, which the copied
  // count leaves out: "OK" needs a buffer of 3 and is cut back to 2.
  std::string text(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
  int copied = GetWindowTextA(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(copied, 0)));
  return text;
}

WindowPeer::WindowPeer(Control& control, Win32Backend& backend, int id)
    : control_(control), backend_(backend), id_(id) {}

WindowPeer::~WindowPeer() {
  // The window may already be gone, destroyed with its parent; Handle() has then cleared window_.
  // Otherwise the peer is unregistered first, because DestroyWindow sends messages at once and the
  // derived part of this object no longer exists to handle them.
  if (window_ == nullptr) return;
  Unregister(window_);
  if (original_ != nullptr && original_ != DefWindowProcA) {
    SetWindowLongPtrA(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
  }
  DestroyWindow(window_);
}

void WindowPeer::Register(HWND window, WindowPeer* peer) { Peers()[window] = peer; }

void WindowPeer::Unregister(HWND window) { Peers().erase(window); }

WindowPeer* WindowPeer::FromWindow(HWND window) {
  auto found = Peers().find(window);
  return found == Peers().end() ? nullptr : found->second;
}

WindowPeer* WindowPeer::Of(const Control& control) {
  auto* peer = dynamic_cast<WindowPeer*>(control.GetPeer());
  // A peer without a window, not yet created or already destroyed, counts as no peer, so callers
  // may use Window() of the result unchecked.
  return peer != nullptr && peer->window_ != nullptr ? peer : nullptr;
}

// Makes the window without size or place; the first StateChanged() supplies both. On failure it
// throws with window_ still null, which leaves the destructor nothing to do.
void WindowPeer::Create(HWND parent, bool group_start) {
  CreateArgs args = Describe();
  DWORD style = args.style;
  if (!args.top_level) style |= WS_CHILD | WS_CLIPSIBLINGS | (group_start ? WS_GROUP : 0);
  // For a child window the menu argument of CreateWindowExA carries the dialog ID, which
  // WM_COMMAND later reports.
  auto menu = args.top_level ? nullptr : reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_));
  window_ = CreateWindowExA(args.ex_style, args.window_class, args.text.c_str(), style, 0, 0, 0, 0,
                            parent, menu, GetModuleHandleA(nullptr), nullptr);
  if (window_ == nullptr) {
    throw std::runtime_error(std::string("Cannot create a window of class ") + args.window_class);
  }
  Register(window_, this);
  // An own class already runs PeerWindowProc, so its fallback must be DefWindowProcA; saving the
  // current procedure would make CallOriginal() call itself without end. A system class has its
  // procedure swapped and the old one kept.
  if (args.own_class) {
    original_ = DefWindowProcA;
  } else {
    original_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PeerWindowProc)));
  }
  AfterCreate(parent);
}

LRESULT WindowPeer::CallOriginal(UINT message, WPARAM wparam, LPARAM lparam) {
  return CallWindowProcA(original_ != nullptr ? original_ : DefWindowProcA, window_, message,
                         wparam, lparam);
}

// ---- State to window --------------------------------------------------------

void WindowPeer::StateChanged() {
  // Changes made before the window exists are not lost: the backend calls this again after
  // Create(), and the steps read the control's current state.
  if (window_ == nullptr) return;
  PushFont();
  PushCaption();
  PushBounds();
  PushOwnState();
  PushEnabledAndVisible();
  if (RedrawnOnEveryChange()) InvalidateRect(window_, nullptr, TRUE);
}

void WindowPeer::PushFont() {
  const Font& font = control_.GetFont();
  // The comparison knows nothing of the DPI, so Rescale() clears font_pushed_ to force a new font.
  if (font_pushed_ && SameFont(font, font_state_)) return;
  // A negative height asks for the character height without internal leading. A height of 12 at
  // 144 DPI gives MulDiv(12, 144, 96) = 18, passed as -18.
  HFONT created =
      CreateFontA(-Scale(font.height), 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, font.italic, FALSE,
                  FALSE, static_cast<DWORD>(font.charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                  DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, font.name.c_str());
  SendMessageA(window_, WM_SETFONT, reinterpret_cast<WPARAM>(created), TRUE);
  if (HWND companion = Companion()) {
    SendMessageA(companion, WM_SETFONT, reinterpret_cast<WPARAM>(created), TRUE);
  }
  // WM_SETFONT does not hand over ownership, so font_ keeps the handle while the windows use it.
  // Resetting before the messages were sent would delete a font still in use.
  font_.Reset(created);  // the windows have let go of the old font
  font_state_ = font;
  font_pushed_ = true;
}

void WindowPeer::PushCaption() {
  const std::string& caption = control_.Caption();
  // Compares with the window's real text, which the user may have edited, rather than with the
  // last caption pushed.
  if (WindowText(window_) == caption) return;
  // SetWindowTextA can cause change notifications before it returns; while the flag is set,
  // derived peers can tell them from the user's edits through PushingText().
  pushing_text_ = true;
  SetWindowTextA(window_, caption.c_str());
  pushing_text_ = false;
}

void WindowPeer::PushBounds() {
  const Rect& bounds = control_.Bounds();
  // Scales the edges, not the width, so that neighbours still meet after rounding. At 120 DPI,
  // left 10 and width 10 give 13 to 25, and a control starting at 20 also begins at 25; a scaled
  // width of 13 would overlap it by one pixel.
  RECT rect{Scale(bounds.left), Scale(bounds.top), Scale(bounds.left + bounds.width),
            Scale(bounds.top + bounds.height)};
  AdjustBounds(rect);
  // Compared with the last place pushed, not with the window's actual one; ForgetPlace() makes the
  // next call move the window regardless.
  if (EqualRect(&rect, &placed_)) return;
  placed_ = rect;
  SetWindowPos(window_, nullptr, rect.left, rect.top, rect.right - rect.left,
               rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
  Placed(rect);
}

void WindowPeer::PushEnabledAndVisible() {
  HWND companion = Companion();
  bool enabled = control_.Enabled();
  if ((IsWindowEnabled(window_) != FALSE) != enabled) EnableWindow(window_, enabled);
  if (companion != nullptr && (IsWindowEnabled(companion) != FALSE) != enabled) {
    EnableWindow(companion, enabled);
  }
  bool visible = control_.Visible();
  // Reads the window's own style bit, because IsWindowVisible is also false while a parent is
  // hidden, as it is when a form is being realised.
  bool shown = (GetWindowLongA(window_, GWL_STYLE) & WS_VISIBLE) != 0;
  if (visible == shown) return;
  HWND focus = GetFocus();
  // Must be asked before the window is hidden. A focused child counts too, since it disappears
  // along with this window.
  bool had_focus = focus == window_ || IsChild(window_, focus);
  ShowWindow(window_, visible ? SW_SHOWNA : SW_HIDE);
  if (companion != nullptr) ShowWindow(companion, visible ? SW_SHOWNA : SW_HIDE);
  if (!visible && had_focus) {
    // A hidden window keeps the keyboard focus unless it is moved on.
    HWND root = GetAncestor(window_, GA_ROOT);
    // The search comes after hiding, so it passes over this window. If the form has no other tab
    // stop, the form's window itself takes the focus.
    HWND next = GetNextDlgTabItem(root, nullptr, FALSE);
    SetFocus(next != nullptr ? next : root);
  }
}

void WindowPeer::Focus() {
  if (window_ != nullptr && IsWindowVisible(window_) && IsWindowEnabled(window_)) {
    SetFocus(window_);
  }
}

void WindowPeer::Repaint() {
  if (window_ == nullptr) return;
  // Paints the window and its children before returning instead of waiting for the message loop.
  RedrawWindow(window_, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

int WindowPeer::Dpi() const {
  const Control* top = &control_;
  while (top->Parent() != nullptr) top = top->Parent();
  // The top control must not ask itself, or the call would recurse without end. It falls back to
  // the system's DPI, as does a control whose top-level window does not exist.
  WindowPeer* form = top != &control_ ? Of(*top) : nullptr;
  return form != nullptr ? form->Dpi() : backend_.Dpi();
}

void WindowPeer::Rescale() {
  if (window_ == nullptr) return;
  // The control's own state has not changed, so what was remembered as pushed must be dropped
  // first or StateChanged() would skip the font and perhaps the place. Children follow, and those
  // without a window are passed over.
  font_pushed_ = false;
  ForgetPlace();
  ForgetScaledState();
  StateChanged();
  for (Control* child : control_.Children()) {
    if (WindowPeer* peer = Of(*child)) peer->Rescale();
  }
}

// ---- Colours ------------------------------------------------------------------

COLORREF WindowPeer::BackgroundColor() const {
  // An inheriting control asks its parent's peer, which may ask further up, until one with a
  // colour of its own answers. With no parent window the answer is the button face colour.
  if (!InheritsBackground()) return BackgroundColorRef(control_.Color());
  Control* parent = control_.Parent();
  WindowPeer* parent_peer = parent != nullptr ? Of(*parent) : nullptr;
  return parent_peer != nullptr ? parent_peer->BackgroundColor() : GetSysColor(COLOR_BTNFACE);
}

HBRUSH WindowPeer::BackgroundBrush() {
  COLORREF color = BackgroundColor();
  // The test for a brush is needed because brush_color_ starts as 0, which is also black. The peer
  // keeps ownership; a returned brush is good until the colour changes.
  if (!brush_ || brush_color_ != color) {
    brush_.Reset(CreateSolidBrush(color));
    brush_color_ = color;
  }
  return brush_.Get();
}

// ---- Messages -----------------------------------------------------------------

void WindowPeer::GotFocus(HWND /*previous*/) {
  if (Form* form = control_.OwnerForm()) form->SetFocusedControl(&control_);
}

bool WindowPeer::OnReflected(UINT message, WPARAM wparam, LPARAM lparam, HWND from,
                             WindowPeer& parent, LRESULT& result) {
  if (message == WM_COMMAND) {
    OnCommand(HIWORD(wparam), from);
    result = 0;
    return true;
  }
  if (message == WM_DRAWITEM) {
    // If the peer does not draw the item, false sends the message on to the parent's normal
    // handling.
    if (!OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam))) return false;
    result = TRUE;
    return true;
  }
  if (!IsColorMessage(message)) return false;
  auto dc = reinterpret_cast<HDC>(wparam);
  // Text background and brush come from the same painter, so no differing box shows behind the
  // text. The text colour is still the control's own.
  WindowPeer& painter = StandsOnParent() ? parent : *this;
  SetBkColor(dc, painter.BackgroundColor());
  SetTextColor(dc, TextColorRef(control_.GetFont().color));
  result = reinterpret_cast<LRESULT>(painter.BackgroundBrush());
  return true;
}

// Finds the child that a notification is about, which each kind of message stores in a different
// place, and passes it to that child's peer. False means nobody took it and the parent goes on
// handling it.
bool WindowPeer::ReflectToChild(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  HWND from = nullptr;
  if (message == WM_COMMAND) {
    from = reinterpret_cast<HWND>(lparam);
    // No sender window means there is no child to look up, only an ID, so this peer is asked
    // itself.
    if (from == nullptr) {
      if (!OnKeyboardCommand(LOWORD(wparam))) return false;
      result = 0;
      return true;
    }
  } else if (message == WM_DRAWITEM) {
    from = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam)->hwndItem;
  } else if (IsColorMessage(message)) {
    from = reinterpret_cast<HWND>(lparam);
  } else {
    return false;
  }
  WindowPeer* child = FromWindow(from);
  return child != nullptr && child->OnReflected(message, wparam, lparam, from, *this, result);
}

bool WindowPeer::Handle(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  if (message == WM_NCDESTROY) {
    // The window goes before its peer (its parent window was destroyed).
    Unregister(window_);
    // Window and procedure are copied because CallOriginal() would use the cleared window_. The
    // original procedure still has to see this last message to release what it holds. Clearing
    // window_ also keeps the destructor from destroying the window again.
    HWND window = window_;
    WNDPROC original = original_;
    window_ = nullptr;
    OnWindowGone();
    result = CallWindowProcA(original, window, message, wparam, lparam);
    return true;
  }
  if (ReflectToChild(message, wparam, lparam, result)) return true;
  if (message == WM_SETFOCUS) {
    GotFocus(reinterpret_cast<HWND>(wparam));
    // The class still has to see the message, for instance so that an edit box shows its caret.
    return false;
  }
  if (message == WM_CLOSE && (GetWindowLongA(window_, GWL_STYLE) & WS_CHILD) != 0) {
    // A rich edit sends its parent WM_CLOSE for Esc; the system's own handling
    // would destroy the panel. It is the form's to answer.
    PostMessageA(GetAncestor(window_, GA_ROOT), WM_CLOSE, 0, 0);
    result = 0;
    return true;
  }
  // Derived kinds come last: they do not see WM_NCDESTROY, WM_SETFOCUS or a reflected notification
  // that was taken here.
  return OnMessage(message, wparam, lparam, result);
}

}  // namespace ui::win32

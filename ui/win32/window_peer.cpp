// Windows for the controls: creation, state pushed to the window, painting of
// the controls that draw themselves, and the events that come back.
#include "ui/win32/window_peer.h"

#include <commctrl.h>
#include <richedit.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace ui::win32 {
namespace {

// Posted to a form when it has become active; its on_activate runs from there,
// outside the activation itself, since it may show another form modally.
constexpr UINT kActivatedMessage = WM_APP + 0x100;

std::unordered_map<HWND, WindowPeer*>& Peers() {
  static std::unordered_map<HWND, WindowPeer*> peers;
  return peers;
}

LRESULT CALLBACK PeerWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  WindowPeer* peer = WindowPeer::FromWindow(window);
  if (peer == nullptr) return DefWindowProcA(window, message, wparam, lparam);
  LRESULT result = 0;
  if (peer->Handle(message, wparam, lparam, result)) return result;
  return peer->CallOriginal(message, wparam, lparam);
}

const char* RegisterOwnClass(const char* name, HINSTANCE module) {
  WNDCLASSEXA existing{};
  existing.cbSize = sizeof existing;
  if (GetClassInfoExA(module, name, &existing)) return name;
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = PeerWindowProc;
  wc.hInstance = module;
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.hIcon = LoadIconA(GetModuleHandleA(nullptr), "MAINICON");
  wc.lpszClassName = name;
  RegisterClassExA(&wc);
  return name;
}

bool SameFont(const Font& a, const Font& b) {
  return a.name == b.name && a.height == b.height && a.bold == b.bold && a.italic == b.italic &&
         a.charset == b.charset && a.color == b.color;
}

std::string WindowText(HWND window) {
  int length = GetWindowTextLengthA(window);
  std::string text(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
  int copied = GetWindowTextA(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(copied, 0)));
  return text;
}

// Draws width nested frames, top and left in one colour, bottom and right in
// the other, and leaves rect inside them.
void Frame3D(HDC dc, RECT& rect, COLORREF top_left, COLORREF bottom_right, int width) {
  for (int i = 0; i < width; ++i) {
    if (rect.right - rect.left < 2 || rect.bottom - rect.top < 2) return;
    UniqueBrush light(CreateSolidBrush(top_left));
    UniqueBrush dark(CreateSolidBrush(bottom_right));
    RECT top{rect.left, rect.top, rect.right - 1, rect.top + 1};
    RECT left{rect.left, rect.top, rect.left + 1, rect.bottom - 1};
    RECT bottom{rect.left, rect.bottom - 1, rect.right, rect.bottom};
    RECT right{rect.right - 1, rect.top, rect.right, rect.bottom};
    FillRect(dc, &top, light.Get());
    FillRect(dc, &left, light.Get());
    FillRect(dc, &bottom, dark.Get());
    FillRect(dc, &right, dark.Get());
    InflateRect(&rect, -1, -1);
  }
}

void FillColor(HDC dc, const RECT& rect, COLORREF color) {
  UniqueBrush brush(CreateSolidBrush(color));
  FillRect(dc, &rect, brush.Get());
}

struct StreamSource {
  const std::string* bytes;
  std::size_t offset;
};

DWORD CALLBACK ReadStreamChunk(DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* given) {
  auto* source = reinterpret_cast<StreamSource*>(cookie);
  std::size_t left = source->bytes->size() - source->offset;
  std::size_t count = std::min(left, static_cast<std::size_t>(std::max(wanted, 0L)));
  std::memcpy(buffer, source->bytes->data() + source->offset, count);
  source->offset += count;
  *given = static_cast<LONG>(count);
  return 0;
}

int CALLBACK BrowseCallback(HWND dialog, UINT message, LPARAM, LPARAM start) {
  if (message == BFFM_INITIALIZED && start != 0) {
    SendMessageA(dialog, BFFM_SETSELECTIONA, TRUE, start);
  }
  return 0;
}

// TransparentBlt, from msimg32 (which is not one of the DLLs that Windows
// always loads from its own directory, so it is not imported).
using TransparentBltFn = BOOL(WINAPI*)(HDC, int, int, int, int, HDC, int, int, int, int, UINT);
TransparentBltFn TransparentBlitter() {
  static TransparentBltFn blit = [] {
    HMODULE library = LoadSystemLibrary("msimg32.dll");
    return library != nullptr ? reinterpret_cast<TransparentBltFn>(reinterpret_cast<void*>(
                                    GetProcAddress(library, "TransparentBlt")))
                              : nullptr;
  }();
  return blit;
}

bool IsOwnPaintedKind(Kind kind) {
  return kind == Kind::Form || kind == Kind::Panel || kind == Kind::Plain || kind == Kind::Bevel ||
         kind == Kind::Image;
}

}  // namespace

Kind KindOf(const Control& control) {
  if (dynamic_cast<const Form*>(&control)) return Kind::Form;
  if (dynamic_cast<const Panel*>(&control)) return Kind::Panel;
  if (dynamic_cast<const GroupBox*>(&control)) return Kind::GroupBox;
  if (dynamic_cast<const Label*>(&control)) return Kind::Label;
  if (dynamic_cast<const Bevel*>(&control)) return Kind::Bevel;
  if (dynamic_cast<const Button*>(&control)) return Kind::Button;
  if (dynamic_cast<const CheckBox*>(&control)) return Kind::CheckBox;
  if (dynamic_cast<const RadioButton*>(&control)) return Kind::RadioButton;
  if (dynamic_cast<const Image*>(&control)) return Kind::Image;
  if (dynamic_cast<const RichEdit*>(&control)) return Kind::RichEdit;
  if (dynamic_cast<const ProgressBar*>(&control)) return Kind::ProgressBar;
  if (dynamic_cast<const DirectoryEdit*>(&control)) return Kind::DirectoryEdit;
  return Kind::Plain;
}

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
    default:
      return RGB((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF);
  }
}

WindowPeer::WindowPeer(Control& control, Win32Backend& backend, Kind kind, int id)
    : control_(control), backend_(backend), kind_(kind), id_(id) {}

WindowPeer::~WindowPeer() {
  if (browse_ != nullptr) {
    Peers().erase(browse_);
    DestroyWindow(browse_);
  }
  if (window_ != nullptr) {
    Peers().erase(window_);
    if (original_ != nullptr && original_ != DefWindowProcA) {
      SetWindowLongPtrA(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
    }
    DestroyWindow(window_);
  }
}

WindowPeer* WindowPeer::FromWindow(HWND window) {
  auto found = Peers().find(window);
  return found == Peers().end() ? nullptr : found->second;
}

WindowPeer* WindowPeer::Of(const Control& control) {
  auto* peer = dynamic_cast<WindowPeer*>(control.GetPeer());
  return peer != nullptr && peer->window_ != nullptr ? peer : nullptr;
}

void WindowPeer::Create(HWND parent, bool group_start) {
  HINSTANCE module = GetModuleHandleA(nullptr);
  const char* window_class = nullptr;
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS;
  DWORD ex_style = 0;
  std::string text = control_.Caption();
  if (group_start) style |= WS_GROUP;

  switch (kind_) {
    case Kind::Form: {
      auto& form = static_cast<Form&>(control_);
      window_class =
          RegisterOwnClass(form.Name().empty() ? "KvlForm" : form.Name().c_str(), module);
      style = WS_POPUP | WS_CLIPCHILDREN;
      ex_style = WS_EX_CONTROLPARENT;
      if (form.border == BorderStyle::Dialog) {
        style |= WS_CAPTION;
        ex_style |= WS_EX_DLGMODALFRAME;
      } else if (form.border == BorderStyle::Sizeable) {
        style |= WS_CAPTION | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
      }
      if (form.border != BorderStyle::None && form.system_menu) style |= WS_SYSMENU;
      break;
    }
    case Kind::Panel:
    case Kind::Plain:
      window_class = RegisterOwnClass("KvlPanel", module);
      style |= WS_CLIPCHILDREN;
      ex_style = WS_EX_CONTROLPARENT;
      break;
    case Kind::Bevel:
      window_class = RegisterOwnClass("KvlBevel", module);
      break;
    case Kind::Image:
      window_class = RegisterOwnClass("KvlImage", module);
      break;
    case Kind::GroupBox:
      window_class = "Button";
      style |= BS_GROUPBOX;
      ex_style = WS_EX_CONTROLPARENT;
      break;
    case Kind::Label:
      window_class = "Static";
      style |= SS_OWNERDRAW;
      break;
    case Kind::Button:
      window_class = "Button";
      style |= BS_PUSHBUTTON | WS_TABSTOP;
      break;
    case Kind::CheckBox:
      window_class = "Button";
      style |= BS_AUTOCHECKBOX | WS_TABSTOP;
      break;
    case Kind::RadioButton:
      // The group logic lives in the control's state; an automatic radio button
      // would also walk its group, which never ends under Wine when a button of
      // the group is hidden.
      window_class = "Button";
      style |= BS_RADIOBUTTON | WS_TABSTOP;
      break;
    case Kind::RichEdit: {
      auto& edit = static_cast<RichEdit&>(control_);
      window_class = "RichEdit20A";
      style |= WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_NOHIDESEL;
      if (edit.read_only) style |= ES_READONLY;
      if (edit.vertical_scroll) style |= WS_VSCROLL;
      if (edit.center_paragraphs) style |= ES_CENTER;
      ex_style = WS_EX_CLIENTEDGE;
      text.clear();  // its window text is the document
      break;
    }
    case Kind::ProgressBar:
      window_class = PROGRESS_CLASSA;
      if (static_cast<ProgressBar&>(control_).smooth) style |= PBS_SMOOTH;
      break;
    case Kind::DirectoryEdit:
      window_class = "Edit";
      style |= WS_TABSTOP | ES_AUTOHSCROLL | WS_CLIPCHILDREN;
      ex_style = WS_EX_CLIENTEDGE;
      text.clear();  // the text follows once the window exists
      break;
  }

  window_ = CreateWindowExA(
      ex_style, window_class, text.c_str(), style, 0, 0, 0, 0, parent,
      kind_ == Kind::Form ? nullptr : reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_)), module,
      nullptr);
  if (window_ == nullptr) {
    throw std::runtime_error(std::string("Cannot create a window of class ") + window_class);
  }
  Peers()[window_] = this;
  if (IsOwnPaintedKind(kind_)) {
    original_ = DefWindowProcA;
  } else {
    original_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PeerWindowProc)));
  }

  if (kind_ == Kind::ProgressBar) SendMessageA(window_, PBM_SETRANGE32, 0, 100);
  if (kind_ == Kind::RichEdit) SendMessageA(window_, EM_EXLIMITTEXT, 0, 0x7FFFFFF0);
  if (kind_ == Kind::DirectoryEdit) {
    // The browse button is the edit's sibling, just above it and over its right
    // end (the edit keeps its text clear of it): as the edit's own child it
    // does not paint under Wine's common controls 6.
    browse_ = CreateWindowExA(0, "Button", "...", WS_CHILD | WS_CLIPSIBLINGS | BS_PUSHBUTTON, 0, 0,
                              0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_ + 1)),
                              module, nullptr);
    if (browse_ != nullptr) Peers()[browse_] = this;
  }
}

LRESULT WindowPeer::CallOriginal(UINT message, WPARAM wparam, LPARAM lparam) {
  return CallWindowProcA(original_ != nullptr ? original_ : DefWindowProcA, window_, message,
                         wparam, lparam);
}

// ---- State to window --------------------------------------------------------

void WindowPeer::StateChanged() {
  if (window_ == nullptr) return;
  PushFont();
  PushCaption();
  PushBounds();
  PushKindState();
  if (kind_ != Kind::Form) {
    bool enabled = control_.Enabled();
    if ((IsWindowEnabled(window_) != FALSE) != enabled) EnableWindow(window_, enabled);
    if (browse_ != nullptr && (IsWindowEnabled(browse_) != FALSE) != enabled) {
      EnableWindow(browse_, enabled);
    }
    bool visible = control_.Visible();
    bool shown = (GetWindowLongA(window_, GWL_STYLE) & WS_VISIBLE) != 0;
    if (visible != shown) {
      HWND focus = GetFocus();
      bool had_focus = focus == window_ || IsChild(window_, focus);
      ShowWindow(window_, visible ? SW_SHOWNA : SW_HIDE);
      if (browse_ != nullptr) ShowWindow(browse_, visible ? SW_SHOWNA : SW_HIDE);
      if (!visible && had_focus) {
        // A hidden window keeps the keyboard focus unless it is moved on.
        HWND root = GetAncestor(window_, GA_ROOT);
        HWND next = GetNextDlgTabItem(root, nullptr, FALSE);
        SetFocus(next != nullptr ? next : root);
      }
    }
  }
  if (IsOwnPaintedKind(kind_) || kind_ == Kind::Label) InvalidateRect(window_, nullptr, TRUE);
}

void WindowPeer::PushFont() {
  const Font& font = control_.GetFont();
  if (font_pushed_ && SameFont(font, font_state_)) return;
  HFONT created =
      CreateFontA(-Scale(font.height), 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, font.italic, FALSE,
                  FALSE, static_cast<DWORD>(font.charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                  DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, font.name.c_str());
  if (kind_ != Kind::Form)
    SendMessageA(window_, WM_SETFONT, reinterpret_cast<WPARAM>(created), TRUE);
  if (browse_ != nullptr) {
    SendMessageA(browse_, WM_SETFONT, reinterpret_cast<WPARAM>(created), TRUE);
  }
  font_.Reset(created);  // the windows have let go of the old font
  font_state_ = font;
  font_pushed_ = true;
}

void WindowPeer::PushCaption() {
  if (kind_ == Kind::RichEdit) return;
  const std::string& caption = control_.Caption();
  if (WindowText(window_) == caption) return;
  pushing_text_ = true;
  SetWindowTextA(window_, caption.c_str());
  pushing_text_ = false;
}

SIZE WindowPeer::MeasureLabel() {
  std::string text = control_.Caption();
  if (text.empty()) text = " ";
  HDC dc = GetDC(window_);
  HGDIOBJ old = SelectObject(dc, font_.Get());
  RECT rect{0, 0, 0, 0};
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &rect,
            DT_CALCRECT | DT_LEFT | DT_EXPANDTABS);
  SelectObject(dc, old);
  ReleaseDC(window_, dc);
  int shadow = 0;
  if (auto* label = dynamic_cast<ShadowLabel*>(&control_)) shadow = Scale(label->shadow_size);
  return SIZE{rect.right - rect.left + shadow, rect.bottom - rect.top + shadow};
}

void WindowPeer::PushBounds() {
  if (kind_ == Kind::Form) return;  // placed by the backend when it shows the form
  const Rect& bounds = control_.Bounds();
  RECT rect{Scale(bounds.left), Scale(bounds.top), Scale(bounds.left + bounds.width),
            Scale(bounds.top + bounds.height)};
  if (kind_ == Kind::Label && static_cast<Label&>(control_).auto_size) {
    SIZE size = MeasureLabel();
    rect.right = rect.left + size.cx;
    rect.bottom = rect.top + size.cy;
  }
  if (EqualRect(&rect, &placed_)) return;
  placed_ = rect;
  SetWindowPos(window_, nullptr, rect.left, rect.top, rect.right - rect.left,
               rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
  if (browse_ != nullptr) {
    RECT client;
    GetClientRect(window_, &client);
    int side = client.bottom - client.top;
    int edge = (rect.right - rect.left - (client.right - client.left)) / 2;
    HWND above = GetWindow(window_, GW_HWNDPREV);
    UINT z_order = above == browse_ ? SWP_NOZORDER : 0;  // already just in front
    SetWindowPos(browse_, above != nullptr ? above : HWND_TOP, rect.right - edge - side,
                 rect.top + edge, side, side, SWP_NOACTIVATE | z_order);
    SendMessageA(window_, EM_SETMARGINS, EC_RIGHTMARGIN, MAKELPARAM(0, side + 2));
  }
}

void WindowPeer::PushKindState() {
  switch (kind_) {
    case Kind::CheckBox:
    case Kind::RadioButton: {
      bool checked = kind_ == Kind::CheckBox ? static_cast<CheckBox&>(control_).Checked()
                                             : static_cast<RadioButton&>(control_).Checked();
      bool shown = SendMessageA(window_, BM_GETCHECK, 0, 0) == BST_CHECKED;
      if (checked != shown) {
        SendMessageA(window_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
      }
      break;
    }
    case Kind::ProgressBar: {
      int position = static_cast<ProgressBar&>(control_).Position();
      if (SendMessageA(window_, PBM_GETPOS, 0, 0) != position) {
        SendMessageA(window_, PBM_SETPOS, static_cast<WPARAM>(position), 0);
      }
      break;
    }
    case Kind::RichEdit:
      SendMessageA(window_, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(BackgroundColor()));
      StreamRichText();
      break;
    default:
      break;
  }
}

void WindowPeer::StreamRichText() {
  auto& edit = static_cast<RichEdit&>(control_);
  if (streamed_once_ && streamed_ == edit.Text()) return;
  auto stream_in = [&](WPARAM format) {
    StreamSource source{&edit.Text(), 0};
    EDITSTREAM stream{};
    stream.dwCookie = reinterpret_cast<DWORD_PTR>(&source);
    stream.pfnCallback = ReadStreamChunk;
    LRESULT read = SendMessageA(window_, EM_STREAMIN, format, reinterpret_cast<LPARAM>(&stream));
    return read > 0 && stream.dwError == 0;
  };
  // A document that does not read as RTF is read again from its start as text.
  if (!stream_in(SF_RTF)) stream_in(SF_TEXT);
  if (edit.center_paragraphs) {
    CHARRANGE all{0, -1};
    SendMessageA(window_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&all));
    PARAFORMAT format{};
    format.cbSize = sizeof format;
    format.dwMask = PFM_ALIGNMENT;
    format.wAlignment = PFA_CENTER;
    SendMessageA(window_, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&format));
  }
  CHARRANGE start{0, 0};
  SendMessageA(window_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&start));
  SendMessageA(window_, WM_VSCROLL, SB_TOP, 0);
  streamed_ = edit.Text();
  streamed_once_ = true;
}

void WindowPeer::Focus() {
  if (window_ != nullptr && IsWindowVisible(window_) && IsWindowEnabled(window_)) {
    SetFocus(window_);
  }
}

void WindowPeer::Repaint() {
  if (window_ == nullptr) return;
  RedrawWindow(window_, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

int WindowPeer::Dpi() const {
  if (kind_ == Kind::Form) return dpi_ > 0 ? dpi_ : backend_.Dpi();
  const Control* top = &control_;
  while (top->Parent() != nullptr) top = top->Parent();
  WindowPeer* form = Of(*top);
  return form != nullptr ? form->Dpi() : backend_.Dpi();
}

void WindowPeer::Rescale() {
  if (window_ == nullptr) return;
  font_pushed_ = false;
  placed_ = RECT{-1, -1, -1, -1};
  bitmap_.Reset();
  bitmap_loaded_ = false;
  StateChanged();
  for (Control* child : control_.Children()) {
    if (WindowPeer* peer = Of(*child)) peer->Rescale();
  }
}

// ---- Colours and painting -----------------------------------------------------

COLORREF WindowPeer::BackgroundColor() const {
  bool inherits = kind_ == Kind::Label && (static_cast<Label&>(control_).transparent ||
                                           control_.Color() == kColorButtonFace);
  if (kind_ == Kind::Image && static_cast<Image&>(control_).transparent) inherits = true;
  if (!inherits) return ToColorRef(control_.Color());
  Control* parent = control_.Parent();
  WindowPeer* parent_peer = parent != nullptr ? Of(*parent) : nullptr;
  return parent_peer != nullptr ? parent_peer->BackgroundColor() : GetSysColor(COLOR_BTNFACE);
}

HBRUSH WindowPeer::BackgroundBrush() {
  COLORREF color = BackgroundColor();
  if (!brush_ || brush_color_ != color) {
    brush_.Reset(CreateSolidBrush(color));
    brush_color_ = color;
  }
  return brush_.Get();
}

void WindowPeer::Paint(HDC dc, const RECT& area) {
  switch (kind_) {
    case Kind::Panel:
      PaintPanel(dc, area);
      break;
    case Kind::Bevel:
      PaintBevel(dc, area);
      break;
    case Kind::Image:
      PaintImage(dc, area);
      break;
    default:
      FillRect(dc, &area, BackgroundBrush());
      break;
  }
}

void WindowPeer::PaintPanel(HDC dc, const RECT& area) {
  auto& panel = static_cast<Panel&>(control_);
  FillRect(dc, &area, BackgroundBrush());
  RECT rect = area;
  COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
  COLORREF dark = GetSysColor(COLOR_BTNSHADOW);
  auto frame = [&](BevelStyle style) {
    if (style == BevelStyle::Raised) Frame3D(dc, rect, light, dark, panel.bevel_width);
    if (style == BevelStyle::Lowered) Frame3D(dc, rect, dark, light, panel.bevel_width);
  };
  frame(panel.bevel_outer);
  frame(panel.bevel_inner);
}

void WindowPeer::PaintBevel(HDC dc, const RECT& area) {
  auto& bevel = static_cast<ui::Bevel&>(control_);
  HWND parent = GetParent(window_);
  WindowPeer* parent_peer = FromWindow(parent);
  FillColor(dc, area,
            parent_peer != nullptr ? parent_peer->BackgroundColor() : GetSysColor(COLOR_BTNFACE));
  COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
  COLORREF dark = GetSysColor(COLOR_BTNSHADOW);
  if (bevel.shape == ui::Bevel::Shape::TopLine) {
    FillColor(dc, RECT{area.left, area.top, area.right, area.top + 1}, dark);
    FillColor(dc, RECT{area.left, area.top + 1, area.right, area.top + 2}, light);
  } else {
    RECT rect = area;
    Frame3D(dc, rect, dark, light, 1);
  }
}

HBITMAP WindowPeer::LoadBitmap(bool& dpi_specific) {
  auto& image = static_cast<Image&>(control_);
  dpi_specific = false;
  const std::string& name = image.resource;
  if (name.empty()) return nullptr;
  auto ends_with_bmp = name.size() > 4 && _stricmp(name.c_str() + name.size() - 4, ".bmp") == 0;
  if (ends_with_bmp) {
    return static_cast<HBITMAP>(LoadImageA(nullptr, name.c_str(), IMAGE_BITMAP, 0, 0,
                                           LR_LOADFROMFILE | LR_CREATEDIBSECTION));
  }
  // A bitmap drawn for this DPI stays sharp; otherwise the 96-DPI one is scaled.
  if (Dpi() != 96) {
    std::string variant = name + "_" + std::to_string(Dpi());
    if (HANDLE found = LoadImageA(backend_.Module(), variant.c_str(), IMAGE_BITMAP, 0, 0,
                                  LR_CREATEDIBSECTION)) {
      dpi_specific = true;
      return static_cast<HBITMAP>(found);
    }
  }
  return static_cast<HBITMAP>(
      LoadImageA(backend_.Module(), name.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

void WindowPeer::PaintImage(HDC dc, const RECT& area) {
  auto& image = static_cast<Image&>(control_);
  FillRect(dc, &area, BackgroundBrush());
  if (!bitmap_loaded_) {
    bitmap_.Reset(LoadBitmap(bitmap_dpi_specific_));
    bitmap_loaded_ = true;
  }
  if (!bitmap_) return;
  BITMAP info{};
  GetObjectA(bitmap_.Get(), sizeof info, &info);
  int width = bitmap_dpi_specific_ ? info.bmWidth : Scale(info.bmWidth);
  int height = bitmap_dpi_specific_ ? info.bmHeight : Scale(info.bmHeight);
  int x = area.left, y = area.top;
  if (image.center) {
    x += (area.right - area.left - width) / 2;
    y += (area.bottom - area.top - height) / 2;
  }
  MemoryDc memory(dc);
  memory.Select(bitmap_.Get());
  if (TransparentBltFn blit = TransparentBlitter(); image.transparent && blit != nullptr) {
    // As the toolkit has always done: the bottom-left pixel's colour is see-through.
    COLORREF key = GetPixel(memory.Get(), 0, info.bmHeight - 1);
    blit(dc, x, y, width, height, memory.Get(), 0, 0, info.bmWidth, info.bmHeight, key);
  } else {
    SetStretchBltMode(dc, HALFTONE);
    StretchBlt(dc, x, y, width, height, memory.Get(), 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
  }
}

void WindowPeer::PaintLabel(HDC dc, const RECT& area) {
  FillRect(dc, &area, BackgroundBrush());
  HGDIOBJ old = SelectObject(dc, font_.Get());
  SetBkMode(dc, TRANSPARENT);
  const std::string& text = control_.Caption();
  const UINT flags = DT_LEFT | DT_TOP | DT_EXPANDTABS | DT_NOCLIP;
  RECT text_rect = area;
  if (auto* label = dynamic_cast<ShadowLabel*>(&control_);
      label != nullptr && label->shadow_size > 0) {
    int offset = Scale(label->shadow_size);
    RECT shadow_rect = area;
    if (label->shadow_position == ShadowLabel::ShadowPosition::TopLeft) {
      OffsetRect(&text_rect, offset, offset);
    } else {
      OffsetRect(&shadow_rect, offset, offset);
    }
    SetTextColor(dc, ToColorRef(label->shadow_color));
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &shadow_rect, flags);
  }
  SetTextColor(
      dc, control_.Enabled() ? ToColorRef(control_.GetFont().color) : GetSysColor(COLOR_GRAYTEXT));
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &text_rect, flags);
  SelectObject(dc, old);
}

// ---- Events -----------------------------------------------------------------

template <typename Handler>
void WindowPeer::Guard(Handler handler) {
  Form* form = control_.OwnerForm();
  Application* app = form != nullptr ? &form->App() : nullptr;
  // An exception must not cross the window procedure: it is shown, the
  // handler is abandoned, and the program goes on.
  try {
    handler();
  } catch (const std::exception& error) {
    if (app != nullptr) app->ShowException(error);
  } catch (...) {
    if (app != nullptr) app->ShowException(std::runtime_error("Unknown failure."));
  }
}

void WindowPeer::OnCommand(WORD code, HWND from) {
  if (kind_ == Kind::DirectoryEdit && from == browse_) {
    if (code == BN_CLICKED) Browse();
    return;
  }
  switch (kind_) {
    case Kind::Button:
      if (code == BN_CLICKED) Guard([this] { static_cast<Button&>(control_).Click(); });
      break;
    case Kind::CheckBox:
      if (code == BN_CLICKED) {
        auto& box = static_cast<CheckBox&>(control_);
        if (!box.Enabled() || !box.Visible()) {
          PushKindState();  // a click the user could not have made changes nothing
          break;
        }
        box.SetChecked(SendMessageA(window_, BM_GETCHECK, 0, 0) == BST_CHECKED);
        Guard([&box] {
          if (box.on_click) box.on_click();
        });
      }
      break;
    case Kind::RadioButton:
      if (code == BN_CLICKED) {
        Guard([this] { static_cast<RadioButton&>(control_).Click(); });
        if (window_ != nullptr) PushKindState();
      }
      break;
    case Kind::DirectoryEdit:
      if (code == EN_CHANGE && !pushing_text_) {
        static_cast<DirectoryEdit&>(control_).SetText(WindowText(window_));
      }
      break;
    default:
      break;
  }
}

void WindowPeer::Browse() {
  auto& edit = static_cast<DirectoryEdit&>(control_);
  if (!edit.Enabled() || !edit.Visible()) return;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // the dialog needs COM; once is enough
  std::string start = edit.Text();
  if (start.size() > 3 && start.back() == '\\') start.pop_back();
  char display[MAX_PATH] = {};
  BROWSEINFOA info{};
  info.hwndOwner = GetAncestor(window_, GA_ROOT);
  info.pszDisplayName = display;
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  info.lpfn = BrowseCallback;
  info.lParam = start.empty() ? 0 : reinterpret_cast<LPARAM>(start.c_str());
  std::string name = edit.Text();
  bool accepted = false;
  if (LPITEMIDLIST chosen = SHBrowseForFolderA(&info)) {
    char path[MAX_PATH] = {};
    if (SHGetPathFromIDListA(chosen, path)) {
      name = path;
      accepted = true;
    }
    CoTaskMemFree(chosen);
  }
  Guard([&] { edit.DialogClosed(name, accepted); });
}

bool WindowPeer::HandleChildMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  switch (message) {
    case WM_COMMAND: {
      auto from = reinterpret_cast<HWND>(lparam);
      if (from != nullptr && from == browse_) {
        OnCommand(HIWORD(wparam), from);
        result = 0;
        return true;
      }
      WindowPeer* child = from != nullptr ? FromWindow(from) : nullptr;
      if (child == nullptr && from == nullptr && kind_ == Kind::Form) {
        // From the keyboard (Enter on a focused button): found by its ID.
        for (auto& [window, peer] : Peers()) {
          if (peer->id_ == LOWORD(wparam) && peer->kind_ == Kind::Button &&
              GetAncestor(window, GA_ROOT) == window_) {
            child = peer;
            break;
          }
        }
      }
      if (child == nullptr) return false;
      child->OnCommand(from == nullptr ? static_cast<WORD>(BN_CLICKED) : HIWORD(wparam), from);
      result = 0;
      return true;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      WindowPeer* child = FromWindow(item->hwndItem);
      if (child == nullptr || child->kind_ != Kind::Label) return false;
      child->PaintLabel(item->hDC, item->rcItem);
      result = TRUE;
      return true;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT: {
      WindowPeer* child = FromWindow(reinterpret_cast<HWND>(lparam));
      if (child == nullptr || reinterpret_cast<HWND>(lparam) == child->browse_) return false;
      auto dc = reinterpret_cast<HDC>(wparam);
      WindowPeer* painter = child;
      if (child->kind_ == Kind::CheckBox || child->kind_ == Kind::RadioButton ||
          child->kind_ == Kind::GroupBox || child->kind_ == Kind::Label ||
          child->kind_ == Kind::Button) {
        painter = this;  // these stand on their parent's background
      }
      SetBkColor(dc, painter->BackgroundColor());
      SetTextColor(dc, ToColorRef(child->control_.GetFont().color));
      result = reinterpret_cast<LRESULT>(painter->BackgroundBrush());
      return true;
    }
    default:
      return false;
  }
}

bool WindowPeer::Handle(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  if (message == WM_NCDESTROY) {
    // The window goes before its peer (its parent window was destroyed).
    Peers().erase(window_);
    HWND window = window_;
    WNDPROC original = original_;
    window_ = nullptr;
    if (browse_ != nullptr) {
      Peers().erase(browse_);
      DestroyWindow(browse_);
      browse_ = nullptr;
    }
    result = CallWindowProcA(original, window, message, wparam, lparam);
    return true;
  }
  if (HandleChildMessage(message, wparam, lparam, result)) return true;

  switch (message) {
    case WM_SETFOCUS:
      if (kind_ != Kind::Form) {
        if (Form* form = control_.OwnerForm()) form->SetFocusedControl(&control_);
      }
      return false;
    case WM_ERASEBKGND:
      if (IsOwnPaintedKind(kind_)) {
        result = 1;  // painted whole in WM_PAINT
        return true;
      }
      if (kind_ == Kind::GroupBox) {
        RECT client;
        GetClientRect(window_, &client);
        FillRect(reinterpret_cast<HDC>(wparam), &client, BackgroundBrush());
        result = 1;
        return true;
      }
      return false;
    case WM_PAINT:
      if (IsOwnPaintedKind(kind_)) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window_, &paint);
        RECT client;
        GetClientRect(window_, &client);
        Paint(dc, client);
        EndPaint(window_, &paint);
        result = 0;
        return true;
      }
      return false;
    case WM_PRINTCLIENT:
      if (IsOwnPaintedKind(kind_)) {
        RECT client;
        GetClientRect(window_, &client);
        Paint(reinterpret_cast<HDC>(wparam), client);
        result = 0;
        return true;
      }
      return false;
    default:
      break;
  }
  if (kind_ != Kind::Form) return false;

  auto& form = static_cast<Form&>(control_);
  switch (message) {
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE) return false;
      PostMessageA(window_, kActivatedMessage, 0, 0);
      // Give the focus back to the control that had it.
      if (Control* focused = form.FocusedControl()) {
        if (WindowPeer* peer = Of(*focused);
            peer != nullptr && IsWindowVisible(peer->window_) && IsWindowEnabled(peer->window_)) {
          SetFocus(peer->window_);
          result = 0;
          return true;
        }
      }
      if (HWND first = GetNextDlgTabItem(window_, nullptr, FALSE)) {
        SetFocus(first);
        result = 0;
        return true;
      }
      return false;
    case kActivatedMessage:
      if (form.Showing() && !form.CloseRequested() && form.on_activate) {
        Guard([&form] { form.on_activate(); });
      }
      result = 0;
      return true;
    case WM_TIMER: {
      std::size_t index = static_cast<std::size_t>(wparam) - 1;
      if (index < form.timers.size() && form.timers[index] != nullptr) {
        Timer* timer = form.timers[index];
        Guard([timer] { timer->Tick(); });
      }
      result = 0;
      return true;
    }
    case WM_CLOSE:
      Guard([&form] { form.Close(); });
      result = 0;
      return true;
    case WM_DPICHANGED: {
      // Moved to a monitor of another DPI: lay the form out for it, in the
      // place the system suggests.
      dpi_ = LOWORD(wparam);
      Rescale();
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      result = 0;
      return true;
    }
    case DM_GETDEFID: {
      // The focused push button is the default one, as in a dialog box.
      result = 0;
      HWND focus = GetFocus();
      WindowPeer* peer = FromWindow(focus);
      if (peer != nullptr && peer->kind_ == Kind::Button && IsChild(window_, focus)) {
        result = MAKELRESULT(peer->id_, DC_HASDEFID);
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace ui::win32

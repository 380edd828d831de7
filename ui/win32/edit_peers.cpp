// The rich edit's document and the directory edit's text and browse button.
#include "ui/win32/edit_peers.h"

#include <richedit.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>

#include "platform/windows_path.h"

namespace ui::win32 {
namespace {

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

}  // namespace

// ---- Rich edit ----------------------------------------------------------------

CreateArgs RichEditPeer::Describe() {
  CreateArgs args;
  args.window_class = "RichEdit20A";
  args.style = WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_NOHIDESEL;
  if (edit_.read_only) args.style |= ES_READONLY;
  if (edit_.vertical_scroll) args.style |= WS_VSCROLL;
  if (edit_.center_paragraphs) args.style |= ES_CENTER;
  args.ex_style = WS_EX_CLIENTEDGE;
  return args;
}

void RichEditPeer::AfterCreate(HWND) { SendMessageA(window_, EM_EXLIMITTEXT, 0, 0x7FFFFFF0); }

void RichEditPeer::PushOwnState() {
  SendMessageA(window_, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(BackgroundColor()));
  StreamDocument();
}

void RichEditPeer::StreamDocument() {
  const bool high_contrast = HighContrast();
  if (streamed_once_ && streamed_ == edit_.Text() && streamed_high_contrast_ == high_contrast) {
    return;
  }
  auto stream_in = [&](WPARAM format) {
    StreamSource source{&edit_.Text(), 0};
    EDITSTREAM stream{};
    stream.dwCookie = reinterpret_cast<DWORD_PTR>(&source);
    stream.pfnCallback = ReadStreamChunk;
    LRESULT read = SendMessageA(window_, EM_STREAMIN, format, reinterpret_cast<LPARAM>(&stream));
    return read > 0 && stream.dwError == 0;
  };
  // A document that does not read as RTF is read again from its start as text.
  if (!stream_in(SF_RTF)) stream_in(SF_TEXT);
  if (edit_.center_paragraphs) {
    CHARRANGE all{0, -1};
    SendMessageA(window_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&all));
    PARAFORMAT format{};
    format.cbSize = sizeof format;
    format.dwMask = PFM_ALIGNMENT;
    format.wAlignment = PFA_CENTER;
    SendMessageA(window_, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&format));
  }
  if (high_contrast) {
    // The document's own colours give way to the scheme's text colour.
    CHARFORMATA format{};
    format.cbSize = sizeof format;
    format.dwMask = CFM_COLOR;
    format.dwEffects = CFE_AUTOCOLOR;
    SendMessageA(window_, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format));
  }
  CHARRANGE start{0, 0};
  SendMessageA(window_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&start));
  SendMessageA(window_, WM_VSCROLL, SB_TOP, 0);
  streamed_ = edit_.Text();
  streamed_once_ = true;
  streamed_high_contrast_ = high_contrast;
}

// ---- Directory edit -----------------------------------------------------------

DirectoryEditPeer::~DirectoryEditPeer() { DestroyBrowseButton(); }

void DirectoryEditPeer::DestroyBrowseButton() {
  if (browse_ == nullptr) return;
  Unregister(browse_);
  DestroyWindow(browse_);
  browse_ = nullptr;
}

CreateArgs DirectoryEditPeer::Describe() {
  CreateArgs args;
  args.window_class = "Edit";
  args.style = WS_TABSTOP | ES_AUTOHSCROLL | WS_CLIPCHILDREN;
  args.ex_style = WS_EX_CLIENTEDGE;
  return args;  // the text follows once the window exists
}

void DirectoryEditPeer::AfterCreate(HWND parent) {
  // The browse button is the edit's sibling, just above it and over its right
  // end (the edit keeps its text clear of it): as the edit's own child it
  // does not paint under Wine's common controls 6.
  //
  // Its window text is its name for screen readers; the square over the
  // edit's end has room for "..." only, which it draws itself. A tab stop of
  // its own, just before the edit (it stands in front of it).
  browse_ = CreateWindowExW(
      0, L"Button", kBrowseName,
      WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP | BS_PUSHBUTTON | BS_OWNERDRAW, 0, 0, 0, 0, parent,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id() + 1)), GetModuleHandleA(nullptr), nullptr);
  if (browse_ != nullptr) Register(browse_, this);
}

void DirectoryEditPeer::Placed(const RECT& rect) {
  if (browse_ == nullptr) return;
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

bool DirectoryEditPeer::OnReflected(UINT message, WPARAM wparam, LPARAM lparam, HWND from,
                                    WindowPeer& parent, LRESULT& result) {
  if (from != browse_)
    return WindowPeer::OnReflected(message, wparam, lparam, from, parent, result);
  if (message == WM_DRAWITEM) {
    DrawBrowseButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
    result = TRUE;
    return true;
  }
  if (message != WM_COMMAND) return false;
  if (HIWORD(wparam) == BN_CLICKED) Browse();
  result = 0;
  return true;
}

// A push button's frame, "..." in the button text colour, the focus
// rectangle: the system's colours, so that a high-contrast scheme shows it.
void DirectoryEditPeer::DrawBrowseButton(const DRAWITEMSTRUCT& item) {
  RECT frame = item.rcItem;
  const bool pushed = (item.itemState & ODS_SELECTED) != 0;
  const bool disabled = (item.itemState & ODS_DISABLED) != 0;
  DrawFrameControl(item.hDC, &frame, DFC_BUTTON,
                   DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0) | (disabled ? DFCS_INACTIVE : 0));
  RECT text = item.rcItem;
  if (pushed) OffsetRect(&text, 1, 1);
  const int mode = SetBkMode(item.hDC, TRANSPARENT);
  const COLORREF color =
      SetTextColor(item.hDC, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
  const HGDIOBJ font = SelectObject(item.hDC, CurrentFont());
  DrawTextA(item.hDC, "...", 3, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SelectObject(item.hDC, font);
  SetTextColor(item.hDC, color);
  SetBkMode(item.hDC, mode);
  if ((item.itemState & ODS_FOCUS) != 0) {
    RECT focus = item.rcItem;
    InflateRect(&focus, -3, -3);
    DrawFocusRect(item.hDC, &focus);
  }
}

void DirectoryEditPeer::OnCommand(WORD code, HWND) {
  if (code == EN_CHANGE && !PushingText()) edit_.SetText(WindowText(window_));
}

void DirectoryEditPeer::OnWindowGone() { DestroyBrowseButton(); }

void DirectoryEditPeer::Browse() {
  if (!edit_.Enabled() || !edit_.Visible()) return;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // the dialog needs COM; once is enough
  std::string start = platform::WithoutTrailingBackslash(edit_.Text());
  char display[MAX_PATH] = {};
  BROWSEINFOA info{};
  info.hwndOwner = GetAncestor(window_, GA_ROOT);
  info.pszDisplayName = display;
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  info.lpfn = BrowseCallback;
  info.lParam = start.empty() ? 0 : reinterpret_cast<LPARAM>(start.c_str());
  std::string name = edit_.Text();
  bool accepted = false;
  if (LPITEMIDLIST chosen = SHBrowseForFolderA(&info)) {
    char path[MAX_PATH] = {};
    if (SHGetPathFromIDListA(chosen, path)) {
      name = path;
      accepted = true;
    }
    CoTaskMemFree(chosen);
  }
  Guard([&] { edit_.DialogClosed(name, accepted); });
}

}  // namespace ui::win32

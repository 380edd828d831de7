// Forms as windows: realisation of the control tree, modal and modeless
// display, and the message loops.
#include "ui/win32/win32_backend.h"

#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ui/win32/edit_peers.h"
#include "ui/win32/form_peer.h"
#include "ui/win32/peer_factory.h"

namespace ui::win32 {
namespace {

// Children in tab order: their TabOrder where set, else their creation order.
std::vector<Control*> InTabOrder(const Control& parent) {
  std::vector<std::pair<int, Control*>> keyed;
  int index = 0;
  for (Control* child : parent.Children()) {
    keyed.emplace_back(child->TabOrder() >= 0 ? child->TabOrder() : index, child);
    ++index;
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Control*> ordered;
  for (auto& [key, child] : keyed) ordered.push_back(child);
  return ordered;
}

void CreateChildren(Win32Backend& backend, Control& parent, HWND parent_window, int& next_id) {
  bool after_radio = false;
  for (Control* child : InTabOrder(parent)) {
    auto peer = MakeControlPeer(*child, backend, next_id);
    next_id += peer->IdsTaken();
    WindowPeer* raw = peer.get();
    child->SetPeer(std::move(peer));
    // Radio buttons in a row form one group for the keyboard; anything else
    // starts a group of its own.
    bool radio = dynamic_cast<RadioButton*>(child) != nullptr;
    raw->Create(parent_window, !(radio && after_radio));
    after_radio = radio;
    CreateChildren(backend, *child, raw->Window(), next_id);
    raw->StateChanged();
  }
}

// The window rectangle around a client rectangle, at a given DPI.
void AdjustFrame(RECT& rect, HWND window, int dpi) {
  platform::AdjustFrameForDpi(rect, static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)),
                              static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE)), dpi);
}

struct DisabledWindows {
  HWND keep;
  std::vector<HWND> windows;
};

BOOL CALLBACK DisableOne(HWND window, LPARAM data) {
  auto* disabled = reinterpret_cast<DisabledWindows*>(data);
  if (window != disabled->keep && IsWindowVisible(window) && IsWindowEnabled(window)) {
    EnableWindow(window, FALSE);
    disabled->windows.push_back(window);
  }
  return TRUE;
}

}  // namespace

Win32Backend::Win32Backend(HINSTANCE module)
    : module_(module != nullptr ? module : GetModuleHandleA(nullptr)) {
  HDC screen = GetDC(nullptr);
  dpi_ = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  if (dpi_ <= 0) dpi_ = 96;
  // The common controls are looked up rather than imported: the program then
  // imports only DLLs that Windows always takes from its own directory.
  using InitFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  if (HMODULE common = LoadSystemLibrary("comctl32.dll")) {
    auto init = reinterpret_cast<InitFn>(
        reinterpret_cast<void*>(GetProcAddress(common, "InitCommonControlsEx")));
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES;
    if (init != nullptr) init(&controls);
  }
  LoadSystemLibrary("riched20.dll");  // registers RichEdit20A

  // As programs made with the form toolkit always had: a hidden window of the
  // application itself, made first, so that the program's first top-level
  // window is its own rather than whatever else the desktop shows.
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "KvlApplication";
  RegisterClassExA(&wc);  // fails harmlessly when a second backend registers it again
  application_window_ =
      CreateWindowExA(WS_EX_TOOLWINDOW, "KvlApplication", platform::kApplicationTitle, WS_POPUP, 0,
                      0, 0, 0, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

Win32Backend::~Win32Backend() {
  if (application_window_ != nullptr) DestroyWindow(application_window_);
}

void Win32Backend::UpdateApplicationTitle(const Form& form) {
  const std::string& title = form.App().title;
  if (application_window_ != nullptr && !title.empty()) {
    SetWindowTextA(application_window_, title.c_str());
  }
}

HWND Win32Backend::WindowOf(const Control& control) {
  WindowPeer* peer = WindowPeer::Of(control);
  return peer != nullptr ? peer->Window() : nullptr;
}

HWND Win32Backend::BrowseButtonOf(const DirectoryEdit& edit) {
  auto* peer = dynamic_cast<DirectoryEditPeer*>(WindowPeer::Of(edit));
  return peer != nullptr ? peer->BrowseButton() : nullptr;
}

int Win32Backend::IdOf(const Control& control) {
  WindowPeer* peer = WindowPeer::Of(control);
  return peer != nullptr ? peer->Id() : 0;
}

void Win32Backend::Realise(Form& form) {
  UpdateApplicationTitle(form);
  if (WindowPeer::Of(form) != nullptr) return;
  form.Realign();
  // A form is owned by the form that is active when it is made (the wizard by
  // the backdrop), so that it stays in front of it.
  HWND owner = GetActiveWindow();
  if (owner == nullptr || WindowPeer::FromWindow(owner) == nullptr) {
    owner = main_form_ != nullptr ? WindowOf(*main_form_) : nullptr;
  }
  auto peer = std::make_unique<FormPeer>(form, *this);
  FormPeer* raw = peer.get();
  form.SetPeer(std::move(peer));
  raw->Create(owner, false);
  raw->SetDpi(platform::WindowDpi(raw->Window(), dpi_));
  int next_id = 100;
  CreateChildren(*this, form, raw->Window(), next_id);
  raw->StateChanged();
  CenterOnScreen(form, raw->Window());
  for (std::size_t i = 0; i < form.timers.size(); ++i) {
    if (form.timers[i] != nullptr) {
      SetTimer(raw->Window(), i + 1, static_cast<UINT>(std::max(form.timers[i]->interval_ms, 1)),
               nullptr);
    }
  }
}

void Win32Backend::CenterOnScreen(Form& form, HWND window) {
  WindowPeer* peer = WindowPeer::FromWindow(window);
  int dpi = peer != nullptr ? peer->Dpi() : dpi_;
  auto scale = [dpi](int value) { return MulDiv(value, dpi, 96); };
  Rect client = form.ClientRect();
  RECT frame{0, 0, scale(client.width), scale(client.height)};
  AdjustFrame(frame, window, dpi);
  int width = frame.right - frame.left;
  int height = frame.bottom - frame.top;
  int x = scale(form.Bounds().left);
  int y = scale(form.Bounds().top);
  if (form.position == Position::ScreenCenter) {
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    x = work.left + (work.right - work.left - width) / 2;
    y = work.top + (work.bottom - work.top - height) / 2;
  }
  SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Backend::Dispatch(MSG& message) {
  HWND root = message.hwnd != nullptr ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
  FormPeer* form = root != nullptr ? FormPeer::FromWindow(root) : nullptr;
  if (form != nullptr && IsDialogMessageA(root, &message)) {
    return;  // Tab, arrows, Enter and mnemonics
  }
  TranslateMessage(&message);
  DispatchMessageA(&message);
}

template <typename Done>
bool Win32Backend::Pump(Done done) {
  MSG message;
  while (!done()) {
    BOOL got = GetMessageA(&message, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(message.wParam));  // for the loop outside this one
      return false;
    }
    if (got < 0) return false;
    Dispatch(message);
  }
  return true;
}

ModalResult Win32Backend::ShowModal(Form& form) {
  Realise(form);
  HWND window = WindowOf(form);
  if (window == nullptr || form.Showing()) return ModalResult::None;
  form.ClearCloseRequest();

  // Every other window of the program is disabled while the form is up.
  DisabledWindows disabled{window, {}};
  EnumThreadWindows(GetCurrentThreadId(), DisableOne, reinterpret_cast<LPARAM>(&disabled));
  form.SetShowing(true);
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  UpdateWindow(window);

  modal_.push_back(&form);
  Pump([&form] { return form.CloseRequested(); });
  modal_.erase(std::find(modal_.begin(), modal_.end(), &form));

  for (auto it = disabled.windows.rbegin(); it != disabled.windows.rend(); ++it) {
    if (IsWindow(*it)) EnableWindow(*it, TRUE);
  }
  if (IsWindow(window)) ShowWindow(window, SW_HIDE);
  form.SetShowing(false);
  return form.CloseRequested() ? ModalResult::Cancel : ModalResult::None;
}

void Win32Backend::Show(Form& form) {
  Realise(form);
  HWND window = WindowOf(form);
  if (window == nullptr) return;
  form.ClearCloseRequest();
  form.SetShowing(true);
  ShowWindow(window, form.maximized ? SW_SHOWMAXIMIZED : SW_SHOW);
  UpdateWindow(window);
}

void Win32Backend::Close(Form& form) {
  HWND window = WindowOf(form);
  if (window == nullptr) return;
  // A loop that shows the form sees the request once it wakes; a form that no
  // loop holds (shown modeless, or not shown yet) is hidden at once.
  bool held = &form == main_form_ || std::find(modal_.begin(), modal_.end(), &form) != modal_.end();
  if (held) {
    PostMessageA(window, WM_NULL, 0, 0);
    return;
  }
  ShowWindow(window, SW_HIDE);
  form.SetShowing(false);
}

void Win32Backend::RunMessageLoop(Form& main_form) {
  main_form_ = &main_form;
  Show(main_form);
  Pump([&main_form] { return main_form.CloseRequested(); });
  if (HWND window = WindowOf(main_form)) ShowWindow(window, SW_HIDE);
  main_form.SetShowing(false);
  main_form_ = nullptr;
}

void Win32Backend::ProcessMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    Dispatch(message);
  }
}

}  // namespace ui::win32

/*
 * Puts up real windows and answers real message boxes so that the caller can observe both. A probe
 * window counts its private messages through a pointer to its object's counter, and a posted one
 * counts only once the creating thread dispatches it. MessageBoxAnswerer polls the windows of the
 * thread that constructed it, records the first visible dialog and then posts a click to it. It
 * must therefore be constructed on the thread that will open the box, before the call that blocks
 * there. The result is read only after the polling thread has been joined.
 */
#include "platform/win32/desktop_probe.h"

#include <chrono>
#include <thread>

#include "platform/win32/windows_api.h"

namespace platform {

namespace {

constexpr const char* kProbeClass = "KvlProbeWindow";
constexpr UINT kProbeMessage = WM_APP + 17;

// The window keeps a pointer to its counter in its user data.
LRESULT CALLBACK ProbeProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kProbeMessage) {
    // The user data is zero until the constructor has stored the pointer, so a message that comes
    // earlier is dropped uncounted.
    if (auto* received = reinterpret_cast<int*>(GetWindowLongPtrA(window, GWLP_USERDATA)))
      ++*received;
    return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

void RegisterProbeClass() {
  // The static runs the registration once per process; a class name that is already registered
  // cannot be registered again.
  static const bool registered = [] {
    WNDCLASSA window_class = {};
    window_class.lpfnWndProc = ProbeProcedure;
    window_class.hInstance = GetModuleHandleA(nullptr);
    window_class.lpszClassName = kProbeClass;
    window_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
    return RegisterClassA(&window_class) != 0;
  }();
  (void)registered;
}

}  // namespace

ProbeWindow::ProbeWindow(const std::string& title) {
  RegisterProbeClass();
  HWND window = CreateWindowExA(0, kProbeClass, title.c_str(), WS_OVERLAPPEDWINDOW, 10, 10, 200,
                                100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  // The window now holds the address of received_, so the object must stay where it is for as long
  // as the window lives.
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&received_));
  ShowWindow(window, SW_SHOWNOACTIVATE);
  window_ = window;
}

// Windows lets only the thread that created a window destroy it, so the object must end on that
// thread.
ProbeWindow::~ProbeWindow() { DestroyWindow(static_cast<HWND>(window_)); }

void ProbeWindow::BringToTop() {
  SetWindowPos(static_cast<HWND>(window_), HWND_TOP, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void ProbeWindow::PostProbeMessage() {
  PostMessageA(static_cast<HWND>(window_), kProbeMessage, 0, 0);
}

void PostQuitToThisThread(int exit_code) { PostQuitMessage(exit_code); }

std::optional<int> TakeQuitMessage() {
  MSG message;
  if (PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
    return static_cast<int>(message.wParam);
  return std::nullopt;
}

struct MessageBoxAnswerer::Watcher {
  // Initialized while the answerer is being constructed, so this is the constructing thread's id
  // and not that of the polling thread.
  DWORD thread_id = GetCurrentThreadId();
  int button_id = IDOK;
  std::optional<SeenBox> seen;
  std::thread thread;

  static BOOL CALLBACK FindBox(HWND window, LPARAM found) {
    char class_name[16] = {};
    GetClassNameA(window, class_name, sizeof class_name);
    // #32770 is the system's dialog class. Returning TRUE goes on to the next window, FALSE ends
    // the enumeration.
    if (std::string(class_name) != "#32770" || !IsWindowVisible(window)) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }

  static BOOL CALLBACK FindIcon(HWND child, LPARAM has_icon) {
    char class_name[16] = {};
    GetClassNameA(child, class_name, sizeof class_name);
    const LONG style = GetWindowLongA(child, GWL_STYLE);
    // A box without an icon may still hold an empty icon control.
    if (std::string(class_name) == "Static" && (style & SS_TYPEMASK) == SS_ICON &&
        IsWindowVisible(child) && SendMessageA(child, STM_GETICON, 0, 0) != 0) {
      *reinterpret_cast<bool*>(has_icon) = true;
      return FALSE;
    }
    return TRUE;
  }

  void Run() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      HWND box = nullptr;
      EnumThreadWindows(thread_id, FindBox, reinterpret_cast<LPARAM>(&box));
      if (box != nullptr) {
        seen = Describe(box);
        // Posted only after the box is described, since the click closes it; posting also spares
        // this thread a wait for the box to handle it.
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(button_id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(box, button_id)));
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  static SeenBox Describe(HWND box) {
    SeenBox described;
    char text[1024] = {};
    GetWindowTextA(box, text, sizeof text);
    described.caption = text;
    // Cleared so that the caption cannot pass for the message text if the next call copies
    // nothing.
    text[0] = '\0';
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    described.text = text;
    EnumChildWindows(box, FindIcon, reinterpret_cast<LPARAM>(&described.has_icon));
    for (int id : {IDOK, IDCANCEL, IDYES, IDNO}) {
      HWND button = GetDlgItem(box, id);
      if (button != nullptr && IsWindowVisible(button)) described.buttons.push_back(id);
    }
    return described;
  }
};

MessageBoxAnswerer::MessageBoxAnswerer(int button_id) : watcher_(std::make_unique<Watcher>()) {
  watcher_->button_id = button_id;
  // The thread uses a plain pointer to the Watcher, which stays valid because the destructor joins
  // before the Watcher is freed.
  watcher_->thread = std::thread([watcher = watcher_.get()] { watcher->Run(); });
}

MessageBoxAnswerer::~MessageBoxAnswerer() {
  if (watcher_->thread.joinable()) watcher_->thread.join();
}

std::optional<SeenBox> MessageBoxAnswerer::Seen() {
  // Without a box this waits out the ten-second deadline; a second call finds nothing to join and
  // gives the same answer.
  if (watcher_->thread.joinable()) watcher_->thread.join();
  return watcher_->seen;
}

}  // namespace platform

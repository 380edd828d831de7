#include "platform/win32/win32_desktop.h"

#include "platform/win32/windows_api.h"

namespace platform {

std::uint32_t Win32Desktop::TickCount() { return GetTickCount(); }

void Win32Desktop::ProcessMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    if (router_ != nullptr) {
      router_(message);
    } else {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
}

void Win32Desktop::WaitForMessages(std::uint32_t milliseconds) {
  // MWMO_INPUTAVAILABLE: a message already in the queue ends the wait too,
  // not only one that arrives during it.
  MsgWaitForMultipleObjectsEx(0, nullptr, milliseconds, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

std::vector<std::string> Win32Desktop::TopLevelWindowTitles() {
  std::vector<std::string> titles;
  // The walk follows the live Z order; a bound keeps it finite should windows
  // be reordered under it.
  constexpr int kMostWindows = 100000;
  HWND window = FindWindowA(nullptr, nullptr);
  for (int count = 0; window != nullptr && count < kMostWindows; ++count) {
    char title[256] = {};
    GetWindowTextA(window, title, 255);
    titles.emplace_back(title);
    window = GetWindow(window, GW_HWNDNEXT);
  }
  return titles;
}

}  // namespace platform

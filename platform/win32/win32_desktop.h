// The desktop of the calling thread: GetTickCount, a PeekMessage loop, and the
// top-level windows walked with FindWindowA/GetWindow(GW_HWNDNEXT).
#pragma once

#include "platform/desktop.h"
#include "platform/win32/windows_api.h"

namespace platform {

class Win32Desktop : public Desktop {
 public:
  // Hands one message to its window. The window toolkit passes its own, which
  // gives its forms their keyboard handling (Tab, Enter, mnemonics such as
  // Alt+C) first; without one, messages are translated and dispatched.
  using MessageRouter = void (*)(MSG& message);

  explicit Win32Desktop(MessageRouter router = nullptr) : router_(router) {}

  std::uint32_t TickCount() override;
  // Routes every pending message. A WM_QUIT met on the way is posted again
  // and ends the loop, so that the message loop that owns it still sees it.
  void ProcessMessages() override;
  // MsgWaitForMultipleObjectsEx on no handles, for any input in the queue.
  void WaitForMessages(std::uint32_t milliseconds) override;
  std::vector<std::string> TopLevelWindowTitles() override;

 private:
  MessageRouter router_;
};

}  // namespace platform

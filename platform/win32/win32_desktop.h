// The desktop of the calling thread: GetTickCount, a PeekMessage loop, and the
// top-level windows walked with FindWindowA/GetWindow(GW_HWNDNEXT).
#pragma once

#include "platform/desktop.h"

namespace platform {

class Win32Desktop : public Desktop {
 public:
  std::uint32_t TickCount() override;
  // Dispatches every pending message. A WM_QUIT met on the way is posted again
  // and ends the loop, so that the message loop that owns it still sees it.
  void ProcessMessages() override;
  std::vector<std::string> TopLevelWindowTitles() override;
};

}  // namespace platform

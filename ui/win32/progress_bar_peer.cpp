/*
 * Mirrors a progress bar control onto a system progress window: the range is set once after
 * creation, the position with later state changes.
 */
#include "ui/win32/progress_bar_peer.h"

#include <commctrl.h>

namespace ui::win32 {

CreateArgs ProgressBarPeer::Describe() {
  CreateArgs args;
  args.window_class = PROGRESS_CLASSA;
  args.style = bar_.smooth ? PBS_SMOOTH : 0;
  args.text = bar_.Caption();
  return args;
}

void ProgressBarPeer::AfterCreate(HWND) { SendMessageA(window_, PBM_SETRANGE32, 0, 100); }

void ProgressBarPeer::PushOwnState() {
  int position = bar_.Position();
  // An unchanged position is not sent again.
  if (SendMessageA(window_, PBM_GETPOS, 0, 0) != position) {
    SendMessageA(window_, PBM_SETPOS, static_cast<WPARAM>(position), 0);
  }
}

}  // namespace ui::win32

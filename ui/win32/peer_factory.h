// Which peer a control gets: the one place that looks at the control's class.
// Internal to the Win32 backend.
#pragma once

#include <memory>

#include "ui/win32/window_peer.h"

namespace ui::win32 {

// The peer for a control that is not a form (forms get a FormPeer).
std::unique_ptr<WindowPeer> MakeControlPeer(Control& control, Win32Backend& backend, int id);

}  // namespace ui::win32

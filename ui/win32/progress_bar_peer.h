// A progress bar of the common controls, 0 to 100. Internal to the Win32
// backend.
#pragma once

#include "ui/win32/window_peer.h"

namespace ui::win32 {

class ProgressBarPeer : public WindowPeer {
 public:
  ProgressBarPeer(ProgressBar& bar, Win32Backend& backend, int id)
      : WindowPeer(bar, backend, id), bar_(bar) {}

 protected:
  CreateArgs Describe() override;
  void AfterCreate(HWND parent) override;
  void PushOwnState() override;

 private:
  ProgressBar& bar_;
};

}  // namespace ui::win32

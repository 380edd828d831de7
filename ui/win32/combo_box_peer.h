// A drop-down list of the system's combo box class. Internal to the Win32
// backend.
#pragma once

#include <string>
#include <vector>

#include "ui/win32/window_peer.h"

namespace ui::win32 {

class ComboBoxPeer : public WindowPeer {
 public:
  ComboBoxPeer(ComboBox& box, Win32Backend& backend, int id)
      : WindowPeer(box, backend, id), box_(box) {}

 protected:
  CreateArgs Describe() override;
  void PushOwnState() override;
  // The window's height includes its dropped-down list.
  void AdjustBounds(RECT& rect) override;
  bool StandsOnParent() const override { return true; }
  void OnCommand(WORD code, HWND from) override;

 private:
  ComboBox& box_;
  std::vector<std::string> shown_items_;
};

}  // namespace ui::win32

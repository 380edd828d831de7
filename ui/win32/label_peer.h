// A label: an owner-drawn static that paints its caption (and a shadow label's
// shadow) on its parent's background, sized to its text when it sizes itself.
// Internal to the Win32 backend.
#pragma once

#include "ui/win32/window_peer.h"

namespace ui::win32 {

class LabelPeer : public WindowPeer {
 public:
  LabelPeer(Label& label, Win32Backend& backend, int id)
      : WindowPeer(label, backend, id),
        label_(label),
        shadow_(dynamic_cast<ShadowLabel*>(&label)) {}

 protected:
  CreateArgs Describe() override;
  void AdjustBounds(RECT& rect) override;
  bool RedrawnOnEveryChange() const override { return true; }
  bool InheritsBackground() const override;
  bool StandsOnParent() const override { return true; }
  bool OnDrawItem(const DRAWITEMSTRUCT& item) override;

 private:
  SIZE Measure();

  Label& label_;
  const ShadowLabel* shadow_;  // null for a label without one
};

}  // namespace ui::win32

#include "ui/win32/peer_factory.h"

#include "ui/win32/button_peers.h"
#include "ui/win32/combo_box_peer.h"
#include "ui/win32/edit_peers.h"
#include "ui/win32/label_peer.h"
#include "ui/win32/painted_peers.h"
#include "ui/win32/progress_bar_peer.h"

namespace ui::win32 {
namespace {

// A peer of type P when control is a C.
template <typename C, typename P>
std::unique_ptr<WindowPeer> PeerIf(Control& control, Win32Backend& backend, int id) {
  auto* of_kind = dynamic_cast<C*>(&control);
  return of_kind != nullptr ? std::make_unique<P>(*of_kind, backend, id) : nullptr;
}

}  // namespace

std::unique_ptr<WindowPeer> MakeControlPeer(Control& control, Win32Backend& backend, int id) {
  using Make = std::unique_ptr<WindowPeer> (*)(Control&, Win32Backend&, int);
  // Every kind is a direct kind of control; a shadow label gets a label's peer.
  static constexpr Make kKinds[] = {
      PeerIf<Panel, PanelPeer>,
      PeerIf<GroupBox, GroupBoxPeer>,
      PeerIf<Label, LabelPeer>,
      PeerIf<Bevel, BevelPeer>,
      PeerIf<Button, ButtonPeer>,
      PeerIf<CheckBox, CheckBoxPeer>,
      PeerIf<RadioButton, RadioButtonPeer>,
      PeerIf<ComboBox, ComboBoxPeer>,
      PeerIf<Image, ImagePeer>,
      PeerIf<RichEdit, RichEditPeer>,
      PeerIf<ProgressBar, ProgressBarPeer>,
      PeerIf<DirectoryEdit, DirectoryEditPeer>,
  };
  for (Make make : kKinds) {
    if (auto peer = make(control, backend, id)) return peer;
  }
  return std::make_unique<ContainerPeer>(control, backend, id);
}

}  // namespace ui::win32

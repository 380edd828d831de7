/*
 * Mirrors a combo box control's items and selection into a native drop-down list, and hands the
 * user's choice back. PushOwnState sends only what differs from the window, using shown_items_ as
 * its record of the list last sent; OnCommand calls it again after a choice.
 */
#include "ui/win32/combo_box_peer.h"

namespace ui::win32 {
namespace {

constexpr int kListedItems = 8;  // the dropped-down list shows this many before it scrolls

}  // namespace

CreateArgs ComboBoxPeer::Describe() {
  CreateArgs args;
  args.window_class = "ComboBox";
  args.style = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
  return args;
}

void ComboBoxPeer::PushOwnState() {
  if (shown_items_ != box_.Items()) {
    SendMessageA(window_, CB_RESETCONTENT, 0, 0);
    for (const std::string& item : box_.Items()) {
      SendMessageA(window_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    }
    shown_items_ = box_.Items();
  }
  // Checked after the refill, because CB_RESETCONTENT also clears the selection. An index of -1
  // leaves nothing selected.
  if (SendMessageA(window_, CB_GETCURSEL, 0, 0) != box_.ItemIndex()) {
    SendMessageA(window_, CB_SETCURSEL, static_cast<WPARAM>(box_.ItemIndex()), 0);
  }
}

void ComboBoxPeer::AdjustBounds(RECT& rect) { rect.bottom += Scale(kListedItems * 16); }

void ComboBoxPeer::OnCommand(WORD code, HWND) {
  if (code != CBN_SELCHANGE) return;
  const int chosen = static_cast<int>(SendMessageA(window_, CB_GETCURSEL, 0, 0));
  Guard([this, chosen] { box_.Select(chosen); });
  // Handlers run by Select may have destroyed the window. If it still exists, the list is brought
  // back in line with the index the control actually kept.
  if (window_ != nullptr) PushOwnState();
}

}  // namespace ui::win32

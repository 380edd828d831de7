// Measuring and painting a label.
#include "ui/win32/label_peer.h"

namespace ui::win32 {

CreateArgs LabelPeer::Describe() {
  CreateArgs args;
  args.window_class = "Static";
  args.style = SS_OWNERDRAW;
  args.text = label_.Caption();
  return args;
}

bool LabelPeer::InheritsBackground() const {
  // An opaque label in the plain button-face colour is treated like a transparent one.
  return label_.transparent || label_.Color() == kColorButtonFace;
}

SIZE LabelPeer::Measure() {
  std::string text = label_.Caption();
  // An empty caption is measured as one space, so the label keeps the height of a line.
  if (text.empty()) text = " ";
  WindowDc dc(window_);
  SelectedObject font(dc.Get(), CurrentFont());
  RECT rect{0, 0, 0, 0};
  DrawTextA(dc.Get(), text.c_str(), static_cast<int>(text.size()), &rect,
            DT_CALCRECT | DT_LEFT | DT_EXPANDTABS);
  // The shadow widens the label both ways: text of 40 by 13 with a scaled shadow of 2 gives 42 by
  // 15. High contrast keeps this room although OnDrawItem then draws no shadow.
  int shadow = shadow_ != nullptr ? Scale(shadow_->shadow_size) : 0;
  return SIZE{rect.right - rect.left + shadow, rect.bottom - rect.top + shadow};
}

void LabelPeer::AdjustBounds(RECT& rect) {
  if (!label_.auto_size) return;
  SIZE size = Measure();
  rect.right = rect.left + size.cx;
  rect.bottom = rect.top + size.cy;
}

bool LabelPeer::OnDrawItem(const DRAWITEMSTRUCT& item) {
  HDC dc = item.hDC;
  const RECT& area = item.rcItem;
  FillRect(dc, &area, BackgroundBrush());
  SelectedObject font(dc, CurrentFont());
  SetBkMode(dc, TRANSPARENT);
  const std::string& text = label_.Caption();
  const UINT flags = DT_LEFT | DT_TOP | DT_EXPANDTABS | DT_NOCLIP;
  RECT text_rect = area;
  // High contrast draws no shadow: the scheme's one text colour alone.
  if (shadow_ != nullptr && shadow_->shadow_size > 0 && !HighContrast()) {
    int offset = Scale(shadow_->shadow_size);
    RECT shadow_rect = area;
    // For a top-left shadow the text moves down and right instead of the shadow moving up and
    // left, so neither starts outside the area Measure allowed for.
    if (shadow_->shadow_position == ShadowLabel::ShadowPosition::TopLeft) {
      OffsetRect(&text_rect, offset, offset);
    } else {
      OffsetRect(&shadow_rect, offset, offset);
    }
    SetTextColor(dc, ToColorRef(shadow_->shadow_color));
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &shadow_rect, flags);
  }
  SetTextColor(
      dc, label_.Enabled() ? TextColorRef(label_.GetFont().color) : GetSysColor(COLOR_GRAYTEXT));
  // Drawn after the shadow so that the text lies on top where they overlap.
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &text_rect, flags);
  return true;
}

}  // namespace ui::win32

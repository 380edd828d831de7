// Measuring and painting a label.
#include "ui/win32/label_peer.h"

namespace ui::win32 {

WindowSpec LabelPeer::Describe() {
  WindowSpec spec;
  spec.window_class = "Static";
  spec.style = SS_OWNERDRAW;
  spec.text = label_.Caption();
  return spec;
}

bool LabelPeer::InheritsBackground() const {
  return label_.transparent || label_.Color() == kColorButtonFace;
}

SIZE LabelPeer::Measure() {
  std::string text = label_.Caption();
  if (text.empty()) text = " ";
  HDC dc = GetDC(window_);
  HGDIOBJ old = SelectObject(dc, CurrentFont());
  RECT rect{0, 0, 0, 0};
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &rect,
            DT_CALCRECT | DT_LEFT | DT_EXPANDTABS);
  SelectObject(dc, old);
  ReleaseDC(window_, dc);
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
  HGDIOBJ old = SelectObject(dc, CurrentFont());
  SetBkMode(dc, TRANSPARENT);
  const std::string& text = label_.Caption();
  const UINT flags = DT_LEFT | DT_TOP | DT_EXPANDTABS | DT_NOCLIP;
  RECT text_rect = area;
  if (shadow_ != nullptr && shadow_->shadow_size > 0) {
    int offset = Scale(shadow_->shadow_size);
    RECT shadow_rect = area;
    if (shadow_->shadow_position == ShadowLabel::ShadowPosition::TopLeft) {
      OffsetRect(&text_rect, offset, offset);
    } else {
      OffsetRect(&shadow_rect, offset, offset);
    }
    SetTextColor(dc, ToColorRef(shadow_->shadow_color));
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &shadow_rect, flags);
  }
  SetTextColor(dc,
               label_.Enabled() ? ToColorRef(label_.GetFont().color) : GetSysColor(COLOR_GRAYTEXT));
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &text_rect, flags);
  SelectObject(dc, old);
  return true;
}

}  // namespace ui::win32

// The state half of the form toolkit: what every control holds and how it
// changes. Nothing here knows whether a window mirrors the control; a change of
// state is announced to the peer, if there is one, through Changed().
#include "ui/ui.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace ui {

// ---- Control ----------------------------------------------------------------

Control::Control(Control* parent, std::string name) : parent_(parent), name_(std::move(name)) {
  if (parent_ != nullptr) parent_->children_.push_back(this);
}

Control::~Control() {
  // The window goes first: it may still talk to this control while it closes.
  peer_.reset();
  if (Form* form = OwnerForm(); form != nullptr && form->focused_ == this) {
    form->focused_ = nullptr;
  }
  // Members of a form die in any order, so a parent may go before its children
  // and a child before its parent: neither keeps a pointer to the dead one.
  for (Control* child : children_) child->parent_ = nullptr;
  if (parent_ != nullptr) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
}

void Control::SetCaption(const std::string& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  Changed();
}

void Control::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Changed();
}

void Control::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  Changed();
  // An aligned control that comes or goes moves its aligned siblings.
  if (align_ != Align::None && parent_ != nullptr) parent_->Realign();
}

void Control::SetBounds(const Rect& bounds) {
  bounds_ = bounds;
  Changed();
  Realign();
}

void Control::SetAlign(Align align) {
  align_ = align;
  if (parent_ != nullptr) {
    parent_->Realign();
  } else {
    Changed();
  }
}

const Font& Control::GetFont() const {
  if (font_set_ || parent_ == nullptr) return font_;
  return parent_->GetFont();
}

void Control::SetFont(const Font& font) {
  font_ = font;
  font_set_ = true;
  Changed();
  FontInherited();
}

void Control::FontInherited() {
  for (Control* child : children_) {
    if (!child->font_set_) {
      child->Changed();
      child->FontInherited();
    }
  }
}

void Control::SetColor(unsigned color) {
  color_ = color;
  Changed();
}

void Control::SetTabOrder(int order) {
  tab_order_ = order;
  Changed();
}

Form* Control::OwnerForm() {
  Control* top = this;
  while (top->parent_ != nullptr) top = top->parent_;
  return dynamic_cast<Form*>(top);
}

void Control::SetFocus() {
  if (!enabled_ || !visible_) return;
  if (Form* form = OwnerForm()) form->focused_ = this;
  if (peer_) peer_->Focus();
}

bool Control::Focused() const {
  const Control* top = this;
  while (top->parent_ != nullptr) top = top->parent_;
  const auto* form = dynamic_cast<const Form*>(top);
  return form != nullptr && form->focused_ == this;
}

void Control::Repaint() {
  if (peer_) peer_->Repaint();
}

void Control::SetPeer(std::unique_ptr<Peer> peer) { peer_ = std::move(peer); }

void Control::Changed() {
  if (peer_) peer_->StateChanged();
}

Rect Control::ClientRect() const { return Rect{0, 0, bounds_.width, bounds_.height}; }

void Control::Realign() {
  Rect free = ClientRect();
  // Among the controls aligned to one edge, the one designed nearer to that
  // edge stands nearer to it; on a tie the one created first does.
  auto aligned = [this](Align align) {
    std::vector<Control*> list;
    for (Control* child : children_) {
      if (child->align_ == align && child->visible_) list.push_back(child);
    }
    return list;
  };
  auto place = [](Control* child, const Rect& bounds) {
    child->bounds_ = bounds;
    child->Changed();
    child->Realign();
  };

  auto tops = aligned(Align::Top);
  std::stable_sort(tops.begin(), tops.end(),
                   [](Control* a, Control* b) { return a->bounds_.top < b->bounds_.top; });
  for (Control* child : tops) {
    int height = std::min(child->bounds_.height, std::max(free.height, 0));
    place(child, Rect{free.left, free.top, free.width, height});
    free.top += height;
    free.height -= height;
  }

  auto bottoms = aligned(Align::Bottom);
  std::stable_sort(bottoms.begin(), bottoms.end(), [](Control* a, Control* b) {
    return a->bounds_.top + a->bounds_.height > b->bounds_.top + b->bounds_.height;
  });
  for (Control* child : bottoms) {
    int height = std::min(child->bounds_.height, std::max(free.height, 0));
    free.height -= height;
    place(child, Rect{free.left, free.top + free.height, free.width, height});
  }

  auto lefts = aligned(Align::Left);
  std::stable_sort(lefts.begin(), lefts.end(),
                   [](Control* a, Control* b) { return a->bounds_.left < b->bounds_.left; });
  for (Control* child : lefts) {
    int width = std::min(child->bounds_.width, std::max(free.width, 0));
    place(child, Rect{free.left, free.top, width, free.height});
    free.left += width;
    free.width -= width;
  }

  // Hidden client-aligned controls are placed too: a page that is shown later
  // must already fill the free area.
  for (Control* child : children_) {
    if (child->align_ == Align::Client) {
      place(child, Rect{free.left, free.top, std::max(free.width, 0), std::max(free.height, 0)});
    }
  }
  // Controls that are not aligned keep their bounds but still lay out their own
  // children.
  for (Control* child : children_) {
    if (child->align_ == Align::None) child->Realign();
  }
}

Rect Panel::ClientRect() const {
  Rect rect = Control::ClientRect();
  int inset = 0;
  if (bevel_outer != BevelStyle::None) inset += bevel_width;
  if (bevel_inner != BevelStyle::None) inset += bevel_width;
  rect.left += inset;
  rect.top += inset;
  rect.width = std::max(rect.width - 2 * inset, 0);
  rect.height = std::max(rect.height - 2 * inset, 0);
  return rect;
}

// ---- Buttons ----------------------------------------------------------------

void Button::Click() {
  if (!Enabled() || !Visible()) return;
  if (on_click) on_click();
}

void CheckBox::SetChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  Changed();
}

void CheckBox::Click() {
  if (!Enabled() || !Visible()) return;
  SetChecked(!checked_);
  if (on_click) on_click();
}

void RadioButton::SetChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  if (checked && Parent() != nullptr) {
    for (Control* sibling : Parent()->Children()) {
      auto* radio = dynamic_cast<RadioButton*>(sibling);
      if (radio != nullptr && radio != this) radio->SetChecked(false);
    }
  }
  Changed();
}

void RadioButton::Click() {
  if (!Enabled() || !Visible() || checked_) return;
  SetChecked(true);
  if (on_click) on_click();
}

bool RadioButton::IsGroupTabStop() const {
  if (checked_) return true;
  if (!Enabled() || !Visible()) return false;
  if (Parent() == nullptr) return true;
  // "First" as the keyboard walks the group: by tab order where one is set,
  // else by creation order, as a backend orders the windows.
  const auto& siblings = Parent()->Children();
  const auto key = [&siblings](const Control* control, std::size_t index) {
    return std::make_pair(control->TabOrder() >= 0 ? control->TabOrder() : static_cast<int>(index),
                          index);
  };
  std::pair<int, std::size_t> own{}, first{};
  bool any = false;
  for (std::size_t i = 0; i < siblings.size(); ++i) {
    const auto* radio = dynamic_cast<const RadioButton*>(siblings[i]);
    if (radio == nullptr) continue;
    if (radio->Checked()) return false;
    if (radio == this) own = key(radio, i);
    if (!radio->Enabled() || !radio->Visible()) continue;
    if (!any || key(radio, i) < first) first = key(radio, i);
    any = true;
  }
  return own == first;
}

// ---- ComboBox -------------------------------------------------------------------

void ComboBox::SetItems(std::vector<std::string> items) {
  const std::string chosen = item_index_ >= 0 ? items_[item_index_] : std::string();
  items_ = std::move(items);
  item_index_ = -1;
  for (std::size_t i = 0; i < items_.size() && !chosen.empty(); ++i) {
    if (items_[i] == chosen) item_index_ = static_cast<int>(i);
  }
  Changed();
}

void ComboBox::SetItemIndex(int index) {
  if (index < 0 || index >= static_cast<int>(items_.size())) index = -1;
  if (index == item_index_) return;
  item_index_ = index;
  Changed();
}

void ComboBox::Select(int index) {
  if (!Enabled() || !Visible()) return;
  const int before = item_index_;
  SetItemIndex(index);
  if (item_index_ != before && on_change) on_change();
}

// ---- RichEdit, ProgressBar, DirectoryEdit -------------------------------------

void RichEdit::SetDocument(std::string bytes) {
  text_ = std::move(bytes);
  is_rtf_ = text_.compare(0, 5, "{\\rtf") == 0;
  Changed();
}

void ProgressBar::SetPosition(int position) {
  position = std::clamp(position, 0, 100);
  if (position == position_) return;
  position_ = position;
  Changed();
}

void DirectoryEdit::DialogClosed(std::string name, bool action) {
  if (on_after_dialog) on_after_dialog(name, action);
  if (action) SetText(name);
}

// ---- Form, Application ------------------------------------------------------

Form::Form(Application& app, std::string name) : Control(nullptr, std::move(name)), app_(app) {}

Form::~Form() {
  // Take the window down while the form's own members still exist.
  SetPeer(nullptr);
}

Rect Form::ClientRect() const {
  if (client_width > 0 && client_height > 0) return Rect{0, 0, client_width, client_height};
  return Control::ClientRect();
}

ModalResult Form::ShowModal() {
  Backend* backend = app_.GetBackend();
  if (backend == nullptr) return ModalResult::None;
  return backend->ShowModal(*this);
}

void Form::Show() {
  if (Backend* backend = app_.GetBackend()) backend->Show(*this);
}

void Form::Close() {
  close_requested_ = true;
  if (Backend* backend = app_.GetBackend()) backend->Close(*this);
}

void Form::RequestClose() {
  if (on_close_query) {
    on_close_query();
  } else {
    Close();
  }
}

Application::Application(Backend* backend, platform::Dialogs& dialogs)
    : backend_(backend), dialogs_(dialogs) {}

void Application::Run(Form& main_form) {
  if (backend_ != nullptr) {
    backend_->RunMessageLoop(main_form);
    return;
  }
  if (main_form.on_activate) main_form.on_activate();
}

void Application::ProcessMessages() {
  if (backend_ != nullptr) backend_->ProcessMessages();
}

void Application::ShowException(const std::exception& error) {
  dialogs_.Show(platform::DialogKind::Failure, error.what(), platform::DialogButtons::Ok);
}

}  // namespace ui

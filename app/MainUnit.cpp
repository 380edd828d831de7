#include "app/MainUnit.h"

namespace app {

TfrmMain::TfrmMain(ui::Application& application)
    : ui::Form(application, "frmMain"), lblTitle(this, "lblTitle") {
  SetCaption("KVL Installer");  // the window has no border, so this is never seen
  border = ui::BorderStyle::None;
  maximized = true;
  SetColor(ui::kColorNavy);

  ui::Font title_font;
  title_font.name = "Tahoma";
  title_font.height = 51;
  title_font.italic = true;
  title_font.color = ui::kColorDesktop;
  lblTitle.SetFont(title_font);
  lblTitle.SetBounds({16, 12, 0, 0});
  lblTitle.auto_size = true;
  lblTitle.shadow_position = ui::ShadowLabel::ShadowPosition::TopLeft;
  lblTitle.shadow_size = 1;
  lblTitle.shadow_color = ui::kColorHighlight;
  lblTitle.SetColor(ui::kColorNavy);

  on_activate = [this] { FormActivate(); };
}

void TfrmMain::FormActivate() {
  // Activation comes again after every box the wizard shows; only the first
  // one runs the wizard.
  if (wizard_shown_) return;
  wizard_shown_ = true;
  if (wizard_ != nullptr) wizard_->ShowModal();
  Close();
}

}  // namespace app

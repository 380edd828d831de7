// MainUnit: the backdrop window, the program's main window. It covers the
// screen in navy behind the wizard, shows the product title, shows the wizard
// the first time it becomes active and closes itself, ending the program, when
// the wizard has gone.
#pragma once

#include "ui/ui.h"

namespace app {

class TfrmMain : public ui::Form {
 public:
  explicit TfrmMain(ui::Application& application);

  // The wizard this window shows when it first becomes active.
  void SetWizard(ui::Form* wizard) { wizard_ = wizard; }

  void FormActivate();

  ui::ShadowLabel lblTitle;

 private:
  ui::Form* wizard_ = nullptr;
  bool wizard_shown_ = false;
};

}  // namespace app

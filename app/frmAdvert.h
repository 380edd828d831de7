// frmAdvert: the information dialog, which shows the information text before
// the wizard comes up.
#pragma once

#include "ui/ui.h"

namespace app {

class TfrmShowAdvert : public ui::Form {
 public:
  explicit TfrmShowAdvert(ui::Application& application);

  void btnCloseClick();

  ui::Panel Panel1;
  ui::RichEdit rtfAd;
  ui::Panel pnlButtons;
  ui::Button btnClose;
};

}  // namespace app

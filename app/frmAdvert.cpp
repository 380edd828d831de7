/*
 * Lays out a fixed dialog of 550 by 365 with a read-only text box on a panel and a strip with the
 * OK button below it, which closes the form. The constructor sets no text in rtfAd.
 */
#include "app/frmAdvert.h"

namespace app {

TfrmShowAdvert::TfrmShowAdvert(ui::Application& application)
    : ui::Form(application, "frmShowAdvert"),
      Panel1(this, "Panel1"),
      rtfAd(&Panel1, "rtfAd"),
      pnlButtons(this, "pnlButtons"),
      btnClose(&pnlButtons, "btnClose") {
  SetCaption("Additional Information");
  border = ui::BorderStyle::Dialog;
  position = ui::Position::ScreenCenter;
  client_width = 550;
  client_height = 365;
  SetBounds({0, 0, 550, 365});

  Panel1.bevel_width = 2;
  Panel1.SetBounds({4, 4, 545, 313});

  ui::Font text_font;
  text_font.name = "Tahoma";
  text_font.height = 11;
  rtfAd.SetFont(text_font);
  rtfAd.SetColor(ui::kColorYellow);
  rtfAd.read_only = true;
  rtfAd.vertical_scroll = true;
  rtfAd.SetBounds({8, 8, 529, 297});

  // The strip's top is 365 - 41 = 324, which has to change together with the form's height.
  pnlButtons.SetBounds({0, 365 - 41, 550, 41});
  pnlButtons.SetAlign(ui::Align::Bottom);
  btnClose.SetCaption("OK");
  btnClose.SetBounds({248, 8, 75, 25});
  btnClose.SetTabOrder(0);
  // The handler captures this form, which owns the button, so the form must stay at its address.
  btnClose.on_click = [this] { btnCloseClick(); };
}

void TfrmShowAdvert::btnCloseClick() { Close(); }

}  // namespace app

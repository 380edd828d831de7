/*
 * Builds the uninstall window and drives its bar. The uninstall gets the nested progress sink
 * through Progress(), and that sink refers back to the form, so it may be used only while the form
 * exists.
 */
#include "app/frmUninstall.h"

namespace app {

TfrmUninstall::TfrmUninstall(ui::Application& application, const std::string& title)
    : ui::Form(application, "frmUninstall"),
      lblRemoving(this, "lblRemoving"),
      pbUninstall(this, "pbUninstall") {
  SetCaption("Uninstall " + title);
  border = ui::BorderStyle::Dialog;
  position = ui::Position::ScreenCenter;
  system_menu = false;  // the walk cannot be stopped half-way
  client_width = 400;
  client_height = 90;
  SetBounds({0, 0, 400, 90});

  ui::Font font;
  font.name = "Tahoma";
  font.height = 13;
  font.charset = ui::kRussianCharset;
  SetFont(font);
  lblRemoving.SetCaption("Removing " + title);
  lblRemoving.SetBounds({16, 16, 0, 0});
  pbUninstall.smooth = true;
  pbUninstall.SetBounds({16, 44, 368, 19});
  pbUninstall.SetPosition(0);
}

void TfrmUninstall::BarProgress::SetPosition(int percent) {
  form_.pbUninstall.SetPosition(percent);
  form_.pbUninstall.Repaint();
  // Pending messages are handled here, in the middle of the uninstall, so handlers can run between
  // two of its steps.
  form_.App().ProcessMessages();
}

}  // namespace app

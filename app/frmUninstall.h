// frmUninstall: the small window of the uninstall mode. It names what is being
// removed and moves its bar as the uninstall walks the installation's record.
#pragma once

#include <string>

#include "archive/progress.h"
#include "ui/ui.h"

namespace app {

class TfrmUninstall : public ui::Form {
 public:
  TfrmUninstall(ui::Application& application, const std::string& title);

  // The bar as the uninstall moves it: each step repaints it and lets the
  // window process its messages.
  archive::ProgressSink& Progress() { return progress_; }

  ui::Label lblRemoving;
  ui::ProgressBar pbUninstall;

 private:
  class BarProgress : public archive::ProgressSink {
   public:
    explicit BarProgress(TfrmUninstall& form) : form_(form) {}
    void SetPosition(int percent) override;

   private:
    TfrmUninstall& form_;
  };
  BarProgress progress_{*this};
};

}  // namespace app

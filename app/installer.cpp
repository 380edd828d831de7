#include "app/installer.h"

#include "app/InstWizardForm.h"
#include "app/MainUnit.h"

namespace app {

int RunInstaller(ui::Application& application, const AppServices& services) {
  application.title = platform::kApplicationTitle;
  // The backdrop is created first: it is the main window, and the wizard's
  // creation writes its title label.
  TfrmMain frmMain(application);
  Tfrm_wizard frm_wizard(application, services, frmMain);
  if (frm_wizard.FormCreate() == Tfrm_wizard::Creation::EndProgram) return 0;
  frmMain.SetWizard(&frm_wizard);
  application.Run(frmMain);
  return 0;
}

}  // namespace app

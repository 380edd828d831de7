// The program: its start, its two windows and its end.
#pragma once

#include "app/app_services.h"
#include "ui/ui.h"

namespace app {

// Sets the application title "KVL Installer", creates the backdrop window and
// the wizard (whose creation may end the program at once: the licence file is
// missing), runs the message loop until the backdrop window closes and returns
// the exit code, 0 on every way of ending.
int RunInstaller(ui::Application& application, const AppServices& services);

}  // namespace app

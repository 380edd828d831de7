// Message boxes through MessageBoxA, owned by the thread's active window:
//   Plain       caption "KVL Installer", no icon
//   Error       caption "Error", error icon
//   Information caption "Information", information icon
//   Confirm     caption "Confirm", question icon
//   Failure     caption "KVL Installer", error icon
// with the buttons asked for; IDOK, IDCANCEL, IDYES and IDNO map to their
// answers, anything else (the box could not be shown) to Closed.
#pragma once

#include "platform/dialogs.h"

namespace platform {

class Win32Dialogs : public BoxesOnly {
 public:
  DialogAnswer Show(DialogKind kind, const std::string& text, DialogButtons buttons) override;
};

}  // namespace platform

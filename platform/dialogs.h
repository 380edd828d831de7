// Modal message boxes. Three kinds reach the user: a plain box (caption
// "KVL Installer", no icon, one "OK"), a typed message dialog (titled and
// iconed after its kind, with the buttons its caller names), and the error box
// for a failure that no handler caught (caption "KVL Installer", error icon, "OK").
#pragma once

#include <string>

namespace platform {

enum class DialogKind {
  Plain,        // caption "KVL Installer", no icon
  Error,        // title "Error", error icon
  Information,  // title "Information", information icon
  Confirm,      // title "Confirm", question icon
  Failure,      // caption "KVL Installer", error icon: an uncaught failure
};

enum class DialogButtons { Ok, OkCancel, YesNo };

// Closed: the box was closed without pressing one of its buttons.
enum class DialogAnswer { Ok, Cancel, Yes, No, Closed };

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual DialogAnswer Show(DialogKind kind, const std::string& text, DialogButtons buttons) = 0;
};

// The caption of plain boxes and of the failure box.
inline constexpr const char* kApplicationTitle = "KVL Installer";

}  // namespace platform

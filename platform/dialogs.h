// Modal message boxes. Three kinds reach the user: a plain box (caption
// "KVL Installer", no icon, one "OK"), a typed message dialog (titled and
// iconed after its kind, with the buttons its caller names), and the error box
// for a failure that no handler caught (caption "KVL Installer", error icon, "OK").
#pragma once

#include <string>

namespace platform {

// The application's own title: the caption of plain boxes and of the failure
// box, unless the vendor names the installer otherwise.
inline constexpr const char* kApplicationTitle = "KVL Installer";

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

// The installer's questions by name: a run with nobody at the screen answers
// each one by its name, never by the text the user reads.
enum class Question {
  CreateDirectory,   // the install directory is missing: create it?
  RegisterPackages,  // enter the packages into the IDE?
  NothingFound,      // no IDE was detected: cancel the installation?
  ConfirmCancel,     // after a click on Cancel: "Are you sure?"
  RemoveEarlier,     // an earlier installation in the install directory: remove it first?
  ReplaceElsewhere,  // the same library for the same IDE in another directory: replace it?
  ConfirmUninstall,  // remove the installed library?
};

// The installer's notices by name, for what a run with switches treats
// apart: it knows each by its name, never by the text the user reads.
enum class Notice {
  Completion,  // the end of a run: installed, or cancelled and undone
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // The caption of plain boxes and of the failure box from now on. A wrapper
  // passes it on to the boxes it shows through.
  virtual void SetApplicationTitle(const std::string& title) { application_title_ = title; }
  const std::string& ApplicationTitle() const { return application_title_; }
  virtual DialogAnswer Show(DialogKind kind, const std::string& text, DialogButtons buttons) = 0;
  // A box that tells one of the installer's notices; as for Ask, every
  // implementation says what it does with the notice's name.
  virtual DialogAnswer Tell(Notice notice, DialogKind kind, const std::string& text,
                            DialogButtons buttons) = 0;
  // A box that asks one of the installer's questions. Every implementation
  // says what it does with the question's name: a wrapper that dropped it
  // would answer by the text, which a run with nobody at the screen never does.
  virtual DialogAnswer Ask(Question question, DialogKind kind, const std::string& text,
                           DialogButtons buttons) = 0;

 private:
  std::string application_title_ = kApplicationTitle;
};

// Boxes that know no question or notice by its name: each is shown as Show
// shows any box.
class BoxesOnly : public Dialogs {
 public:
  DialogAnswer Ask(Question, DialogKind kind, const std::string& text,
                   DialogButtons buttons) final {
    return Show(kind, text, buttons);
  }
  DialogAnswer Tell(Notice, DialogKind kind, const std::string& text, DialogButtons buttons) final {
    return Show(kind, text, buttons);
  }
};

}  // namespace platform

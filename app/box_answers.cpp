/*
 * Stands between the installer and its real message boxes: for each box it decides whether the
 * user sees it or a ready answer is returned, and it logs the box with that answer. Show, Ask and
 * Tell all lead to Box, which calls Decide and then writes the log line; they differ only in the
 * question or notice they name. Decide tests the command line's settings in a fixed order, and the
 * first rule that fits wins. Suppressed questions get their answers from the DefaultAnswers table,
 * which is built afresh from the settings on each call.
 */
#include "app/box_answers.h"

#include "app/InstWizardForm.h"
#include "app/uninstall_mode.h"
#include "ide/detection.h"

namespace app {
namespace {

using platform::DialogAnswer;
using platform::DialogButtons;
using platform::DialogKind;
using platform::Question;

const char* AnswerName(DialogAnswer answer) {
  switch (answer) {
    case DialogAnswer::Ok:
      return "OK";
    case DialogAnswer::Cancel:
      return "Cancel";
    case DialogAnswer::Yes:
      return "Yes";
    case DialogAnswer::No:
      return "No";
    case DialogAnswer::Closed:
      return "closed";
  }
  return "?";
}

const char* KindName(DialogKind kind) {
  switch (kind) {
    case DialogKind::Plain:
      return "message";
    case DialogKind::Error:
      return "error";
    case DialogKind::Information:
      return "information";
    case DialogKind::Confirm:
      return "question";
    case DialogKind::Failure:
      return "failure";
  }
  return "?";
}

// The first button of a box: what an unknown question is answered with.
DialogAnswer FirstButton(DialogButtons buttons) {
  return buttons == DialogButtons::YesNo ? DialogAnswer::Yes : DialogAnswer::Ok;
}

// A box that reports a fault and waits only for OK: an unattended run ends
// with its exit code and the log's line instead.
bool ReportsAFault(DialogKind kind, DialogButtons buttons) {
  return buttons == DialogButtons::Ok && (kind == DialogKind::Error || kind == DialogKind::Failure);
}

// The messages carry blanks around their words; the log shows the words.
std::string Trimmed(const std::string& text) {
  const std::size_t begin = text.find_first_not_of(' ');
  // Text made only of blanks becomes empty here; handing npos on to substr would throw
  // std::out_of_range.
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

}  // namespace

std::vector<DefaultAnswer> DefaultAnswers(const CommandLineSettings& settings) {
  const bool packages = settings.register_packages.value_or(true);
  return {
      {Question::CreateDirectory, messages::kCreateDirectory, DialogAnswer::Ok,
       "create the install directory"},
      {Question::RegisterPackages, messages::kRegisterPackages,
       packages ? DialogAnswer::Yes : DialogAnswer::No,
       packages ? "enter the packages into the IDE" : "leave the IDE's packages alone"},
      {Question::NothingFound, ide::kNothingFoundMessage, DialogAnswer::Ok,
       "stop: no IDE to install into"},
      {Question::ConfirmCancel, messages::kAreYouSure, DialogAnswer::Ok,
       "cancel, as the user asked"},
      {Question::RemoveEarlier, messages::kRemoveEarlier, DialogAnswer::Yes,
       "remove the earlier installation for the same IDE in the install directory first"},
      {Question::ReplaceElsewhere, messages::kReplaceElsewhere, DialogAnswer::Yes,
       "replace the same library installed for the same IDE in another directory"},
      {Question::ConfirmUninstall, uninstall_messages::kConfirm, DialogAnswer::Yes,
       "uninstall, as /UNINSTALL asks"},
  };
}

DialogAnswer AnswerWithoutAsking(std::optional<Question> question, DialogButtons buttons,
                                 const CommandLineSettings& settings) {
  for (const DefaultAnswer& known : DefaultAnswers(settings)) {
    // An empty question equals no entry of the table, so a box that names no question falls
    // through to its first button.
    if (question == known.question) return known.answer;
  }
  return FirstButton(buttons);
}

// All three are kept as references: they must outlive this object, and a later change to the
// settings affects the next box.
SwitchedDialogs::SwitchedDialogs(platform::Dialogs& screen, const CommandLineSettings& settings,
                                 DiagnosticLog& log)
    : screen_(screen), settings_(settings), log_(log) {}

DialogAnswer SwitchedDialogs::Show(DialogKind kind, const std::string& text,
                                   DialogButtons buttons) {
  return Box({}, kind, text, buttons);
}

DialogAnswer SwitchedDialogs::Ask(Question question, DialogKind kind, const std::string& text,
                                  DialogButtons buttons) {
  return Box({question, std::nullopt}, kind, text, buttons);
}

DialogAnswer SwitchedDialogs::Tell(platform::Notice notice, DialogKind kind,
                                   const std::string& text, DialogButtons buttons) {
  return Box({std::nullopt, notice}, kind, text, buttons);
}

DialogAnswer SwitchedDialogs::Box(Named name, DialogKind kind, const std::string& text,
                                  DialogButtons buttons) {
  std::string how;
  const DialogAnswer answer = Decide(name, kind, text, buttons, how);
  // Written after Decide returns, so the line for a box on screen appears only once the user has
  // answered it.
  log_.Write(std::string("Box (") + KindName(kind) + "): \"" + Trimmed(text) + "\" -> " +
             AnswerName(answer) + " (" + how + ")");
  return answer;
}

DialogAnswer SwitchedDialogs::Decide(Named name, DialogKind kind, const std::string& text,
                                     DialogButtons buttons, std::string& how) {
  const std::optional<Question> question = name.question;
  // Tests whether /PACKAGES was given, not what it said: with /PACKAGES=no the optional holds
  // false but still counts as set, and the answer is No. Standing before the suppression rule, it
  // makes the log credit the switch, although the table would give the same answer.
  if (question == Question::RegisterPackages && settings_.register_packages) {
    how = "answered by /PACKAGES";
    return *settings_.register_packages ? DialogAnswer::Yes : DialogAnswer::No;
  }
  if (settings_.BoxesSuppressed()) {
    how = buttons == DialogButtons::Ok ? "not shown" : "not shown, default answer";
    return AnswerWithoutAsking(question, buttons, settings_);
  }
  // Only a fault with a lone OK button is skipped here; an error that offers a choice still
  // reaches the screen, because somebody has to make that choice.
  if (settings_.Unattended() && ReportsAFault(kind, buttons)) {
    how = "not shown in an unattended run";
    return DialogAnswer::Ok;
  }
  if (settings_.display == Display::Silent && name.notice == platform::Notice::Completion) {
    how = "not shown in a silent run";
    return DialogAnswer::Ok;
  }
  how = "shown";
  // The real boxes get only kind, text and buttons; the name of the question or notice stops here.
  return screen_.Show(kind, text, buttons);
}

void SwitchedDialogs::SetApplicationTitle(const std::string& title) {
  platform::Dialogs::SetApplicationTitle(title);
  screen_.SetApplicationTitle(title);
}

}  // namespace app

/*
 * Answers message boxes without showing them. Show picks an answer from the script or the default,
 * checks that the box has such a button, adds the box to the transcript and only then runs the
 * hook. The text functions below turn records into the lines used both for the transcript and for
 * the error about an unfitting answer.
 */
#include "platform/inproc/scripted_dialogs.h"

#include <stdexcept>

namespace platform {

namespace {

bool Fits(DialogAnswer answer, DialogButtons buttons) {
  switch (answer) {
    // Closed presses no button, so it fits every box, even one with OK alone.
    case DialogAnswer::Closed:
      return true;
    case DialogAnswer::Ok:
      return buttons != DialogButtons::YesNo;
    case DialogAnswer::Cancel:
      return buttons == DialogButtons::OkCancel;
    case DialogAnswer::Yes:
    case DialogAnswer::No:
      return buttons == DialogButtons::YesNo;
  }
  return false;
}

DialogAnswer FirstButton(DialogButtons buttons) {
  return buttons == DialogButtons::YesNo ? DialogAnswer::Yes : DialogAnswer::Ok;
}

}  // namespace

DialogAnswer ScriptedDialogs::Show(DialogKind kind, const std::string& text,
                                   DialogButtons buttons) {
  DialogAnswer answer = DialogAnswer::Ok;
  // A box with OK alone takes nothing from the script, so a queued answer waits for the next box
  // with a choice.
  if (buttons != DialogButtons::Ok) {
    if (!script_.empty()) {
      answer = script_.front();
      script_.pop_front();
    } else {
      // A default set by the test can also fail to fit: Ok as the default makes a Yes/No box throw
      // below.
      answer = default_answer_.value_or(FirstButton(buttons));
    }
  }
  // Built before the check so that the error can describe the box. When the check fails the record
  // is not kept, but a scripted answer has already been used up.
  DialogRecord record{kind, text, buttons, answer};
  if (!Fits(answer, buttons)) {
    throw std::logic_error("scripted answer " + std::string(ToString(answer)) +
                           " does not fit the box " + FormatDialogRecord(record));
  }
  transcript_.push_back(record);
  if (on_show) on_show(transcript_.back());
  return answer;
}

void ScriptedDialogs::Answer(DialogAnswer answer) { script_.push_back(answer); }

void ScriptedDialogs::Answer(std::initializer_list<DialogAnswer> answers) {
  script_.insert(script_.end(), answers.begin(), answers.end());
}

std::vector<std::string> ScriptedDialogs::Texts() const {
  std::vector<std::string> texts;
  for (const DialogRecord& record : transcript_) texts.push_back(record.text);
  return texts;
}

std::string ScriptedDialogs::FormatTranscript() const {
  std::string text;
  for (const DialogRecord& record : transcript_) text += FormatDialogRecord(record) + "\n";
  return text;
}

const char* ToString(DialogKind kind) {
  switch (kind) {
    case DialogKind::Plain:
      return "Plain";
    case DialogKind::Error:
      return "Error";
    case DialogKind::Information:
      return "Information";
    case DialogKind::Confirm:
      return "Confirm";
    case DialogKind::Failure:
      return "Failure";
  }
  return "?";
}

const char* ToString(DialogButtons buttons) {
  switch (buttons) {
    case DialogButtons::Ok:
      return "Ok";
    case DialogButtons::OkCancel:
      return "OkCancel";
    case DialogButtons::YesNo:
      return "YesNo";
  }
  return "?";
}

const char* ToString(DialogAnswer answer) {
  switch (answer) {
    case DialogAnswer::Ok:
      return "Ok";
    case DialogAnswer::Cancel:
      return "Cancel";
    case DialogAnswer::Yes:
      return "Yes";
    case DialogAnswer::No:
      return "No";
    case DialogAnswer::Closed:
      return "Closed";
  }
  return "?";
}

std::string FormatDialogRecord(const DialogRecord& record) {
  // The first operand must be a std::string, because two character pointers cannot be added.
  return std::string(ToString(record.kind)) + " " + ToString(record.buttons) + " \"" + record.text +
         "\" -> " + ToString(record.answer);
}

}  // namespace platform

// Message boxes that answer from a script and keep a transcript, so that tests
// neither block on a real box nor lose track of what the user was shown.
//
// A box with the single button OK answers Ok and leaves the script alone. A
// box with a choice (OK/Cancel, Yes/No) takes the next scripted answer, or the
// default answer when the script is used up; unless set, the default is the
// first button (Ok or Yes). A scripted answer that the box cannot give (Yes to
// an OK/Cancel box) is a fault of the test: Show throws std::logic_error.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace platform {

struct DialogRecord {
  DialogKind kind;
  std::string text;
  DialogButtons buttons;
  DialogAnswer answer;
};

class ScriptedDialogs : public BoxesOnly {
 public:
  DialogAnswer Show(DialogKind kind, const std::string& text, DialogButtons buttons) override;

  // Appends answers for the next boxes with a choice.
  void Answer(DialogAnswer answer);
  void Answer(std::initializer_list<DialogAnswer> answers);
  void SetDefaultAnswer(DialogAnswer answer) { default_answer_ = answer; }
  // Scripted answers not yet used.
  std::size_t PendingAnswers() const { return script_.size(); }

  const std::vector<DialogRecord>& Transcript() const { return transcript_; }
  // The texts shown, in order.
  std::vector<std::string> Texts() const;
  // The transcript, one box a line: Confirm OkCancel "text" -> Cancel
  std::string FormatTranscript() const;
  void ClearTranscript() { transcript_.clear(); }

  // Runs while each box is "open", after its answer is chosen and recorded:
  // the place to look at state that a real box would freeze, or to set a flag.
  std::function<void(const DialogRecord&)> on_show;

 private:
  std::deque<DialogAnswer> script_;
  std::optional<DialogAnswer> default_answer_;
  std::vector<DialogRecord> transcript_;
};

const char* ToString(DialogKind kind);
const char* ToString(DialogButtons buttons);
const char* ToString(DialogAnswer answer);
// One transcript line, as FormatTranscript writes it (without the line end).
std::string FormatDialogRecord(const DialogRecord& record);

}  // namespace platform

// The boxes of the installer as a run with switches sees them: which ones ask
// a question, the default answer each question takes when boxes are
// suppressed (/SUPPRESSMSGBOXES, /VERYSILENT), and the message boxes that
// stand in for the wizard's last page. The one place that knows them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/diagnostic_log.h"
#include "platform/dialogs.h"

namespace app {

struct DefaultAnswer {
  platform::Question question;
  const char* text;  // the question, exactly as shown
  platform::DialogAnswer answer;
  const char* meaning;  // what that answer does, for the log and the help
};

// Every question of the installer with its default answer. The package
// question's answer follows /PACKAGES (yes when it is not given).
std::vector<DefaultAnswer> DefaultAnswers(const CommandLineSettings& settings);

// The answer a box gets when nobody is asked: the default of its question,
// the first button of any other box (OK for a box that only informs).
platform::DialogAnswer AnswerWithoutAsking(std::optional<platform::Question> question,
                                           platform::DialogButtons buttons,
                                           const CommandLineSettings& settings);

// Message boxes for a run with switches: what the command line answers is not
// asked, suppressed boxes are not shown, a silent run skips the completion
// notice (a silent run has no last page) and no box that reports a fault (an unattended run ends
// with its exit code instead); every box and its answer go into the diagnostic log. The rest goes
// to the real boxes.
class SwitchedDialogs : public platform::Dialogs {
 public:
  SwitchedDialogs(platform::Dialogs& screen, const CommandLineSettings& settings,
                  DiagnosticLog& log);

  platform::DialogAnswer Show(platform::DialogKind kind, const std::string& text,
                              platform::DialogButtons buttons) override;
  platform::DialogAnswer Ask(platform::Question question, platform::DialogKind kind,
                             const std::string& text, platform::DialogButtons buttons) override;
  void SetApplicationTitle(const std::string& title) override;
  platform::DialogAnswer Tell(platform::Notice notice, platform::DialogKind kind,
                              const std::string& text, platform::DialogButtons buttons) override;

 private:
  // A box as the run sees it: the question it asks or the notice it tells.
  struct Named {
    std::optional<platform::Question> question;
    std::optional<platform::Notice> notice;
  };
  platform::DialogAnswer Box(Named name, platform::DialogKind kind, const std::string& text,
                             platform::DialogButtons buttons);
  platform::DialogAnswer Decide(Named name, platform::DialogKind kind, const std::string& text,
                                platform::DialogButtons buttons, std::string& how);

  platform::Dialogs& screen_;
  const CommandLineSettings& settings_;
  DiagnosticLog& log_;
};

}  // namespace app

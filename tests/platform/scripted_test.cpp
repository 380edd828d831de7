// The scripted message boxes and desktop that every test of the program uses.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/inproc/scripted_desktop.h"
#include "platform/inproc/scripted_dialogs.h"

namespace {

using platform::DialogAnswer;
using platform::DialogButtons;
using platform::DialogKind;

// Checks the scripted message boxes and desktop on their own, since tests of the program rest on
// how they behave. A box with a choice takes the next queued answer, or the default once the queue
// is empty, and answered boxes are recorded in a transcript. The desktop has a tick count that
// moves by itself, a message pump that can call a hook, and window titles set by the test.
TEST(ScriptedDialogs, ChoicesTakeScriptedAnswersInOrderAndOkBoxesLeaveThemAlone) {
  platform::ScriptedDialogs dialogs;
  dialogs.Answer({DialogAnswer::Cancel, DialogAnswer::No});

  EXPECT_EQ(dialogs.Show(DialogKind::Plain, "Hello", DialogButtons::Ok), DialogAnswer::Ok);
  EXPECT_EQ(dialogs.Show(DialogKind::Confirm, "Go?", DialogButtons::OkCancel),
            DialogAnswer::Cancel);
  EXPECT_EQ(dialogs.Show(DialogKind::Error, "Oops", DialogButtons::Ok), DialogAnswer::Ok);
  EXPECT_EQ(dialogs.Show(DialogKind::Confirm, "Register?", DialogButtons::YesNo), DialogAnswer::No);
  EXPECT_EQ(dialogs.PendingAnswers(), 0u);

  EXPECT_EQ(dialogs.FormatTranscript(),
            "Plain Ok \"Hello\" -> Ok\n"
            "Confirm OkCancel \"Go?\" -> Cancel\n"
            "Error Ok \"Oops\" -> Ok\n"
            "Confirm YesNo \"Register?\" -> No\n");
  EXPECT_EQ(dialogs.Texts(), (std::vector<std::string>{"Hello", "Go?", "Oops", "Register?"}));
}

TEST(ScriptedDialogs, AnEmptyScriptAnswersTheDefault) {
  platform::ScriptedDialogs dialogs;
  EXPECT_EQ(dialogs.Show(DialogKind::Confirm, "a", DialogButtons::OkCancel), DialogAnswer::Ok);
  EXPECT_EQ(dialogs.Show(DialogKind::Confirm, "b", DialogButtons::YesNo), DialogAnswer::Yes);
  // The new default replaces the Ok and Yes given before, but a box with just an Ok button still
  // answers Ok.
  dialogs.SetDefaultAnswer(DialogAnswer::Closed);
  EXPECT_EQ(dialogs.Show(DialogKind::Confirm, "c", DialogButtons::YesNo), DialogAnswer::Closed);
  EXPECT_EQ(dialogs.Show(DialogKind::Plain, "d", DialogButtons::Ok), DialogAnswer::Ok);
}

TEST(ScriptedDialogs, AnAnswerTheBoxCannotGiveIsAFaultOfTheScript) {
  platform::ScriptedDialogs dialogs;
  dialogs.Answer(DialogAnswer::Yes);
  EXPECT_THROW(dialogs.Show(DialogKind::Confirm, "x", DialogButtons::OkCancel), std::logic_error);
  dialogs.SetDefaultAnswer(DialogAnswer::Cancel);
  // Yes was refused above but also used up: were it still queued, this box would accept it and not
  // throw. The default is held to the same check as a queued answer.
  EXPECT_THROW(dialogs.Show(DialogKind::Confirm, "y", DialogButtons::YesNo), std::logic_error);
  EXPECT_TRUE(dialogs.Transcript().empty());
}

TEST(ScriptedDialogs, TheHookSeesEachBoxWhileItIsOpen) {
  platform::ScriptedDialogs dialogs;
  std::vector<std::string> seen;
  // The record already carries the answer when the hook runs.
  dialogs.on_show = [&](const platform::DialogRecord& record) {
    seen.push_back(record.text + "/" + platform::ToString(record.answer));
  };
  dialogs.Answer(DialogAnswer::Cancel);
  dialogs.Show(DialogKind::Confirm, "q", DialogButtons::OkCancel);
  dialogs.Show(DialogKind::Failure, "f", DialogButtons::Ok);
  EXPECT_EQ(seen, (std::vector<std::string>{"q/Cancel", "f/Ok"}));
}

TEST(ScriptedDesktop, TimeMovesOnWithEachReadingSoWaitingLoopsEnd) {
  platform::ScriptedDesktop desktop;
  const std::uint32_t start = desktop.TickCount();
  int pumps = 0;
  while (desktop.TickCount() - start < 5) {
    desktop.ProcessMessages();
    ++pumps;
  }
  // With a step of 1 the first reading sets start, and the loop then sees differences of 1, 2, 3,
  // 4 and 5. The fifth ends it, so four pumps run.
  EXPECT_EQ(pumps, 4);
  EXPECT_EQ(desktop.ProcessMessagesCalls(), 4);

  desktop.SetTick(0xFFFFFFFFu);
  EXPECT_EQ(desktop.TickCount(), 0xFFFFFFFFu);
  EXPECT_EQ(desktop.TickCount(), 0u);  // wraps like the real count
  desktop.SetTickStep(0);
  desktop.AdvanceTicks(10);
  // The reading that gave 0 had already moved the count to 1, and 10 more make 11. With a step of
  // 0 it then stands still.
  EXPECT_EQ(desktop.TickCount(), 11u);
  EXPECT_EQ(desktop.TickCount(), 11u);
}

TEST(ScriptedDesktop, TheMessageHookRunsOnEveryPump) {
  platform::ScriptedDesktop desktop;
  bool cancel = false;
  // The pump is counted before the hook runs, so the hook sees 3 during the third call and not
  // after it.
  desktop.on_process_messages = [&] { cancel = desktop.ProcessMessagesCalls() == 3; };
  desktop.ProcessMessages();
  desktop.ProcessMessages();
  EXPECT_FALSE(cancel);
  desktop.ProcessMessages();
  EXPECT_TRUE(cancel);
}

TEST(ScriptedDesktop, WindowTitlesAreThoseSet) {
  platform::ScriptedDesktop desktop;
  EXPECT_TRUE(desktop.TopLevelWindowTitles().empty());
  desktop.SetWindowTitles({"Program Manager", "", "Delphi 6 - Project1"});
  EXPECT_EQ(desktop.TopLevelWindowTitles(),
            (std::vector<std::string>{"Program Manager", "", "Delphi 6 - Project1"}));
}

}  // namespace

// The message about a run that was ended before it finished: it names the
// folder it was given (whatever words that folder's name holds), or says
// "this folder", and lists what could not be undone.
#include <gtest/gtest.h>

#include <string>

#include "app/undo_messages.h"

namespace {

TEST(InterruptedRunMessage, NamesItsFolderAndWhatStayed) {
  const std::string undone = " was ended before it finished. What it had changed has been undone.";
  const archive::UndoReport stayed{
      {}, {{"C:\\KVL\\grid.dcu", archive::StayedItem::Reason::CannotDelete, "in use"}}, {}};
  const struct {
    std::string folder;
    archive::UndoReport report;
    std::string expected;
  } cases[] = {
      {"", {}, "An installation into this folder" + undone},
      {"C:\\KVL\\", {}, "An installation into C:\\KVL\\" + undone},
      // A folder whose name holds the words the message would say without it.
      {"D:\\this folder\\", {}, "An installation into D:\\this folder\\" + undone},
      {"C:\\KVL\\", stayed,
       "An installation into C:\\KVL\\" + undone +
           "\r\n\r\nCould not be undone:\r\nC:\\KVL\\grid.dcu: in use"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(app::InterruptedRunMessage(c.report, c.folder), c.expected);
  }
}

}  // namespace

/*
 * Turns an archive::UndoReport into the texts shown after a cancel, an uninstall or a recovery.
 * IsFailure sorts the items that stayed into two groups, and FailureLines and ChangedLines each
 * render one of them. The message functions join those lists to fixed openings. Nothing here keeps
 * state or shows a box: callers get a finished string.
 */
#include "app/undo_messages.h"

namespace app {

const char* const kCancelledPartlyUndone =
    "The installation was cancelled, but not everything it had done could be undone. "
    "These stayed:";
const char* const kEarlierPartlyRemoved = "The earlier installation was removed, except for these:";
namespace {

// The message of an interrupted run, around the folder it names.
const char* const kInterruptedRunBefore = "An installation into ";
const char* const kThisFolder = "this folder";
const char* const kInterruptedRunAfter =
    " was ended before it finished. What it had changed has been undone.";

}  // namespace

namespace {

// Each item brings its own leading line break, so the result can follow an opening text directly,
// and an empty result means that nothing failed. An item "a.txt" with the detail "in use" becomes
// "\r\na.txt: in use".
std::string FailureLines(const archive::UndoReport& report) {
  std::string lines;
  for (const archive::StayedItem& item : report.stayed) {
    if (IsFailure(item)) lines += "\r\n" + item.what + ": " + item.detail;
  }
  return lines;
}

std::string ChangedLines(const archive::UndoReport& report) {
  std::string lines;
  for (const archive::StayedItem& item : report.stayed) {
    if (!IsFailure(item)) lines += "\r\n" + item.what;
  }
  return lines;
}

}  // namespace

bool IsFailure(const archive::StayedItem& item) {
  return item.reason != archive::StayedItem::Reason::ChangedSinceInstallation;
}

std::string CancelledMessage(const archive::UndoReport& rollback) {
  return kCancelledPartlyUndone + FailureLines(rollback) + ChangedLines(rollback);
}

std::string UninstallSummary(const std::string& title, const archive::UndoReport& report) {
  std::string text = title + " has been removed";
  text += report.Complete() ? "." : ", except for what is listed below.";
  text += "\r\n\r\nRemoved: " + std::to_string(report.removed.size()) +
          " files and folders, and the library's entries in the IDE's settings.";
  // Both lists are built before either is added, since a heading is written only over a list that
  // has lines.
  const std::string changed = ChangedLines(report);
  const std::string failed = FailureLines(report);
  if (!changed.empty()) {
    text += "\r\n\r\nKept, as they were changed after the installation:" + changed;
  }
  if (!failed.empty()) text += "\r\n\r\nCould not be removed:" + failed;
  return text;
}

std::string InterruptedRunMessage(const archive::UndoReport& report, const std::string& folder) {
  std::string text =
      kInterruptedRunBefore + (folder.empty() ? kThisFolder : folder) + kInterruptedRunAfter;
  // Only failures are listed; files kept because they were changed get no mention in this text.
  const std::string failed = FailureLines(report);
  if (!failed.empty()) text += "\r\n\r\nCould not be undone:" + failed;
  return text;
}

std::string EarlierInstallationMessage(const archive::UndoReport& report) {
  return kEarlierPartlyRemoved + ChangedLines(report) + FailureLines(report);
}

}  // namespace app

// What the installer tells the user after it has undone changes: a cancelled
// installation, an uninstall, and the removal of an earlier installation
// before an upgrade. Each names what stayed, and why, in a line of its own.
#pragma once

#include <string>

#include "archive/rollback.h"

namespace app {

// After a cancel that could not undo everything: the start of the text, then
// one line per item that stayed ("<what>: <why>"). A cancel that undid
// everything says messages::kInstallCancelled instead.
extern const char* const kCancelledPartlyUndone;
std::string CancelledMessage(const archive::UndoReport& rollback);

// The final message of an uninstall: what was removed, then the files kept
// because they were changed after the installation, then what could not be
// removed.
std::string UninstallSummary(const std::string& title, const archive::UndoReport& report);

// After removing an earlier installation that left something behind.
extern const char* const kEarlierPartlyRemoved;
std::string EarlierInstallationMessage(const archive::UndoReport& report);

// Before an installation into a folder where an earlier run was ended before
// it finished (its journal was found): its changes were undone first. The
// text names `folder` (at start-up, before an uninstall), or says "this
// folder" without one: "An installation into this folder was ended before it
// finished. What it had changed has been undone.", then what could not be
// undone.
std::string InterruptedRunMessage(const archive::UndoReport& report,
                                  const std::string& folder = "");

// Whether an item stayed because something went wrong (not a file kept on
// purpose as it was changed after the installation).
bool IsFailure(const archive::StayedItem& item);

}  // namespace app

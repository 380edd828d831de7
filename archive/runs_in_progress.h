// The machine's list of runs in progress, so that the next start of the
// program finds a run whose process was ended from outside without knowing
// where it installed. A run names its install directory under the current
// user's key kRunsInProgressKey (one value each: the directory as the name,
// its journal's path as the text) before its first change, and takes the name
// out once its journal is settled; the key and its parents go again when that
// leaves them empty. So a machine where nothing was interrupted shows nothing
// of it after a run.
//
// The value is also the journal's seal, which only this user can write
// (the install directory may be writable by others, who could plant a
// journal there). Its text is
//
//   sealed <TAB> <size> <TAB> <SHA-256> <TAB> <undone>
//
// the journal's length in bytes and the SHA-256 (64 lower-case hex digits)
// of those bytes, brought up to date after each line is on the disk and
// before the change it announces is made, and the number of the journal's
// last lines that a recovery has put back (0 until one does). A journal is
// replayed only up to its sealed length and only when its bytes there have
// the sealed digest; lines that a recovery has put back are not replayed
// again. Earlier releases wrote the journal's path as the text (it begins
// with a drive letter or "\\", never with "sealed"): such a value vouches for
// the journal by its name alone, without a digest. A journal that no value names was
// not written by a run of this user's and is never replayed.
//
// A registry that refuses these writes leaves the run going as it would be
// without them; only its recovery is then refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/record_check.h"
#include "archive/rollback.h"
#include "platform/file_system.h"
#include "platform/registry.h"
#include "platform/run_locks.h"

namespace archive {

inline constexpr const char* kRunsInProgressKey = "\\Software\\KVL Installer\\Runs in progress";

// How far a run's journal reaches and what a recovery has put back of it.
struct JournalSeal {
  std::uint64_t size = 0;
  std::string digest;  // SHA-256 of the journal's first `size` bytes, as Sha256Text gives it
  std::uint64_t undone = 0;
};

// What the list says of a directory's journal.
struct ListedRun {
  enum class Kind { NotListed, OlderForm, Sealed, Damaged };
  Kind kind = Kind::NotListed;
  JournalSeal seal;  // Sealed only
  std::string name;  // the directory as the list names it (not NotListed)
};

// Names the install directory (ending with a backslash) with the journal's
// seal. Never throws.
void EnterRunInProgress(platform::Registry& registry, const std::string& install_dir,
                        const JournalSeal& seal = {});
// The directory's entry, whatever spelling of the directory entered it.
ListedRun ListedRunOf(platform::Registry& registry, const std::string& install_dir);
// Takes the name out, and the key levels it leaves empty. Never throws.
void LeaveRunInProgress(platform::Registry& registry, const std::string& install_dir);
// The install directories named, as they were entered.
std::vector<std::string> RunsInProgress(platform::Registry& registry);

// An interrupted run found at start-up and put back.
struct RecoveredRun {
  std::string install_dir;
  UndoReport report;
};

// The run lock (platform/run_locks.h) of an install directory, whatever its
// spelling, and of an IDE's keys (the IDE as /IDE= spells it). A run holds
// both from before it looks for an interrupted run until it has ended; a
// journal whose directory's lock is held belongs to a live run.
std::string FolderLockName(const std::string& install_dir);
std::string IdeLockName(const std::string& ide);

// Puts back the run of every directory on the list that still holds its
// journal (RecoverInterruptedRun, with the machine's folders and each
// directory as the install directory), the newest entry first, and takes
// every name out. With `locks`, a directory whose lock another run holds is
// that run's, live: it is passed over and keeps its name; the others are
// recovered under their lock. Never throws.
std::vector<RecoveredRun> RecoverRunsInProgress(const RecordFolders& machine,
                                                platform::FileSystem& files,
                                                platform::Registry& registry,
                                                platform::RunLocks* locks = nullptr);

}  // namespace archive

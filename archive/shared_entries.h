// The machine's count of what installations share: a registry value, a
// search-path entry or a file outside the install directory (the IDE's
// package folders, Windows, system) that more than one installation needs
// stays until the last of them is taken out, whichever folders they live in.
//
// The count lives under the current user's key kSharedEntriesKey, where every
// installation of the user can see it (one folder's record cannot). One REG_SZ
// value an entry, named after what is shared (SharedEntryName):
//   "file <path>"                               a file, path lower-cased
//   "package <key>\<file name>"                 a package list's value for a file
//                                               name, both lower-cased (the list
//                                               holds one value a file name)
//   "searchpath <key>\<value name>;<directory>" a search-path entry, key and value
//                                               name lower-cased, the directory as
//                                               written (the path compares with case)
// Its text is lines ending with CR LF:
//   KVL shared entry <TAB> 1
//   <install directory> <TAB> <ide> <TAB> <the entry as a record line>   one a holder
// holders oldest first, each with the entry that undoes what it did, in the
// fields and escaping of inst.rec (archive/install_record.h). Taking a
// holder out:
//   the only holder          its entry is undone, the value goes
//   on top of others         (files, packages) its entry is undone: it puts back
//                            the state of the holder below, which goes on
//   below another            nothing changes on the machine; the holder above
//                            takes over what this one had set aside (a file's
//                            kept original, a package's replaced value and the
//                            keys it created), and its own copy of this
//                            holder's file goes
//   a search-path entry      stays while any holder is left; the change that
//                            added it is handed on, so that the last one out
//                            takes the entry out
// An installation that found a search-path entry in place joins as a holder
// (with a change that stored nothing) only when others hold it: an entry of
// the user's own is never counted, never taken out.
//
// Older form: installations recorded before the count existed are in no
// value; their entries are undone as the record says, except an entry that
// the count holds for others: that stays as it is (what such an installation
// had set aside stays set aside). A value whose text does not parse counts as
// absent.
//
// Surviving a killed run: an installation joins through the run's journaling
// registry before its journal is settled, so an interrupted run's recovery
// takes the join back with the rest. An uninstall changes the count before it
// undoes anything, so that a run ended in between leaves entries in place
// (never removes what another holds); running it again finds the count
// without it and finishes the rest.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "archive/install_log.h"
#include "ide/registry_updates.h"
#include "platform/file_system.h"
#include "platform/registry.h"

namespace archive {

inline constexpr const char* kSharedEntriesKey = "\\Software\\KVL Installer\\Shared entries";

// An installation as the count names it: its install directory (ending with a
// backslash) and its IDE as /IDE= spells it.
struct HolderId {
  std::string install_dir;
  std::string ide;
};

// The name an entry is counted under; nullopt for what belongs to the
// install directory alone (directories, files in it) and for changes that
// stored nothing.
std::optional<std::string> SharedEntryName(const LogEntry& entry, const std::string& install_dir);

// Joins a finished installation to the count: every counted entry of its log
// (several entries for one name fold into one), and each search-path entry in
// `found_in_place` (needed, already there) that others hold. `latest` is the
// entries of the run that just ended (the tail of `log` for an installation
// again over itself): where that run wrote over a holder above the
// installation, the installation moves to the top with those entries, and the
// holder above takes over what it had set aside before, and its own copy of
// this installation's earlier file is returned, to go once the record stands.
// Throws platform::RegistryError when the count cannot be written.
std::vector<std::string> JoinSharedEntries(
    platform::Registry& registry, const HolderId& holder, const InstallLog& log,
    const InstallLog& latest, const std::vector<ide::SearchPathChange>& found_in_place);

// Takes an installation out of the count and returns the entries to undo for
// it: `walk` without the entries that the count decides, followed by what the
// count says this installation undoes (undone first, as the newest). Never
// throws for a registry that refuses: an entry whose count cannot be saved
// stays in place.
//
// A holder counts only while it is installed: another holder whose directory
// holds no record, or a record without an installation for its IDE (a folder
// deleted by hand, a record replaced), is dropped from the count first. A
// record that cannot be read keeps its holders.
InstallLog LeaveSharedEntries(platform::Registry& registry, platform::FileSystem& files,
                              const HolderId& holder, const InstallLog& walk);

}  // namespace archive

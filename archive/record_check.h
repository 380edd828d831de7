// What an uninstall may touch: every path and registry key of an install
// record lies where the installation could have written.
//
// Anyone who can write the install directory can plant a record, so an
// uninstall trusts none of it. Each path is made canonical ('/' read as '\',
// doubled separators, "." and ".." resolved as Windows does) and must lie in
// one of the installation's folders: the install directory, the Windows and
// system directories, and the IDE's root and package folders as the registry
// gives them for the installation's IDE. A directory the installation created
// may also be a parent of one of them (the run created the missing levels).
// A kept original is the file's own name with ".kvlbak" or ".kvlbak<N>", and
// the path it goes back to is the file's. Registry keys lie under the keys of
// the installation's IDE (its root key, its library and package keys); a
// created key may also be a parent of its own package key. A record of the
// older form names no IDE: it may use the folders and keys of any IDE of the
// table. A control character in a path, key or name is never accepted.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "archive/install_record.h"
#include "platform/file_system.h"
#include "platform/registry.h"

namespace archive {

// The folders an installation may use besides those the registry names for
// its IDE.
struct RecordFolders {
  std::string install_dir;
  std::string windows_dir;       // empty when unknown
  std::string system_dir;        // empty when unknown
  std::vector<std::string> ide;  // further IDE folders the caller knows (root, bpl, dcp)
};

// The first thing in the record that lies outside what its installation may
// touch, as a phrase for the damaged-record message; nullopt when nothing does.
std::optional<std::string> RecordOutsideItsInstallation(const Installations& installations,
                                                        const RecordFolders& folders,
                                                        platform::Registry& registry);

// The first line of an interrupted run's journal (archive/journal.h) that
// reaches outside what a run into folders.install_dir could have touched, for
// any IDE of the table: its files and directories in the folders, its keys and
// values under the IDE's keys (a created key level may also be a parent of
// one). A journal can be planted as a record can; nullopt when none does.
std::optional<std::string> JournalOutsideItsInstallation(
    const std::vector<std::vector<std::string>>& lines, const RecordFolders& folders,
    platform::Registry& registry);

// Loads `inst.rec` from folders.install_dir as LoadInstallRecord does, and
// makes a record that reaches outside its installations Damaged.
LoadedRecord LoadRecordForUninstall(const RecordFolders& folders, platform::FileSystem& files,
                                    platform::Registry& registry);

// The path made canonical: "c:" or "\\server\share" and its segments, lower
// case, trailing dots and blanks dropped as Windows drops them; nullopt for a
// path that is not absolute, climbs above its root or holds a control
// character, a ':' inside a segment or a segment of dots only.
std::optional<std::vector<std::string>> CanonicalPath(const std::string& path);

}  // namespace archive

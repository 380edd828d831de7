// What an uninstall may touch: every path and registry key of an install
// record lies where the installation could have written.
//
// Anyone who can write the install directory can plant a record, so an
// uninstall trusts none of it. First, the record must be the one this user's
// installation wrote: every run that saves a record notes its SHA-256 under
// the current user's key kRecordDigestsKey (the directory, made canonical, as
// the value's name; the digest as 64 lower-case hex digits its text), which
// only this user can write; an uninstall that leaves no installation takes
// the value out again. A record whose directory has a digest noted must have
// it; one without any was written by an earlier release, which noted none,
// and is checked by its paths alone. Second, and for both: Each path is made canonical ('/' read as
// '\', doubled separators, "." and ".." resolved as Windows does) and must lie in one of the
// installation's folders: the install directory, the Windows and system directories, and the IDE's
// root and package folders as the registry gives them for the installation's IDE. A directory the
// installation created may also be a parent of one of them (the run created the missing levels). A
// kept original is the file's own name with ".kvlbak" or ".kvlbak<N>", and the path it goes back to
// is the file's. Registry keys lie under the keys of the installation's IDE (its root key, its
// library and package keys); a created key may also be a parent of its own package key. A record of
// the older form names no IDE: it may use the folders and keys of any IDE of the table. A control
// character in a path, key or name is never accepted.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "archive/install_record.h"
#include "archive/journal_entry.h"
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
std::optional<std::string> JournalOutsideItsInstallation(const std::vector<JournalEntry>& entries,
                                                         const RecordFolders& folders,
                                                         platform::Registry& registry);

inline constexpr const char* kRecordDigestsKey = "\\Software\\KVL Installer Records";

// Saves `inst.rec` (SaveInstallRecord) and notes its digest; throws
// platform::FileError or platform::RegistryError.
void SaveNotedInstallRecord(const Installations& installations, const std::string& install_dir,
                            platform::FileSystem& files, platform::Registry& registry);

// Takes the directory's digest out (its record is gone), and the key when it
// is left empty. Never throws; false when it stays.
bool ForgetInstallRecord(const std::string& install_dir, platform::Registry& registry);

// Loads `inst.rec` as LoadInstallRecord does, and makes Damaged a record
// that is not the one noted for the directory.
LoadedRecord LoadNotedInstallRecord(const std::string& install_dir, platform::FileSystem& files,
                                    platform::Registry& registry);

// Loads `inst.rec` from folders.install_dir as LoadInstallRecord does, and
// makes Damaged a record that is not the one noted for the directory or that
// reaches outside its installations.
LoadedRecord LoadRecordForUninstall(const RecordFolders& folders, platform::FileSystem& files,
                                    platform::Registry& registry);

// The path made canonical: "c:" or "\\server\share" and its segments, lower
// case, trailing dots and blanks dropped as Windows drops them; nullopt for a
// path that is not absolute, climbs above its root or holds a control
// character, a ':' inside a segment or a segment of dots only.
std::optional<std::vector<std::string>> CanonicalPath(const std::string& path);

}  // namespace archive

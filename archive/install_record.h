// The install record: what an uninstall needs, saved beside `inst.log` in the
// install directory by every run that ends with its changes in place (a
// complete run, or one stopped by an unparseable line).
//
// An install directory holds one installation for each IDE installed into
// it; the record lists them in the order they were installed, each with the
// changes it made. `inst.rec` is 8-bit text, lines ending with CR LF, fields
// separated by TAB. In a field, '%' and every byte below 32 or equal to 127
// are written as '%' and two upper-case hex digits. Lines:
//
// clang-format off
//   line                                                  fields after the kind
//   KVL install record  2                                 the format's version
//   installation        <ide>  <title>                    begins an installation: its IDE as
//                                                         /IDE= spells it, the product title
//   dir                 <path>                            a directory level created
//   file                <path> <size> <write time>        a file written, as it was left, and
//                       <kept original> <original path>   the file it set aside (both may be empty)
//   searchpath          <key> <value name> <had value 0|1|r<type>> <old> <new> <directory>
//                       <stored 0|1>
//   package             <key> <value name> <stored 0|1> <replaced 0|1|r<type>> <replaced name>
//                       <replaced data> [<created key>...]
//                       [disabled <list key> (<kept 1|r<type>> <name> <data>)...]
//   end                 <number of entry lines>           ends the installation
// clang-format on
//
// A registry value that a run replaced is kept as text when WriteString would
// store it again byte for byte (REG_SZ, one terminating zero and no other):
// its flag is 1 and its data field the text. Any other value (another type,
// text with other bytes) is kept raw: the flag is "r" and the type as a decimal
// number ("r2" for REG_EXPAND_SZ), the data field its bytes as stored,
// terminating zeros included. Readers before this form take such a line for
// damage.
//
// A package line ends with the entries the installation took out of the IDE's
// list of disabled packages, when it took any: the word "disabled" (a created
// key begins with a backslash), the list's key, then three fields an entry,
// kept as a replaced value is. Lines without it read as taking none out.
//
// The older form (version 1, written by earlier releases) holds one
// installation without an `installation` line: its entries follow the header
// directly, then one end line. It loads as an installation whose IDE and title
// are empty. The entry lines are the install log's entries in order; only
// written files are recorded. A file whose end line is missing or disagrees,
// an unknown version or kind, a wrong field count or a bad number is damaged,
// and so is a raw control byte in a line (the writer escapes them all) and a
// file larger than kMaxInstallRecordSize, which is refused unread.
//
// The text holds nothing that proves where it came from: a run notes its
// SHA-256 in the current user's registry, and an uninstall believes the
// record only when it still has that digest (archive/record_check.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/install_log.h"
#include "platform/file_system.h"

namespace archive {

inline constexpr const char* kInstallRecordFileName = "inst.rec";
// Far above the record of the largest library (about 200 bytes a file), far
// below what a 32-bit program can hold in memory at once.
inline constexpr std::uint64_t kMaxInstallRecordSize = 8ULL * 1024 * 1024;

// One installation in an install directory.
struct Installation {
  std::string ide;    // as /IDE= spells it ("delphi5"); empty in the older form
  std::string title;  // the product title; empty in the older form
  InstallLog log;
};

using Installations = std::vector<Installation>;

std::vector<std::uint8_t> InstallRecordText(const Installations& installations);

// Writes `inst.rec` in the install directory (ending with a backslash);
// throws platform::FileError when it cannot be written.
void SaveInstallRecord(const Installations& installations, const std::string& install_dir,
                       platform::FileSystem& files);

struct LoadedRecord {
  enum class Status { Loaded, Missing, Damaged };
  Status status = Status::Missing;
  Installations installations;  // Loaded only, oldest first
  std::string problem;          // Damaged: what is wrong, and on which line
  std::string digest;           // SHA-256 of the file as read (Sha256Text), when it was read
};

// Parses the text of a record; never throws.
LoadedRecord ParseInstallRecord(const std::vector<std::uint8_t>& text);

// One entry as a line of the record (fields escaped and joined by TAB, no
// CR LF), and back: the same encoding every reader of entries shares. A
// FileWritten must carry its stamp. Parsing gives nullopt for a line that a
// record would count as damaged.
std::string EntryLineText(const LogEntry& entry);
std::optional<LogEntry> ParseEntryLineText(const std::string& line);

// Loads `inst.rec` from the install directory: Missing when there is no such
// file, Damaged when it cannot be read or parsed.
LoadedRecord LoadInstallRecord(const std::string& install_dir, platform::FileSystem& files);

}  // namespace archive

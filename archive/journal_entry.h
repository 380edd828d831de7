// One line of a run's journal (`inst.jnl`, archive/journal.h) as a type: the
// writer records entries, the replay undoes them and the record check bounds
// them, and one encoding pair turns an entry into its line and back.
//
// A line is 8-bit text ending with CR LF, fields separated by TAB and
// escaped as in `inst.rec` (archive/field_escape.h), the last field the
// CRC-32 of the line before it as 8 upper-case hex digits. The first field
// names the kind:
//
// clang-format off
//   mkdir   <path>                        MakingDirectory
//   new     <path> <size> <SHA-256>       WritingNewFile: the bytes' count in decimal and
//                                         digest (64 lower-case hex digits); journals before
//                                         the seal wrote "new <path>" alone
//   new     <path> - -                    WritingNewFile in pieces: its count and digest
//                                         follow in a "wrote" line once it is complete
//   wrote   <path> <size> <SHA-256>       WroteFile: the file written in pieces holds these
//                                         bytes (nothing to undo by itself)
//   saved   <path> <copy>                 CopiedAside
//   move    <from> <to>                   Renaming
//   key     <root> <key>                  MakingKey
//   value   <root> <key> <name> <old>     SettingValue: <old> is "-" (none), "s<text>"
//                                         (REG_SZ as WriteString stores it) or
//                                         "r<type>:<bytes>" (any other value, type in
//                                         decimal, bytes as stored); journals before raw
//                                         values wrote "d<decimal>" for a REG_DWORD
//   dropkey <root> <key>                  DroppingKey
// clang-format on
//
// <root> is HKCU or HKLM. A whole line (its check holds) of another kind, or
// with fields that do not fit its kind, reads as an UnreadableLine: the
// replay says it could not understand it and changes nothing for it. Lines
// of the older forms read as today's entries and are written in today's form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/registry.h"

namespace archive {

// A directory level is about to be made.
struct MakingDirectory {
  std::string path;
  bool operator==(const MakingDirectory& other) const { return path == other.path; }
};

// The bytes a new file is about to receive.
struct NewFileContent {
  std::uint64_t size = 0;
  std::string sha256;  // as Sha256Text gives it
  bool operator==(const NewFileContent& other) const {
    return size == other.size && sha256 == other.sha256;
  }
};

// A file is about to be written where none stood. No content: a line of the
// form before the seal, whose file goes whatever it holds, or a file written
// in pieces (`in_pieces`), whose content a later WroteFile gives.
struct WritingNewFile {
  std::string path;
  std::optional<NewFileContent> content;
  bool in_pieces = false;
  bool operator==(const WritingNewFile& other) const {
    return path == other.path && content == other.content && in_pieces == other.in_pieces;
  }
};

// A file written in pieces is complete and holds these bytes.
struct WroteFile {
  std::string path;
  NewFileContent content;
  bool operator==(const WroteFile& other) const {
    return path == other.path && content == other.content;
  }
};

// A file about to be appended to (or written over in place) was copied whole.
struct CopiedAside {
  std::string path;
  std::string copy;
  bool operator==(const CopiedAside& other) const {
    return path == other.path && copy == other.copy;
  }
};

// A file is about to be renamed; a file about to be written over is set
// aside so.
struct Renaming {
  std::string from;
  std::string to;
  bool operator==(const Renaming& other) const { return from == other.from && to == other.to; }
};

// A registry key level is about to be made.
struct MakingKey {
  platform::RootKey root = platform::RootKey::CurrentUser;
  std::string key;
  bool operator==(const MakingKey& other) const { return root == other.root && key == other.key; }
};

// A value is about to be set or deleted; `old` is what it held (none: it
// was not there).
struct SettingValue {
  platform::RootKey root = platform::RootKey::CurrentUser;
  std::string key;
  std::string name;
  std::optional<platform::RawRegistryValue> old;
  bool operator==(const SettingValue& other) const {
    return root == other.root && key == other.key && name == other.name && old == other.old;
  }
};

// An empty key is about to be deleted.
struct DroppingKey {
  platform::RootKey root = platform::RootKey::CurrentUser;
  std::string key;
  bool operator==(const DroppingKey& other) const { return root == other.root && key == other.key; }
};

// A whole line that names no kind this release knows, or whose fields do not
// fit its kind: its fields as they were read.
struct UnreadableLine {
  std::vector<std::string> fields;
  bool operator==(const UnreadableLine& other) const { return fields == other.fields; }
};

using JournalEntry = std::variant<MakingDirectory, WritingNewFile, WroteFile, CopiedAside, Renaming,
                                  MakingKey, SettingValue, DroppingKey, UnreadableLine>;

// The entry as its line: escaped fields, the check and CR LF.
std::string JournalLineText(const JournalEntry& entry);

// One line without its CR LF back to its entry; nullopt when the line is not
// whole (it has no check, the check fails or a field is badly escaped): a
// line the end of the process cut off, after which nothing counts.
std::optional<JournalEntry> ParseJournalLine(std::string_view line);

// The entries of a journal's text up to the first line that is not whole.
// Never throws.
std::vector<JournalEntry> JournalEntries(const std::vector<std::uint8_t>& text);

// What an entry is about, for a report: its path, or its key and value name.
std::string JournalEntrySubject(const JournalEntry& entry);

}  // namespace archive

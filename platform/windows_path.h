// Windows paths as Windows itself reads them, the one home of every rule about
// them: letter case, the parts of a path (its root, its levels, its last
// component, its directory part), the canonical spelling of a folder, and the
// names Windows cannot create.
//
// Paths are ANSI text. Letters compared without regard to case are the ASCII
// ones only: a code-page letter is itself, whatever the process's locale. A
// level's trailing dots and blanks are dropped as Windows drops them when it
// stores a name ("C:\KVL.\" and "C:\KVL \" are the folder "C:\KVL\"); "."
// stays where it is, ".." takes the level before it away and never climbs
// above a root. A path's last component starts after its last '\' or ':', and
// a root keeps the backslash that makes it one.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// ---- letter case ----------------------------------------------------------

// 'A'..'Z' and 'a'..'z': a drive letter; an 8-bit character is no letter here.
inline bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// c lowered when it is one of 'A'..'Z', else c.
inline char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// c raised when it is one of 'a'..'z', else c.
inline char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// text with 'A'..'Z' lowered and every other byte as it is.
std::string LowerAscii(std::string_view text);

// text with 'a'..'z' raised and every other byte as it is.
std::string UpperAscii(std::string_view text);

// Whether a and b are the same but for the letter case of 'A'..'Z'.
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b);

// ---- the parts of a path --------------------------------------------------

// Where the last component of path starts: just past its last '\' or ':', or 0.
inline std::size_t NameStart(std::string_view path) {
  const std::size_t last = path.find_last_of("\\:");
  return last == std::string_view::npos ? 0 : last + 1;
}

// The last component: "C:\Lib\grid.bpl" -> "grid.bpl", "C:grid.bpl" -> "grid.bpl".
inline std::string_view FileNameOf(std::string_view path) { return path.substr(NameStart(path)); }

// path without its one trailing '\': "D:\Components\" -> "D:\Components". A
// root keeps it ("D:\", and the "\\" that starts a share), as does "\".
std::string WithoutTrailingBackslash(std::string path);

// The folder a file path lies in: the text up to its last '\' or ':', that
// backslash dropped unless a ':' or another '\' stands before it.
// "D:\Components\lib\grid.dcu" -> "D:\Components\lib", "C:\x.txt" -> "C:\",
// "grid.dcu" -> "".
std::string DirectoryPart(std::string_view path);

struct PathRoot {
  enum class Kind {
    Drive,         // "D:\"
    Share,         // "\\server\share\"
    CurrentDrive,  // the one backslash of "\bin\x.dll": the current drive's root
  };
  Kind kind;
  // The root in one spelling: a share's server and name without trailing dots
  // and blanks, its closing backslash added where the path ends at it; the
  // letter case as written.
  std::string text;
  // How many characters of the path the root takes: its levels start there.
  std::size_t size;
};

// The root of a full path; nullopt for a relative path ("lib\x", "D:x") and
// for a share without a server or a name ("\\server", "\\\share").
std::optional<PathRoot> RootOf(std::string_view path);

// Each text of `path` up to and including one of its backslashes, outermost
// first, from its root on: "D:\a\b\" gives "D:\", "D:\a\" and "D:\a\b\". A
// share's first is its root "\\server\share\": the backslashes before it end
// no folder.
std::vector<std::string> BackslashPrefixes(std::string_view path);

// ---- the canonical spelling -----------------------------------------------

// A level's name as Windows stores it: "KVL. " -> "KVL", "a.b" -> "a.b". A
// level of dots and blanks only ("...", " ") gives "": it names nothing.
std::string_view StoredLevelName(std::string_view level);

struct CanonicalLevels {
  std::vector<std::string> levels;
  // A ".." found no level before it to take away: it is kept in `levels`, in
  // front, for a relative path to resolve against its start.
  bool climbs_above_start = false;
  // A level of dots and blanks only (other than "." and ".."): kept as it is
  // written, since it names no folder of its own.
  bool has_nameless_level = false;
};

// The levels of `text` (levels separated by '\', no root in front) in their
// canonical spelling: empty and "." levels skipped, ".." resolved, each
// level's stored name. Letter case is kept; callers that compare fold it.
CanonicalLevels CanonicalLevelsOf(std::string_view text);

// `path` with each level's trailing dots and blanks dropped and all else as
// written: "C:\KVL Grid \lib." -> "C:\KVL Grid\lib". A level of dots and
// blanks only, "." and ".." stay; a share's root is spelt as RootOf spells it.
std::string WithStoredLevelNames(std::string_view path);

// A folder in one spelling, so that every spelling of it names the same
// folder: "/" read as "\", the root as RootOf spells it, the levels as
// CanonicalLevelsOf gives them (a ".." at the root stays there), a relative
// path (or one rooted at "\" or at a drive's current folder, "C:x") taken from
// `current_dir`, one trailing backslash. Letter case is kept. A path that is
// still relative (no usable `current_dir`) keeps the ".." levels that lead
// above its start.
std::string CanonicalDirectory(std::string_view path, std::string_view current_dir);

// ---- names Windows cannot create ------------------------------------------

// The longest path the installer's ANSI file calls accept: MAX_PATH less the
// terminating zero.
inline constexpr std::size_t kMaxWindowsPath = 259;

enum class PathRole { File, Directory };

// Why a level's name holds a character Windows refuses in a name (a control
// character, a forward slash, a colon, or one of < > " | ? *), as a phrase;
// nullopt when it holds none.
std::optional<std::string> ForbiddenCharacterReason(std::string_view level);

// True for a level that names a device whatever its extension: "con",
// "NUL.txt", "lpt1.dat", "com9 " (con, prn, aux, nul, com1 to com9, lpt1 to
// lpt9).
bool IsDeviceName(std::string_view level);

// Why Windows could not create a file (or folder) at this full path, as a
// phrase that follows the path in a message; nullopt when it could. A full
// path has a root (RootOf). Refused: a path longer than kMaxWindowsPath; a
// level with a forbidden character (ForbiddenCharacterReason) or one that
// names a device; for a file, a path that ends with a backslash (an empty
// file name).
std::optional<std::string> UncreatableReason(std::string_view path, PathRole role);

}  // namespace platform

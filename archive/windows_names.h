// Names that Windows cannot create. A full destination that breaks one of
// these rules fails on every Windows machine (CreateFile or CreateDirectory
// refuses it, or it opens a device instead of a file), so the vendor's tool
// refuses it before an installation meets it, and the staging folder, which
// stands in for Windows, refuses it too.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace archive {

// The longest path the installer's ANSI file calls accept: MAX_PATH less the
// terminating zero.
inline constexpr std::size_t kMaxWindowsPath = 259;

enum class PathRole { File, Directory };

// Why Windows could not create a file (or folder) at this full path, as a
// phrase that follows the path in a message; nullopt when it could. A full
// path starts with a drive ("D:\"), a share ("\\server\share\") or one
// backslash (the current drive's root: "\bin\x.dll"); its
// segments are separated by backslashes. Refused: a path longer than
// kMaxWindowsPath; a segment with a control character, a forward slash, a
// colon or one of < > " | ? *; a segment that names a device (con, prn, aux,
// nul, com1 to com9, lpt1 to lpt9, with or without an extension); for a file,
// a path that ends with a backslash (an empty file name).
std::optional<std::string> UncreatableReason(std::string_view path, PathRole role);

// True for a segment that names a device whatever its extension: "con",
// "NUL.txt", "lpt1.dat", "com9 ".
bool IsDeviceName(std::string_view segment);

}  // namespace archive

// The levels of a Windows path as Windows itself reads them, so that every
// spelling of one folder comes out as one: empty and "." levels are skipped,
// ".." takes the level before it away, and a level's trailing dots and blanks
// are dropped ("C:\KVL.\" and "C:\KVL \" are the folder "C:\KVL\"). Letter
// case is kept; callers that compare fold it (path_text.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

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
// canonical spelling.
CanonicalLevels CanonicalLevelsOf(std::string_view text);

}  // namespace platform

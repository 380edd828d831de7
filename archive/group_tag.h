// Whether a listing line's group tag and platform fit an IDE of the table: the
// vendor's tool refuses a line that no IDE would install because its tag names
// a product and version that no IDE has, and a Win64 package or search-path
// line that an IDE without that platform would install.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace archive {

// Why field 2 of a listing line fits no IDE, or nullopt. A tag of the form
// "[demo_", "[without_source_" or "[with_source_" + P + "_" + V + "]" must name
// a product and version of the table, and a tag with such a prefix must be one
// of the three forms ("..._files]", "..._P_files]", "..._P_V]"). A package or
// search-path line marked Win64 (a "win64" folder) must carry the one-version
// form of an IDE that has the Win64 platform, so that no other IDE installs it
// (not even one that reads the original listing rules only).
std::optional<std::string> IdeTargetProblem(std::string_view field2);

}  // namespace archive

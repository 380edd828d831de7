// Whether a listing line's group tag and platform fit an IDE of the table: the
// vendor's tool refuses a line that no IDE would install because its tag names
// a product and version that no IDE has, and a package or search-path line of
// a platform that an IDE without that platform would install.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ide/products.h"

namespace archive {

// Why field 2 of a listing line fits no IDE, or nullopt. A tag of the form
// "[demo_", "[without_source_" or "[with_source_" + P + "_" + V + "]" must name
// a product and version of the table, and a tag with such a prefix must be one
// of the three forms ("..._files]", "..._P_files]", "..._P_V]"). A package or
// search-path line of a platform other than Win32 (a "win64", "linux64", ...
// folder, ide/platforms.h) must carry the one-version form of an IDE that has
// that platform, so that no other IDE installs it (not even one that reads
// the original listing rules only, which would put it on Win32).
std::optional<std::string> IdeTargetProblem(std::string_view field2);

// The IDE of the table that a line's group tag names by its one-version form
// ("[demo_delphi_12]", "[with_source_builder_xe2]"), or null.
const ide::Product* IdeNamedByTag(std::string_view line);

// The IDEs a data file serves, from its listing lines: each IDE that a line's
// one-version tag names; a data file none of whose lines names one IDE
// version (it tags nothing per IDE) serves every IDE.
struct ServedIdes {
  bool every = false;
  std::vector<const ide::Product*> named;  // in the table's order
  bool Serves(const ide::Product& product) const;
};
ServedIdes ServedIdesOf(const std::vector<std::string_view>& lines);

// "every IDE (no line names one IDE version)" or the served IDEs' /IDE=
// values, "delphi11, delphi12, builder12".
std::string ServedIdesText(const ServedIdes& served);

}  // namespace archive

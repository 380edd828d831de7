// The manifest from which `kvlpack create` builds a data file.
//
// One line per listing line, in the order of the listing:
//   [group_tag]\[macro]\relative\path = source/file
//   [group_tag]\[bpl_dir]\name.bpl = source/name.bpl, package=runtime
// The source file is relative to the manifest's folder ("\" or "/" both
// separate its parts). Only a search-path line ("searchpathadd") goes without
// "= source": it stores an empty entry, as such a line needs. A package line's
// source may be followed by ", package=design" or ", package=runtime": the
// vendor's word on the package's kind (archive/package_kind.h), carried into
// the listing line. Blank lines and lines that start with "#" are skipped;
// blanks around either side are dropped. A line may name many files at once,
// by a pattern or a whole folder (manifest_expansion.h): it stands for one
// line per file, each checked as a line of its own.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "archive/package_kind.h"
#include "tools/kvlpack/listing_check.h"

namespace kvlpack {

struct ManifestLine {
  std::size_t line_number = 0;  // in the manifest, from 1
  std::string field2;           // the listing's field 2
  std::string source;           // as written; empty for an empty entry
  std::optional<archive::PackageMarker> package_marker;
};

struct Manifest {
  std::vector<ManifestLine> lines;
  std::vector<std::string> warnings;  // "file:line: ..." for the allowed findings
};

// Parses and checks manifest text; `name` is the manifest's path, used in
// messages and to find the files of pattern and folder lines. Throws
// ToolError naming the file and line for a field that the installer could not
// list or resolve (a comma or control character, no destination macro, a ".."
// segment), for a file line without a source, and for a finding of the
// listing checks (listing_check.h) that `allowed` does not allow.
Manifest ParseManifest(const std::string& text, const std::string& name,
                       const AllowedChecks& allowed = {});

// The source file's path: relative to the manifest's folder.
std::string SourcePath(const std::string& manifest_path, const std::string& source);

}  // namespace kvlpack

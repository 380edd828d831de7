// Manifest lines that name many files at once, expanded into one line per
// file before any other check, so that every rule of a file line (Windows'
// names, two names Windows takes as one, the listing checks) applies to each
// expanded name as if the vendor had written it out.
//
//   [group]\[installpath]\Source\*.pas = src/*.pas
//       every file of src/ whose name matches, under Source\ by the same name;
//       the pattern is the last part of both sides and the same on both;
//       "*" stands for any run of characters, "?" for one, letter case aside
//       (as Windows matches).
//   [group]\[installpath]\Demos\ = demos/
//       the whole folder, recursively: every file under demos/ at the same
//       relative path under Demos\.
//
// The files come in a stable order: by their relative path, part by part,
// byte for byte, whatever order the file system lists them in. Names that
// start with a dot (.git, .DS_Store) are left out unless the pattern itself
// starts with one. Folders are walked without following links to folders.
// A line that matches no file is an error: a misspelt pattern would
// otherwise ship nothing without a word.
#pragma once

#include <string>
#include <vector>

namespace kvlpack {

struct ExpandedFile {
  std::string field2;  // the destination of this one file
  std::string source;  // its source, relative to the manifest's folder as written
};

// Whether a line's source names many files: a "*" or "?" in it, or a folder
// (it ends with "/" or "\").
bool NamesManyFiles(const std::string& source);

// The files a line names. `manifest_path` locates the sources; `where` is
// "file:line" for messages. Throws ToolError naming the line for a pattern
// outside the last part, destination and source that do not take the same
// form, a folder that cannot be read, and a line that matches no file.
std::vector<ExpandedFile> ExpandManifestLine(const std::string& field2, const std::string& source,
                                             const std::string& manifest_path,
                                             const std::string& where);

}  // namespace kvlpack

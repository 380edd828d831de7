// Manifest lines that name many files: a pattern in the file name, or a whole
// folder. Each case lays out source files (each holding its own path), packs a
// manifest and reads the data file back, or names the refusal.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "archive/data_file.h"
#include "archive/listing_line.h"
#include "lh5/lh5.h"
#include "tests/tools/native/kvlpack_process.h"

namespace {

using namespace kvlpack_test;

// One packed line: its destination and the source path its entry decodes to.
using PackedLine = std::pair<std::string, std::string>;

// Lays out a small source tree for each case, packs it through a manifest line that stands for
// many files, and compares the result with the table. For an accepted case the data file is opened
// again with the archive reader and its entries are decoded, so destinations, order and contents
// are all checked. For a refused case the exit status, the message and the missing data file are
// checked. An empty packed list tells the two apart.
struct ExpansionCase {
  const char* what;
  std::vector<std::string> files;  // under the manifest's folder
  const char* manifest;
  std::vector<PackedLine> packed;  // empty: refused
  const char* message;             // the refusal, after "m.manifest:"
};

// The order of packed is part of the expectation. Byte order puts A.PAS before b.pas. In the
// folder case names are compared part by part: the folder a comes before a.txt, so a\b.txt is
// packed first, although "." sorts before "/" when whole paths are compared. The pattern case
// leaves out e.pas.bak, the subfolder and the hidden file. Grid.pas beside grid.pas needs a file
// system that tells letter case apart.
const ExpansionCase kCases[] = {
    {"a pattern takes the matching files of one folder, letter case aside, in byte order",
     {"src/b.pas", "src/A.PAS", "src/c.dfm", "src/e.pas.bak", "src/sub/d.pas", "src/.hidden.pas"},
     "[common_files]\\[installpath]\\Source\\*.pas = src/*.pas\n",
     {{"[common_files]\\[installpath]\\Source\\A.PAS", "src/A.PAS"},
      {"[common_files]\\[installpath]\\Source\\b.pas", "src/b.pas"}},
     ""},
    {"a \"?\" stands for one character",
     {"src/Unit1.pas", "src/Unit10.pas", "src/Unit2.pas"},
     "[common_files]\\[installpath]\\Source\\Unit?.pas = src\\Unit?.pas\n",
     {{"[common_files]\\[installpath]\\Source\\Unit1.pas", "src/Unit1.pas"},
      {"[common_files]\\[installpath]\\Source\\Unit2.pas", "src/Unit2.pas"}},
     ""},
    {"a folder line takes the whole folder recursively, part by part in order, no hidden names",
     {"demos/z.txt", "demos/a/c/d.txt", "demos/a.txt", "demos/a/b.txt", "demos/.git/config"},
     "[common_files]\\[installpath]\\Readme.txt = demos/z.txt\n"
     "[common_files]\\[installpath]\\Demos\\ = demos/\n",
     {{"[common_files]\\[installpath]\\Readme.txt", "demos/z.txt"},
      {"[common_files]\\[installpath]\\Demos\\a\\b.txt", "demos/a/b.txt"},
      {"[common_files]\\[installpath]\\Demos\\a\\c\\d.txt", "demos/a/c/d.txt"},
      {"[common_files]\\[installpath]\\Demos\\a.txt", "demos/a.txt"},
      {"[common_files]\\[installpath]\\Demos\\z.txt", "demos/z.txt"}},
     ""},
    {"a pattern that matches nothing",
     {"src/a.pas"},
     "[common_files]\\[installpath]\\Source\\*.inc = src/*.inc\n",
     {},
     "1: \"[common_files]\\[installpath]\\Source\\*.inc = src/*.inc\" matches no file"},
    {"two names that differ in letter case only, after expansion",
     {"src/Grid.pas", "src/grid.pas"},
     "[common_files]\\[installpath]\\Source\\*.pas = src/*.pas\n",
     {},
     "1 (src/grid.pas): \"[common_files]\\[installpath]\\Source\\grid.pas\": writes the "
     "same file as line 1"},
    {"an expanded name Windows refuses",
     {"src/aux.pas", "src/b.pas"},
     "[common_files]\\[installpath]\\Source\\*.pas = src/*.pas\n",
     {},
     "1 (src/aux.pas): \"[common_files]\\[installpath]\\Source\\aux.pas\": "},
    {"an expanded name with a backslash",
     {"src/a\\b.pas"},
     "[common_files]\\[installpath]\\Source\\*.pas = src/*.pas\n",
     {},
     "1: source file src/a\\b.pas: its name holds a backslash"},
    {"a pattern in a folder's name",
     {"src/x/a.pas"},
     "[common_files]\\[installpath]\\Source\\*\\a.pas = src/*/a.pas\n",
     {},
     "1: \"[common_files]\\[installpath]\\Source\\*\\a.pas = src/*/a.pas\": a \"*\" or \"?\" may "
     "stand only in the file name"},
    {"a destination of another pattern",
     {"src/a.pas"},
     "[common_files]\\[installpath]\\Source\\*.dcu = src/*.pas\n",
     {},
     "1: \"[common_files]\\[installpath]\\Source\\*.dcu = src/*.pas\": the destination's file "
     "name must be the pattern \"*.pas\", as the source's"},
    {"a folder's source with a file's destination",
     {"src/a.pas"},
     "[common_files]\\[installpath]\\Source = src/\n",
     {},
     "1: \"[common_files]\\[installpath]\\Source = src/\": a folder's source wants a folder's "
     "destination, ending in \\"},
    {"a folder that is not there",
     {"src/a.pas"},
     "\n[common_files]\\[installpath]\\Source\\ = nosuch/\n",
     {},
     "2: source folder "},
};

class KvlpackManifestExpansionTest : public KvlpackProcessTest {};

TEST_F(KvlpackManifestExpansionTest, LinesOfManyFilesPackEachFileOrAreRefusedByLine) {
  for (const ExpansionCase& c : kCases) {
    SCOPED_TRACE(c.what);
    const fs::path root = dir_ / "case";
    fs::remove_all(root);
    // With its own path as content, a decoded entry tells which source file it was packed from.
    for (const std::string& file : c.files) WriteText(root / file, file);
    WriteText(root / "m.manifest", c.manifest);
    const fs::path data = root / "out.dat";
    const Outcome created = Run({"create", (root / "m.manifest").string(), data.string()});
    if (c.packed.empty()) {
      EXPECT_EQ(created.status, 1);
      // The message in the table begins with the line number, so this joins to "m.manifest:1:
      // ...". The blank line that opens the last manifest is counted, which makes its number 2.
      EXPECT_NE(created.err.find((root / "m.manifest").string() + ":" + c.message),
                std::string::npos)
          << created.err;
      EXPECT_FALSE(fs::exists(data));
      continue;
    }
    // ASSERT leaves the whole test, so the cases after a failed create are not run.
    ASSERT_EQ(created.status, 0) << created.err;
    const Bytes bytes = ReadBytes(data);
    archive::DataFileReader reader(bytes);
    const std::vector<std::string> lines = reader.ReadListing();
    std::vector<PackedLine> packed;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // The entries are taken in listing order, one for each line, with the size that the line
      // itself states. The second argument counts lines from 1.
      const auto [stream, size] = reader.NextEntry(archive::EntrySize(lines[i], i + 1), i + 1);
      Bytes decoded;
      lh5::Decode(stream, size, decoded);
      packed.emplace_back(archive::CommaField(lines[i], 2),
                          std::string(decoded.begin(), decoded.end()));
    }
    // Comparing the whole lists also catches a missing, extra or misplaced file.
    EXPECT_EQ(packed, c.packed);
  }
}

}  // namespace

// The kvlpack command-line tool, run as a process (native only: it uses the
// POSIX shell to start the tool and capture its output).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "archive/checksums.h"
#include "archive/crc32.h"
#include "archive/data_file.h"
#include "lh5/lh5.h"
#include "tests/tools/native/kvlpack_process.h"

namespace {

using namespace kvlpack_test;

// Splits at LF. A final LF adds no empty last line, so "a\nb\n" gives two lines and an empty text
// gives none. A CR would stay at the end of its line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Files under a folder, relative to it, with their sizes.
std::map<std::string, std::uintmax_t> Tree(const fs::path& root) {
  std::map<std::string, std::uintmax_t> tree;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    // Folders are left out, so an empty map means that no regular file lies below root, though
    // folders may still be there. The test of hostile extract paths relies on this, as it makes a
    // folder itself before the run.
    if (item.is_regular_file()) tree[fs::relative(item.path(), root).string()] = item.file_size();
  }
  return tree;
}

// The helpers put their data files into the test's folder dir_ under fixed names, kvlgrid.dat and
// made.dat. A second call in the same test overwrites the earlier file, so a test must be done
// with one data file before it builds the next.
class KvlpackTest : public KvlpackProcessTest {
 protected:
  // The sample library packed by the tool.
  fs::path PackSample() {
    const fs::path data = dir_ / "kvlgrid.dat";
    const Outcome created = Run({"create", (kSample / "kvlgrid.manifest").string(), data.string()});
    // An ASSERT would not compile here, because it returns without a value and this function
    // returns a path. A failed create is therefore recorded, and the test goes on with a path that
    // may name no file.
    EXPECT_EQ(created.status, 0) << created.err;
    return data;
  }

  // A data file built in the process, for listings that `create` refuses.
  fs::path DataFileOf(const std::vector<std::string>& field2s) {
    std::vector<archive::DataFileEntry> entries;
    for (const std::string& field2 : field2s) {
      // The content is derived from field 2, so a file that turns up on disk can be recognised as
      // written from one of these entries. The extract test looks for this prefix in
      // /tmp/evil.txt.
      const std::string content = "contents of " + field2;
      // The entry gets field 2 and the stream but no checksum. The test for files without
      // checksums builds on that; entries that need one are made with archive::PackEntry instead.
      entries.push_back({field2, lh5::Encode(Bytes(content.begin(), content.end()))});
    }
    const fs::path path = dir_ / "made.dat";
    WriteBytes(path, archive::BuildDataFile(entries));
    return path;
  }

  // Searches all levels of dir_ for names that contain the marker, files and folders alike. The
  // marker must match the one the tool gives its temporary files: if the tool changed it, this
  // would return false whatever was left behind, and the checks would pass without testing
  // anything.
  bool LeftoverTempFiles() const {
    for (const auto& item : fs::recursive_directory_iterator(dir_)) {
      if (item.path().filename().string().find(".kvlpack-tmp") != std::string::npos) return true;
    }
    return false;
  }
};

// The sample manifest's entries: field 2 and source path, in order.
std::vector<std::pair<std::string, std::string>> SampleManifest() {
  // Entry i here belongs to listing line i + 1, so the order must be kept and skipped lines must
  // not leave a gap. The split is at the first " = ", and equals + 3 steps over those three
  // characters. A line without it, such as a searchpathadd line, gets an empty source, which the
  // tests take to mean an entry of zero bytes.
  std::vector<std::pair<std::string, std::string>> entries;
  for (const std::string& raw : Lines(ReadText(kSample / "kvlgrid.manifest"))) {
    if (raw.empty() || raw[0] == '#') continue;
    const std::size_t equals = raw.find(" = ");
    if (equals == std::string::npos) {
      entries.emplace_back(raw, "");
    } else {
      entries.emplace_back(raw.substr(0, equals), raw.substr(equals + 3));
    }
  }
  return entries;
}

TEST_F(KvlpackTest, CreateGivesADataFileWhoseEntriesAreTheSourceFiles) {
  const fs::path data = PackSample();
  EXPECT_FALSE(LeftoverTempFiles());
  const Bytes bytes = ReadBytes(data);
  archive::DataFileReader reader(bytes);
  const std::vector<std::string> lines = reader.ReadListing();
  const auto manifest = SampleManifest();
  // An ASSERT, because the loop indexes the manifest with the listing's positions and would run
  // past its end if the counts differed.
  ASSERT_EQ(lines.size(), manifest.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    EXPECT_EQ(archive::CommaField(lines[i], 2), manifest[i].first);
    // The entry blocks follow one another in listing order and carry the reader forward, so each
    // must be taken in turn with the size from its own line. Skipping one would make the next read
    // start at the wrong place. The i + 1 is the line number, counted from 1.
    const auto [stream, size] = reader.NextEntry(archive::EntrySize(lines[i], i + 1), i + 1);
    Bytes decoded;
    lh5::Decode(stream, size, decoded);
    const Bytes expected =
        manifest[i].second.empty() ? Bytes{} : ReadBytes(kSample / manifest[i].second);
    EXPECT_EQ(decoded, expected);
  }
  // After the last entry the reader must stand at the end of the file: the sizes in the listing
  // account for every byte and nothing trails the last block.
  EXPECT_EQ(reader.Position(), bytes.size());
  // Small enough for the demo and the end-to-end runs.
  EXPECT_LT(bytes.size(), 64u * 1024);
}

TEST_F(KvlpackTest, ListShowsEveryLineWithItsEntryAndDecodedSize) {
  const fs::path data = PackSample();
  const Outcome listed = Run({"list", data.string()});
  ASSERT_EQ(listed.status, 0) << listed.err;
  const auto manifest = SampleManifest();
  const std::vector<std::string> out = Lines(listed.out);
  // Row 0 is the heading, so manifest entry i is at out[i + 1], and the count is the last row. For
  // 39 entries that makes 41 rows.
  ASSERT_EQ(out.size(), manifest.size() + 2);  // a heading and a count
  EXPECT_EQ(out.back(), std::to_string(manifest.size()) + " lines");
  for (std::size_t i = 0; i < manifest.size(); ++i) {
    std::istringstream row(out[i + 1]);
    std::size_t number = 0, entry = 0, decoded = 0;
    std::string line;
    // Reading with >> stops at white space, so a listing line with a space in its path arrives cut
    // off at that space. The two comparisons below allow for this.
    row >> number >> entry >> decoded >> line;
    EXPECT_EQ(number, i + 1);
    const Bytes source =
        manifest[i].second.empty() ? Bytes() : ReadBytes(kSample / manifest[i].second);
    // Field 3 is the checksum of the entry's decoded bytes.
    const std::string listed_line = std::to_string(entry) + "," + manifest[i].first + "," +
                                    archive::ChecksumText(archive::Crc32Of(source));
    // Only as much as was read is compared, which for a path with a space leaves out the checksum.
    // The next check makes sure that the line was cut exactly when field 2 holds a space; without
    // it, a row that lost its tail for another reason would pass.
    EXPECT_EQ(line, listed_line.substr(0, line.size()));
    EXPECT_EQ(line.size() == listed_line.size(), manifest[i].first.find(' ') == std::string::npos)
        << line;
    const std::uintmax_t source_size = source.size();
    EXPECT_EQ(decoded, source_size) << out[i + 1];
  }
}

TEST_F(KvlpackTest, PlanForDelphi5ShowsWhatAnInstallationWouldDo) {
  const fs::path data = PackSample();
  const Outcome plan =
      Run({"plan", data.string(), "--product", "delphi", "--version", "5", "--install-dir",
           "D:\\Components", "--windows-dir", "C:\\WINDOWS", "--system-dir", "C:\\WINDOWS\\SYSTEM",
           "--root-dir", "C:\\Program Files\\Borland\\Delphi5"});
  ASSERT_EQ(plan.status, 0) << plan.err << plan.out;
  // Each line's verdict, and apart from them what an installed line writes to the registry.
  std::vector<std::string> out;
  std::vector<std::string> registry;
  for (const std::string& line : Lines(plan.out)) {
    (line.find(": registry: ") != std::string::npos ? registry : out).push_back(line);
  }
  EXPECT_EQ(registry,
            (std::vector<std::string>{
                "line   7: registry: HKCU\\Software\\Borland\\Delphi\\5.0\\Library: \"Search "
                "Path\" += \";D:\\Components\\lib\"",
                "line  16: registry: HKCU\\Software\\Borland\\delphi\\5.0\\Known packages: "
                "\"C:\\WINDOWS\\SYSTEM\\kvlgrid50.bpl\" = <Title> (when the user lets the packages "
                "be entered)"}));
  // 39 verdicts, one for each listing line whether it is installed or passed over, and the closing
  // count.
  ASSERT_EQ(out.size(), 40u);
  const std::map<std::size_t, std::string> expected = {
      {1, "line   1: install   common         D:\\Components\\readme.txt"},
      {5, "line   5: install   common         C:\\WINDOWS\\kvlgrid.ini"},
      {7, "line   7: install   common         D:\\Components\\lib  (search path)"},
      {8,
       "line   8: install   common         "
       "C:\\Program Files\\Borland\\Delphi5\\bin\\kvlgridexpert.dll"},
      {11, "line  11: pass over none           D:\\Components\\lib\\kvlgrid.dcu"},
      {13, "line  13: install   without-source D:\\Components\\lib\\kvlgrid.dcu"},
      {16, "line  16: install   with-source    C:\\WINDOWS\\SYSTEM\\kvlgrid50.bpl  (package)"},
      {17, "line  17: pass over none           C:\\WINDOWS\\SYSTEM\\kvlgrid60.bpl  (package)"},
      {21, "line  21: install   demo           D:\\Components\\demo\\mainform.dfm"},
      {22, "line  22: pass over none           D:\\Components\\demo\\griddemo.bpr"},
      {25, "line  25: pass over none           D:\\Components\\lib  (search path)"},
  };
  for (const auto& [number, text] : expected) EXPECT_EQ(out[number - 1], text);
  EXPECT_EQ(out.back(), "17 of 39 lines installed for delphi 5");
}

TEST_F(KvlpackTest, PlanReportsUnparseableAndUnsafeLinesAsTheInstallationMeetsThem) {
  const fs::path stops =
      DataFileOf({"[common_files]\\[installpath]\\a.txt", "[demo_files][installpath]\\x.txt",
                  "[common_files]\\[installpath]\\never.txt"});
  Outcome plan = Run({"plan", stops.string(), "--product", "builder", "--version", "4"});
  EXPECT_NE(plan.status, 0);
  std::vector<std::string> out = Lines(plan.out);
  ASSERT_GE(out.size(), 2u);
  EXPECT_NE(out[0].find("install"), std::string::npos);
  // The message quotes the rest of the line after the group, less the one character where a
  // well-formed line has its backslash. Here that character is the opening bracket of the macro,
  // so "[demo_files][installpath]\x.txt" is reported as "installpath]\x.txt".
  EXPECT_EQ(out[1], "line   2: stop: Cannot parse string: installpath]\\x.txt");
  EXPECT_EQ(plan.out.find("never.txt"), std::string::npos);

  // An unsafe line fails even when no group takes it.
  const fs::path fails = DataFileOf(
      {"[common_files]\\[installpath]\\a.txt", "[demo_delphi_3]\\[installpath]\\..\\..\\evil.dll"});
  // The line is tagged for Delphi 3 while the plan is for C++Builder 4, so the failure can't come
  // from choosing the line for installation.
  plan = Run({"plan", fails.string(), "--product", "builder", "--version", "4"});
  EXPECT_NE(plan.status, 0);
  out = Lines(plan.out);
  ASSERT_GE(out.size(), 2u);
  EXPECT_NE(out[1].find("line   2: fail:"), std::string::npos) << out[1];
  EXPECT_NE(out[1].find("..\\..\\evil.dll"), std::string::npos) << out[1];
}

TEST_F(KvlpackTest, PlanRefusesAnIdeTheInstallerDoesNotServe) {
  const fs::path data = PackSample();
  for (const auto& [product, version] : std::vector<std::pair<std::string, std::string>>{
           {"builder", "2005"}, {"delphi", "8"}, {"kylix", "1"}, {"delphi", ""}}) {
    const Outcome plan = Run({"plan", data.string(), "--product", product, "--version", version});
    // Status 2 is the tool's answer to bad arguments, while status 1 stands for a command that was
    // understood but failed. The data file is sound here, so the refusal can come only from the
    // product and version.
    EXPECT_EQ(plan.status, 2) << product << " " << version;
    EXPECT_NE(plan.err.find("usage:"), std::string::npos);
  }
}

TEST_F(KvlpackTest, VerifyAcceptsASoundFileAndRejectsADamagedOne) {
  const fs::path data = PackSample();
  const Outcome sound = Run({"verify", data.string()});
  EXPECT_EQ(sound.status, 0) << sound.err;
  EXPECT_NE(sound.out.find("sound: 39 entries"), std::string::npos) << sound.out;

  const Bytes bytes = ReadBytes(data);
  struct Damage {
    const char* name;
    Bytes bytes;
    const char* message;
  };
  Bytes bad_length = bytes;
  // Bytes 5 to 8 hold the length of the listing block as a signed 32-bit number. With all four at
  // 0xff it reads as -1 in either byte order, and the rest of the file stays as it was.
  bad_length[5] = bad_length[6] = bad_length[7] = bad_length[8] = 0xff;
  const std::vector<Damage> damages = {
      {"truncated", Bytes(bytes.begin(), bytes.end() - 10), "listing line 39: entry block of"},
      {"head only", Bytes(bytes.begin(), bytes.begin() + 7), "shorter than its 9-byte head"},
      {"length -1", bad_length, "listing block length -1 is not positive"},
  };
  for (const Damage& damage : damages) {
    const fs::path path = dir_ / (std::string(damage.name) + ".dat");
    WriteBytes(path, damage.bytes);
    const Outcome verdict = Run({"verify", path.string()});
    EXPECT_NE(verdict.status, 0) << damage.name;
    EXPECT_NE(verdict.err.find(path.string() + ": "), std::string::npos) << verdict.err;
    EXPECT_NE(verdict.err.find(damage.message), std::string::npos) << verdict.err;
  }

  // A line without a macro is a problem of the file, though its blocks are sound.
  const Outcome unparseable = Run({"verify", DataFileOf({"[common_files]\\nowhere\\x"}).string()});
  EXPECT_NE(unparseable.status, 0);
  EXPECT_NE(unparseable.err.find("listing line 1: Cannot parse string: "), std::string::npos)
      << unparseable.err;
}

TEST_F(KvlpackTest, ExtractWritesEveryEntryUnderItsGroupAndMacro) {
  const fs::path data = PackSample();
  const fs::path out = dir_ / "out";
  const Outcome extracted = Run({"extract", data.string(), out.string()});
  ASSERT_EQ(extracted.status, 0) << extracted.err;
  // The group and the macro become folder names without their brackets, and the letter case of the
  // listing is kept: Readme.txt here, where the plan for an installation shows readme.txt.
  EXPECT_EQ(ReadBytes(out / "common_files" / "installpath" / "Readme.txt"),
            ReadBytes(kSample / "files" / "readme.txt"));
  EXPECT_EQ(ReadBytes(out / "without_source_delphi_5" / "installpath" / "Lib" / "KvlGrid.dcu"),
            ReadBytes(kSample / "files" / "lib" / "d5" / "KvlGrid.dcu"));
  EXPECT_EQ(ReadBytes(out / "with_source_delphi_5" / "window_sys" / "KvlGrid50.bpl"),
            ReadBytes(kSample / "files" / "bin" / "KvlGrid50.bpl"));
  // Every listing line yields a file of its own, the search-path lines an empty one. Lines that an
  // installation would write to the same destination don't overwrite each other, since their group
  // folders differ.
  EXPECT_EQ(Tree(out).size(), SampleManifest().size());
  EXPECT_FALSE(LeftoverTempFiles());
}

TEST_F(KvlpackTest, ExtractRefusesPathsThatLeaveTheFolderAndWritesNothing) {
  // One way out of the folder per line: parent steps in the path, in the group and in the macro,
  // parent steps written with forward slashes, a drive letter, and a path that starts with a
  // backslash or a slash.
  const char* hostile[] = {
      "[common_files]\\[installpath]\\..\\..\\evil.txt",
      "[..]\\[installpath]\\evil.txt",
      "[common_files]\\[..]\\evil.txt",
      "[common_files]\\[installpath]\\lib/../../../evil.txt",
      "[common_files]\\[installpath]\\C:\\evil.txt",
      "[common_files]\\[installpath]\\\\evil.txt",
      "[common_files]\\[installpath]\\/tmp/evil.txt",
  };
  for (const char* field2 : hostile) {
    const fs::path out = dir_ / "out";
    // The tool extracts into inner, one level below out, so that a file which climbs one step
    // still lands where the checks look. With the group [..], for example,
    // inner/../installpath/evil.txt would be out/installpath/evil.txt.
    fs::create_directories(out / "inner");
    // A harmless line first: nothing may be written before the refusal either.
    const fs::path data = DataFileOf({"[common_files]\\[installpath]\\fine.txt", field2});
    const Outcome extracted = Run({"extract", data.string(), (out / "inner").string()});
    EXPECT_NE(extracted.status, 0) << field2;
    EXPECT_NE(extracted.err.find("listing line 2: refusing"), std::string::npos)
        << field2 << ": " << extracted.err;
    // fine.txt must be missing too, which shows that all paths are checked before the first file
    // is written. The folder inner doesn't count, as Tree lists regular files only.
    EXPECT_TRUE(Tree(dir_ / "out").empty()) << field2;
    for (const auto& item : fs::recursive_directory_iterator(dir_)) {
      EXPECT_EQ(item.path().filename().string().find("evil"), std::string::npos) << item.path();
    }
    // A file of that name may already be on the machine for other reasons, so it counts against
    // the tool only if it begins with the text DataFileOf puts into its entries.
    EXPECT_FALSE(fs::exists("/tmp/evil.txt") && ReadText("/tmp/evil.txt").find("contents of") == 0);
    fs::remove_all(out);
  }
}

TEST_F(KvlpackTest, CreateReportsTheManifestLineAndLeavesNothingBehind) {
  struct Case {
    const char* manifest;
    const char* message;
  };
  const Case cases[] = {
      {"# fine\n[common_files]\\[installpath]\\a.txt = a.txt\n[common_files]\\[nowhere]\\b = "
       "a.txt\n",
       "m.manifest:3: \"[common_files]\\[nowhere]\\b\" names no destination"},
      {"[common_files]\\[installpath]\\..\\b = a.txt\n", "m.manifest:1: "},
      {"\n\n[common_files]\\[installpath]\\a,b = a.txt\n", "m.manifest:3: "},
      {"[common_files]\\[installpath]\\b = missing.txt\n", "m.manifest:1: source file: "},
      {"[common_files]\\[installpath]\\b =\n", "m.manifest:1: no source file"},
  };
  // Source names are taken relative to the manifest's folder. This file exists so that each case
  // fails for its own fault and not for a missing source.
  WriteText(dir_ / "a.txt", "a");
  const fs::path out = dir_ / "out.dat";
  for (const Case& c : cases) {
    WriteText(dir_ / "m.manifest", c.manifest);
    // The output is filled anew for each case, so the check below proves that a failed create
    // leaves an existing data file untouched.
    WriteText(out, "previous data file");
    const Outcome created = Run({"create", (dir_ / "m.manifest").string(), out.string()});
    EXPECT_EQ(created.status, 1) << c.manifest;
    EXPECT_NE(created.err.find(c.message), std::string::npos) << created.err;
    EXPECT_EQ(ReadText(out), "previous data file");
    EXPECT_FALSE(LeftoverTempFiles());
  }
}

// Manifest faults, each with the whole message: status 1 and no data file.
// A search-path line goes without a source in any letter case; a file line
// does not (it would install an empty file).
TEST_F(KvlpackTest, ManifestFaultsNameTheLineWithTheWholeMessageAndWriteNoDataFile) {
  const struct {
    const char* manifest;
    const char* message;
  } cases[] = {
      {"[common_files]\\[installpath]\\a.txt = a.txt\n"
       "[common_files]\\[installpath]\\Readme.txt\n",
       ":2: \"[common_files]\\[installpath]\\Readme.txt\" names a file but no source: "
       "want \"[common_files]\\[installpath]\\Readme.txt = source/file\" (only a searchpathadd "
       "line goes without one)"},
      {"[common_delphi_files]\\[installpath]\\Lib\\SearchPathAdd\n"
       "  [with_source_delphi_7]\\[bpl_dir]\\KvlGrid70.bpl  \n",
       ":2: \"[with_source_delphi_7]\\[bpl_dir]\\KvlGrid70.bpl\" names a file but no "
       "source: want \"[with_source_delphi_7]\\[bpl_dir]\\KvlGrid70.bpl = source/file\" (only a "
       "searchpathadd line goes without one)"},
      {"[common_files]\\[nowhere]\\b = a.txt\n",
       ":1: \"[common_files]\\[nowhere]\\b\" names no destination: want "
       "[group]\\[installpath|window|window_sys|..._root_dir|bpl_dir|dcp_dir]\\path (the "
       "installer reports \"Cannot parse string: [nowhere]\\b\")"},
  };
  WriteText(dir_ / "a.txt", "a");
  const fs::path out = dir_ / "out.dat";
  for (const auto& c : cases) {
    WriteText(dir_ / "m.manifest", c.manifest);
    const Outcome created = Run({"create", (dir_ / "m.manifest").string(), out.string()});
    EXPECT_EQ(created.status, 1) << c.manifest;
    // Compared as a whole, so nothing else may appear on stderr, neither a second message nor a
    // warning.
    EXPECT_EQ(created.err, "kvlpack create: " + (dir_ / "m.manifest").string() + c.message + "\n");
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(LeftoverTempFiles());
  }
}

// Only regular files are sources, and their size is known before a byte is
// read: nothing waits on a pipe, reads a device or a /proc file, or loads a
// file larger than an entry can be.
TEST_F(KvlpackTest, CreateRefusesASourceThatIsNoRegularFileOrTooLargeByName) {
  // Nobody writes to this pipe. Opening it for reading would block, so a tool that did not look at
  // the file type first would hang the test instead of failing it.
  const fs::path fifo = dir_ / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path huge = dir_ / "huge.bin";
  WriteText(huge, "");
  // 2 to the power of 31 is 2147483648, one byte more than the limit of 2147483647. The 1 is a
  // uintmax_t because a shift of a 32-bit int by 31 would not give this positive value.
  fs::resize_file(huge, std::uintmax_t{1} << 31);  // sparse: nothing is written
  fs::create_directories(dir_ / "folder");
  const struct {
    std::string source;
    const char* reason;
  } cases[] = {
      {fifo.string(), "is a FIFO (named pipe), not a regular file"},
      {"/dev/zero", "is a device, not a regular file"},
      {(dir_ / "folder").string(), "is a folder, not a regular file"},
      {"/proc/self/status", "holds more than the 0 bytes its directory entry says"},
      {huge.string(), "is 2147483648 bytes, more than the 2147483647 bytes"},
  };
  WriteText(dir_ / "a.txt", "a");
  const fs::path out = dir_ / "out.dat";
  for (const auto& c : cases) {
    WriteText(dir_ / "m.manifest",
              "[common_files]\\[installpath]\\a.txt = a.txt\n"
              "[common_files]\\[installpath]\\b = " +
                  c.source + "\n");
    const Outcome created = Run({"create", (dir_ / "m.manifest").string(), out.string()});
    EXPECT_EQ(created.status, 1) << c.source;
    EXPECT_NE(created.err.find("m.manifest:2: source file: " + c.source + ": " + c.reason),
              std::string::npos)
        << created.err;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(LeftoverTempFiles());
  }
}

// A source larger than an entry can hold is refused before any work: the
// lines before it are not packed first (a /proc file there would fail as
// soon as it was read), and the message names the line, the file and the
// limit with its reason.
TEST_F(KvlpackTest, ASourceTooLargeIsRefusedBeforeAnyLineIsPacked) {
  const fs::path huge = dir_ / "huge.bin";
  WriteText(huge, "");
  fs::resize_file(huge, std::uintmax_t{1} << 31);  // sparse: nothing is written
  WriteText(dir_ / "m.manifest",
            "[common_files]\\[installpath]\\status = /proc/self/status\n"
            "[common_files]\\[installpath]\\huge.bin = huge.bin\n");
  const fs::path out = dir_ / "out.dat";
  const Outcome created = Run({"create", (dir_ / "m.manifest").string(), out.string()});
  EXPECT_EQ(created.status, 1);
  EXPECT_NE(created.err.find("m.manifest:2: source file: " + huge.string() +
                             ": is 2147483648 bytes, more than the 2147483647 bytes such a "
                             "file may be (the data file holds an entry's size as a signed "
                             "32-bit number, 2 GiB less one byte"),
            std::string::npos)
      << created.err;
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(KvlpackTest, AFailedWriteLeavesNoTemporaryFile) {
  // The output is an existing folder: the rename over it fails.
  WriteText(dir_ / "m.manifest", "[common_files]\\[installpath]\\a.txt = a.txt\n");
  WriteText(dir_ / "a.txt", "a");
  // The subfolder makes the target a folder with contents, and the last check shows that the tool
  // did not clear it away to make room for the file.
  fs::create_directories(dir_ / "taken" / "sub");
  const Outcome created =
      Run({"create", (dir_ / "m.manifest").string(), (dir_ / "taken").string()});
  EXPECT_EQ(created.status, 1);
  EXPECT_NE(created.err.find("taken"), std::string::npos) << created.err;
  EXPECT_FALSE(LeftoverTempFiles());
  EXPECT_TRUE(fs::is_directory(dir_ / "taken" / "sub"));
}

TEST_F(KvlpackTest, CreateRefusesALineNoIdeInstallsAndWarnsWhenAllowed) {
  WriteText(dir_ / "m.manifest", "[common_delphi_5]\\[installpath]\\a.txt = a.txt\n");
  WriteText(dir_ / "a.txt", "a");
  const std::vector<std::string> create = {"create", (dir_ / "m.manifest").string(),
                                           (dir_ / "o.dat").string()};
  const Outcome refused = Run(create);
  EXPECT_EQ(refused.status, 1) << refused.err;
  EXPECT_NE(refused.err.find((dir_ / "m.manifest").string() + ":1:"), std::string::npos)
      << refused.err;
  EXPECT_FALSE(fs::exists(dir_ / "o.dat"));

  // The same command with just the option added, so the change from refusal to warning is due to
  // --allow tag. The warning must name the same manifest line as the refusal did.
  std::vector<std::string> allowed = create;
  allowed.insert(allowed.end(), {"--allow", "tag"});
  const Outcome created = Run(allowed);
  EXPECT_EQ(created.status, 0) << created.err;
  EXPECT_NE(created.err.find("warning: " + (dir_ / "m.manifest").string() + ":1:"),
            std::string::npos)
      << created.err;
}

TEST_F(KvlpackTest, RawLh5StreamsRoundTripAndABadStreamWritesNothing) {
  const fs::path source = kSample / "files" / "source" / "KvlGrid.pas";
  const Outcome encoded = Run({"lh5-encode", source.string(), (dir_ / "s.lh5").string()});
  ASSERT_EQ(encoded.status, 0) << encoded.err;
  const Bytes stream = ReadBytes(dir_ / "s.lh5");
  EXPECT_LT(stream.size(), fs::file_size(source));
  // The stream is decoded in the test's own process and also by the tool below, so a fault that
  // encoding and decoding in the tool shared through its file handling would not cancel out.
  EXPECT_EQ(lh5::Decode(stream), ReadBytes(source));
  const Outcome decoded = Run({"lh5-decode", (dir_ / "s.lh5").string(), (dir_ / "s.pas").string()});
  ASSERT_EQ(decoded.status, 0) << decoded.err;
  EXPECT_EQ(ReadBytes(dir_ / "s.pas"), ReadBytes(source));

  // Half a stream fails only once decoding is under way, so this covers a failure after output has
  // already been produced in part.
  WriteBytes(dir_ / "cut.lh5", Bytes(stream.begin(), stream.begin() + stream.size() / 2));
  const Outcome bad = Run({"lh5-decode", (dir_ / "cut.lh5").string(), (dir_ / "cut.out").string()});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("cut.lh5: "), std::string::npos) << bad.err;
  EXPECT_FALSE(fs::exists(dir_ / "cut.out"));
  EXPECT_FALSE(LeftoverTempFiles());
}

// --best, wherever it stands among the arguments, packs the same contents
// into less: each entry of create's data file decodes as the default's does,
// and a raw stream decodes to its source.
TEST_F(KvlpackTest, BestPacksTheSameContentsSmaller) {
  const std::string manifest = (kSample / "kvlgrid.manifest").string();
  const fs::path fast = PackSample();
  const fs::path best = dir_ / "best.dat";
  const Outcome created = Run({"create", "--best", manifest, best.string()});
  ASSERT_EQ(created.status, 0) << created.err;
  EXPECT_LT(fs::file_size(best), fs::file_size(fast));
  const Bytes fast_bytes = ReadBytes(fast), best_bytes = ReadBytes(best);
  // Both readers advance together, one block each per turn. The sizes must come from each file's
  // own listing, because the same entry takes a different number of bytes in the two files.
  archive::DataFileReader fast_reader(fast_bytes), best_reader(best_bytes);
  const std::vector<std::string> fast_lines = fast_reader.ReadListing();
  const std::vector<std::string> best_lines = best_reader.ReadListing();
  ASSERT_EQ(best_lines.size(), fast_lines.size());
  for (std::size_t i = 0; i < best_lines.size(); ++i) {
    SCOPED_TRACE(best_lines[i]);
    // Only field 2 is compared between the lines: field 1 is the packed size, which --best is
    // there to change.
    EXPECT_EQ(archive::CommaField(best_lines[i], 2), archive::CommaField(fast_lines[i], 2));
    Bytes fast_decoded, best_decoded;
    const auto [f, f_size] = fast_reader.NextEntry(archive::EntrySize(fast_lines[i], i + 1), i + 1);
    const auto [b, b_size] = best_reader.NextEntry(archive::EntrySize(best_lines[i], i + 1), i + 1);
    lh5::Decode(f, f_size, fast_decoded);
    lh5::Decode(b, b_size, best_decoded);
    EXPECT_EQ(best_decoded, fast_decoded);
  }

  const fs::path source = kSample / "files" / "source" / "KvlGrid.pas";
  ASSERT_EQ(Run({"lh5-encode", source.string(), (dir_ / "s.lh5").string()}).status, 0);
  // The option comes last here and directly after the command in the create call above, which
  // covers both positions.
  const Outcome encoded = Run({"lh5-encode", source.string(), (dir_ / "b.lh5").string(), "--best"});
  ASSERT_EQ(encoded.status, 0) << encoded.err;
  const Bytes stream = ReadBytes(dir_ / "b.lh5");
  // A single stream may come out equal in size, so this allows a tie, while the whole data file
  // above must be strictly smaller.
  EXPECT_LE(stream.size(), fs::file_size(dir_ / "s.lh5"));
  EXPECT_EQ(lh5::Decode(stream), ReadBytes(source));
}

TEST_F(KvlpackTest, BadArgumentsGiveTheUsage) {
  // No call, an unknown command, missing operands, an option without its value and an unknown
  // option. a.dat doesn't need to exist: the arguments are judged before a file is opened,
  // otherwise the plan calls would end with status 1.
  const std::vector<std::vector<std::string>> calls = {{},
                                                       {"frobnicate"},
                                                       {"create", "only-one"},
                                                       {"list"},
                                                       {"extract", "a"},
                                                       {"plan", "a.dat", "--product"},
                                                       {"plan", "a.dat", "--colour", "red"}};
  for (const auto& call : calls) {
    const Outcome outcome = Run(call);
    EXPECT_EQ(outcome.status, 2) << (call.empty() ? "(none)" : call[0]);
    EXPECT_NE(outcome.err.find("usage: kvlpack"), std::string::npos) << outcome.err;
  }
  // Well-formed arguments with a file that is missing: status 1 and the file's name, in contrast
  // to the usage errors above.
  const Outcome missing = Run({"list", (dir_ / "absent.dat").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("absent.dat: cannot open"), std::string::npos) << missing.err;
}

}  // namespace

namespace {

using kvlpack_test::Bytes;

Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Built on KvlpackTest, so DataFileOf and LeftoverTempFiles are at hand here too. The unnamed
// namespace opened again above is the same one as before, which is why the class can be seen.
class KvlpackChecksumTest : public KvlpackTest {
 protected:
  // Two entries; the second's stream decodes to "secund", not to the
  // "second" its checksum was made of, when `damaged`.
  Bytes Made(bool damaged) {
    std::vector<archive::DataFileEntry> entries = {
        archive::PackEntry("[common_files]\\[installpath]\\a.txt", TextBytes("first")),
        archive::PackEntry("[common_files]\\[installpath]\\b.txt", TextBytes("second"))};
    // Only the stream is exchanged, after PackEntry has taken the checksum of "second". Both words
    // have six bytes and the new stream decodes without error, so neither a length check nor the
    // decoder can notice: the checksum alone gives the damage away. The listing itself stays
    // consistent.
    if (damaged) entries[1].stream = lh5::Encode(TextBytes("secund"));
    return archive::BuildDataFile(entries);
  }
  fs::path Write(const std::string& name, const Bytes& bytes) {
    const fs::path path = dir_ / name;
    WriteBytes(path, bytes);
    return path;
  }
};

TEST_F(KvlpackChecksumTest, VerifyPlanAndExtractNameADamagedEntryAndBothChecksums) {
  const fs::path data = Write("damaged.dat", Made(true));
  const std::string damage = "listing line 2: entry is damaged: the data file states " +
                             archive::ChecksumText(archive::Crc32Of(TextBytes("second"))) +
                             ", its bytes give " +
                             archive::ChecksumText(archive::Crc32Of(TextBytes("secund")));
  const Outcome verified = Run({"verify", data.string()});
  EXPECT_EQ(verified.status, 1);
  EXPECT_NE(verified.err.find(data.string() + ": " + damage), std::string::npos) << verified.err;

  const Outcome planned = Run({"plan", data.string(), "--product", "delphi", "--version", "5"});
  EXPECT_EQ(planned.status, 1);
  EXPECT_NE(planned.out.find("line   2: fail: " + damage), std::string::npos) << planned.out;

  const fs::path out = dir_ / "out";
  const Outcome extracted = Run({"extract", data.string(), out.string()});
  EXPECT_EQ(extracted.status, 1);
  EXPECT_NE(extracted.err.find(damage), std::string::npos) << extracted.err;
  // Entry 1 is sound, yet not even the output folder may exist: extract has to check all entries
  // before it creates anything.
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(LeftoverTempFiles());
}

TEST_F(KvlpackChecksumTest, EveryCommandRefusesADamagedListing) {
  Bytes bytes = Made(false);
  // Byte 12 is the fourth after the 9-byte head. A single bit changes while the length in the head
  // still fits, so the block can be read in full and it is the listing's checksum that must fail.
  bytes[12] ^= 0x04;  // in the listing block
  const fs::path data = Write("listing.dat", bytes);
  const std::vector<std::vector<std::string>> commands = {
      {"verify", data.string()},
      {"list", data.string()},
      {"plan", data.string(), "--product", "delphi", "--version", "5"},
      {"extract", data.string(), (dir_ / "out").string()}};
  for (const std::vector<std::string>& command : commands) {
    const Outcome outcome = Run(command);
    EXPECT_EQ(outcome.status, 1) << command[0];
    EXPECT_NE(outcome.err.find(data.string() + ": listing block is damaged: the data file states "),
              std::string::npos)
        << command[0] << ": " << outcome.err;
  }
}

TEST_F(KvlpackChecksumTest, VerifySaysWhatTheChecksumsCovered) {
  const fs::path checked = Write("checked.dat", Made(false));
  const Outcome sound = Run({"verify", checked.string()});
  EXPECT_EQ(sound.status, 0) << sound.err;
  EXPECT_NE(sound.out.find("checksums: the listing checked, 2 of 2 entries checked"),
            std::string::npos)
      << sound.out;

  // A file made before checksums: no tag in its head, two fields a line.
  const fs::path old = DataFileOf({"[common_files]\\[installpath]\\a.txt"});
  Bytes bytes = ReadBytes(old);
  // The length is given because the text ends in a NUL byte, at which a string made from the bare
  // literal would stop, leaving four bytes instead of five.
  const std::string head("KVL1\0", 5);
  // Only bytes 0 to 4 are replaced. The length of the listing block in bytes 5 to 8 stays, so the
  // rest of the file is still found where it was.
  std::copy(head.begin(), head.end(), bytes.begin());
  WriteBytes(old, bytes);
  const Outcome unchecked = Run({"verify", old.string()});
  // Missing checksums are no fault: verify succeeds and says in a note that it could not compare
  // any.
  EXPECT_EQ(unchecked.status, 0) << unchecked.err;
  EXPECT_NE(unchecked.out.find("note: no checksums"), std::string::npos) << unchecked.out;
  EXPECT_NE(unchecked.out.find("sound: 1 entries"), std::string::npos) << unchecked.out;
}

}  // namespace

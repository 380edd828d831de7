// kvlpack against hostile and damaged inputs: lines that every installation
// fails on, links planted where the tool writes, entries that decode to far
// more than they hold, text that would reach the terminal raw, registry files
// that load but could not be saved (native only: the tool runs as a process).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/data_file.h"
#include "lh5/lh5.h"
#include "tests/tools/native/kvlpack_process.h"

namespace {

using namespace kvlpack_test;

// Fixture for tests that write an input under dir_, run kvlpack on it as a process, and judge the
// exit status, the two output streams and the files left on disk. DataFileOf goes through the
// library's builder, so sizes and blocks agree; RawDataFile lays the bytes out by hand, for
// listings and blocks the builder would not produce. Plan and Stage fix the product and version,
// so that both judge a file for the same target.
class KvlpackHostileTest : public KvlpackProcessTest {
 protected:
  // A data file built in the process, one entry per field 2.
  fs::path DataFileOf(const std::vector<std::string>& field2s,
                      const std::string& name = "made.dat") {
    // The builder does not judge field 2, so a line that create refuses still ends up in a file
    // for verify, plan and stage to meet.
    std::vector<archive::DataFileEntry> entries;
    for (const std::string& field2 : field2s) {
      const std::string content = "contents of " + field2;
      entries.push_back({field2, lh5::Encode(Bytes(content.begin(), content.end()))});
    }
    // Calls that keep the default name overwrite the same file, so a path from an earlier call
    // then leads to the newer content.
    const fs::path path = dir_ / name;
    WriteBytes(path, archive::BuildDataFile(entries));
    return path;
  }

  // A data file whose listing text and blocks are given as they are.
  fs::path RawDataFile(const std::string& listing, const std::vector<Bytes>& blocks) {
    // Layout: five fixed bytes, the packed listing's size in four bytes, the packed listing, then
    // the entry blocks back to back. The blocks carry no separators; the sizes in the listing tell
    // them apart, so a caller who wants a sound file must state each block's exact size.
    Bytes file = {'K', 'V', 'L', '1', 0};
    const Bytes stream = lh5::Encode(Bytes(listing.begin(), listing.end()));
    // Writes the size lowest byte first: 300 (0x12C) becomes 2C 01 00 00. The cast keeps just the
    // low eight bits of each shifted value.
    for (int shift = 0; shift < 32; shift += 8) {
      file.push_back(static_cast<std::uint8_t>(stream.size() >> shift));
    }
    file.insert(file.end(), stream.begin(), stream.end());
    for (const Bytes& block : blocks) file.insert(file.end(), block.begin(), block.end());
    const fs::path path = dir_ / "raw.dat";
    WriteBytes(path, file);
    return path;
  }

  // Plans with D:\Components as the install directory; `extra` goes at the end, for options such
  // as --root-dir.
  Outcome Plan(const fs::path& data, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"plan",      data.string(), "--product",     "delphi",
                                     "--version", "5",           "--install-dir", "D:\\Components"};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args);
  }

  // Stages into dir_/stage, where a drive becomes a folder: D:\Components\x lands in
  // stage/D/Components/x. Unlike Plan it passes no --install-dir, so a caller who looks for files
  // under D must give one in `extra`.
  Outcome Stage(const fs::path& data, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {
        "stage", data.string(), (dir_ / "stage").string(), "--product", "delphi", "--version", "5"};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args);
  }
};

// Exact, case-sensitive search; the tests rely on this where a message shows a name in lower case.
bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Lines that no Windows installation could carry out, or that would widen the
// IDE's search path: create, verify and plan all refuse them, and the engine
// (run by stage) fails on them and installs nothing.
TEST_F(KvlpackHostileTest, EveryCheckRefusesLinesThatEveryInstallationFailsOn) {
  // `reason` is a fragment of the message, and the same fragment must turn up in the output of
  // create, verify, plan and stage, so the wording has to stay common to all four.
  struct Case {
    std::string field2;
    const char* reason;
  };
  // The first row carries extra folders behind semicolons and ends in searchpathadd, which is why
  // the registry is checked at the end of the loop. The device rows cover a bare name, a name with
  // an extension (lpt1.dat) and a device used as a folder (aux).
  const Case cases[] = {
      {"[common_files]\\[installpath]\\lib;\\\\host\\share;c:\\evil\\searchpathadd", "holds \";\""},
      {"[common_files]\\[installpath]\\lib/sub/x.dcu", "forward slash"},
      {"[common_files]\\[installpath]\\x.txt:stream", "colon after the drive"},
      {"[common_files]\\[installpath]\\*.dcu", "character *"},
      {"[common_files]\\[installpath]\\why?.txt", "character ?"},
      {"[common_files]\\[installpath]\\lib\\", "names no file"},
      {"[common_files]\\[installpath]\\", "names no file"},
      {"[common_files]\\[installpath]\\" + std::string(260, 'x'), "characters long"},
      {"[common_files]\\[installpath]\\con", "device \"con\""},
      {"[common_files]\\[installpath]\\NUL", "device \"nul\""},  // destinations are lower case
      {"[common_files]\\[installpath]\\com1", "device \"com1\""},
      {"[common_files]\\[installpath]\\lpt1.dat", "device \"lpt1.dat\""},
      {"[common_files]\\[installpath]\\aux\\x.txt", "device \"aux\""},
  };
  WriteText(dir_ / "a.txt", "a");
  for (const Case& c : cases) {
    // Cut to 80 characters because the row with 260 x's would otherwise fill the trace.
    SCOPED_TRACE(c.field2.substr(0, 80));
    WriteText(dir_ / "m.manifest", c.field2 + " = a.txt\n");
    const Outcome created =
        Run({"create", (dir_ / "m.manifest").string(), (dir_ / "o.dat").string()});
    EXPECT_EQ(created.status, 1);
    EXPECT_TRUE(Has(created.err, "m.manifest:1: ")) << created.err;
    EXPECT_TRUE(Has(created.err, c.reason)) << created.err;
    EXPECT_FALSE(fs::exists(dir_ / "o.dat"));

    const fs::path data = DataFileOf({"[common_files]\\[installpath]\\fine.txt", c.field2});
    const Outcome verified = Run({"verify", data.string()});
    EXPECT_EQ(verified.status, 1);
    EXPECT_TRUE(Has(verified.err, "listing line 2: ")) << verified.err;
    EXPECT_TRUE(Has(verified.err, c.reason)) << verified.err;

    const Outcome planned = Plan(data);
    EXPECT_EQ(planned.status, 1);
    // Plan reports a failing line within the plan on standard output, whereas verify names it on
    // standard error.
    EXPECT_TRUE(Has(planned.out, "line   2: fail: ")) << planned.out;
    EXPECT_TRUE(Has(planned.out, c.reason)) << planned.out;

    // Each case starts without a staging folder, so a file or registry left by the case before
    // cannot sway the checks below.
    fs::remove_all(dir_ / "stage");
    const Outcome staged = Stage(data, {"--install-dir", "D:\\Components"});
    EXPECT_EQ(staged.status, 1) << staged.err;
    EXPECT_TRUE(Has(staged.err, "Archive file UnPack error.")) << staged.err;
    EXPECT_TRUE(Has(staged.err, c.reason)) << staged.err;
    EXPECT_FALSE(fs::exists(dir_ / "stage" / "D" / "Components" / "fine.txt"));
    EXPECT_EQ(ReadText(dir_ / "stage" / "registry.reg").find("Search Path"), std::string::npos);
  }
}

TEST_F(KvlpackHostileTest, PlanSaysWhatTheEngineDoesWithoutARootDirectory) {
  const fs::path data = DataFileOf({"[common_files]\\[installpath]\\readme.txt",
                                    "[common_files]\\[delphi_root_dir]\\Bin\\Expert.dll"});
  const Outcome planned = Plan(data);
  EXPECT_EQ(planned.status, 1);
  EXPECT_TRUE(Has(planned.out, "line   2: fail: ")) << planned.out;
  EXPECT_TRUE(Has(planned.out, "--root-dir")) << planned.out;
  const Outcome staged = Stage(data, {"--install-dir", "D:\\Components"});
  EXPECT_EQ(staged.status, 1) << staged.err;
  EXPECT_FALSE(fs::exists(dir_ / "stage" / "D" / "Components" / "readme.txt"));

  const Outcome rooted = Plan(data, {"--root-dir", "C:\\Delphi5"});
  EXPECT_EQ(rooted.status, 0) << rooted.out;
  // The root keeps the case it was given in, while the part from the listing is lowered:
  // \Bin\Expert.dll becomes \bin\expert.dll.
  EXPECT_TRUE(Has(rooted.out, "line   2: install   common         C:\\Delphi5\\bin\\expert.dll"))
      << rooted.out;
}

// A link planted at the name the tool used to write through is not followed,
// and the output still arrives.
TEST_F(KvlpackHostileTest, OutputsAreNotWrittenThroughAPlantedLink) {
  const fs::path victim = dir_ / "victim.txt";
  WriteText(victim, "precious");
  WriteText(dir_ / "a.txt", "a");
  WriteText(dir_ / "m.manifest", "[common_files]\\[installpath]\\a.txt = a.txt\n");
  // Both links must be in place before the runs. One sits beside create's output, the other beside
  // the registry file that stage saves.
  fs::create_symlink(victim, dir_ / "out.dat.kvlpack-tmp");
  fs::create_directories(dir_ / "stage");
  fs::create_symlink(victim, dir_ / "stage" / "registry.reg.kvlpack-tmp");

  const Outcome created =
      Run({"create", (dir_ / "m.manifest").string(), (dir_ / "out.dat").string()});
  EXPECT_EQ(created.status, 0) << created.err;
  const Outcome staged = Stage(dir_ / "out.dat", {"--install-dir", "D:\\Components"});
  EXPECT_EQ(staged.status, 0) << staged.err;

  EXPECT_EQ(ReadText(victim), "precious");
  // The link must also survive: the tool may neither replace nor delete what it finds under that
  // name.
  EXPECT_TRUE(fs::is_symlink(dir_ / "out.dat.kvlpack-tmp"));
  // Nine bytes are the fixed opening (5) and the listing size (4), so a larger file holds more
  // than a bare header.
  EXPECT_GT(fs::file_size(dir_ / "out.dat"), 9u);
  EXPECT_TRUE(Has(ReadText(dir_ / "stage" / "registry.reg"), "Windows Registry Editor"));
}

TEST_F(KvlpackHostileTest, StagingWritesNothingThroughALinkOutOfItsFolder) {
  const fs::path outside = dir_ / "outside";
  fs::create_directories(outside);
  const fs::path data = DataFileOf({"[common_files]\\[installpath]\\readme.txt"});
  struct Case {
    const char* name;
    fs::path link;  // under the staging folder, pointing at `outside`
  };
  // The link stands in turn at each level of the path that Stage uses when no install directory is
  // given, since a check of the last folder alone would miss a link higher up.
  const Case cases[] = {
      {"install directory", "C/Program Files/KVL"},
      {"a level above it", "C/Program Files"},
      {"a drive", "C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all deletes a link itself, not what it points to, so `outside` lives on through the
    // cases and anything that leaked into it would still be there to see.
    fs::remove_all(dir_ / "stage");
    fs::create_directories((dir_ / "stage" / c.link).parent_path());
    fs::create_directory_symlink(outside, dir_ / "stage" / c.link);
    const Outcome staged = Stage(data);
    EXPECT_NE(staged.status, 0) << staged.out;
    EXPECT_TRUE(fs::is_empty(outside)) << staged.out << staged.err;
  }
}

// A few bytes that decode to a great deal: verify and plan say so and still
// accept the file; the sample's entries raise no such note.
TEST_F(KvlpackHostileTest, VerifyAndPlanFlagEntriesThatDecodeToOverAThousandTimesTheirSize) {
  // 8 MiB of zeros, 8388608 bytes. The assertion below holds only if they pack into 8388 bytes or
  // fewer, which puts the entry past the thousandfold mark; a change to the encoder that broke
  // this would stop the test here.
  const Bytes zeros(8u << 20, 0);
  const Bytes bomb = lh5::Encode(zeros);
  ASSERT_LT(bomb.size() * 1000, zeros.size());
  const std::string text = "plain text, as a vendor packs it";
  const Bytes plain = lh5::Encode(Bytes(text.begin(), text.end()));
  const fs::path data =
      RawDataFile(std::to_string(plain.size()) + ",[common_files]\\[installpath]\\readme.txt\r\n" +
                      std::to_string(bomb.size()) + ",[common_files]\\[installpath]\\zeros.bin\r\n",
                  {plain, bomb});

  const Outcome verified = Run({"verify", data.string()});
  EXPECT_EQ(verified.status, 0) << verified.err;
  EXPECT_TRUE(Has(verified.out, "listing line 2: suspicious: the entry block of " +
                                    std::to_string(bomb.size()) + " bytes states 8388608"))
      << verified.out;
  EXPECT_FALSE(Has(verified.out, "listing line 1: suspicious")) << verified.out;

  const Outcome planned = Plan(data);
  EXPECT_EQ(planned.status, 0) << planned.out;
  EXPECT_TRUE(Has(planned.out, "line   2: suspicious:")) << planned.out;
  EXPECT_FALSE(Has(planned.out, "line   1: suspicious")) << planned.out;
}

// Listing text reaches the terminal with its control bytes escaped, and a
// huge field is quoted short.
TEST_F(KvlpackHostileTest, MessagesQuoteListingTextShortAndEscaped) {
  const fs::path escaped = DataFileOf({"[common_files]\\[installpath]\\a\x1b[2Jb.txt"});
  const Outcome listed = Run({"list", escaped.string()});
  EXPECT_EQ(listed.status, 0) << listed.err;
  // List shows the name as written, with a capital J, and accepts the file. Verify refuses it and
  // quotes the lowered destination, hence the small j further down.
  EXPECT_TRUE(Has(listed.out, "a\\x1b[2Jb.txt")) << listed.out;
  EXPECT_FALSE(Has(listed.out, "\x1b")) << listed.out;
  const Outcome verified = Run({"verify", escaped.string()});
  EXPECT_EQ(verified.status, 1);
  EXPECT_TRUE(Has(verified.err, "a\\x1b[2jb.txt")) << verified.err;
  EXPECT_FALSE(Has(verified.err, "\x1b")) << verified.err;

  // 5242880 nines and the x make a size field of 5242881 bytes, the count the message must give in
  // place of the whole text. The limit of 600 bytes on the error output proves that the quote was
  // cut.
  const std::string huge_size(5u << 20, '9');
  const fs::path huge = RawDataFile(huge_size + "x,[common_files]\\[installpath]\\a.txt\r\n", {});
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"verify", huge.string()}, {"list", huge.string()}}) {
    const Outcome outcome = Run(args);
    EXPECT_EQ(outcome.status, 1) << args[0];
    EXPECT_LT(outcome.err.size(), 600u) << args[0];
    EXPECT_TRUE(Has(outcome.err, "listing line 1: entry size \"999")) << outcome.err;
    EXPECT_TRUE(Has(outcome.err, "(5242881 bytes in all)")) << outcome.err;
  }
  const Outcome staged = Stage(huge);
  EXPECT_EQ(staged.status, 1);
  EXPECT_LT(staged.err.size(), 600u);
  EXPECT_TRUE(Has(staged.err, "(5242881 bytes in all)")) << staged.err;
}

// A registry file that loads must be one the run can save: names with a NUL
// or a line break, and keys nested past the registry's limit, are refused
// before anything is installed.
TEST_F(KvlpackHostileTest, StageRefusesARegistryFileItCouldNotSaveBeforeTheRun) {
  const fs::path data = DataFileOf({"[common_files]\\[installpath]\\readme.txt"});
  std::string deep = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER";
  for (int i = 0; i < 200000; ++i) deep += "\\k";
  deep += "]\r\n";
  struct Case {
    const char* name;
    std::string registry;
    const char* message;
  };
  // The NUL is added as a separate character because a string built from a literal would end at
  // it. In the last row the file holds a backslash and an n, which loading turns into a real line
  // break, shown as \x0a in the message.
  const Case cases[] = {
      {"nested 200,000 deep", deep, "line 3: the key is nested 200000 levels deep"},
      {"a NUL in a key name",
       std::string("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\a") + '\0' +
           "b]\r\n",
       "line 3: the key name \"\\a\\x00b\" holds a NUL byte or a line break"},
      {"a line break in a value name",
       "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\a]\r\n\"x\\ny\"=\"v\"\r\n",
       "line 4: the value name \"x\\x0ay\" holds a NUL byte or a line break"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "stage");
    // Stage reads a registry file already present in its folder, so writing one there first is how
    // the case gets in.
    WriteText(dir_ / "stage" / "registry.reg", c.registry);
    const Outcome staged = Stage(data, {"--install-dir", "D:\\Components"});
    EXPECT_EQ(staged.status, 1);
    EXPECT_TRUE(Has(staged.err, c.message)) << staged.err.substr(0, 400);
    EXPECT_FALSE(fs::exists(dir_ / "stage" / "D" / "Components" / "readme.txt"));
    // The user's registry file must stay as it was, byte for byte, when the run is refused.
    EXPECT_EQ(ReadText(dir_ / "stage" / "registry.reg"), c.registry);
  }
}

// A failure part-way leaves the target folder as it was: nothing of the
// entries before the failing one, no temporary folder.
TEST_F(KvlpackHostileTest, AFailedExtractLeavesNothingBehind) {
  const std::string text = "first";
  const Bytes first = lh5::Encode(Bytes(text.begin(), text.end()));
  // The first four bytes are the stated size, lowest byte first: 0x3E8 is 1000.
  const Bytes broken = {0xE8, 0x03, 0x00, 0x00, 0xFF, 0xFF};  // 1000 bytes stated, no bits
  const fs::path data = RawDataFile(
      std::to_string(first.size()) + ",[common_files]\\[installpath]\\first.txt\r\n" +
          std::to_string(broken.size()) + ",[common_files]\\[installpath]\\broken.txt\r\n",
      {first, broken});
  // Both starts matter: a folder that was not there must not exist afterwards, and one that was
  // must still hold the user's file and nothing else.
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "into an existing folder" : "into a new folder");
    const fs::path out = dir_ / "out";
    fs::remove_all(out);
    if (existing) WriteText(out / "users.txt", "the user's");
    const Outcome extracted = Run({"extract", data.string(), out.string()});
    EXPECT_EQ(extracted.status, 1);
    EXPECT_TRUE(Has(extracted.err, "listing line 2: entry block: ")) << extracted.err;
    EXPECT_EQ(fs::exists(out), existing);
    if (existing) {
      // The walk lists folders too, so even an empty one left behind would fail the comparison.
      EXPECT_EQ(std::vector<fs::path>(fs::recursive_directory_iterator(out), {}),
                std::vector<fs::path>{out / "users.txt"});
    }
    // Looks beside the target folder, where the walk above does not reach, for leftovers with the
    // temporary name.
    for (const auto& item : fs::directory_iterator(dir_)) {
      EXPECT_FALSE(Has(item.path().filename().string(), "kvlpack-tmp")) << item.path();
    }
  }
  // The sound part alone goes into place whole.
  const fs::path sound = RawDataFile(
      std::to_string(first.size()) + ",[common_files]\\[installpath]\\first.txt\r\n", {first});
  WriteText(dir_ / "out" / "users.txt", "the user's");
  const Outcome extracted = Run({"extract", sound.string(), (dir_ / "out").string()});
  EXPECT_EQ(extracted.status, 0) << extracted.err;
  EXPECT_EQ(ReadText(dir_ / "out" / "common_files" / "installpath" / "first.txt"), "first");
  EXPECT_EQ(ReadText(dir_ / "out" / "users.txt"), "the user's");
}

}  // namespace

// kvlpack create's listing checks: lines that the installer would take, but
// not as the vendor meant, are refused with the line and the reason, and
// packed with a warning when `--allow` names their check (native only: the
// tool runs as a process).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/case_names.h"
#include "tests/tools/native/kvlpack_process.h"

namespace {

using namespace kvlpack_test;

// Feeds kvlpack create with manifest lines that its listing checks should catch, and with close
// neighbours that they should let through. Each Finding is one row of a table and drives one
// parameterized test, which packs the same manifest twice: first without --allow, expecting a
// refusal, then with it, expecting a data file and a warning. The tests at the end cover the lines
// that pass in silence and the parsing of --allow itself.
struct Finding {
  const char* name;
  std::vector<std::string> lines;  // field 2 of each manifest line, all from a.txt
  std::size_t line;                // the manifest line refused, from 1
  const char* check;               // what --allow takes to pack it
  const char* reason;              // part of the message
  std::vector<std::string> also;   // further checks that the line fails once this one is allowed

  // GoogleTest finds this by argument-dependent lookup and prints a failing row with it; without
  // it the struct would show as raw bytes. The field line counts from 1, so at() throws if a row
  // names a line it does not have.
  friend void PrintTo(const Finding& c, std::ostream* out) {
    *out << c.name << ": line " << c.line << " " << kvl_test::Quoted(c.lines.at(c.line - 1))
         << " fails " << c.check;
  }
};

// KvlpackProcessTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base.
class KvlpackListingCheckTest : public KvlpackProcessTest,
                                public ::testing::WithParamInterface<Finding> {
 protected:
  std::string WriteManifest(const std::vector<std::string>& lines) {
    std::string text = "# lines under test\n";
    for (const std::string& line : lines) text += line + " = a.txt\n";
    WriteText(dir_ / "a.txt", "a");
    WriteText(dir_ / "m.manifest", text);
    return (dir_ / "m.manifest").string();
  }
};

TEST_P(KvlpackListingCheckTest, RefusedWithTheLineAndTheReasonUnlessAllowed) {
  const Finding& c = GetParam();
  const std::string manifest = WriteManifest(c.lines);
  const fs::path out = dir_ / "o.dat";
  // The manifest's first line is a comment.
  const std::string where =
      manifest + ":" + std::to_string(c.line + 1) + ": \"" + c.lines.at(c.line - 1) + "\": ";

  const Outcome refused = Run({"create", manifest, out.string()});
  EXPECT_EQ(refused.status, 1) << refused.err;
  EXPECT_NE(refused.err.find(where), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find(c.reason), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("--allow " + std::string(c.check)), std::string::npos) << refused.err;
  // This has to come before the second run, which writes to the same path.
  EXPECT_FALSE(fs::exists(out));

  std::vector<std::string> allow = {"create", manifest, out.string(), "--allow", c.check};
  // A line may fail a further check once the first is allowed. For TextBeforeTheTag the command
  // ends in --allow tag --allow macro; with tag alone, create would still refuse it.
  for (const std::string& check : c.also) allow.insert(allow.end(), {"--allow", check});
  const Outcome allowed = Run(allow);
  EXPECT_EQ(allowed.status, 0) << allowed.err;
  // The allowed run must repeat the place and the reason of the refusal, now as a warning.
  EXPECT_NE(allowed.err.find("warning: " + where), std::string::npos) << allowed.err;
  EXPECT_NE(allowed.err.find(c.reason), std::string::npos) << allowed.err;
  EXPECT_TRUE(fs::exists(out));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, KvlpackListingCheckTest,
    ::testing::Values(
        Finding{"MisspeltTag",
                {"[commom_files]\\[installpath]\\a.txt"},
                1,
                "tag",
                "the group tag [commom_files] is none the installer knows"},
        Finding{"TagInCapitals",
                {"[Common_Files]\\[installpath]\\a.txt"},
                1,
                "tag",
                "the group tag [Common_Files] is none"},
        Finding{"CommonTagWithAVersion",
                {"[common_delphi_5]\\[installpath]\\a.txt"},
                1,
                "tag",
                "the group tag [common_delphi_5] is none"},
        Finding{"TagForAnIdeNotServed",
                {"[demo_delphi_2]\\[installpath]\\a.txt"},
                1,
                "tag",
                "names an IDE that the installer does not serve (delphi 2)"},
        Finding{"TagForAProductNotServed",
                {"[with_source_kylix_files]\\[installpath]\\a.txt"},
                1,
                "tag",
                "names a product that no IDE the installer serves is (kylix)"},
        Finding{"TextBeforeTheTag",
                {"x[common_files]\\[installpath]\\a.txt"},
                1,
                "tag",
                "does not begin with a group tag",
                {"macro"}},
        Finding{"UnknownMacroWithARealOneFurtherOn",
                {"[common_files]\\[instalpath]\\[installpath]\\a.txt"},
                1,
                "macro",
                "the destination macro [instalpath] is none the installer knows"},
        Finding{"MacroNotRightAfterTheTag",
                {"[common_files]\\Lib\\[installpath]\\a.txt"},
                1,
                "macro",
                "no destination macro right after the tag"},
        Finding{"ASecondMacroThatTheInstallerTakes",
                {"[common_files]\\[installpath]\\[window]\\a.txt"},
                1,
                "macro",
                "the installer takes the line's [window], further on, in place of [installpath]"},
        Finding{"SlashBehindTheMacro",
                {"[common_files]\\[installpath]/a.txt"},
                1,
                "macro",
                "the character behind [installpath] is not a \\"},
        Finding{"BlankBeforeASeparator",
                {"[common_files]\\[installpath]\\Lib \\a.txt"},
                1,
                "blanks",
                "a blank next to a \\, [ or ]"},
        Finding{"BlankAfterASeparator",
                {"[common_files]\\[installpath]\\ Lib\\a.txt"},
                1,
                "blanks",
                "a blank next to a \\, [ or ] at character 30"},
        Finding{"BlankAfterTheTag",
                {"[common_files] \\[installpath]\\a.txt"},
                1,
                "blanks",
                "a blank next to a \\, [ or ] at character 15",
                {"macro"}},
        Finding{"BlankInsideTheTag",
                {"[common_files ]\\[installpath]\\a.txt"},
                1,
                "blanks",
                "a blank next to a \\, [ or ] at character 14",
                {"tag"}},
        Finding{"SameFileInAnotherLetterCase",
                {"[common_files]\\[installpath]\\Lib\\Grid.dcu",
                 "[without_source_delphi_5]\\[installpath]\\lib\\GRID.DCU"},
                2,
                "same-file",
                "writes the same file as line 2 for Delphi 5"},
        Finding{"SameFileInTwoGroupsOfOneIde",
                {"[without_source_builder_files]\\[installpath]\\a.txt",
                 "[demo_builder_4]\\[INSTALLPATH]\\A.txt"},
                2,
                "same-file",
                "writes the same file as line 2 for C++ Builder 4"},
        Finding{"SameFileUnderTwoNamesOfTheRootDirectory",
                {"[common_files]\\[delphi_root_dir]\\Bin\\x.dll",
                 "[common_files]\\[builder_root_dir]\\bin\\X.dll"},
                2,
                "same-file",
                "writes the same file as line 2 for Delphi 3"}),
    kvl_test::CaseName());

using KvlpackCreateTest = KvlpackProcessTest;

// Lines close to those above that install as written pass without a word.
TEST_F(KvlpackCreateTest, LinesThatInstallAsWrittenPassWithoutAWarning) {
  // Each line comes near a refusal above. A tag wholly in capitals passes, though [Common_Files]
  // does not. The two Grid.dcu lines share a destination, but one is for Delphi 5 and the other
  // for Delphi 6, so no IDE gets both; the searchpathadd and x.dll pairs are kept apart by product
  // in the same way. Blanks inside a name are fine when they touch no separator or bracket, and
  // [readme] in a file name is not taken for a macro.
  const std::string lines[] = {
      "[WITH_SOURCE_FILES]\\[installpath]\\a.txt",
      "[with_source_delphi_files]\\[installpath]\\b.txt",
      "[without_source_delphi_5]\\[installpath]\\Lib\\Grid.dcu",
      "[without_source_delphi_6]\\[installpath]\\lib\\GRID.dcu",
      "[demo_builder_5]\\[window_sys]\\Demo50.bpl",
      "[demo_files]\\[INSTALLPATH]\\My Files\\a b.txt",
      "[common_delphi_files]\\[installpath]\\Docs\\[readme].txt",
      "[common_delphi_files]\\[installpath]\\Lib\\searchpathadd",
      "[common_builder_files]\\[installpath]\\Lib\\searchpathadd",
      "[common_builder_files]\\[Builder_Root_Dir]\\Bin\\x.dll",
      "[common_delphi_files]\\[delphi_root_dir]\\Bin\\x.dll",
  };
  std::string text;
  for (const std::string& line : lines) text += line + " = a.txt\n";
  WriteText(dir_ / "a.txt", "a");
  WriteText(dir_ / "m.manifest", text);
  const Outcome created =
      Run({"create", (dir_ / "m.manifest").string(), (dir_ / "o.dat").string()});
  EXPECT_EQ(created.status, 0) << created.err;
  // Comparing the whole error output with nothing catches a warning of any wording.
  EXPECT_EQ(created.err, "");
}

TEST_F(KvlpackCreateTest, AllowTakesTheNameOfACheck) {
  WriteText(dir_ / "a.txt", "a");
  WriteText(dir_ / "m.manifest", "[common_files]\\[installpath]\\a.txt = a.txt\n");
  const std::string manifest = (dir_ / "m.manifest").string();
  const std::string out = (dir_ / "o.dat").string();
  // These are errors of the command line, with status 2, where a refused manifest gives 1: --allow
  // without a value, with an unknown check, and an unknown option. The first list spells out its
  // type because the element type of the outer braces is deduced from it.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"create", manifest, out, "--allow"},
        {"create", manifest, out, "--allow", "everything"},
        {"create", manifest, out, "--fast"}}) {
    const Outcome outcome = Run(bad);
    EXPECT_EQ(outcome.status, 2) << bad.back();
    EXPECT_NE(outcome.err.find("usage: kvlpack create"), std::string::npos) << outcome.err;
  }
  const Outcome everything = Run({"create", manifest, out, "--allow", "everything"});
  EXPECT_NE(everything.err.find("tag, macro, blanks or same-file"), std::string::npos)
      << everything.err;
  // None of the four rejected commands may have written the file; the next run does.
  EXPECT_FALSE(fs::exists(out));
  // Every check may be allowed at once, before or after the files.
  const Outcome allowed = Run({"create", "--allow", "tag", manifest, "--allow", "macro", out,
                               "--allow", "blanks", "--allow", "same-file"});
  // The manifest breaks no check, so allowing one that finds nothing is no error.
  EXPECT_EQ(allowed.status, 0) << allowed.err;
  EXPECT_TRUE(fs::exists(out));
}

}  // namespace

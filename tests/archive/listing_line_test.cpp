// The one decision for a listing line that the engine and the vendor's tool
// share.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "archive/listing_line.h"

namespace archive {
namespace {

const Directories kDirs{"D:\\Components\\", "C:\\WINDOWS", "C:\\WINDOWS\\SYSTEM",
                        "C:\\Program Files\\Borland\\Delphi5"};

TEST(DecideLine, TheVerdictForEachKindOfLine) {
  using V = LineDecision::Verdict;
  struct Case {
    std::string line;
    V verdict;
    const char* text;  // Stop: R whole; Fail: a part of the reason; else the destination
  };
  const Case cases[] = {
      {"1,[common_files]\\[installpath]\\Lib\\Grid.dcu", V::Install,
       "D:\\Components\\lib\\grid.dcu"},
      {"1,[demo_builder_4]\\[installpath]\\Lib\\Grid.obj", V::PassOver,
       "D:\\Components\\lib\\grid.obj"},
      {"1,[demo_files][installpath]\\x.txt", V::Stop, "installpath]\\x.txt"},
      // Unparseable comes first, even for a line that no group takes.
      {"1,[demo_builder_4]\\nowhere\\x", V::Stop, "nowhere\\x"},
      // Unsafe lines fail whether or not a group takes them.
      {"1,[demo_builder_4]\\[installpath]\\..\\x.txt", V::Fail, "\"..\""},
      {"1,[common_files]\\[installpath]\\lib;\\\\host\\share;c:\\evil\\searchpathadd", V::Fail,
       "holds \";\""},
      {"1,[demo_builder_4]\\[installpath]\\a;b\\searchpathadd", V::Fail, "holds \";\""},
      // A ";" in a file's name adds nothing to a search path: Windows creates it.
      {"1,[common_files]\\[installpath]\\a;b.txt", V::Install, "D:\\Components\\a;b.txt"},
      // Names Windows cannot create fail a line that installs...
      {"1,[common_files]\\[installpath]\\con", V::Fail, "device \"con\""},
      {"1,[common_files]\\[installpath]\\aux\\x.txt", V::Fail, "device \"aux\""},
      {"1,[common_files]\\[installpath]\\lib\\", V::Fail, "names no file"},
      {"1,[common_files]\\[installpath]\\", V::Fail, "names no file"},
      {"1,[common_files]\\[installpath]\\lib/x.dcu", V::Fail, "forward slash"},
      {"1,[common_files]\\[installpath]\\x.txt:alt", V::Fail, "colon"},
      {"1,[common_files]\\[installpath]\\*.dcu", V::Fail, "character *"},
      {"1,[common_files]\\[installpath]\\" + std::string(250, 'x'), V::Fail, "characters long"},
      {"1,[common_files]\\[installpath]\\a\x7f"
       "b.txt",
       V::Install,
       "D:\\Components\\a\x7f"
       "b.txt"},
      // ...but not one that is passed over: no installation writes it.
      {"1,[demo_builder_4]\\[installpath]\\con", V::PassOver, "D:\\Components\\con"},
      // A search-path line makes its directory only: its own name is no file.
      {"1,[common_files]\\[installpath]\\lib\\searchpathadd", V::Install,
       "D:\\Components\\lib\\searchpathadd"},
      {"1,[common_files]\\[installpath]\\nul\\searchpathadd", V::Fail, "device \"nul\""},
  };
  for (const Case& c : cases) {
    const LineDecision decision = DecideLine(c.line, kDirs, "delphi", "5");
    EXPECT_EQ(decision.verdict, c.verdict) << c.line << ": " << decision.text;
    switch (c.verdict) {
      case V::Stop:
        EXPECT_EQ(decision.text, c.text) << c.line;
        break;
      case V::Fail:
        EXPECT_NE(decision.text.find(c.text), std::string::npos) << c.line << ": " << decision.text;
        break;
      case V::Install:
      case V::PassOver:
        EXPECT_EQ(decision.destination, c.text) << c.line;
        break;
    }
  }
}

TEST(DecideLine, KindDirectoryAndGroupOfInstalledLines) {
  struct Case {
    const char* line;
    LineKind kind;
    Group group;
    const char* directory;
  };
  const Case cases[] = {
      {"1,[common_files]\\[installpath]\\Readme.txt", LineKind::File, Group::Common,
       "D:\\Components"},
      {"1,[with_source_delphi_files]\\[window_sys]\\Grid50.BPL", LineKind::Package,
       Group::WithSource, "C:\\WINDOWS\\SYSTEM"},
      {"1,[common_delphi_files]\\[installpath]\\Lib\\searchpathadd", LineKind::SearchPath,
       Group::Common, "D:\\Components\\lib"},
      {"1,[demo_delphi_5]\\[delphi_root_dir]\\Bin\\x.dll", LineKind::File, Group::Demo,
       "C:\\Program Files\\Borland\\Delphi5\\bin"},
  };
  for (const Case& c : cases) {
    const LineDecision decision = DecideLine(c.line, kDirs, "delphi", "5");
    EXPECT_EQ(decision.verdict, LineDecision::Verdict::Install) << c.line << decision.text;
    EXPECT_EQ(decision.kind, c.kind) << c.line;
    EXPECT_EQ(decision.group, c.group) << c.line;
    EXPECT_EQ(decision.directory, c.directory) << c.line;
  }
}

// The registry may not know the IDE's root directory (an IDE chosen against
// the detection): its files then go to the root of the current drive.
TEST(DecideLine, AnEmptyIdeRootDirectoryInstallsOnTheCurrentDrive) {
  Directories no_root = kDirs;
  no_root.ide_root_dir.clear();
  const LineDecision decision =
      DecideLine("1,[common_files]\\[delphi_root_dir]\\Bin\\x.dll", no_root, "delphi", "5");
  EXPECT_EQ(decision.verdict, LineDecision::Verdict::Install) << decision.text;
  EXPECT_EQ(decision.destination, "\\bin\\x.dll");
  EXPECT_EQ(decision.directory, "\\bin");
}

}  // namespace
}  // namespace archive

// The install engine's complete runs: which lines install where, the log and
// inst.log, the progress bar, the message pump and an unparseable line.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/archive/engine_fixture.h"
#include "tests/common/case_names.h"

namespace engine_test {
namespace {

// One data file with a line for each kind of group tag and macro, with where
// each line goes: relative to the install directory ("I:"), the Windows
// directory ("W:"), the system directory ("S:") or the IDE root directory ("R:").
struct MixedLine {
  PlainEntry entry;
  // The first two characters choose the base directory and the rest is the path under it, in lower
  // case as the engine resolves the names of the listing.
  const char* destination;
};
// GroupCase refers to these lines by index, counted from 0, so a line put in anywhere but at the
// end shifts the numbers in the cases below. Indices 5 and 8 are in no case: none of the
// combinations tested may install them.
const std::vector<MixedLine> kMixedListing = {
    {{"[common_files]\\[installpath]\\Readme.txt", "read me"}, "I:readme.txt"},
    {{"[demo_delphi_5]\\[installpath]\\Lib\\Grid.dcu", "grid unit"}, "I:lib\\grid.dcu"},
    {{"[with_source_delphi_files]\\[window_sys]\\GridPack50.bpl", "package"}, "S:gridpack50.bpl"},
    {{"[demo_delphi_files]\\[delphi_root_dir]\\Bin\\GridExpert.dll", "expert"},
     "R:bin\\gridexpert.dll"},
    {{"[demo_builder_4]\\[installpath]\\Lib\\Grid.obj", "object file"}, "I:lib\\grid.obj"},
    {{"[common_delphi_5]\\[installpath]\\Lib\\Extra.dcu", "never installed"}, "I:lib\\extra.dcu"},
    {{"[without_source_builder_files]\\[WINDOW]\\kvl.ini", "ini"}, "W:kvl.ini"},
    {{"[WITH_SOURCE_FILES]\\[InstallPath]\\Src\\Grid.PAS", "source"}, "I:src\\grid.pas"},
    {{"[DEMO_FILES]\\[installpath]\\Caps.txt", "capital tag"}, "I:caps.txt"},
};

struct GroupCase {
  const char* product;
  const char* version;
  std::vector<int> installed;  // indices into kMixedListing, in listing order

  friend void PrintTo(const GroupCase& c, std::ostream* out) {
    *out << c.product << " " << c.version;
  }
};

class EngineGroupsTest : public EngineTest, public ::testing::WithParamInterface<GroupCase> {
 protected:
  // Expects the two-character prefix, which substr(2) cuts off. InstallDir() already ends in a
  // backslash and the other directories do not, hence the added one: "S:gridpack50.bpl" becomes
  // SystemDir() plus "\gridpack50.bpl".
  std::string Resolve(const std::string& where) const {
    const std::string rest = where.substr(2);
    switch (where[0]) {
      case 'I':
        return InstallDir() + rest;
      case 'W':
        return WindowsDir() + "\\" + rest;
      case 'S':
        return SystemDir() + "\\" + rest;
      default:
        return RootDir() + "\\" + rest;
    }
  }
};

TEST_P(EngineGroupsTest, InstallsExactlyTheLinesOfTheChosenProductAndVersion) {
  const GroupCase& c = GetParam();
  product_key = c.product;
  version_key = c.version;
  std::vector<PlainEntry> entries;
  for (const MixedLine& line : kMixedListing) entries.push_back(line.entry);
  WriteDataFile(entries);

  Run();

  std::vector<std::string> expected_files;
  for (int index : c.installed) {
    expected_files.push_back("file," + Resolve(kMixedListing[index].destination));
  }
  std::vector<std::string> logged_files;
  for (const std::string& line : log.Lines()) {
    if (line.rfind("file,", 0) == 0) logged_files.push_back(line);
  }
  EXPECT_EQ(logged_files, expected_files);

  for (std::size_t index = 0; index < kMixedListing.size(); ++index) {
    const MixedLine& line = kMixedListing[index];
    const std::string path = Resolve(line.destination);
    const bool installed = std::find(c.installed.begin(), c.installed.end(),
                                     static_cast<int>(index)) != c.installed.end();
    if (installed) {
      // Contents count here as well as presence. The run must step over the block of a skipped
      // line, or the next file would get the wrong bytes: for delphi 3, index 1 is skipped and
      // index 2 must still read "package".
      EXPECT_EQ(world.ReadText(path), line.entry.contents) << path;
    } else {
      EXPECT_FALSE(world.Files().FileExists(path)) << path;
    }
  }
  EXPECT_EQ(SavedInstLog(), CrLfJoined(log.Lines()));
  EXPECT_FALSE(cancel.set);
  // The listing ends with a line that no case installs, so this last 100 comes from the end of the
  // run and not from an entry.
  EXPECT_EQ(progress.positions.back(), 100);
}

INSTANTIATE_TEST_SUITE_P(Products, EngineGroupsTest,
                         ::testing::Values(GroupCase{"delphi", "5", {0, 1, 2, 3, 7}},
                                           GroupCase{"delphi", "3", {0, 2, 3, 7}},
                                           GroupCase{"builder", "4", {0, 4, 6, 7}},
                                           GroupCase{"builder", "5", {0, 6, 7}}),
                         [](const ::testing::TestParamInfo<GroupCase>& param_info) {
                           return std::string(param_info.param.product) + param_info.param.version;
                         });

TEST_F(EngineTest, LogsMissingDirectoriesOutermostFirstThenTheFile) {
  // lib is there beforehand and so gets no "dir," line. The first entry makes deep and then er;
  // the second finds deep in place and logs its file alone.
  world.MakeDirectories("Components\\lib");
  WriteDataFile({
      {"[common_files]\\[installpath]\\Lib\\Deep\\Er\\Grid.dcu", "a"},
      {"[common_files]\\[installpath]\\Lib\\Deep\\Other.dcu", "b"},
      {"[common_files]\\[installpath]\\Readme.txt", "c"},
  });

  Run();

  const std::string i = InstallDir();
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                             "dir," + i + "lib\\deep\\", "dir," + i + "lib\\deep\\er\\",
                             "file," + i + "lib\\deep\\er\\grid.dcu",
                             "file," + i + "lib\\deep\\other.dcu", "file," + i + "readme.txt"}));
  EXPECT_EQ(SavedInstLog(), CrLfJoined(log.Lines()));
  EXPECT_TRUE(world.Files().DirectoryExists(i + "lib\\deep\\er"));
}

TEST_F(EngineTest, ReplacesAnExistingFileAndLogsTheSameDestinationTwice) {
  // Both lines resolve to this one file, the second in capitals, so it is replaced twice: once as
  // the user's and once as the run's own.
  world.WriteText(InstallDir() + "readme.txt", "the user's old readme");
  WriteDataFile({
      {"[common_files]\\[installpath]\\Readme.txt", "first"},
      {"[common_files]\\[installpath]\\README.TXT", "second"},
  });

  Run();

  const std::string file = "file," + InstallDir() + "readme.txt";
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{file, file}));
  EXPECT_EQ(world.ReadText(InstallDir() + "readme.txt"), "second");
  // The user's file is kept aside once, for an uninstall, and the second
  // write of the same destination does not set aside the run's own file.
  EXPECT_EQ(world.ReadText(InstallDir() + "readme.txt.kvlbak"), "the user's old readme");
  EXPECT_FALSE(world.Files().FileExists(InstallDir() + "readme.txt.kvlbak2"));
}

TEST_F(EngineTest, ProgressCountsEveryLineAndMovesOnlyForInstalledOnes) {
  WriteDataFile({
      {"[demo_builder_4]\\[installpath]\\a.txt", "a"},
      {"[common_files]\\[installpath]\\b.txt", "b"},
      {"[demo_builder_4]\\[installpath]\\c.txt", "c"},
      {"[demo_builder_5]\\[installpath]\\d.txt", "d"},
  });
  std::vector<int> pumps_when_set;
  progress.on_set = [&](int) { pumps_when_set.push_back(world.Desktop().ProcessMessagesCalls()); };

  Run();

  // One line of four is installed, the second: 2 * 100 / 4 gives 50. The two lines after it leave
  // the bar alone, and the end of the run sets 100.
  EXPECT_EQ(progress.positions, (std::vector<int>{50, 100}));
  // The bar moves before the pump; one pump for the one installed entry (the
  // scripted tick moves 1 ms a reading: a pass, a wait for the 4 ms left, a
  // pass); lines passed over pump nothing.
  EXPECT_EQ(pumps_when_set, (std::vector<int>{0, 2}));
  EXPECT_EQ(world.Desktop().ProcessMessagesCalls(), 2);
  EXPECT_EQ(world.Desktop().Waits(), std::vector<std::uint32_t>{4});
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"file," + InstallDir() + "b.txt"}));
}

TEST_F(EngineTest, WithoutAWindowTheRunHandlesPendingMessagesAfterEachEntryAndNeverPauses) {
  WriteDataFile({
      {"[common_files]\\[installpath]\\a.txt", "a"},
      {"[demo_builder_4]\\[installpath]\\b.txt", "b"},
      {"[common_files]\\[installpath]\\c.txt", "c"},
      {"[common_files]\\[installpath]\\d.txt", "d"},
  });
  std::vector<int> positions_when_pumped;
  world.Desktop().on_process_messages = [&] {
    positions_when_pumped.push_back(progress.positions.back());
    // The second position belongs to c.txt, so the flag goes up in the pump right after that
    // entry. The next line, d.txt, is not begun, and c.txt is gone again when the run returns.
    if (progress.positions.size() == 2) cancel.set = true;  // a shutdown request, say
  };
  archive::InstallRequest request = Request();
  request.message_pump = archive::MessagePump::kPendingOnly;

  const archive::RunOutcome outcome = archive::RunInstallation(request, Services());

  EXPECT_EQ(positions_when_pumped, (std::vector<int>{25, 75}))
      << "one pass after each installed entry, none for a line passed over";
  EXPECT_TRUE(world.Desktop().Waits().empty());
  // No wait and no reading of the clock: this way of pumping is a single pass without a time
  // limit.
  EXPECT_EQ(world.Desktop().TickCountCalls(), 0);
  EXPECT_TRUE(outcome.cancelled) << "the cancel flag is still read before each line";
  EXPECT_FALSE(world.Files().FileExists(InstallDir() + "c.txt"));
  EXPECT_FALSE(world.Files().FileExists(InstallDir() + "d.txt"));
}

TEST_F(EngineTest, ProgressIsTruncatedNotRounded) {
  // 3 lines, all installed: 33, 66, 100.
  WriteDataFile({{"[common_files]\\[installpath]\\1.txt", "1"},
                 {"[common_files]\\[installpath]\\2.txt", "2"},
                 {"[common_files]\\[installpath]\\3.txt", "3"}});
  Run();
  // 200 / 3 is 66.67 and counts as 66. The second 100 is set at the end of the run, after the
  // third entry has already reached it.
  EXPECT_EQ(progress.positions, (std::vector<int>{33, 66, 100, 100}));
}

TEST_F(EngineTest, EmptyListingSavesAnEmptyInstLog) {
  WriteDataFile({});
  Run();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(progress.positions, (std::vector<int>{100}));
  // Checked before the text is read, to tell an empty inst.log from a missing one.
  ASSERT_TRUE(InstLogExists());
  EXPECT_EQ(SavedInstLog(), "");
  EXPECT_EQ(world.Desktop().ProcessMessagesCalls(), 0);
}

// Both lines belong to the other product, so nothing is logged. The run still ends normally, with
// the bar at 100 and an empty inst.log saved.
TEST_F(EngineTest, NoLineOfTheProductConsumesEveryBlockAndWritesNothing) {
  WriteDataFile({{"[demo_builder_4]\\[installpath]\\a.txt", "aaaa"},
                 {"[demo_builder_5]\\[installpath]\\b.txt", "bbbbbbbbbb"}});
  Run();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(progress.positions, (std::vector<int>{100}));
  EXPECT_EQ(SavedInstLog(), "");
  EXPECT_FALSE(world.Files().FileExists(InstallDir() + "a.txt"));
}

// A line without a known macro ends the run without an exception: the user gets one message, the
// files installed before it stay and inst.log is saved. The message shows the part after the group
// tag in lower case, so "NoMacro\x.txt" appears as "nomacro\x.txt".
TEST_F(EngineTest, UnparseableLineStopsTheRunAndKeepsWhatWasInstalled) {
  WriteDataFile({
      {"[common_files]\\[installpath]\\a.txt", "a"},
      {"[common_files]\\[installpath]\\b.txt", "b"},
      {"[demo_builder_4]\\NoMacro\\x.txt", "x"},  // in no group: still stops the run
      {"[common_files]\\[installpath]\\c.txt", "c"},
  });

  Run();

  EXPECT_EQ(world.Dialogs().Texts(),
            (std::vector<std::string>{"Cannot parse string: nomacro\\x.txt"}));
  ASSERT_EQ(world.Dialogs().Transcript().size(), 1u);
  EXPECT_EQ(world.Dialogs().Transcript()[0].kind, platform::DialogKind::Plain);
  EXPECT_EQ(world.Dialogs().Transcript()[0].buttons, platform::DialogButtons::Ok);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"file," + InstallDir() + "a.txt",
                                                   "file," + InstallDir() + "b.txt"}));
  EXPECT_EQ(world.ReadText(InstallDir() + "b.txt"), "b");
  EXPECT_FALSE(world.Files().FileExists(InstallDir() + "c.txt"));
  // The third line would have brought 75; the bar goes from 50 straight to 100 because the run is
  // closed in the usual way.
  EXPECT_EQ(progress.positions, (std::vector<int>{25, 50, 100}));
  EXPECT_EQ(SavedInstLog(), CrLfJoined(log.Lines()));
}

TEST_F(EngineTest, TheRunClearsTheLogAndTheCancelFlagFirst) {
  // State left from an earlier run: the line would otherwise show up in inst.log, and a flag still
  // set would cancel this run before its first entry.
  log.Append(archive::DirectoryCreated{"left over from an earlier run\\"});
  cancel.set = true;
  WriteDataFile({{"[common_files]\\[installpath]\\a.txt", "a"}});
  Run();
  EXPECT_FALSE(cancel.set);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"file," + InstallDir() + "a.txt"}));
}

struct CancelCase {
  int cancel_after;   // installed entries before the user cancels
  int files_written;  // what the run wrote before it saw the flag
  std::vector<int> positions;

  friend void PrintTo(const CancelCase& c, std::ostream* out) {
    *out << "cancel after entry " << c.cancel_after;
  }
};

class EngineCancelTest : public EngineTest, public ::testing::WithParamInterface<CancelCase> {};

// a.txt needs a directory that the run makes, b.txt replaces a file of the user's and c.txt uses
// the new directory again, so several kinds of step have to be undone. Unlike a failure, a cancel
// throws nothing and still saves inst.log.
TEST_P(EngineCancelTest, RollsBackEverythingLoggedAndStillSavesInstLog) {
  const CancelCase& c = GetParam();
  world.WriteText(InstallDir() + "user.txt", "the user's");
  world.WriteText(InstallDir() + "b.txt", "original b");
  WriteDataFile({
      {"[common_files]\\[installpath]\\Lib\\a.txt", "a"},
      {"[common_files]\\[installpath]\\b.txt", "b"},
      {"[common_files]\\[installpath]\\Lib\\c.txt", "c"},
  });
  CancelAfterEntry(c.cancel_after);

  Run();

  EXPECT_TRUE(cancel.set);
  EXPECT_EQ(progress.positions, c.positions);
  const std::string i = InstallDir();
  std::vector<std::string> all = {"dir," + i + "lib\\", "file," + i + "lib\\a.txt",
                                  "file," + i + "b.txt", "file," + i + "lib\\c.txt"};
  // One "dir," line for lib precedes the files, so the expected log has files_written + 1 lines: 2
  // when one file was written, 4 when three were.
  all.resize(static_cast<std::size_t>(c.files_written + 1));
  EXPECT_EQ(log.Lines(), all);
  EXPECT_EQ(SavedInstLog(), CrLfJoined(all));
  EXPECT_FALSE(world.Files().FileExists(i + "lib\\a.txt"));
  EXPECT_FALSE(world.Files().FileExists(i + "lib\\c.txt"));
  EXPECT_FALSE(world.Files().DirectoryExists(i + "lib"));
  // When the cancel follows the first entry, b.txt has not been reached and is simply untouched;
  // after three entries it was replaced and its former contents have to come back.
  EXPECT_EQ(world.ReadText(i + "b.txt"), "original b");
  EXPECT_FALSE(world.Files().FileExists(i + "b.txt.kvlbak"));
  EXPECT_EQ(world.ReadText(i + "user.txt"), "the user's");
}

// The second case cancels after the last entry: the bar has reached 100, yet the flag is still
// honoured, and a closing 0 stands where a complete run would set 100.
INSTANTIATE_TEST_SUITE_P(Moments, EngineCancelTest,
                         ::testing::Values(CancelCase{1, 1, {33, 0}},
                                           CancelCase{3, 3, {33, 66, 100, 0}}),
                         [](const ::testing::TestParamInfo<CancelCase>& param_info) {
                           return "CancelAfter" + std::to_string(param_info.param.cancel_after);
                         });

struct PumpCase {
  const char* name;
  std::uint32_t start_tick;
  std::uint32_t tick_step;      // ms that each reading of the tick takes
  std::uint32_t message_every;  // a wait ends after this long (a message came)
  int passes;
  std::vector<std::uint32_t> waits;  // the time left that each wait is given
};

class MessagePumpTest : public ::testing::TestWithParam<PumpCase> {};

// Between passes the pump waits for messages, for no longer than what is left
// of its 5 ms, and passes again after each wait.
TEST_P(MessagePumpTest, HandlesMessagesForFiveMillisecondsAtLeastOnceWaitingBetweenPasses) {
  const PumpCase& c = GetParam();
  platform::ScriptedDesktop desktop;
  desktop.SetTick(c.start_tick);
  desktop.SetTickStep(c.tick_step);
  desktop.SetMessageEvery(c.message_every);
  archive::PumpMessages(desktop);
  EXPECT_EQ(desktop.ProcessMessagesCalls(), c.passes);
  EXPECT_EQ(desktop.Waits(), c.waits);
}

// Longer than the time any wait here is given, so such a wait runs its full length.
constexpr std::uint32_t kNoMessage = UINT32_MAX;

void PrintTo(const PumpCase& c, std::ostream* out) {
  *out << c.name << ": tick from " << c.start_tick << ", " << c.tick_step << " ms a reading, ";
  if (c.message_every == kNoMessage) {
    *out << "no message";
  } else {
    *out << "a message every " << c.message_every << " ms";
  }
}

// In AMessageEndsEachWait 1 ms is gone after the first pass, leaving 4; the wait ends after 1 ms
// and the next reading costs 1, leaving 2; the same again makes 5, so the third pass is the last.
// In the two wrap cases the tick runs past 32 bits, as 0xFFFFFFFD plus 5 gives 2, and the pump
// must still end after its second pass.
INSTANTIATE_TEST_SUITE_P(
    Ticks, MessagePumpTest,
    ::testing::Values(PumpCase{"WaitsOutTheRest", 1000, 1, kNoMessage, 2, {4}},
                      PumpCase{"AMessageEndsEachWait", 1000, 1, 1, 3, {4, 2}},
                      PumpCase{"TimeMovesOnlyWhileWaiting", 1000, 0, 2, 4, {5, 3, 1}},
                      PumpCase{"OnePassAtLeast", 1000, 50, kNoMessage, 1, {}},
                      PumpCase{"StopsOnWrap", 0xFFFFFFFEu, 1, kNoMessage, 2, {4}},
                      PumpCase{"WrapsWhileWaiting", 0xFFFFFFFDu, 0, kNoMessage, 2, {5}}),
    kvl_test::CaseName());

struct DirectoryPartCase {
  const char* path;
  const char* part;

  friend void PrintTo(const DirectoryPartCase& c, std::ostream* out) {
    *out << kvl_test::Quoted(c.path) << " -> " << kvl_test::Quoted(c.part);
  }
};

class DirectoryPartTest : public ::testing::TestWithParam<DirectoryPartCase> {};

TEST_P(DirectoryPartTest, DropsTheLastBackslashUnlessItFollowsAColonOrBackslash) {
  EXPECT_EQ(archive::DirectoryPart(GetParam().path), GetParam().part);
}

// Without a backslash the colon ends the directory part, so C:x.txt gives C:, and a bare x.txt has
// no directory part at all. In D:\a\\b.txt the last backslash follows another, so both stay.
INSTANTIATE_TEST_SUITE_P(
    Paths, DirectoryPartTest,
    ::testing::Values(DirectoryPartCase{"D:\\Components\\lib\\grid.dcu", "D:\\Components\\lib"},
                      DirectoryPartCase{"C:\\x.txt", "C:\\"}, DirectoryPartCase{"C:x.txt", "C:"},
                      DirectoryPartCase{"D:\\a\\\\b.txt", "D:\\a\\\\"},
                      DirectoryPartCase{"x.txt", ""},
                      DirectoryPartCase{"D:\\lib\\searchpathadd", "D:\\lib"}),
    [](const ::testing::TestParamInfo<DirectoryPartCase>& param_info) {
      return kvl_test::Identifier(param_info.param.path);
    });

}  // namespace
}  // namespace engine_test

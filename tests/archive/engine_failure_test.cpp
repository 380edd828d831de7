// Failures part-way through a run: everything logged is rolled back, every
// file the run replaced gets its former contents back byte for byte, the
// user's own files stay, inst.log is not saved and the installation error is
// raised with its fixed text.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>

#include "ide/registry_updates.h"
#include "tests/archive/engine_fixture.h"
#include "tests/common/case_names.h"

namespace engine_test {
namespace {

// The listing lines that every case installs before its own failing line.
const std::vector<PlainEntry> kBefore = {
    {"[common_files]\\[installpath]\\Lib\\a.txt", "a"},
    {"[common_files]\\[installpath]\\Keep.txt", "new keep"},
    {"[common_files]\\[installpath]\\keep.txt", "newer keep"},  // written twice
};
// If z.txt were on disk after a failed line, the run would have gone on past the failure.
// InstLogCannotBeSaved is the one case that gets far enough to write it, and there the rollback
// has to delete it.
const PlainEntry kAfter = {"[common_files]\\[installpath]\\z.txt", "z"};

const std::string kUserBytes("the user's\0\r\n\xff bytes", 18);
// The length is given because the text holds a NUL byte: 13 characters and three control bytes
// make 16. The run replaces this file twice, so a restore that stopped at the NUL would come out
// short.
const std::string kKeepBytes("original keep\0\x01\x02", 16);

class FailureCase {
 public:
  const char* name;
  // Prepares the world and writes the data file; gets the fixture.
  std::function<void(EngineTest&)> prepare;
  std::vector<int> positions;  // the bar keeps its last position
  // How the cause the run reports begins: the failing entry's listing line.
  const char* cause_begins = "listing line 4: ";
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// The fixture's helpers are protected: this subclass lets the cases reach them.
class EngineFailureTest : public EngineTest, public ::testing::WithParamInterface<FailureCase> {
 public:
  using EngineTest::DataFilePath;
  using EngineTest::InstallDir;
  using EngineTest::WriteDataFile;
  using EngineTest::WriteDataFileBytes;
  TestWorld& World() { return world; }
};

std::vector<PlainEntry> With(const PlainEntry& failing) {
  std::vector<PlainEntry> entries = kBefore;
  entries.push_back(failing);
  entries.push_back(kAfter);
  return entries;
}

// The same data file, written by hand so that one line or block can be spoiled.
std::vector<std::uint8_t> HandMade(
    const std::vector<PlainEntry>& entries,
    const std::function<void(std::vector<std::string>& lines, std::vector<lh5::Bytes>& blocks)>&
        spoil) {
  std::vector<std::string> lines;
  std::vector<lh5::Bytes> blocks;
  for (const PlainEntry& entry : entries) {
    blocks.push_back(lh5::Encode(Bytes(entry.contents)));
    // Field 1 is the size of the encoded block, not of the contents, because the blocks follow one
    // another in the file with nothing between them.
    lines.push_back(std::to_string(blocks.back().size()) + "," + entry.field2);
  }
  // Runs after the sizes have gone into the lines and before the file is put together. Shortening
  // a block here leaves the old size in its line, and a case that swaps a block must correct the
  // line itself.
  spoil(lines, blocks);
  std::string listing;
  for (const std::string& line : lines) listing += line + "\r\n";
  return RawDataFile(listing, blocks);
}

// The downcast holds because prepare is called from the TEST_P body below, where the fixture is an
// EngineFailureTest. With a plain EngineTest it would be undefined behaviour.
EngineFailureTest& Fixture(EngineTest& test) { return static_cast<EngineFailureTest&>(test); }

TEST_P(EngineFailureTest, RollsBackTheLogAsItStoodAndRaisesTheInstallationError) {
  const FailureCase& c = GetParam();
  const std::string i = InstallDir();
  world.WriteText(i + "user.txt", kUserBytes);
  world.WriteText(i + "keep.txt", kKeepBytes);
  c.prepare(*this);

  try {
    Run();
    FAIL() << "the run returned";
  } catch (const archive::InstallationError& error) {
    EXPECT_STREQ(error.what(), "Archive file UnPack error.");
    EXPECT_EQ(error.cause().rfind(c.cause_begins, 0), 0u) << error.cause();
    EXPECT_GT(error.cause().size(), std::string(c.cause_begins).size()) << "the cause itself";
    // The failing line, as the data file holds it; none for a failure after the walk.
    const bool at_a_line = std::string(c.cause_begins).rfind("listing line ", 0) == 0;
    // Ends the test on a mismatch, since the line is dereferenced below. InstLogCannotBeSaved is
    // the case in which no line may be attached to the error.
    ASSERT_EQ(error.line().has_value(), at_a_line);
    if (at_a_line) {
      // The expected text is read back from the data file rather than rebuilt, so it also fits the
      // cases that spoiled their fourth line.
      const std::vector<std::uint8_t> data = world.Files().LoadFile(DataFilePath());
      archive::DataFileReader reader(data);
      EXPECT_EQ(error.line()->number, 4u);
      EXPECT_EQ(error.line()->text, reader.ReadListing().at(3));
    }
  }

  EXPECT_FALSE(world.Files().FileExists(i + "lib\\a.txt"));
  EXPECT_FALSE(world.Files().DirectoryExists(i + "lib"));
  // keep.txt was written twice before the failure. Putting back what the second write replaced
  // would give "new keep", so the contents from before the first write are the ones that have to
  // return.
  EXPECT_EQ(world.ReadText(i + "keep.txt"), kKeepBytes);
  EXPECT_FALSE(world.Files().FileExists(i + "keep.txt.kvlbak"));
  EXPECT_EQ(world.ReadText(i + "user.txt"), kUserBytes);
  EXPECT_FALSE(world.Files().FileExists(i + "z.txt"));
  EXPECT_FALSE(world.Files().FileExists(i + "inst.log"));
  // A failed run adds no closing position of its own: the bar stays at the last installed line,
  // whereas a cancelled run sets it back to 0.
  EXPECT_EQ(progress.positions, c.positions);
  // The log still lists what was done (and undone).
  ASSERT_GE(log.size(), 4u);
  // One "dir," line and three "file," lines are the least that a case leaves here. keep.txt
  // appears twice because both writes are logged, and cases that get further append their lines
  // after these.
  EXPECT_EQ(log.Lines()[0], "dir," + i + "lib\\");
  EXPECT_EQ(log.Lines()[1], "file," + i + "lib\\a.txt");
  EXPECT_EQ(log.Lines()[2], "file," + i + "keep.txt");
  EXPECT_EQ(log.Lines()[3], "file," + i + "keep.txt");
}

INSTANTIATE_TEST_SUITE_P(
    Failures, EngineFailureTest,
    ::testing::Values(
        FailureCase{"DestinationIsAnExistingDirectory",
                    [](EngineTest& fixture) {
                      auto& f = Fixture(fixture);
                      f.World().MakeDirectories("Components\\docs\\bad.txt");
                      f.WriteDataFile(With({"[common_files]\\[installpath]\\Docs\\Bad.txt", "x"}));
                    },
                    {20, 40, 60}},
        FailureCase{"PathRunsThroughAFileJustWritten",
                    [](EngineTest& fixture) {
                      // Both levels are attempted and logged, neither is made,
                      // and the write fails: the log ends with their "dir," lines.
                      Fixture(fixture).WriteDataFile(
                          With({"[common_files]\\[installpath]\\Lib\\a.txt\\Sub\\x.txt", "x"}));
                    },
                    {20, 40, 60}},
        FailureCase{"InstLogCannotBeSaved",
                    [](EngineTest& fixture) {
                      // A directory where inst.log goes: this stops the write on
                      // every platform, also for an administrator.
                      auto& f = Fixture(fixture);
                      f.World().MakeDirectories("Components\\inst.log");
                      // This line installs well, so the whole walk succeeds: five lines bring the
                      // bar to 100, the end of the run sets 100 again, and then saving the log
                      // fails.
                      f.WriteDataFile(With({"[common_files]\\[installpath]\\Lib\\d.txt", "d"}));
                    },
                    {20, 40, 60, 80, 100, 100},
                    "Cannot create file"},
        FailureCase{"TruncatedEntryBlock",
                    [](EngineTest& fixture) {
                      auto entries = With({"[common_files]\\[installpath]\\d.txt", "dddddddd"});
                      // Drops z.txt so that the shortened block is the last in the file. Otherwise
                      // the two missing bytes would be taken from the start of the next block.
                      // Four lines remain, hence 25, 50, 75.
                      entries.pop_back();
                      Fixture(fixture).WriteDataFileBytes(
                          HandMade(entries, [](auto&, auto& blocks) {
                            // The line still states the full size, so two bytes more are asked for
                            // than the file holds.
                            blocks.back().resize(blocks.back().size() - 2);
                          }));
                    },
                    {25, 50, 75}},
        FailureCase{"BadLh5Stream",
                    [](EngineTest& fixture) {
                      Fixture(fixture).WriteDataFileBytes(
                          HandMade(With({"[common_files]\\[installpath]\\d.txt", "d"}),
                                   [](auto& lines, auto& blocks) {
                                     // 1000 bytes announced, two bytes of bits behind them.
                                     blocks[3] = {0xE8, 0x03, 0x00, 0x00, 0xFF, 0xFF};
                                     // The new block has six bytes and field 1 must say so; with
                                     // the old size the line could fail for another reason than
                                     // the bad stream.
                                     lines[3] = "6,[common_files]\\[installpath]\\d.txt";
                                   }));
                    },
                    {20, 40, 60}},
        FailureCase{"EntryChecksumDoesNotMatch",
                    [](EngineTest& fixture) {
                      // The stream decodes well, to bytes other than the line states.
                      Fixture(fixture).WriteDataFileBytes(
                          HandMade(With({"[common_files]\\[installpath]\\d.txt", "d"}),
                                   [](auto& lines, auto&) { lines[3] += ",crc32=00000000"; }));
                    },
                    {20, 40, 60}},
        FailureCase{"ChecksumFieldIsDamaged",
                    [](EngineTest& fixture) {
                      Fixture(fixture).WriteDataFileBytes(
                          HandMade(With({"[common_files]\\[installpath]\\d.txt", "d"}),
                                   [](auto& lines, auto&) { lines[3] += ",crc32=0000000"; }));
                    },
                    {20, 40, 60}},
        FailureCase{"FieldOneIsNotANumber",
                    [](EngineTest& fixture) {
                      // The line now begins with "1x" and then the true size. A parser that stops
                      // at the first character that is no digit would read 1 and carry on, but the
                      // run has to refuse the whole field.
                      Fixture(fixture).WriteDataFileBytes(
                          HandMade(With({"[common_files]\\[installpath]\\d.txt", "d"}),
                                   [](auto& lines, auto&) { lines[3] = "1x" + lines[3]; }));
                    },
                    {20, 40, 60}},
        FailureCase{"DestinationLeavesItsDirectory",
                    [](EngineTest& fixture) {
                      // The .. climbs from the install directory to its parent, where a file could
                      // well be created. The run has to refuse the line instead of installing
                      // outside.
                      Fixture(fixture).WriteDataFile(
                          With({"[common_files]\\[installpath]\\..\\Evil.txt", "evil"}));
                    },
                    {20, 40, 60}},
        FailureCase{
            "SearchPathDirectoryHoldsFurtherEntries",
            [](EngineTest& fixture) {
              // Semicolons separate the entries of a search path, so adding this one directory
              // would bring in a network share and a folder on drive c: as entries of their own.
              Fixture(fixture).WriteDataFile(With(
                  {"[common_files]\\[installpath]\\lib;\\\\host\\share;c:\\evil\\searchpathadd",
                   ""}));
            },
            {20, 40, 60}},
        FailureCase{"DestinationIsADevice",
                    [](EngineTest& fixture) {
                      // Windows takes Con for the console device whatever directory stands before
                      // it, so no ordinary file could come of this line.
                      Fixture(fixture).WriteDataFile(
                          With({"[common_files]\\[installpath]\\Lib\\Con", "console"}));
                    },
                    {20, 40, 60}},
        FailureCase{"DestinationNamesNoFile",
                    [](EngineTest& fixture) {
                      Fixture(fixture).WriteDataFile(
                          With({"[common_files]\\[installpath]\\Lib\\", "nameless"}));
                    },
                    {20, 40, 60}},
        FailureCase{"DestinationHoldsAWildcard",
                    [](EngineTest& fixture) {
                      // An asterisk is a pattern and not a name on Windows: it would match every
                      // .dcu file in the directory, the user's included.
                      Fixture(fixture).WriteDataFile(
                          With({"[common_files]\\[installpath]\\Lib\\*.dcu", "any"}));
                    },
                    {20, 40, 60}},
        FailureCase{
            "SearchPathValueIsNotText",
            [](EngineTest& fixture) {
              auto& f = Fixture(fixture);
              // A number stands where the search path should be text. The fixture's default
              // product and version lead the run to this 5.0 key, and the run has to fail rather
              // than append a directory to such a value.
              f.World().SeedDword(platform::RootKey::CurrentUser,
                                  "\\Software\\Borland\\Delphi\\5.0\\Library", "Search Path", 7);
              f.WriteDataFile(With({"[common_files]\\[installpath]\\Lib\\searchpathadd", ""}));
            },
            {20, 40, 60}}),
    kvl_test::CaseName());

TEST_F(EngineTest, FailedEntryLeavesItsDirLinesInTheLogAndTheRollbackPassesOverThem) {
  const std::string i = InstallDir();
  WriteDataFile({{"[common_files]\\[installpath]\\a.txt", "a"},
                 {"[common_files]\\[installpath]\\A.txt\\Sub\\x.txt", "x"}});

  EXPECT_THROW(Run(), archive::InstallationError);

  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"file," + i + "a.txt", "dir," + i + "a.txt\\",
                                                   "dir," + i + "a.txt\\sub\\"}));
  EXPECT_FALSE(world.Files().FileExists(i + "a.txt"));
  EXPECT_TRUE(world.Files().DirectoryExists(i));
}

TEST_F(EngineTest, InstLogHeldOpenByAnotherProgramFailsTheRunNativeOnly) {
  // A null DirFiles() means that this world cannot lock a file. Skipping here also keeps the calls
  // below from dereferencing null.
  if (world.DirFiles() == nullptr) GTEST_SKIP() << "needs a file system that can hold a file open";
  const std::string i = InstallDir();
  world.WriteText(i + "inst.log", "an earlier installation's log");
  world.DirFiles()->Lock(i + "inst.log");
  WriteDataFile({{"[common_files]\\[installpath]\\a.txt", "a"}});

  EXPECT_THROW(Run(), archive::InstallationError);

  world.DirFiles()->Unlock(i + "inst.log");
  EXPECT_FALSE(world.Files().FileExists(i + "a.txt"));
  EXPECT_EQ(world.ReadText(i + "inst.log"), "an earlier installation's log");
  // One line of one gives 100 and the end of the walk sets 100 again; the failure comes after
  // both, when the log is saved.
  EXPECT_EQ(progress.positions, (std::vector<int>{100, 100}));
}

// Crowds the names that a kept copy of keep.txt might take: two are the user's, and the listing
// writes one of those and a third. When the last line fails on the directory named bad, the user's
// three files need their own contents back and no extra file may remain.
TEST_F(EngineTest, FailureRestoresEveryKindOfReplacedFileWithoutTouchingNamesOfTheUsers) {
  const std::string i = InstallDir();
  // The user already has a file under the name a kept copy would take first.
  world.WriteText(i + "keep.txt", "original keep");
  world.WriteText(i + "keep.txt.kvlbak", "the user's kvlbak");
  // And the listing writes over the next name a kept copy could take.
  world.WriteText(i + "keep.txt.kvlbak2", "the user's kvlbak2");
  world.MakeDirectories("Components\\bad");
  WriteDataFile({
      {"[common_files]\\[installpath]\\keep.txt", "new keep"},
      {"[common_files]\\[installpath]\\keep.txt.kvlbak2", "listing's kvlbak2"},
      {"[common_files]\\[installpath]\\keep.txt.kvlbak3", "listing's kvlbak3"},
      {"[common_files]\\[installpath]\\bad", "cannot be written"},
  });

  EXPECT_THROW(Run(), archive::InstallationError);

  EXPECT_EQ(world.ReadText(i + "keep.txt"), "original keep");
  EXPECT_EQ(world.ReadText(i + "keep.txt.kvlbak"), "the user's kvlbak");
  EXPECT_EQ(world.ReadText(i + "keep.txt.kvlbak2"), "the user's kvlbak2");
  EXPECT_FALSE(world.Files().FileExists(i + "keep.txt.kvlbak3"));
  EXPECT_FALSE(world.Files().FileExists(i + "keep.txt.kvlbak4"));
  EXPECT_FALSE(world.Files().FileExists(i + "keep.txt.kvlbak2.kvlbak"));
}

// Here a listing line itself bears the first name a kept copy could take. That file belongs to the
// installation and must stay, and no copy is left under the next two names. In
// ReplacesAnExistingFileAndLogsTheSameDestinationTwice the listing has no such line, and there the
// copy does stay.
TEST_F(EngineTest, SuccessRemovesKeptCopiesButNotTheListingsFilesOfTheSameName) {
  const std::string i = InstallDir();
  world.WriteText(i + "keep.txt", "original keep");
  WriteDataFile({
      {"[common_files]\\[installpath]\\keep.txt", "new keep"},
      {"[common_files]\\[installpath]\\keep.txt.kvlbak", "listing's kvlbak"},
  });

  Run();

  EXPECT_EQ(world.ReadText(i + "keep.txt"), "new keep");
  EXPECT_EQ(world.ReadText(i + "keep.txt.kvlbak"), "listing's kvlbak");
  EXPECT_FALSE(world.Files().FileExists(i + "keep.txt.kvlbak2"));
  EXPECT_FALSE(world.Files().FileExists(i + "keep.txt.kvlbak3"));
}

// The cancel comes in the pump after the second and last entry and is still honoured. The contents
// from before the first write have to return, not "first".
TEST_F(EngineTest, CancelRestoresTheOriginalOfADestinationWrittenTwice) {
  const std::string i = InstallDir();
  world.WriteText(i + "keep.txt", kKeepBytes);
  WriteDataFile({
      {"[common_files]\\[installpath]\\keep.txt", "first"},
      {"[common_files]\\[installpath]\\keep.txt", "second"},
  });
  CancelAfterEntry(2);

  Run();

  EXPECT_TRUE(cancel.set);
  EXPECT_EQ(world.ReadText(i + "keep.txt"), kKeepBytes);
  EXPECT_FALSE(world.Files().FileExists(i + "keep.txt.kvlbak"));
}

// This run has two reasons to undo: the cancel rolls the first entry back, then inst.log cannot be
// saved because a directory has its name. The failure must not undo again what is already
// restored, which could cost the user keep.txt.
TEST_F(EngineTest, FailureAfterACancelLeavesTheRestoredFilesAlone) {
  const std::string i = InstallDir();
  world.WriteText(i + "keep.txt", kKeepBytes);
  world.MakeDirectories("Components\\inst.log");
  WriteDataFile({{"[common_files]\\[installpath]\\keep.txt", "new"},
                 {"[common_files]\\[installpath]\\other.txt", "other"}});
  CancelAfterEntry(1);

  EXPECT_THROW(Run(), archive::InstallationError);

  EXPECT_EQ(world.ReadText(i + "keep.txt"), kKeepBytes);
  EXPECT_EQ(progress.positions, (std::vector<int>{50, 0}));
}

// The IDE must not be left naming files the rollback has deleted.
TEST_F(EngineTest, RegisteredPackagesAndSearchPathAreUndoneAfterAFailure) {
  register_packages = true;
  const std::string library = "\\Software\\Borland\\Delphi\\5.0\\Library";
  world.SeedString(platform::RootKey::CurrentUser, library, "Search Path", "$(DELPHI)\\Lib");
  world.MakeDirectories("Components\\bad.txt");
  WriteDataFile({
      {"[common_files]\\[window_sys]\\GridPack50.bpl", "package"},
      {"[common_files]\\[installpath]\\Lib\\searchpathadd", ""},
      {"[common_files]\\[installpath]\\bad.txt", "fails"},
  });

  EXPECT_THROW(Run(), archive::InstallationError);

  const std::string package = SystemDir() + "\\gridpack50.bpl";
  // The log expected below has no line of its own for the package's registry value, yet the file,
  // the value and the key made for it all have to go.
  EXPECT_FALSE(world.Files().FileExists(package));
  // The run created the Known packages key for its value: both are gone.
  EXPECT_FALSE(world.Registry().KeyExists(platform::RootKey::CurrentUser,
                                          "\\Software\\Borland\\Delphi\\5.0\\Known packages"));
  // The "registry," line expected below holds the key, the old text, the new text and the
  // directory added, in that order. The directory is entered without a closing backslash, although
  // its "dir," line has one.
  const std::string lib = InstallDir() + "lib";
  EXPECT_EQ(world.Registry().ReadValue(platform::RootKey::CurrentUser, library, "Search Path").text,
            "$(DELPHI)\\Lib");
  // The search-path line made its directory with a "dir," line, wrote no file,
  // and the rollback removed the directory.
  EXPECT_EQ(log.Lines(),
            (std::vector<std::string>{
                "file," + package, "dir," + lib + "\\",
                "registry," + library + ",$(DELPHI)\\Lib,$(DELPHI)\\Lib;" + lib + "," + lib}));
  EXPECT_FALSE(world.Files().DirectoryExists(lib));
}

// Forwards to another file system and calls a hook before every file write.
class WatchedWrites : public platform::ForwardingFileSystem {
 public:
  WatchedWrites(platform::FileSystem& files, std::function<void(const std::string&)> before_write)
      : ForwardingFileSystem(files), before_write_(std::move(before_write)) {}
  void WriteFile(const std::string& path, const std::vector<std::uint8_t>& data) override {
    // The hook runs first, so it sees the registry as it stands when the write is asked for, even
    // if the write then throws.
    before_write_(path);
    inner().WriteFile(path, data);
  }

 private:
  std::function<void(const std::string&)> before_write_;
};

// The package is in the IDE's list when its file is written, also when that
// write fails: the entry comes first.
TEST_F(EngineTest, APackageIsEnteredBeforeItsFileIsWritten) {
  register_packages = true;
  const std::string package = SystemDir() + "\\gridpack50.bpl";
  const std::string known_key = "\\Software\\Borland\\Delphi\\5.0\\Known packages";
  // The successful pass comes first, since the second clears away the package that it installed
  // and puts a directory in its place.
  for (const bool write_fails : {false, true}) {
    SCOPED_TRACE(write_fails ? "the write fails" : "the write succeeds");
    // A folder at the package's destination makes its own write fail.
    if (write_fails) {
      ASSERT_TRUE(world.Files().DeleteFile(package));  // what the first pass installed
      world.MakeDirectories("WINDOWS\\SYSTEM\\gridpack50.bpl");
    }
    WriteDataFile({{"[common_files]\\[installpath]\\a.txt", "a"},
                   {"[common_files]\\[window_sys]\\GridPack50.bpl", "package"}});
    std::vector<std::string> entered_at_write;
    WatchedWrites files(world.Files(), [&](const std::string& path) {
      if (path != package) return;
      entered_at_write.push_back(
          world.Registry().ReadValue(platform::RootKey::CurrentUser, known_key, package).text);
    });
    const archive::InstallServices services{files, world.Registry(), world.Desktop(),
                                            world.Dialogs()};
    if (write_fails) {
      EXPECT_THROW(archive::RunInstallation(Request(), services), archive::InstallationError);
    } else {
      archive::RunInstallation(Request(), services);
    }
    // One element means that the package's path was written to once, and the text is the
    // description that Request() passes.
    EXPECT_EQ(entered_at_write, std::vector<std::string>{"KVL Components 2.0"});
  }
}

TEST_F(EngineTest, ASearchPathDirectoryWithASemicolonLeavesTheSearchPathAlone) {
  const std::string key = "\\Software\\Borland\\Delphi\\5.0\\Library";
  world.SeedString(platform::RootKey::CurrentUser, key, "Search Path", "$(DELPHI)\\Lib");
  WriteDataFile({{"[common_files]\\[installpath]\\lib;c:\\evil\\searchpathadd", ""}});

  EXPECT_THROW(Run(), archive::InstallationError);

  EXPECT_EQ(world.Registry().ReadValue(platform::RootKey::CurrentUser, key, "Search Path").text,
            "$(DELPHI)\\Lib");
  // An empty log shows that the line is refused before directories are made; a later refusal would
  // have left a "dir," line for "lib;c:" first.
  EXPECT_EQ(log.size(), 0u);
  EXPECT_FALSE(world.Files().DirectoryExists(InstallDir() + "lib;c:"));
}

// Request() reads the fixture's fields anew for each Run(), so setting register_packages between
// the two runs is enough, and the same data file serves both.
TEST_F(EngineTest, PackagesAreRegisteredOnlyWhenTheRequestAsks) {
  const std::string known_key = "\\Software\\Borland\\Delphi\\5.0\\Known packages";
  WriteDataFile({{"[common_files]\\[installpath]\\Bin\\Pack.BPL", "package"}});
  Run();
  EXPECT_TRUE(world.Files().FileExists(InstallDir() + "bin\\pack.bpl"));
  EXPECT_TRUE(world.Registry().ValueNames(platform::RootKey::CurrentUser, known_key).empty());

  register_packages = true;
  Run();
  EXPECT_EQ(world.Registry().ValueNames(platform::RootKey::CurrentUser, known_key),
            (std::vector<std::string>{InstallDir() + "bin\\pack.bpl"}));
}

// Product builder and version 4 select the key seeded here. The cancel undoes the search-path
// line, yet inst.log is saved with its "registry," line, so the saved log tells what was done and
// not what remains.
TEST_F(EngineTest, CancelledRunPutsTheSearchPathBackAndLogsItsRegistryLine) {
  const std::string library = "\\Software\\Borland\\C++Builder\\4.0\\Library";
  product_key = "builder";
  version_key = "4";
  world.SeedString(platform::RootKey::CurrentUser, library, "Search Path", "");
  WriteDataFile({{"[common_files]\\[installpath]\\Lib\\SearchPathAdd", "ignored"},
                 {"[common_files]\\[installpath]\\a.txt", "a"}});
  CancelAfterEntry(1);

  Run();

  const std::string lib = InstallDir() + "lib";
  const platform::RegistryValue path =
      world.Registry().ReadValue(platform::RootKey::CurrentUser, library, "Search Path");
  EXPECT_TRUE(path.IsText()) << "the value was there, empty, before the run";
  EXPECT_EQ(path.text, "");
  EXPECT_EQ(SavedInstLog(),
            CrLfJoined({"dir," + lib + "\\", "registry," + library + ",,;" + lib + "," + lib}));
  EXPECT_FALSE(world.Files().DirectoryExists(lib));
  // The last name of the path is a marker for the engine, so the contents "ignored" must not end
  // up in a file.
  EXPECT_FALSE(world.Files().FileExists(lib + "\\searchpathadd"));
}

}  // namespace
}  // namespace engine_test

// The install log: its typed entries rendered as inst.log's lines, and saving
// inst.log.
#include <gtest/gtest.h>

#include "archive/install_log.h"
#include "tests/common/test_world.h"

namespace {

// A write that succeeded and replaced nothing: both texts about an original are empty. The stamp
// must be present, because an entry without one counts as a file that was not written.
archive::FileWritten Written(const std::string& path) {
  return archive::FileWritten{path, {}, {}, archive::FileStamp{3, 7}};
}

// Every kind of entry, and what inst.log shows of it.
TEST(InstallLogTextTest, RendersTodaysLinesAndLeavesPackagesAndUnwrittenFilesOut) {
  // An empty log gives no bytes at all, not even a line end.
  archive::InstallLog log;
  EXPECT_TRUE(archive::InstallLogText(log).empty());

  log.Append(archive::DirectoryCreated{"D:\\a\\"});
  ide::PackageChange package;
  package.key = "\\Software\\Borland\\delphi\\5.0\\Known packages";
  package.value_name = "D:\\a\\kvl50.bpl";
  package.stored = true;
  log.Append(package);
  // The kept original and its old spelling must not reach inst.log; the expected text has only the
  // path that was written.
  archive::FileWritten replacing = Written("D:\\a\\kvl50.bpl");
  replacing.kept_original = "D:\\a\\kvl50.bpl.kvlbak";
  replacing.original_path = "D:\\a\\KVL50.BPL";
  log.Append(replacing);
  // No stamp means that the write failed, so this entry gets no line.
  log.Append(archive::FileWritten{"D:\\a\\failed.txt", {}, {}, std::nullopt});
  ide::SearchPathChange change;
  change.key = "\\Software\\Borland\\Delphi\\5.0\\Library";
  change.value_name = "Search Path";
  change.old_path = "";
  change.new_path = ";D:\\a";
  change.directory = "D:\\a";
  log.Append(change);

  // The fields of a registry line are key, old path, new path and added directory. The old path is
  // empty here, hence the two commas in a row.
  const std::string text =
      "dir,D:\\a\\\r\nfile,D:\\a\\kvl50.bpl\r\n"
      "registry,\\Software\\Borland\\Delphi\\5.0\\Library,,;D:\\a,D:\\a\r\n";
  EXPECT_EQ(archive::InstallLogText(log), std::vector<std::uint8_t>(text.begin(), text.end()));
  EXPECT_EQ(log.size(), 5u) << "the log keeps every entry; only its text leaves some out";
}

// The first and third entries name the same file in different letters. The stamp {9, 9} shows
// which of them was found, and the newer one has to win.
TEST(InstallLogTest, LastWriteOfFindsTheNewestWriteWhateverTheLetterCase) {
  archive::InstallLog log;
  log.Append(Written("D:\\a\\x.txt"));
  log.Append(Written("D:\\a\\y.txt"));
  archive::FileWritten again = Written("D:\\A\\X.TXT");
  again.stamp = archive::FileStamp{9, 9};
  log.Append(again);
  const archive::FileWritten* found = log.LastWriteOf("d:\\a\\x.txt");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->stamp, (archive::FileStamp{9, 9}));
  EXPECT_EQ(log.LastWriteOf("D:\\a\\z.txt"), nullptr);
}

// The steps build on each other: change, copy, clear and refill. An answer remembered from an
// earlier state of the log would fail one of them.
TEST(InstallLogTest, LastWriteOfAnswersFromTheLogItIsAskedAfterClearCopyAndChangeInPlace) {
  archive::InstallLog log;
  log.Append(archive::DirectoryCreated{"D:\\a\\"});
  log.Append(Written("D:\\a\\x.txt"));
  // Index 1, because the directory entry comes first.
  std::get<archive::FileWritten>(log.Entries()[1]).stamp = archive::FileStamp{3, 4};
  const archive::FileWritten* found = log.LastWriteOf("D:\\a\\X.txt");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->stamp, (archive::FileStamp{3, 4})) << "a change in place is seen";

  const archive::InstallLog copy = log;
  // Compares addresses, not contents: the original holds an equal entry, and a pointer into it
  // would go unnoticed otherwise.
  EXPECT_EQ(copy.LastWriteOf("d:\\a\\x.txt"), &std::get<archive::FileWritten>(copy.Entries()[1]))
      << "a copy answers with its own entry";

  log.Clear();
  EXPECT_EQ(log.LastWriteOf("D:\\a\\x.txt"), nullptr);
  log.Append(Written("D:\\a\\x.txt"));
  EXPECT_EQ(log.LastWriteOf("D:\\a\\x.txt"), &std::get<archive::FileWritten>(log.Entries()[0]));
  EXPECT_EQ(log.LastWriteOf("D:\\a\\"), nullptr) << "a directory entry is no write";
}

// The older text is longer than the new one, so a save that did not cut the file would leave a
// tail behind. The comma in the directory's name goes into the line as it is, without quotes or
// escapes.
TEST(InstallLogSaveTest, WritesInstLogInTheInstallDirectoryAndReplacesAnOldOne) {
  TestWorld world;
  world.MakeDirectories("Comp, Inc");
  const std::string dir = world.Path("Comp, Inc\\");
  world.WriteText(dir + "inst.log", "an older and longer log of an earlier installation\r\n");
  archive::InstallLog log;
  log.Append(Written(dir + "x.txt"));
  archive::SaveInstallLog(log, dir, world.Files());
  EXPECT_EQ(world.ReadText(dir + "inst.log"), "file," + dir + "x.txt\r\n");
}

TEST(InstallLogSaveTest, FailureToWriteIsRaised) {
  TestWorld world;
  // A directory that already bears the log's name keeps the file from being created.
  world.MakeDirectories("Comp\\inst.log");
  EXPECT_THROW(archive::SaveInstallLog({}, world.Path("Comp\\"), world.Files()),
               platform::FileError);
}

}  // namespace

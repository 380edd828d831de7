// The install log: reading its lines back, inst.log, the rollback and the kept
// copies of replaced files.
#include <gtest/gtest.h>

#include "archive/install_log.h"
#include "tests/common/case_names.h"
#include "tests/common/test_world.h"

namespace {

struct LineCase {
  const char* line;
  const char* kind;
  const char* path;
};

class LogLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LogLineTest, KindIsFieldOneAndPathIsEverythingBehindTheFirstComma) {
  EXPECT_EQ(archive::LogLineKind(GetParam().line), GetParam().kind);
  EXPECT_EQ(archive::LogLinePath(GetParam().line), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LogLineTest,
    ::testing::Values(LineCase{"file,D:\\Components\\a.txt", "file", "D:\\Components\\a.txt"},
                      LineCase{"dir,D:\\Comp,onents\\", "dir", "D:\\Comp,onents\\"},
                      LineCase{" dir , D:\\x\\ \t", "dir", "D:\\x\\"},
                      LineCase{"registry,\\Software\\Borland\\Delphi\\5.0\\Library,a,a;b,b",
                               "registry", "\\Software\\Borland\\Delphi\\5.0\\Library,a,a;b,b"},
                      LineCase{"nocomma", "nocomma", ""}, LineCase{"", "", ""}),
    [](const ::testing::TestParamInfo<LineCase>& param_info) {
      return kvl_test::Identifier(param_info.param.line);
    });

TEST(InstallLogTextTest, EveryLineEndsWithCrLfAndAnEmptyLogGivesNothing) {
  EXPECT_TRUE(archive::InstallLogText({}).empty());
  const std::string text = "dir,D:\\a\\\r\nfile,D:\\a\\b.txt\r\n\r\n";
  EXPECT_EQ(archive::InstallLogText({"dir,D:\\a\\", "file,D:\\a\\b.txt", ""}),
            std::vector<std::uint8_t>(text.begin(), text.end()));
}

TEST(InstallLogSaveTest, WritesInstLogInTheInstallDirectoryAndReplacesAnOldOne) {
  TestWorld world;
  world.MakeDirectories("Comp, Inc");
  const std::string dir = world.Path("Comp, Inc\\");
  world.WriteText(dir + "inst.log", "an older and longer log of an earlier installation\r\n");
  archive::SaveInstallLog({"file," + dir + "x.txt"}, dir, world.Files());
  EXPECT_EQ(world.ReadText(dir + "inst.log"), "file," + dir + "x.txt\r\n");
}

TEST(InstallLogSaveTest, FailureToWriteIsRaised) {
  TestWorld world;
  world.MakeDirectories("Comp\\inst.log");
  EXPECT_THROW(archive::SaveInstallLog({}, world.Path("Comp\\"), world.Files()),
               platform::FileError);
}

class RollbackTest : public ::testing::Test {
 protected:
  void Write(const std::string& relative, const std::string& text) {
    world.WriteText(world.Path(relative), text);
  }
  bool File(const std::string& relative) { return world.Files().FileExists(world.Path(relative)); }
  bool Dir(const std::string& relative) {
    return world.Files().DirectoryExists(world.Path(relative));
  }
  TestWorld world;
};

TEST_F(RollbackTest, DeletesTheFilesThenRemovesTheDirectoryAndLeavesTheLogAsItWas) {
  world.MakeDirectories("Components\\lib");
  const std::string lib = world.Path("Components\\lib\\");
  for (const char* name : {"a.dcu", "b.dcu", "c.dcu"})
    Write(std::string("Components\\lib\\") + name, name);
  const archive::InstallLog log = {"dir," + lib, "file," + lib + "a.dcu", "file," + lib + "b.dcu",
                                   "file," + lib + "c.dcu"};

  archive::Rollback(log, world.Files());

  EXPECT_FALSE(File("Components\\lib\\a.dcu"));
  EXPECT_FALSE(File("Components\\lib\\c.dcu"));
  EXPECT_FALSE(Dir("Components\\lib"));
  EXPECT_TRUE(Dir("Components"));
  EXPECT_EQ(log.size(), 4u);
}

TEST_F(RollbackTest, KeepsADirectoryThatHoldsAFileOfTheUsersAndTheLevelsAboveIt) {
  world.MakeDirectories("Components\\lib\\sub");
  Write("Components\\lib\\sub\\users.txt", "mine");
  Write("Components\\lib\\sub\\ours.txt", "ours");
  const std::string c = world.Path("Components\\");
  archive::Rollback(
      {"dir," + c + "lib\\", "dir," + c + "lib\\sub\\", "file," + c + "lib\\sub\\ours.txt"},
      world.Files());
  EXPECT_FALSE(File("Components\\lib\\sub\\ours.txt"));
  EXPECT_EQ(world.ReadText(c + "lib\\sub\\users.txt"), "mine");
  EXPECT_TRUE(Dir("Components\\lib\\sub"));
}

TEST_F(RollbackTest, PassesOverFailuresAndOtherKindsAndReachesTheFirstLine) {
  world.MakeDirectories("Comp,any\\new");
  Write("Comp,any\\first.txt", "1");
  Write("Comp,any\\FILE.txt", "upper-case kind");
  const std::string c = world.Path("Comp,any\\");
  archive::Rollback(
      {"file," + c + "first.txt", "dir," + c + "new\\", "dir," + c + "never made\\",
       "FILE," + c + "FILE.txt", "registry,\\Software\\Borland\\Delphi\\5.0\\Library,,;x,x",
       "file," + c + "missing.txt", "file, " + c + "new "},
      world.Files());
  EXPECT_FALSE(File("Comp,any\\first.txt"));
  EXPECT_FALSE(Dir("Comp,any\\new"));
  EXPECT_EQ(world.ReadText(c + "FILE.txt"), "upper-case kind");
}

TEST_F(RollbackTest, PutsReplacedFilesBackAndTheFirstCopyWinsForATwiceWrittenFile) {
  world.MakeDirectories("Comp");
  const std::string a = world.Path("Comp\\a.txt");
  const std::string b = world.Path("Comp\\b.txt");
  world.WriteText(a, std::string("original a\0\xff", 12));
  archive::InstallLog log;
  archive::FileBackups backups(world.Files());

  backups.BeforeWrite(a, log.size());
  world.WriteText(a, "installed a");
  log.push_back("file," + a);
  backups.BeforeWrite(b, log.size());  // b is new: nothing to keep
  world.WriteText(b, "installed b");
  log.push_back("file," + b);
  backups.BeforeWrite(a, log.size());
  world.WriteText(a, "installed a again");
  log.push_back("file," + a);
  ASSERT_EQ(backups.backups().size(), 1u);

  archive::Rollback(log, world.Files(), &backups);

  EXPECT_EQ(world.ReadText(a), std::string("original a\0\xff", 12));
  EXPECT_FALSE(world.Files().FileExists(b));
  EXPECT_FALSE(world.Files().FileExists(backups.backups()[0].copy_path));
  EXPECT_TRUE(backups.WasRestored(a));

  // A second walk over the same log leaves the restored original alone.
  archive::Rollback(log, world.Files(), &backups);
  EXPECT_EQ(world.ReadText(a), std::string("original a\0\xff", 12));
}

TEST_F(RollbackTest, RestoresAFileWhoseReplacementFailedBeforeItWasLogged) {
  world.MakeDirectories("Comp");
  const std::string a = world.Path("Comp\\a.txt");
  world.WriteText(a, "original");
  archive::FileBackups backups(world.Files());
  archive::InstallLog log = {"dir," + world.Path("Comp\\")};
  backups.BeforeWrite(a, log.size());
  world.WriteText(a, "half writ");  // the write broke off; no "file," line

  archive::Rollback(log, world.Files(), &backups);

  EXPECT_EQ(world.ReadText(a), "original");
  EXPECT_TRUE(world.Files().DirectoryExists(world.Path("Comp")));
}

TEST_F(RollbackTest, KeptCopiesAvoidTheUsersFilesAndDiscardRemovesOnlyThem) {
  world.MakeDirectories("Comp");
  const std::string a = world.Path("Comp\\a.txt");
  world.WriteText(a, "original");
  world.WriteText(a + ".kvlbak", "user's");
  world.MakeDirectories("Comp\\a.txt.kvlbak2");
  archive::FileBackups backups(world.Files());

  backups.BeforeWrite(a, 0);

  ASSERT_EQ(backups.backups().size(), 1u);
  const std::string copy = backups.backups()[0].copy_path;
  EXPECT_EQ(copy, a + ".kvlbak3");
  EXPECT_EQ(world.ReadText(copy), "original");
  backups.DiscardAll();
  EXPECT_FALSE(world.Files().FileExists(copy));
  EXPECT_EQ(world.ReadText(a + ".kvlbak"), "user's");
  EXPECT_EQ(world.ReadText(a), "original");
}

}  // namespace

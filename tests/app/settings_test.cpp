// The settings file's name and values, the paths built from them, and the
// install-directory path rules.
#include <gtest/gtest.h>

#include "app/install_directory.h"
#include "app/settings.h"
#include "platform/inproc/environment_inproc.h"
#include "tests/common/test_world.h"

namespace {

TEST(SettingsFile, IsTheProgramPathWithTheExtensionIni) {
  // Only a dot behind the last backslash starts an extension: "C:\\My.Setup\\kvlsetup" gets .ini
  // appended, and "setup.v2.exe" loses just its last part and becomes "setup.v2.ini".
  const struct {
    const char* program;
    const char* settings;
    const char* directory;
  } cases[] = {
      {"C:\\Setup\\kvlsetup.exe", "C:\\Setup\\kvlsetup.ini", "C:\\Setup"},
      {"C:\\kvlsetup.exe", "C:\\kvlsetup.ini", "C:\\"},
      {"C:\\My.Setup\\kvlsetup", "C:\\My.Setup\\kvlsetup.ini", "C:\\My.Setup"},
      {"D:\\a\\b\\setup.v2.exe", "D:\\a\\b\\setup.v2.ini", "D:\\a\\b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::SettingsFilePath(c.program), c.settings) << c.program;
    // The directory comes without a closing backslash, except at the root of a drive, where "C:\\"
    // keeps it.
    EXPECT_EQ(app::ProgramDirectory(c.program), c.directory) << c.program;
  }
  EXPECT_EQ(app::SettingPath("C:\\Setup", "kvl.dat"), "C:\\Setup\\kvl.dat");
  // One backslash is put between the parts whatever the directory ends in, so a drive's root gives
  // two. An empty name still gives the directory with its backslash, not an empty path.
  EXPECT_EQ(app::SettingPath("C:\\", "kvl.dat"), "C:\\\\kvl.dat");
  EXPECT_EQ(app::SettingPath("C:\\Setup", ""), "C:\\Setup\\");
}

TEST(SettingsFile, ReadsLikeTheProfileStringReader) {
  // The text mixes the line ends \r\n, \n and \r, and each must end a line. Blanks around section
  // names, keys and values are dropped, case does not matter in names, and the quotes around a
  // value are removed. The Title in [Other] must not be taken for the one in [ settings ].
  const std::string ini =
      "; vendor settings\r\n"
      "[Other]\r\nTitle=Wrong\r\n"
      "[ settings ]\r\n"
      "  TITLE =  KVL Grid Pack  \r\n"
      "ArchiveFile=\"kvl.dat\"\n"
      "InstallPath=Components\\KVL\r"
      "InstallDir\r\n"
      "Title=Second\r\n"
      "[Settings]\r\nInfoFile=late.rtf\r\n";
  // A repeated key gives its first value, so Title=Second is passed over. InstallDir has no equals
  // sign and reads as empty, just like the absent LicenseFile.
  const struct {
    const char* key;
    const char* expected;
  } cases[] = {
      {"Title", "KVL Grid Pack"}, {"title", "KVL Grid Pack"},
      {"ArchiveFile", "kvl.dat"}, {"InstallPath", "Components\\KVL"},
      {"InstallDir", ""},         {"InfoFile", ""},  // only the first section of the name counts
      {"LicenseFile", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::FindProfileValue(ini, "Settings", c.key), c.expected) << c.key;
  }
  EXPECT_EQ(platform::FindProfileValue(ini, "Missing", "Title"), "");
  // A long value is cut and not refused: of 3000 characters the first 2047 come back.
  const std::string long_value(3000, 'x');
  EXPECT_EQ(platform::FindProfileValue("[Settings]\nTitle=" + long_value, "Settings", "Title"),
            std::string(2047, 'x'));
}

TEST(SettingsFile, AMissingFileReadsAsEmptyValues) {
  TestWorld world;
  platform::InProcEnvironment environment(world.Files(), world.Path("kvlsetup.exe"));
  const app::Settings settings = app::ReadSettings(environment, world.Path("kvlsetup.ini"));
  EXPECT_EQ(settings.archive_file, "");
  EXPECT_EQ(settings.license_file, "");
  EXPECT_EQ(settings.title, "");
  EXPECT_EQ(settings.publisher, "");
  EXPECT_EQ(settings.version, "");

  // The same environment reads the same path again, so this also shows that the earlier empty
  // result was not kept. Each value is different, which would reveal two fields filled from each
  // other's key.
  world.WriteText(world.Path("kvlsetup.ini"),
                  "[Settings]\r\nArchiveFile=a.dat\r\nInfoFile=i.rtf\r\nLicenseFile=l.rtf\r\n"
                  "InstallPath=P\r\nInstallDir=D\r\nTitle=T\r\nPublisher=KVL Software\r\n"
                  "Version=2.1.0\r\n");
  const app::Settings read = app::ReadSettings(environment, world.Path("kvlsetup.ini"));
  EXPECT_EQ(read.archive_file, "a.dat");
  EXPECT_EQ(read.info_file, "i.rtf");
  EXPECT_EQ(read.license_file, "l.rtf");
  EXPECT_EQ(read.install_path, "P");
  EXPECT_EQ(read.install_dir, "D");
  EXPECT_EQ(read.title, "T");
  EXPECT_EQ(read.publisher, "KVL Software");
  EXPECT_EQ(read.version, "2.1.0");
}

TEST(InstallDirectory, TrailingBackslashRule) {
  // An empty path stays empty, because a backslash alone would name the root of a drive. "C:" is
  // also left alone: on Windows it means the current directory of that drive, while "C:\\" means
  // its root. A path that already ends in a backslash does not get a second one.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"", ""},
               {"C", "C:\\"},
               {"d", "d:\\"},
               // Only a letter names a drive: any other single character is a
               // name like every other.
               {"5", "5\\"},
               {"_", "_\\"},
               {"\xC4", "\xC4\\"},
               {"C:", "C:"},
               {"C:\\", "C:\\"},
               {"C:\\KVL", "C:\\KVL\\"},
               {"C:\\KVL\\", "C:\\KVL\\"},
               {"ab", "ab\\"}};
  for (const auto& c : cases) EXPECT_EQ(app::WithTrailingBackslash(c.in), c.out) << c.in;
}

TEST(InstallDirectory, CreatesEveryMissingLevel) {
  TestWorld world;
  world.MakeDirectories("Existing");
  // The list names only the levels this call made, outermost first and without the closing
  // backslash of the input. RemoveCreatedDirectories works from this list, so Existing, which
  // stood before, must not appear in it.
  EXPECT_EQ(app::CreateDirectoryWithParents(world.Files(), world.Path("Existing\\a\\b\\c\\")),
            (std::vector<std::string>{world.Path("Existing\\a"), world.Path("Existing\\a\\b"),
                                      world.Path("Existing\\a\\b\\c")}));
  EXPECT_TRUE(world.Files().DirectoryExists(world.Path("Existing\\a\\b\\c")));
  app::CreateDirectoryWithParents(world.Files(), world.Path("x\\y"));
  EXPECT_TRUE(world.Files().DirectoryExists(world.Path("x\\y")));
  // A file in the way stops it without a failure.
  world.WriteText(world.Path("file"), "x");
  app::CreateDirectoryWithParents(world.Files(), world.Path("file\\sub"));
  EXPECT_FALSE(world.Files().DirectoryExists(world.Path("file\\sub")));
}

TEST(InstallDirectory, RemovingWhatWasCreatedKeepsEveryLevelThatHoldsSomething) {
  TestWorld world;
  world.MakeDirectories("Existing");
  const std::vector<std::string> created =
      app::CreateDirectoryWithParents(world.Files(), world.Path("Existing\\a\\b\\c"));
  // The folder d keeps c from being empty, so the first removal has to leave c and its parents
  // standing.
  world.MakeDirectories("Existing\\a\\b\\c\\d");  // not the wizard's: not in the list
  world.WriteText(world.Path("Existing\\a\\kept.txt"), "x");
  app::RemoveCreatedDirectories(world.Files(), created);
  EXPECT_TRUE(world.Files().DirectoryExists(world.Path("Existing\\a\\b\\c\\d")));
  world.Files().RemoveDirectory(world.Path("Existing\\a\\b\\c\\d"));
  // The same list can be used again. With d gone, c is empty and goes, then b; a stays because it
  // holds kept.txt.
  app::RemoveCreatedDirectories(world.Files(), created);
  EXPECT_FALSE(world.Files().DirectoryExists(world.Path("Existing\\a\\b")));
  EXPECT_TRUE(world.Files().FileExists(world.Path("Existing\\a\\kept.txt")));
  EXPECT_TRUE(world.Files().DirectoryExists(world.Path("Existing")));
}

// A vendor's "Program Files\..." means the folder Windows keeps programs of
// this kind in, wherever and however the shell names it; any other install
// path, or a shell that names none, is joined to the Windows drive as before.
TEST(InstallDirectory, DefaultUnderProgramFilesStartsFromTheShellsFolder) {
  // Only a whole first component counts, whatever its case: "Program FilesX" and
  // "Components\\Program Files" both go to D:, the drive of D:\WINNT. "Program Files (x86)" counts
  // too, and is replaced by the folder the shell names, even when that is "C:\\Program Files".
  const struct {
    const char* program_files;
    const char* install_path;
    const char* install_dir;
    const char* expected;
  } cases[] = {
      {"C:\\Program Files (x86)", "Program Files\\KVL", "GridPack",
       "C:\\Program Files (x86)\\KVL\\GridPack"},
      {"C:\\Program Files (x86)", "program files\\KVL", "GridPack",
       "C:\\Program Files (x86)\\KVL\\GridPack"},
      {"C:\\Program Files", "Program Files (x86)\\KVL", "GridPack",
       "C:\\Program Files\\KVL\\GridPack"},
      {"E:\\Programme", "Program Files", "GridPack", "E:\\Programme\\GridPack"},
      {"C:\\Program Files (x86)", "Program FilesX\\KVL", "GridPack",
       "D:\\Program FilesX\\KVL\\GridPack"},
      {"C:\\Program Files (x86)", "Components\\Program Files", "GridPack",
       "D:\\Components\\Program Files\\GridPack"},
      {"", "Program Files\\KVL", "GridPack", "D:\\Program Files\\KVL\\GridPack"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        app::DefaultInstallDirectory("D:\\WINNT", c.program_files, c.install_path, c.install_dir),
        c.expected)
        << c.program_files << " + " << c.install_path;
  }
}

TEST(InstallDirectory, DefaultTakesTheDriveLetterOnly) {
  EXPECT_EQ(app::DefaultInstallDirectory("D:\\WINNT", "Components\\KVL", "GridPack"),
            "D:\\Components\\KVL\\GridPack");
  // Empty parts still keep their separators, so the drive is followed by two backslashes.
  EXPECT_EQ(app::DefaultInstallDirectory("C:\\WINDOWS", "", ""), "C:\\\\");
}

}  // namespace

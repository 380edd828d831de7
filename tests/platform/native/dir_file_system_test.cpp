// What only the folder-backed file system does: map drives to folders, refuse
// paths without a drive, keep inside its root, and lock files on request.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/test_world.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class DirFileSystemNative : public ::testing::Test {
 protected:
  TestWorld world;
  // Bound while the fixture is being built, so world has to be declared first: members are
  // initialized in the order of their declaration. Each test gets a new fixture, and with it a
  // world of its own.
  platform::DirFileSystem& files = *world.DirFiles();
};

TEST_F(DirFileSystemNative, EachDriveLetterIsAFolderUnderTheRoot) {
  files.CreateDirectory("d:\\Components");
  files.CreateDirectory("D:\\Components\\lib");
  files.WriteFile("D:\\Components\\lib\\x.dcu", Bytes{'d'});
  // A forward slash separates levels just as a backslash does, and the small drive letter still
  // leads to the folder "C".
  files.WriteFile("c:/x.dcu", Bytes{'c'});

  // Read with a plain stream, round the class under test, so the place on the host is checked and
  // not only that writing and reading agree.
  std::ifstream on_d(files.Root() / "D" / "Components" / "lib" / "x.dcu");
  std::ifstream on_c(files.Root() / "C" / "x.dcu");
  EXPECT_EQ(on_d.get(), 'd');
  EXPECT_EQ(on_c.get(), 'c');
  // The answer has the spelling found on disk, "lib" and not "LIB", and the trailing backslash is
  // gone.
  EXPECT_EQ(*files.HostPath("D:\\Components\\LIB\\"), files.Root() / "D" / "Components" / "lib");
}

TEST_F(DirFileSystemNative, PathsWithoutADriveOrWithBadNamesFail) {
  // In turn: no root at all, a root without a drive, a drive without a root, a digit as the drive,
  // three names with a forbidden character (quote, question mark, colon), and a share.
  const char* paths[] = {
      "relative\\x.txt", "\\rooted\\x.txt", "D:drive-relative.txt", "1:\\x.txt",
      "D:\\a\"b.txt",    "D:\\a?.txt",      "D:\\x:stream",         "\\\\server\\share\\x.txt"};
  for (const char* path : paths) {
    // A share is a root of its own, but one never added holds nothing.
    if (std::string(path).rfind("\\\\", 0) != 0) {
      EXPECT_FALSE(files.HostPath(path).has_value()) << path;
    }
    // Reading and writing report failure by throwing FileError, while the questions and
    // CreateDirectory answer false.
    EXPECT_THROW(files.WriteFile(path, Bytes{1}), platform::FileError) << path;
    EXPECT_THROW(files.LoadFile(path), platform::FileError) << path;
    EXPECT_FALSE(files.FileExists(path)) << path;
    EXPECT_FALSE(files.DirectoryExists(path)) << path;
    EXPECT_FALSE(files.CreateDirectory(path)) << path;
  }
}

TEST_F(DirFileSystemNative, DotDotNeverLeavesTheDrive) {
  // At the top of a drive ".." has nothing to take back and is dropped, so both of them vanish and
  // "escape.txt" lands directly in "D".
  EXPECT_EQ(*files.HostPath("D:\\..\\..\\escape.txt"), files.Root() / "D" / "escape.txt");
  // The "." goes and ".." takes "b" back, which leaves "a" and "c".
  EXPECT_EQ(*files.HostPath("D:\\a\\.\\b\\..\\c"), files.Root() / "D" / "a" / "c");
  files.WriteFile("D:\\..\\x.txt", Bytes{1});
  EXPECT_TRUE(fs::exists(files.Root() / "D" / "x.txt"));
  // One step up from the drive folder would be the root itself, so that is where an escaped file
  // would have turned up.
  EXPECT_FALSE(fs::exists(files.Root() / "x.txt"));
}

TEST_F(DirFileSystemNative, NothingIsReachedThroughASymbolicLink) {
  // A sibling of the root, named after it with "-out" added, so it lies outside everything the
  // file system may reach.
  const fs::path outside = files.Root().parent_path() / (files.Root().filename().string() + "-out");
  fs::create_directories(outside);
  std::ofstream(outside / "victim.txt") << "outside";
  files.CreateDirectory("D:\\Components");
  // Three places for a link: a folder inside a drive, a file inside a drive, and the folder that
  // stands for a whole drive.
  fs::create_directory_symlink(outside, files.Root() / "D" / "Components" / "KVL");
  fs::create_symlink(outside / "victim.txt", files.Root() / "D" / "Components" / "inst.log");
  fs::create_directory_symlink(outside, files.Root() / "E");

  // Paths that run through a link name nothing at all.
  const char* through_links[] = {"D:\\Components\\KVL\\x.txt", "D:\\Components\\kvl\\victim.txt",
                                 "E:\\x.txt", "E:\\victim.txt"};
  // Two of the paths name victim.txt, which does exist behind the link, so a refusal there is not
  // just a missing file. The small "kvl" makes sure that matching without regard to case does not
  // get past the check.
  for (const char* path : through_links) {
    EXPECT_FALSE(files.HostPath(path).has_value()) << path;
    EXPECT_THROW(files.WriteFile(path, Bytes{'x'}), platform::FileError) << path;
    EXPECT_THROW(files.LoadFile(path), platform::FileError) << path;
    EXPECT_FALSE(files.DeleteFile(path)) << path;
    EXPECT_FALSE(files.CreateDirectory(path)) << path;
    EXPECT_FALSE(files.MoveFile(path, "D:\\Components\\moved.txt")) << path;
    EXPECT_FALSE(files.FileExists(path)) << path;
  }
  // A link itself is neither read nor written through; a delete removes the link.
  EXPECT_THROW(files.WriteFile("D:\\Components\\inst.log", Bytes{'x'}), platform::FileError);
  EXPECT_THROW(files.LoadFile("D:\\Components\\INST.LOG"), platform::FileError);
  EXPECT_FALSE(files.CreateDirectory("D:\\Components\\KVL\\sub"));
  EXPECT_TRUE(files.DeleteFile("D:\\Components\\inst.log"));
  // symlink_status looks at the link itself, where a plain exists would follow it to its target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(files.Root() / "D" / "Components" / "inst.log")));
  // The folder must hold exactly its one first entry: nothing was written into it through a link,
  // and the victim was not deleted along with the link.
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(outside), fs::directory_iterator()),
            std::vector<fs::path>{outside / "victim.txt"});
  std::ifstream victim(outside / "victim.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "outside");
  // The folder is not below the root, so the test removes it itself.
  fs::remove_all(outside);
}

TEST_F(DirFileSystemNative, NamesMatchWhateverTheCaseAlsoAfterChangesFromOutside) {
  files.CreateDirectory("D:\\Lib");
  // The folder was created as "Lib" but is addressed as "lib"; the files must land in that one
  // folder, not in a second one beside it.
  for (int i = 0; i < 50; ++i)
    files.WriteFile("D:\\lib\\Unit" + std::to_string(i) + ".DCU", Bytes{1});
  EXPECT_TRUE(files.FileExists("D:\\LIB\\unit7.dcu"));
  EXPECT_TRUE(files.DeleteFile("d:\\lib\\UNIT7.dcu"));
  EXPECT_FALSE(files.FileExists("D:\\Lib\\Unit7.DCU"));
  EXPECT_TRUE(files.MoveFile("D:\\lib\\unit8.dcu", "D:\\lib\\Moved.Dcu"));
  // A move gives the file the spelling of the new name as the caller wrote it.
  EXPECT_TRUE(fs::exists(files.Root() / "D" / "Lib" / "Moved.Dcu"));
  EXPECT_FALSE(files.FileExists("D:\\lib\\UNIT8.DCU"));
  // Another program adds and removes entries; a later look-up sees them.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // look-up.
  std::ofstream(files.Root() / "D" / "Lib" / "Outside.TXT") << "o";
  fs::remove(files.Root() / "D" / "Lib" / "Unit9.DCU");
  EXPECT_TRUE(files.FileExists("D:\\lib\\OUTSIDE.txt"));
  EXPECT_FALSE(files.FileExists("D:\\lib\\unit9.dcu"));
  // Writing under another spelling replaces the content of "Outside.TXT" and leaves its name
  // alone; on a host that tells case apart, a second file would otherwise appear.
  files.WriteFile("D:\\lib\\outside.txt", Bytes{'n'});
  std::ifstream replaced(files.Root() / "D" / "Lib" / "Outside.TXT");
  EXPECT_EQ(replaced.get(), 'n');
}

TEST_F(DirFileSystemNative, ADriveExistsOnlyWhenAdded) {
  EXPECT_TRUE(files.DirectoryExists("C:\\"));
  // A bare drive with no backslash counts as the drive's top folder.
  EXPECT_TRUE(files.DirectoryExists("D:"));
  EXPECT_FALSE(files.DirectoryExists("Q:\\"));
  EXPECT_FALSE(files.CreateDirectory("Q:\\dir"));
  // The top folder of a drive cannot be removed, even though the drive exists.
  EXPECT_FALSE(files.RemoveDirectory("D:\\"));
  files.AddDrive('q');
  EXPECT_TRUE(files.CreateDirectory("Q:\\dir"));
}

TEST_F(DirFileSystemNative, MovesDoNotCrossDrives) {
  files.WriteFile("C:\\a.txt", Bytes{1});
  // The move answers false and leaves the source in place; it does not fall back on a copy.
  EXPECT_FALSE(files.MoveFile("C:\\a.txt", "D:\\a.txt"));
  EXPECT_TRUE(files.FileExists("C:\\a.txt"));
}

TEST_F(DirFileSystemNative, ALockedFileCannotBeReadWrittenDeletedOrMoved) {
  files.WriteFile("D:\\held.dll", Bytes{1, 2});
  files.WriteFile("D:\\other.dll", Bytes{3});
  // Locked under another spelling, as a lock belongs to the file and not to the text of its path.
  files.Lock("d:\\HELD.dll");

  EXPECT_THROW(files.LoadFile("D:\\held.dll"), platform::FileError);
  EXPECT_THROW(files.WriteFile("D:\\held.dll", Bytes{9}), platform::FileError);
  EXPECT_FALSE(files.DeleteFile("D:\\held.dll"));
  EXPECT_FALSE(files.MoveFile("D:\\held.dll", "D:\\moved.dll"));
  // Here the locked file is the target: a move may not replace it either.
  EXPECT_FALSE(files.MoveFile("D:\\other.dll", "D:\\held.dll"));
  EXPECT_TRUE(files.FileExists("D:\\held.dll"));

  files.Unlock("D:\\held.dll");
  // The first bytes are still there, so none of the refused calls changed the file before failing.
  EXPECT_EQ(files.LoadFile("D:\\held.dll"), (Bytes{1, 2}));
  EXPECT_TRUE(files.DeleteFile("D:\\held.dll"));
}

// A folder that refuses the user (Windows' own, for a user without rights):
// every change in it or below it fails as access denied; reading goes on, and
// the folder's siblings are not touched by the refusal.
TEST_F(DirFileSystemNative, AFolderThatDeniesWritesRefusesEveryChangeBelowIt) {
  files.CreateDirectory("C:\\Windows");
  files.CreateDirectory("C:\\Windows\\System32");
  files.WriteFile("C:\\Windows\\win.ini", Bytes{'w'});
  // Its path starts with the same text as "C:\Windows". A denial matched by bare text prefix would
  // wrongly cover it; the match has to end at a level.
  files.CreateDirectory("C:\\WindowsMine");
  // Called only after the set-up, since the folders and win.ini could not be made once the denial
  // holds.
  files.DenyWrites("C:\\windows");

  // A new file, an existing one, and one a level further down.
  for (const char* path :
       {"C:\\Windows\\new.ini", "C:\\Windows\\win.ini", "C:\\Windows\\System32\\x.dll"}) {
    SCOPED_TRACE(path);
    try {
      files.WriteFile(path, Bytes{1});
      // Reached only if nothing was thrown. The error is caught by hand because its cause and its
      // text are both checked.
      ADD_FAILURE() << "written";
    } catch (const platform::FileError& error) {
      EXPECT_EQ(error.cause(), platform::FileError::Cause::AccessDenied);
      EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
    }
    EXPECT_THROW(files.AppendFile(path, Bytes{1}), platform::FileError);
  }
  // This call tells a denial from other failures, where CreateDirectory below can only answer
  // false.
  EXPECT_EQ(files.CreateDirectoryLevel("C:\\Windows\\KVL"), platform::LevelCreation::AccessDenied);
  EXPECT_EQ(files.CreateDirectoryLevel("C:\\Windows\\System32\\KVL"),
            platform::LevelCreation::AccessDenied);
  EXPECT_FALSE(files.CreateDirectory("C:\\Windows\\KVL"));
  EXPECT_FALSE(files.DeleteFile("C:\\Windows\\win.ini"));
  EXPECT_FALSE(files.MoveFile("C:\\Windows\\win.ini", "C:\\Windows\\old.ini"));
  EXPECT_FALSE(files.RemoveDirectory("C:\\Windows\\System32"));
  EXPECT_FALSE(files.SetAttributes("C:\\Windows\\win.ini", true, false));
  EXPECT_EQ(files.LoadFile("C:\\Windows\\win.ini"), Bytes{'w'});
  EXPECT_TRUE(files.DirectoryExists("C:\\Windows\\System32"));

  // Beside it, and for the other failures, nothing changes.
  EXPECT_EQ(files.CreateDirectoryLevel("C:\\WindowsMine\\KVL"), platform::LevelCreation::Created);
  // The folder exists by now, and in the next line its parent is missing: both count as Failed,
  // not as AccessDenied.
  EXPECT_EQ(files.CreateDirectoryLevel("C:\\WindowsMine\\KVL"), platform::LevelCreation::Failed);
  EXPECT_EQ(files.CreateDirectoryLevel("C:\\Missing\\KVL"), platform::LevelCreation::Failed);
  files.WriteFile("C:\\WindowsMine\\KVL\\x.txt", Bytes{1});
  try {
    files.WriteFile("C:\\Missing\\x.txt", Bytes{1});
    ADD_FAILURE() << "written";
  } catch (const platform::FileError& error) {
    EXPECT_EQ(error.cause(), platform::FileError::Cause::Other);
  }
}

// A missing file, a missing folder on the way and a folder opened as a file each have their own
// reason.
TEST_F(DirFileSystemNative, ErrorsReadLikeTheWindowsOnes) {
  struct Case {
    std::string path;
    const char* reason;
  };
  files.CreateDirectory("D:\\dir");
  const Case cases[] = {
      {"D:\\missing.txt", "The system cannot find the file specified."},
      {"D:\\missing\\x.txt", "The system cannot find the path specified."},
      {"D:\\dir", "Access is denied."},
  };
  for (const Case& c : cases) {
    try {
      files.LoadFile(c.path);
      ADD_FAILURE() << c.path;
    } catch (const platform::FileError& error) {
      // The whole text is compared, for example: Cannot open file "D:\dir": Access is denied.
      EXPECT_EQ(std::string(error.what()), "Cannot open file \"" + c.path + "\": " + c.reason);
    }
  }
}

}  // namespace

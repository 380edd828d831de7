// What only the folder-backed file system does: map drives to folders, refuse
// paths without a drive, keep inside its root, and lock files on request.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/common/test_world.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class DirFileSystemNative : public ::testing::Test {
 protected:
  TestWorld world;
  platform::DirFileSystem& files = *world.DirFiles();
};

TEST_F(DirFileSystemNative, EachDriveLetterIsAFolderUnderTheRoot) {
  files.CreateDirectory("d:\\Components");
  files.CreateDirectory("D:\\Components\\lib");
  files.WriteFile("D:\\Components\\lib\\x.dcu", Bytes{'d'});
  files.WriteFile("c:/x.dcu", Bytes{'c'});

  std::ifstream on_d(files.Root() / "D" / "Components" / "lib" / "x.dcu");
  std::ifstream on_c(files.Root() / "C" / "x.dcu");
  EXPECT_EQ(on_d.get(), 'd');
  EXPECT_EQ(on_c.get(), 'c');
  EXPECT_EQ(*files.HostPath("D:\\Components\\LIB\\"), files.Root() / "D" / "Components" / "lib");
}

TEST_F(DirFileSystemNative, PathsWithoutADriveOrWithBadNamesFail) {
  const char* paths[] = {"relative\\x.txt",      "\\rooted\\x.txt", "\\\\server\\share\\x.txt",
                         "D:drive-relative.txt", "1:\\x.txt",       "D:\\a\"b.txt",
                         "D:\\a?.txt",           "D:\\x:stream"};
  for (const char* path : paths) {
    EXPECT_FALSE(files.HostPath(path).has_value()) << path;
    EXPECT_THROW(files.WriteFile(path, Bytes{1}), platform::FileError) << path;
    EXPECT_THROW(files.LoadFile(path), platform::FileError) << path;
    EXPECT_FALSE(files.FileExists(path)) << path;
    EXPECT_FALSE(files.DirectoryExists(path)) << path;
    EXPECT_FALSE(files.CreateDirectory(path)) << path;
  }
}

TEST_F(DirFileSystemNative, DotDotNeverLeavesTheDrive) {
  EXPECT_EQ(*files.HostPath("D:\\..\\..\\escape.txt"), files.Root() / "D" / "escape.txt");
  EXPECT_EQ(*files.HostPath("D:\\a\\.\\b\\..\\c"), files.Root() / "D" / "a" / "c");
  files.WriteFile("D:\\..\\x.txt", Bytes{1});
  EXPECT_TRUE(fs::exists(files.Root() / "D" / "x.txt"));
  EXPECT_FALSE(fs::exists(files.Root() / "x.txt"));
}

TEST_F(DirFileSystemNative, ADriveExistsOnlyWhenAdded) {
  EXPECT_TRUE(files.DirectoryExists("C:\\"));
  EXPECT_TRUE(files.DirectoryExists("D:"));
  EXPECT_FALSE(files.DirectoryExists("Q:\\"));
  EXPECT_FALSE(files.CreateDirectory("Q:\\dir"));
  EXPECT_FALSE(files.RemoveDirectory("D:\\"));
  files.AddDrive('q');
  EXPECT_TRUE(files.CreateDirectory("Q:\\dir"));
}

TEST_F(DirFileSystemNative, MovesDoNotCrossDrives) {
  files.WriteFile("C:\\a.txt", Bytes{1});
  EXPECT_FALSE(files.MoveFile("C:\\a.txt", "D:\\a.txt"));
  EXPECT_TRUE(files.FileExists("C:\\a.txt"));
}

TEST_F(DirFileSystemNative, ALockedFileCannotBeReadWrittenDeletedOrMoved) {
  files.WriteFile("D:\\held.dll", Bytes{1, 2});
  files.WriteFile("D:\\other.dll", Bytes{3});
  files.Lock("d:\\HELD.dll");

  EXPECT_THROW(files.LoadFile("D:\\held.dll"), platform::FileError);
  EXPECT_THROW(files.WriteFile("D:\\held.dll", Bytes{9}), platform::FileError);
  EXPECT_FALSE(files.DeleteFile("D:\\held.dll"));
  EXPECT_FALSE(files.MoveFile("D:\\held.dll", "D:\\moved.dll"));
  EXPECT_FALSE(files.MoveFile("D:\\other.dll", "D:\\held.dll"));
  EXPECT_TRUE(files.FileExists("D:\\held.dll"));

  files.Unlock("D:\\held.dll");
  EXPECT_EQ(files.LoadFile("D:\\held.dll"), (Bytes{1, 2}));
  EXPECT_TRUE(files.DeleteFile("D:\\held.dll"));
}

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
      EXPECT_EQ(std::string(error.what()), "Cannot open file \"" + c.path + "\": " + c.reason);
    }
  }
}

}  // namespace

// The file system as the installer uses it, on whichever file system the build has.
#include <gtest/gtest.h>

#include "tests/common/case_names.h"
#include "tests/common/test_world.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Each test gets its own world and works on paths inside it. FileAttributesTest below builds on
// this fixture too.
class FileSystemTest : public ::testing::Test {
 protected:
  TestWorld world;
  // Bound to the file system of world, which therefore has to be declared first.
  platform::FileSystem& files = world.Files();
};

TEST_F(FileSystemTest, WrittenFilesLoadBackByteForByte) {
  Bytes data(70000);
  // The step of 7 is odd, so each 256 bytes in a row hold every byte value once, before the three
  // changes below.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 3);
  // A zero byte followed by a carriage return and a line feed: handling the data as a C string
  // would stop at the first, and text mode could change the line ending.
  data[10] = 0;
  data[11] = '\r';
  data[12] = '\n';
  files.WriteFile(world.Path("data.bin"), data);
  EXPECT_EQ(files.LoadFile(world.Path("data.bin")), data);

  // Writing no bytes still creates the file, and loading it gives an empty result where a missing
  // file would throw.
  files.WriteFile(world.Path("empty.txt"), {});
  EXPECT_TRUE(files.FileExists(world.Path("empty.txt")));
  EXPECT_TRUE(files.LoadFile(world.Path("empty.txt")).empty());
}

TEST_F(FileSystemTest, WriteFileReplacesTheWholeContents) {
  files.WriteFile(world.Path("a.txt"), Bytes(100, 'x'));
  // The second text is shorter on purpose: if the old contents were overwritten but not cut, 95 of
  // the x bytes would remain after it.
  files.WriteFile(world.Path("a.txt"), Bytes{'s', 'h', 'o', 'r', 't'});
  EXPECT_EQ(world.ReadText(world.Path("a.txt")), "short");
}

TEST_F(FileSystemTest, LoadFileOfAMissingFileOrADirectoryThrows) {
  world.MakeDirectories("dir");
  for (const std::string& path :
       {world.Path("missing.txt"), world.Path("no\\such\\file.txt"), world.Path("dir")}) {
    // A directory is refused like a missing file and does not load as empty.
    EXPECT_THROW(files.LoadFile(path), platform::FileError) << path;
  }
}

TEST_F(FileSystemTest, WriteFileFailsWhereADirectoryIsOrTheParentIsMissing) {
  world.MakeDirectories("dir");
  world.WriteText(world.Path("plain"), "file");
  // The name plain belongs to an existing file, but with a trailing backslash it means a
  // directory, so writing there must fail and not reach the file.
  const std::string paths[] = {world.Path("dir"), world.Path("dir\\"), world.Path("plain\\"),
                               world.Path("missing\\x.txt"), world.Path("plain\\x.txt")};
  for (const std::string& path : paths) {
    try {
      files.WriteFile(path, Bytes{1});
      ADD_FAILURE() << "no error writing " << path;
    } catch (const platform::FileError& error) {
      // The message names the path, so that a failure can be traced.
      EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
    }
  }
  EXPECT_TRUE(files.DirectoryExists(world.Path("dir")));
  // The failed write must not have created the missing parent on its way, nor touched the file
  // plain.
  EXPECT_FALSE(files.DirectoryExists(world.Path("missing")));
  EXPECT_EQ(world.ReadText(world.Path("plain")), "file");
}

TEST_F(FileSystemTest, DeleteFileRemovesFilesOnly) {
  world.WriteText(world.Path("a.txt"), "a");
  world.MakeDirectories("dir");
  EXPECT_TRUE(files.DeleteFile(world.Path("a.txt")));
  EXPECT_FALSE(files.FileExists(world.Path("a.txt")));
  // Deleting what is already gone returns false and does not throw.
  EXPECT_FALSE(files.DeleteFile(world.Path("a.txt")));
  EXPECT_FALSE(files.DeleteFile(world.Path("dir")));
  world.WriteText(world.Path("b.txt"), "b");
  // The trailing backslash asks for a directory, so the file of that name must stay.
  EXPECT_FALSE(files.DeleteFile(world.Path("b.txt\\")));
  EXPECT_TRUE(files.FileExists(world.Path("b.txt")));
  EXPECT_TRUE(files.DirectoryExists(world.Path("dir")));
}

TEST_F(FileSystemTest, MoveFileRenamesAndReplacesAnExistingTarget) {
  world.MakeDirectories("sub");
  world.WriteText(world.Path("a.txt"), "new");
  world.WriteText(world.Path("sub\\b.txt"), "old");

  // One call both moves into another directory and replaces the file there, with no delete of the
  // target before it.
  EXPECT_TRUE(files.MoveFile(world.Path("a.txt"), world.Path("sub\\b.txt")));
  EXPECT_FALSE(files.FileExists(world.Path("a.txt")));
  EXPECT_EQ(world.ReadText(world.Path("sub\\b.txt")), "new");

  EXPECT_TRUE(files.MoveFile(world.Path("sub\\b.txt"), world.Path("c.txt")));
  EXPECT_EQ(world.ReadText(world.Path("c.txt")), "new");
}

TEST_F(FileSystemTest, MoveFileFailsWithoutASourceOrOntoADirectory) {
  world.MakeDirectories("dir");
  world.WriteText(world.Path("a.txt"), "a");
  EXPECT_FALSE(files.MoveFile(world.Path("missing.txt"), world.Path("b.txt")));
  EXPECT_FALSE(files.FileExists(world.Path("b.txt")));
  // A directory as the target is a failure; the file is not moved into it.
  EXPECT_FALSE(files.MoveFile(world.Path("a.txt"), world.Path("dir")));
  EXPECT_FALSE(files.MoveFile(world.Path("a.txt"), world.Path("missing\\a.txt")));
  // The source must still be there, unchanged, after both failed moves.
  EXPECT_EQ(world.ReadText(world.Path("a.txt")), "a");
}

TEST_F(FileSystemTest, CreateDirectoryMakesOneLevel) {
  EXPECT_TRUE(files.CreateDirectory(world.Path("one")));
  EXPECT_TRUE(files.DirectoryExists(world.Path("one")));
  // An existing directory, a missing parent, an existing file: each fails.
  EXPECT_FALSE(files.CreateDirectory(world.Path("one")));
  // Fails at the missing parent without creating it, so a caller has to make a deeper path level
  // by level.
  EXPECT_FALSE(files.CreateDirectory(world.Path("two\\three")));
  EXPECT_FALSE(files.DirectoryExists(world.Path("two")));
  world.WriteText(world.Path("file"), "x");
  EXPECT_FALSE(files.CreateDirectory(world.Path("file")));
  EXPECT_TRUE(files.FileExists(world.Path("file")));

  // A trailing backslash is accepted here. The parent exists since the first call of this test.
  EXPECT_TRUE(files.CreateDirectory(world.Path("one\\two\\")));
  EXPECT_TRUE(files.DirectoryExists(world.Path("one\\two")));
}

TEST_F(FileSystemTest, RemoveDirectoryRemovesEmptyDirectoriesOnly) {
  world.MakeDirectories("full\\inner");
  world.MakeDirectories("empty");
  world.WriteText(world.Path("file"), "x");

  // An inner directory is enough to make the outer one count as not empty, even with no file in
  // it.
  EXPECT_FALSE(files.RemoveDirectory(world.Path("full")));
  EXPECT_TRUE(files.DirectoryExists(world.Path("full\\inner")));
  EXPECT_FALSE(files.RemoveDirectory(world.Path("missing")));
  EXPECT_FALSE(files.RemoveDirectory(world.Path("file")));
  EXPECT_TRUE(files.FileExists(world.Path("file")));

  EXPECT_TRUE(files.RemoveDirectory(world.Path("empty\\")));
  EXPECT_FALSE(files.DirectoryExists(world.Path("empty")));
  // The order matters: full can be removed once inner is gone.
  EXPECT_TRUE(files.RemoveDirectory(world.Path("full\\inner")));
  EXPECT_TRUE(files.RemoveDirectory(world.Path("full")));
}

TEST_F(FileSystemTest, ExistsTestsTellFilesFromDirectories) {
  world.MakeDirectories("dir");
  world.WriteText(world.Path("dir\\file.txt"), "x");
  struct Case {
    std::string path;
    bool directory, file;
  };
  const Case cases[] = {
      {world.Root(), true, false},
      {world.Path("dir"), true, false},
      {world.Path("dir\\"), true, false},
      {world.Path("dir\\file.txt"), false, true},
      {world.Path("dir\\missing"), false, false},
      {world.Path("missing\\"), false, false},
      {world.Path("dir\\file.txt\\x"), false, false},
      {world.Path("dir\\file.txt\\"), false, false},  // a trailing backslash means a directory
  };
  // Both questions are put to each path, so a missing one must give false twice, and neither call
  // may throw.
  for (const Case& c : cases) {
    EXPECT_EQ(files.DirectoryExists(c.path), c.directory) << c.path;
    EXPECT_EQ(files.FileExists(c.path), c.file) << c.path;
  }
}

TEST_F(FileSystemTest, EightBitNamesWork) {
  // Bytes above 0x7F have to pass through as they are. In C++ a hex escape takes in all hex digits
  // that follow it, so a letter from a to f placed right behind one would change the byte; in the
  // file name below the dot ends the last escape.
  const std::string folder = world.Path("\xc1\xe8\xe1\xeb\xe8\xee\xf2\xe5\xea\xe0");
  ASSERT_TRUE(files.CreateDirectory(folder));
  const std::string file = folder + "\\\xf4\xe0\xe9\xeb.dcu";
  files.WriteFile(file, Bytes{'x'});
  EXPECT_TRUE(files.FileExists(file));
  EXPECT_EQ(files.LoadFile(file), Bytes{'x'});
  // Moves from an eight-bit name to a plain one inside the eight-bit folder, so both kinds meet in
  // one call.
  EXPECT_TRUE(files.MoveFile(file, folder + "\\b.dcu"));
  EXPECT_TRUE(files.DeleteFile(folder + "\\b.dcu"));
  // Also shows that the file is gone, since a directory that is not empty is not removed.
  EXPECT_TRUE(files.RemoveDirectory(folder));
}

TEST_F(FileSystemTest, PathsMatchWithoutRegardToLetterCase) {
  world.MakeDirectories("Lib");
  world.WriteText(world.Path("Lib\\Grid.dcu"), "x");
  EXPECT_TRUE(files.FileExists(world.Path("LIB\\grid.DCU")));
  EXPECT_TRUE(files.DirectoryExists(world.Path("lib")));
  EXPECT_EQ(world.ReadText(world.Path("lib\\grid.dcu")), "x");
  // Must reach the existing file and not create a second one beside it that differs in letter
  // case; the read below, under the first spelling, would then still give x.
  files.WriteFile(world.Path("LIB\\GRID.DCU"), Bytes{'y'});
  EXPECT_EQ(world.ReadText(world.Path("Lib\\Grid.dcu")), "y");
  EXPECT_TRUE(files.DeleteFile(world.Path("lib\\GRID.dcu")));
  // Would fail if a second file had been left in the directory.
  EXPECT_TRUE(files.RemoveDirectory(world.Path("LIB")));
}

// The entry of a file: its stored name, size and attributes, as an uninstall
// and the setting aside of replaced files read them.
TEST_F(FileSystemTest, StatFileDescribesFilesOnlyWithTheirStoredName) {
  world.MakeDirectories("dir");
  world.WriteText(world.Path("Mixed.Case.TXT"), "twelve bytes");
  // Asked for in lower case, while the name that comes back must be the stored one. The attribute
  // test below relies on this to rename a file back.
  const auto status = files.StatFile(world.Path("mixed.case.txt"));
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->name, "Mixed.Case.TXT");
  EXPECT_EQ(status->size, 12u);
  EXPECT_FALSE(status->read_only);
  EXPECT_FALSE(status->hidden);
  EXPECT_FALSE(status->link);
  // None of these names a file, so there is no entry to return. The last one would find
  // Mixed.Case.TXT if the asterisk were taken as a wildcard, but the path has to be read
  // literally.
  for (const std::string& nothing :
       {world.Path("dir"), world.Path("dir\\"), world.Path("missing.txt"),
        world.Path("Mixed.Case.TXT\\"), world.Path("*.TXT")}) {
    EXPECT_FALSE(files.StatFile(nothing).has_value()) << nothing;
  }
}

TEST_F(FileSystemTest, WriteTimeChangesWithAWriteAndNotWithARename) {
  world.WriteText(world.Path("a.txt"), "first");
  const auto written = files.StatFile(world.Path("a.txt"));
  ASSERT_TRUE(written.has_value());
  ASSERT_TRUE(files.MoveFile(world.Path("a.txt"), world.Path("b.txt")));
  const auto moved = files.StatFile(world.Path("b.txt"));
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(moved->write_time, written->write_time);
  // Rewritten until the clock has moved on, however coarse it is.
  std::int64_t later = written->write_time;
  // A write within the same clock tick can leave the time equal, so the loop repeats until it
  // differs and gives up after 200 writes. In that case the check below fails.
  for (int attempt = 0; attempt < 200 && later == written->write_time; ++attempt) {
    world.WriteText(world.Path("b.txt"), "again");
    later = files.StatFile(world.Path("b.txt"))->write_time;
  }
  EXPECT_NE(later, written->write_time);
}

// One combination of the two attributes and what a delete must then return. In the cases below
// can_delete is the opposite of read_only, and hidden has no say in it.
struct AttributeCase {
  const char* name;
  bool read_only;
  bool hidden;
  bool can_delete;  // as Windows: a read-only file is not deleted

  // Googletest finds this by argument-dependent lookup and prints the name of the case in its
  // messages instead of the raw bytes of the struct.
  friend void PrintTo(const AttributeCase& c, std::ostream* out) { *out << c.name; }
};

// The fixture already derives from Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in Test a second time.
class FileAttributesTest : public FileSystemTest,
                           public ::testing::WithParamInterface<AttributeCase> {};

TEST_P(FileAttributesTest, ReadOnlyKeepsFromDeletingAndBothSurviveARenameBackInTheOwnCase) {
  const AttributeCase& c = GetParam();
  const std::string path = world.Path("Original.DLL");
  world.WriteText(path, "the user's");
  // Set after the text is written, so that a read-only file does not have to be written to.
  ASSERT_TRUE(files.SetAttributes(path, c.read_only, c.hidden));

  // Renamed aside and back, in its own letter case: everything as it was.
  const auto before = files.StatFile(path);
  ASSERT_TRUE(before.has_value());
  // The source is given in lower case and must still be found. Read-only must not prevent a
  // rename, although it prevents a delete.
  ASSERT_TRUE(files.MoveFile(world.Path("original.dll"), world.Path("original.dll.kvlbak")));
  EXPECT_FALSE(files.FileExists(path));
  // Takes the stored name from the entry read before the first move. Moving back to original.dll
  // would leave that spelling on disk, and the comparison of the names below would fail.
  ASSERT_TRUE(files.MoveFile(world.Path("original.dll.kvlbak"), world.Path(before->name)));
  const auto after = files.StatFile(path);
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->name, "Original.DLL");
  EXPECT_EQ(after->read_only, c.read_only);
  EXPECT_EQ(after->hidden, c.hidden);
  EXPECT_EQ(after->write_time, before->write_time);
  EXPECT_EQ(after->size, before->size);

  EXPECT_EQ(files.DeleteFile(path), c.can_delete);
  // Makes a file that is still there deletable. For ReadOnly the delete above returned false, so
  // this call clears the attribute and the delete below succeeds. For Plain the file is gone, the
  // call returns false, and the second half of the condition holds instead.
  ASSERT_TRUE(files.SetAttributes(path, false, false) || !files.FileExists(path));
  if (files.FileExists(path)) {
    EXPECT_TRUE(files.DeleteFile(path));
  }
}

// The four combinations of two flags, so that an effect of one on the other would show.
INSTANTIATE_TEST_SUITE_P(Attributes, FileAttributesTest,
                         ::testing::Values(AttributeCase{"Plain", false, false, true},
                                           AttributeCase{"ReadOnly", true, false, false},
                                           AttributeCase{"Hidden", false, true, true},
                                           AttributeCase{"Both", true, true, false}),
                         kvl_test::CaseName());

TEST_F(FileSystemTest, SetAttributesFailsForDirectoriesAndMissingFiles) {
  world.MakeDirectories("dir");
  // Attributes are set on files alone; a directory gives false just as a missing file does, with
  // no exception.
  EXPECT_FALSE(files.SetAttributes(world.Path("dir"), true, false));
  EXPECT_FALSE(files.SetAttributes(world.Path("missing.txt"), true, false));
}

}  // namespace

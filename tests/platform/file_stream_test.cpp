// Files read and written in pieces, on whichever file system the build has.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/file_streams.h"
#include "tests/common/test_world.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Makes test bytes that can be worked out again from size and seed. The term i / 251 keeps the
// pattern from repeating every 256 bytes: with seed 7, byte 0 is 0 but byte 256 is 1792 + 1, cut
// to 1. A piece written twice or at the wrong place then shows up in a comparison.
Bytes Pattern(std::size_t size, unsigned seed) {
  Bytes data(size);
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(i * seed + i / 251);
  return data;
}

// Googletest builds a new fixture for each test, so no test sees the files of another.
class FileStreamTest : public ::testing::Test {
 protected:
  TestWorld world;
  // Refers into world, so it must stay declared after it: members are initialized in the order of
  // their declaration.
  platform::FileSystem& files = world.Files();
};

// Pieces of odd sizes, larger and smaller than the system's own chunks.
TEST_F(FileStreamTest, PiecesWrittenReadBackWholeAndInPieces) {
  const Bytes data = Pattern(3 * 1024 * 1024 + 17, 7);
  const std::string path = world.Path("pieces.bin");
  {
    const std::unique_ptr<platform::FileWriter> writer = files.OpenWrite(path);
    // The pieces grow as 1, 4, 13, 40 and so on up to 797161. From then on the remainder by 1.5
    // MiB sets the length, 2391484 giving 818620, and the last piece is cut to the 248393 bytes
    // that are left.
    for (std::size_t at = 0, piece = 1; at < data.size(); piece = piece * 3 + 1) {
      const std::size_t n = std::min(piece % (1536 * 1024), data.size() - at);
      writer->Write(data.data() + at, n);
      at += n;
    }
    // The writer is closed, and destroyed at the end of the block, before the file is opened for
    // reading.
    writer->Close();
  }
  EXPECT_EQ(files.LoadFile(path), data);

  const std::unique_ptr<platform::FileReader> reader = files.OpenRead(path);
  EXPECT_EQ(reader->Size(), data.size());
  Bytes read;
  std::vector<std::uint8_t> piece(1000);
  // A read of 0 bytes ends the loop. Just the first got bytes of the buffer are new, as in the
  // last piece, which cannot fill it: the size is no multiple of 1000.
  while (const std::size_t got = reader->Read(piece.data(), piece.size())) {
    read.insert(read.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got));
  }
  EXPECT_EQ(read, data);
  // The end stays the end when it is read again.
  EXPECT_EQ(reader->Read(piece.data(), piece.size()), 0u);

  // Seeking goes back and forth; past the end there is nothing.
  for (const std::uint64_t offset : {std::uint64_t{2000000}, std::uint64_t{5}}) {
    // Offsets count from the start of the file. The loop above left the reader at the end, so both
    // seeks go backwards, the second one from 2000010 to 5.
    reader->Seek(offset);
    ASSERT_EQ(platform::ReadFull(*reader, piece.data(), 10), 10u);
    EXPECT_EQ(Bytes(piece.begin(), piece.begin() + 10),
              Bytes(data.begin() + static_cast<std::ptrdiff_t>(offset),
                    data.begin() + static_cast<std::ptrdiff_t>(offset) + 10));
  }
  // The seek itself must not throw; it is the read after it that reports the end.
  reader->Seek(data.size() + 10);
  EXPECT_EQ(reader->Read(piece.data(), piece.size()), 0u);
}

TEST_F(FileStreamTest, OpenWriteEmptiesAnExistingFileAndAnEmptyFileReadsNothing) {
  const std::string path = world.Path("a.txt");
  world.WriteText(path, "a longer text than the next");
  // Nothing is written between opening and closing, so the old text must go without any write.
  files.OpenWrite(path)->Close();
  EXPECT_TRUE(files.LoadFile(path).empty());
  std::uint8_t byte = 0;
  EXPECT_EQ(files.OpenRead(path)->Read(&byte, 1), 0u);
}

TEST_F(FileStreamTest, FailuresNameThePath) {
  world.MakeDirectories("dir");
  world.WriteText(world.Path("plain"), "file");
  struct Case {
    std::string path;
    bool write;
  };
  const Case cases[] = {
      {world.Path("missing.txt"), false},   {world.Path("no\\such\\file.txt"), false},
      {world.Path("dir"), false},           {world.Path("dir"), true},
      {world.Path("missing\\x.txt"), true}, {world.Path("plain\\x.txt"), true},
  };
  // Opening alone has to fail, before any byte is read or written. Opening for writing does not
  // create a missing parent either.
  for (const Case& c : cases) {
    try {
      if (c.write) {
        files.OpenWrite(c.path);
      } else {
        files.OpenRead(c.path);
      }
      ADD_FAILURE() << "no error opening " << c.path;
    } catch (const platform::FileError& error) {
      // The path must appear just as it was passed in, backslashes included.
      EXPECT_NE(std::string(error.what()).find(c.path), std::string::npos) << error.what();
    }
  }
}

// A file open for reading cannot be changed under the reader: what was
// checked is what is used.
TEST_F(FileStreamTest, AFileBeingReadCannotBeWrittenDeletedOrRenamed) {
  const std::string path = world.Path("held.bin");
  world.WriteText(path, "held");
  {
    // The reader has to live through the whole block, since it is what makes the calls below fail.
    // The writing calls report this by throwing, the delete and the move by returning false.
    const std::unique_ptr<platform::FileReader> reader = files.OpenRead(path);
    EXPECT_THROW(files.OpenWrite(path), platform::FileError);
    EXPECT_THROW(files.WriteFile(path, Bytes{1}), platform::FileError);
    EXPECT_FALSE(files.DeleteFile(path));
    EXPECT_FALSE(files.MoveFile(path, world.Path("other.bin")));
    // Others may still read it.
    EXPECT_EQ(world.ReadText(path), "held");
    EXPECT_EQ(files.OpenRead(path)->Size(), 4u);
  }
  // With the reader gone the same delete succeeds, which shows that the open reader was the
  // obstacle.
  EXPECT_TRUE(files.DeleteFile(path));
}

TEST_F(FileStreamTest, CopiesAndComparisonsWorkInPiecesAcrossPieceBorders) {
  // Two full pieces and a third of 3 bytes, so that both borders and a short last piece are
  // covered.
  const Bytes data = Pattern(2 * platform::kStreamPiece + 3, 11);
  const std::string original = world.Path("original.bin");
  const std::string copy = world.Path("copy.bin");
  files.WriteFile(original, data);
  platform::CopyFileInPieces(files, original, copy);
  EXPECT_EQ(files.LoadFile(copy), data);
  EXPECT_TRUE(platform::SameContents(files, original, copy));

  struct Case {
    const char* what;
    std::size_t changed_at;  // the byte that differs; the size differs when past the end
  };
  const Case cases[] = {{"first byte", 0},
                        {"last byte of the first piece", platform::kStreamPiece - 1},
                        {"first byte of the second piece", platform::kStreamPiece},
                        {"last byte", data.size() - 1},
                        {"one byte more", data.size()}};
  for (const Case& c : cases) {
    Bytes other = data;
    // An index equal to the size lies past the last byte, so that case appends a byte and leaves
    // the shared part equal.
    if (c.changed_at < other.size()) {
      // Flipping one bit changes the byte whatever its value was.
      other[c.changed_at] ^= 1;
    } else {
      other.push_back(0);
    }
    files.WriteFile(copy, other);
    EXPECT_FALSE(platform::SameContents(files, original, copy)) << c.what;
  }
  // A missing file is an error, not a difference.
  EXPECT_THROW(platform::SameContents(files, original, world.Path("missing.bin")),
               platform::FileError);
}

}  // namespace

// Files a run writes in pieces: the journal announces each before it is
// created and gives its bytes' count and digest once it is complete, and a
// recovery deletes such a file only while it holds the run's bytes, or
// whatever it holds when the write never came to its end.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "archive/journal.h"
#include "archive/journal_entry.h"
#include "archive/sha256.h"
#include "tests/common/test_world.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Entries = std::vector<archive::JournalEntry>;

// The member order matters: the file system reference and the journal path are both initialised
// from the world, so it has to be declared before them.
class JournalStreamTest : public ::testing::Test {
 protected:
  TestWorld world;
  platform::FileSystem& files = world.Files();
  const std::string journal_path = world.Path(archive::kJournalFileName);

  // Reads the journal back through the file system on each call, so a test can check which entries
  // are there while a write is still under way.
  Entries JournalText() { return archive::JournalEntries(files.LoadFile(journal_path)); }
};

// Passes the bytes on three at a time, the last piece being whatever is left: 10 bytes would go as
// 3, 3, 3 and 1. Empty input makes no write at all.
void WriteInPieces(platform::FileWriter& writer, const Bytes& bytes) {
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    writer.Write(bytes.data() + at, std::min<std::size_t>(3, bytes.size() - at));
  }
}

TEST_F(JournalStreamTest, AFileWrittenInPiecesIsAnnouncedThenSealedWithItsBytes) {
  archive::Journal journal(files, journal_path);
  archive::JournalingFileSystem journaled(files, journal);
  const std::string path = world.Path("grid.dcu");
  const Bytes bytes{'g', 'r', 'i', 'd', ' ', 'u', 'n', 'i', 't'};
  const std::unique_ptr<platform::FileWriter> writer = journaled.OpenWrite(path);
  const archive::WritingNewFile announced{path, std::nullopt, true};
  // Checked before the first piece is written: a run ended from here on must already have the
  // file's name in its journal. The count and digest are still unknown, hence the empty content.
  EXPECT_EQ(JournalText(), (Entries{announced}));
  WriteInPieces(*writer, bytes);
  writer->Close();
  EXPECT_EQ(JournalText(),
            (Entries{announced,
                     archive::WroteFile{path, archive::NewFileContent{
                                                  bytes.size(), archive::Sha256TextOf(bytes)}}}));
  EXPECT_EQ(files.LoadFile(path), bytes);
}

TEST_F(JournalStreamTest, AWriterGivenUpOnPutsBackTheFileItWasToReplace) {
  archive::Journal journal(files, journal_path);
  archive::JournalingFileSystem journaled(files, journal);
  const std::string path = world.Path("grid.dcu");
  files.WriteFile(path, Bytes{'o', 'l', 'd'});
  {
    // Leaving this block destroys the writer without a Close, which is what gives the write up.
    // The old bytes can therefore be checked only after the closing brace.
    const std::unique_ptr<platform::FileWriter> writer = journaled.OpenWrite(path);
    writer->Write(Bytes{'n', 'e'}.data(), 2);
  }
  EXPECT_EQ(files.LoadFile(path), (Bytes{'o', 'l', 'd'}));
  journal.Settle();
  journaled.DeleteCopies();
  EXPECT_FALSE(files.FileExists(path + archive::kJournalCopySuffix));
}

TEST_F(JournalStreamTest, RecoveryDeletesAStreamedFileOnlyWhileItHoldsTheRunsBytes) {
  const std::string path = world.Path("grid.dcu");
  const Bytes written{'r', 'u', 'n', 's'};
  const archive::JournalEntry announced = archive::WritingNewFile{path, std::nullopt, true};
  const archive::JournalEntry sealed = archive::WroteFile{
      path, archive::NewFileContent{written.size(), archive::Sha256TextOf(written)}};
  struct Case {
    const char* what;
    Entries entries;
    Bytes on_disk;
    bool deleted;
  };
  // The changed file has the same four bytes' length as the sealed one, so only the digest tells
  // them apart; the grown one differs in length too. In the last case the later announcement
  // outweighs the earlier seal, so "part" is deleted although it does not match that digest.
  const Case cases[] = {
      {"complete, unchanged", {announced, sealed}, written, true},
      {"complete, then changed by someone", {announced, sealed}, Bytes{'u', 's', 'e', 'r'}, false},
      {"complete, then grown", {announced, sealed}, Bytes{'r', 'u', 'n', 's', '!'}, false},
      {"cut off half-way", {announced}, Bytes{'r', 'u'}, true},
      {"cut off, other changes after",
       {announced, archive::MakingDirectory{world.Path("x\\")}},
       Bytes{'r'},
       true},
      {"a second write of the name was cut off",
       {announced, sealed, announced},
       Bytes{'p', 'a', 'r', 't'},
       true},
  };
  for (const Case& c : cases) {
    files.WriteFile(path, c.on_disk);
    platform::InMemoryRegistry registry;
    const archive::UndoReport report = archive::ReplayJournal(c.entries, files, registry);
    EXPECT_EQ(!files.FileExists(path), c.deleted) << c.what;
    // A file that is kept must also be reported as having stayed, so one flag decides both
    // expectations.
    EXPECT_EQ(report.stayed.empty(), c.deleted) << c.what;
    if (files.FileExists(path)) files.DeleteFile(path);
  }
}

}  // namespace

// The engine checks each installed entry's decoded bytes against the checksum
// its listing line states, and the listing against the head's, before it
// writes anything of that entry; a data file without checksums installs as it
// always has.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive/checksums.h"
#include "archive/crc32.h"
#include "tests/archive/engine_fixture.h"

namespace engine_test {
namespace {

const std::vector<PlainEntry> kEntries = {
    {"[common_files]\\[installpath]\\Lib\\a.txt", "first entry"},
    {"[common_files]\\[installpath]\\b.txt", "second entry"},
    {"[demo_builder_4]\\[installpath]\\c.txt", "an entry no Delphi installs"},
    {"[common_files]\\[installpath]\\d.txt", "last entry"},
};

std::vector<archive::DataFileEntry> Checked(const std::vector<PlainEntry>& plain) {
  std::vector<archive::DataFileEntry> entries;
  for (const PlainEntry& entry : plain) {
    entries.push_back(archive::PackEntry(entry.field2, Bytes(entry.contents)));
  }
  return entries;
}

archive::InstallationError FailureOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const archive::InstallationError& error) {
    return error;
  }
  ADD_FAILURE() << "the run returned";
  return archive::InstallationError();
}

TEST_F(EngineTest, EntriesWithMatchingChecksumsInstall) {
  world.Files().WriteFile(DataFilePath(), archive::BuildDataFile(Checked(kEntries)));
  Run();
  EXPECT_EQ(world.ReadText(InstallDir() + "lib\\a.txt"), "first entry");
  EXPECT_EQ(world.ReadText(InstallDir() + "b.txt"), "second entry");
  EXPECT_EQ(world.ReadText(InstallDir() + "d.txt"), "last entry");
  EXPECT_FALSE(world.Files().FileExists(InstallDir() + "c.txt"));
}

TEST_F(EngineTest, ADamagedEntryFailsBeforeItIsWrittenAndCarriesBothChecksums) {
  // Line 4 decodes well, to bytes other than those its checksum was made of.
  std::vector<archive::DataFileEntry> entries = Checked(kEntries);
  entries[3].stream = lh5::Encode(Bytes("last entrY"));
  world.Files().WriteFile(DataFilePath(), archive::BuildDataFile(entries));

  const archive::InstallationError error = FailureOf([this] { Run(); });

  ASSERT_TRUE(error.checksum().has_value()) << error.cause();
  const archive::ChecksumMismatch& mismatch = *error.checksum();
  EXPECT_EQ(mismatch.line_number, 4u);
  EXPECT_EQ(mismatch.line, std::to_string(entries[3].stream.size()) +
                               ",[common_files]\\[installpath]\\d.txt," +
                               archive::ChecksumText(archive::Crc32Of(Bytes("last entry"))));
  EXPECT_EQ(mismatch.expected, archive::Crc32Of(Bytes("last entry")));
  EXPECT_EQ(mismatch.found, archive::Crc32Of(Bytes("last entrY")));
  EXPECT_EQ(error.cause().rfind("listing line 4: entry is damaged: the data file states " +
                                    archive::ChecksumText(mismatch.expected) + ", its bytes give " +
                                    archive::ChecksumText(mismatch.found),
                                0),
            0u)
      << error.cause();
  // Nothing of the damaged entry was written; what came before is rolled back.
  EXPECT_FALSE(world.Files().FileExists(InstallDir() + "d.txt"));
  EXPECT_FALSE(world.Files().FileExists(InstallDir() + "b.txt"));
  EXPECT_FALSE(world.Files().DirectoryExists(InstallDir() + "lib"));
  EXPECT_FALSE(InstLogExists());
  for (const std::string& line : log.Lines()) EXPECT_EQ(line.find("d.txt"), std::string::npos);
}

TEST_F(EngineTest, ADamagedListingFailsBeforeAnythingIsWritten) {
  std::vector<std::uint8_t> file = archive::BuildDataFile(Checked(kEntries));
  file[12] ^= 0x10;  // inside the listing block
  WriteDataFileBytes(file);

  const archive::InstallationError error = FailureOf([this] { Run(); });

  ASSERT_TRUE(error.checksum().has_value()) << error.cause();
  EXPECT_EQ(error.checksum()->line_number, 0u);
  EXPECT_NE(error.checksum()->expected, error.checksum()->found);
  EXPECT_EQ(error.cause().rfind("listing block is damaged", 0), 0u) << error.cause();
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_TRUE(progress.positions.empty());
}

TEST_F(EngineTest, OnlyTheEntriesThatInstallAreChecked) {
  // The damaged line belongs to no Delphi group: its block is passed over
  // undecoded, as always, and the run ends well.
  std::vector<archive::DataFileEntry> entries = Checked(kEntries);
  entries[2].checksum = 0;
  world.Files().WriteFile(DataFilePath(), archive::BuildDataFile(entries));
  Run();
  EXPECT_EQ(world.ReadText(InstallDir() + "d.txt"), "last entry");
}

TEST_F(EngineTest, ADataFileWithoutChecksumsInstallsAsBefore) {
  // The head and listing of a file made before checksums: "KVL1\0", two fields.
  std::string listing;
  std::vector<std::vector<std::uint8_t>> blocks;
  for (const PlainEntry& entry : kEntries) {
    blocks.push_back(lh5::Encode(Bytes(entry.contents)));
    listing += std::to_string(blocks.back().size()) + "," + entry.field2 + "\r\n";
  }
  WriteDataFileBytes(RawDataFile(listing, blocks));
  Run();
  EXPECT_EQ(world.ReadText(InstallDir() + "lib\\a.txt"), "first entry");
  EXPECT_EQ(world.ReadText(InstallDir() + "d.txt"), "last entry");
  EXPECT_EQ(SavedInstLog(),
            CrLfJoined({"dir," + InstallDir() + "lib\\", "file," + InstallDir() + "lib\\a.txt",
                        "file," + InstallDir() + "b.txt", "file," + InstallDir() + "d.txt"}));
}

}  // namespace
}  // namespace engine_test

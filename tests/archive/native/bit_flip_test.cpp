// Every single-bit error anywhere in a small data file, run through the whole
// engine: a run either fails (and is rolled back) or installs exactly the
// files the undamaged data file installs, byte for byte. Native only: it runs
// the engine once for each bit of the file.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "archive/comp_archive_unit.h"
#include "archive/data_file.h"
#include "archive/install_record.h"
#include "tests/archive/engine_fixture.h"
#include "tests/common/case_names.h"

namespace engine_test {
namespace {

const std::vector<PlainEntry> kEntries = {
    {"[common_files]\\[installpath]\\Lib\\grid.dcu", "unit Grid; interface uses Classes; end."},
    {"[demo_delphi_5]\\[installpath]\\readme.txt", "Read me first.\r\nThen the demo.\r\n"},
    {"[common_delphi_files]\\[window_sys]\\GridPack50.bpl", std::string("MZ\0\1\2\3\xff", 7)},
    {"[demo_builder_4]\\[installpath]\\grid.obj", "an entry no Delphi installs"},
    {"[common_files]\\[installpath]\\Lib\\searchpathadd", ""},
};

// The sweep in parts that ctest runs side by side, each within its time: the
// head and the listing block, then each entry block.
struct Region {
  const char* name;
  int entry;  // 0: bytes [0, 9 + L); k: the entry block of listing line k
};
void PrintTo(const Region& region, std::ostream* os) { *os << region.name; }

class BitFlipTest : public EngineTest, public ::testing::WithParamInterface<Region> {
 protected:
  // The files a run wrote (from its log) and what they hold now; empty after
  // a run that failed, whose rollback took them out.
  std::map<std::string, std::string> Installed() {
    std::map<std::string, std::string> files;
    for (const archive::LogEntry& entry : log.Entries()) {
      const auto* file = std::get_if<archive::FileWritten>(&entry);
      if (file != nullptr && world.Files().FileExists(file->path)) {
        files[file->path] = world.ReadText(file->path);
      }
    }
    return files;
  }

  // Runs the engine over `data` into a fresh install directory; whether the
  // run ended well.
  bool RunOver(const std::vector<std::uint8_t>& data) {
    WriteDataFileBytes(data);
    try {
      Run();
      return true;
    } catch (const archive::InstallationError&) {
      return false;
    }
  }

  void Undo() {
    for (const auto& [path, contents] : Installed()) world.Files().DeleteFile(path);
    world.Files().DeleteFile(InstallDir() + archive::kInstallLogFileName);
    world.Files().DeleteFile(InstallDir() + archive::kInstallRecordFileName);
  }
};

TEST_P(BitFlipTest, NoSingleBitErrorInstallsOtherBytes) {
  std::vector<archive::DataFileEntry> entries;
  for (const PlainEntry& entry : kEntries) {
    entries.push_back(archive::PackEntry(entry.field2, Bytes(entry.contents)));
  }
  const std::vector<std::uint8_t> sound = archive::BuildDataFile(entries);
  ASSERT_TRUE(RunOver(sound));
  const std::map<std::string, std::string> expected = Installed();
  ASSERT_EQ(expected.size(), 3u);
  Undo();

  std::size_t first = 0;
  std::size_t end = 9 + (sound[5] | (sound[6] << 8) | (sound[7] << 16));
  for (int k = 1; k <= GetParam().entry; ++k) {
    first = end;
    end += entries[static_cast<std::size_t>(k - 1)].stream.size();
  }
  ASSERT_LE(end, sound.size());
  for (std::size_t bit = first * 8; bit < end * 8; ++bit) {
    std::vector<std::uint8_t> damaged = sound;
    damaged[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    if (RunOver(damaged)) {
      ASSERT_EQ(Installed(), expected) << "bit " << bit << " of byte " << bit / 8;
      Undo();
    } else {
      ASSERT_TRUE(Installed().empty()) << "bit " << bit << ": the rollback left files";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sweep, BitFlipTest,
                         ::testing::Values(Region{"HeadAndListing", 0}, Region{"Entry1", 1},
                                           Region{"Entry2", 2}, Region{"Entry3", 3},
                                           Region{"Entry4", 4}, Region{"Entry5", 5}),
                         kvl_test::CaseName());

}  // namespace
}  // namespace engine_test

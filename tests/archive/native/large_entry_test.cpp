// An entry far larger than what the engine holds at once: it is decoded in
// pieces straight to its file, never whole in memory, checked on the way, and
// a damaged one is taken back by the rollback like any other. Native only:
// the heap is read through the allocator of the host's runtime.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "archive/checksums.h"
#include "tests/archive/engine_fixture.h"

#ifdef __SANITIZE_ADDRESS__
// The sanitizer's runtime answers it; its header is not always installed.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace {

using engine_test::EngineTest;

std::size_t HeapInUse() {
#ifdef __SANITIZE_ADDRESS__
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// Notes the heap in use at every write, when whatever holds an entry's bytes
// is alive.
class HeapAtWrites : public platform::ForwardingFileSystem {
 public:
  explicit HeapAtWrites(platform::FileSystem& inner)
      : ForwardingFileSystem(inner), baseline_(HeapInUse()) {}
  void WriteFile(const std::string& path, const std::vector<std::uint8_t>& data) override {
    Note();
    ForwardingFileSystem::WriteFile(path, data);
  }
  std::unique_ptr<platform::FileWriter> OpenWrite(const std::string& path) override {
    return std::make_unique<Writer>(*this, ForwardingFileSystem::OpenWrite(path));
  }
  // The most the heap grew over what it held when this object was made.
  std::size_t PeakGrowth() const { return peak_ > baseline_ ? peak_ - baseline_ : 0; }

 private:
  class Writer : public platform::FileWriter {
   public:
    Writer(HeapAtWrites& owner, std::unique_ptr<platform::FileWriter> inner)
        : owner_(owner), inner_(std::move(inner)) {}
    void Write(const std::uint8_t* data, std::size_t size) override {
      owner_.Note();
      inner_->Write(data, size);
    }
    void Close() override { inner_->Close(); }

   private:
    HeapAtWrites& owner_;
    std::unique_ptr<platform::FileWriter> inner_;
  };
  void Note() { peak_ = std::max(peak_, HeapInUse()); }
  std::size_t baseline_;
  std::size_t peak_ = 0;
};

constexpr std::size_t kEntryBytes = 12u << 20;
constexpr std::size_t kHeapBound = 8u << 20;

std::vector<std::uint8_t> LargeContents() {
  std::vector<std::uint8_t> contents(kEntryBytes);
  for (std::size_t i = 0; i < contents.size(); ++i) {
    contents[i] = static_cast<std::uint8_t>((i % 4099) * 31 + i / 65536);
  }
  return contents;
}

class LargeEntryTest : public EngineTest {
 protected:
  const std::string target = InstallDir() + "lib\\big.bin";
  const std::vector<std::uint8_t> contents = LargeContents();
  archive::DataFileEntry entry =
      archive::PackEntry("[common_files]\\[installpath]\\lib\\big.bin", contents);
};

TEST_F(LargeEntryTest, AnEntryLargerThanTheBoundInstallsWithoutEverBeingWholeInMemory) {
  world.Files().WriteFile(DataFilePath(), archive::BuildDataFile({entry}));
  HeapAtWrites files(world.Files());
  archive::RunInstallation(Request(), archive::InstallServices{files, world.Registry(),
                                                               world.Desktop(), world.Dialogs()});
  EXPECT_LT(files.PeakGrowth(), kHeapBound);
  EXPECT_EQ(world.Files().StatFile(target)->size, contents.size());
  EXPECT_EQ(world.Files().LoadFile(target), contents);
  EXPECT_NE(SavedInstLog().find("big.bin"), std::string::npos);
}

TEST_F(LargeEntryTest, ADamagedLargeEntryFailsTheRunAndItsFileAndFolderGo) {
  struct Case {
    const char* what;
    std::function<void(archive::DataFileEntry&)> damage;
    const char* cause;  // part of the failure's cause
  };
  const Case cases[] = {
      {"its bytes do not give the stated checksum",
       [](archive::DataFileEntry& e) { *e.checksum ^= 1; }, "crc32="},
      {"its stream ends early",
       [](archive::DataFileEntry& e) { e.stream.resize(e.stream.size() / 2); }, "listing line 1"},
  };
  for (const Case& c : cases) {
    archive::DataFileEntry damaged = entry;
    c.damage(damaged);
    world.Files().WriteFile(DataFilePath(), archive::BuildDataFile({damaged}));
    try {
      Run();
      ADD_FAILURE() << c.what << ": no failure";
    } catch (const archive::InstallationError& error) {
      EXPECT_NE(error.cause().find(c.cause), std::string::npos) << c.what << ": " << error.cause();
      ASSERT_TRUE(error.line().has_value()) << c.what;
      EXPECT_EQ(error.line()->number, 1u) << c.what;
    }
    EXPECT_FALSE(world.Files().FileExists(target)) << c.what;
    EXPECT_FALSE(world.Files().DirectoryExists(InstallDir() + "lib")) << c.what;
    EXPECT_FALSE(InstLogExists()) << c.what;
  }
}

}  // namespace

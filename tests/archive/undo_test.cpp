// Taking an installation back out: the rollback after a cancel, the rollback
// after a write that fails part-way (a full disk), and the uninstall after a
// complete run must each leave the files and the IDE's registry values exactly
// as they were before the installation.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "archive/install_record.h"
#include "archive/uninstall.h"
#include "tests/archive/engine_fixture.h"

namespace {

using engine_test::EngineTest;
using engine_test::PlainEntry;
using platform::RootKey;

// Take reads these three keys and the cases seed them. A change the run makes under another key
// would not show in a snapshot, so a case that touches one needs it added to Take as well.
constexpr const char* kKnownPackages = "\\Software\\Borland\\delphi\\5.0\\Known packages";
constexpr const char* kLibrary = "\\Software\\Borland\\Delphi\\5.0\\Library";
constexpr const char* kDisabledPackages = "\\Software\\Borland\\delphi\\5.0\\Disabled Packages";

// A file system whose disk fills up while one file is written: half of the
// file reaches the disk, then the write fails.
class FullDiskFiles : public platform::ForwardingFileSystem {
 public:
  // With an empty full_at no real path matches, so every write is passed on. The endings that need
  // a disk with room build the class that way.
  FullDiskFiles(platform::FileSystem& inner, std::string full_at)
      : ForwardingFileSystem(inner), full_at_(std::move(full_at)) {}

  void WriteFile(const std::string& path, const std::vector<std::uint8_t>& data) override {
    // Letter case is ignored, as Windows does with paths, so the disk fills up however the run
    // spells the file's name.
    if (archive::LowerAscii(path) != archive::LowerAscii(full_at_)) {
      return inner().WriteFile(path, data);
    }
    // The half is written before the throw, so the rollback meets a real, truncated file and not a
    // missing one. The division rounds down: 48 bytes leave 24, and a single byte leaves an empty
    // file that still exists.
    inner().WriteFile(path,
                      std::vector<std::uint8_t>(data.begin(), data.begin() + data.size() / 2));
    throw platform::FileError("Cannot write file \"" + path + "\": There is not enough space.");
  }

 private:
  std::string full_at_;
};

// What the test looks at: each watched path (a file with its bytes and its
// whole entry, or a directory) and every value of the IDE's two keys.
struct Snapshot {
  std::map<std::string, std::string> paths;
  std::map<std::string, std::string> registry;
  // A key without values adds nothing to the registry map, so an empty key left behind would pass
  // unseen without this flag.
  bool known_packages_key = false;
  bool operator==(const Snapshot& other) const {
    return paths == other.paths && registry == other.registry &&
           known_packages_key == other.known_packages_key;
  }
  // EXPECT_NE in the uninstall ending needs this operator.
  bool operator!=(const Snapshot& other) const { return !(*this == other); }
};

// Lets a failed comparison print both snapshots in readable form.
std::ostream& operator<<(std::ostream& os, const Snapshot& snapshot) {
  for (const auto& [path, state] : snapshot.paths) os << "\n  " << path << " = " << state;
  for (const auto& [name, data] : snapshot.registry) os << "\n  " << name << " = " << data;
  return os << "\n  Known packages key: " << snapshot.known_packages_key;
}

// Every watched path gets an entry, "absent" included, so a file that should have gone shows up as
// a difference in its state.
Snapshot Take(TestWorld& world, const std::vector<std::string>& watched) {
  Snapshot snapshot;
  for (const std::string& relative : watched) {
    const std::string path = world.Path(relative);
    std::string state = "absent";
    if (const auto status = world.Files().StatFile(path)) {
      // The name comes from the file's own entry and not from the watched path, so a file put back
      // as grid.dcu instead of GRID.DCU is noticed. The write time likewise exposes a file
      // rewritten with the same bytes.
      state = "file " + status->name + " size " + std::to_string(status->size) + " time " +
              std::to_string(status->write_time) + (status->read_only ? " read-only" : "") +
              (status->hidden ? " hidden" : "") + (status->link ? " link" : "");
      // A link is recorded as a link, without reading bytes through it.
      if (!status->link) state += " [" + world.ReadText(path) + "]";
    } else if (world.Files().DirectoryExists(path)) {
      state = "directory";
    }
    snapshot.paths[relative] = state;
  }
  for (const char* key : {kKnownPackages, kLibrary, kDisabledPackages}) {
    for (const std::string& name : world.Registry().ValueNames(RootKey::CurrentUser, key)) {
      // The key is part of the name because one package path can be a value in two keys, as
      // C:\Old\KVL50.BPL is in the disabled-package case.
      snapshot.registry[std::string(key) + "\\" + name] =
          world.Registry().ReadValue(RootKey::CurrentUser, key, name).text;
    }
  }
  snapshot.known_packages_key = world.Registry().KeyExists(RootKey::CurrentUser, kKnownPackages);
  return snapshot;
}

class NullProgress : public archive::ProgressSink {
 public:
  void SetPosition(int) override {}
};

// One kind of change, as a machine before the installation and the entries
// that change it.
struct UndoCase {
  const char* name;
  // Runs before the first snapshot, so whatever it sets up belongs to the state that must come
  // back.
  std::function<void(TestWorld&)> before;
  std::vector<PlainEntry> entries;
  bool register_packages;
  // Only these paths and the few the test adds itself are compared, so list each file and
  // directory the entries can create, and the .kvlbak name where a file is replaced.
  std::vector<std::string> watched;  // relative to the world's root
};

void PrintTo(const UndoCase& c, std::ostream* os) { *os << c.name; }

enum class Ending { CancelAfterTheLastEntry, FullDiskAtTheLastEntry, CompleteThenUninstall };

// These words end up in the test names, so keep them to letters and digits, and different from one
// another.
void PrintTo(Ending ending, std::ostream* os) {
  switch (ending) {
    case Ending::CancelAfterTheLastEntry:
      *os << "Cancel";
      break;
    case Ending::FullDiskAtTheLastEntry:
      *os << "FullDisk";
      break;
    case Ending::CompleteThenUninstall:
      *os << "Uninstall";
      break;
  }
}

// EngineTest is already a test fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second Test base.
class UndoTest : public EngineTest,
                 public ::testing::WithParamInterface<std::tuple<UndoCase, Ending>> {};

const char* const kLast = "[common_files]\\[installpath]\\Lib\\zlast.dcu";

// Prepares the machine, takes a snapshot, lets the run end in one of three ways and compares with
// a second snapshot. All three endings share the final comparison, so each must have finished its
// undoing, and any cleaning up, by then.
TEST_P(UndoTest, LeavesTheFilesAndTheIdesValuesAsTheyWere) {
  const auto& [c, ending] = GetParam();
  register_packages = c.register_packages;
  c.before(world);
  std::vector<std::string> watched = c.watched;
  for (const char* always : {"Components\\inst.log", "Components\\inst.rec", "Components\\Lib",
                             "Components\\Lib\\zlast.dcu", "Components\\Lib\\zlast.dcu.kvlbak"}) {
    watched.push_back(always);
  }
  std::vector<PlainEntry> entries = c.entries;
  // Goes in last so that all the case's own changes are already made when the disk fills up or the
  // cancel comes.
  entries.push_back({kLast, "the last entry, written half when the disk fills"});
  WriteDataFile(entries);
  const Snapshot before = Take(world, watched);

  // Wraps the same world the snapshots read, so the half-written file really is there. Only the
  // full-disk ending uses it.
  FullDiskFiles files(world.Files(), InstallDir() + "Lib\\zlast.dcu");
  const archive::InstallServices services{files, world.Registry(), world.Desktop(),
                                          world.Dialogs()};
  switch (ending) {
    case Ending::CancelAfterTheLastEntry: {
      FullDiskFiles roomy(world.Files(), "");
      // The count includes the added last entry: a case with two entries of its own cancels after
      // the third.
      CancelAfterEntry(static_cast<int>(entries.size()));
      const archive::RunOutcome outcome = archive::RunInstallation(
          Request(), {roomy, world.Registry(), world.Desktop(), world.Dialogs()});
      EXPECT_TRUE(outcome.cancelled);
      EXPECT_TRUE(outcome.rollback.Complete()) << archive::DescribeStayed(outcome.rollback);
      // inst.log lists what was undone; it is the one file a cancel leaves.
      EXPECT_TRUE(world.Files().DeleteFile(InstallDir() + "inst.log"));
      break;
    }
    // Nothing is deleted by hand here, unlike after a cancel, so inst.log too must be as it was
    // before the run.
    case Ending::FullDiskAtTheLastEntry:
      try {
        archive::RunInstallation(Request(), services);
        // Without this, a run that swallowed the write error would go on to the comparison without
        // saying that no failure was reported.
        ADD_FAILURE() << "the run did not fail";
      } catch (const archive::InstallationError& failure) {
        EXPECT_TRUE(failure.rollback().Complete()) << archive::DescribeStayed(failure.rollback());
      }
      break;
    case Ending::CompleteThenUninstall: {
      FullDiskFiles roomy(world.Files(), "");
      archive::RunInstallation(Request(),
                               {roomy, world.Registry(), world.Desktop(), world.Dialogs()});
      // Guards against an empty success: a run that did nothing would also match the first
      // snapshot after the uninstall.
      EXPECT_NE(Take(world, watched), before) << "the installation changed nothing";
      NullProgress bar;
      // Gets the folder but no log object from the run, so it has to work from what the
      // installation left on the machine.
      const archive::UninstallResult result =
          archive::Uninstall({InstallDir(), bar, {}}, {world.Files(), world.Registry()});
      EXPECT_TRUE(result.Done());
      EXPECT_TRUE(result.report.Complete()) << archive::DescribeStayed(result.report);
      break;
    }
  }
  EXPECT_EQ(Take(world, watched), before);
}

// Ten kinds of change, each run with all three endings, make thirty tests.
const std::vector<UndoCase> kCases = {
    {"NewFilesInNewDirectories",
     [](TestWorld&) {},
     {{"[common_files]\\[installpath]\\Lib\\a.dcu", "a"},
      {"[common_files]\\[installpath]\\Lib\\Sub\\b.dcu", "b"}},
     false,
     {"Components\\Lib\\a.dcu", "Components\\Lib\\Sub", "Components\\Lib\\Sub\\b.dcu"}},
    {"ReplacedFileWithOtherLetterCaseHiddenAndOld",
     [](TestWorld& world) {
       // Lib exists beforehand here, so it must still be a directory afterwards; in the first case
       // it must be gone.
       world.MakeDirectories("Components\\Lib");
       world.WriteText(world.Path("Components\\Lib\\GRID.DCU"), "the user's own grid");
       world.Files().SetAttributes(world.Path("Components\\Lib\\GRID.DCU"), false, true);
     },
     {{"[common_files]\\[installpath]\\Lib\\grid.dcu", "our grid, which is longer"}},
     false,
     {"Components\\Lib\\grid.dcu", "Components\\Lib\\grid.dcu.kvlbak"}},
    {"ReplacedTwiceInOneRun",
     [](TestWorld& world) {
       world.MakeDirectories("Components\\Lib");
       // The second write replaces the run's own "first", yet "before" is the text that must
       // return, with no .kvlbak left.
       world.WriteText(world.Path("Components\\Lib\\twice.txt"), "before");
     },
     {{"[common_files]\\[installpath]\\Lib\\twice.txt", "first"},
      {"[common_files]\\[installpath]\\Lib\\twice.txt", "second"}},
     false,
     {"Components\\Lib\\twice.txt", "Components\\Lib\\twice.txt.kvlbak"}},
    {"DirectorySharedWithTheUsersFiles",
     [](TestWorld& world) {
       world.MakeDirectories("Components\\Lib");
       // Only New and its file may go; Lib stays with the user's file in it.
       world.WriteText(world.Path("Components\\Lib\\mine.txt"), "the user's");
     },
     {{"[common_files]\\[installpath]\\Lib\\New\\a.dcu", "a"}},
     false,
     {"Components\\Lib\\mine.txt", "Components\\Lib\\New", "Components\\Lib\\New\\a.dcu"}},
    {"PackageAddedBesideOthers",
     [](TestWorld& world) {
       // An unrelated package in the same key, which must keep its value while kvl50.bpl comes and
       // goes.
       world.SeedString(RootKey::CurrentUser, kKnownPackages, "C:\\Delphi5\\Bin\\dclstd50.bpl",
                        "Borland Standard Components");
     },
     {{"[common_files]\\[installpath]\\Bin\\kvl50.bpl", "package"}},
     true,
     {"Components\\Bin", "Components\\Bin\\kvl50.bpl"}},
    {"PackageReplacingAnEarlierOne",
     [](TestWorld& world) {
       // Same file name as the new package, but in another folder and other letter case. The old
       // value must return under its old spelling with its old text.
       world.SeedString(RootKey::CurrentUser, kKnownPackages, "C:\\Old\\KVL50.BPL", "KVL 1.0");
     },
     {{"[common_files]\\[installpath]\\Bin\\kvl50.bpl", "package"}},
     true,
     {"Components\\Bin\\kvl50.bpl"}},
    {"PackageTheIdeHadDisabled",
     [](TestWorld& world) {
       world.SeedString(RootKey::CurrentUser, kKnownPackages, "C:\\Old\\KVL50.BPL", "KVL 1.0");
       world.SeedString(RootKey::CurrentUser, kDisabledPackages, "C:\\Old\\KVL50.BPL", "KVL 1.0");
       // The unrelated disabled package shows whether the undo touches more than the entry for
       // kvl50.bpl.
       world.SeedString(RootKey::CurrentUser, kDisabledPackages, "C:\\Other\\x50.bpl", "Other");
     },
     {{"[common_files]\\[installpath]\\Bin\\kvl50.bpl", "package"}},
     true,
     {"Components\\Bin\\kvl50.bpl"}},
    {"PackageIntoAKeyTheRunCreates",
     [](TestWorld&) {},
     {{"[common_files]\\[installpath]\\Bin\\kvl50.bpl", "package"}},
     true,
     {"Components\\Bin\\kvl50.bpl"}},
    {"SearchPathExtended",
     [](TestWorld& world) {
       // Two entries extend this one value, so both additions must come out again and leave
       // exactly this text.
       world.SeedString(RootKey::CurrentUser, kLibrary, "Search Path", "$(DELPHI)\\Lib");
     },
     {{"[common_files]\\[installpath]\\Lib\\searchpathadd", ""},
      {"[common_files]\\[installpath]\\Source\\searchpathadd", ""}},
     false,
     {"Components\\Source"}},
    {"SearchPathValueTheRunCreates",
     [](TestWorld& world) { world.SeedKey(RootKey::CurrentUser, kLibrary); },
     {{"[common_files]\\[installpath]\\Lib\\searchpathadd", ""}},
     false,
     {}},
};

INSTANTIATE_TEST_SUITE_P(Kinds, UndoTest,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(Ending::CancelAfterTheLastEntry,
                                                              Ending::FullDiskAtTheLastEntry,
                                                              Ending::CompleteThenUninstall)),
                         [](const auto& param_info) {
                           // Joins case and ending, as in SearchPathExtended_FullDisk. GoogleTest
                           // needs each name to be unique within the suite, so two cases must not
                           // share one.
                           std::ostringstream name;
                           name << std::get<0>(param_info.param).name << "_";
                           PrintTo(std::get<1>(param_info.param), &name);
                           return name.str();
                         });

}  // namespace

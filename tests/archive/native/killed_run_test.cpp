// A run ended from outside (the process killed) at each kind of change, then
// put back from its journal: the files (with their attributes and times) and
// the registry must be exactly as before the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "archive/journal.h"
#include "archive/runs_in_progress.h"
#include "platform/inproc/reg_file.h"
#include "tests/archive/engine_fixture.h"
#include "tests/common/case_names.h"

namespace {

using engine_test::EngineTest;

// What the end of the process does to the run: nothing after it happens.
struct ProcessKilled {};

enum class Change { MakeDirectory, RenameOriginalAside, WriteFile, SetValue };

// Where the process ends: at the nth change of a kind whose path or value name
// holds `target`, after it is made or (a file write) half-way through it.
struct KillPoint {
  const char* name;
  Change change;
  std::string target;
  bool half_way = false;
};

void PrintTo(const KillPoint& point, std::ostream* out) { *out << point.name; }

class KillSwitch {
 public:
  explicit KillSwitch(KillPoint point) : point_(std::move(point)) {}
  // Ends the process once `changes` changes of any kind are made.
  static KillSwitch AfterChanges(int changes) {
    KillSwitch kill(KillPoint{"", Change::MakeDirectory, "\x01"});
    kill.changes_left_ = changes;
    return kill;
  }
  // Called after each change is made.
  void Made() {
    if (changes_left_ > 0 && --changes_left_ == 0) Kill();
  }
  // Called before each change; throws once the process is ended.
  void Before() const {
    if (killed_) throw ProcessKilled{};
  }
  // Whether this change is the one the process ends at.
  bool Hits(Change change, const std::string& what) const {
    return !killed_ && change == point_.change && what.find(point_.target) != std::string::npos;
  }
  bool HalfWay() const { return point_.half_way; }
  [[noreturn]] void Kill() {
    killed_ = true;
    throw ProcessKilled{};
  }
  bool Killed() const { return killed_; }

 private:
  KillPoint point_;
  bool killed_ = false;
  int changes_left_ = 0;  // 0: no count
};

class KillableFiles : public platform::ForwardingFileSystem {
 public:
  KillableFiles(platform::FileSystem& inner, KillSwitch& kill)
      : ForwardingFileSystem(inner), kill_(kill) {}
  void WriteFile(const std::string& path, const std::vector<std::uint8_t>& data) override {
    kill_.Before();
    if (kill_.Hits(Change::WriteFile, path) && kill_.HalfWay()) {
      inner().WriteFile(path,
                        std::vector<std::uint8_t>(data.begin(), data.begin() + data.size() / 2));
      kill_.Kill();
    }
    inner().WriteFile(path, data);
    if (kill_.Hits(Change::WriteFile, path)) kill_.Kill();
    kill_.Made();
  }
  void AppendFile(const std::string& path, const std::vector<std::uint8_t>& data) override {
    kill_.Before();
    inner().AppendFile(path, data);
    kill_.Made();
  }
  bool DeleteFile(const std::string& path) override {
    kill_.Before();
    const bool deleted = inner().DeleteFile(path);
    kill_.Made();
    return deleted;
  }
  bool MoveFile(const std::string& from, const std::string& to) override {
    kill_.Before();
    const bool moved = inner().MoveFile(from, to);
    if (kill_.Hits(Change::RenameOriginalAside, to)) kill_.Kill();
    kill_.Made();
    return moved;
  }
  bool CreateDirectory(const std::string& path) override {
    kill_.Before();
    const bool made = inner().CreateDirectory(path);
    if (kill_.Hits(Change::MakeDirectory, path)) kill_.Kill();
    kill_.Made();
    return made;
  }
  bool RemoveDirectory(const std::string& path) override {
    kill_.Before();
    const bool removed = inner().RemoveDirectory(path);
    kill_.Made();
    return removed;
  }
  bool DirectoryExists(const std::string& path) override { return inner().DirectoryExists(path); }
  bool FileExists(const std::string& path) override { return inner().FileExists(path); }
  std::optional<platform::FileStatus> StatFile(const std::string& path) override {
    return inner().StatFile(path);
  }
  bool SetAttributes(const std::string& path, bool read_only, bool hidden) override {
    kill_.Before();
    const bool set = inner().SetAttributes(path, read_only, hidden);
    kill_.Made();
    return set;
  }

 private:
  KillSwitch& kill_;
};

class KillableRegistry : public platform::ForwardingRegistry {
 public:
  KillableRegistry(platform::Registry& inner, KillSwitch& kill)
      : ForwardingRegistry(inner), kill_(kill) {}
  bool DeleteValue(platform::RootKey root, const std::string& key,
                   const std::string& name) override {
    kill_.Before();
    const bool deleted = inner().DeleteValue(root, key, name);
    kill_.Made();
    return deleted;
  }
  bool DeleteEmptyKey(platform::RootKey root, const std::string& key) override {
    kill_.Before();
    const bool deleted = inner().DeleteEmptyKey(root, key);
    kill_.Made();
    return deleted;
  }
  void CreateKey(platform::RootKey root, const std::string& key) override {
    kill_.Before();
    inner().CreateKey(root, key);
    kill_.Made();
  }
  void WriteString(platform::RootKey root, const std::string& key, const std::string& name,
                   const std::string& value) override {
    kill_.Before();
    inner().WriteString(root, key, name, value);
    if (kill_.Hits(Change::SetValue, key + "\\" + name)) kill_.Kill();
    kill_.Made();
  }
  void WriteDword(platform::RootKey root, const std::string& key, const std::string& name,
                  std::uint32_t value) override {
    kill_.Before();
    inner().WriteDword(root, key, name, value);
    if (kill_.Hits(Change::SetValue, key + "\\" + name)) kill_.Kill();
    kill_.Made();
  }
  void WriteRaw(platform::RootKey root, const std::string& key, const std::string& name,
                const platform::RawRegistryValue& value) override {
    kill_.Before();
    inner().WriteRaw(root, key, name, value);
    if (kill_.Hits(Change::SetValue, key + "\\" + name)) kill_.Kill();
    kill_.Made();
  }

 private:
  KillSwitch& kill_;
};

// Every entry below the world's root: its kind, bytes, attributes and time.
std::map<std::string, std::string> SnapshotFiles(TestWorld& world) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> snapshot;
  const fs::path root = world.DirFiles()->Root();
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string relative = fs::relative(entry.path(), root).generic_string();
    // "D/Components/a.txt" is "D:\Components\a.txt".
    std::string path =
        relative.substr(0, 1) + ":\\" + (relative.size() > 2 ? relative.substr(2) : "");
    for (char& c : path) c = c == '/' ? '\\' : c;
    if (entry.is_directory()) {
      snapshot[path] = "directory";
      continue;
    }
    const std::optional<platform::FileStatus> status = world.Files().StatFile(path);
    EXPECT_TRUE(status.has_value()) << path;
    if (!status) continue;
    snapshot[path] =
        world.ReadText(path) + " | " + status->name + " ro=" + std::to_string(status->read_only) +
        " hidden=" + std::to_string(status->hidden) + " time=" + std::to_string(status->write_time);
  }
  return snapshot;
}

const std::string kLibrary = "\\Software\\Borland\\Delphi\\5.0\\Library";
const std::string kKnown = "\\Software\\Borland\\Delphi\\5.0\\Known packages";

// The user's machine before a run: files the run replaces (one hidden, one
// plain), the IDE's values it changes, an earlier log and a library whose run
// makes every kind of change.
class UsersMachineTest : public EngineTest {
 protected:
  void SetUpUsersMachine() {
    const std::string i = InstallDir();
    register_packages = true;
    world.WriteText(i + "Readme.txt", "the user's readme");
    ASSERT_TRUE(world.Files().SetAttributes(i + "Readme.txt", false, true));
    world.WriteText(i + "old.rec.txt", "plain");
    world.SeedString(platform::RootKey::CurrentUser, kLibrary, "Search Path", "$(DELPHI)\\Lib");
    world.SeedString(platform::RootKey::CurrentUser, kKnown, "D:\\old\\GridPack50.bpl",
                     "Older grid");
    // An earlier installation's log and record: a run rewrites them at its end.
    world.WriteText(i + "inst.log", "an earlier log");
    WriteDataFile({
        {"[common_files]\\[installpath]\\Source\\Deep\\grid.pas", "unit grid;"},
        {"[common_files]\\[installpath]\\readme.txt", "the library's readme"},
        {"[common_files]\\[window_sys]\\GridPack50.bpl", "package bytes"},
        {"[common_files]\\[installpath]\\Lib\\searchpathadd", ""},
        {"[common_files]\\[installpath]\\old.rec.txt", std::string(4000, 'x')},
    });
    files_before = SnapshotFiles(world);
    registry_before = platform::SaveRegFile(*world.MemoryRegistry(), "snapshot");
  }

  // The run, ended from outside where `kill` says.
  void RunUntilKilled(KillSwitch& kill) {
    KillableFiles files(world.Files(), kill);
    KillableRegistry registry(world.Registry(), kill);
    std::string ended;
    try {
      archive::RunInstallation(
          Request(), archive::InstallServices{files, registry, world.Desktop(), world.Dialogs()});
    } catch (const ProcessKilled&) {
      ended = "killed";
    } catch (const archive::InstallationError& failure) {
      ended = failure.cause();
    }
    ASSERT_EQ(ended, "killed");
  }

  void ExpectAsBeforeTheRun() {
    EXPECT_EQ(SnapshotFiles(world), files_before);
    EXPECT_EQ(platform::SaveRegFile(*world.MemoryRegistry(), "snapshot"), registry_before);
  }

  std::map<std::string, std::string> files_before;
  std::string registry_before;
};

class KilledRunTest : public UsersMachineTest, public ::testing::WithParamInterface<KillPoint> {};

TEST_P(KilledRunTest, RecoveryPutsBackFilesAttributesAndTheIdesKeys) {
  const std::string i = InstallDir();
  SetUpUsersMachine();
  KillSwitch kill(GetParam());
  RunUntilKilled(kill);
  ASSERT_TRUE(world.Files().FileExists(i + archive::kJournalFileName));
  EXPECT_NE(SnapshotFiles(world), files_before);
  // The next start of the program finds the run without knowing where it went.
  EXPECT_EQ(archive::RunsInProgress(world.Registry()), std::vector<std::string>{i});

  const std::optional<archive::UndoReport> recovered =
      archive::RecoverInterruptedRun(Folders(), world.Files(), world.Registry());

  ASSERT_TRUE(recovered.has_value());
  EXPECT_TRUE(recovered->Complete()) << archive::DescribeStayed(*recovered);
  ExpectAsBeforeTheRun();
  // Once put back, there is nothing left to recover.
  EXPECT_FALSE(
      archive::RecoverInterruptedRun(Folders(), world.Files(), world.Registry()).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    EachKindOfChange, KilledRunTest,
    ::testing::Values(
        KillPoint{"AfterTheFirstDirectoryIsMade", Change::MakeDirectory, "source\\"},
        KillPoint{"AfterTheDeepestDirectoryIsMade", Change::MakeDirectory, "deep\\"},
        KillPoint{"AfterAFileIsWritten", Change::WriteFile, "grid.pas"},
        KillPoint{"AfterAHiddenOriginalIsRenamedAside", Change::RenameOriginalAside,
                  "eadme.txt.kvlbak"},
        KillPoint{"HalfWayThroughAFileWrite", Change::WriteFile, "readme.txt", true},
        KillPoint{"HalfWayThroughAFileWrittenOverAnOriginal", Change::WriteFile, "old.rec.txt",
                  true},
        KillPoint{"AfterAPackageValue", Change::SetValue, "gridpack50.bpl"},
        KillPoint{"AfterTheSearchPathChange", Change::SetValue, "Search Path"},
        KillPoint{"AfterJoiningTheCountOfSharedEntries", Change::SetValue, "\\Shared entries\\"},
        KillPoint{"HalfWayThroughTheLogOverAnEarlierOne", Change::WriteFile, "inst.log", true},
        KillPoint{"HalfWayThroughTheRecord", Change::WriteFile, "inst.rec", true}),
    kvl_test::CaseName());

// A run that is not killed leaves no journal and none of its copies.
TEST_F(EngineTest, ARunThatEndsByItselfLeavesNoJournal) {
  const std::string i = InstallDir();
  world.WriteText(i + "inst.log", "an earlier log");
  WriteDataFile({{"[common_files]\\[installpath]\\a.txt", "a"}});
  for (const bool cancelled : {false, true}) {
    SCOPED_TRACE(cancelled ? "cancelled" : "complete");
    if (cancelled) CancelAfterEntry(1);
    Run();
    EXPECT_FALSE(world.Files().FileExists(i + archive::kJournalFileName));
    EXPECT_FALSE(world.Files().FileExists(i + "inst.log.kvljnl"));
    EXPECT_FALSE(world.Files().FileExists(i + "inst.rec.kvljnl"));
    EXPECT_FALSE(
        archive::RecoverInterruptedRun(Folders(), world.Files(), world.Registry()).has_value());
    EXPECT_FALSE(
        world.Registry().KeyExists(platform::RootKey::CurrentUser, "\\Software\\KVL Installer"));
  }
}

// The machine's list leads the next start to each interrupted run, wherever it
// installed; a name whose journal is gone is dropped; afterwards the registry
// is exactly as before the runs.
TEST_F(EngineTest, TheListOfRunsInProgressLeadsToEachInterruptedRunAndEmptiesItself) {
  world.SeedString(platform::RootKey::CurrentUser, kLibrary, "Search Path", "$(DELPHI)\\Lib");
  const std::string registry_before = platform::SaveRegFile(*world.MemoryRegistry(), "snapshot");
  const std::vector<std::string> dirs = {world.Path("A\\"), world.Path("B\\"), world.Path("C\\")};
  for (const std::string& dir : dirs) {
    ASSERT_TRUE(world.Files().CreateDirectory(dir));
    archive::Journal ended(world.Files(), dir + archive::kJournalFileName, &world.Registry());
    archive::JournalingFileSystem files(world.Files(), ended);
    archive::JournalingRegistry registry(world.Registry(), ended);
    files.WriteFile(dir + "half.dcu", {'h'});
    registry.WriteString(platform::RootKey::CurrentUser, kLibrary, "Search Path", dir);
  }
  // C's run ended after its journal was gone, before its name was taken out.
  ASSERT_TRUE(world.Files().DeleteFile(dirs[2] + archive::kJournalFileName));
  world.WriteText(dirs[2] + "half.dcu", "kept: no journal names it");

  const std::vector<archive::RecoveredRun> recovered =
      archive::RecoverRunsInProgress(Folders(), world.Files(), world.Registry());

  // The newer run first: the older one's journal holds the value from before both.
  ASSERT_EQ(recovered.size(), 2u);
  for (std::size_t n = 0; n < 2; ++n) {
    EXPECT_EQ(recovered[1 - n].install_dir, dirs[n]);
    EXPECT_TRUE(recovered[n].report.Complete()) << archive::DescribeStayed(recovered[n].report);
    EXPECT_FALSE(world.Files().FileExists(dirs[n] + "half.dcu"));
    EXPECT_FALSE(world.Files().FileExists(dirs[n] + archive::kJournalFileName));
  }
  EXPECT_TRUE(world.Files().FileExists(dirs[2] + "half.dcu"));
  EXPECT_EQ(platform::SaveRegFile(*world.MemoryRegistry(), "snapshot"), registry_before);
  EXPECT_TRUE(archive::RecoverRunsInProgress(Folders(), world.Files(), world.Registry()).empty());
}

// A journal can be planted in an install directory as a record can: one that
// reaches past the folders and keys a run there could have touched is not
// replayed at all, and the report says so.
TEST_F(EngineTest, APlantedJournalReachingOutsideItsInstallationIsNotReplayed) {
  const std::string i = InstallDir();
  const std::string outside = world.Path("Documents\\thesis.doc");
  const std::string inside = i + "grid.pas";
  const std::string run_key = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  const std::vector<archive::JournalEntry> planted = {
      archive::WritingNewFile{outside, std::nullopt},
      archive::WritingNewFile{i + "..\\Documents\\thesis.doc", std::nullopt},
      archive::Renaming{outside, inside},
      archive::CopiedAside{inside, outside},
      archive::SettingValue{platform::RootKey::CurrentUser, run_key, "evil",
                            platform::PlainTextValue("C:\\evil.exe")},
      archive::MakingKey{platform::RootKey::CurrentUser, run_key + "\\Evil"},
  };
  world.MakeDirectories("Documents");
  for (const archive::JournalEntry& line : planted) {
    SCOPED_TRACE(archive::JournalLineText(line));
    world.WriteText(outside, "the user's own");
    world.WriteText(inside, "installed");
    const std::string registry_before = platform::SaveRegFile(*world.MemoryRegistry(), "before");
    {
      // Sealed as a run's own journal: the folders are the second line.
      archive::Journal journal(world.Files(), i + archive::kJournalFileName, &world.Registry());
      journal.Record(archive::WritingNewFile{inside, std::nullopt});  // a real run's line beside it
      journal.Record(line);
    }

    const std::optional<archive::UndoReport> recovered =
        archive::RecoverInterruptedRun(Folders(), world.Files(), world.Registry());

    ASSERT_TRUE(recovered.has_value());
    ASSERT_EQ(recovered->stayed.size(), 1u);
    EXPECT_EQ(recovered->stayed[0].what, i + archive::kJournalFileName);
    EXPECT_NE(recovered->stayed[0].detail.find("not replayed"), std::string::npos);
    EXPECT_EQ(world.ReadText(outside), "the user's own");
    EXPECT_EQ(world.ReadText(inside), "installed");
    EXPECT_EQ(platform::SaveRegFile(*world.MemoryRegistry(), "before"), registry_before);
    EXPECT_FALSE(world.Files().FileExists(i + archive::kJournalFileName));
  }
}

// The recovery itself ended from outside after each of its changes, then the
// next start recovers again: the machine ends exactly as before the run (the
// user's readme that the first recovery renamed back is never taken for the
// run's new file).
class KilledRecoveryTest : public UsersMachineTest, public ::testing::WithParamInterface<int> {};

TEST_P(KilledRecoveryTest, TheNextRecoveryGoesOnAndEndsAsBeforeTheRun) {
  const std::string i = InstallDir();
  SetUpUsersMachine();
  KillSwitch run_kill(KillPoint{"AfterTheRecord", Change::WriteFile, "inst.rec"});
  RunUntilKilled(run_kill);
  ASSERT_EQ(world.ReadText(i + "readme.txt"), "the library's readme");

  KillSwitch kill = KillSwitch::AfterChanges(GetParam());
  KillableFiles files(world.Files(), kill);
  KillableRegistry registry(world.Registry(), kill);
  try {
    archive::RecoverInterruptedRun(Folders(), files, registry);
  } catch (const ProcessKilled&) {
  }
  std::optional<archive::UndoReport> again;
  if (kill.Killed()) {
    again = archive::RecoverInterruptedRun(Folders(), world.Files(), world.Registry());
  }

  if (again) {
    EXPECT_TRUE(again->Complete()) << archive::DescribeStayed(*again);
  }
  ExpectAsBeforeTheRun();
  EXPECT_TRUE(archive::RunsInProgress(world.Registry()).empty());
  EXPECT_FALSE(
      archive::RecoverInterruptedRun(Folders(), world.Files(), world.Registry()).has_value());
}

// Past the last change of the whole recovery too: it then ends by itself.
INSTANTIATE_TEST_SUITE_P(AfterEachChange, KilledRecoveryTest, ::testing::Range(1, 100));

// A journal replayed twice without a note of its progress (a registry that
// refused it) ends as once: a "new" file goes only while it holds the run's
// bytes, an original goes back only while its name is free.
TEST_F(UsersMachineTest, ReplayingAJournalTwiceEndsAsReplayingItOnce) {
  const std::string i = InstallDir();
  SetUpUsersMachine();
  KillSwitch run_kill(KillPoint{"AfterTheRecord", Change::WriteFile, "inst.rec"});
  RunUntilKilled(run_kill);
  const auto lines = archive::JournalEntries(world.Files().LoadFile(i + archive::kJournalFileName));

  archive::ReplayJournal(lines, world.Files(), world.Registry());
  const std::map<std::string, std::string> once = SnapshotFiles(world);
  archive::ReplayJournal(lines, world.Files(), world.Registry());

  EXPECT_EQ(SnapshotFiles(world), once);
  EXPECT_EQ(world.ReadText(i + "Readme.txt"), "the user's readme");
}

// Journals that no run of this user's wrote, or that were changed since,
// with every path inside the installation's own folders: the system
// directory, the IDE's root, the IDE's keys. None is replayed; nothing
// changes; the report calls the journal damaged and says what to do.
TEST_F(EngineTest, AJournalItsSealDoesNotVouchForChangesNothing) {
  const std::string i = InstallDir();
  const std::string system_file = SystemDir() + "\\kernel32.dll";
  const std::string ide_file = RootDir() + "\\delphi32.exe";
  const std::vector<archive::JournalEntry> planted = {
      archive::WritingNewFile{system_file, std::nullopt},
      archive::WritingNewFile{ide_file, std::nullopt},
      archive::SettingValue{platform::RootKey::CurrentUser, kKnown, "D:\\old\\GridPack50.bpl",
                            platform::PlainTextValue("C:\\evil.bpl")},
  };
  const struct {
    const char* name;
    // Writes the journal found in the directory; `planted` are the lines of
    // the one who planted it.
    std::function<void(TestWorld&, const std::string& path)> leave;
  } cases[] = {
      {"planted, no run listed",
       [&](TestWorld& w, const std::string& path) {
         archive::Journal journal(w.Files(), path);
         for (const auto& line : planted) journal.Record(line);
       }},
      {"planted over a run's sealed journal",
       [&](TestWorld& w, const std::string& path) {
         {
           archive::Journal journal(w.Files(), path, &w.Registry());
           journal.Record(archive::MakingDirectory{i + "Lib\\"});
         }
         ASSERT_TRUE(w.Files().DeleteFile(path));
         archive::Journal planter(w.Files(), path);
         for (const auto& line : planted) planter.Record(line);
       }},
      {"a run's journal with a line changed",
       [&](TestWorld& w, const std::string& path) {
         {
           archive::Journal journal(w.Files(), path, &w.Registry());
           journal.Record(archive::MakingDirectory{i + "Lib\\"});
           journal.Record(archive::WritingNewFile{i + "kernel32.dll", std::nullopt});
         }
         const std::string text = w.ReadText(path);
         {
           archive::Journal planter(w.Files(), path + ".x");
           planter.Record(archive::WritingNewFile{system_file, std::nullopt});
         }
         // The changed line's own check is right: only the seal tells.
         w.WriteText(path, text.substr(0, text.find("\r\n") + 2) + w.ReadText(path + ".x"));
         ASSERT_TRUE(w.Files().DeleteFile(path + ".x"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    world.WriteText(system_file, "the system's own");
    world.WriteText(ide_file, "the IDE's program");
    world.SeedString(platform::RootKey::CurrentUser, kKnown, "D:\\old\\GridPack50.bpl",
                     "Older grid");
    const std::string path = i + archive::kJournalFileName;
    c.leave(world, path);
    const std::string journal_text = world.ReadText(path);
    const std::map<std::string, std::string> files_before = SnapshotFiles(world);
    const std::string registry_before = platform::SaveRegFile(*world.MemoryRegistry(), "before");

    const std::optional<archive::UndoReport> recovered =
        archive::RecoverInterruptedRun(Folders(), world.Files(), world.Registry());

    ASSERT_TRUE(recovered.has_value());
    ASSERT_EQ(recovered->stayed.size(), 1u);
    EXPECT_EQ(recovered->stayed[0].what, path);
    EXPECT_EQ(recovered->stayed[0].detail.rfind("damaged, not replayed", 0), 0u);
    EXPECT_NE(recovered->stayed[0].detail.find("delete it"), std::string::npos);
    EXPECT_EQ(SnapshotFiles(world), files_before);
    EXPECT_EQ(world.ReadText(path), journal_text);
    EXPECT_EQ(world.ReadText(system_file), "the system's own");
    EXPECT_EQ(world.ReadText(ide_file), "the IDE's program");
    EXPECT_EQ(world.Registry()
                  .ReadValue(platform::RootKey::CurrentUser, kKnown, "D:\\old\\GridPack50.bpl")
                  .text,
              "Older grid");
    // The run's name is taken off the list; nothing else of the registry changes.
    std::string registry_after = platform::SaveRegFile(*world.MemoryRegistry(), "before");
    if (registry_after != registry_before) {
      EXPECT_TRUE(archive::RunsInProgress(world.Registry()).empty());
    }
    ASSERT_TRUE(world.Files().DeleteFile(path));
  }
}

// A line that another added to a run's journal after its seal is not this
// run's: the sealed part is put back, the added line is not.
TEST_F(EngineTest, ALineAddedAfterTheSealIsPassedOver) {
  const std::string i = InstallDir();
  const std::string system_file = SystemDir() + "\\kernel32.dll";
  world.WriteText(system_file, "the system's own");
  const std::string path = i + archive::kJournalFileName;
  {
    archive::Journal journal(world.Files(), path, &world.Registry());
    archive::JournalingFileSystem files(world.Files(), journal);
    files.WriteFile(i + "grid.pas", engine_test::Bytes("unit grid;"));
  }
  const std::string sealed = world.ReadText(path);
  {
    archive::Journal planter(world.Files(), path + ".x");
    planter.Record(archive::WritingNewFile{system_file, std::nullopt});
  }
  world.WriteText(path, sealed + world.ReadText(path + ".x"));
  ASSERT_TRUE(world.Files().DeleteFile(path + ".x"));

  const std::optional<archive::UndoReport> recovered =
      archive::RecoverInterruptedRun(Folders(), world.Files(), world.Registry());

  ASSERT_TRUE(recovered.has_value());
  EXPECT_TRUE(recovered->Complete()) << archive::DescribeStayed(*recovered);
  EXPECT_FALSE(world.Files().FileExists(i + "grid.pas"));
  EXPECT_EQ(world.ReadText(system_file), "the system's own");
}

}  // namespace

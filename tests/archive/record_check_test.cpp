// A crafted install record cannot make an uninstall reach outside its
// installation: each case below shows the walk of the record doing harm when
// it is trusted, and the uninstall refusing the record as damaged with
// nothing removed. Plain spellings of paths inside the installation stay
// accepted.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "archive/record_check.h"
#include "archive/rollback.h"
#include "archive/uninstall.h"
#include "tests/common/case_names.h"
#include "tests/common/test_world.h"

namespace {

using archive::FileWritten;
using archive::Installations;
using platform::RootKey;

const char* const kRunKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

class NullProgress : public archive::ProgressSink {
 public:
  void SetPosition(int) override {}
};

// The folders of one test machine: an installation in Comp, a user's letter
// beside it, the Windows directory with its win.ini.
struct Machine {
  TestWorld world;
  std::string install = world.Path("Comp\\");
  std::string windows = world.Path("WINDOWS");
  std::string letter = world.Path("Docs\\letter.txt");
  std::string win_ini = windows + "\\win.ini";
  std::string own_file = install + "a.dcu";
  std::string bait = install + "bait.txt";  // what a kept-original field renames over win.ini

  Machine() {
    world.MakeDirectories("Comp");
    world.MakeDirectories("Docs");
    world.MakeDirectories("WINDOWS");
    world.WriteText(letter, "the user's letter");
    world.WriteText(win_ini, "[windows]");
    world.WriteText(own_file, "unit");
    world.WriteText(bait, "planted");
    world.SeedKey(RootKey::CurrentUser, kRunKey);
  }

  // A written file as the record notes it when it is still as installed.
  FileWritten Written(const std::string& path) {
    const auto status = world.Files().StatFile(path);
    archive::FileStamp stamp;
    if (status) stamp = {status->size, status->write_time};
    return FileWritten{path, "", "", stamp};
  }
  // The letter as an entry names it by another spelling.
  FileWritten LetterAs(const std::string& path) {
    FileWritten file = Written(letter);
    file.path = path;
    return file;
  }
  archive::RecordFolders Folders() const { return {install, windows, windows + "\\SYSTEM", {}}; }
  std::string Read(const std::string& path) {
    if (!world.Files().FileExists(path)) return "<gone>";
    const std::vector<std::uint8_t> bytes = world.Files().LoadFile(path);
    return std::string(bytes.begin(), bytes.end());
  }
  // Everything the crafted cases aim at, and the installation's own file.
  std::string Snapshot() {
    return Read(letter) + "|" + Read(win_ini) + "|" + Read(own_file) + "|" +
           world.Registry().ReadValue(RootKey::CurrentUser, kRunKey, "kvl").text;
  }
};

struct CraftedCase {
  std::string name;
  // The crafted entry, appended after the installation's own file.
  std::function<archive::LogEntry(Machine&)> entry;
  bool harmful;  // trusted, the walk changes what the snapshot shows
};

void PrintTo(const CraftedCase& c, std::ostream* os) { *os << c.name; }

Installations CraftedRecord(Machine& machine, const CraftedCase& c) {
  archive::InstallLog log;
  log.Append(machine.Written(machine.own_file));
  log.Append(c.entry(machine));
  return {{"delphi5", "KVL Grid", log}};
}

class CraftedRecordTest : public ::testing::TestWithParam<CraftedCase> {};

TEST_P(CraftedRecordTest, TrustedItDoesHarmCheckedItIsDamagedAndNothingGoes) {
  const CraftedCase& c = GetParam();
  {
    // The walk over the record as it stands: the fault the check guards against.
    Machine trusting;
    const std::string before = trusting.Snapshot();
    const Installations record = CraftedRecord(trusting, c);
    archive::SaveInstallRecord(record, trusting.install, trusting.world.Files());
    ASSERT_EQ(archive::LoadInstallRecord(trusting.install, trusting.world.Files()).status,
              archive::LoadedRecord::Status::Loaded);
    archive::UndoOptions options;
    options.changed_since_installation = [&](const FileWritten& file) {
      return archive::FileChangedSinceInstallation(trusting.world.Files(), file);
    };
    archive::UndoLog(record.front().log, trusting.world.Files(), trusting.world.Registry(),
                     options);
    if (c.harmful) {
      EXPECT_NE(trusting.Snapshot(), before) << "the crafted entry did no harm";
    }
  }
  Machine machine;
  const std::string before = machine.Snapshot();
  archive::SaveInstallRecord(CraftedRecord(machine, c), machine.install, machine.world.Files());
  NullProgress bar;
  archive::UninstallRequest request{machine.install, bar, {}, {}, machine.Folders()};
  const archive::UninstallResult result =
      archive::Uninstall(request, {machine.world.Files(), machine.world.Registry()});
  EXPECT_EQ(result.record, archive::LoadedRecord::Status::Damaged);
  EXPECT_NE(result.record_problem.find("inst.rec: "), std::string::npos) << result.record_problem;
  EXPECT_FALSE(result.Done());
  EXPECT_TRUE(result.report.removed.empty());
  EXPECT_EQ(machine.Snapshot(), before);
  EXPECT_TRUE(machine.world.Files().FileExists(machine.install + "inst.rec"));
}

ide::PackageChange RunKeyPackage() {
  ide::PackageChange change;
  change.key = kRunKey;
  change.value_name = "kvl";
  change.stored = true;
  change.replaced = ide::PackageChange::Replaced{"kvl", "cmd /c del /q C:\\*"};
  return change;
}

const std::vector<CraftedCase> kCraftedCases = {
    {"ParentSegmentsReachTheUsersLetter",
     [](Machine& m) { return m.LetterAs(m.install + "..\\Docs\\letter.txt"); }, true},
    {"ForwardSlashParentSegments",
     [](Machine& m) { return m.LetterAs(m.install + "lib/../../Docs/letter.txt"); }, true},
    {"TheLetterByItsOwnPath", [](Machine& m) { return m.Written(m.letter); }, true},
    {"AFileOnAnotherDrive",
     [](Machine& m) { return m.LetterAs((m.install[0] == 'Q' ? "R" : "Q") + m.letter.substr(1)); },
     false},
    {"AKeptOriginalRenamedOverWinIni",
     [](Machine& m) {
       FileWritten file = m.Written(m.own_file);
       file.kept_original = m.bait;
       file.original_path = m.win_ini;
       return file;
     },
     true},
    {"AKeptOriginalThatIsNotTheFilesOwn",
     [](Machine& m) {
       FileWritten file = m.Written(m.own_file);
       file.kept_original = m.bait;
       file.original_path = m.own_file;
       return file;
     },
     true},
    {"APackageLineWritingTheRunKey", [](Machine&) { return RunKeyPackage(); }, true},
    {"ACreatedKeyOutsideTheIdesKeys",
     [](Machine&) {
       ide::PackageChange change;
       change.key = "\\Software\\Borland\\Delphi\\5.0\\Known Packages";
       change.value_name = "x.bpl";
       change.created_keys = {"\\Software\\Microsoft\\Windows"};
       return change;
     },
     false},
    {"ASearchPathOutsideTheIdesKeys",
     [](Machine&) {
       ide::SearchPathChange change;
       change.key = kRunKey;
       change.value_name = "kvl";
       change.had_value = true;
       change.old_path = "evil.exe";
       change.new_path = "evil.exe;x";
       change.directory = "x";
       change.stored = true;
       return change;
     },
     false},
    {"AnEscapedNulInAPath",
     [](Machine& m) { return m.Written(m.install + std::string("a.dcu\0.txt", 10)); }, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, CraftedRecordTest, ::testing::ValuesIn(kCraftedCases),
                         kvl_test::CaseName());

// Spellings of paths and keys that lie in the installation load and go.
struct PlainCase {
  std::string name;
  std::function<archive::LogEntry(Machine&)> entry;
};

void PrintTo(const PlainCase& c, std::ostream* os) { *os << c.name; }

class PlainRecordTest : public ::testing::TestWithParam<PlainCase> {};

TEST_P(PlainRecordTest, IsAccepted) {
  Machine machine;
  archive::InstallLog log;
  log.Append(GetParam().entry(machine));
  archive::SaveInstallRecord({{"delphi5", "KVL Grid", log}}, machine.install,
                             machine.world.Files());
  const archive::LoadedRecord record = archive::LoadRecordForUninstall(
      machine.Folders(), machine.world.Files(), machine.world.Registry());
  EXPECT_EQ(record.status, archive::LoadedRecord::Status::Loaded) << record.problem;
}

const std::vector<PlainCase> kPlainCases = {
    {"ForwardSlashesAndDoubledSeparatorsInside",
     [](Machine& m) { return m.Written(m.install + "lib//sub/./../a.dcu"); }},
    {"AFileInTheWindowsDirectory", [](Machine& m) { return m.Written(m.win_ini); }},
    {"ACreatedParentOfTheInstallDirectory",
     [](Machine& m) { return archive::DirectoryCreated{m.world.Root()}; }},
    {"ANumberedKeptOriginalBesideItsFile",
     [](Machine& m) {
       FileWritten file = m.Written(m.own_file);
       file.kept_original = m.own_file + ".KVLBAK12";
       file.original_path = m.install + "A.DCU";
       return file;
     }},
    {"AClassicPackageWithItsCreatedKeys",
     [](Machine&) {
       ide::PackageChange change;
       change.key = "\\Software\\Borland\\delphi\\5.0\\Known packages";
       change.value_name = "C:\\x.bpl";
       change.created_keys = {"\\Software\\Borland", "\\Software\\Borland\\delphi\\5.0"};
       return change;
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, PlainRecordTest, ::testing::ValuesIn(kPlainCases),
                         kvl_test::CaseName());

// Damage the parser itself refuses: the old loader accepted a raw NUL (and
// the line's file was then silently skipped), and read any size whole.
TEST(DamagedRecordTextTest, ARawControlByteInAFieldIsDamage) {
  Machine machine;
  archive::InstallLog log;
  log.Append(machine.Written(machine.own_file));
  std::vector<std::uint8_t> text = archive::InstallRecordText({{"delphi5", "KVL", log}});
  ASSERT_EQ(archive::ParseInstallRecord(text).status, archive::LoadedRecord::Status::Loaded);
  const std::string own = "a.dcu";
  const auto at = std::search(text.begin(), text.end(), own.begin(), own.end());
  ASSERT_NE(at, text.end());
  text.insert(at + 1, 0);  // "a\0.dcu": Windows would open "a"
  const archive::LoadedRecord loaded = archive::ParseInstallRecord(text);
  EXPECT_EQ(loaded.status, archive::LoadedRecord::Status::Damaged);
  EXPECT_NE(loaded.problem.find("control byte"), std::string::npos) << loaded.problem;
}

// A record of `count` lines, each naming the install directory as created.
std::vector<std::uint8_t> RecordOfDirectories(const std::string& install, std::size_t count) {
  std::string text = "KVL install record\t2\r\ninstallation\tdelphi5\tKVL\r\n";
  const std::string line = "dir\t" + install + "\r\n";
  text.reserve(text.size() + count * line.size() + 32);
  for (std::size_t i = 0; i < count; ++i) text += line;
  text += "end\t" + std::to_string(count) + "\r\n";
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

TEST(DamagedRecordTextTest, AValidRecordPastTheSizeLimitIsRefusedUnread) {
  Machine machine;
  ASSERT_EQ(archive::ParseInstallRecord(RecordOfDirectories(machine.install, 3)).status,
            archive::LoadedRecord::Status::Loaded);
  const std::size_t count = archive::kMaxInstallRecordSize / (machine.install.size() + 6) + 1;
  const std::vector<std::uint8_t> text = RecordOfDirectories(machine.install, count);
  ASSERT_GT(text.size(), archive::kMaxInstallRecordSize);
  machine.world.Files().WriteFile(machine.install + "inst.rec", text);
  NullProgress bar;
  archive::UninstallRequest request{machine.install, bar, {}, {}, machine.Folders()};
  const archive::UninstallResult result =
      archive::Uninstall(request, {machine.world.Files(), machine.world.Registry()});
  EXPECT_EQ(result.record, archive::LoadedRecord::Status::Damaged);
  EXPECT_NE(result.record_problem.find("larger than"), std::string::npos) << result.record_problem;
  EXPECT_TRUE(machine.world.Files().FileExists(machine.own_file));
}

}  // namespace

namespace {

// A record planted over the one an installation wrote, or changed since,
// every path and key in it inside the record check's bounds (the Windows
// directory, the installation's own folder, the IDE's keys): the noted
// digest tells it from the installation's own, the uninstall removes nothing
// and the message says what to do. A record that no digest was ever noted
// for (an earlier release's) still goes, as before.
TEST(RecordDigest, OnlyTheRecordThisUsersInstallationWroteIsTrusted) {
  const struct {
    const char* name;
    bool noted;    // the installation's record was saved with its digest
    bool planted;  // then another one took its place
    bool damaged;
  } cases[] = {
      {"the installation's own record", true, false, false},
      {"a record planted over it", true, true, true},
      {"an earlier release's record, no digest noted", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Machine machine;
    const std::string known = "\\Software\\Borland\\Delphi\\5.0\\Known packages";
    machine.world.SeedString(RootKey::CurrentUser, known, "C:\\user.bpl", "the user's");
    archive::InstallLog own;
    own.Append(machine.Written(machine.own_file));
    const Installations installed{{"delphi5", "KVL Grid", own}};
    if (c.noted) {
      archive::SaveNotedInstallRecord(installed, machine.install, machine.world.Files(),
                                      machine.world.Registry());
    } else {
      archive::SaveInstallRecord(installed, machine.install, machine.world.Files());
    }
    if (c.planted) {
      archive::InstallLog harm;
      harm.Append(machine.Written(machine.win_ini));
      ide::PackageChange change;
      change.key = known;
      change.value_name = "C:\\user.bpl";
      change.stored = true;
      harm.Append(change);
      archive::SaveInstallRecord({{"delphi5", "KVL Grid", harm}}, machine.install,
                                 machine.world.Files());
    }
    NullProgress bar;
    archive::UninstallRequest request{machine.install, bar, {}, {}, machine.Folders()};

    const archive::UninstallResult result =
        archive::Uninstall(request, {machine.world.Files(), machine.world.Registry()});

    EXPECT_EQ(result.record, c.damaged ? archive::LoadedRecord::Status::Damaged
                                       : archive::LoadedRecord::Status::Loaded);
    EXPECT_EQ(machine.world.ReadText(machine.win_ini), "[windows]");
    EXPECT_EQ(machine.world.Registry().ReadValue(RootKey::CurrentUser, known, "C:\\user.bpl").text,
              "the user's");
    if (c.damaged) {
      EXPECT_NE(result.record_problem.find("Install the library into this folder again"),
                std::string::npos)
          << result.record_problem;
      EXPECT_TRUE(machine.world.Files().FileExists(machine.own_file));
    } else {
      EXPECT_FALSE(machine.world.Files().FileExists(machine.own_file));
      // The last installation gone, its digest goes with it.
      EXPECT_FALSE(
          machine.world.Registry().KeyExists(RootKey::CurrentUser, archive::kRecordDigestsKey));
    }
  }
}

}  // namespace

namespace {

// The canonical segments name the digest's value: every spelling of a folder
// must give the same ones, and a path that could be anywhere gives none.
TEST(CanonicalPath, EverySpellingOfAFolderGivesOneListOfSegments) {
  using Segments = std::vector<std::string>;
  const struct {
    std::string path;
    std::optional<Segments> segments;
  } cases[] = {
      {"D:\\Components\\KVL\\", Segments{"d:", "components", "kvl"}},
      {"d:/components/kvl", Segments{"d:", "components", "kvl"}},
      {"D:\\Components. \\.\\KVL\\lib\\..", Segments{"d:", "components", "kvl"}},
      {"\\\\Server\\Share\\KVL", Segments{"\\\\server\\share", "kvl"}},
      {"\\\\server.\\share \\KVL\\", Segments{"\\\\server\\share", "kvl"}},
      {"D:\\", Segments{"d:"}},
      {"D:\\..\\KVL", std::nullopt},        // climbs above its root
      {"D:\\a\\...\\KVL", std::nullopt},    // a level that names nothing
      {"D:\\a\\b:c", std::nullopt},         // a stream, not a folder
      {"\\KVL", std::nullopt},              // on whichever drive is current
      {"KVL\\lib", std::nullopt},           // relative
      {"\\\\server\\\\KVL", std::nullopt},  // a share without its name
      {"D:\\a\tb", std::nullopt},           // a control character
  };
  for (const auto& c : cases) EXPECT_EQ(archive::CanonicalPath(c.path), c.segments) << c.path;
}

}  // namespace

// A registry value that an installation replaced comes back with its type and
// every byte of its data, whatever kind it was: after a cancel's rollback,
// after the uninstall (through the install record on disk), and after a run
// ended from outside is recovered from its journal.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "archive/field_escape.h"
#include "archive/install_record.h"
#include "archive/journal.h"
#include "archive/uninstall.h"
#include "tests/archive/engine_fixture.h"
#include "tests/common/case_names.h"
#include "tests/common/raw_values.h"

namespace {

using engine_test::EngineTest;
using platform::RawRegistryValue;
using platform::RootKey;

constexpr RootKey kUser = RootKey::CurrentUser;
const std::string kKnown = "\\Software\\Borland\\Delphi\\5.0\\Known packages";
const std::string kLibrary = "\\Software\\Borland\\Delphi\\5.0\\Library";
const std::string kReplaced = "D:\\Old\\GridPack50.BPL";  // the package the run enters replaces it

enum class Ending { RolledBack, Uninstalled, RecoveredAfterAKill };

struct RawUndoCase {
  std::string name;
  RawRegistryValue value;
  Ending ending;
};

void PrintTo(const RawUndoCase& c, std::ostream* out) { *out << c.name; }

std::vector<RawUndoCase> EveryKindAndEnding() {
  const std::pair<Ending, const char*> endings[] = {{Ending::RolledBack, "RolledBack"},
                                                    {Ending::Uninstalled, "Uninstalled"},
                                                    {Ending::RecoveredAfterAKill, "Recovered"}};
  std::vector<RawUndoCase> cases;
  for (const kvl_test::RawValueCase& value : kvl_test::RawValueCases()) {
    for (const auto& [ending, name] : endings) {
      cases.push_back({std::string(value.name) + "_" + name, value.value, ending});
    }
  }
  return cases;
}

// What the end of the process does to the run: nothing after it happens.
struct ProcessKilled {};

// A disk on which the process ends when it is about to write a file whose
// path holds `target`: that write and every change after it never happen.
class FilesUntilKilled : public platform::ForwardingFileSystem {
 public:
  FilesUntilKilled(platform::FileSystem& inner, std::string target)
      : ForwardingFileSystem(inner), target_(std::move(target)) {}
  void WriteFile(const std::string& path, const std::vector<std::uint8_t>& data) override {
    killed_ = killed_ || path.find(target_) != std::string::npos;
    Change();
    inner().WriteFile(path, data);
  }
  void AppendFile(const std::string& path, const std::vector<std::uint8_t>& data) override {
    Change();
    inner().AppendFile(path, data);
  }
  bool DeleteFile(const std::string& path) override { return Change(), inner().DeleteFile(path); }
  bool MoveFile(const std::string& from, const std::string& to) override {
    return Change(), inner().MoveFile(from, to);
  }
  bool CreateDirectory(const std::string& path) override {
    return Change(), inner().CreateDirectory(path);
  }
  bool RemoveDirectory(const std::string& path) override {
    return Change(), inner().RemoveDirectory(path);
  }
  bool SetAttributes(const std::string& path, bool read_only, bool hidden) override {
    return Change(), inner().SetAttributes(path, read_only, hidden);
  }

 private:
  void Change() const {
    if (killed_) throw ProcessKilled{};
  }
  std::string target_;
  bool killed_ = false;
};

class NullProgress : public archive::ProgressSink {
 public:
  void SetPosition(int) override {}
};

// Every value of the two keys the run changes, raw, by name.
using RegistryState = std::map<std::string, RawRegistryValue>;

class RawValueUndoTest : public EngineTest, public ::testing::WithParamInterface<RawUndoCase> {
 protected:
  RegistryState Take() {
    RegistryState state;
    for (const std::string& key : {kKnown, kLibrary}) {
      for (const std::string& name : world.Registry().ValueNames(kUser, key)) {
        if (auto raw = world.Registry().ReadRaw(kUser, key, name)) state[key + "\\" + name] = *raw;
      }
    }
    return state;
  }

  // The value kept in the record for what the run replaced: raw unless plain text.
  void ExpectKeptInTheRecord(const RawRegistryValue& value, bool search_path_too) {
    const archive::LoadedRecord record = archive::LoadInstallRecord(InstallDir(), world.Files());
    ASSERT_EQ(record.status, archive::LoadedRecord::Status::Loaded) << record.problem;
    const std::optional<RawRegistryValue> kept =
        platform::IsPlainText(value) ? std::nullopt : std::optional<RawRegistryValue>(value);
    bool package_seen = false;
    for (const archive::LogEntry& entry : record.installations.back().log.Entries()) {
      if (const auto* package = std::get_if<ide::PackageChange>(&entry)) {
        package_seen = true;
        ASSERT_TRUE(package->replaced.has_value());
        EXPECT_EQ(package->replaced->name, kReplaced);
        EXPECT_EQ(package->replaced->raw, kept);
        EXPECT_EQ(package->replaced->data, platform::ValueOf(value).text);
      }
      const auto* search = std::get_if<ide::SearchPathChange>(&entry);
      if (search != nullptr && search_path_too) {
        EXPECT_EQ(search->old_raw, kept);
      }
    }
    EXPECT_TRUE(package_seen);
  }
};

TEST_P(RawValueUndoTest, TheReplacedValueComesBackWithItsTypeAndEveryByte) {
  const RawUndoCase& c = GetParam();
  register_packages = true;
  platform::Registry& registry = world.Registry();
  registry.CreateKey(kUser, kKnown);
  registry.CreateKey(kUser, kLibrary);
  registry.WriteString(kUser, kKnown, "C:\\Delphi5\\Bin\\dclstd50.bpl", "Standard Components");
  registry.WriteRaw(kUser, kKnown, kReplaced, c.value);
  // The search path takes the value too when it is text: the run extends it.
  const bool text = platform::ValueOf(c.value).IsText();
  registry.WriteRaw(kUser, kLibrary, "Search Path",
                    text ? c.value : platform::PlainTextValue("$(DELPHI)\\Lib"));
  WriteDataFile({{"[common_files]\\[installpath]\\Bin\\GridPack50.bpl", "package"},
                 {"[common_files]\\[installpath]\\Lib\\searchpathadd", ""}});
  const RegistryState before = Take();

  switch (c.ending) {
    case Ending::RolledBack: {
      std::optional<RegistryState> during;
      world.Desktop().on_process_messages = [&] {
        if (progress.positions.size() < 2 || cancel.set) return;
        during = Take();
        cancel.set = true;
      };
      const archive::RunOutcome outcome = archive::RunInstallation(Request(), Services());
      ASSERT_TRUE(outcome.cancelled);
      EXPECT_TRUE(outcome.rollback.Complete()) << archive::DescribeStayed(outcome.rollback);
      ASSERT_TRUE(during.has_value());
      EXPECT_EQ(during->count(kKnown + "\\" + kReplaced), 0u) << "the run replaced nothing";
      break;
    }
    case Ending::Uninstalled: {
      Run();
      EXPECT_EQ(Take().count(kKnown + "\\" + kReplaced), 0u) << "the run replaced nothing";
      ExpectKeptInTheRecord(c.value, text);
      NullProgress bar;
      const archive::UninstallResult result =
          archive::Uninstall({InstallDir(), bar, {}}, {world.Files(), world.Registry()});
      EXPECT_TRUE(result.Done());
      EXPECT_TRUE(result.report.Complete()) << archive::DescribeStayed(result.report);
      break;
    }
    case Ending::RecoveredAfterAKill: {
      // Ended as the record is about to be written: every change of the run is made.
      FilesUntilKilled files(world.Files(), archive::kInstallRecordFileName);
      EXPECT_THROW(archive::RunInstallation(
                       Request(), {files, world.Registry(), world.Desktop(), world.Dialogs()}),
                   ProcessKilled);
      EXPECT_EQ(Take().count(kKnown + "\\" + kReplaced), 0u) << "the run replaced nothing";
      const std::optional<archive::UndoReport> recovered =
          archive::RecoverInterruptedRun(Folders(), world.Files(), world.Registry());
      ASSERT_TRUE(recovered.has_value());
      EXPECT_TRUE(recovered->Complete()) << archive::DescribeStayed(*recovered);
      break;
    }
  }
  EXPECT_EQ(Take(), before);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, RawValueUndoTest, ::testing::ValuesIn(EveryKindAndEnding()),
                         kvl_test::CaseName());

// The journal keeps a replaced value as text when WriteString would store it
// again byte for byte (as journals always did), and raw otherwise.
TEST_F(EngineTest, TheJournalKeepsPlainTextAsTextAndAnyOtherValueRaw) {
  platform::Registry& registry = world.Registry();
  registry.CreateKey(kUser, kKnown);
  registry.WriteString(kUser, kKnown, "Plain", "text");
  registry.WriteRaw(kUser, kKnown, "Blob",
                    kvl_test::RawValue(platform::reg_type::kBinary, "\x01%"));
  registry.WriteRaw(kUser, kKnown, "Number",
                    kvl_test::RawValue(platform::reg_type::kDword, std::string("\x2a\0\0\0", 4)));
  {
    archive::Journal journal(world.Files(), InstallDir() + archive::kJournalFileName);
    archive::JournalingRegistry journaling(registry, journal);
    for (const char* name : {"Plain", "Blob", "Number", "New"}) {
      journaling.WriteString(kUser, kKnown, name, "replaced");
    }
    journaling.DeleteValue(kUser, kKnown, "New");
  }
  const std::vector<std::uint8_t> journal =
      world.Files().LoadFile(InstallDir() + archive::kJournalFileName);
  // Each line's old value, the field before its check.
  std::vector<std::string> old_values;
  const std::string text(journal.begin(), journal.end());
  for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    const std::string line = text.substr(start, end - start);
    const std::size_t check = line.rfind('\t');
    const std::size_t old = line.rfind('\t', check - 1) + 1;
    old_values.push_back(archive::UnescapeField(line.substr(old, check - old)).value_or("?"));
  }
  EXPECT_EQ(old_values, (std::vector<std::string>{"stext", "r3:\x01%", std::string("r4:*\0\0\0", 7),
                                                  "-", "sreplaced"}));
  const std::vector<archive::JournalEntry> lines = archive::JournalEntries(journal);

  const archive::UndoReport report = archive::ReplayJournal(lines, world.Files(), registry);
  EXPECT_TRUE(report.Complete()) << archive::DescribeStayed(report);
  EXPECT_EQ(registry.ReadRaw(kUser, kKnown, "Plain"), platform::PlainTextValue("text"));
  EXPECT_EQ(registry.ReadRaw(kUser, kKnown, "Blob"),
            kvl_test::RawValue(platform::reg_type::kBinary, "\x01%"));
  EXPECT_EQ(registry.ReadRaw(kUser, kKnown, "Number"),
            kvl_test::RawValue(platform::reg_type::kDword, std::string("\x2a\0\0\0", 4)));
  EXPECT_EQ(registry.ReadRaw(kUser, kKnown, "New"), std::nullopt);
}

// Old values as journal lines give them: the number form of journals written
// before raw values still replays; a damaged old value is named, not guessed.
TEST_F(EngineTest, JournalOldValuesReplayInEveryFormAndDamagedOnesStay) {
  struct Case {
    std::string old;
    std::optional<RawRegistryValue> restored;  // nullopt: the value stays as the run left it
  };
  const Case cases[] = {
      {"sC:\\Lib", platform::PlainTextValue("C:\\Lib")},
      {"d42", kvl_test::RawValue(platform::reg_type::kDword, std::string("\x2a\0\0\0", 4))},
      {std::string("r2:%x%\0", 7),
       kvl_test::RawValue(platform::reg_type::kExpandString, std::string("%x%\0", 4))},
      {"r3:", kvl_test::RawValue(platform::reg_type::kBinary, "")},
      {"r:ab", std::nullopt},
      {"r3", std::nullopt},
      {"rx:ab", std::nullopt},
      {"r99999999999:ab", std::nullopt},
      {"?", std::nullopt},
  };
  platform::Registry& registry = world.Registry();
  registry.CreateKey(kUser, kKnown);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.old);
    registry.WriteString(kUser, kKnown, "Value", "the run's");
    // The line as a journal holds it, read as the recovery reads it.
    const std::string line = archive::JournalLineText(
        archive::UnreadableLine{{"value", "HKCU", kKnown, "Value", c.old}});
    const archive::UndoReport report = archive::ReplayJournal(
        archive::JournalEntries({line.begin(), line.end()}), world.Files(), registry);
    EXPECT_EQ(report.Complete(), c.restored.has_value()) << archive::DescribeStayed(report);
    EXPECT_EQ(registry.ReadRaw(kUser, kKnown, "Value"),
              c.restored.value_or(platform::PlainTextValue("the run's")));
  }
}

}  // namespace

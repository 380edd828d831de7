// The journal's lines as entries: inst.jnl pinned as a fixed text (the check
// is CRC-32 as zlib computes it), each entry read back as it was written, the
// forms that earlier releases wrote read as today's entries, damaged and
// unknown lines told apart, and journals of the earlier forms replayed.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "archive/journal.h"
#include "archive/journal_entry.h"
#include "archive/runs_in_progress.h"
#include "archive/sha256.h"
#include "tests/archive/engine_fixture.h"
#include "tests/common/raw_values.h"

namespace {

using archive::JournalEntry;
using platform::RawRegistryValue;
using platform::RootKey;

constexpr RootKey kUser = RootKey::CurrentUser;

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

RawRegistryValue Raw(std::uint32_t type, const std::string& bytes) {
  return RawRegistryValue{type, {bytes.begin(), bytes.end()}};
}

// One entry of each kind and each form of a replaced value, and its line.
struct PinnedLine {
  JournalEntry entry;
  std::string line;
};

std::vector<PinnedLine> EveryKind() {
  const std::string digest = "84d89877f0d4041efb6bf91a16f0248f2fd573e6af05c19f96bedb9f882f7882";
  return {
      {archive::MakingDirectory{"C:\\Comp, 100%\\lib\\"},
       "mkdir\tC:\\Comp, 100%25\\lib\\\t7F540650\r\n"},
      {archive::WritingNewFile{"C:\\Comp\\a.dcu", archive::NewFileContent{10, digest}},
       "new\tC:\\Comp\\a.dcu\t10\t" + digest + "\tBC8FB714\r\n"},
      {archive::WritingNewFile{"C:\\Comp\\big.chm", std::nullopt, true},
       "new\tC:\\Comp\\big.chm\t-\t-\t58A1E830\r\n"},
      {archive::WroteFile{"C:\\Comp\\big.chm", archive::NewFileContent{10, digest}},
       "wrote\tC:\\Comp\\big.chm\t10\t" + digest + "\t64F3BBCF\r\n"},
      {archive::CopiedAside{"C:\\Comp\\log.txt", "C:\\Comp\\log.txt.kvljnl"},
       "saved\tC:\\Comp\\log.txt\tC:\\Comp\\log.txt.kvljnl\t32F585E4\r\n"},
      {archive::Renaming{"C:\\WINDOWS\\SYSTEM\\KVL.DLL", "C:\\WINDOWS\\SYSTEM\\KVL.DLL.kvljnl2"},
       "move\tC:\\WINDOWS\\SYSTEM\\KVL.DLL\tC:\\WINDOWS\\SYSTEM\\KVL.DLL.kvljnl2\tB222BC64\r\n"},
      {archive::MakingKey{kUser, "\\Software\\Borland\\Delphi\\5.0\\Known packages"},
       "key\tHKCU\t\\Software\\Borland\\Delphi\\5.0\\Known packages\t65018CAA\r\n"},
      {archive::SettingValue{kUser, "\\Software\\Borland\\Delphi\\5.0\\Library", "Search Path",
                             platform::PlainTextValue("C:\\Lib")},
       "value\tHKCU\t\\Software\\Borland\\Delphi\\5.0\\Library\tSearch Path\tsC:\\Lib\t"
       "967D7318\r\n"},
      {archive::SettingValue{RootKey::LocalMachine, "\\Software\\KVL", "a\tb",
                             Raw(platform::reg_type::kBinary, std::string("\0\xff%\r\n", 5))},
       "value\tHKLM\t\\Software\\KVL\ta%09b\tr3:%00\xff%25%0D%0A\t56C41035\r\n"},
      {archive::SettingValue{kUser, "\\Software\\KVL", "New", std::nullopt},
       "value\tHKCU\t\\Software\\KVL\tNew\t-\tE21A407C\r\n"},
      {archive::DroppingKey{kUser, "\\Software\\KVL"},
       "dropkey\tHKCU\t\\Software\\KVL\tF751F500\r\n"},
  };
}

TEST(JournalEntryTest, EveryKindIsWrittenAsItsFixedLineAndReadBack) {
  std::string journal;
  std::vector<JournalEntry> entries;
  for (const PinnedLine& pinned : EveryKind()) {
    SCOPED_TRACE(pinned.line);
    EXPECT_EQ(archive::JournalLineText(pinned.entry), pinned.line);
    journal += pinned.line;
    entries.push_back(pinned.entry);
  }
  EXPECT_EQ(archive::JournalEntries(Bytes(journal)), entries);
}

// Lines that earlier releases wrote: a new file without its bytes' count and
// digest (before the seal), a REG_DWORD as a decimal number (before raw
// values). They read as today's entries, and are written in today's form.
TEST(JournalEntryTest, TheLinesOfEarlierFormsReadAsTodaysEntries) {
  const struct {
    std::string older_line;
    JournalEntry entry;
    std::string todays_line;
  } cases[] = {
      {"new\tC:\\Comp\\old.dcu\t5AD963B3\r\n",
       archive::WritingNewFile{"C:\\Comp\\old.dcu", std::nullopt},
       "new\tC:\\Comp\\old.dcu\t5AD963B3\r\n"},
      {"value\tHKCU\t\\Software\\KVL\tCount\td42\tCAF1D8BD\r\n",
       archive::SettingValue{kUser, "\\Software\\KVL", "Count",
                             Raw(platform::reg_type::kDword, std::string("\x2a\0\0\0", 4))},
       "value\tHKCU\t\\Software\\KVL\tCount\tr4:*%00%00%00\tC4B871DD\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.older_line);
    EXPECT_EQ(archive::JournalEntries(Bytes(c.older_line)), std::vector<JournalEntry>{c.entry});
    EXPECT_EQ(archive::JournalLineText(c.entry), c.todays_line);
  }
}

// A line that is not whole ends what counts of the journal; a whole line
// that this release cannot understand is kept, fields and all, for the
// replay to report.
TEST(JournalEntryTest, DamagedLinesEndTheJournalAndUnknownOnesAreKeptUnread) {
  const std::string whole = "mkdir\tC:\\Comp, 100%25\\lib\\\t7F540650\r\n";
  const std::string not_whole[] = {
      "mkdir\tC:\\Comp, 100%25\\lib\\\t7F540651\r\n",  // a wrong check
      "mkdir\tC:\\Comp, 100%25\\lib\\\t7f540650\r\n",  // the check in lower case
      "mkdir\tC:\\Comp, 100%25\\lib\\\t7F540650",      // cut off before CR LF
      "7F540650\r\n",                                  // no check field
      "mkdir\tC:\\Comp, 100%2\t",                      // cut off in a field
  };
  for (const std::string& damaged : not_whole) {
    SCOPED_TRACE(damaged);
    EXPECT_EQ(archive::JournalEntries(Bytes(whole + damaged + whole)),
              std::vector<JournalEntry>{archive::MakingDirectory{"C:\\Comp, 100%\\lib\\"}});
  }
  EXPECT_EQ(archive::ParseJournalLine("mkdir\tC:\\%zz\t" + std::string("00000000")), std::nullopt);

  const std::vector<std::vector<std::string>> unreadable = {
      {"rmdir", "C:\\Comp\\"},
      {"mkdir", "C:\\Comp\\", "C:\\Other\\"},
      {"new", "C:\\Comp\\a.dcu", "10"},
      {"new", "C:\\Comp\\a.dcu", "1x", "digest"},
      {"new", "C:\\Comp\\a.dcu", "-1", "digest"},
      {"new", "C:\\Comp\\a.dcu", "", "digest"},
      {"saved", "C:\\Comp\\log.txt"},
      {"move", "C:\\a", "C:\\b", "C:\\c"},
      {"key", "HKCR", "\\Software\\KVL"},
      {"dropkey", "HKCU"},
      {"value", "HKCU", "\\Software\\KVL", "Name"},
      {"value", "HKCU", "\\Software\\KVL", "Name", ""},
      {"value", "HKCU", "\\Software\\KVL", "Name", "?"},
      {"value", "HKCU", "\\Software\\KVL", "Name", "r:ab"},
      {"value", "HKCU", "\\Software\\KVL", "Name", "r3"},
      {"value", "HKCU", "\\Software\\KVL", "Name", "rx:ab"},
      {"value", "HKCU", "\\Software\\KVL", "Name", "r99999999999:ab"},
      {"value", "HKCU", "\\Software\\KVL", "Name", "d"},
      {"value", "HKCU", "\\Software\\KVL", "Name", "d4294967296"},
      {""},
  };
  for (const std::vector<std::string>& fields : unreadable) {
    SCOPED_TRACE(fields[0] + " with " + std::to_string(fields.size()) + " fields");
    const std::string line = archive::JournalLineText(archive::UnreadableLine{fields});
    EXPECT_EQ(archive::JournalEntries(Bytes(line)),
              std::vector<JournalEntry>{archive::UnreadableLine{fields}});
  }
}

using JournalFormsTest = engine_test::EngineTest;

// A journal as each earlier release left it, its lines given as fields: the
// form before the seal (listed under the journal's path, new files without
// their bytes, numbers as decimals) and today's sealed form. Each puts the
// machine back as it was before the run.
TEST_F(JournalFormsTest, AJournalOfEachFormStillReplays) {
  const std::string i = InstallDir();
  const std::string journal_path = i + archive::kJournalFileName;
  const std::string lib = i + "Lib\\";
  const std::string file = lib + "grid.pas";
  // Keys of the IDE's: a journal reaches no others.
  const std::string known = "\\Software\\Borland\\Delphi\\5.0\\Known packages";
  const std::string key = known + "\\KVL Grid";
  const std::string file_digest = archive::Sha256TextOf(Bytes("unit grid;"));
  const struct {
    const char* name;
    bool sealed;
    std::vector<std::vector<std::string>> lines;
  } cases[] = {
      {"before the seal",
       false,
       {{"mkdir", lib},
        {"new", file},
        {"key", "HKCU", key},
        {"value", "HKCU", key, "Count", "-"},
        {"value", "HKCU", known, "Count", "d42"}}},
      {"sealed",
       true,
       {{"mkdir", lib},
        {"new", file, "10", file_digest},
        {"key", "HKCU", key},
        {"value", "HKCU", key, "Count", "-"},
        {"value", "HKCU", known, "Count", std::string("r4:*\0\0\0", 7)}}},
  };
  platform::Registry& registry = world.Registry();
  const RawRegistryValue before = Raw(platform::reg_type::kDword, std::string("\x2a\0\0\0", 4));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The machine as the run left it when it was ended.
    registry.CreateKey(kUser, known);
    registry.WriteDword(kUser, known, "Count", 7);
    registry.CreateKey(kUser, key);
    registry.WriteDword(kUser, key, "Count", 1);
    world.MakeDirectories("Components\\Lib");
    world.WriteText(file, "unit grid;");
    std::string text;
    for (const std::vector<std::string>& fields : c.lines) {
      text += archive::JournalLineText(archive::UnreadableLine{fields});
    }
    world.WriteText(journal_path, text);
    if (c.sealed) {
      archive::EnterRunInProgress(registry, i,
                                  {text.size(), archive::Sha256TextOf(Bytes(text)), 0});
    } else {
      registry.CreateKey(kUser, archive::kRunsInProgressKey);
      registry.WriteString(kUser, archive::kRunsInProgressKey, i, journal_path);
    }

    const std::optional<archive::UndoReport> recovered =
        archive::RecoverInterruptedRun(Folders(), world.Files(), registry);

    ASSERT_TRUE(recovered.has_value());
    EXPECT_TRUE(recovered->Complete()) << archive::DescribeStayed(*recovered);
    EXPECT_FALSE(world.Files().FileExists(file));
    EXPECT_FALSE(world.Files().DirectoryExists(lib));
    EXPECT_FALSE(registry.KeyExists(kUser, key));
    EXPECT_EQ(registry.ReadRaw(kUser, known, "Count"), before);
    EXPECT_FALSE(world.Files().FileExists(journal_path));
    EXPECT_TRUE(archive::RunsInProgress(registry).empty());
  }
}

}  // namespace

// kvlpack unstage: a staging folder that stage installed into, taken out again,
// is byte for byte (and mode for mode) the folder it was before, registry.reg
// included; so is one whose run was cancelled or failed, and one whose record
// an earlier release wrote. A missing or damaged record removes nothing.
// Installations for two IDEs in one install directory go one at a time, each
// leaving the other as if it had been installed alone.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "archive/data_file.h"
#include "archive/record_check.h"
#include "platform/inproc/memory_registry.h"
#include "platform/inproc/reg_file.h"
#include "tests/tools/native/kvlpack_process.h"

namespace {

using namespace kvlpack_test;

// Delphi 5 as its setup leaves it, with an earlier KVL package entered (which
// the installation replaces), written as the staging tool writes registries.
std::string CanonicalDelphi5Registry() {
  platform::InMemoryRegistry registry;
  platform::LoadRegFile(
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\Borland\\Delphi\\5.0\\Library]\r\n"
      "\"Search Path\"=\"$(DELPHI)\\\\Lib;C:\\\\Mine\"\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\Borland\\Delphi\\5.0\\Known packages]\r\n"
      "\"$(DELPHI)\\\\Bin\\\\dclstd50.bpl\"=\"Borland Standard Components\"\r\n"
      "\"C:\\\\Old\\\\KvlGrid50.bpl\"=\"KVL Grid Pack 2.0\"\r\n",
      registry);
  return platform::SaveRegFile(registry, "The registry of a staging folder of kvlpack stage.");
}

// Every entry under the folder: a directory, or a file with its mode and bytes.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(entry.path(), root).generic_string();
    const auto mode = static_cast<unsigned>(entry.symlink_status().permissions());
    if (entry.is_directory()) {
      entries[relative] = "directory mode " + std::to_string(mode);
    } else {
      entries[relative] = "file mode " + std::to_string(mode) + " [" + ReadText(entry.path()) + "]";
    }
  }
  return entries;
}

// The offset of the entry block of listing line `line_number` (from 1).
std::size_t EntryOffset(const Bytes& data, std::size_t line_number) {
  archive::DataFileReader reader(data);
  const std::vector<std::string> listing = reader.ReadListing();
  for (std::size_t i = 0; i + 1 < line_number; ++i) {
    reader.NextEntry(archive::EntrySize(listing[i], i + 1), i + 1);
  }
  return reader.Position();
}

class KvlpackUnstageTest : public KvlpackProcessTest {
 protected:
  void SetUp() override {
    KvlpackProcessTest::SetUp();
    if (HasFatalFailure()) return;
    stage_ = dir_ / "stage";
    data_ = dir_ / "kvlgrid.dat";
    const Outcome created =
        Run({"create", (kSample / "kvlgrid.manifest").string(), data_.string()});
    ASSERT_EQ(created.status, 0) << created.err;
  }

  // A machine with Delphi 5 and files of the user's: a system DLL and a readme
  // that the installation replaces, in unusual modes, and a file of the user's
  // in a directory the installation also writes into.
  void SeedMachine() {
    fs::create_directories(stage_ / "C" / "Program Files" / "Borland" / "Delphi5");
    fs::create_directories(stage_ / "D" / "Components" / "help");
    WriteText(stage_ / "registry.reg", CanonicalDelphi5Registry());
    const fs::path dll = stage_ / "C" / "WINDOWS" / "SYSTEM" / "kvlgrid32.dll";
    WriteBytes(dll, {'M', 'Z', 0, 1, 2, 0xfe, 0xff, '\r', '\n', 0});
    fs::permissions(dll, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const fs::path readme = stage_ / "D" / "Components" / "readme.txt";
    WriteText(readme, "the user's own notes\r\n");
    fs::permissions(readme, fs::perms::owner_all);
    WriteText(stage_ / "D" / "Components" / "help" / "mine.txt", "kept beside the help");
  }

  // Delphi 6 beside Delphi 5, with a search path of its own.
  void AddDelphi6() {
    fs::create_directories(stage_ / "C" / "Program Files" / "Borland" / "Delphi6");
    platform::InMemoryRegistry registry;
    platform::LoadRegFile(ReadText(stage_ / "registry.reg"), registry);
    registry.CreateKey(platform::RootKey::CurrentUser, "\\Software\\Borland\\Delphi\\6.0\\Library");
    registry.WriteString(platform::RootKey::CurrentUser,
                         "\\Software\\Borland\\Delphi\\6.0\\Library", "Search Path",
                         "$(DELPHI)\\Lib");
    WriteText(
        stage_ / "registry.reg",
        platform::SaveRegFile(registry, "The registry of a staging folder of kvlpack stage."));
  }

  Outcome Stage(const fs::path& data, std::vector<std::string> extra = {},
                const std::string& version = "5") {
    std::vector<std::string> args = {
        "stage",         data.string(),
        stage_.string(), "--product",
        "delphi",        "--version",
        version,         "--register-packages",
        "--install-dir", "D:\\Components",
        "--root-dir",    "C:\\Program Files\\Borland\\Delphi" + version};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args);
  }
  Outcome Unstage(const std::string& version = "") {
    // unstage is given the IDE folders stage was given: a record reaching
    // anywhere else is refused.
    std::vector<std::string> args = {"unstage",
                                     stage_.string(),
                                     "D:\\Components",
                                     "--root-dir",
                                     "C:\\Program Files\\Borland\\Delphi5",
                                     "--root-dir",
                                     "C:\\Program Files\\Borland\\Delphi6"};
    if (!version.empty()) args.insert(args.end(), {"--product", "delphi", "--version", version});
    return Run(args);
  }

  fs::path stage_;
  fs::path data_;
};

TEST_F(KvlpackUnstageTest, StageThenUnstageLeavesTheFolderAsItWas) {
  SeedMachine();
  const auto before = Snapshot(stage_);

  const Outcome staged = Stage(data_);
  ASSERT_EQ(staged.status, 0) << staged.err;
  ASSERT_NE(Snapshot(stage_), before);
  const Outcome unstaged = Unstage();
  EXPECT_EQ(unstaged.status, 0) << unstaged.err;
  EXPECT_NE(unstaged.out.find("uninstalled: "), std::string::npos) << unstaged.out;

  EXPECT_EQ(Snapshot(stage_), before);
}

TEST_F(KvlpackUnstageTest, ACancelOrADamagedEntryLeavesTheFolderAsItWasButForInstLog) {
  const Bytes sound = ReadBytes(data_);
  // Line 21 (D:\Components\demo\mainform.dfm) is the last entry Delphi 5
  // installs: a bad code table there fails the run after everything else.
  Bytes bad_table = sound;
  const std::size_t dfm = EntryOffset(sound, 21);
  for (std::size_t i = dfm + 4; i < dfm + 8; ++i) bad_table[i] = 0xff;
  WriteBytes(dir_ / "damaged.dat", bad_table);
  struct Case {
    const char* name;
    fs::path data;
    std::vector<std::string> extra;
    int status;
    bool saves_inst_log;  // a cancelled run saves inst.log, listing what it undid
  };
  const std::vector<Case> cases = {
      {"cancel after the first entry", data_, {"--cancel-after", "1"}, 0, true},
      {"cancel after the package entry", data_, {"--cancel-after", "7"}, 0, true},
      {"cancel after the last entry", data_, {"--cancel-after", "17"}, 0, true},
      {"damaged entry", dir_ / "damaged.dat", {}, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(stage_);
    SeedMachine();
    auto expected = Snapshot(stage_);

    const Outcome staged = Stage(c.data, c.extra);
    EXPECT_EQ(staged.status, c.status) << staged.err;
    if (c.saves_inst_log) {
      ASSERT_TRUE(fs::is_regular_file(stage_ / "D" / "Components" / "inst.log"));
      fs::remove(stage_ / "D" / "Components" / "inst.log");
    }
    EXPECT_EQ(Snapshot(stage_), expected);
    EXPECT_FALSE(fs::exists(stage_ / "D" / "Components" / "inst.rec"))
        << "nothing stays that an uninstall could take out";
  }
}

TEST_F(KvlpackUnstageTest, AMissingOrDamagedRecordRemovesNothing) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& record)> spoil;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"missing", [](const fs::path& record) { fs::remove(record); }, "no installation record"},
      {"cut short",
       [](const fs::path& record) {
         const std::string text = ReadText(record);
         WriteText(record, text.substr(0, text.size() / 2));
       },
       "damaged"},
      {"end line miscounts",
       [](const fs::path& record) {
         std::string text = ReadText(record);
         text.replace(text.rfind("end\t"), std::string::npos, "end\t1\r\n");
         WriteText(record, text);
       },
       "damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(stage_);
    SeedMachine();
    ASSERT_EQ(Stage(data_).status, 0);
    c.spoil(stage_ / "D" / "Components" / "inst.rec");
    const auto installed = Snapshot(stage_);

    const Outcome unstaged = Unstage();
    EXPECT_EQ(unstaged.status, 1);
    EXPECT_NE(unstaged.err.find(c.message), std::string::npos) << unstaged.err;
    EXPECT_NE(unstaged.err.find("nothing removed"), std::string::npos) << unstaged.err;
    EXPECT_EQ(Snapshot(stage_), installed);
  }
}

TEST_F(KvlpackUnstageTest, AFileChangedSinceTheInstallationStaysAndIsNamed) {
  SeedMachine();
  ASSERT_EQ(Stage(data_).status, 0);
  const fs::path edited = stage_ / "D" / "Components" / "source" / "kvlgrid.pas";
  WriteText(edited, "the user's fix to the vendor's source\r\n");

  const Outcome unstaged = Unstage();
  EXPECT_EQ(unstaged.status, 1);
  EXPECT_NE(unstaged.err.find("D:\\Components\\source\\kvlgrid.pas"), std::string::npos)
      << unstaged.err;
  EXPECT_EQ(ReadText(edited), "the user's fix to the vendor's source\r\n");
  EXPECT_FALSE(fs::exists(stage_ / "D" / "Components" / "source" / "kvlgridreg.pas"));
  EXPECT_FALSE(fs::exists(stage_ / "D" / "Components" / "inst.rec"));
}

// The folder without the two files that describe the last run and the
// installations, which tell how the folder came to be, not what it holds.
std::map<std::string, std::string> Contents(const fs::path& root) {
  std::map<std::string, std::string> entries = Snapshot(root);
  entries.erase("D/Components/inst.log");
  entries.erase("D/Components/inst.rec");
  // The record's digest follows the record.
  const auto registry = entries.find("registry.reg");
  const std::string digests = "[HKEY_CURRENT_USER\\Software\\KVL Installer Records]";
  if (registry != entries.end()) {
    std::string& text = registry->second;
    const std::size_t at = text.find(digests);
    if (at != std::string::npos) {
      const std::size_t end = text.find("\r\n\r\n", at);
      text.erase(at, end == std::string::npos ? text.size() - 1 - at : end + 4 - at);
    }
  }
  entries["registry.reg"] = CountByNames(entries["registry.reg"]);
  return entries;
}

TEST_F(KvlpackUnstageTest, TwoIdesSideBySideGoOneAtATimeEachLeavingTheOtherAsIfAlone) {
  // What each installation leaves when it is the only one.
  std::map<std::string, std::map<std::string, std::string>> alone;
  for (const std::string version : {"5", "6"}) {
    fs::remove_all(stage_);
    SeedMachine();
    AddDelphi6();
    ASSERT_EQ(Stage(data_, {}, version).status, 0);
    alone[version] = Contents(stage_);
  }
  for (const std::string first : {"5", "6"}) {
    SCOPED_TRACE("unstaged first: Delphi " + first);
    const std::string second = first == "5" ? "6" : "5";
    fs::remove_all(stage_);
    SeedMachine();
    AddDelphi6();
    const auto before = Snapshot(stage_);
    ASSERT_EQ(Stage(data_, {}, "5").status, 0);
    const Outcome beside = Stage(data_, {}, "6");
    ASSERT_EQ(beside.status, 0) << beside.err;
    // Delphi 6 set Delphi 5's own unit aside; the files both wrote alike are
    // kept once.
    EXPECT_TRUE(fs::exists(stage_ / "D" / "Components" / "lib" / "kvlgrid.dcu.kvlbak"));
    EXPECT_FALSE(fs::exists(stage_ / "D" / "Components" / "license.rtf.kvlbak"));

    const Outcome one = Unstage(first);
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_NE(one.out.find("other installations stay"), std::string::npos) << one.out;
    EXPECT_EQ(Contents(stage_), alone[second]);

    const Outcome rest = Unstage();
    EXPECT_EQ(rest.status, 0) << rest.err;
    EXPECT_EQ(Snapshot(stage_), before);
  }
}

TEST_F(KvlpackUnstageTest, AnIdeWithoutAnInstallationThereRemovesNothing) {
  SeedMachine();
  ASSERT_EQ(Stage(data_).status, 0);
  const auto installed = Snapshot(stage_);

  const Outcome unstaged = Unstage("6");
  EXPECT_EQ(unstaged.status, 1);
  EXPECT_NE(unstaged.err.find("no installation for delphi6"), std::string::npos) << unstaged.err;
  EXPECT_EQ(Snapshot(stage_), installed);
  EXPECT_EQ(Run({"unstage", stage_.string(), "D:\\Components", "--product", "delphi"}).status, 2);
}

// A record as the previous release wrote it: no installation line, version 1.
TEST_F(KvlpackUnstageTest, ARecordOfTheOlderFormStillUninstalls) {
  SeedMachine();
  const auto before = Snapshot(stage_);
  ASSERT_EQ(Stage(data_).status, 0);
  const fs::path record = stage_ / "D" / "Components" / "inst.rec";
  std::string text = ReadText(record);
  const std::string newer = "KVL install record\t2\r\ninstallation\tdelphi5\tKVL\r\n";
  ASSERT_EQ(text.rfind(newer, 0), 0u) << text;
  text.replace(0, newer.size(), "KVL install record\t1\r\n");
  WriteText(record, text);
  // The previous release noted no digest of its record.
  platform::InMemoryRegistry registry;
  platform::LoadRegFile(ReadText(stage_ / "registry.reg"), registry);
  ASSERT_TRUE(archive::ForgetInstallRecord("D:\\Components\\", registry));
  WriteText(stage_ / "registry.reg",
            platform::SaveRegFile(registry, "The registry of a staging folder of kvlpack stage."));

  const Outcome unstaged = Unstage();
  EXPECT_EQ(unstaged.status, 0) << unstaged.err;
  EXPECT_EQ(Snapshot(stage_), before);
}

}  // namespace

namespace {

// A stage whose process ends part-way (no rollback, no record, no registry
// written) is put back by the next unstage or stage, whichever comes first;
// the folder is then as if the ended run had never been.
TEST_F(KvlpackUnstageTest, ARunEndedPartWayIsPutBackByTheNextUnstageOrStage) {
  for (const std::string next : {"unstage", "stage"}) {
    for (const char* lines : {"1", "4", "12"}) {
      SCOPED_TRACE(next + " after a run ended after " + lines + " lines");
      fs::remove_all(stage_);
      SeedMachine();
      const auto before = Snapshot(stage_);

      const Outcome ended = Stage(data_, {"--end-after", lines});
      ASSERT_EQ(ended.status, 9) << ended.err;
      ASSERT_TRUE(fs::exists(stage_ / "D" / "Components" / "inst.jnl"));
      ASSERT_NE(Snapshot(stage_), before);

      const Outcome recovered = next == "stage" ? Stage(data_) : Unstage();
      EXPECT_NE(recovered.err.find("an interrupted run in D:\\Components\\ was put back first"),
                std::string::npos)
          << recovered.err;
      if (next == "stage") {
        ASSERT_EQ(recovered.status, 0) << recovered.err;
        const Outcome unstaged = Unstage();
        EXPECT_EQ(unstaged.status, 0) << unstaged.err;
        EXPECT_EQ(unstaged.err.find("interrupted"), std::string::npos) << unstaged.err;
      } else {
        // Nothing was installed to take out: the record never came to be.
        EXPECT_NE(recovered.status, 0);
      }
      EXPECT_EQ(Snapshot(stage_), before);
    }
  }
}

// The values the installation replaces, neither of them plain text: a search
// path of REG_EXPAND_SZ and an earlier package entered with binary data. Each
// comes back with its type and its bytes after a complete run; a run ended
// part-way (which leaves registry.reg as it was) is replayed over them without
// harm.
TEST_F(KvlpackUnstageTest, ReplacedValuesThatAreNotPlainTextComeBackByteForByte) {
  for (const bool ended : {false, true}) {
    SCOPED_TRACE(ended ? "a run ended part-way" : "a complete run");
    fs::remove_all(stage_);
    SeedMachine();
    platform::InMemoryRegistry registry;
    platform::LoadRegFile(
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Borland\\Delphi\\5.0\\Library]\r\n"
        "\"Search Path\"=hex(2):25,44,45,4c,50,48,49,25,5c,4c,69,62,00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Borland\\Delphi\\5.0\\Known packages]\r\n"
        "\"C:\\\\Old\\\\KvlGrid50.bpl\"=hex:4b,56,4c,00,ff\r\n",
        registry);
    WriteText(
        stage_ / "registry.reg",
        platform::SaveRegFile(registry, "The registry of a staging folder of kvlpack stage."));
    const auto before = Snapshot(stage_);

    if (ended) {
      const Outcome stopped = Stage(data_, {"--end-after", "12"});
      ASSERT_EQ(stopped.status, 9) << stopped.err;
    } else {
      const Outcome staged = Stage(data_);
      ASSERT_EQ(staged.status, 0) << staged.err;
      const std::string changed = ReadText(stage_ / "registry.reg");
      EXPECT_EQ(changed.find("hex:4b,56,4c,00,ff"), std::string::npos) << changed;
      // The search path grew and stayed expandable: "%DELPHI%\Lib;" and on.
      EXPECT_EQ(changed.find("hex(2):25,44,45,4c,50,48,49,25,5c,4c,69,62,00"), std::string::npos)
          << changed;
      EXPECT_NE(changed.find("\"Search Path\"=hex(2):25,44,45,4c,50,48,49,25,5c,4c,69,62,3b,"),
                std::string::npos)
          << changed;
    }
    const Outcome unstaged = Unstage();
    if (!ended) {
      EXPECT_EQ(unstaged.status, 0) << unstaged.err;
    }
    EXPECT_EQ(Snapshot(stage_), before);
  }
}

}  // namespace

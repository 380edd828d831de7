// The install record: every kind of entry of every installation survives a
// save and a load, a record of the older form (one installation, no IDE) still
// loads, and a record that is not whole is damaged, never half read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/install_record.h"
#include "tests/common/case_names.h"
#include "tests/common/lha_read.h"
#include "tests/common/raw_values.h"
#include "tests/common/test_world.h"

namespace {

using archive::LoadedRecord;

// A C string passed here turns into a std::string first and so ends at its first zero byte. Data
// that holds zeros needs the overload with a size.
std::vector<std::uint8_t> Bytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Takes the size from the caller, so zero bytes inside the data or at its end are kept.
std::vector<std::uint8_t> Bytes(const char* bytes, std::size_t size) {
  return std::vector<std::uint8_t>(bytes, bytes + size);
}

// One entry of each kind, with the characters the format must escape.
archive::InstallLog EveryKind() {
  // The order of the entries matters: tests below reach them by index, with the directory at 0,
  // the files at 1 and 2, the search path at 3 and the package at 4.
  archive::InstallLog log;
  log.Append(archive::DirectoryCreated{"D:\\Comp, 100%\\"});
  // The negative second number must keep its sign in the record.
  log.Append(archive::FileWritten{"D:\\Comp, 100%\\a.dcu", "", "", archive::FileStamp{10, -5}});
  // A file that replaced another one, with its backup and the old spelling of its name. The stamp
  // holds the largest unsigned and the largest signed 64-bit number, so a narrower type anywhere
  // on the way would change them.
  log.Append(
      archive::FileWritten{"C:\\WINDOWS\\SYSTEM\\kvl.dll", "C:\\WINDOWS\\SYSTEM\\kvl.dll.kvlbak",
                           "C:\\WINDOWS\\SYSTEM\\KVL.DLL",
                           archive::FileStamp{18446744073709551615ull, 9223372036854775807ll}});
  ide::SearchPathChange path;
  path.key = "\\Software\\Borland\\Delphi\\5.0\\Library";
  path.value_name = "Search Path";
  // The value did not exist before, which is not the same as an empty one. The flag keeps the two
  // apart, since old_path is empty in both.
  path.had_value = false;
  path.old_path = "";
  path.new_path = ";D:\\Comp, 100%\\lib";
  path.directory = "D:\\Comp, 100%\\lib";
  path.stored = true;
  log.Append(path);
  // The replaced data holds the characters that would break a line into false fields or lines. The
  // literal "%41" tests the escape itself: it is written as "%2541", and decoding that twice would
  // give "A".
  ide::PackageChange package;
  package.key = "\\Software\\Borland\\delphi\\5.0\\Known packages";
  package.value_name = "C:\\WINDOWS\\SYSTEM\\kvl50.bpl";
  package.replaced = ide::PackageChange::Replaced{"C:\\Old\\KVL50.BPL", "tab\there\r\nnewline %41"};
  package.created_keys = {"\\Software\\Borland\\delphi"};
  package.stored = true;
  log.Append(package);
  return log;
}

// Two installations side by side: one with every kind of entry, one with a file.
archive::Installations TwoInstallations() {
  // One plain file is enough to show that the entries of the two installations are not mixed.
  archive::InstallLog second;
  second.Append(archive::FileWritten{"D:\\Comp, 100%\\b.dcu", "", "", archive::FileStamp{3, 4}});
  // The first title has a tab and a percent sign, because the installation line is split at tabs
  // just as the entry lines are.
  return {{"delphi5", "KVL Grid\t100%", EveryKind()}, {"builder10.4", "KVL Grid", second}};
}

// Goes through a real file: save, load, then compare. The equal bytes cover the fields in one
// step, and the single checks after them guard against a value that is lost on both sides.
TEST(InstallRecordTest, EveryKindOfEntryOfEveryInstallationRoundTripsThroughTheFile) {
  TestWorld world;
  world.MakeDirectories("Comp");
  const std::string dir = world.Path("Comp\\");
  const archive::Installations installations = TwoInstallations();
  archive::SaveInstallRecord(installations, dir, world.Files());

  const LoadedRecord loaded = archive::LoadInstallRecord(dir, world.Files());
  ASSERT_EQ(loaded.status, LoadedRecord::Status::Loaded) << loaded.problem;
  // Saved again, the loaded record gives the very same bytes.
  EXPECT_EQ(archive::InstallRecordText(loaded.installations),
            archive::InstallRecordText(installations));
  // The count is asserted before the elements are used, as indexing past the end would be
  // undefined.
  ASSERT_EQ(loaded.installations.size(), 2u);
  EXPECT_EQ(loaded.installations[0].ide, "delphi5");
  EXPECT_EQ(loaded.installations[0].title, "KVL Grid\t100%");
  EXPECT_EQ(loaded.installations[1].ide, "builder10.4");
  const archive::InstallLog& log = loaded.installations[0].log;
  ASSERT_EQ(log.size(), EveryKind().size());
  // std::get throws when the entry is of another kind, so a changed order fails here too.
  const auto& package = std::get<ide::PackageChange>(log.Entries()[4]);
  EXPECT_EQ(package.replaced->data, "tab\there\r\nnewline %41");
  const auto& file = std::get<archive::FileWritten>(log.Entries()[2]);
  EXPECT_EQ(file.original_path, "C:\\WINDOWS\\SYSTEM\\KVL.DLL");
  EXPECT_EQ(file.stamp, (archive::FileStamp{18446744073709551615ull, 9223372036854775807ll}));
  ASSERT_EQ(loaded.installations[1].log.size(), 1u);
  EXPECT_EQ(std::get<archive::FileWritten>(loaded.installations[1].log.Entries()[0]).path,
            "D:\\Comp, 100%\\b.dcu");
}

// The file itself, pinned: one line of each kind, as EveryKind() writes it
// and as a record on disk must read; and the same entries in the older form
// (one installation, no installation line), which must still load.
std::vector<std::string> EntryLinesOfEveryKind() {
  // A file line has the path, the two numbers of the stamp, the backup and the original spelling.
  // Empty fields keep their tabs, which is why the first file line ends in two of them. A search
  // path line has key, value name, had_value, old path, new path, directory and stored. A package
  // line has key, value name, stored, a flag for a replaced entry, that entry's name and data, and
  // then the created keys.
  return {
      "dir\tD:\\Comp, 100%25\\",
      "file\tD:\\Comp, 100%25\\a.dcu\t10\t-5\t\t",
      "file\tC:\\WINDOWS\\SYSTEM\\kvl.dll\t18446744073709551615\t9223372036854775807\t"
      "C:\\WINDOWS\\SYSTEM\\kvl.dll.kvlbak\tC:\\WINDOWS\\SYSTEM\\KVL.DLL",
      "searchpath\t\\Software\\Borland\\Delphi\\5.0\\Library\tSearch Path\t0\t\t"
      ";D:\\Comp, 100%25\\lib\tD:\\Comp, 100%25\\lib\t1",
      "package\t\\Software\\Borland\\delphi\\5.0\\Known packages\tC:\\WINDOWS\\SYSTEM\\kvl50.bpl\t"
      "1\t1\tC:\\Old\\KVL50.BPL\ttab%09here%0D%0Anewline %2541\t\\Software\\Borland\\delphi",
  };
}

// Puts the given head lines before the five entry lines and the end line after them. Both forms of
// the record share the entries, so only the head differs between the tests.
std::string RecordText(const std::vector<std::string>& head, const std::string& end) {
  std::string text;
  for (const std::string& line : head) text += line + "\r\n";
  for (const std::string& line : EntryLinesOfEveryKind()) text += line + "\r\n";
  return text + end + "\r\n";
}

// A failed ASSERT leaves only this helper, not the test that called it, so the callers use it as
// their last statement.
void ExpectEveryKindLoaded(const archive::InstallLog& log) {
  ASSERT_EQ(log.size(), 5u);
  const auto& search_path = std::get<ide::SearchPathChange>(log.Entries()[3]);
  EXPECT_EQ(search_path.new_path, ";D:\\Comp, 100%\\lib");
  EXPECT_FALSE(search_path.had_value);
  const auto& package = std::get<ide::PackageChange>(log.Entries()[4]);
  EXPECT_EQ(package.replaced->data, "tab\there\r\nnewline %41");
  EXPECT_EQ(package.created_keys, std::vector<std::string>{"\\Software\\Borland\\delphi"});
}

// Writing and reading are each checked against the same fixed text. If only the round trip were
// tested, a change of format on both sides would pass and records already on disk would no longer
// load.
TEST(InstallRecordTest, TheTextHasOneFixedLineForEachKind) {
  // The number on the end line counts the entries of the installation, five here; the installation
  // line is not counted.
  const std::string expected =
      RecordText({"KVL install record\t2", "installation\tdelphi5\tKVL Grid"}, "end\t5");
  const std::vector<std::uint8_t> written =
      archive::InstallRecordText({{"delphi5", "KVL Grid", EveryKind()}});
  // Compared as strings, so that a failure prints readable lines, not a list of numbers.
  EXPECT_EQ(std::string(written.begin(), written.end()), expected);

  const LoadedRecord loaded = archive::ParseInstallRecord(Bytes(expected));
  ASSERT_EQ(loaded.status, LoadedRecord::Status::Loaded) << loaded.problem;
  ASSERT_EQ(loaded.installations.size(), 1u);
  EXPECT_EQ(loaded.installations[0].ide, "delphi5");
  ExpectEveryKindLoaded(loaded.installations[0].log);
}

// Without an installation line the entries still form one installation, whose IDE is the empty
// text. Its end line follows the same rule as in the newer form.
TEST(InstallRecordTest, TheOlderFormWithOneLineOfEachKindStillLoads) {
  const std::string older = RecordText({"KVL install record\t1"}, "end\t5");
  const LoadedRecord loaded = archive::ParseInstallRecord(Bytes(older));
  ASSERT_EQ(loaded.status, LoadedRecord::Status::Loaded) << loaded.problem;
  ASSERT_EQ(loaded.installations.size(), 1u);
  EXPECT_EQ(loaded.installations[0].ide, "");
  ExpectEveryKindLoaded(loaded.installations[0].log);
}

// Values kept raw: the package line and the search-path line of that form,
// pinned, with bytes that need escaping and terminating zeros.
archive::InstallLog RawKeptValues() {
  // Both entries have a raw value, one of a type that can be read as text and one that cannot.
  archive::InstallLog log;
  ide::SearchPathChange path;
  path.key = "\\Software\\Borland\\Delphi\\5.0\\Library";
  path.value_name = "Search Path";
  path.had_value = true;
  path.old_path = "%DELPHI%\\Lib";
  // The 13 bytes are the 12 characters of the path and its terminating zero, which is part of the
  // stored value and must survive.
  path.old_raw =
      platform::RawRegistryValue{platform::reg_type::kExpandString, Bytes("%DELPHI%\\Lib\0", 13)};
  path.new_path = "%DELPHI%\\Lib;D:\\Comp\\lib";
  path.directory = "D:\\Comp\\lib";
  path.stored = true;
  log.Append(path);
  // The six bytes of the replaced value include a zero and 0xFF, beside the percent sign, tab and
  // line end that the format uses itself.
  ide::PackageChange package;
  package.key = "\\Software\\Borland\\Delphi\\5.0\\Known packages";
  package.value_name = "D:\\Comp\\kvl50.bpl";
  package.replaced = ide::PackageChange::Replaced{
      "C:\\Old\\KVL50.BPL", "",
      platform::RawRegistryValue{platform::reg_type::kBinary, Bytes("\x00\xff%\t\r\n", 6)}};
  package.stored = true;
  log.Append(package);
  return log;
}

// A raw value changes two fields: "r" and the type number stand where the flag 1 would be, and the
// escaped bytes stand where the text would be. So "r2" goes with the expandable string and "r3"
// with the binary value. The byte 0xFF is written as it is, while zero, percent, tab, CR and LF
// become %00, %25, %09, %0D and %0A. As no bare zero is left, the record can be held in a C
// string.
const char* const kRawKeptLines =
    "KVL install record\t2\r\n"
    "installation\tdelphi5\tKVL Grid\r\n"
    "searchpath\t\\Software\\Borland\\Delphi\\5.0\\Library\tSearch Path\tr2\t"
    "%25DELPHI%25\\Lib%00\t%25DELPHI%25\\Lib;D:\\Comp\\lib\tD:\\Comp\\lib\t1\r\n"
    "package\t\\Software\\Borland\\Delphi\\5.0\\Known packages\tD:\\Comp\\kvl50.bpl\t1\tr3\t"
    "C:\\Old\\KVL50.BPL\t%00\xff%25%09%0D%0A\r\n"
    "end\t2\r\n";

TEST(InstallRecordTest, AValueKeptRawHasItsTypeAndBytesInThePlaceOfItsText) {
  const std::vector<std::uint8_t> written =
      archive::InstallRecordText({{"delphi5", "KVL Grid", RawKeptValues()}});
  EXPECT_EQ(std::string(written.begin(), written.end()), kRawKeptLines);

  const LoadedRecord loaded = archive::ParseInstallRecord(Bytes(kRawKeptLines));
  ASSERT_EQ(loaded.status, LoadedRecord::Status::Loaded) << loaded.problem;
  const archive::InstallLog& log = loaded.installations[0].log;
  ASSERT_EQ(log.size(), 2u);
  const auto& path = std::get<ide::SearchPathChange>(log.Entries()[0]);
  EXPECT_TRUE(path.had_value);
  // The terminating zero is dropped from the text, so 13 raw bytes give 12 characters.
  EXPECT_EQ(path.old_path, "%DELPHI%\\Lib") << "its text is what reading it as text gives";
  // The log made here is a temporary, but it lives until the end of the full expression, so the
  // reference into it is good for the comparison.
  EXPECT_EQ(path.old_raw, std::get<ide::SearchPathChange>(RawKeptValues().Entries()[0]).old_raw);
  const auto& package = std::get<ide::PackageChange>(log.Entries()[1]);
  // Asserted first, because the lines below read through the optional.
  ASSERT_TRUE(package.replaced.has_value());
  EXPECT_EQ(package.replaced->data, "") << "a binary value has no text";
  EXPECT_EQ(package.replaced->raw,
            std::get<ide::PackageChange>(RawKeptValues().Entries()[1]).replaced->raw);
  // Saving the loaded record must choose the raw form again and not fall back to text.
  EXPECT_EQ(archive::InstallRecordText(loaded.installations), written);
}

// A value kept as text, as records before raw values hold it, loads without
// a raw value: it is put back as text, as it always was.
TEST(InstallRecordTest, AValueKeptAsTextLoadsWithoutARawValue) {
  // The flags in these lines are a plain 0 and 1 with no type number, which is how the loader
  // knows that there is no raw value.
  const LoadedRecord loaded = archive::ParseInstallRecord(
      Bytes(RecordText({"KVL install record\t2", "installation\tdelphi5\tKVL Grid"}, "end\t5")));
  ASSERT_EQ(loaded.status, LoadedRecord::Status::Loaded) << loaded.problem;
  const auto& package = std::get<ide::PackageChange>(loaded.installations[0].log.Entries()[4]);
  // No value at all is expected; an empty raw value would be something different.
  EXPECT_EQ(package.replaced->raw, std::nullopt);
  EXPECT_EQ(std::get<ide::SearchPathChange>(loaded.installations[0].log.Entries()[3]).old_raw,
            std::nullopt);
}

// The entries an installation took out of the IDE's disabled packages come
// after the created keys, so that an uninstall can put them back.
TEST(InstallRecordTest, DisabledEntriesTakenOutFollowTheCreatedKeys) {
  // Two disabled entries, one kept as text and one raw with type 4, so both forms occur in one
  // line. Nothing was replaced.
  ide::PackageChange package;
  package.key = "\\Software\\Embarcadero\\BDS\\23.0\\Known Packages";
  package.value_name = "C:\\Bpl\\kvlgrid290.bpl";
  package.created_keys = {"\\Software\\Embarcadero\\BDS\\23.0\\Known Packages"};
  package.disabled_key = "\\Software\\Embarcadero\\BDS\\23.0\\Disabled Packages";
  package.disabled = {{"C:\\Old\\kvlgrid290.bpl", "KVL Grid 2.0"},
                      {"D:\\kvlgrid290.bpl", "", platform::RawRegistryValue{4, {1, 0, 0, 0}}}};
  package.stored = true;
  archive::InstallLog log;
  log.Append(package);

  const std::vector<std::uint8_t> text = archive::InstallRecordText({{"delphi12", "T", log}});
  // Nothing was replaced, so the flag is 0 and the two fields after it are empty but present. The
  // word "disabled" marks where the created keys end, as their number is not written. Then come
  // the key and three fields for each entry: flag or type, name and data. The first entry reads 1,
  // its path and "KVL Grid 2.0"; the second reads r4, its path and the bytes 1, 0, 0, 0 as
  // %01%00%00%00.
  const std::string line =
      "package\t\\Software\\Embarcadero\\BDS\\23.0\\Known Packages\tC:\\Bpl\\kvlgrid290.bpl\t1\t0\t"
      "\t\t\\Software\\Embarcadero\\BDS\\23.0\\Known Packages\tdisabled\t"
      "\\Software\\Embarcadero\\BDS\\23.0\\Disabled Packages\t1\tC:\\Old\\kvlgrid290.bpl\t"
      "KVL Grid 2.0\tr4\tD:\\kvlgrid290.bpl\t%01%00%00%00\r\n";
  // Only this line is searched for; the lines around it are pinned by other tests.
  EXPECT_NE(std::string(text.begin(), text.end()).find(line), std::string::npos);

  const LoadedRecord loaded = archive::ParseInstallRecord(text);
  ASSERT_EQ(loaded.status, LoadedRecord::Status::Loaded) << loaded.problem;
  const auto& back = std::get<ide::PackageChange>(loaded.installations[0].log.Entries()[0]);
  // Shows that the reader stops collecting created keys at the marker: the disabled key must not
  // end up among them.
  EXPECT_EQ(back.created_keys, package.created_keys);
  EXPECT_EQ(back.disabled_key, package.disabled_key);
  ASSERT_EQ(back.disabled.size(), 2u);
  EXPECT_EQ(back.disabled[0].name, "C:\\Old\\kvlgrid290.bpl");
  EXPECT_EQ(back.disabled[0].data, "KVL Grid 2.0");
  // An entry kept as text has no raw value, whereas the second one has its type and bytes.
  EXPECT_FALSE(back.disabled[0].raw);
  EXPECT_EQ(back.disabled[1].raw, package.disabled[1].raw);
  EXPECT_EQ(archive::InstallRecordText(loaded.installations), text);
}

// The entry has no stamp, so it gets no line. The end line must count the lines written, 0, and
// not the size of the log, 1; otherwise the record would be refused as miscounted when it is
// loaded.
TEST(InstallRecordTest, AFileWhoseWriteFailedIsNotRecorded) {
  archive::InstallLog log;
  log.Append(archive::FileWritten{"D:\\x.txt", "", "", std::nullopt});
  const std::vector<std::uint8_t> bytes = archive::InstallRecordText({{"delphi5", "T", log}});
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_EQ(text, "KVL install record\t2\r\ninstallation\tdelphi5\tT\r\nend\t0\r\n");
}

// A record as the previous release wrote it: one installation, no IDE named.
TEST(InstallRecordTest, TheOlderFormLoadsAsOneInstallationWithoutAnIde) {
  // Reads a stored file, not text built here, so a change to the helpers above cannot change what
  // is tested.
  const LoadedRecord loaded = archive::ParseInstallRecord(
      kvl_test::ReadFileBytes(std::string(KVL_TEST_DATA_DIR) + "/records/older-form.rec"));
  ASSERT_EQ(loaded.status, LoadedRecord::Status::Loaded) << loaded.problem;
  ASSERT_EQ(loaded.installations.size(), 1u);
  const archive::Installation& installation = loaded.installations[0];
  // The older form has no place for an IDE or a title, so both come back empty.
  EXPECT_EQ(installation.ide, "");
  EXPECT_EQ(installation.title, "");
  ASSERT_EQ(installation.log.size(), 5u);
  const auto& kept = std::get<archive::FileWritten>(installation.log.Entries()[2]);
  EXPECT_EQ(kept.kept_original, "C:\\WINDOWS\\SYSTEM\\kvl.dll.kvlbak");
  // The second number does not fit into 32 bits.
  EXPECT_EQ(kept.stamp, (archive::FileStamp{7, 131000000000000001}));
  const auto& search = std::get<ide::SearchPathChange>(installation.log.Entries()[3]);
  EXPECT_EQ(search.new_path, "$(DELPHI)\\Lib;D:\\Components\\Lib");
  EXPECT_EQ(std::get<ide::PackageChange>(installation.log.Entries()[4]).key,
            "\\Software\\Borland\\Delphi\\5.0\\Known packages");
}

// The world is new and holds no record. That is a status of its own: a record file that exists but
// is empty counts as damaged, as the first damage case shows.
TEST(InstallRecordTest, MissingIsNotDamaged) {
  TestWorld world;
  const LoadedRecord loaded = archive::LoadInstallRecord(world.Root(), world.Files());
  EXPECT_EQ(loaded.status, LoadedRecord::Status::Missing);
  EXPECT_TRUE(loaded.installations.empty());
}

// The text is a C string, so a case cannot hold a zero byte.
struct DamageCase {
  const char* name;
  const char* text;
  const char* problem;  // part of the message
};

// A free function in the namespace of DamageCase, where GoogleTest looks for it. It prints the
// name only, as the text has tabs and line ends.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class InstallRecordDamageTest : public ::testing::TestWithParam<DamageCase> {};

// The status alone would not show that a record was refused for the intended reason, so a part of
// the message is checked as well.
TEST_P(InstallRecordDamageTest, IsDamagedWithAReasonAndNoEntries) {
  const LoadedRecord loaded = archive::ParseInstallRecord(Bytes(GetParam().text));
  EXPECT_EQ(loaded.status, LoadedRecord::Status::Damaged);
  EXPECT_NE(loaded.problem.find(GetParam().problem), std::string::npos) << loaded.problem;
  // Installations that were read in full before the damage are dropped too. In
  // SecondInstallationNotEnded the first one is complete, and the result must still be empty.
  EXPECT_TRUE(loaded.installations.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Damage, InstallRecordDamageTest,
    ::testing::Values(
        DamageCase{"Empty", "", "does not begin"},
        DamageCase{"OtherFile", "dir,D:\\x\\\r\n", "does not begin"},
        DamageCase{"LaterVersion", "KVL install record\t3\r\nend\t0\r\n", "does not begin"},
        DamageCase{"NoInstallation", "KVL install record\t2\r\n", "holds no installation"},
        DamageCase{"EntryOutsideAnInstallation", "KVL install record\t2\r\ndir\tD:\\x\\\r\n",
                   "outside an installation"},
        DamageCase{"InstallationWithoutItsTitle",
                   "KVL install record\t2\r\ninstallation\tdelphi5\r\nend\t0\r\n", "fields"},
        DamageCase{"SecondInstallationNotEnded",
                   "KVL install record\t2\r\ninstallation\tdelphi5\tT\r\nend\t0\r\n"
                   "installation\tdelphi6\tT\r\ndir\tD:\\x\\\r\n",
                   "end line is missing"},
        DamageCase{"InstallationInsideAnother",
                   "KVL install record\t2\r\ninstallation\tdelphi5\tT\r\n"
                   "installation\tdelphi6\tT\r\nend\t0\r\nend\t0\r\n",
                   "unknown kind"},
        DamageCase{"NoEndLine", "KVL install record\t1\r\ndir\tD:\\x\\\r\n", "end line is missing"},
        DamageCase{"CutInALine", "KVL install record\t1\r\ndir\tD:\\x", "cut off"},
        DamageCase{"EndMiscounts", "KVL install record\t1\r\ndir\tD:\\x\\\r\nend\t2\r\n", "line 3"},
        DamageCase{"TextAfterTheEnd", "KVL install record\t1\r\nend\t0\r\ndir\tD:\\x\\\r\n",
                   "after the end"},
        DamageCase{"UnknownKind", "KVL install record\t1\r\nkey\tx\r\nend\t1\r\n", "unknown kind"},
        DamageCase{"FieldMissing", "KVL install record\t1\r\nfile\tD:\\a\t1\t2\t\r\nend\t1\r\n",
                   "fields"},
        DamageCase{"SizeNotANumber",
                   "KVL install record\t1\r\nfile\tD:\\a\t1x\t2\t\t\r\nend\t1\r\n", "no number"},
        DamageCase{"FlagNotABit",
                   "KVL install record\t1\r\nsearchpath\tk\tn\t2\t\t;d\td\t1\r\nend\t1\r\n",
                   "neither 0 nor 1"},
        DamageCase{"RawFlagWithoutAType",
                   "KVL install record\t1\r\nsearchpath\tk\tn\tr\t\t;d\td\t1\r\nend\t1\r\n",
                   "neither 0 nor 1"},
        DamageCase{"RawTypeNotANumber",
                   "KVL install record\t1\r\npackage\tk\tn\t1\tr2x\tname\tdata\r\nend\t1\r\n",
                   "no number"},
        DamageCase{"RawTypeTooLarge",
                   "KVL install record\t1\r\npackage\tk\tn\t1\tr4294967296\tname\tdata\r\n"
                   "end\t1\r\n",
                   "no number"},
        DamageCase{"DisabledEntryCut",
                   "KVL install record\t1\r\npackage\tk\tn\t1\t0\t\t\tdisabled\tkey\t1\tname\r\n"
                   "end\t1\r\n",
                   "disabled entries"},
        DamageCase{"DisabledEntryNotKept",
                   "KVL install record\t1\r\npackage\tk\tn\t1\t0\t\t\tdisabled\tkey\t0\tname\t\r\n"
                   "end\t1\r\n",
                   "not kept"},
        DamageCase{"BadEscape", "KVL install record\t1\r\ndir\tD:\\%4\r\nend\t1\r\n", "escape"}),
    kvl_test::CaseName());

}  // namespace

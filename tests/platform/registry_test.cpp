// The registry as the installer uses it, on whichever registry the build has.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/common/case_names.h"
#include "tests/common/raw_values.h"
#include "tests/common/test_world.h"

namespace {

using platform::RawRegistryValue;
using platform::RegistryValue;
using platform::RootKey;

// Pins down what installer code may rely on from a registry reached through TestWorld: keys, typed
// values, raw bytes, listing and deletion. Tests build a world of their own, fill it through its
// Seed methods or the registry itself, and judge the result by reading it back. Two rules run
// through them: names match in any letter case, and a write needs a key that exists, so CreateKey
// comes before the Write methods. What is missing gives an empty result or false when read, listed
// or deleted, but RegistryError when written to.
constexpr RootKey kUser = RootKey::CurrentUser;
constexpr RootKey kMachine = RootKey::LocalMachine;
const std::string kLibrary = "\\Software\\Borland\\Delphi\\5.0\\Library";

TEST(Registry, CreateKeyMakesEveryMissingParentAndLeavesAnExistingKeyAlone) {
  TestWorld world;
  auto& registry = world.Registry();
  EXPECT_FALSE(registry.KeyExists(kUser, "\\Software\\Borland"));

  registry.CreateKey(kUser, kLibrary);
  for (const char* key : {"\\Software\\Borland", "\\Software\\Borland\\Delphi",
                          "\\Software\\Borland\\Delphi\\5.0", kLibrary.c_str()}) {
    EXPECT_TRUE(registry.KeyExists(kUser, key)) << key;
    EXPECT_TRUE(registry.KeyOpensForWrite(kUser, key)) << key;
  }

  registry.WriteString(kUser, kLibrary, "Search Path", "C:\\Lib");
  // Called again on a key that now holds a value, CreateKey must not clear it. Code can therefore
  // call it before a write without asking whether the key exists.
  registry.CreateKey(kUser, kLibrary);
  EXPECT_EQ(registry.ReadValue(kUser, kLibrary, "Search Path").text, "C:\\Lib");
}

TEST(Registry, KeyAndValueNamesIgnoreLetterCase) {
  TestWorld world;
  auto& registry = world.Registry();
  registry.CreateKey(kUser, kLibrary);
  registry.WriteString(kUser, kLibrary, "Search Path", "x");

  // A path is compared without case in each of its parts, not just in the last one.
  EXPECT_TRUE(registry.KeyExists(kUser, "\\SOFTWARE\\borland\\delphi\\5.0\\LIBRARY"));
  EXPECT_EQ(
      registry.ReadValue(kUser, "\\software\\Borland\\DELPHI\\5.0\\library", "SEARCH path").text,
      "x");

  // Storing under another spelling replaces the value rather than adding one.
  registry.WriteString(kUser, kLibrary, "search path", "y");
  EXPECT_EQ(registry.ValueNames(kUser, kLibrary).size(), 1u);
  EXPECT_EQ(registry.ReadValue(kUser, kLibrary, "Search Path").text, "y");
}

TEST(Registry, ReadValueTellsMissingTextAndNotText) {
  TestWorld world;
  auto& registry = world.Registry();
  world.SeedString(kUser, kLibrary, "Search Path", "C:\\A;C:\\B");
  world.SeedString(kUser, kLibrary, "Empty", "");
  world.SeedString(kUser, kLibrary, "Expand", "%SystemRoot%\\x");
  world.SeedDword(kUser, kLibrary, "Number", 7);
  // The bytes are printable, yet the value is stored as binary: the type decides whether it is
  // text, not the content.
  world.SeedBinary(kUser, kLibrary, "Blob", {'a', 'b'});

  struct Case {
    std::string key, name;
    RegistryValue::Kind kind;
    std::string text;
  };
  // Both ways of being absent are covered: a name missing from an existing key, and a key that is
  // missing below an existing one or altogether. They give the same Missing answer and no
  // exception.
  const Case cases[] = {
      {kLibrary, "Search Path", RegistryValue::Kind::Text, "C:\\A;C:\\B"},
      {kLibrary, "Empty", RegistryValue::Kind::Text, ""},
      {kLibrary, "Number", RegistryValue::Kind::NotText, ""},
      {kLibrary, "Blob", RegistryValue::Kind::NotText, ""},
      {kLibrary, "Absent", RegistryValue::Kind::Missing, ""},
      {kLibrary + "\\Deeper", "Search Path", RegistryValue::Kind::Missing, ""},
      {"\\Software\\Nowhere", "Search Path", RegistryValue::Kind::Missing, ""},
  };
  for (const Case& c : cases) {
    const RegistryValue value = registry.ReadValue(kUser, c.key, c.name);
    EXPECT_EQ(value.kind, c.kind) << c.key << " " << c.name;
    // For NotText and Missing the text is empty, which is also what the stored empty text gives,
    // so callers must look at the kind first.
    EXPECT_EQ(value.text, c.text) << c.key << " " << c.name;
    EXPECT_EQ(value.IsText(), c.kind == RegistryValue::Kind::Text);
  }
  // Missing and empty are different answers: a missing value is not text.
  EXPECT_FALSE(registry.ReadValue(kUser, kLibrary, "Absent").IsText());
}

TEST(Registry, TextIsReadAsStoredWithoutExpandingReferences) {
  TestWorld world;
  world.Registry().CreateKey(kUser, kLibrary);
  // Both $(DELPHI) and %PATH% come back letter for letter, so a search path that is read, edited
  // and written again keeps its references.
  world.Registry().WriteString(kUser, kLibrary, "Search Path", "$(DELPHI)\\Lib;%PATH%");
  EXPECT_EQ(world.Registry().ReadValue(kUser, kLibrary, "Search Path").text,
            "$(DELPHI)\\Lib;%PATH%");
}

TEST(Registry, TextStopsAtTheFirstZeroCharacter) {
  TestWorld world;
  world.Registry().CreateKey(kUser, kLibrary);
  // Four characters, the zero and four more make the length of 9, needed because a plain literal
  // would already end at the zero. Reading then returns the first four, C:\A.
  world.Registry().WriteString(kUser, kLibrary, "Search Path", std::string("C:\\A\0C:\\B", 9));
  EXPECT_EQ(world.Registry().ReadValue(kUser, kLibrary, "Search Path").text, "C:\\A");
}

TEST(Registry, WriteStringReplacesAValueOfAnyType) {
  TestWorld world;
  auto& registry = world.Registry();
  world.SeedDword(kUser, kLibrary, "Search Path", 42);
  // The number has to be there first, or the write below would create a value instead of replacing
  // one of another type.
  ASSERT_EQ(registry.ReadValue(kUser, kLibrary, "Search Path").kind, RegistryValue::Kind::NotText);

  registry.WriteString(kUser, kLibrary, "Search Path", ";C:\\Lib");
  EXPECT_EQ(registry.ReadValue(kUser, kLibrary, "Search Path").text, ";C:\\Lib");
  registry.WriteString(kUser, kLibrary, "Search Path", "second");
  EXPECT_EQ(registry.ReadValue(kUser, kLibrary, "Search Path").text, "second");
  EXPECT_EQ(registry.ValueNames(kUser, kLibrary), std::vector<std::string>{"Search Path"});
}

TEST(Registry, WriteStringKeepsEightBitText) {
  TestWorld world;
  world.Registry().CreateKey(kUser, kLibrary);
  const std::string text = "C:\\\xc1\xe8\xe1\xeb\xe8\xee\xf2\xe5\xea\xe0;D:\\x";
  world.Registry().WriteString(kUser, kLibrary, "Search Path", text);
  EXPECT_EQ(world.Registry().ReadValue(kUser, kLibrary, "Search Path").text, text);
}

TEST(Registry, WriteStringInAMissingKeyFailsWithoutCreatingIt) {
  TestWorld world;
  // A write does not make its key: it throws, and the failed attempt leaves nothing at that path.
  // Callers have to use CreateKey first.
  EXPECT_THROW(world.Registry().WriteString(kUser, kLibrary, "Search Path", "x"),
               platform::RegistryError);
  EXPECT_FALSE(world.Registry().KeyExists(kUser, kLibrary));
}

TEST(Registry, DwordValuesRoundTripAndOnlyDwordsReadAsNumbers) {
  TestWorld world;
  auto& registry = world.Registry();
  const std::string entry = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kvl";
  EXPECT_THROW(registry.WriteDword(kUser, entry, "NoModify", 1), platform::RegistryError);
  EXPECT_FALSE(registry.KeyExists(kUser, entry));

  registry.CreateKey(kUser, entry);
  registry.WriteString(kUser, entry, "DisplayName", "Grid 2.0");
  // These four bytes are what the number 1 looks like in storage, but under the binary type they
  // must not read as a number.
  world.SeedBinary(kUser, entry, "Blob", {1, 0, 0, 0});
  // The ends of the range, both sides of the sign bit at 0x7FFFFFFF and 0x80000000, and a number
  // whose four bytes differ, so that sign trouble or swapped bytes would show.
  const std::uint32_t numbers[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x12345678};
  for (std::uint32_t number : numbers) {
    registry.WriteDword(kUser, entry, "EstimatedSize", number);
    EXPECT_EQ(registry.ReadDword(kUser, entry, "estimatedsize"), number) << number;
  }
  // Stored over a text value, a number replaces it; the text no longer reads.
  registry.WriteDword(kUser, entry, "DisplayName", 5);
  EXPECT_EQ(registry.ReadValue(kUser, entry, "DisplayName").kind, RegistryValue::Kind::NotText);
  EXPECT_EQ(registry.ReadDword(kUser, entry, "DisplayName"), 5u);

  struct Case {
    std::string key, name;
  };
  world.SeedString(kUser, entry, "Text", "1");
  // Text that looks like a number is not converted: "1" gives nullopt, the same as a missing name
  // or a missing key.
  const Case not_numbers[] = {
      {entry, "Text"}, {entry, "Blob"}, {entry, "Absent"}, {entry + "\\Deeper", "EstimatedSize"}};
  for (const Case& c : not_numbers) {
    EXPECT_EQ(registry.ReadDword(kUser, c.key, c.name), std::nullopt) << c.key << " " << c.name;
  }
}

TEST(Registry, ValueNamesListEveryValueOnceAndNothingForAMissingKey) {
  TestWorld world;
  auto& registry = world.Registry();
  const std::string known = "\\Software\\Borland\\Delphi\\5.0\\Known Packages";
  EXPECT_TRUE(registry.ValueNames(kUser, known).empty());

  // Stored in name order, so that every registry enumerates them in this order
  // (the real one gives no order guarantee beyond that in practice).
  registry.CreateKey(kUser, known);
  // Value names may contain backslashes: these are whole file paths, and they are not split into
  // subkeys as a key path would be.
  const std::vector<std::string> names = {"C:\\Ide\\Bin\\dclstd50.bpl", "C:\\Lib\\mypack.bpl",
                                          "C:\\Lib\\xmypack.bpl"};
  for (const std::string& name : names) registry.WriteString(kUser, known, name, "desc");
  EXPECT_EQ(registry.ValueNames(kUser, known), names);
}

TEST(Registry, SubKeyNamesListTheDirectSubkeysOnlyAndNothingForAMissingKey) {
  TestWorld world;
  auto& registry = world.Registry();
  const std::string cache = "\\Software\\Embarcadero\\BDS\\23.0\\Package Cache";
  EXPECT_TRUE(registry.SubKeyNames(kUser, cache).empty());
  registry.CreateKey(kUser, cache + "\\grid.bpl\\Units");
  registry.CreateKey(kUser, cache + "\\vcl290.bpl");
  // A value beside the subkeys must not be listed with them, and neither must Units, which lies
  // one level further down.
  world.SeedString(kUser, cache, "NotAKey", "1");
  std::vector<std::string> names = registry.SubKeyNames(kUser, cache);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"grid.bpl", "vcl290.bpl"}));
  EXPECT_EQ(registry.SubKeyNames(kUser, cache + "\\grid.bpl"), std::vector<std::string>{"Units"});
}

TEST(Registry, DeleteValueRemovesOneValueAndReportsWhatItDid) {
  TestWorld world;
  auto& registry = world.Registry();
  world.SeedString(kUser, kLibrary, "A", "1");
  world.SeedString(kUser, kLibrary, "B", "2");

  // True means that a value was removed. The spelling a removes A, so asking again under A gives
  // false, as does a key that does not exist; neither case throws.
  EXPECT_TRUE(registry.DeleteValue(kUser, kLibrary, "a"));
  EXPECT_EQ(registry.ValueNames(kUser, kLibrary), std::vector<std::string>{"B"});
  EXPECT_FALSE(registry.ReadValue(kUser, kLibrary, "A").IsText());
  EXPECT_FALSE(registry.DeleteValue(kUser, kLibrary, "A"));
  EXPECT_FALSE(registry.DeleteValue(kUser, "\\Software\\Nowhere", "B"));
  EXPECT_TRUE(registry.KeyExists(kUser, kLibrary));
}

TEST(Registry, LocalMachineSeedsAreReadableAndSeparateFromTheUser) {
  TestWorld world;
  const std::string root_key = "\\Software\\Borland\\C++Builder\\4.0";
  world.SeedString(kMachine, root_key, "RootDir", "C:\\Program Files\\Borland\\CBuilder4");

  EXPECT_TRUE(world.Registry().KeyExists(kMachine, root_key));
  EXPECT_EQ(world.Registry().ReadValue(kMachine, root_key, "RootDir").text,
            "C:\\Program Files\\Borland\\CBuilder4");
  // The same path under the other root stays absent, so a lookup in one root does not fall through
  // to the other.
  EXPECT_FALSE(world.Registry().KeyExists(kUser, root_key));
}

TEST(Registry, AKeyPathWorksWithOrWithoutItsLeadingBackslash) {
  TestWorld world;
  world.SeedString(kUser, kLibrary, "Search Path", "x");
  EXPECT_TRUE(world.Registry().KeyExists(kUser, "Software\\Borland\\Delphi\\5.0\\Library"));
  // A trailing backslash is ignored as well, so paths joined from parts need no trimming at either
  // end.
  EXPECT_EQ(world.Registry().ReadValue(kUser, kLibrary + "\\", "Search Path").text, "x");
}

TEST(Registry, DeleteEmptyKeyDeletesOnlyAKeyWithNeitherValuesNorKeys) {
  TestWorld world;
  platform::Registry& registry = world.Registry();
  const std::string parent = "\\Software\\KVL Test";
  registry.CreateKey(RootKey::CurrentUser, parent + "\\Empty");
  registry.CreateKey(RootKey::CurrentUser, parent + "\\Valued");
  registry.WriteString(RootKey::CurrentUser, parent + "\\Valued", "x", "1");

  // The parent holds no values, just keys, and that is enough to keep it. A refusal is a plain
  // false, the same answer as for a missing key.
  EXPECT_FALSE(registry.DeleteEmptyKey(RootKey::CurrentUser, parent)) << "it holds keys";
  EXPECT_FALSE(registry.DeleteEmptyKey(RootKey::CurrentUser, parent + "\\Valued"));
  EXPECT_FALSE(registry.DeleteEmptyKey(RootKey::CurrentUser, parent + "\\Missing"));
  EXPECT_TRUE(registry.DeleteEmptyKey(RootKey::CurrentUser, parent + "\\EMPTY"));
  EXPECT_FALSE(registry.KeyExists(RootKey::CurrentUser, parent + "\\Empty"));
  EXPECT_TRUE(registry.KeyExists(RootKey::CurrentUser, parent + "\\Valued"));
  // Emptying works from the inside out: once its value is gone Valued can be deleted, and once
  // both subkeys are gone the parent can.
  EXPECT_TRUE(registry.DeleteValue(RootKey::CurrentUser, parent + "\\Valued", "x"));
  EXPECT_TRUE(registry.DeleteEmptyKey(RootKey::CurrentUser, parent + "\\Valued"));
  EXPECT_TRUE(registry.DeleteEmptyKey(RootKey::CurrentUser, parent));
  EXPECT_FALSE(registry.KeyExists(RootKey::CurrentUser, parent));
}

class RawRegistryValueTest : public ::testing::TestWithParam<kvl_test::RawValueCase> {};

TEST_P(RawRegistryValueTest, AValueWrittenRawReadsBackWithItsTypeAndEveryByte) {
  TestWorld world;
  auto& registry = world.Registry();
  const RawRegistryValue& value = GetParam().value;
  const std::string known = "\\Software\\Borland\\Delphi\\5.0\\Known Packages";
  registry.CreateKey(kUser, known);
  registry.WriteString(kUser, known, "C:\\Lib\\grid.bpl", "a value of another type first");
  registry.WriteString(kUser, known, "Later", "stays");

  // Stored over a value of another type, under another spelling of its name.
  registry.WriteRaw(kUser, known, "c:\\lib\\GRID.bpl", value);
  EXPECT_EQ(registry.ReadRaw(kUser, known, "C:\\Lib\\grid.bpl"), value);
  // Two names, not three: the differently spelled write hit the existing value.
  EXPECT_EQ(registry.ValueNames(kUser, known).size(), 2u);
  // Read as text, it says what reading it raw says.
  const RegistryValue text = registry.ReadValue(kUser, known, "C:\\Lib\\grid.bpl");
  // ValueOf works out kind and text from the raw value alone, so the two ways of reading cannot
  // drift apart while this holds.
  EXPECT_EQ(text.kind, platform::ValueOf(value).kind);
  EXPECT_EQ(text.text, platform::ValueOf(value).text);
  // And text stored over it is plain text again.
  registry.WriteString(kUser, known, "C:\\Lib\\grid.bpl", "again");
  EXPECT_EQ(registry.ReadRaw(kUser, known, "C:\\Lib\\grid.bpl"), platform::PlainTextValue("again"));
  EXPECT_EQ(registry.ReadRaw(kUser, known, "Later"), platform::PlainTextValue("stays"));
}

INSTANTIATE_TEST_SUITE_P(EveryKind, RawRegistryValueTest,
                         ::testing::ValuesIn(kvl_test::RawValueCases()), kvl_test::CaseName());

TEST(Registry, ReadRawGivesWhatTheOtherWritesStoreAndNothingForWhatIsMissing) {
  TestWorld world;
  auto& registry = world.Registry();
  const std::string entry = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kvl";
  EXPECT_EQ(registry.ReadRaw(kUser, entry, "DisplayName"), std::nullopt);
  // A raw write follows the rule of the other writes: without the key it throws, and nothing is
  // created on failure.
  EXPECT_THROW(registry.WriteRaw(kUser, entry, "DisplayName", platform::PlainTextValue("x")),
               platform::RegistryError);
  EXPECT_FALSE(registry.KeyExists(kUser, entry));

  registry.CreateKey(kUser, entry);
  registry.WriteString(kUser, entry, "DisplayName", "Grid 2.0");
  registry.WriteDword(kUser, entry, "EstimatedSize", 0x12345678);
  world.SeedString(kUser, entry, "Seeded", "seeded text");
  world.SeedValue(kUser, entry, {"Expand", platform::reg_type::kExpandString, "%TEMP%"});
  world.SeedBinary(kUser, entry, "Blob", {1, 2});

  // What the raw bytes look like: 0x12345678 is stored low byte first as 78 56 34 12, the six
  // characters of %TEMP% gain a zero and make 7 bytes, and binary data gets nothing added.
  const std::pair<const char*, RawRegistryValue> expected[] = {
      {"DisplayName", platform::PlainTextValue("Grid 2.0")},
      {"EstimatedSize", kvl_test::RawValue(platform::reg_type::kDword, "\x78\x56\x34\x12")},
      {"Seeded", platform::PlainTextValue("seeded text")},
      {"Expand", kvl_test::RawValue(platform::reg_type::kExpandString, std::string("%TEMP%\0", 7))},
      {"Blob", kvl_test::RawValue(platform::reg_type::kBinary, "\x01\x02")},
  };
  for (const auto& [name, value] : expected) {
    EXPECT_EQ(registry.ReadRaw(kUser, entry, name), value) << name;
  }
  EXPECT_EQ(registry.ReadRaw(kUser, entry, "Absent"), std::nullopt);
  EXPECT_EQ(registry.ReadRaw(kUser, entry + "\\Deeper", "DisplayName"), std::nullopt);
}

TEST(Registry, OnlyTextAsWriteStringStoresItIsPlainText) {
  for (const kvl_test::RawValueCase& c : kvl_test::RawValueCases()) {
    const std::string name = c.name;
    // Being text by type is not enough: the cases without a terminating zero or without any bytes
    // do not count, as WriteString would have stored something else.
    const bool plain = name == "PlainText" || name == "EightBitText" || name == "EmptyText";
    EXPECT_EQ(platform::IsPlainText(c.value), plain) << name;
  }
  EXPECT_TRUE(platform::IsPlainText(platform::PlainTextValue("")));
  // The terminating zero is part of the bytes, so ab takes three.
  EXPECT_EQ(platform::PlainTextValue("ab").bytes, (std::vector<std::uint8_t>{'a', 'b', 0}));
}

}  // namespace

// Registry export files: reading, writing, and the round trip between them.
#include <gtest/gtest.h>

#include "platform/inproc/reg_file.h"
#include "tests/common/raw_values.h"

namespace {

using platform::InMemoryRegistry;
using platform::RegFileError;
using platform::RootKey;
using platform::StoredValue;
namespace reg_type = platform::reg_type;

// Moves registries to and from registry-file text: SaveRegFile turns one into text and LoadRegFile
// applies text to one. The tests start from seeded data or a literal file and compare exact text,
// single values, or the Dump of two registries. Input that cannot be accepted is expected to end
// in RegFileError. Loading adds to or deletes from what the target already holds, so round trips
// load into a fresh registry.
constexpr RootKey kUser = RootKey::CurrentUser;
constexpr RootKey kMachine = RootKey::LocalMachine;

// Every key and value of both roots, for comparing two registries.
std::string Dump(const InMemoryRegistry& registry) {
  std::string dump;
  for (RootKey root : {kUser, kMachine}) {
    for (const std::string& key : registry.KeyPaths(root)) {
      dump += (root == kUser ? "U" : "M") + key + "\n";
      // Brackets show where a name or its data ends, so an empty text or a trailing space still
      // makes a difference. Equal bytes under different types differ by the number.
      for (const StoredValue& value : registry.Values(root, key))
        dump += "  [" + value.name + "] " + std::to_string(value.type) + " [" + value.data + "]\n";
    }
  }
  return dump;
}

TEST(RegFile, WritesTheStandardFormat) {
  InMemoryRegistry registry;
  const std::string library = "\\Software\\Borland\\Delphi\\5.0\\Library";
  registry.SeedString(kUser, library, "Search Path", "C:\\Lib;\"quoted\"");
  // An empty name is the key's default value, written as @ without quotes. It comes second in the
  // file as it does here: values keep the order in which they were stored and are not sorted.
  registry.SeedString(kUser, library, "", "default");
  // 42 is 2a in hex, padded to eight digits: dword:0000002a.
  registry.SeedDword(kUser, library, "Count", 42);
  registry.SeedBinary(kUser, library, "Blob", {0x01, 0xAB, 0x00});
  registry.SeedString(kMachine, "\\Software\\Borland\\Delphi\\5.0", "RootDir", "C:\\D5\\");

  // Parents made on the way to a seeded key get sections of their own, from the top down, and the
  // user root comes before the machine root. The line break in the comment argument starts a
  // second line with its own semicolon.
  EXPECT_EQ(platform::SaveRegFile(registry, "Staged by a test\nsecond line"),
            "Windows Registry Editor Version 5.00\r\n"
            "\r\n"
            "; Staged by a test\r\n"
            "; second line\r\n"
            "\r\n"
            "[HKEY_CURRENT_USER\\Software]\r\n"
            "\r\n"
            "[HKEY_CURRENT_USER\\Software\\Borland]\r\n"
            "\r\n"
            "[HKEY_CURRENT_USER\\Software\\Borland\\Delphi]\r\n"
            "\r\n"
            "[HKEY_CURRENT_USER\\Software\\Borland\\Delphi\\5.0]\r\n"
            "\r\n"
            "[HKEY_CURRENT_USER\\Software\\Borland\\Delphi\\5.0\\Library]\r\n"
            "\"Search Path\"=\"C:\\\\Lib;\\\"quoted\\\"\"\r\n"
            "@=\"default\"\r\n"
            "\"Count\"=dword:0000002a\r\n"
            "\"Blob\"=hex:01,ab,00\r\n"
            "\r\n"
            "[HKEY_LOCAL_MACHINE\\Software]\r\n"
            "\r\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Borland]\r\n"
            "\r\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Borland\\Delphi]\r\n"
            "\r\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Borland\\Delphi\\5.0]\r\n"
            "\"RootDir\"=\"C:\\\\D5\\\\\"\r\n");
}

TEST(RegFile, ARoundTripKeepsEveryKeyValueTypeAndByte) {
  InMemoryRegistry registry;
  const std::string key = "\\Software\\KVL\\Types";
  registry.SeedString(kUser, key, "back\\slash \"and\" quotes", "ends with a backslash\\");
  registry.SeedString(kUser, key, "", "");
  registry.SeedString(kUser, key, "lines", "one\r\ntwo");
  registry.SeedString(kUser, key, "zero", std::string("a\0b", 3));
  registry.SeedString(kUser, key, "eight bit", "\xc4\xe5\xeb\xfc\xf4\xe8");
  registry.SeedValue(kUser, key, {"expand", reg_type::kExpandString, "%SystemRoot%\\x"});
  registry.SeedValue(kUser, key, {"multi", reg_type::kMultiString, std::string("a\0b\0", 4)});
  registry.SeedValue(kUser, key, {"qword", 11, std::string(8, '\x7f')});
  // Two bytes under the dword type: eight digits would stretch them to four, so they need a form
  // that keeps the length.
  registry.SeedValue(kUser, key, {"short dword", reg_type::kDword, "\x01\x02"});
  registry.SeedDword(kUser, key, "max", 0xFFFFFFFFu);
  std::vector<std::uint8_t> long_blob(100);
  for (std::size_t i = 0; i < long_blob.size(); ++i) long_blob[i] = static_cast<std::uint8_t>(i);
  registry.SeedBinary(kUser, key, "long", long_blob);
  registry.SeedBinary(kUser, key, "empty blob", {});
  // A key without values leaves just its section line, and loading has to create the key from that
  // alone.
  registry.SeedKey(kUser, "\\Software\\KVL\\Empty Key");
  registry.SeedString(kMachine, "\\Software\\Borland\\C++Builder\\5.0", "RootDir", "C:\\CB5");

  const std::string saved = platform::SaveRegFile(registry);
  InMemoryRegistry loaded;
  platform::LoadRegFile(saved, loaded);
  EXPECT_EQ(Dump(loaded), Dump(registry));
  // Saving the loaded copy must give the same text, so order and notation are stable as well as
  // content.
  EXPECT_EQ(platform::SaveRegFile(loaded), saved);
  // Long hex lists are wrapped with a backslash.
  EXPECT_NE(saved.find(",\\\r\n  "), std::string::npos) << saved;
}

// Values stored raw come back from a file with their type and every byte:
// text without its terminating zero too, which only the hex form can write.
TEST(RegFile, RawValuesOfEveryKindSurviveASaveAndALoadByteForByte) {
  InMemoryRegistry registry;
  const std::string key = "\\Software\\KVL\\Raw";
  registry.SeedKey(kUser, key);
  for (const kvl_test::RawValueCase& c : kvl_test::RawValueCases()) {
    registry.WriteRaw(kUser, key, c.name, c.value);
  }
  const std::string saved = platform::SaveRegFile(registry);
  // The list stops at 6f with no 00 after it. In quotes the text would come back with a
  // terminating zero and so be one byte longer.
  EXPECT_NE(saved.find("\"TextWithoutItsZero\"=hex(1):6e,6f,20,7a,65,72,6f\r\n"), std::string::npos)
      << saved;
  EXPECT_NE(saved.find("\"EmptyText\"=\"\"\r\n"), std::string::npos) << saved;
  // Text of no bytes at all differs from empty text, which still has its zero: the former is an
  // empty hex list, the latter a pair of quotes.
  EXPECT_NE(saved.find("\"TextWithNoBytes\"=hex(1):\r\n"), std::string::npos) << saved;

  InMemoryRegistry loaded;
  platform::LoadRegFile(saved, loaded);
  for (const kvl_test::RawValueCase& c : kvl_test::RawValueCases()) {
    EXPECT_EQ(loaded.ReadRaw(kUser, key, c.name), c.value) << c.name;
  }
  EXPECT_EQ(platform::SaveRegFile(loaded), saved);
}

TEST(RegFile, ReadsWhatOtherToolsWrite) {
  // Spellings that SaveRegFile does not produce: a blank line before the header, the older header,
  // the short root name, spaces around the equals sign, capital DWORD, a space inside a hex list,
  // and bare line feeds in the last section.
  const std::string file =
      "\r\n"
      "REGEDIT4\r\n"
      "; a comment\r\n"
      "[HKCU\\Software\\A]\r\n"
      "  \"Text\" = \"x\\\\y\"  \r\n"
      "\"Wine\"=\"a\\r\\nb\\0c\"\r\n"
      "\"Num\"=DWORD:0000FFFF\r\n"
      "\"Wrapped\"=hex:01,02,\\\r\n"
      "    03, 04\r\n"
      "\"Expand\"=hex(2):25,00\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\B]\n"
      "@=\"default\"\n";
  InMemoryRegistry registry;
  platform::LoadRegFile(file, registry);

  EXPECT_EQ(registry.ReadValue(kUser, "\\Software\\A", "Text").text, "x\\y");
  // FindValue shows the stored data behind the zero as well: a, CR, LF, b, NUL and c make six
  // bytes, where reading it as text would stop after b.
  EXPECT_EQ(registry.FindValue(kUser, "\\Software\\A", "Wine")->data, std::string("a\r\nb\0c", 6));
  // Numbers are stored low byte first, so 0000FFFF becomes ff ff 00 00. The length of 4 keeps the
  // two zeros in the expected string.
  EXPECT_EQ(registry.FindValue(kUser, "\\Software\\A", "Num")->data,
            std::string("\xff\xff\0\0", 4));
  EXPECT_EQ(registry.FindValue(kUser, "\\Software\\A", "Wrapped")->data, "\x01\x02\x03\x04");
  EXPECT_EQ(registry.ReadValue(kUser, "\\Software\\A", "Expand").text, "%");
  EXPECT_EQ(registry.ReadRaw(kUser, "\\Software\\A", "Expand"),
            kvl_test::RawValue(reg_type::kExpandString, std::string("%\0", 2)));
  EXPECT_EQ(registry.ReadValue(kMachine, "\\Software\\B", "").text, "default");
}

TEST(RegFile, ReadsUtf16FilesWithEightBitText) {
  const std::string text =
      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\A]\r\n"
      "\"T\"=\"\xe9t\xe9\"\r\n\"E\"=hex(2):41,00,42,00,00,00\r\n";
  std::string utf16 = "\xff\xfe";
  // A zero high byte after each character makes a 16-bit unit: e9 becomes e9 00, which fits back
  // into one byte on loading.
  for (char c : text) utf16 += std::string{c, '\0'};
  InMemoryRegistry registry;
  platform::LoadRegFile(utf16, registry);
  EXPECT_EQ(registry.ReadValue(kUser, "\\Software\\A", "T").text, "\xe9t\xe9");
  // In this 16-bit file the hex bytes pair up too: 41 00, 42 00 and the terminator 00 00 give AB.
  // The 8-bit files that SaveRegFile writes hold one byte per character under the same header.
  EXPECT_EQ(registry.ReadValue(kUser, "\\Software\\A", "E").text, "AB");

  std::string wide = "\xff\xfe";
  for (char c : std::string("REGEDIT4\r\n[HKCU\\A]\r\n\"x\"=\"")) wide += std::string{c, '\0'};
  wide += "\x3b\x04";  // a Cyrillic letter: does not fit 8 bits
  EXPECT_THROW(platform::LoadRegFile(wide, registry), RegFileError);
}

TEST(RegFile, AppliesDeletionsOfValuesAndKeys) {
  InMemoryRegistry registry;
  registry.SeedString(kUser, "\\Software\\Keep", "a", "1");
  registry.SeedString(kUser, "\\Software\\Keep", "b", "2");
  registry.SeedString(kUser, "\\Software\\Old\\Deep", "c", "3");
  platform::LoadRegFile(
      "Windows Registry Editor Version 5.00\r\n"
      "[HKEY_CURRENT_USER\\Software\\Keep]\r\n\"A\"=-\r\n"
      "[-HKEY_CURRENT_USER\\Software\\OLD]\r\n",
      registry);
  // The file names the value A and the key OLD, so deletions ignore letter case just as lookups
  // do.
  EXPECT_EQ(registry.ValueNames(kUser, "\\Software\\Keep"), std::vector<std::string>{"b"});
  EXPECT_FALSE(registry.KeyExists(kUser, "\\Software\\Old"));
  EXPECT_TRUE(registry.KeyExists(kUser, "\\Software"));
}

TEST(RegFile, FaultsNameTheirLine) {
  struct Case {
    std::string body;
    std::string line;
  };
  const std::string header = "Windows Registry Editor Version 5.00\r\n";
  const Case cases[] = {
      {"[HKEY_CLASSES_ROOT\\x]\r\n", "line 2"},
      {"[HKEY_CURRENT_USER\\x\r\n", "line 2"},
      {"\"v\"=\"x\"\r\n", "line 2"},
      {"[HKCU\\x]\r\n\"v\"=\"unterminated\r\n", "line 3"},
      {"[HKCU\\x]\r\n\"v\"=\"bad \\q escape\"\r\n", "line 3"},
      {"[HKCU\\x]\r\n\"v\"=hex:0g\r\n", "line 3"},
      {"[HKCU\\x]\r\n\"v\"=dword:123456789\r\n", "line 3"},
      {"[HKCU\\x]\r\n\"v\"=word:1\r\n", "line 3"},
      {"[HKCU\\x]\r\nv=\"x\"\r\n", "line 3"},
      {"[HKCU\\x]\r\n\"v\" \"x\"\r\n", "line 3"},
      {"[HKCU\\x]\r\n\"v\"=\"x\" trailing\r\n", "line 3"},
  };
  for (const Case& c : cases) {
    InMemoryRegistry registry;
    try {
      platform::LoadRegFile(header + c.body, registry);
      ADD_FAILURE() << "accepted: " << c.body;
    } catch (const RegFileError& error) {
      EXPECT_NE(std::string(error.what()).find(c.line), std::string::npos)
          << c.body << " -> " << error.what();
    }
  }
  InMemoryRegistry registry;
  EXPECT_THROW(platform::LoadRegFile("[HKCU\\x]\r\n", registry), RegFileError);
  EXPECT_THROW(platform::LoadRegFile("", registry), RegFileError);
}

// Whatever loads must save again: names that the format cannot write and keys
// nested past the registry's limit are refused as they are read, naming what
// is wrong.
TEST(RegFile, RefusesWhatCouldNotBeSavedWhenItIsLoaded) {
  struct Case {
    std::string body;
    const char* message;
  };
  const std::string header = "Windows Registry Editor Version 5.00\r\n";
  std::string deep = "[HKEY_CURRENT_USER";
  // Counting up to and including the limit adds one level too many: 513 for a limit of 512. The
  // root itself is not counted.
  for (std::size_t i = 0; i <= platform::kMaxKeyDepth; ++i) deep += "\\k";
  std::string deepest = "[HKEY_CURRENT_USER";
  for (std::size_t i = 0; i < platform::kMaxKeyDepth; ++i) deepest += "\\k";
  // The first body gives its length because a plain literal would end at the NUL. A null message
  // marks a body that has to load.
  const Case cases[] = {
      {std::string("[HKCU\\a\0b]\r\n", 11), "line 2: the key name \"\\a\\x00b\" holds a NUL"},
      {"[HKCU\\x]\r\n\"a\\nb\"=\"v\"\r\n", "line 3: the value name \"a\\x0ab\" holds a NUL"},
      {"[HKCU\\x]\r\n\"a\\0\"=dword:1\r\n", "line 3: the value name \"a\\x00\" holds a NUL"},
      {deep + "]\r\n", "line 2: the key is nested 513 levels deep, more than the 512"},
      {deepest + "]\r\n", nullptr},
      // Data may hold both: it is written as hex(1).
      {"[HKCU\\x]\r\n\"v\"=\"a\\nb\\0c\"\r\n", nullptr},
  };
  for (const Case& c : cases) {
    InMemoryRegistry registry;
    if (c.message == nullptr) {
      platform::LoadRegFile(header + c.body, registry);
      InMemoryRegistry again;
      platform::LoadRegFile(platform::SaveRegFile(registry), again);
      EXPECT_EQ(Dump(again), Dump(registry)) << c.body.substr(0, 60);
      continue;
    }
    try {
      platform::LoadRegFile(header + c.body, registry);
      ADD_FAILURE() << "accepted: " << c.body.substr(0, 60);
    } catch (const RegFileError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

TEST(RegFile, AKeyNestedTooDeepIsRefusedOnEveryWayIn) {
  InMemoryRegistry registry;
  std::string deep;
  for (std::size_t i = 0; i <= platform::kMaxKeyDepth; ++i) deep += "\\k";
  EXPECT_THROW(registry.SeedKey(kUser, deep), platform::RegistryError);
  // Machine writes are allowed first so that the refusal below comes from the depth and not from
  // the root.
  registry.AllowLocalMachineWrites(true);
  EXPECT_THROW(registry.CreateKey(kMachine, deep), platform::RegistryError);
  // Neither refusal may leave the upper levels of the path behind, so the depth has to be settled
  // before a first parent is kept.
  EXPECT_TRUE(registry.Empty());
  // A file of 200,000 nested keys is refused at its first key, without a crash.
  std::string huge = "Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER";
  for (int i = 0; i < 200000; ++i) huge += "\\k";
  huge += "]\r\n";
  EXPECT_THROW(platform::LoadRegFile(huge, registry), RegFileError);
}

}  // namespace

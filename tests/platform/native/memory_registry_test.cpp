// What only the in-memory registry does: the real one cannot be made to fail
// on purpose, and enumerates in its own order.
#include <gtest/gtest.h>

#include "platform/inproc/memory_registry.h"

namespace {

using platform::InMemoryRegistry;
using platform::RegistryError;
using platform::RootKey;

constexpr RootKey kUser = RootKey::CurrentUser;
constexpr RootKey kMachine = RootKey::LocalMachine;
const std::string kKnown = "\\Software\\Borland\\Delphi\\5.0\\Known Packages";

TEST(InMemoryRegistryNative, ValuesEnumerateInTheOrderTheyWereFirstStored) {
  InMemoryRegistry registry;
  registry.CreateKey(kUser, kKnown);
  // The names are deliberately unsorted, so a registry that listed them by name would give another
  // order.
  for (const char* name : {"C:\\Lib\\xmypack.bpl", "C:\\Lib\\mypack.bpl", "B", "a"})
    registry.WriteString(kUser, kKnown, name, "d");
  // The name matches whatever its case: the text is replaced, while the place in the list and the
  // first spelling stay.
  registry.WriteString(kUser, kKnown, "C:\\LIB\\XMYPACK.BPL", "again");  // keeps its place
  EXPECT_EQ(registry.ValueNames(kUser, kKnown),
            (std::vector<std::string>{"C:\\Lib\\xmypack.bpl", "C:\\Lib\\mypack.bpl", "B", "a"}));
  EXPECT_EQ(registry.ReadValue(kUser, kKnown, "c:\\lib\\xmypack.bpl").text, "again");

  // Deleted and stored again: now last.
  registry.DeleteValue(kUser, kKnown, "B");
  // Deleting "B" gave up its place before "a", so storing it again puts it at the end.
  registry.WriteString(kUser, kKnown, "B", "d");
  EXPECT_EQ(registry.ValueNames(kUser, kKnown).back(), "B");
}

TEST(InMemoryRegistryNative, CreatedKeysKeepTheCaseOfTheirFirstSpelling) {
  InMemoryRegistry registry;
  registry.CreateKey(kUser, "\\Software\\Borland\\Delphi\\5.0");
  // "delphi" finds the existing "Delphi", so this call adds only the last level and starts no
  // second branch.
  registry.CreateKey(kUser, "\\Software\\Borland\\delphi\\5.0\\Known Packages");
  EXPECT_EQ(
      registry.KeyPaths(kUser),
      (std::vector<std::string>{"\\Software", "\\Software\\Borland", "\\Software\\Borland\\Delphi",
                                "\\Software\\Borland\\Delphi\\5.0",
                                "\\Software\\Borland\\Delphi\\5.0\\Known Packages"}));
}

TEST(InMemoryRegistryNative, KeyPathsListParentsBeforeChildrenAndSiblingsByName) {
  InMemoryRegistry registry;
  // Seeding a key also makes the keys above it: "\B\x" brings "\B" along, though it is never
  // seeded by itself.
  for (const char* key : {"\\B\\x", "\\a\\Z\\deep", "\\a\\y", "\\C"}) registry.SeedKey(kUser, key);
  // Siblings sort without regard to case: "\a" comes before "\B" and "\a\y" before "\a\Z". By
  // plain byte values the capitals would come first.
  EXPECT_EQ(registry.KeyPaths(kUser),
            (std::vector<std::string>{"\\a", "\\a\\y", "\\a\\Z", "\\a\\Z\\deep", "\\B", "\\B\\x",
                                      "\\C"}));
  // Each root has its own tree, so nothing seeded under the user shows here.
  EXPECT_TRUE(registry.KeyPaths(kMachine).empty());

  // Takes the key with all below it, so "\a\Z\deep" goes too, while "\a" and its other child stay.
  // The second call finds nothing left and answers false.
  EXPECT_TRUE(registry.RemoveKeyTree(kUser, "\\A\\z"));
  EXPECT_FALSE(registry.RemoveKeyTree(kUser, "\\A\\z"));
  EXPECT_EQ(registry.KeyPaths(kUser),
            (std::vector<std::string>{"\\a", "\\a\\y", "\\B", "\\B\\x", "\\C"}));
}

TEST(InMemoryRegistryNative, LocalMachineIsReadOnlyUnlessAllowed) {
  InMemoryRegistry registry;
  const std::string key = "\\Software\\Borland\\Delphi\\5.0";
  // Seeding gets past the write protection, so a test can fill this root without first allowing
  // writes.
  registry.SeedString(kMachine, key, "RootDir", "C:\\D5");

  EXPECT_TRUE(registry.KeyExists(kMachine, key));
  EXPECT_FALSE(registry.KeyOpensForWrite(kMachine, key));
  // Creating and writing throw when refused, while DeleteValue only answers false; a caller has to
  // look at its result.
  EXPECT_THROW(registry.CreateKey(kMachine, key + "\\New"), RegistryError);
  EXPECT_THROW(registry.WriteString(kMachine, key, "RootDir", "x"), RegistryError);
  EXPECT_FALSE(registry.DeleteValue(kMachine, key, "RootDir"));
  EXPECT_EQ(registry.ReadValue(kMachine, key, "RootDir").text, "C:\\D5");

  registry.AllowLocalMachineWrites(true);
  EXPECT_TRUE(registry.KeyOpensForWrite(kMachine, key));
  registry.WriteString(kMachine, key, "RootDir", "x");
  EXPECT_EQ(registry.ReadValue(kMachine, key, "RootDir").text, "x");
}

TEST(InMemoryRegistryNative, ADeniedKeyOpensReadOnlyAndRefusesEveryWrite) {
  InMemoryRegistry registry;
  registry.SeedString(kUser, kKnown, "C:\\old.bpl", "old");
  // The denial is set after the value is seeded and in another case, and it must still find the
  // key.
  registry.DenyWrites(kUser, "\\software\\borland\\DELPHI\\5.0\\known packages");

  EXPECT_TRUE(registry.KeyExists(kUser, kKnown));
  EXPECT_FALSE(registry.KeyOpensForWrite(kUser, kKnown));
  EXPECT_NO_THROW(registry.CreateKey(kUser, kKnown));  // exists: nothing to create
  // The denial also covers what lies below the key, so no subkey can be made there.
  EXPECT_THROW(registry.CreateKey(kUser, kKnown + "\\Below"), RegistryError);
  EXPECT_THROW(registry.WriteString(kUser, kKnown, "C:\\new.bpl", "x"), RegistryError);
  EXPECT_FALSE(registry.DeleteValue(kUser, kKnown, "C:\\old.bpl"));
  EXPECT_EQ(registry.ValueNames(kUser, kKnown), std::vector<std::string>{"C:\\old.bpl"});
  // The key's parent is not affected.
  EXPECT_TRUE(registry.KeyOpensForWrite(kUser, "\\Software\\Borland\\Delphi\\5.0"));
}

TEST(InMemoryRegistryNative, ADeniedMissingKeyCannotBeCreatedNorAnythingBelowIt) {
  InMemoryRegistry registry;
  // A denial can be set for a key that does not exist yet.
  registry.DenyWrites(kUser, "\\Software\\Borland\\C++Builder");
  // Creating "Library" would first have to create the denied key two levels above it, so the call
  // fails, and the next check shows that the denied key was not left behind.
  EXPECT_THROW(registry.CreateKey(kUser, "\\Software\\Borland\\C++Builder\\4.0\\Library"),
               RegistryError);
  EXPECT_FALSE(registry.KeyExists(kUser, "\\Software\\Borland\\C++Builder"));
  EXPECT_NO_THROW(registry.CreateKey(kUser, "\\Software\\Borland\\Delphi"));
}

TEST(InMemoryRegistryNative, ADeniedValueRefusesOnlyItself) {
  InMemoryRegistry registry;
  const std::string library = "\\Software\\Borland\\Delphi\\5.0\\Library";
  registry.SeedString(kUser, library, "Search Path", "old");
  registry.DenyValueWrites(kUser, library, "search path");

  // The key still opens for writing, so a caller that tests only the key learns of the refusal
  // when it writes the value.
  EXPECT_TRUE(registry.KeyOpensForWrite(kUser, library));
  EXPECT_THROW(registry.WriteString(kUser, library, "Search Path", "new"), RegistryError);
  EXPECT_FALSE(registry.DeleteValue(kUser, library, "Search Path"));
  EXPECT_EQ(registry.ReadValue(kUser, library, "Search Path").text, "old");
  EXPECT_NO_THROW(registry.WriteString(kUser, library, "Other", "x"));
}

TEST(InMemoryRegistryNative, ErrorsNameTheKey) {
  InMemoryRegistry registry;
  try {
    registry.WriteString(kUser, "\\Software\\Missing", "v", "x");
    FAIL() << "no error";
  } catch (const RegistryError& error) {
    // The text looked for has two backslashes after the root name, because the key's own leading
    // backslash is kept.
    EXPECT_NE(std::string(error.what()).find("HKEY_CURRENT_USER\\\\Software\\Missing"),
              std::string::npos)
        << error.what();
  }
}

TEST(InMemoryRegistryNative, SeededValuesKeepTheirTypeAndBytes) {
  InMemoryRegistry registry;
  registry.SeedDword(kUser, "\\K", "n", 0x01020304);
  registry.SeedBinary(kUser, "\\K", "b", {0, 255});
  const auto number = registry.FindValue(kUser, "\\k", "N");
  ASSERT_TRUE(number.has_value());
  EXPECT_EQ(number->type, platform::reg_type::kDword);
  // The number is stored with its lowest byte first, so 0x01020304 becomes 04 03 02 01.
  EXPECT_EQ(number->data, std::string("\x04\x03\x02\x01", 4));
  // The length is given because the first byte is zero; without it the string would end there and
  // be empty.
  EXPECT_EQ(registry.FindValue(kUser, "\\K", "b")->data, std::string("\0\xff", 2));
  // A missing value gives an empty optional, not a RegistryError.
  EXPECT_FALSE(registry.FindValue(kUser, "\\K", "missing").has_value());
  EXPECT_FALSE(registry.Empty());
  EXPECT_TRUE(InMemoryRegistry().Empty());
}

}  // namespace

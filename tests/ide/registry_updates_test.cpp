// Package registration and the search-path update, read back from the
// registry (in memory natively, the real one under Wine).
#include "ide/registry_updates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/windows_path.h"
#include "tests/common/case_names.h"
#include "tests/common/raw_values.h"
#include "tests/common/test_world.h"

namespace {

// The search-path update, with its change rendered as the install log renders
// it, so that the tables read as the log does.
void UpdateAndLog(platform::Registry& registry, const char* product, const char* version,
                  const std::string& directory, std::vector<std::string>& log) {
  // An empty result means there is nothing to log, as when the directory is an entry already. The
  // change's `stored` flag is not consulted here, so a change that could not be written still
  // produces a line. With old path `x` the line reads `registry,<key>,x,x;C:\Lib,C:\Lib`.
  if (const auto change = ide::UpdateSearchPath(registry, product, version, directory)) {
    log.push_back("registry," + change->key + "," + change->old_path + "," + change->new_path +
                  "," + change->directory);
  }
}

// Turns the out-parameter of `RegisterPackage` into a return value, so that the undo tests can
// hand the record straight to `UndoPackageChange`. If `RegisterPackage` throws, the exception
// passes through and the caller gets no record.
ide::PackageChange Register(platform::Registry& registry, const char* product, const char* version,
                            const std::string& description, const std::string& package_path) {
  ide::PackageChange change;
  ide::RegisterPackage(registry, product, version, description, package_path, change);
  return change;
}

using platform::RootKey;

struct KeyCase {
  const char* product;
  const char* version;
  // The Delphi part of this key keeps the letter case of the product argument (`delphi` gives
  // `\delphi\`, `Delphi` gives `\Delphi\`), while the Library key is expected to spell it `Delphi`
  // for both. Builder becomes `C++Builder` in both keys, whatever its case.
  const char* known_packages;
  const char* library;
  // `SearchPath` without a blank is expected for Delphi 3 alone. Builder 3 shares the version
  // number but uses the name with the blank, so the version by itself does not decide.
  const char* value_name;

  // GoogleTest finds this function by argument-dependent lookup. Without it a failing case would
  // be shown as the raw bytes of the struct, which are just pointers.
  friend void PrintTo(const KeyCase& c, std::ostream* out) {
    *out << "product " << kvl_test::Quoted(c.product) << ", version "
         << kvl_test::Quoted(c.version);
  }
};

class RegistryKeysTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(RegistryKeysTest, ComposesTheKeysAndTheValueNameFromProductAndVersion) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(ide::KnownPackagesKey(c.product, c.version), c.known_packages);
  const std::string library = ide::LibraryKey(c.product, c.version);
  EXPECT_EQ(library, c.library);
  // The value name is derived from the composed Library key and not from product and version, so
  // this check also depends on `LibraryKey` having produced the right text.
  EXPECT_EQ(ide::SearchPathValueName(library), c.value_name);
}

INSTANTIATE_TEST_SUITE_P(
    Products, RegistryKeysTest,
    ::testing::Values(KeyCase{"delphi", "3", "\\Software\\Borland\\delphi\\3.0\\Known packages",
                              "\\Software\\Borland\\Delphi\\3.0\\Library", "SearchPath"},
                      KeyCase{"delphi", "5", "\\Software\\Borland\\delphi\\5.0\\Known packages",
                              "\\Software\\Borland\\Delphi\\5.0\\Library", "Search Path"},
                      KeyCase{"builder", "3",
                              "\\Software\\Borland\\C++Builder\\3.0\\Known packages",
                              "\\Software\\Borland\\C++Builder\\3.0\\Library", "Search Path"},
                      KeyCase{"Builder", "5",
                              "\\Software\\Borland\\C++Builder\\5.0\\Known packages",
                              "\\Software\\Borland\\C++Builder\\5.0\\Library", "Search Path"},
                      KeyCase{"Delphi", "6", "\\Software\\Borland\\Delphi\\6.0\\Known packages",
                              "\\Software\\Borland\\Delphi\\6.0\\Library", "Search Path"}),
    [](const ::testing::TestParamInfo<KeyCase>& param_info) {
      // The result becomes part of the test name, which must be unique in the suite and may hold
      // just letters, digits and underscores. `delphi` and `5` give `delphi5`; a version with a
      // dot in it would not be accepted here.
      return std::string(param_info.param.product) + param_info.param.version;
    });

// Known packages before and after registering c:\ide\bin\mypack.bpl. Where
// two values match, the one meant to go first sorts first by name too, as
// the real registry enumerates values in name order.
struct PackageCase {
  const char* name;
  // An empty list makes the seeding loop do nothing, so registration then has to create the key
  // itself.
  std::vector<std::pair<std::string, std::string>> before;  // name, data; empty: no key
  std::vector<std::pair<std::string, std::string>> after;   // in enumeration order
};

void PrintTo(const PackageCase& c, std::ostream* os) { *os << c.name; }

class RegisterPackageTest : public ::testing::TestWithParam<PackageCase> {};

// The part that decides which old value is replaced is the file name, `mypack.bpl`. The directory
// in front of it plays no role in the match.
constexpr const char* kPackage = "c:\\ide\\bin\\mypack.bpl";
// Spelled `Delphi` although the tests register with `delphi`, whose composed key says `\delphi\`.
// Reading back through this constant works because registry key names ignore letter case.
constexpr const char* kKnown = "\\Software\\Borland\\Delphi\\5.0\\Known packages";

TEST_P(RegisterPackageTest, RemovesTheFirstValueOfTheSameFileNameAndStoresTheNewOne) {
  const PackageCase& c = GetParam();
  TestWorld world;
  // Values are seeded in table order. The in-memory registry enumerates in that order, so it
  // settles which of two matching values counts as the first.
  for (const auto& [name, data] : c.before) {
    world.SeedString(RootKey::CurrentUser, kKnown, name, data);
  }

  Register(world.Registry(), "delphi", "5", "KVL 2.0", kPackage);

  // The registry decides the enumeration order (Windows sorts names, the
  // in-memory one keeps their order): compare in name order.
  std::vector<std::pair<std::string, std::string>> after;
  // Names and data are read back separately and paired again, so that a value with the right name
  // but stale data fails too, as in the case that writes the same path again.
  for (const std::string& name : world.Registry().ValueNames(RootKey::CurrentUser, kKnown)) {
    after.emplace_back(name, world.Registry().ReadValue(RootKey::CurrentUser, kKnown, name).text);
  }
  // A copy, because the test parameter is const and the list has to be sorted.
  std::vector<std::pair<std::string, std::string>> expected = c.after;
  // Comparing lowered names gives one order whatever the letter case of the drive or directory.
  // Two names that differ in case alone cannot tie here, since one registry key cannot hold both.
  const auto by_lower_name = [](const auto& a, const auto& b) {
    return platform::LowerAscii(a.first) < platform::LowerAscii(b.first);
  };
  std::sort(after.begin(), after.end(), by_lower_name);
  std::sort(expected.begin(), expected.end(), by_lower_name);
  EXPECT_EQ(after, expected);
}

// The cases fix what counts as a match: the whole last path component, without regard to letter
// case. `C:\Old\xmypack.bpl` ends in the same letters but its file name is `xmypack.bpl`, so it
// stays. `D:mypack.bpl` has no backslash, yet the colon ends the directory part and it does match;
// it survives in its case because `C:\A\mypack.bpl` comes first and one removal is the limit.
INSTANTIATE_TEST_SUITE_P(
    KnownPackages, RegisterPackageTest,
    ::testing::Values(
        PackageCase{"KeyAbsent", {}, {{kPackage, "KVL 2.0"}}},
        PackageCase{"OlderInstallElsewhere",
                    {{"C:\\Old\\mypack.bpl", "old"}, {"C:\\Other\\vcl50.bpl", "VCL"}},
                    {{"C:\\Other\\vcl50.bpl", "VCL"}, {kPackage, "KVL 2.0"}}},
        PackageCase{"LongerNameThatEndsTheSameSurvives",
                    {{"C:\\Old\\xmypack.bpl", "x"}, {"C:\\Old\\mypack.bpl", "old"}},
                    {{"C:\\Old\\xmypack.bpl", "x"}, {kPackage, "KVL 2.0"}}},
        PackageCase{
            "NameInOtherLetterCase", {{"C:\\OLD\\MYPACK.BPL", "old"}}, {{kPackage, "KVL 2.0"}}},
        PackageCase{"OnlyTheFirstMatchGoes",
                    {{"C:\\A\\mypack.bpl", "a"}, {"D:mypack.bpl", "d"}},
                    {{"D:mypack.bpl", "d"}, {kPackage, "KVL 2.0"}}},
        PackageCase{
            "SamePathIsWrittenAgain", {{kPackage, "old description"}}, {{kPackage, "KVL 2.0"}}},
        PackageCase{
            "NameThatOnlyContainsTheFileName",
            {{"C:\\mypack.bpl.old", "backup"}, {"mypack.bpl-x", "y"}},
            {{"C:\\mypack.bpl.old", "backup"}, {"mypack.bpl-x", "y"}, {kPackage, "KVL 2.0"}}}),
    kvl_test::CaseName());

// A plain `TEST` may reuse the name of the parameterized fixture: the instantiated suite is called
// `KnownPackages/RegisterPackageTest`, so the two do not collide. This test does not derive from
// the fixture and has no parameter.
TEST(RegisterPackageTest, UsesAnExistingDelphiKeyWhateverItsLetterCase) {
  TestWorld world;
  world.SeedString(RootKey::CurrentUser, "\\Software\\Borland\\Delphi\\4.0\\Known packages",
                   "C:\\vcl40.bpl", "VCL");
  Register(world.Registry(), "delphi", "4", "KVL", "C:\\x\\kvl40.bpl");
  // Three spellings of one key are in play: seeded as `Delphi`, registered as `delphi`, read as
  // `DELPHI`. The names are compared unsorted, which holds on both registries because
  // `C:\vcl40.bpl` comes before `C:\x\kvl40.bpl` in seeding order as well as in name order.
  EXPECT_EQ(world.Registry().ValueNames(RootKey::CurrentUser,
                                        "\\Software\\Borland\\DELPHI\\4.0\\Known packages"),
            (std::vector<std::string>{"C:\\vcl40.bpl", "C:\\x\\kvl40.bpl"}));
}

TEST(RegisterPackageTest, KeyThatDoesNotOpenForWritingIsAnErrorNativeOnly) {
  TestWorld world;
  // `MemoryRegistry()` is null when the world runs on the real registry, which offers no way to
  // deny writes from here. The skip has to come before the first use of the pointer.
  if (world.MemoryRegistry() == nullptr) GTEST_SKIP() << "needs a registry that denies writes";
  // Seeding makes the key exist, so the failure under test is that of opening it. The next test
  // leaves this out and reaches the failure of creating it.
  world.SeedString(RootKey::CurrentUser, kKnown, "C:\\vcl50.bpl", "VCL");
  world.MemoryRegistry()->DenyWrites(RootKey::CurrentUser, kKnown);
  EXPECT_THROW(Register(world.Registry(), "delphi", "5", "KVL", kPackage), platform::RegistryError);
}

TEST(RegisterPackageTest, KeyThatCannotBeCreatedIsAnErrorNativeOnly) {
  TestWorld world;
  if (world.MemoryRegistry() == nullptr) GTEST_SKIP() << "needs a registry that denies writes";
  // The denial is placed on a key that does not exist yet. Registration must report that it could
  // not create it, rather than return as if the package were registered.
  world.MemoryRegistry()->DenyWrites(RootKey::CurrentUser, kKnown);
  EXPECT_THROW(Register(world.Registry(), "delphi", "5", "KVL", kPackage), platform::RegistryError);
}

// The Library key and its search-path value before and after adding C:\Lib.
struct SearchPathCase {
  const char* name;
  const char* product;
  const char* version;
  // When false, `before` has to be nullopt as well, since seeding a value would bring the key into
  // being. The test checks at its end that the update did not change whether the key exists.
  bool key_exists;
  std::optional<std::string> before;  // nullopt: the value is absent
  std::optional<std::string> after;
  // Does not imply that anything was stored: with the Library key missing, a line is logged while
  // the registry stays as it was.
  bool logged;
};

void PrintTo(const SearchPathCase& c, std::ostream* os) { *os << c.name; }

class SearchPathTest : public ::testing::TestWithParam<SearchPathCase> {};

constexpr const char* kDirectory = "C:\\Lib";

TEST_P(SearchPathTest, AppendsTheDirectoryUnlessItIsAnEntryAlready) {
  const SearchPathCase& c = GetParam();
  TestWorld world;
  const std::string key = ide::LibraryKey(c.product, c.version);
  const std::string value_name = ide::SearchPathValueName(key);
  // The key is seeded apart from the value, so that an existing key without a search path can be
  // told from a missing key.
  if (c.key_exists) world.SeedKey(RootKey::CurrentUser, key);
  if (c.before) world.SeedString(RootKey::CurrentUser, key, value_name, *c.before);
  // The log starts with an earlier line to show that the update appends after it and leaves it in
  // place.
  std::vector<std::string> log = {"dir,C:\\Lib\\"};

  UpdateAndLog(world.Registry(), c.product, c.version, kDirectory, log);

  const platform::RegistryValue value =
      world.Registry().ReadValue(RootKey::CurrentUser, key, value_name);
  // The kind is checked as well as the text, because the text alone would not tell an absent value
  // from an empty one.
  if (c.after) {
    EXPECT_EQ(value.kind, platform::RegistryValue::Kind::Text);
    EXPECT_EQ(value.text, *c.after);
  } else {
    EXPECT_EQ(value.kind, platform::RegistryValue::Kind::Missing);
  }
  std::vector<std::string> expected_log = {"dir,C:\\Lib\\"};
  if (c.logged) {
    // An absent value is logged as an empty old path, and the separator is added even then. The
    // line for `ValueAbsent` therefore has two commas in a row: `registry,<key>,,;C:\Lib,C:\Lib`.
    const std::string old_path = c.before.value_or("");
    expected_log.push_back("registry," + key + "," + old_path + "," + old_path + ";" + kDirectory +
                           "," + kDirectory);
  }
  EXPECT_EQ(log, expected_log);
  // Guards against an update that creates the Library key of an IDE that has none.
  EXPECT_EQ(world.Registry().KeyExists(RootKey::CurrentUser, key), c.key_exists);
}

// An entry counts as present if it equals the directory exactly between separators. `C:\Lib\Sub`
// and `X:\C:\Lib` merely contain it, and `c:\lib` differs in letter case, so the directory is
// appended to all three. Unlike the package file names above, this comparison heeds case.
INSTANTIATE_TEST_SUITE_P(
    Values, SearchPathTest,
    ::testing::Values(
        SearchPathCase{"ValueAbsent", "delphi", "5", true, std::nullopt, ";C:\\Lib", true},
        SearchPathCase{"ValueEmpty", "delphi", "5", true, "", ";C:\\Lib", true},
        SearchPathCase{"HoldsTheDirectory", "delphi", "5", true, "$(DELPHI)\\Lib;C:\\Lib;D:\\x",
                       "$(DELPHI)\\Lib;C:\\Lib;D:\\x", false},
        SearchPathCase{"HoldsItLast", "delphi", "4", true, "$(DELPHI)\\Lib;C:\\Lib",
                       "$(DELPHI)\\Lib;C:\\Lib", false},
        SearchPathCase{"HoldsALongerEntry", "delphi", "5", true, "C:\\Lib\\Sub",
                       "C:\\Lib\\Sub;C:\\Lib", true},
        SearchPathCase{"HoldsAnEntryThatEndsWithIt", "delphi", "5", true, "X:\\C:\\Lib",
                       "X:\\C:\\Lib;C:\\Lib", true},
        SearchPathCase{"HoldsItInOtherLetterCase", "delphi", "5", true, "c:\\lib",
                       "c:\\lib;C:\\Lib", true},
        SearchPathCase{"Delphi3UsesSearchPath", "delphi", "3", true, "$(DELPHI)\\Lib",
                       "$(DELPHI)\\Lib;C:\\Lib", true},
        SearchPathCase{"Builder3UsesSearchPathWithABlank", "builder", "3", true, "$(BCB)\\Lib",
                       "$(BCB)\\Lib;C:\\Lib", true},
        SearchPathCase{"LibraryKeyMissingStillLogs", "builder", "5", false, std::nullopt,
                       std::nullopt, true}),
    kvl_test::CaseName());

TEST(SearchPathTest, Delphi3ReadsSearchPathAndNotTheValueWithABlank) {
  TestWorld world;
  const std::string key = "\\Software\\Borland\\Delphi\\3.0\\Library";
  // The value with the blank already holds the directory. An update that looked there would find
  // the entry, write nothing and log nothing, so the two checks on `SearchPath` and on the log
  // size would both fail.
  world.SeedString(RootKey::CurrentUser, key, "Search Path", "C:\\Lib");
  std::vector<std::string> log;
  UpdateAndLog(world.Registry(), "delphi", "3", kDirectory, log);
  EXPECT_EQ(world.Registry().ReadValue(RootKey::CurrentUser, key, "SearchPath").text, ";C:\\Lib");
  EXPECT_EQ(world.Registry().ReadValue(RootKey::CurrentUser, key, "Search Path").text, "C:\\Lib");
  EXPECT_EQ(log.size(), 1u);
}

TEST(SearchPathTest, SecondUpdateOfTheSameDirectorySeesTheFirst) {
  TestWorld world;
  const std::string key = "\\Software\\Borland\\C++Builder\\4.0\\Library";
  world.SeedString(RootKey::CurrentUser, key, "Search Path", "$(BCB)\\Lib");
  std::vector<std::string> log;
  UpdateAndLog(world.Registry(), "builder", "4", kDirectory, log);
  // The second call has to read what the first one stored. It then finds `C:\Lib` as a whole
  // entry, so neither the path nor the log grows.
  UpdateAndLog(world.Registry(), "builder", "4", kDirectory, log);
  EXPECT_EQ(world.Registry().ReadValue(RootKey::CurrentUser, key, "Search Path").text,
            "$(BCB)\\Lib;C:\\Lib");
  EXPECT_EQ(log, (std::vector<std::string>{"registry," + key +
                                           ",$(BCB)\\Lib,$(BCB)\\Lib;C:\\Lib,C:\\Lib"}));
}

TEST(SearchPathTest, ValueThatIsNotTextIsAnErrorAndNothingIsLogged) {
  // Each pass builds a new world, so the value of one kind cannot be left over when the other is
  // tried.
  for (bool binary : {false, true}) {
    TestWorld world;
    const std::string key = "\\Software\\Borland\\Delphi\\5.0\\Library";
    if (binary) {
      // These bytes would read as the start of a path. The type of the value decides, not its
      // content, so it must still be refused and not overwritten with text.
      world.SeedBinary(RootKey::CurrentUser, key, "Search Path", {'C', ':', '\\'});
    } else {
      world.SeedDword(RootKey::CurrentUser, key, "Search Path", 1);
    }
    std::vector<std::string> log;
    EXPECT_THROW(UpdateAndLog(world.Registry(), "delphi", "5", kDirectory, log),
                 platform::RegistryError);
    // The exception has to leave `UpdateSearchPath` before a change is returned, otherwise a line
    // would describe an edit that never took place.
    EXPECT_TRUE(log.empty());
  }
}

// A search path stored as REG_EXPAND_SZ (%VARIABLES% in it) keeps that kind
// when the directory is added, and when the entry alone is taken out again
// after the user changed the path.
TEST(SearchPathTest, AnExpandablePathStaysExpandable) {
  const std::string key = ide::LibraryKey("delphi", "5");
  const auto expandable = [](const std::string& text) {
    // The stored bytes include the terminating NUL, so the expected bytes need one. It is added as
    // a one-character string because appending the literal `"\0"` would add nothing: a C string
    // ends at its first NUL.
    return kvl_test::RawValue(platform::reg_type::kExpandString, text + std::string(1, '\0'));
  };
  for (bool user_appended : {false, true}) {
    TestWorld world;
    world.SeedValue(RootKey::CurrentUser, key,
                    {"Search Path", platform::reg_type::kExpandString, "%KVLROOT%\\Lib"});
    const std::optional<ide::SearchPathChange> change =
        ide::UpdateSearchPath(world.Registry(), "delphi", "5", kDirectory);
    // Fatal on failure because `*change` is used below. `stored` must also be true, since undoing
    // a change that was never stored leaves the value alone.
    ASSERT_TRUE(change && change->stored);
    // The raw read compares the type along with the bytes. A text comparison would not notice a
    // path that had been rewritten as a plain string.
    EXPECT_EQ(world.Registry().ReadRaw(RootKey::CurrentUser, key, "Search Path"),
              expandable("%KVLROOT%\\Lib;C:\\Lib"));
    if (user_appended) {
      world.SeedValue(
          RootKey::CurrentUser, key,
          {"Search Path", platform::reg_type::kExpandString, "%KVLROOT%\\Lib;C:\\Lib;%MINE%"});
    }

    // nullopt reports that there was no problem. The two passes take different routes: an
    // untouched path goes back to the old text, while an edited one loses just the `C:\Lib` entry
    // and keeps `%MINE%`.
    EXPECT_EQ(ide::UndoSearchPathChange(world.Registry(), *change), std::nullopt);
    EXPECT_EQ(world.Registry().ReadRaw(RootKey::CurrentUser, key, "Search Path"),
              expandable(user_appended ? "%KVLROOT%\\Lib;%MINE%" : "%KVLROOT%\\Lib"));
  }
}

TEST(SearchPathTest, ValueThatCannotBeStoredIsAnErrorNativeOnly) {
  TestWorld world;
  if (world.MemoryRegistry() == nullptr) GTEST_SKIP() << "needs a registry that denies writes";
  const std::string key = "\\Software\\Borland\\Delphi\\5.0\\Library";
  world.SeedString(RootKey::CurrentUser, key, "Search Path", "x");
  // Denies this one value and not the key, so opening the key for writing succeeds and the failure
  // comes at the store itself. That case is an error.
  world.MemoryRegistry()->DenyValueWrites(RootKey::CurrentUser, key, "Search Path");
  std::vector<std::string> log;
  EXPECT_THROW(UpdateAndLog(world.Registry(), "delphi", "5", kDirectory, log),
               platform::RegistryError);
}

TEST(SearchPathTest, KeyThatOpensOnlyForReadingIsLeftButLoggedNativeOnly) {
  TestWorld world;
  if (world.MemoryRegistry() == nullptr) GTEST_SKIP() << "needs a registry that denies writes";
  const std::string key = "\\Software\\Borland\\Delphi\\5.0\\Library";
  world.SeedString(RootKey::CurrentUser, key, "Search Path", "x");
  // With the whole key denied, the update is expected to go on without throwing: the path is left
  // alone and the change is logged all the same. Package registration treats the same denial as an
  // error.
  world.MemoryRegistry()->DenyWrites(RootKey::CurrentUser, key);
  std::vector<std::string> log;
  UpdateAndLog(world.Registry(), "delphi", "5", kDirectory, log);
  EXPECT_EQ(world.Registry().ReadValue(RootKey::CurrentUser, key, "Search Path").text, "x");
  EXPECT_EQ(log, (std::vector<std::string>{"registry," + key + ",x,x;C:\\Lib,C:\\Lib"}));
}

struct WithoutEntryCase {
  const char* name;
  const char* search_path;
  const char* expected;

  friend void PrintTo(const WithoutEntryCase& c, std::ostream* out) {
    *out << kvl_test::Quoted(c.search_path) << " -> " << kvl_test::Quoted(c.expected);
  }
};

class WithoutEntryTest : public ::testing::TestWithParam<WithoutEntryCase> {};

TEST_P(WithoutEntryTest, TakesOutTheFirstWholeEntryWithOneSeparator) {
  EXPECT_EQ(ide::WithoutEntry(GetParam().search_path, "C:\\Lib"), GetParam().expected);
}

// One separator goes with the entry: the one before it, or the one after it if the entry is first.
// `;C:\Lib` thus becomes empty, which exactly reverses adding the directory to an empty path.
// Matching is by whole entry and heeds letter case, as when adding, and a second copy of the entry
// stays.
INSTANTIATE_TEST_SUITE_P(
    Entries, WithoutEntryTest,
    ::testing::Values(WithoutEntryCase{"Between", "A;C:\\Lib;B", "A;B"},
                      WithoutEntryCase{"First", "C:\\Lib;B", "B"},
                      WithoutEntryCase{"Last", "A;C:\\Lib", "A"},
                      WithoutEntryCase{"Alone", "C:\\Lib", ""},
                      WithoutEntryCase{"AfterAnEmptyEntry", ";C:\\Lib", ""},
                      WithoutEntryCase{"OtherLetterCaseStays", "A;c:\\lib;B", "A;c:\\lib;B"},
                      WithoutEntryCase{"LongerPathStays", "A;C:\\Lib\\Sub", "A;C:\\Lib\\Sub"},
                      WithoutEntryCase{"OnlyTheFirstOfTwo", "C:\\Lib;A;C:\\Lib", "A;C:\\Lib"}),
    kvl_test::CaseName());

// The search path some time after the installation added C:\Lib to it, and
// what undoing that change leaves.
struct UndoSearchPathCase {
  const char* name;
  std::optional<std::string> before;  // nullopt: the value did not exist
  std::optional<std::string> now;     // nullopt: the value is gone
  // When false, the undo must not touch the value, even if the path now looks just like the one
  // the installation would have written.
  bool stored;                        // whether the installation wrote it
  std::optional<std::string> after;
};

void PrintTo(const UndoSearchPathCase& c, std::ostream* os) { *os << c.name; }

class UndoSearchPathTest : public ::testing::TestWithParam<UndoSearchPathCase> {};

TEST_P(UndoSearchPathTest, PutsTheOldValueBackOrTakesOutOnlyTheAddedEntry) {
  const UndoSearchPathCase& c = GetParam();
  TestWorld world;
  const std::string key = ide::LibraryKey("delphi", "5");
  world.SeedKey(RootKey::CurrentUser, key);
  // The earlier value is written first and then overwritten or deleted below, as the installation
  // and the user would have done in turn.
  if (c.before) world.SeedString(RootKey::CurrentUser, key, "Search Path", *c.before);
  // The record is filled in by hand instead of by `UpdateSearchPath`, so that a case can combine
  // it with a later state or with `stored` false. Its fields must agree with what a real update
  // would record.
  ide::SearchPathChange change;
  change.key = key;
  change.value_name = "Search Path";
  // `old_path` is empty both for an empty and for an absent earlier value. This flag alone tells
  // the undo whether to write an empty string or to delete the value.
  change.had_value = c.before.has_value();
  change.old_path = c.before.value_or("");
  change.new_path = change.old_path + ";C:\\Lib";
  change.directory = "C:\\Lib";
  change.stored = c.stored;
  if (c.now) {
    world.SeedString(RootKey::CurrentUser, key, "Search Path", *c.now);
  } else {
    world.Registry().DeleteValue(RootKey::CurrentUser, key, "Search Path");
  }

  EXPECT_EQ(ide::UndoSearchPathChange(world.Registry(), change), std::nullopt);

  const platform::RegistryValue value =
      world.Registry().ReadValue(RootKey::CurrentUser, key, "Search Path");
  if (c.after) {
    EXPECT_TRUE(value.IsText());
    EXPECT_EQ(value.text, *c.after);
  } else {
    EXPECT_EQ(value.kind, platform::RegistryValue::Kind::Missing);
  }
}

// While the value still equals `new_path`, the old state is restored as a whole; taking the entry
// out of `;C:\Lib` would leave an empty value where none existed before. Once the user has edited
// the path, just the added entry is removed, and a path without that entry stays as it is. A value
// the user deleted is not brought back.
INSTANTIATE_TEST_SUITE_P(
    Edits, UndoSearchPathTest,
    ::testing::Values(
        UndoSearchPathCase{"Untouched", "$(DELPHI)\\Lib", "$(DELPHI)\\Lib;C:\\Lib", true,
                           "$(DELPHI)\\Lib"},
        UndoSearchPathCase{"UntouchedAndEmptyBefore", "", ";C:\\Lib", true, ""},
        UndoSearchPathCase{"UntouchedAndAbsentBefore", std::nullopt, ";C:\\Lib", true,
                           std::nullopt},
        UndoSearchPathCase{"UserAppendedLater", "$(DELPHI)\\Lib", "$(DELPHI)\\Lib;C:\\Lib;C:\\Mine",
                           true, "$(DELPHI)\\Lib;C:\\Mine"},
        UndoSearchPathCase{"UserPrependedLater", "$(DELPHI)\\Lib",
                           "C:\\First;$(DELPHI)\\Lib;C:\\Lib", true, "C:\\First;$(DELPHI)\\Lib"},
        UndoSearchPathCase{"UserTookTheEntryOut", "$(DELPHI)\\Lib", "$(DELPHI)\\Lib;C:\\Mine", true,
                           "$(DELPHI)\\Lib;C:\\Mine"},
        UndoSearchPathCase{"UserDeletedTheValue", "$(DELPHI)\\Lib", std::nullopt, true,
                           std::nullopt},
        UndoSearchPathCase{"NeverStored", "x", "x;C:\\Lib", false, "x;C:\\Lib"}),
    kvl_test::CaseName());

TEST(UndoPackageChangeTest, DeletesTheValuePutsBackTheOneItReplacedAndRemovesCreatedKeys) {
  TestWorld world;
  const std::string key = ide::KnownPackagesKey("delphi", "5");
  // Differs from the new package in directory and letter case but has the same file name, so
  // registration replaces it and must remember its name and data for the undo.
  world.SeedString(RootKey::CurrentUser, key, "C:\\Old\\KVL50.BPL", "KVL 1.0");
  const ide::PackageChange replacing =
      Register(world.Registry(), "delphi", "5", "KVL 2.0", "D:\\New\\kvl50.bpl");
  ASSERT_TRUE(replacing.replaced.has_value());
  // The key existed before, so the undo has no key to remove and must leave this one standing.
  EXPECT_TRUE(replacing.created_keys.empty());

  EXPECT_EQ(ide::UndoPackageChange(world.Registry(), replacing), std::nullopt);
  EXPECT_EQ(world.Registry().ValueNames(RootKey::CurrentUser, key),
            std::vector<std::string>{"C:\\Old\\KVL50.BPL"});
  EXPECT_EQ(world.Registry().ReadValue(RootKey::CurrentUser, key, "C:\\Old\\KVL50.BPL").text,
            "KVL 1.0");

  const ide::PackageChange creating =
      Register(world.Registry(), "builder", "5", "KVL 2.0", "D:\\New\\kvl50.bpl");
  // Created keys are listed from the outermost inwards. Seeding the Delphi key already made
  // `\Software\Borland`, so the first one created is the Builder key below it.
  EXPECT_EQ(creating.created_keys.front(), "\\Software\\Borland\\C++Builder");
  EXPECT_EQ(ide::UndoPackageChange(world.Registry(), creating), std::nullopt);
  EXPECT_FALSE(world.Registry().KeyExists(RootKey::CurrentUser, "\\Software\\Borland\\C++Builder"));
  // The undo stops at the keys that registration created. The parent was there before and still
  // holds the Delphi keys.
  EXPECT_TRUE(world.Registry().KeyExists(RootKey::CurrentUser, "\\Software\\Borland"));
}

TEST(UndoPackageChangeTest, AValueThatCannotBeDeletedIsReportedNativeOnly) {
  TestWorld world;
  if (world.MemoryRegistry() == nullptr) GTEST_SKIP() << "needs a registry that denies writes";
  const std::string key = ide::KnownPackagesKey("delphi", "5");
  world.SeedKey(RootKey::CurrentUser, key);
  const ide::PackageChange change =
      Register(world.Registry(), "delphi", "5", "KVL 2.0", "D:\\New\\kvl50.bpl");
  // Denied after registration, so that the value gets stored and deleting it is what fails.
  world.MemoryRegistry()->DenyValueWrites(RootKey::CurrentUser, key, "D:\\New\\kvl50.bpl");
  const std::optional<std::string> problem = ide::UndoPackageChange(world.Registry(), change);
  ASSERT_TRUE(problem.has_value());
  // The failure comes back as text and not as an exception. The test requires it to name the value
  // that was left behind and leaves the rest of the wording open.
  EXPECT_NE(problem->find("D:\\New\\kvl50.bpl"), std::string::npos) << *problem;
}

}  // namespace

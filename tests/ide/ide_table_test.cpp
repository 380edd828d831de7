// Every IDE of the table: found from a registry shaped as its setup leaves it,
// its package lists and search paths written per platform, and every change
// undone back to the registry as it was, package cache included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ide/detection.h"
#include "ide/ide_keys.h"
#include "ide/registry_updates.h"
#include "platform/inproc/memory_registry.h"
#include "tests/common/case_names.h"

namespace {

using platform::RootKey;

// Plants the registry values of one or more products, then calls detection, package registration,
// search path updates and their undo functions on that registry. The undo tests follow one
// pattern: take a snapshot, make changes that are recorded in ide::PackageChange objects and
// optional path changes, hand those records to the undo functions and compare a second snapshot
// with the expected state. A record therefore has to outlive the step that filled it. Tables of
// literal keys and folders check the names themselves, independently of the product table from
// which the other tests take theirs.
const char* const kShellFolders =
    "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// Written without a trailing backslash. PlantInstalledIde adds one for a studio, yet the detected
// target has to give back this form for every product.
const char* const kRoot = "C:\\Program Files\\Studio";

// Every key and value of both roots, for comparing a registry with an earlier one.
std::vector<std::string> Snapshot(const platform::InMemoryRegistry& registry) {
  // One line for each key and one for each value, for example
  // "HKCU\Software\Borland\Delphi\7.0\Library | Search Path = $(BDS)\lib". The lines follow the
  // registry's own order of enumeration, so two registries with the same contents written in a
  // different order can differ here; SortedSnapshot is for those comparisons.
  std::vector<std::string> lines;
  for (RootKey root : {RootKey::CurrentUser, RootKey::LocalMachine}) {
    const std::string prefix = root == RootKey::CurrentUser ? "HKCU" : "HKLM";
    for (const std::string& key : registry.KeyPaths(root)) {
      // The key gets a line of its own even when it holds no values. Without it, an empty key left
      // behind by an undo would go unnoticed.
      lines.push_back(prefix + key);
      for (const platform::StoredValue& value : registry.Values(root, key)) {
        lines.push_back(prefix + key + " | " + value.name + " = " + value.data);
      }
    }
  }
  return lines;
}

// What the IDE's setup leaves (HKLM), and what its first start adds (HKCU).
void PlantInstalledIde(platform::InMemoryRegistry& registry, const ide::Product& product,
                       bool started) {
  // The shell's folders are planted for every product with the same data. Calling this again for
  // another IDE on the same registry therefore just adds that IDE, which the preselection test
  // relies on.
  registry.SeedString(RootKey::LocalMachine, kShellFolders, "Common Documents",
                      "C:\\Users\\Public\\Documents");
  registry.SeedString(RootKey::CurrentUser, kShellFolders, "Personal", "C:\\Users\\dev\\Documents");
  // A studio's setup ends its root with a backslash.
  const bool bds = product.family == ide::Family::Bds;
  registry.SeedString(RootKey::LocalMachine, product.root_key, "RootDir",
                      std::string(kRoot) + (bds ? "\\" : ""));
  // Every setup after the original product page's names the IDE's program.
  if (&product >= &ide::kProducts[ide::kOriginalProducts]) {
    // The condition compares addresses, so product has to be a reference to an element of
    // ide::kProducts; a copy would give a meaningless answer.
    registry.SeedString(RootKey::LocalMachine, product.root_key, "App",
                        std::string(kRoot) + (bds ? "\\bin\\bds.exe" : "\\Bin\\delphi32.exe"));
  }
  // Delphi and C++Builder of one studio share their root key, and this value alone tells which of
  // the two is present.
  if (bds) {
    registry.SeedString(RootKey::LocalMachine, std::string(product.root_key) + "\\Personalities",
                        product.personality, "installed");
  }
  // A classic IDE gets its search path even when started is false, because detection from the
  // registry needs it. A studio is recognised by its language and gets the path with its first
  // start.
  if (product.family == ide::Family::Classic || started) {
    registry.SeedString(RootKey::CurrentUser, product.search_path_key, product.search_path_value,
                        "$(BDS)\\lib");
  }
  // Gives a started studio its own key under HKEY_CURRENT_USER with a package already listed,
  // which registration and undo must leave alone.
  if (started && product.family == ide::Family::Bds) {
    registry.SeedString(RootKey::CurrentUser, std::string(product.root_key) + "\\Known Packages",
                        "$(BDS)\\bin\\dclstd.bpl", "Standard components");
  }
}

// Wraps the bare index so that a failing case prints the product's caption instead of a number.
struct IdeCase {
  std::size_t index;
  friend void PrintTo(const IdeCase& c, std::ostream* out) {
    *out << ide::kProducts[c.index].caption;
  }
};

// Built from the table, so a row added there is tested without any change here.
std::vector<IdeCase> EveryIde() {
  std::vector<IdeCase> cases;
  for (std::size_t i = 0; i < ide::kProducts.size(); ++i) cases.push_back({i});
  return cases;
}

class EveryIdeTest : public ::testing::TestWithParam<IdeCase> {};

// Plants a single IDE and expects a single hit. For a studio this also proves that the other
// language under the same root key is not enabled along with it.
TEST_P(EveryIdeTest, IsFoundAloneFromItsOwnKeys) {
  const ide::Product& product = ide::kProducts[GetParam().index];
  platform::InMemoryRegistry registry;
  // Not started, so a studio has to be found from HKEY_LOCAL_MACHINE alone.
  PlantInstalledIde(registry, product, /*started=*/false);

  const ide::DetectionResults results = ide::DetectInstalledIdes(registry);
  const ide::ProductChoices choices = ide::ChoicesFromDetection(results);
  for (std::size_t i = 0; i < ide::kProducts.size(); ++i) {
    EXPECT_EQ(choices.enabled[i], i == GetParam().index) << ide::kProducts[i].caption;
  }
  // Ends the test if nothing was selected, because the optional is dereferenced next.
  ASSERT_TRUE(choices.selected.has_value());
  EXPECT_EQ(*choices.selected, GetParam().index);

  const ide::TargetIde target = ide::TargetIdeOf(choices.selected, results);
  EXPECT_EQ(target.product_key, product.product_key);
  EXPECT_EQ(target.version_key, product.version_key);
  // A studio's root was planted as "C:\Program Files\Studio\" and has to arrive without the final
  // backslash, so that callers can append a folder to any product's root in the same way.
  EXPECT_EQ(target.ide_root_dir, kRoot);
  // The folder's parent differs between the kinds of IDE, so just the last part is compared here;
  // IdeKeysTest checks whole paths.
  EXPECT_EQ(platform::FileNameOf(target.package_folders.bpl_dir), "Bpl");
  EXPECT_FALSE(target.package_folders.dcp_dir.empty());
}

TEST_P(EveryIdeTest, WithoutItsLanguageOrRootItIsNotFound) {
  const ide::Product& product = ide::kProducts[GetParam().index];
  platform::InMemoryRegistry registry;
  // The root alone: a classic IDE lacks its search path, a BDS one the language.
  // A studio's setup ends its root with a backslash.
  const bool bds = product.family == ide::Family::Bds;
  registry.SeedString(RootKey::LocalMachine, product.root_key, "RootDir",
                      std::string(kRoot) + (bds ? "\\" : ""));
  if (bds) {
    // Compares as std::string, since comparing two char pointers would compare addresses.
    // Whichever language the product has, the opposite one is planted.
    const bool delphi = std::string(product.personality) == "Delphi.Win32";
    registry.SeedString(RootKey::LocalMachine, std::string(product.root_key) + "\\Personalities",
                        delphi ? "BCB" : "Delphi.Win32", "the other language");
  }
  const ide::DetectionResults results = ide::DetectInstalledIdes(registry);
  // Looks at this product alone: with the other language planted, its sibling under the same root
  // key may rightly be found.
  EXPECT_FALSE(results[GetParam().index].Installed());
}

// Registers a package and adds a library folder for both platforms, lets the
// IDE load the package (its cache entry), then undoes everything in reverse.
TEST_P(EveryIdeTest, WritesItsKeysPerPlatformAndUndoesThemToTheSnapshot) {
  const ide::Product& product = ide::kProducts[GetParam().index];
  const bool bds = product.family == ide::Family::Bds;
  // Each state gets a new registry, so nothing from the first round reaches the second.
  for (bool started : {false, true}) {
    SCOPED_TRACE(started ? "the IDE has run" : "the IDE never ran");
    platform::InMemoryRegistry registry;
    PlantInstalledIde(registry, product, started);
    // Taken after planting and before the first change; this is the state to which everything has
    // to return.
    const std::vector<std::string> before = Snapshot(registry);
    const std::vector<std::string> machine_before = registry.KeyPaths(RootKey::LocalMachine);

    // Element 0 records the Win32 registration and element 1 the Win64 one. They stay separate
    // because each is undone on its own.
    std::vector<ide::PackageChange> packages(2);
    // A studio that never ran has no key of its own yet: nothing is written
    // into it. (A classic IDE's search path stands for its first start.)
    if (!started && bds) {
      // The refusal has to be an exception and not a silent skip, and the comparison after it
      // shows that nothing was written before it was thrown.
      EXPECT_THROW(ide::RegisterPackage(registry, product.product_key, product.version_key, "Grid",
                                        "C:\\Bpl\\grid.bpl", packages[0], ide::Platform::Win32),
                   platform::RegistryError);
      EXPECT_EQ(Snapshot(registry), before);
      // The rest of the round needs the studio's own key, which does not exist in this state.
      continue;
    }
    ide::RegisterPackage(registry, product.product_key, product.version_key, "Grid",
                         "C:\\Bpl\\grid.bpl", packages[0], ide::Platform::Win32);
    // Called for every product, including those without a 64-bit IDE. There it must not throw but
    // leave the change marked as not stored.
    ide::RegisterPackage(registry, product.product_key, product.version_key, "Grid 64",
                         "C:\\Bpl\\win64\\grid.bpl", packages[1], ide::Platform::Win64);
    // Returns the record of the change, or nothing when the IDE has no library key for the
    // platform.
    const auto path32 = ide::UpdateSearchPath(registry, product.product_key, product.version_key,
                                              "C:\\Lib", ide::Platform::Win32);
    const auto path64 = ide::UpdateSearchPath(registry, product.product_key, product.version_key,
                                              "C:\\Lib\\win64", ide::Platform::Win64);

    // Win32: into the IDE's own list and library key under HKEY_CURRENT_USER.
    ASSERT_TRUE(packages[0].stored);
    // In a package list the value's name is the path of the package and its data is the
    // description.
    EXPECT_EQ(registry.ReadValue(RootKey::CurrentUser, packages[0].key, "C:\\Bpl\\grid.bpl").text,
              "Grid");
    // Classic IDEs are left out because their list is spelled differently from the root key, for
    // instance "\Software\Borland\delphi\7.0\Known packages"; IdeKeysTest covers them.
    if (bds) {
      EXPECT_EQ(packages[0].key, std::string(product.root_key) + "\\Known Packages");
    }
    ASSERT_TRUE(path32.has_value());
    EXPECT_TRUE(path32->stored || !started);
    EXPECT_EQ(path32->key, product.search_path_key);
    // Win64: only where the IDE has that platform, and packages only into a 64-bit IDE.
    EXPECT_EQ(packages[1].stored, product.ide64);
    if (product.ide64) {
      EXPECT_EQ(packages[1].key, std::string(product.root_key) + "\\Known Packages x64");
    }
    // An empty win64_library_key in the table means that the platform does not exist there, so the
    // first character decides.
    EXPECT_EQ(path64.has_value(), *product.win64_library_key != '\0');
    // Nothing is written to HKEY_LOCAL_MACHINE.
    EXPECT_EQ(registry.KeyPaths(RootKey::LocalMachine), machine_before);

    if (bds) {  // the IDE loads the package and caches what it learnt of it
      // The cache is keyed by file name alone, so the Win32 and the Win64 grid.bpl share this one
      // key. It was absent from the first snapshot, so undoing has to remove it together with its
      // "Units" subkey.
      const std::string cache = std::string(product.root_key) + "\\Package Cache\\grid.bpl";
      registry.SeedString(RootKey::CurrentUser, cache, "SCheckSum", "12345");
      registry.SeedString(RootKey::CurrentUser, cache + "\\Units", "GridUnit", "1");
    }

    // Last change first: the Win64 path, the Win32 path, then the packages in the same order. A
    // path that was never recorded is skipped.
    for (const auto& path : {path64, path32}) {
      if (path) {
        EXPECT_EQ(ide::UndoSearchPathChange(registry, *path), std::nullopt);
      }
    }
    // Also called when the Win64 package was not stored, so undoing a change that wrote nothing
    // has to succeed quietly. An empty result means there is no problem to report.
    EXPECT_EQ(ide::UndoPackageChange(registry, packages[1]), std::nullopt);
    EXPECT_EQ(ide::UndoPackageChange(registry, packages[0]), std::nullopt);
    EXPECT_EQ(Snapshot(registry), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, EveryIdeTest, ::testing::ValuesIn(EveryIde()),
                         [](const ::testing::TestParamInfo<IdeCase>& ide_case) {
                           // GoogleTest needs names that are unique and made of letters, digits or
                           // underscores, so the product's switch value is converted first.
                           return kvl_test::Identifier(
                               ide::SwitchValue(ide::kProducts[ide_case.param.index]));
                         });

// The keys and folders of one IDE of each kind, written out as the IDEs keep them.
struct KeysCase {
  const char* name;
  // Passed to the lookups as written. The "delphixe" row uses "DELPHI" and "XE", which shows that
  // letter case does not matter.
  const char* product;
  const char* version;
  const char* packages32;
  const char* packages64;  // "" for none
  const char* library32;
  // The value that holds the Win32 search path: "SearchPath" for Delphi 3 and "Search Path" in the
  // other rows.
  const char* value_name;
  const char* library64;  // "" for none
  // Equal to dcp_dir for the classic IDEs and Delphi 2005; the rows from 2007 on keep the two
  // kinds of file in separate folders.
  const char* bpl_dir;
  const char* dcp_dir;

  friend void PrintTo(const KeysCase& c, std::ostream* out) {
    *out << c.name << " (" << c.product << " " << c.version << ")";
  }
};

class IdeKeysTest : public ::testing::TestWithParam<KeysCase> {};

// Asks each naming function directly, without a registry, so a failure here points at the table or
// at the way a key is put together.
TEST_P(IdeKeysTest, NamesTheKeysAndFoldersOfItsIde) {
  const KeysCase& c = GetParam();
  EXPECT_EQ(ide::PackagesKeyFor(c.product, c.version, ide::Platform::Win32), c.packages32);
  // An absent key is turned into an empty string so that it can be compared with the "" of the
  // row.
  EXPECT_EQ(ide::PackagesKeyFor(c.product, c.version, ide::Platform::Win64).value_or(""),
            c.packages64);
  const auto library32 = ide::LibraryTargetFor(c.product, c.version, ide::Platform::Win32);
  ASSERT_TRUE(library32.has_value());
  EXPECT_EQ(library32->key, c.library32);
  EXPECT_EQ(library32->value_name, c.value_name);
  const auto library64 = ide::LibraryTargetFor(c.product, c.version, ide::Platform::Win64);
  // Absent and empty are treated alike here as well, matching the convention of the row.
  EXPECT_EQ(library64 ? library64->key : "", c.library64);

  const ide::Product* product = ide::FindProduct(c.product, c.version);
  ASSERT_NE(product, nullptr);
  // The public documents come first and the user's own second. Delphi 2005 takes its folders from
  // the second, the later studios from the first, and classic IDEs ignore both and use the root.
  const ide::PackageFolders folders = ide::PackageFoldersOf(
      *product, "C:\\IDE", {"C:\\Users\\Public\\Documents", "C:\\Users\\dev\\Documents"});
  EXPECT_EQ(folders.bpl_dir, c.bpl_dir);
  EXPECT_EQ(folders.dcp_dir, c.dcp_dir);
}

// The version in a key is not the product's: Delphi 12 lives under 23.0 and C++Builder 13 under
// 37.0. The vendor part changes too, from Borland through CodeGear to Embarcadero, and the library
// key splits into Win32 and Win64 with XE2. Since none of this can be computed from the version
// the user names, the rows sit on both sides of these changes.
INSTANTIATE_TEST_SUITE_P(
    Kinds, IdeKeysTest,
    ::testing::Values(
        KeysCase{"delphi3", "delphi", "3", "\\Software\\Borland\\delphi\\3.0\\Known packages", "",
                 "\\Software\\Borland\\Delphi\\3.0\\Library", "SearchPath", "",
                 "C:\\IDE\\Projects\\Bpl", "C:\\IDE\\Projects\\Bpl"},
        KeysCase{"delphi7", "delphi", "7", "\\Software\\Borland\\delphi\\7.0\\Known packages", "",
                 "\\Software\\Borland\\Delphi\\7.0\\Library", "Search Path", "",
                 "C:\\IDE\\Projects\\Bpl", "C:\\IDE\\Projects\\Bpl"},
        KeysCase{"builder6", "builder", "6", "\\Software\\Borland\\C++Builder\\6.0\\Known packages",
                 "", "\\Software\\Borland\\C++Builder\\6.0\\Library", "Search Path", "",
                 "C:\\IDE\\Projects\\Bpl", "C:\\IDE\\Projects\\Bpl"},
        KeysCase{"delphi2005", "delphi", "2005", "\\Software\\Borland\\BDS\\3.0\\Known Packages",
                 "", "\\Software\\Borland\\BDS\\3.0\\Library", "Search Path", "",
                 "C:\\Users\\dev\\Documents\\Borland Studio Projects\\Bpl",
                 "C:\\Users\\dev\\Documents\\Borland Studio Projects\\Bpl"},
        KeysCase{"builder2007", "builder", "2007", "\\Software\\Borland\\BDS\\5.0\\Known Packages",
                 "", "\\Software\\Borland\\BDS\\5.0\\Library", "Search Path", "",
                 "C:\\Users\\Public\\Documents\\RAD Studio\\5.0\\Bpl",
                 "C:\\Users\\Public\\Documents\\RAD Studio\\5.0\\Dcp"},
        KeysCase{"delphi2010", "delphi", "2010", "\\Software\\CodeGear\\BDS\\7.0\\Known Packages",
                 "", "\\Software\\CodeGear\\BDS\\7.0\\Library", "Search Path", "",
                 "C:\\Users\\Public\\Documents\\RAD Studio\\7.0\\Bpl",
                 "C:\\Users\\Public\\Documents\\RAD Studio\\7.0\\Dcp"},
        KeysCase{"delphixe", "DELPHI", "XE", "\\Software\\Embarcadero\\BDS\\8.0\\Known Packages",
                 "", "\\Software\\Embarcadero\\BDS\\8.0\\Library", "Search Path", "",
                 "C:\\Users\\Public\\Documents\\RAD Studio\\8.0\\Bpl",
                 "C:\\Users\\Public\\Documents\\RAD Studio\\8.0\\Dcp"},
        KeysCase{"builderxe2", "builder", "xe2",
                 "\\Software\\Embarcadero\\BDS\\9.0\\Known Packages", "",
                 "\\Software\\Embarcadero\\BDS\\9.0\\Library\\Win32", "Search Path",
                 "\\Software\\Embarcadero\\BDS\\9.0\\Library\\Win64",
                 "C:\\Users\\Public\\Documents\\RAD Studio\\9.0\\Bpl",
                 "C:\\Users\\Public\\Documents\\RAD Studio\\9.0\\Dcp"},
        KeysCase{"delphixe6", "delphi", "xe6", "\\Software\\Embarcadero\\BDS\\14.0\\Known Packages",
                 "", "\\Software\\Embarcadero\\BDS\\14.0\\Library\\Win32", "Search Path",
                 "\\Software\\Embarcadero\\BDS\\14.0\\Library\\Win64",
                 "C:\\Users\\Public\\Documents\\Embarcadero\\Studio\\14.0\\Bpl",
                 "C:\\Users\\Public\\Documents\\Embarcadero\\Studio\\14.0\\Dcp"},
        KeysCase{"delphi11", "delphi", "11", "\\Software\\Embarcadero\\BDS\\22.0\\Known Packages",
                 "", "\\Software\\Embarcadero\\BDS\\22.0\\Library\\Win32", "Search Path",
                 "\\Software\\Embarcadero\\BDS\\22.0\\Library\\Win64",
                 "C:\\Users\\Public\\Documents\\Embarcadero\\Studio\\22.0\\Bpl",
                 "C:\\Users\\Public\\Documents\\Embarcadero\\Studio\\22.0\\Dcp"},
        KeysCase{"delphi12", "delphi", "12", "\\Software\\Embarcadero\\BDS\\23.0\\Known Packages",
                 "\\Software\\Embarcadero\\BDS\\23.0\\Known Packages x64",
                 "\\Software\\Embarcadero\\BDS\\23.0\\Library\\Win32", "Search Path",
                 "\\Software\\Embarcadero\\BDS\\23.0\\Library\\Win64",
                 "C:\\Users\\Public\\Documents\\Embarcadero\\Studio\\23.0\\Bpl",
                 "C:\\Users\\Public\\Documents\\Embarcadero\\Studio\\23.0\\Dcp"},
        KeysCase{"builder13", "builder", "13", "\\Software\\Embarcadero\\BDS\\37.0\\Known Packages",
                 "\\Software\\Embarcadero\\BDS\\37.0\\Known Packages x64",
                 "\\Software\\Embarcadero\\BDS\\37.0\\Library\\Win32", "Search Path",
                 "\\Software\\Embarcadero\\BDS\\37.0\\Library\\Win64",
                 "C:\\Users\\Public\\Documents\\Embarcadero\\Studio\\37.0\\Bpl",
                 "C:\\Users\\Public\\Documents\\Embarcadero\\Studio\\37.0\\Dcp"}),
    kvl_test::CaseName());

// Compares addresses, so the lookup has to return this very row. If two rows had the same product
// and version, one of them would fail, because a single lookup cannot return both.
TEST(IdeTableTest, ServesEachProductAndVersionOnceAndNothingElse) {
  for (const ide::Product& product : ide::kProducts) {
    EXPECT_EQ(ide::FindProduct(product.product_key, product.version_key), &product)
        << product.caption;
  }
  for (const auto& [product, version] :
       std::vector<std::pair<const char*, const char*>>{{"delphi", "8"},
                                                        {"builder", "2005"},
                                                        {"delphi", "13.0"},
                                                        {"kylix", "3"},
                                                        {"delphi", ""},
                                                        {"builder", "xe9"}}) {
    // Versions are matched as whole text: "13" is served but "13.0" is not, and an empty version
    // matches nothing.
    EXPECT_FALSE(ide::ServesProductVersion(product, version)) << product << " " << version;
  }
}

// Adds IDEs to one registry step by step and asks for the preselected product after each step, so
// every expectation depends on all the IDEs planted so far.
TEST(IdeTableTest, PreselectsTheClassicGroupsRuleAndElseTheNewestStudio) {
  platform::InMemoryRegistry registry;
  // Planted out of order, with the newest in the middle, so that neither the first nor the last
  // one written could win by accident.
  for (const char* version : {"2009", "12", "xe2"}) {
    PlantInstalledIde(registry, *ide::FindProduct("delphi", version), true);
  }
  // Detects anew at each call, which is how it sees IDEs planted after it was defined.
  const auto selected_caption = [&] {
    const auto choices = ide::ChoicesFromDetection(ide::DetectInstalledIdes(registry));
    return choices.selected ? std::string(ide::kProducts[*choices.selected].caption) : "none";
  };
  EXPECT_EQ(selected_caption(), "Delphi 12 Athens");
  // A classic IDE takes precedence over any studio, however new: C++Builder 6 replaces Delphi 12.
  PlantInstalledIde(registry, *ide::FindProduct("builder", "6"), true);
  EXPECT_EQ(selected_caption(), "C++ Builder 6");
  PlantInstalledIde(registry, *ide::FindProduct("delphi", "7"), true);
  EXPECT_EQ(selected_caption(), "Delphi 7");  // Delphi before every C++Builder
  // Among the classic Delphis the older one wins, so 6 replaces 7, whereas among the studios the
  // newest did.
  PlantInstalledIde(registry, *ide::FindProduct("delphi", "6"), true);
  EXPECT_EQ(selected_caption(), "Delphi 6");
}

// The key is made from the list's studio and the file name of the package, so the 32-bit and the
// 64-bit list lead to the same cache. A list given in lower case comes back in the table's
// spelling. A classic list has no cache and gives std::nullopt.
TEST(IdeTableTest, ThePackageCacheBelongsToTheStudiosOnly) {
  EXPECT_EQ(ide::PackageCacheKeyFor("\\Software\\Embarcadero\\BDS\\23.0\\Known Packages x64",
                                    "C:\\Bpl\\Win64\\Grid.bpl"),
            "\\Software\\Embarcadero\\BDS\\23.0\\Package Cache\\Grid.bpl");
  EXPECT_EQ(ide::PackageCacheKeyFor("\\software\\borland\\bds\\4.0\\known packages", "C:\\g.bpl"),
            "\\Software\\Borland\\BDS\\4.0\\Package Cache\\g.bpl");
  EXPECT_EQ(
      ide::PackageCacheKeyFor("\\Software\\Borland\\delphi\\7.0\\Known packages", "C:\\g.bpl"),
      std::nullopt);
}

// The IDE's lists of disabled packages (one per IDE: the 32-bit and the
// 64-bit) before and after entering C:\Bpl\grid.bpl (or its Win64 build),
// and after undoing that. Planted as Delphi 12 keeps them: value name the
// package's path, data its description.
struct DisabledCase {
  const char* name;
  ide::Platform platform;
  // An empty list here means that the key is not created at all, not that it exists without
  // values.
  std::vector<std::pair<const char*, const char*>> disabled;    // "Disabled Packages"
  std::vector<std::pair<const char*, const char*>> disabled64;  // "Disabled Packages x64"
  std::vector<std::string> left;    // the names left in the platform's list
  std::vector<std::string> left64;  // ...and in the other one
};

void PrintTo(const DisabledCase& c, std::ostream* out) { *out << c.name; }

class DisabledPackagesTest : public ::testing::TestWithParam<DisabledCase> {};

// The key of Delphi 12, the studio used by the tests of disabled packages and of the package
// cache.
const char* const kStudio23 = "\\Software\\Embarcadero\\BDS\\23.0";

// A snapshot in name order: a value put back may enumerate elsewhere than
// before (the in-memory registry keeps the order of writing, Windows sorts).
std::vector<std::string> SortedSnapshot(const platform::InMemoryRegistry& registry) {
  std::vector<std::string> lines = Snapshot(registry);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Has to return an empty list for a key that does not exist, since the "NoList" case asks for
// exactly that.
std::vector<std::string> NamesIn(platform::InMemoryRegistry& registry, const std::string& key) {
  return registry.ValueNames(RootKey::CurrentUser, key);
}

// Plants both lists, registers the package for one platform, checks what is left in each list, and
// then undoes the registration and compares the whole registry.
TEST_P(DisabledPackagesTest, TheEntryForThePackageGoesAndUndoingPutsItBack) {
  const DisabledCase& c = GetParam();
  platform::InMemoryRegistry registry;
  PlantInstalledIde(registry, *ide::FindProduct("delphi", "12"), /*started=*/true);
  const std::string list = std::string(kStudio23) + "\\Disabled Packages";
  for (const auto& [name, data] : c.disabled)
    registry.SeedString(RootKey::CurrentUser, list, name, data);
  for (const auto& [name, data] : c.disabled64) {
    registry.SeedString(RootKey::CurrentUser, list + " x64", name, data);
  }
  // Sorted, because an entry that is removed and put back may end up at a different place in the
  // list.
  const std::vector<std::string> before = SortedSnapshot(registry);
  const bool win64 = c.platform == ide::Platform::Win64;
  const std::string package = win64 ? "C:\\Bpl\\Win64\\grid.bpl" : "C:\\Bpl\\grid.bpl";

  ide::PackageChange change;
  ide::RegisterPackage(registry, "delphi", "12", "Grid", package, change, c.platform);

  // Filled in even when the IDE has no such list, so that undoing can find one that the IDE
  // creates later.
  EXPECT_EQ(change.disabled_key, win64 ? list + " x64" : list);
  EXPECT_EQ(NamesIn(registry, win64 ? list + " x64" : list), c.left);
  // Registering for one platform must leave the other platform's list as it was, even when that
  // one has an entry with the same file name.
  EXPECT_EQ(NamesIn(registry, win64 ? list : list + " x64"), c.left64);
  // Registering neither creates a missing list nor deletes one that it has emptied: in the case
  // with two spellings of grid.bpl both entries go, but the key stays.
  EXPECT_EQ(registry.KeyExists(RootKey::CurrentUser, change.disabled_key),
            !(win64 ? c.disabled64 : c.disabled).empty());
  // Where the IDE keeps a list, it fails to load the new package too and
  // disables it; then the installation is taken out.
  if (registry.KeyExists(RootKey::CurrentUser, change.disabled_key)) {
    registry.SeedString(RootKey::CurrentUser, change.disabled_key, package, "Grid");
  }
  // The order inside the undo matters. In the case with "C:\BPL\GRID.BPL", the entry just planted
  // for "C:\Bpl\grid.bpl" has the same name apart from letter case. The new entry has to go before
  // the old one is put back with its data "a"; the other way round, the restored entry would be
  // deleted as well.
  EXPECT_EQ(ide::UndoPackageChange(registry, change), std::nullopt);
  EXPECT_EQ(SortedSnapshot(registry), before);
}

// An entry is matched by its file name, in any folder and any letter case: registering
// "C:\Bpl\grid.bpl" removes "C:\Old\grid.bpl". The whole name has to agree, so "xgrid.bpl" and
// "grid.bpl.old" stay, which a search for the name inside the path would get wrong.
INSTANTIATE_TEST_SUITE_P(
    Delphi12, DisabledPackagesTest,
    ::testing::Values(
        DisabledCase{"NoList", ide::Platform::Win32, {}, {}, {}, {}},
        DisabledCase{"AnEarlierGridElsewhere",
                     ide::Platform::Win32,
                     {{"C:\\Old\\grid.bpl", "Grid 1.0"}, {"$(BDS)\\bin\\dclado290.bpl", "ADO"}},
                     {{"C:\\Old\\Win64\\grid.bpl", "Grid 1.0"}},
                     {"$(BDS)\\bin\\dclado290.bpl"},
                     {"C:\\Old\\Win64\\grid.bpl"}},
        DisabledCase{"EveryEntryOfTheNameInAnyLetterCase",
                     ide::Platform::Win32,
                     {{"C:\\BPL\\GRID.BPL", "a"}, {"D:\\Other\\Grid.bpl", "b"}},
                     {},
                     {},
                     {}},
        DisabledCase{"ALongerNameStays",
                     ide::Platform::Win32,
                     {{"C:\\Bpl\\xgrid.bpl", "x"}, {"C:\\Bpl\\grid.bpl.old", "y"}},
                     {},
                     {"C:\\Bpl\\xgrid.bpl", "C:\\Bpl\\grid.bpl.old"},
                     {}},
        DisabledCase{"The64BitIdesOwnList",
                     ide::Platform::Win64,
                     {{"C:\\Bpl\\grid.bpl", "Grid"}},
                     {{"C:\\Bpl\\Win64\\grid.bpl", "Grid"}, {"C:\\Bpl\\Win64\\a.bpl", "A"}},
                     {"C:\\Bpl\\Win64\\a.bpl"},
                     {"C:\\Bpl\\grid.bpl"}}),
    kvl_test::CaseName());

// A change as an installation record gives it back (without the list's
// name and its entries): the IDE's entry for the installed path still goes.
TEST(DisabledPackagesTest, UndoingAChangeFromARecordTakesTheIdesEntryOut) {
  platform::InMemoryRegistry registry;
  PlantInstalledIde(registry, *ide::FindProduct("delphi", "12"), /*started=*/true);
  const std::string list = std::string(kStudio23) + "\\Disabled Packages";
  // An entry of another package. It makes the list exist from the start and has to survive the
  // undo.
  registry.SeedString(RootKey::CurrentUser, list, "C:\\Other\\dclx.bpl", "X");
  ide::PackageChange change;
  ide::RegisterPackage(registry, "delphi", "12", "Grid", "C:\\Bpl\\grid.bpl", change);
  // Planted after the registration, which would otherwise have removed it and noted it in the
  // change.
  registry.SeedString(RootKey::CurrentUser, list, "C:\\Bpl\\grid.bpl", "Grid");
  // With both fields empty, the undo has to work out the list from what the change still holds and
  // can put no earlier entries back.
  change.disabled_key.clear();
  change.disabled.clear();
  EXPECT_EQ(ide::UndoPackageChange(registry, change), std::nullopt);
  EXPECT_EQ(NamesIn(registry, list), std::vector<std::string>{"C:\\Other\\dclx.bpl"});
}

// A classic IDE keeps its list beside "Known packages" as well.
TEST(DisabledPackagesTest, DelphiSevensEntryGoesToo) {
  platform::InMemoryRegistry registry;
  PlantInstalledIde(registry, *ide::FindProduct("delphi", "7"), /*started=*/true);
  // Spelled "Delphi" here and "delphi" in the key that the change reports. Both name the same
  // registry key, because letter case is ignored.
  const std::string list = "\\Software\\Borland\\Delphi\\7.0\\Disabled Packages";
  registry.SeedString(RootKey::CurrentUser, list, "C:\\D7\\Projects\\Bpl\\grid70.bpl", "Grid");
  const std::vector<std::string> before = SortedSnapshot(registry);
  ide::PackageChange change;
  ide::RegisterPackage(registry, "delphi", "7", "Grid", "C:\\D7\\Projects\\Bpl\\grid70.bpl",
                       change);
  EXPECT_EQ(change.disabled_key, "\\Software\\Borland\\delphi\\7.0\\Disabled Packages");
  // The entry has to be gone right after registering; the lines below then check that undoing
  // restores it.
  EXPECT_TRUE(NamesIn(registry, list).empty());
  EXPECT_EQ(ide::UndoPackageChange(registry, change), std::nullopt);
  EXPECT_EQ(SortedSnapshot(registry), before);
}

// The IDE's cache of the package that a name stood for goes when another
// package takes the name: at a first installation and at an upgrade alike.
// The cache of other packages stays; undoing does not bring the stale one back.
TEST(PackageCacheTest, GoesWhenThePackageIsEnteredAndStaysGone) {
  const std::string cache = std::string(kStudio23) + "\\Package Cache";
  // Plants the same registry with or without the cache of the grid package, so the variant without
  // it can serve as the expected end state.
  const auto plant = [&](platform::InMemoryRegistry& registry, bool grid_cache) {
    PlantInstalledIde(registry, *ide::FindProduct("delphi", "12"), /*started=*/true);
    registry.SeedString(RootKey::CurrentUser, cache + "\\other.bpl", "SCheckSum", "1");
    if (grid_cache) {
      // Written with a capital G while the registered path has a small one, so the cache has to be
      // found regardless of letter case.
      registry.SeedString(RootKey::CurrentUser, cache + "\\Grid.bpl", "SCheckSum", "2");
      registry.SeedString(RootKey::CurrentUser, cache + "\\Grid.bpl\\Units", "GridUnit", "1");
    }
  };
  // Undoing is compared with a registry that never had the stale cache, not with the state before
  // the registration.
  platform::InMemoryRegistry expected;
  plant(expected, false);
  // Both paths end in the same file name, and that name is what selects the cache; the folder
  // plays no part.
  for (const char* path : {"C:\\Bpl\\grid.bpl", "C:\\Upgrade\\grid.bpl"}) {
    SCOPED_TRACE(path);
    platform::InMemoryRegistry registry;
    plant(registry, true);
    ide::PackageChange change;
    ide::RegisterPackage(registry, "delphi", "12", "Grid", path, change);
    // Checked before the undo, so that it is the registration which has to remove the cache,
    // subkey included.
    EXPECT_FALSE(registry.KeyExists(RootKey::CurrentUser, cache + "\\grid.bpl"));
    EXPECT_TRUE(registry.KeyExists(RootKey::CurrentUser, cache + "\\other.bpl"));
    EXPECT_EQ(ide::UndoPackageChange(registry, change), std::nullopt);
    EXPECT_EQ(Snapshot(registry), Snapshot(expected));
  }
}

// The last part of the key changes from "Known" to "Disabled" and a trailing " x64" is kept, which
// gives each package list its own counterpart. The part in front stays as it was passed in, so
// "delphi" keeps its small letter.
TEST(IdeTableTest, TheDisabledListLiesBesideEachPackageList) {
  EXPECT_EQ(ide::DisabledPackagesKeyFor("\\Software\\Embarcadero\\BDS\\23.0\\Known Packages x64"),
            "\\Software\\Embarcadero\\BDS\\23.0\\Disabled Packages x64");
  EXPECT_EQ(ide::DisabledPackagesKeyFor("\\Software\\Borland\\delphi\\5.0\\Known packages"),
            "\\Software\\Borland\\delphi\\5.0\\Disabled Packages");
}

}  // namespace

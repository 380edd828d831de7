// The studio rows of the IDE table against the IDEs' keys as their setups and
// first starts leave them, written out here one IDE a line from the public
// version tables (not derived the way the table derives them): each row is
// found from its own keys, and its package list and search paths are the
// ones its IDE reads.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ide/detection.h"
#include "ide/ide_keys.h"
#include "ide/registry_updates.h"
#include "platform/inproc/memory_registry.h"
#include "tests/common/case_names.h"

namespace {

using platform::RootKey;

// One expected row, with its keys spelled out in full. Delphi and C++ Builder of the same release
// share a root key (both version 13 rows use `\BDS\37.0`), so the personality is what tells them
// apart. The first test compares these fields with the product table; the second plants a registry
// from them and checks where detection and the updates end up.
struct StudioFact {
  const char* product;
  const char* version;
  const char* caption;
  // Planted as the name of a value under the root key's `Personalities` subkey, with arbitrary
  // data.
  const char* personality;  // the "Personalities" value of the language
  const char* root_key;     // HKLM and HKCU
  // Ends in `\Library` up to XE and in `\Library\Win32` from XE2 on, when the search path is split
  // by platform.
  const char* library32;    // the Win32 search path's key
  // The empty string doubles as the expected result of a Win64 update on such an IDE: no change,
  // hence no key.
  const char* library64;    // "" before XE2
  // Independent of `library64`: XE2 to 11 have a Win64 search path but no separate package list
  // for a 64-bit IDE.
  bool ide64;               // "Known Packages x64" of the 64-bit IDE

  friend void PrintTo(const StudioFact& c, std::ostream* out) { *out << c.caption; }
};

// The table is built on the first call and returned by reference, so it does not depend on the
// order in which static objects are initialized. The parameterized tests and the reverse check at
// the end read this same list.
const std::vector<StudioFact>& StudioFacts() {
  // The key numbers cannot be computed from the release: XE5 has 12.0 and XE6 has 14.0, and 23.0
  // is followed by 37.0. The vendor part changes as well, from `Borland` (3.0 to 5.0) through
  // `CodeGear` (6.0 and 7.0) to `Embarcadero` (8.0 on). The 2005 release has a Delphi row and no
  // C++ Builder row. A new release needs its rows here, or the last test fails once the product
  // table has it.
  static const std::vector<StudioFact> facts{
      {"delphi", "13", "Delphi 13 Florence", "Delphi.Win32", "\\Software\\Embarcadero\\BDS\\37.0",
       "\\Software\\Embarcadero\\BDS\\37.0\\Library\\Win32",
       "\\Software\\Embarcadero\\BDS\\37.0\\Library\\Win64", true},
      {"builder", "13", "C++ Builder 13 Florence", "BCB", "\\Software\\Embarcadero\\BDS\\37.0",
       "\\Software\\Embarcadero\\BDS\\37.0\\Library\\Win32",
       "\\Software\\Embarcadero\\BDS\\37.0\\Library\\Win64", true},
      {"delphi", "12", "Delphi 12 Athens", "Delphi.Win32", "\\Software\\Embarcadero\\BDS\\23.0",
       "\\Software\\Embarcadero\\BDS\\23.0\\Library\\Win32",
       "\\Software\\Embarcadero\\BDS\\23.0\\Library\\Win64", true},
      {"builder", "12", "C++ Builder 12 Athens", "BCB", "\\Software\\Embarcadero\\BDS\\23.0",
       "\\Software\\Embarcadero\\BDS\\23.0\\Library\\Win32",
       "\\Software\\Embarcadero\\BDS\\23.0\\Library\\Win64", true},
      {"delphi", "11", "Delphi 11 Alexandria", "Delphi.Win32", "\\Software\\Embarcadero\\BDS\\22.0",
       "\\Software\\Embarcadero\\BDS\\22.0\\Library\\Win32",
       "\\Software\\Embarcadero\\BDS\\22.0\\Library\\Win64", false},
      {"builder", "11", "C++ Builder 11 Alexandria", "BCB", "\\Software\\Embarcadero\\BDS\\22.0",
       "\\Software\\Embarcadero\\BDS\\22.0\\Library\\Win32",
       "\\Software\\Embarcadero\\BDS\\22.0\\Library\\Win64", false},
      {"delphi", "10.4", "Delphi 10.4 Sydney", "Delphi.Win32", "\\Software\\Embarcadero\\BDS\\21.0",
       "\\Software\\Embarcadero\\BDS\\21.0\\Library\\Win32",
       "\\Software\\Embarcadero\\BDS\\21.0\\Library\\Win64", false},
      {"builder", "10.4", "C++ Builder 10.4 Sydney", "BCB", "\\Software\\Embarcadero\\BDS\\21.0",
       "\\Software\\Embarcadero\\BDS\\21.0\\Library\\Win32",
       "\\Software\\Embarcadero\\BDS\\21.0\\Library\\Win64", false},
      {"delphi", "10.3", "Delphi 10.3 Rio", "Delphi.Win32", "\\Software\\Embarcadero\\BDS\\20.0",
       "\\Software\\Embarcadero\\BDS\\20.0\\Library\\Win32",
       "\\Software\\Embarcadero\\BDS\\20.0\\Library\\Win64", false},
      {"builder", "10.3", "C++ Builder 10.3 Rio", "BCB", "\\Software\\Embarcadero\\BDS\\20.0",
       "\\Software\\Embarcadero\\BDS\\20.0\\Library\\Win32",
       "\\Software\\Embarcadero\\BDS\\20.0\\Library\\Win64", false},
      {"delphi", "10.2", "Delphi 10.2 Tokyo", "Delphi.Win32", "\\Software\\Embarcadero\\BDS\\19.0",
       "\\Software\\Embarcadero\\BDS\\19.0\\Library\\Win32",
       "\\Software\\Embarcadero\\BDS\\19.0\\Library\\Win64", false},
      {"builder", "10.2", "C++ Builder 10.2 Tokyo", "BCB", "\\Software\\Embarcadero\\BDS\\19.0",
       "\\Software\\Embarcadero\\BDS\\19.0\\Library\\Win32",
       "\\Software\\Embarcadero\\BDS\\19.0\\Library\\Win64", false},
      {"delphi", "10.1", "Delphi 10.1 Berlin", "Delphi.Win32", "\\Software\\Embarcadero\\BDS\\18.0",
       "\\Software\\Embarcadero\\BDS\\18.0\\Library\\Win32",
       "\\Software\\Embarcadero\\BDS\\18.0\\Library\\Win64", false},
      {"builder", "10.1", "C++ Builder 10.1 Berlin", "BCB", "\\Software\\Embarcadero\\BDS\\18.0",
       "\\Software\\Embarcadero\\BDS\\18.0\\Library\\Win32",
       "\\Software\\Embarcadero\\BDS\\18.0\\Library\\Win64", false},
      {"delphi", "10", "Delphi 10 Seattle", "Delphi.Win32", "\\Software\\Embarcadero\\BDS\\17.0",
       "\\Software\\Embarcadero\\BDS\\17.0\\Library\\Win32",
       "\\Software\\Embarcadero\\BDS\\17.0\\Library\\Win64", false},
      {"builder", "10", "C++ Builder 10 Seattle", "BCB", "\\Software\\Embarcadero\\BDS\\17.0",
       "\\Software\\Embarcadero\\BDS\\17.0\\Library\\Win32",
       "\\Software\\Embarcadero\\BDS\\17.0\\Library\\Win64", false},
      {"delphi", "xe8", "Delphi XE8", "Delphi.Win32", "\\Software\\Embarcadero\\BDS\\16.0",
       "\\Software\\Embarcadero\\BDS\\16.0\\Library\\Win32",
       "\\Software\\Embarcadero\\BDS\\16.0\\Library\\Win64", false},
      {"builder", "xe8", "C++ Builder XE8", "BCB", "\\Software\\Embarcadero\\BDS\\16.0",
       "\\Software\\Embarcadero\\BDS\\16.0\\Library\\Win32",
       "\\Software\\Embarcadero\\BDS\\16.0\\Library\\Win64", false},
      {"delphi", "xe7", "Delphi XE7", "Delphi.Win32", "\\Software\\Embarcadero\\BDS\\15.0",
       "\\Software\\Embarcadero\\BDS\\15.0\\Library\\Win32",
       "\\Software\\Embarcadero\\BDS\\15.0\\Library\\Win64", false},
      {"builder", "xe7", "C++ Builder XE7", "BCB", "\\Software\\Embarcadero\\BDS\\15.0",
       "\\Software\\Embarcadero\\BDS\\15.0\\Library\\Win32",
       "\\Software\\Embarcadero\\BDS\\15.0\\Library\\Win64", false},
      {"delphi", "xe6", "Delphi XE6", "Delphi.Win32", "\\Software\\Embarcadero\\BDS\\14.0",
       "\\Software\\Embarcadero\\BDS\\14.0\\Library\\Win32",
       "\\Software\\Embarcadero\\BDS\\14.0\\Library\\Win64", false},
      {"builder", "xe6", "C++ Builder XE6", "BCB", "\\Software\\Embarcadero\\BDS\\14.0",
       "\\Software\\Embarcadero\\BDS\\14.0\\Library\\Win32",
       "\\Software\\Embarcadero\\BDS\\14.0\\Library\\Win64", false},
      {"delphi", "xe5", "Delphi XE5", "Delphi.Win32", "\\Software\\Embarcadero\\BDS\\12.0",
       "\\Software\\Embarcadero\\BDS\\12.0\\Library\\Win32",
       "\\Software\\Embarcadero\\BDS\\12.0\\Library\\Win64", false},
      {"builder", "xe5", "C++ Builder XE5", "BCB", "\\Software\\Embarcadero\\BDS\\12.0",
       "\\Software\\Embarcadero\\BDS\\12.0\\Library\\Win32",
       "\\Software\\Embarcadero\\BDS\\12.0\\Library\\Win64", false},
      {"delphi", "xe4", "Delphi XE4", "Delphi.Win32", "\\Software\\Embarcadero\\BDS\\11.0",
       "\\Software\\Embarcadero\\BDS\\11.0\\Library\\Win32",
       "\\Software\\Embarcadero\\BDS\\11.0\\Library\\Win64", false},
      {"builder", "xe4", "C++ Builder XE4", "BCB", "\\Software\\Embarcadero\\BDS\\11.0",
       "\\Software\\Embarcadero\\BDS\\11.0\\Library\\Win32",
       "\\Software\\Embarcadero\\BDS\\11.0\\Library\\Win64", false},
      {"delphi", "xe3", "Delphi XE3", "Delphi.Win32", "\\Software\\Embarcadero\\BDS\\10.0",
       "\\Software\\Embarcadero\\BDS\\10.0\\Library\\Win32",
       "\\Software\\Embarcadero\\BDS\\10.0\\Library\\Win64", false},
      {"builder", "xe3", "C++ Builder XE3", "BCB", "\\Software\\Embarcadero\\BDS\\10.0",
       "\\Software\\Embarcadero\\BDS\\10.0\\Library\\Win32",
       "\\Software\\Embarcadero\\BDS\\10.0\\Library\\Win64", false},
      {"delphi", "xe2", "Delphi XE2", "Delphi.Win32", "\\Software\\Embarcadero\\BDS\\9.0",
       "\\Software\\Embarcadero\\BDS\\9.0\\Library\\Win32",
       "\\Software\\Embarcadero\\BDS\\9.0\\Library\\Win64", false},
      {"builder", "xe2", "C++ Builder XE2", "BCB", "\\Software\\Embarcadero\\BDS\\9.0",
       "\\Software\\Embarcadero\\BDS\\9.0\\Library\\Win32",
       "\\Software\\Embarcadero\\BDS\\9.0\\Library\\Win64", false},
      {"delphi", "xe", "Delphi XE", "Delphi.Win32", "\\Software\\Embarcadero\\BDS\\8.0",
       "\\Software\\Embarcadero\\BDS\\8.0\\Library", "", false},
      {"builder", "xe", "C++ Builder XE", "BCB", "\\Software\\Embarcadero\\BDS\\8.0",
       "\\Software\\Embarcadero\\BDS\\8.0\\Library", "", false},
      {"delphi", "2010", "Delphi 2010", "Delphi.Win32", "\\Software\\CodeGear\\BDS\\7.0",
       "\\Software\\CodeGear\\BDS\\7.0\\Library", "", false},
      {"builder", "2010", "C++ Builder 2010", "BCB", "\\Software\\CodeGear\\BDS\\7.0",
       "\\Software\\CodeGear\\BDS\\7.0\\Library", "", false},
      {"delphi", "2009", "Delphi 2009", "Delphi.Win32", "\\Software\\CodeGear\\BDS\\6.0",
       "\\Software\\CodeGear\\BDS\\6.0\\Library", "", false},
      {"builder", "2009", "C++ Builder 2009", "BCB", "\\Software\\CodeGear\\BDS\\6.0",
       "\\Software\\CodeGear\\BDS\\6.0\\Library", "", false},
      {"delphi", "2007", "Delphi 2007", "Delphi.Win32", "\\Software\\Borland\\BDS\\5.0",
       "\\Software\\Borland\\BDS\\5.0\\Library", "", false},
      {"builder", "2007", "C++ Builder 2007", "BCB", "\\Software\\Borland\\BDS\\5.0",
       "\\Software\\Borland\\BDS\\5.0\\Library", "", false},
      {"delphi", "2006", "Delphi 2006", "Delphi.Win32", "\\Software\\Borland\\BDS\\4.0",
       "\\Software\\Borland\\BDS\\4.0\\Library", "", false},
      {"builder", "2006", "C++ Builder 2006", "BCB", "\\Software\\Borland\\BDS\\4.0",
       "\\Software\\Borland\\BDS\\4.0\\Library", "", false},
      {"delphi", "2005", "Delphi 2005", "Delphi.Win32", "\\Software\\Borland\\BDS\\3.0",
       "\\Software\\Borland\\BDS\\3.0\\Library", "", false},
  };
  return facts;
}

class StudioFactTest : public ::testing::TestWithParam<StudioFact> {};

TEST_P(StudioFactTest, TheTableRowNamesTheIdesOwnKeys) {
  const StudioFact& fact = GetParam();
  const ide::Product* product = ide::FindProduct(fact.product, fact.version);
  // Fatal on failure, because the checks below dereference the pointer. The others are non-fatal,
  // so one run shows all the fields of a row that differ.
  ASSERT_NE(product, nullptr);
  EXPECT_EQ(product->family, ide::Family::Bds);
  // `EXPECT_STREQ` compares the characters. `EXPECT_EQ` on two C strings would compare addresses,
  // and equal texts in the table and in the facts need not share one.
  EXPECT_STREQ(product->caption, fact.caption);
  EXPECT_STREQ(product->personality, fact.personality);
  EXPECT_STREQ(product->root_key, fact.root_key);
  EXPECT_STREQ(product->search_path_key, fact.library32);
  // The name with the blank is expected of every studio row, so it is written here and not
  // repeated in the facts.
  EXPECT_STREQ(product->search_path_value, "Search Path");
  EXPECT_STREQ(product->win64_library_key, fact.library64);
  EXPECT_EQ(product->ide64, fact.ide64);
  EXPECT_STREQ(product->choice, "");
}

// Planted as the IDE's setup and first start leave it, from the facts alone.
TEST_P(StudioFactTest, IsFoundFromItsKeysAndWritesWhereItsIdeReads) {
  const StudioFact& fact = GetParam();
  // A new registry for each fact, so that the planted IDE is the only one there is to detect.
  platform::InMemoryRegistry registry;
  // The installation is planted under the local machine root and the search path under the current
  // user. The facts use one root key text for both.
  registry.SeedString(RootKey::LocalMachine, fact.root_key, "RootDir", "C:\\Studio\\");
  registry.SeedString(RootKey::LocalMachine, fact.root_key, "App", "C:\\Studio\\bin\\bds.exe");
  // Just one personality is planted. The sibling product with the same root key must then not be
  // detected, although `RootDir` and `App` are there for it too.
  registry.SeedString(RootKey::LocalMachine, std::string(fact.root_key) + "\\Personalities",
                      fact.personality, "installed");
  // Seeded for Win32 alone. The Win64 library key stays absent, which does not prevent the check
  // at the end: an update reports its change even if the key is missing.
  registry.SeedString(RootKey::CurrentUser, fact.library32, "Search Path", "$(BDS)\\lib");

  const ide::DetectionResults results = ide::DetectInstalledIdes(registry);
  const ide::ProductChoices choices = ide::ChoicesFromDetection(results);
  // Fatal on failure, because the selection is dereferenced next. It is an index into `kProducts`,
  // not a pointer to a row.
  ASSERT_TRUE(choices.selected.has_value());
  EXPECT_STREQ(ide::kProducts[*choices.selected].caption, fact.caption);
  std::size_t found = 0;
  for (bool enabled : choices.enabled) found += enabled ? 1 : 0;
  // Comparing the caption shows that the right product is selected; the count shows that no other
  // is offered. For Delphi 12, a count of 2 would mean that C++ Builder 12 was taken as installed
  // as well.
  EXPECT_EQ(found, 1u);

  ide::PackageChange change;
  ide::RegisterPackage(registry, fact.product, fact.version, "Grid", "C:\\Bpl\\grid.bpl", change);
  // `RegisterPackage` leaves in the record the key it worked on, so the record is enough to tell
  // which package list was chosen.
  EXPECT_EQ(change.key, std::string(fact.root_key) + "\\Known Packages");
  // A record of its own, because the test relies on `key` being empty at the start: for an IDE
  // without a 64-bit variant the call is expected to leave it so.
  ide::PackageChange change64;
  ide::RegisterPackage(registry, fact.product, fact.version, "Grid", "C:\\Bpl\\Win64\\grid.bpl",
                       change64, ide::Platform::Win64);
  // Delphi 12 must give `\Software\Embarcadero\BDS\23.0\Known Packages x64`. Delphi 11 must give
  // an empty key although it has a Win64 library key, since registering for Win64 concerns the
  // IDE's own bitness and not the target platform.
  EXPECT_EQ(change64.key, fact.ide64 ? std::string(fact.root_key) + "\\Known Packages x64" : "");

  const auto path32 =
      ide::UpdateSearchPath(registry, fact.product, fact.version, "C:\\Lib", ide::Platform::Win32);
  // Fatal on failure, as the change is dereferenced next. The planted path lacks `C:\Lib`, so an
  // empty result cannot mean that the entry was there already.
  ASSERT_TRUE(path32.has_value());
  EXPECT_EQ(path32->key, fact.library32);
  // Read through the key from the facts and not through the one in the change, so a path written
  // elsewhere is noticed even if the record names the right key.
  EXPECT_EQ(registry.ReadValue(RootKey::CurrentUser, fact.library32, "Search Path").text,
            "$(BDS)\\lib;C:\\Lib");
  const auto path64 = ide::UpdateSearchPath(registry, fact.product, fact.version, "C:\\Lib\\win64",
                                            ide::Platform::Win64);
  // No change and an empty expected key count as equal. For Delphi 2010 the update must therefore
  // return nothing; for XE2 it must name `\Software\Embarcadero\BDS\9.0\Library\Win64`.
  EXPECT_EQ(path64 ? path64->key : "", fact.library64);
}

INSTANTIATE_TEST_SUITE_P(Studio, StudioFactTest, ::testing::ValuesIn(StudioFacts()),
                         [](const ::testing::TestParamInfo<StudioFact>& fact_case) {
                           // Versions such as `10.4` contain a dot, which GoogleTest does not
                           // accept in a test name, so the joined text goes through `Identifier`
                           // first. Product and version together keep the names distinct.
                           return kvl_test::Identifier(std::string(fact_case.param.product) +
                                                       fact_case.param.version);
                         });

// The opposite direction to the tests above: those go from the facts to the product table and
// would not notice a surplus row in it. This one starts from the table and looks for a fact with
// the same product and version.
TEST(StudioTableTest, HoldsNoStudioRowBeyondTheKnownReleases) {
  for (const ide::Product& product : ide::kProducts) {
    // Rows of other families are outside the facts and would all be reported as unknown.
    if (product.family != ide::Family::Bds) continue;
    bool known = false;
    for (const StudioFact& fact : StudioFacts()) {
      // Wrapping one side in `std::string` makes `==` compare the text. Both parts have to match
      // within the same fact: `builder` and `2005` each occur in the facts, but not together.
      known = known || (std::string(fact.product) == product.product_key &&
                        std::string(fact.version) == product.version_key);
    }
    // Non-fatal, so a single run names every unknown row by its caption.
    EXPECT_TRUE(known) << product.caption;
  }
}

}  // namespace

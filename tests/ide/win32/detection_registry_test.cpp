// IDE detection against the real Windows registry (Windows only): the keys an
// installed IDE leaves are written with the registry API in the 32-bit view,
// where the installer looks, and removed again afterwards.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "ide/detection.h"
#include "platform/win32/registry_sandbox.h"
#include "platform/win32/win32_registry.h"

namespace {

using platform::RootKey;

const char* const kVendorTrees[] = {"\\Software\\Borland\\Delphi",
                                    "\\Software\\Borland\\C++Builder"};

// Removes the IDE keys this test writes, whatever way the test ends.
class IdeKeysCleanup {
 public:
  ~IdeKeysCleanup() {
    for (RootKey root : {RootKey::CurrentUser, RootKey::LocalMachine}) {
      for (const char* tree : kVendorTrees) platform::DeleteRegistryTree(root, tree);
    }
  }
};

void SeedText(RootKey root, const std::string& key, const std::string& name,
              const std::string& data) {
  platform::SeedRegistryValue(root, key, {name, platform::reg_type::kString, data});
}

// One test, so that no other case of this suite meets these keys half-written.
TEST(DetectionWin32, FindsTheIdesThatTheRealRegistryShows) {
  platform::Win32Registry registry;
  for (RootKey root : {RootKey::CurrentUser, RootKey::LocalMachine}) {
    for (const char* tree : kVendorTrees) {
      if (registry.KeyExists(root, tree)) GTEST_SKIP() << "this machine has IDE keys: " << tree;
    }
  }
  // A fresh prefix has other Borland keys: they are no IDE.
  const ide::DetectionResults before = ide::DetectInstalledIdes(registry);
  EXPECT_FALSE(ide::ChoicesFromDetection(before).AnyEnabled());

  {
    IdeKeysCleanup cleanup;
    // Delphi 5 and 6 installed.
    SeedText(RootKey::CurrentUser, "\\Software\\Borland\\Delphi\\5.0\\Library", "Search Path",
             "$(DELPHI)\\Lib;$(DELPHI)\\Bin");
    SeedText(RootKey::LocalMachine, "\\Software\\Borland\\Delphi\\5.0", "RootDir",
             "C:\\Program Files\\Borland\\Delphi5");
    SeedText(RootKey::CurrentUser, "\\Software\\Borland\\Delphi\\6.0\\Library", "Search Path",
             "$(DELPHI)\\Lib");
    SeedText(RootKey::LocalMachine, "\\Software\\Borland\\Delphi\\6.0", "RootDir", "C:\\D6");
    // Delphi 3 with the later value name: not found.
    SeedText(RootKey::CurrentUser, "\\Software\\Borland\\Delphi\\3.0\\Library", "Search Path", "x");
    SeedText(RootKey::LocalMachine, "\\Software\\Borland\\Delphi\\3.0", "RootDir", "C:\\D3");
    // C++Builder 4: its root only. C++Builder 5: a search path that is a number.
    SeedText(RootKey::LocalMachine, "\\Software\\Borland\\C++Builder\\4.0", "RootDir", "C:\\CB4");
    platform::SeedRegistryValue(RootKey::CurrentUser,
                                "\\Software\\Borland\\C++Builder\\5.0\\Library",
                                {"Search Path", platform::reg_type::kDword, std::string(4, '\1')});
    SeedText(RootKey::LocalMachine, "\\Software\\Borland\\C++Builder\\5.0", "RootDir", "C:\\CB5");
    // C++Builder 3: an empty root.
    SeedText(RootKey::CurrentUser, "\\Software\\Borland\\C++Builder\\3.0\\Library", "Search Path",
             "x");
    SeedText(RootKey::LocalMachine, "\\Software\\Borland\\C++Builder\\3.0", "RootDir", "");

    const ide::DetectionResults results = ide::DetectInstalledIdes(registry);
    const ide::ProductChoices choices = ide::ChoicesFromDetection(results);

    // Of the seven original IDEs; every other IDE of the table has no keys here.
    const bool expected_enabled[] = {false, false, true, true, false, false, false};
    for (std::size_t i = 0; i < ide::kProducts.size(); ++i) {
      const bool expected = i < std::size(expected_enabled) && expected_enabled[i];
      EXPECT_EQ(choices.enabled[i], expected) << ide::kProducts[i].caption;
    }
    ASSERT_TRUE(choices.selected.has_value());
    EXPECT_EQ(*choices.selected, 2u);  // Delphi 5
    EXPECT_EQ(results[2].root_directory, "C:\\Program Files\\Borland\\Delphi5");
    EXPECT_EQ(results[0].root_directory, "C:\\D3");
    EXPECT_FALSE(results[0].search_path_found);
    EXPECT_TRUE(results[5].root_found);
    EXPECT_EQ(results[5].root_directory, "C:\\CB4");
    EXPECT_FALSE(results[6].search_path_found);
    EXPECT_TRUE(results[4].search_path_found);
    EXPECT_FALSE(results[4].root_found);
    const ide::TargetIde target = ide::TargetIdeOf(choices.selected, results);
    EXPECT_EQ(target.product_key, "delphi");
    EXPECT_EQ(target.version_key, "5");
    EXPECT_EQ(target.ide_root_dir, "C:\\Program Files\\Borland\\Delphi5");
  }
  // Nothing of it outlives the test.
  for (RootKey root : {RootKey::CurrentUser, RootKey::LocalMachine}) {
    for (const char* tree : kVendorTrees) EXPECT_FALSE(registry.KeyExists(root, tree)) << tree;
  }
}

}  // namespace

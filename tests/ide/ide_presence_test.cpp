// What detection needs of the IDEs after the original product page besides
// their keys: the program their setup names, the 64-bit IDE's own program,
// their own key under HKEY_CURRENT_USER (made at their first start), and the
// package folders as the shell and the IDE's own setting name them. Planted
// from what the IDEs' setups write: "RootDir" and "App" under
// HKEY_LOCAL_MACHINE (a studio's root with a trailing backslash), the
// languages under "Personalities", "bin\bds.exe" and, from 12.3 on,
// "bin64\bds.exe".
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

#include "ide/detection.h"
#include "ide/ide_keys.h"
#include "tests/common/case_names.h"
#include "tests/common/test_world.h"

namespace {

using platform::RootKey;

struct Planted {
  const char* product;
  const char* version;
  bool program = true;         // the file "App" names exists
  bool program64 = false;      // "<root>\bin64\bds.exe" exists
  bool user_key = true;        // the IDE has been started under this account
  bool search_path = true;     // classic IDEs: the user's library search path
  const char* root = "IDE\\";  // relative to the world; a trailing backslash kept
};

struct PresenceCase {
  const char* name;
  Planted planted;
  bool installed;
  bool never_started;
  bool ide64_missing;   // in the target of the IDE
  const char* bpl_dir;  // relative to the world

  friend void PrintTo(const PresenceCase& c, std::ostream* out) { *out << c.name; }
};

std::size_t IndexOf(const char* product, const char* version) {
  return static_cast<std::size_t>(ide::FindProduct(product, version) - ide::kProducts.data());
}

void Plant(TestWorld& world, const Planted& p) {
  const ide::Product& product = *ide::FindProduct(p.product, p.version);
  const std::string root = world.Path(p.root);
  std::string folder = p.root;
  while (!folder.empty() && folder.back() == '\\') folder.pop_back();
  world.SeedString(RootKey::LocalMachine, product.root_key, "RootDir", root);
  const bool bds = product.family == ide::Family::Bds;
  const std::string program = world.Path(folder + (bds ? "\\bin\\bds.exe" : "\\Bin\\delphi32.exe"));
  if (!ide::IsOriginalProduct(IndexOf(p.product, p.version))) {
    world.SeedString(RootKey::LocalMachine, product.root_key, "App", program);
  }
  world.MakeDirectories(folder + "\\Bin");
  if (p.program) world.WriteText(program, "MZ");
  if (p.program64) {
    world.MakeDirectories(folder + "\\bin64");
    world.WriteText(world.Path(folder + "\\bin64\\bds.exe"), "MZ");
  }
  if (bds) {
    world.SeedString(RootKey::LocalMachine, std::string(product.root_key) + "\\Personalities",
                     product.personality, "installed");
  }
  if (p.user_key) world.SeedKey(RootKey::CurrentUser, product.root_key);
  if (p.user_key && p.search_path && !bds) {
    world.SeedString(RootKey::CurrentUser, product.search_path_key, product.search_path_value,
                     "$(DELPHI)\\Lib");
  }
}

class IdePresenceTest : public ::testing::TestWithParam<PresenceCase> {};

TEST_P(IdePresenceTest, FollowsTheProgramTheUserKeyAndTheFolders) {
  const PresenceCase& c = GetParam();
  TestWorld world;
  Plant(world, c.planted);
  const ide::DocumentFolders documents{world.Path("Public"), world.Path("Mine")};

  const ide::DetectionResults results =
      ide::DetectInstalledIdes(world.Registry(), world.Files(), documents);

  const std::size_t index = IndexOf(c.planted.product, c.planted.version);
  EXPECT_EQ(results[index].Installed(), c.installed);
  EXPECT_EQ(results[index].never_started, c.never_started);
  const ide::TargetIde target = ide::TargetIdeOf(index, results);
  EXPECT_EQ(target.ide64_missing, c.ide64_missing);
  EXPECT_EQ(target.package_folders.bpl_dir, world.Path(c.bpl_dir));
  EXPECT_EQ(ide::ChoicesFromDetection(results).enabled[index], c.installed);
}

INSTANTIATE_TEST_SUITE_P(
    Ides, IdePresenceTest,
    ::testing::Values(
        PresenceCase{"Delphi12WithBothIdes",
                     {"delphi", "12", true, true},
                     true,
                     false,
                     false,
                     "Public\\Embarcadero\\Studio\\23.0\\Bpl"},
        // 12.0 to 12.2: the same key, no 64-bit IDE.
        PresenceCase{"Delphi12Without64BitIde",
                     {"delphi", "12"},
                     true,
                     false,
                     true,
                     "Public\\Embarcadero\\Studio\\23.0\\Bpl"},
        PresenceCase{"StudioWhoseProgramIsGone",
                     {"builder", "11", false},
                     false,
                     false,
                     false,
                     "Public\\Embarcadero\\Studio\\22.0\\Bpl"},
        PresenceCase{"StudioNeverStarted",
                     {"delphi", "xe2", true, false, false},
                     true,
                     true,
                     false,
                     "Public\\RAD Studio\\9.0\\Bpl"},
        PresenceCase{"Delphi2006InTheUsersDocuments",
                     {"delphi", "2006"},
                     true,
                     false,
                     false,
                     "Mine\\Borland Studio Projects\\Bpl"},
        // Delphi 7 and C++Builder 6: found by their program too; one that
        // never ran has no search path yet, and is shown as such.
        PresenceCase{
            "Delphi7RootWithABackslash", {"delphi", "7"}, true, false, false, "IDE\\Projects\\Bpl"},
        PresenceCase{"Delphi7RootWithoutOne",
                     {"delphi", "7", true, false, true, true, "IDE"},
                     true,
                     false,
                     false,
                     "IDE\\Projects\\Bpl"},
        PresenceCase{"Builder6WhoseProgramIsGone",
                     {"builder", "6", false},
                     false,
                     false,
                     false,
                     "IDE\\Projects\\Bpl"},
        PresenceCase{"Builder6NeverStarted",
                     {"builder", "6", true, false, false, false},
                     true,
                     true,
                     false,
                     "IDE\\Projects\\Bpl"},
        // The original page's IDEs as they always were: no program asked
        // for, never "never started", the root as read.
        PresenceCase{"Delphi5WithoutAnyProgram",
                     {"delphi", "5", false},
                     true,
                     false,
                     false,
                     "IDE\\Projects\\Bpl"},
        PresenceCase{"Delphi5WithoutItsUserKey",
                     {"delphi", "5", true, false, false},
                     false,
                     false,
                     false,
                     "IDE\\Projects\\Bpl"}),
    kvl_test::CaseName());

TEST(IdePresenceTest, TheIdesOwnPackageBaseWinsAndOneThatCannotBeFollowedIsNoFolder) {
  const struct {
    const char* value;
    std::optional<std::string> bpl_dir;  // relative to the world; nullopt: none
  } cases[] = {
      {"<world>Shared\\", "Shared\\Bpl"},
      {"$(BDS)\\Common", "IDE\\Common\\Bpl"},
      {"", "Public\\Embarcadero\\Studio\\23.0\\Bpl"},  // not set: the public documents
      {"$(BDSUSERDIR)\\Common", std::nullopt},
      {"%PUBLIC%\\Documents", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    TestWorld world;
    Plant(world, {"delphi", "12", true, true});
    std::string value = c.value;
    if (value.rfind("<world>", 0) == 0) value = world.Path(value.substr(7));
    world.SeedString(RootKey::CurrentUser,
                     "\\Software\\Embarcadero\\BDS\\23.0\\Environment Variables", "BDSCOMMONDIR",
                     value);
    const ide::DetectionResults results = ide::DetectInstalledIdes(
        world.Registry(), world.Files(), {world.Path("Public"), world.Path("Mine")});
    const ide::PackageFolders& folders = results[IndexOf("delphi", "12")].package_folders;
    EXPECT_EQ(folders.bpl_dir, c.bpl_dir ? world.Path(*c.bpl_dir) : "");
    EXPECT_EQ(ide::PackageFoldersMissing(*ide::FindProduct("delphi", "12"), folders),
              !c.bpl_dir.has_value());
  }
}

TEST(IdePresenceTest, WithoutTheShellsPublicDocumentsAStudioHasNoPackageFolder) {
  TestWorld world;
  Plant(world, {"delphi", "13", true, true});
  Plant(world, {"delphi", "7"});
  const ide::DetectionResults results =
      ide::DetectInstalledIdes(world.Registry(), world.Files(), {"", ""});
  const ide::Product& studio = *ide::FindProduct("delphi", "13");
  EXPECT_EQ(results[IndexOf("delphi", "13")].package_folders.bpl_dir, "");
  EXPECT_TRUE(ide::PackageFoldersMissing(studio, results[IndexOf("delphi", "13")].package_folders));
  // A classic IDE's folders lie under its root, whatever the shell says.
  EXPECT_FALSE(ide::PackageFoldersMissing(*ide::FindProduct("delphi", "7"),
                                          results[IndexOf("delphi", "7")].package_folders));
}

TEST(IdePresenceTest, ANeverStartedStudioIsPreselectedOnlyWhenNothingElseIsThere) {
  TestWorld world;
  Plant(world, {"delphi", "13", true, true, false});
  const ide::DocumentFolders documents{world.Path("Public"), world.Path("Mine")};
  const auto selected = [&] {
    return ide::ChoicesFromDetection(
               ide::DetectInstalledIdes(world.Registry(), world.Files(), documents))
        .selected;
  };
  EXPECT_EQ(selected(), IndexOf("delphi", "13"));
  Plant(world, {"delphi", "xe2"});
  EXPECT_EQ(selected(), IndexOf("delphi", "xe2"));
}

}  // namespace

// The product page with the IDEs past the original seven: Delphi 7 and
// C++ Builder 6 in the radio group, the BDS family in the drop-down list below
// it, and an installation into Delphi 12 with packages and search paths for
// both platforms.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "app/InstWizardForm.h"
#include "archive/data_file.h"
#include "ide/ide_keys.h"
#include "lh5/lh5.h"
#include "tests/app/app_world.h"

namespace {

using app::Tfrm_wizard;
using app_test::AppWorld;
using platform::DialogAnswer;
using platform::RootKey;

// The path starts with a backslash and is relative to a root key, so the tests append subkeys such
// as "\\Known Packages" directly to it. It belongs to the IDE that InstallStudio knows as version
// "12": a test that moves to another version has to change both.
const char* const kStudio23 = "\\Software\\Embarcadero\\BDS\\23.0";

// The returned path is the IDE's root folder, which one test compares with the target's
// ide_root_dir. There is no parameter for the 64-bit IDE here, so a test that needs it absent
// calls the member function of AppWorld.
std::string InstallStudio(AppWorld& app, const char* version, const std::string& folder,
                          bool started = true) {
  return app.InstallStudio(version, folder, started);
}

// The captions keep the order of ProductChoices(), so comparing the result checks the order of the
// buttons as well as their text.
std::vector<std::string> RadioCaptions(const Tfrm_wizard& wizard) {
  std::vector<std::string> captions;
  for (const ui::RadioButton* choice : wizard.ProductChoices()) {
    captions.push_back(choice->Caption());
  }
  return captions;
}

TEST(NewerIdes, DelphiSevenAndBuilderSixJoinTheGroupBelowItsFourRows) {
  AppWorld app;
  Tfrm_wizard& wizard = app.CreateReady();
  // The group has to be tall enough for the row added at top 97: a height of 122 leaves 25 for it.
  EXPECT_EQ(wizard.GroupBox3.Bounds().height, 122);
  const struct {
    const ui::RadioButton& button;
    const char* caption;
    // Both buttons are 113 wide, so the first ends at 9 + 113 = 122 and does not reach the second,
    // which starts at 153.
    int left, tab;
  } added[] = {{wizard.rdbDelphi7, "Delphi 7", 9, 8},
               {wizard.rdbBuilder6, "C++ Builder 6", 153, 9}};
  for (const auto& a : added) {
    EXPECT_EQ(a.button.Parent(), &wizard.GroupBox3);
    EXPECT_EQ(a.button.Caption(), a.caption);
    EXPECT_EQ(a.button.Bounds().left, a.left) << a.caption;
    EXPECT_EQ(a.button.Bounds().top, 97) << a.caption;
    EXPECT_EQ(a.button.Bounds().width, 113) << a.caption;
    EXPECT_EQ(a.button.TabOrder(), a.tab) << a.caption;
    // The test installs neither of these IDEs, so their buttons are there but cannot be chosen.
    EXPECT_FALSE(a.button.Enabled()) << a.caption;
  }
  // The two added buttons come after the seven others and not beside their relatives: Delphi 7
  // follows C++ Builder 5, so the positions of the first seven do not shift.
  EXPECT_EQ(
      RadioCaptions(wizard),
      (std::vector<std::string>{"Delphi 3", "Delphi 4", "Delphi 5", "Delphi 6", "C++ Builder 3",
                                "C++ Builder 4", "C++ Builder 5", "Delphi 7", "C++ Builder 6"}));
  // With none of the newer IDEs the page is as it always was: no list.
  EXPECT_FALSE(wizard.cbNewerIdes.Visible());
  EXPECT_TRUE(wizard.cbNewerIdes.Items().empty());
}

TEST(NewerIdes, OverrideDetectionListsEveryStudioNewestFirst) {
  AppWorld app;
  Tfrm_wizard& wizard = app.CreateReady();
  // No studio was installed in this world, so the list would stay hidden; the click has to bring
  // it up with products that were not found.
  wizard.btnOverrideDetection.Click();
  ASSERT_TRUE(wizard.cbNewerIdes.Visible());
  const std::vector<std::string>& items = wizard.cbNewerIdes.Items();
  // kProducts holds the products of the radio group and of the list together, so taking away
  // kRadioChoices leaves the size of the list. A product added to the table raises this number by
  // itself, but the captions checked below are fixed and have to follow by hand.
  ASSERT_EQ(items.size(), ide::kProducts.size() - Tfrm_wizard::kRadioChoices);
  EXPECT_EQ(items.front(), "Delphi 13 Florence");
  EXPECT_EQ(items[1], "C++ Builder 13 Florence");
  EXPECT_EQ(items.back(), "Delphi 2005");
  EXPECT_TRUE(wizard.rdbDelphi7.Enabled());
  EXPECT_TRUE(wizard.rdbBuilder6.Enabled());
  EXPECT_TRUE(wizard.rdbDelphi5.Checked());  // overriding chooses nothing
  EXPECT_EQ(wizard.cbNewerIdes.ItemIndex(), -1);
}

// The radio group and the list act as one choice. The test goes from Delphi 5 to the list and
// back, and after each step checks that the control left behind has lost its mark.
TEST(NewerIdes, TheListAndTheGroupClearEachOther) {
  AppWorld app;
  InstallStudio(app, "xe2", "XE2");
  const std::string root23 = InstallStudio(app, "12", "Studio23");
  Tfrm_wizard& wizard = app.CreateReady();  // Delphi 5 as well

  // The original group's rule comes first; the list offers what was found.
  EXPECT_TRUE(wizard.rdbDelphi5.Checked());
  ASSERT_TRUE(wizard.cbNewerIdes.Visible());
  // XE2 was installed first and 12 second, yet 12 stands on top: the order follows the products,
  // not the installations.
  EXPECT_EQ(wizard.cbNewerIdes.Items(),
            (std::vector<std::string>{"Delphi 12 Athens", "Delphi XE2"}));
  EXPECT_EQ(wizard.cbNewerIdes.ItemIndex(), -1);

  wizard.cbNewerIdes.Select(0);
  for (const ui::RadioButton* choice : wizard.ProductChoices()) {
    EXPECT_FALSE(choice->Checked()) << choice->Name();
  }
  // The target is read again after each change of the choice, because it follows the current
  // selection: version 12 here, version 5 after the click below.
  const ide::TargetIde target = wizard.TargetIde();
  EXPECT_EQ(target.product_key, "delphi");
  EXPECT_EQ(target.version_key, "12");
  EXPECT_EQ(target.ide_root_dir, root23);
  // The folder carries the BDS number 23.0, not the product version 12.
  EXPECT_EQ(target.package_folders.bpl_dir,
            app.world.Path("Public") + "\\Embarcadero\\Studio\\23.0\\Bpl");

  wizard.rdbDelphi5.Click();
  EXPECT_EQ(wizard.cbNewerIdes.ItemIndex(), -1);
  EXPECT_EQ(wizard.TargetIde().version_key, "5");
}

TEST(NewerIdes, WithOnlyStudiosTheNewestIsChosenAndNothingIsMissing) {
  AppWorld app;
  InstallStudio(app, "2010", "D2010");
  InstallStudio(app, "12", "Studio23");
  // Create() is called directly so that the test can look at its result and at the events of the
  // creation. Delphi 5 is not in this world, so no radio button takes precedence over the list.
  ASSERT_EQ(app.Create(), Tfrm_wizard::Creation::Completed);
  EXPECT_EQ(app.events, std::vector<std::string>{});  // no nothing-found prompt
  EXPECT_EQ(app.wizard->TargetIde().version_key, "12");
  EXPECT_EQ(app.wizard->cbNewerIdes.Items()[app.wizard->cbNewerIdes.ItemIndex()],
            "Delphi 12 Athens");
}

// No terminating zero is added, so an empty text gives an empty entry, as the searchpathadd
// entries need.
lh5::Bytes BytesOf(const std::string& text) { return lh5::Bytes(text.begin(), text.end()); }

// Walks a created wizard to the product page, the install directory made.
void ToProductPage(AppWorld& app) {
  // The caller must have created the wizard already.
  Tfrm_wizard& wizard = *app.wizard;
  app.world.MakeDirectories("Components");
  wizard.cb_agree.Click();
  wizard.btn_next.Click();
  wizard.de_install_dir.SetText(app.world.Path("Components\\Grid"));
  // The answer has to be queued before the click, since the click raises the question about the
  // install directory, whose last level does not exist yet.
  app.world.Dialogs().Answer(DialogAnswer::Ok);
  wizard.btn_next.Click();
  // A failed ASSERT leaves only this helper, not the test that called it. A caller that must not
  // go on has to ask HasFatalFailure().
  ASSERT_EQ(wizard.PageIndex(), 2);
  // The events of the walk are dropped, so a test that compares the whole list sees only what its
  // own click causes.
  app.events.clear();
}

// Packages into the IDE's package folders for both platforms, and a library
// folder for each platform's search path.
TEST(NewerIdes, InstallsIntoDelphiTwelveForBothPlatforms) {
  AppWorld app;
  InstallStudio(app, "12", "Studio23");
  // The user has started the IDE once: its settings exist.
  app.world.SeedString(RootKey::CurrentUser, std::string(kStudio23) + "\\Library\\Win32",
                       "Search Path", "$(BDSLIB)\\$(Platform)\\release");
  // Both platforms start with the same text, so the different endings expected later can come only
  // from the installation.
  app.world.SeedString(RootKey::CurrentUser, std::string(kStudio23) + "\\Library\\Win64",
                       "Search Path", "$(BDSLIB)\\$(Platform)\\release");
  ASSERT_EQ(app.Create(), Tfrm_wizard::Creation::Completed);
  Tfrm_wizard& wizard = *app.wizard;
  // The first bracket of a name is the condition, the second the target folder. The entry for
  // Delphi 5 must be passed over when Delphi 12 is chosen. The searchpathadd entries are empty,
  // because only the folder they stand in matters: lib for Win32 and lib\win64 for Win64.
  const std::vector<archive::DataFileEntry> entries{
      {"[common_files]\\[installpath]\\lib\\grid.dcu", lh5::Encode(BytesOf("unit"))},
      {"[with_source_delphi_12]\\[bpl_dir]\\kvlgrid290.bpl", lh5::Encode(BytesOf("bpl32"))},
      {"[with_source_delphi_12]\\[bpl_dir]\\win64\\kvlgrid290.bpl", lh5::Encode(BytesOf("bpl64"))},
      {"[with_source_delphi_12]\\[dcp_dir]\\kvlgrid290.dcp", lh5::Encode(BytesOf("dcp"))},
      {"[common_files]\\[installpath]\\lib\\searchpathadd", lh5::Encode(BytesOf(""))},
      {"[with_source_delphi_12]\\[installpath]\\lib\\win64\\searchpathadd",
       lh5::Encode(BytesOf(""))},
      {"[with_source_delphi_5]\\[installpath]\\lib\\d5only.dcu", lh5::Encode(BytesOf("d5"))},
  };
  app.world.Files().WriteFile(app.world.Path("Setup\\kvl.dat"), archive::BuildDataFile(entries));
  app.world.MakeDirectories("Public\\Embarcadero\\Studio\\23.0");
  ToProductPage(app);
  // Without this check a failure in ToProductPage would let the test click on from the wrong page.
  if (HasFatalFailure()) return;
  app.world.Dialogs().Answer(DialogAnswer::Yes);
  app.Dispatch([&] { wizard.btn_next.Click(); });
  // The changed caption shows that the installation has finished, so the files and the registry
  // can be examined.
  ASSERT_EQ(wizard.btnCancel.Caption(), "&Done");

  const std::string bpl = app.world.Path("Public") + "\\Embarcadero\\Studio\\23.0\\Bpl";
  const std::string lib = app.world.Path("Components\\Grid\\lib");
  EXPECT_EQ(app.world.ReadText(bpl + "\\kvlgrid290.bpl"), "bpl32");
  EXPECT_EQ(app.world.ReadText(bpl + "\\win64\\kvlgrid290.bpl"), "bpl64");
  EXPECT_EQ(app.world.ReadText(app.world.Path("Public") +
                               "\\Embarcadero\\Studio\\23.0\\Dcp\\kvlgrid290.dcp"),
            "dcp");
  // This file has the same target folder as grid.dcu, so only its product condition can have kept
  // it out.
  EXPECT_FALSE(app.world.Files().FileExists(lib + "\\d5only.dcu"));
  const auto text = [&](const std::string& key, const std::string& name) {
    return app.world.Registry().ReadValue(RootKey::CurrentUser, key, name).text;
  };
  // The full path of the package is the value's name, and the title is its data.
  EXPECT_EQ(text(std::string(kStudio23) + "\\Known Packages", bpl + "\\kvlgrid290.bpl"),
            "KVL Grid Pack");
  EXPECT_EQ(text(std::string(kStudio23) + "\\Known Packages x64", bpl + "\\win64\\kvlgrid290.bpl"),
            "KVL Grid Pack");
  // The new folder goes behind the existing text after a semicolon, and the macros in that text
  // stay as they were, not expanded.
  EXPECT_EQ(text(std::string(kStudio23) + "\\Library\\Win32", "Search Path"),
            "$(BDSLIB)\\$(Platform)\\release;" + lib);
  EXPECT_EQ(text(std::string(kStudio23) + "\\Library\\Win64", "Search Path"),
            "$(BDSLIB)\\$(Platform)\\release;" + lib + "\\win64");
  // The Win32 list holds the Win32 package only.
  EXPECT_EQ(app.world.Registry().ValueNames(RootKey::CurrentUser,
                                            std::string(kStudio23) + "\\Known Packages"),
            std::vector<std::string>{bpl + "\\kvlgrid290.bpl"});
}

// The product page keeps the user where the chosen IDE cannot be installed
// into, says why, and nothing under HKEY_CURRENT_USER is made.
struct RefusedCase {
  // This becomes part of the test's name, where GoogleTest takes only letters, digits and
  // underscores.
  const char* name;
  // Besides setting up the IDE, this is the expected answer to whether its registry key exists
  // after the refusal.
  bool started;
  const char* public_documents;  // relative to the world; "" for none
  const char* list_item;
  std::string (*message)(const std::string&);
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class ProductPageRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ProductPageRefuses, WithWhatToDoAndNothingWritten) {
  const RefusedCase& c = GetParam();
  AppWorld app;
  app.InstallStudio("12", "Studio23", c.started);
  // An empty entry must reach the environment as an empty string; passed through Path() it would
  // be turned into a path of the world.
  app.environment.SetPublicDocumentsDirectory(
      *c.public_documents ? app.world.Path(c.public_documents) : "");
  ASSERT_EQ(app.Create(), Tfrm_wizard::Creation::Completed);
  Tfrm_wizard& wizard = *app.wizard;
  EXPECT_EQ(wizard.cbNewerIdes.Items(), std::vector<std::string>{c.list_item});
  // SelectedProduct() is an index into kProducts, so the pointer that FindProduct returns is
  // turned into an index by subtracting the start of the table.
  ASSERT_EQ(wizard.SelectedProduct(), ide::FindProduct("delphi", "12") - ide::kProducts.data());
  ToProductPage(app);

  wizard.btn_next.Click();

  // Comparing the whole list also shows that the refusal raised exactly one box.
  EXPECT_EQ(app.events, std::vector<std::string>{"Information " + c.message("Delphi 12 Athens")});
  EXPECT_EQ(wizard.PageIndex(), 2);
  EXPECT_TRUE(wizard.btn_next.Enabled());
  EXPECT_TRUE(std::holds_alternative<app::outcome::NotRun>(wizard.Installation().Outcome()));
  // A started IDE has its key before the click and keeps it; one never started must not get it. In
  // both cases the key holds neither values nor subkeys afterwards.
  EXPECT_EQ(app.world.Registry().KeyExists(RootKey::CurrentUser, kStudio23), c.started);
  EXPECT_TRUE(app.world.Registry().ValueNames(RootKey::CurrentUser, kStudio23).empty());
  EXPECT_TRUE(app.world.Registry().SubKeyNames(RootKey::CurrentUser, kStudio23).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Studio, ProductPageRefuses,
    ::testing::Values(RefusedCase{"NeverStarted", false, "Public",
                                  "Delphi 12 Athens (start it once first)",
                                  app::messages::StartIdeFirst},
                      RefusedCase{"NoPublicDocuments", true, "", "Delphi 12 Athens",
                                  app::messages::PackageFoldersNotFound}),
    [](const ::testing::TestParamInfo<RefusedCase>& param_info) { return param_info.param.name; });

// The IDE's own setting of its package base wins over the public documents;
// a root given with a backslash gives the same folders.
TEST(NewerIdes, PackageFoldersFollowTheIdesBdsCommonDir) {
  AppWorld app;
  InstallStudio(app, "12", "Studio23");
  app.world.SeedString(RootKey::CurrentUser, std::string(kStudio23) + "\\Environment Variables",
                       "BDSCOMMONDIR", "$(BDS)\\Shared\\");
  ASSERT_EQ(app.Create(), Tfrm_wizard::Creation::Completed);
  const ide::TargetIde target = app.wizard->TargetIde();
  // $(BDS) stands for the IDE's root, so "$(BDS)\\Shared\\" becomes Studio23\Shared, with a single
  // backslash before Bpl although the setting ends in one.
  EXPECT_EQ(target.package_folders.bpl_dir, app.world.Path("Studio23") + "\\Shared\\Bpl");
  EXPECT_EQ(target.package_folders.dcp_dir, app.world.Path("Studio23") + "\\Shared\\Dcp");
  EXPECT_FALSE(target.ide64_missing);
}

// Delphi 12.0 to 12.2 share 12.3's key but have no 64-bit IDE: the Win64
// package is installed to its folder, and no "Known Packages x64" is made.
TEST(NewerIdes, WithoutThe64BitIdeNoWin64PackageIsEntered) {
  AppWorld app;
  app.InstallStudio("12", "Studio23", /*started=*/true, /*ide64=*/false);
  // The seeded entry shows that existing packages survive. The x64 key is not seeded, so its
  // absence at the end means that the installation did not make it.
  app.world.SeedString(RootKey::CurrentUser, std::string(kStudio23) + "\\Known Packages",
                       "$(BDS)\\bin\\dclstd290.bpl", "Standard");
  const std::vector<archive::DataFileEntry> entries{
      {"[with_source_delphi_12]\\[bpl_dir]\\kvlgrid290.bpl", lh5::Encode(BytesOf("bpl32"))},
      {"[with_source_delphi_12]\\[bpl_dir]\\win64\\kvlgrid290.bpl", lh5::Encode(BytesOf("bpl64"))},
  };
  app.world.Files().WriteFile(app.world.Path("Setup\\kvl.dat"), archive::BuildDataFile(entries));
  ASSERT_EQ(app.Create(), Tfrm_wizard::Creation::Completed);
  EXPECT_TRUE(app.wizard->TargetIde().ide64_missing);
  ToProductPage(app);
  app.world.Dialogs().Answer(DialogAnswer::Yes);
  app.Dispatch([&] { app.wizard->btn_next.Click(); });
  ASSERT_EQ(app.wizard->btnCancel.Caption(), "&Done");

  const std::string bpl = app.world.Path("Public") + "\\Embarcadero\\Studio\\23.0\\Bpl";
  EXPECT_EQ(app.world.ReadText(bpl + "\\win64\\kvlgrid290.bpl"), "bpl64");
  EXPECT_FALSE(app.world.Registry().KeyExists(RootKey::CurrentUser,
                                              std::string(kStudio23) + "\\Known Packages x64"));
  EXPECT_EQ(app.world.Registry().ValueNames(RootKey::CurrentUser,
                                            std::string(kStudio23) + "\\Known Packages"),
            (std::vector<std::string>{"$(BDS)\\bin\\dclstd290.bpl", bpl + "\\kvlgrid290.bpl"}));
}

}  // namespace

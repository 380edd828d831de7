// The program's start: the wizard's creation sequence over the vendor's
// folder and the registry, what it shows and in which order, and what state it
// leaves; the backdrop window; the program entry and its exit codes.
#include <gtest/gtest.h>

#include "app/InstWizardForm.h"
#include "app/MainUnit.h"
#include "app/frmAdvert.h"
#include "app/installer.h"
#include "tests/app/app_world.h"
#include "tests/common/case_names.h"

namespace {

using app::Tfrm_wizard;
using app_test::AppWorld;
using app_test::Box;
using app_test::Shipment;
using platform::DialogAnswer;
using platform::DialogKind;
using Creation = Tfrm_wizard::Creation;

// Box builds the same text that the world enters in its event list, so a message box is compared
// as one string: its kind and its words both have to match.
const std::string kFatal =
    Box(DialogKind::Plain, "Fatal error. Cannot find license file. Sorry, I have to exit.");
const std::string kNoData =
    Box(DialogKind::Information, "Installer can't find the installer's data file.");
// The blanks at both ends belong to the expected words. Trimming them here would fail the
// nothing-detected rows.
const std::string kNothingFound =
    Box(DialogKind::Confirm,
        "     Borland developers software has not been found. Cancel the installation?    ");
// Modal forms go into the same event list as the boxes, as "modal " and the form's name. One list
// for both is what lets a row fix the order between the dialog and a box.
const std::string kInfoDialog = "modal frmShowAdvert";

// One row: the files and the IDE the machine starts with, the answers queued for the boxes, then
// what creation must show and leave. expected_close_request counts only where creation completes;
// in the EndProgram rows it is a filler.
struct CreationCase {
  const char* name;
  Shipment shipment;
  bool ide_installed;
  std::vector<DialogAnswer> answers;
  std::vector<std::string> expected_events;
  Creation expected_creation;
  bool expected_close_request;

  // GoogleTest finds this friend through the argument's type and prints a failing row with it. The
  // shipment goes through its own PrintTo, so the report also tells which files were there.
  friend void PrintTo(const CreationCase& c, std::ostream* out) {
    *out << c.name << " (";
    PrintTo(c.shipment, out);
    *out << (c.ide_installed ? "; an IDE installed)" : "; no IDE)");
  }
};

// Four bare bools, so their order is the only guide: Ship(true, false, true, false) is a folder
// with settings and licence but without information and data file. The other fields of the
// shipment keep their defaults.
Shipment Ship(bool settings, bool info, bool license, bool data) {
  Shipment shipment;
  shipment.settings_file = settings;
  shipment.info_file = info;
  shipment.license_file = license;
  shipment.data_file = data;
  return shipment;
}

class CreationSequence : public ::testing::TestWithParam<CreationCase> {};

TEST_P(CreationSequence, ShowsItsMessagesInOrder) {
  const CreationCase& c = GetParam();
  // The row's world has to be complete before Create: detection and the boxes run inside that
  // call, so an IDE or an answer added afterwards would come too late.
  AppWorld app(c.shipment);
  if (c.ide_installed) app.InstallDelphi5();
  for (DialogAnswer answer : c.answers) app.world.Dialogs().Answer(answer);

  EXPECT_EQ(app.Create(), c.expected_creation);

  EXPECT_EQ(app.events, c.expected_events);
  // A program that is to end has no close request worth comparing, so the flag is read only after
  // a completed creation.
  if (c.expected_creation == Creation::Completed) {
    EXPECT_EQ(app.wizard->CloseRequest(), c.expected_close_request);
  }
  // An answer left over means that a question the row counted on was never put.
  EXPECT_EQ(app.world.Dialogs().PendingAnswers(), 0u);
}

// Together the rows fix the order: information dialog, licence, data file, product detection. A
// missing licence stops the sequence, which is why the first row shows one box although the data
// file is missing too. A missing data file only sets the close request and lets detection go on.
// At the question about cancelling, Ok asks for the close, while Cancel and closing the box both
// carry on.
INSTANTIATE_TEST_SUITE_P(
    Settings, CreationSequence,
    ::testing::Values(
        // Every setting empty: the licence path names the program folder, no file.
        CreationCase{"settings_file_missing",
                     Ship(false, false, false, false),
                     true,
                     {},
                     {kFatal},
                     Creation::EndProgram,
                     false},
        CreationCase{"license_missing",
                     Ship(true, false, false, true),
                     true,
                     {},
                     {kFatal},
                     Creation::EndProgram,
                     false},
        CreationCase{"information_then_license_missing",
                     Ship(true, true, false, true),
                     true,
                     {},
                     {kInfoDialog, kFatal},
                     Creation::EndProgram,
                     false},
        CreationCase{"information_file_present",
                     Ship(true, true, true, true),
                     true,
                     {},
                     {kInfoDialog},
                     Creation::Completed,
                     false},
        CreationCase{"everything_in_place",
                     Ship(true, false, true, true),
                     true,
                     {},
                     {},
                     Creation::Completed,
                     false},
        CreationCase{"data_file_missing",
                     Ship(true, true, true, false),
                     true,
                     {},
                     {kInfoDialog, kNoData},
                     Creation::Completed,
                     true},
        CreationCase{"nothing_detected_ok",
                     Ship(true, false, true, true),
                     false,
                     {DialogAnswer::Ok},
                     {kNothingFound},
                     Creation::Completed,
                     true},
        CreationCase{"nothing_detected_cancel",
                     Ship(true, false, true, true),
                     false,
                     {DialogAnswer::Cancel},
                     {kNothingFound},
                     Creation::Completed,
                     false},
        CreationCase{"nothing_detected_closed",
                     Ship(true, false, true, true),
                     false,
                     {DialogAnswer::Closed},
                     {kNothingFound},
                     Creation::Completed,
                     false},
        // The data-file check has set the close request already: Cancel does not clear it.
        CreationCase{"data_missing_and_nothing_detected",
                     Ship(true, false, true, false),
                     false,
                     {DialogAnswer::Cancel},
                     {kNoData, kNothingFound},
                     Creation::Completed,
                     true}),
    kvl_test::CaseName());

TEST(Creation, LoadsTheInformationTextIntoTheDialogAndTheLicenceIntoItsPage) {
  AppWorld app(Ship(true, true, true, true));
  std::string shown_info;
  std::string shown_caption;
  // The test has no handle on the dialog once Create returns, so its text and caption are copied
  // out while it is shown. The strings are captured by reference and outlive the call.
  app.backend.while_modal = [&](ui::Form& form) {
    // The cast to a reference throws if some other form is shown modally, so the test fails
    // instead of reading the wrong object.
    auto& dialog = dynamic_cast<app::TfrmShowAdvert&>(form);
    shown_info = dialog.rtfAd.Text();
    shown_caption = dialog.Caption();
  };
  app.InstallDelphi5();

  ASSERT_EQ(app.Create(), Creation::Completed);

  EXPECT_EQ(shown_info, app_test::kInfoText);
  EXPECT_EQ(shown_caption, "Additional Information");
  EXPECT_EQ(app.wizard->rtfLicense.Text(), app_test::kLicenseText);
  EXPECT_TRUE(app.wizard->rtfLicense.IsRtf());
}

TEST(Creation, AnInformationFileThatCannotBeReadIsPassedOverSilently) {
  AppWorld app(Ship(true, true, true, true));
  app.InstallDelphi5();
  // The file exists but cannot be opened, which is a different path from the rows where it is
  // missing. The lock has to be in place before Create reads it.
  app.world.Lock(app.world.Path("Setup\\info.rtf"));

  EXPECT_EQ(app.Create(), Creation::Completed);
  // The streamed part is evaluated only when the expectation fails, so front() is not reached on
  // an empty list.
  EXPECT_TRUE(app.events.empty()) << app.events.front();
  EXPECT_EQ(app.wizard->rtfLicense.Text(), app_test::kLicenseText);
}

TEST(Creation, ALicenceFileThatCannotBeReadEndsTheProgramLikeAMissingOne) {
  AppWorld app(Ship(true, true, true, true));
  app.InstallDelphi5();
  app.world.Lock(app.world.Path("Setup\\license.rtf"));

  EXPECT_EQ(app.Create(), Creation::EndProgram);
  // The licence is read after the information dialog, so the user still sees that dialog before
  // the fatal box.
  EXPECT_EQ(app.events, (std::vector<std::string>{kInfoDialog, kFatal}));
  EXPECT_TRUE(app.wizard->rtfLicense.Text().empty());
}

TEST(Creation, AppliesTheTitleToTheBackdropTheCaptionAndThePackageDescription) {
  const struct {
    std::string title;
    // The label is the title with one blank added, so "ProductTen" becomes "ProductTen " and an
    // empty title becomes a single blank. Caption and package description take the title
    // unchanged.
    std::string label;
  } cases[] = {{"ProductTen", "ProductTen "}, {"", " "}};
  for (const auto& c : cases) {
    Shipment shipment;
    shipment.title = c.title;
    // A shipment is handed over when the world is built, so a new title needs a new world.
    AppWorld app(shipment);
    app.InstallDelphi5();
    ASSERT_EQ(app.Create(), Creation::Completed);
    EXPECT_EQ(app.backdrop->lblTitle.Caption(), c.label);
    EXPECT_EQ(app.wizard->Caption(), c.title);
    EXPECT_EQ(app.wizard->Installation().Settings().package_description, c.title);
  }
}

TEST(Creation, KeepsTheDirectoriesAndTheDataFilePath) {
  AppWorld app;
  app.InstallDelphi5();
  ASSERT_EQ(app.Create(), Creation::Completed);
  EXPECT_EQ(app.wizard->Installation().Settings().windows_dir, app.world.Path("WINDOWS"));
  EXPECT_EQ(app.wizard->Installation().Settings().system_dir, app.world.Path("WINDOWS\\SYSTEM"));
  EXPECT_EQ(app.wizard->Installation().Settings().data_file_path, app.world.Path("Setup\\kvl.dat"));
  // This is the last folder's name alone, not a path. The log below is still empty because
  // creation installs nothing.
  EXPECT_EQ(app.wizard->InstallDirectoryName(), "GridPack");
  EXPECT_TRUE(app.wizard->InstallLog().empty());
}

TEST(Creation, AProgramInADriveRootJoinsItsFilesWithTwoBackslashes) {
  AppWorld app;
  // A drive root such as "S:\" has three characters. Only there does the program's folder already
  // end in a backslash, so anywhere else the case cannot arise and the test leaves here.
  if (app.world.Root().size() != 3) GTEST_SKIP() << "the scratch folder is not a drive root";
  app.InstallDelphi5();
  // The program now stands in the root, so its settings, licence and data file are written beside
  // it. The settings name no information file, which is why no dialog is expected.
  app.environment.SetProgramPath(app.world.Path("kvlsetup.exe"));
  app.world.WriteText(app.world.Path("kvlsetup.ini"),
                      "[settings]\nlicensefile=license.rtf\narchivefile=kvl.dat\n");
  app.world.WriteText(app.world.Path("license.rtf"), "terms");
  app.world.WriteText(app.world.Path("kvl.dat"), "data");

  ASSERT_EQ(app.Create(), Creation::Completed);
  // The folder "S:\" and the joined "\kvl.dat" give "S:\\kvl.dat". The doubled backslash is kept
  // in the setting, and a file named that way still opens, as the licence text shows.
  EXPECT_EQ(app.wizard->Installation().Settings().data_file_path, app.world.Root() + "\\kvl.dat");
  EXPECT_EQ(app.wizard->rtfLicense.Text(), "terms");
  EXPECT_TRUE(app.events.empty()) << app.events.front();
}

// The result is the drive, a backslash, the install path, a backslash and the install directory.
// "D:\OS\WINNT" gives only "D:", hence "D:\Components\KVL\GridPack". An empty part drops out but
// its backslash stays: without a path the row for E: has two in a row, and without a directory the
// last row ends in one.
TEST(Creation, DefaultInstallDirectoryTakesOnlyTheDriveLetterOfTheWindowsDirectory) {
  const struct {
    std::string windows_dir, install_path, install_dir, expected;
  } cases[] = {
      {"D:\\OS\\WINNT", "Components\\KVL", "GridPack", "D:\\Components\\KVL\\GridPack"},
      {"C:\\WINDOWS", "Borland", "KVL", "C:\\Borland\\KVL"},
      {"E:\\W", "", "KVL", "E:\\\\KVL"},
      {"C:\\WINDOWS", "Lib", "", "C:\\Lib\\"},
  };
  for (const auto& c : cases) {
    Shipment shipment;
    shipment.install_path = c.install_path;
    shipment.install_dir = c.install_dir;
    AppWorld app(shipment);
    app.InstallDelphi5();
    app.environment.SetWindowsDirectory(c.windows_dir);
    ASSERT_EQ(app.Create(), Creation::Completed);
    EXPECT_EQ(app.wizard->de_install_dir.Text(), c.expected) << c.windows_dir;
  }
}

TEST(Creation, TheDefaultDirectoryUnderProgramFilesIsTheShellsProgramFilesFolder) {
  Shipment shipment;
  shipment.install_path = "Program Files\\KVL";
  shipment.install_dir = "GridPack";
  AppWorld app(shipment);
  app.InstallDelphi5();
  // The folder is deliberately not called plain "Program Files". The first part of the install
  // path is replaced by it as a whole, so "Program Files\KVL" becomes "C:\Program Files (x86)\KVL"
  // before "GridPack" is added.
  app.environment.SetProgramFilesDirectory("C:\\Program Files (x86)");
  ASSERT_EQ(app.Create(), Creation::Completed);
  EXPECT_EQ(app.wizard->de_install_dir.Text(), "C:\\Program Files (x86)\\KVL\\GridPack");
}

TEST(Creation, PreselectsTheDetectedProductAndWarnsAboutARunningIdeLast) {
  // The data file is left out on purpose: its message gives the warning about the running IDE
  // something to come after.
  AppWorld app(Ship(true, false, true, false));
  app.InstallDelphi5("C:\\D5");
  // An untitled window is in the list as well; it must neither upset the search nor add a second
  // warning.
  app.world.Desktop().SetWindowTitles({"", "Delphi 5 - Project1"});

  ASSERT_EQ(app.Create(), Creation::Completed);

  EXPECT_TRUE(app.wizard->rdbDelphi5.Checked());
  EXPECT_TRUE(app.wizard->rdbDelphi5.Enabled());
  // One detected product leaves one usable choice, so the user cannot pick an IDE that is not on
  // the machine.
  for (ui::RadioButton* choice : app.wizard->ProductChoices()) {
    if (choice != &app.wizard->rdbDelphi5) {
      EXPECT_FALSE(choice->Enabled()) << choice->Name();
      EXPECT_FALSE(choice->Checked()) << choice->Name();
    }
  }
  EXPECT_FALSE(app.wizard->rdbKylix.Enabled());
  EXPECT_EQ(app.wizard->TargetIde().ide_root_dir, "C:\\D5");
  const std::vector<std::string> expected{
      kNoData, Box(DialogKind::Plain,
                   "You might have Delphi or C++Builder running. Please close this so that the "
                   "installer can set the Search Path.")};
  EXPECT_EQ(app.events, expected);
}

TEST(Creation, NothingDetectedAndCancelledLeavesSevenDisabledChoicesAndNoSelection) {
  AppWorld app;
  app.world.Dialogs().Answer(DialogAnswer::Cancel);
  ASSERT_EQ(app.Create(), Creation::Completed);
  for (ui::RadioButton* choice : app.wizard->ProductChoices()) {
    EXPECT_FALSE(choice->Enabled()) << choice->Name();
    EXPECT_FALSE(choice->Checked()) << choice->Name();
  }
  // With no button checked the target still carries the product key "builder". The empty version
  // and root directory, not the product key, show that nothing was selected.
  const ide::TargetIde target = app.wizard->TargetIde();
  EXPECT_EQ(target.product_key, "builder");
  EXPECT_EQ(target.version_key, "");
  EXPECT_EQ(target.ide_root_dir, "");
}

TEST(Creation, BuildsFourPagesWithOnlyTheLicenceShownAndTheButtonsAsDesigned) {
  AppWorld app;
  Tfrm_wizard& wizard = app.CreateReady();

  // The pages are compared by address and in order, because PageIndex counts along this list:
  // index 0 is the licence page, the only one visible at the start.
  const std::vector<ui::Panel*> expected{&wizard.pnl_agreement, &wizard.pnl_install_dir,
                                         &wizard.pnl_product, &wizard.installation_prg_panel};
  EXPECT_EQ(wizard.Pages(), expected);
  EXPECT_EQ(wizard.PageIndex(), 0);
  for (ui::Panel* page : wizard.Pages()) {
    EXPECT_EQ(page->Visible(), page == &wizard.pnl_agreement) << page->Name();
    EXPECT_EQ(page->bevel_inner, ui::BevelStyle::None) << page->Name();
    EXPECT_EQ(page->bevel_outer, ui::BevelStyle::None) << page->Name();
    EXPECT_EQ(page->Alignment(), ui::Align::Client) << page->Name();
  }
  EXPECT_FALSE(wizard.btn_back.Enabled());
  // Next starts disabled along with an unticked cb_agree, and Back because there is no page before
  // the first.
  EXPECT_FALSE(wizard.btn_next.Enabled());
  EXPECT_TRUE(wizard.btnCancel.Enabled());
  EXPECT_EQ(wizard.btn_back.Caption(), "<< &Back");
  EXPECT_EQ(wizard.btn_next.Caption(), "&Next >>");
  EXPECT_EQ(wizard.btnCancel.Caption(), "&Cancel");
  EXPECT_FALSE(wizard.cb_agree.Checked());
  EXPECT_FALSE(wizard.CloseRequest());
}

TEST(Timer, ClosesTheWizardOnlyWhileTheCloseRequestIsSet) {
  AppWorld ready;
  Tfrm_wizard& open = ready.CreateReady();
  // The tick is made by hand, so the test does not wait for the interval. CloseRequest is the flag
  // creation leaves; CloseRequested tells whether the form was told to close.
  open.Timer1.Tick();
  EXPECT_FALSE(open.CloseRequested());
  EXPECT_TRUE(ready.events.empty());

  // The missing data file is the simplest way to have creation set the flag.
  AppWorld closing(Ship(true, false, true, false));
  closing.InstallDelphi5();
  ASSERT_EQ(closing.Create(), Creation::Completed);
  ASSERT_TRUE(closing.wizard->CloseRequest());
  // The data file's message is already in the list; clearing it leaves only what the tick causes.
  closing.events.clear();
  ASSERT_EQ(closing.wizard->timers, std::vector<ui::Timer*>{&closing.wizard->Timer1});
  EXPECT_EQ(closing.wizard->Timer1.interval_ms, 1000);
  closing.wizard->Timer1.Tick();
  EXPECT_TRUE(closing.wizard->CloseRequested());
  EXPECT_EQ(closing.events, std::vector<std::string>{"close frm_wizard"});
}

TEST(Backdrop, ShowsTheWizardOnceWhenFirstActiveAndThenCloses) {
  AppWorld app;
  Tfrm_wizard& wizard = app.CreateReady();
  // The backdrop shows the wizard it was given, so this comes before the first activation.
  app.backdrop->SetWizard(&wizard);

  app.backdrop->FormActivate();
  app.backdrop->FormActivate();  // activation again after a box: nothing more

  const std::vector<std::string> expected{"modal frm_wizard", "close frmMain"};
  EXPECT_EQ(app.events, expected);
  EXPECT_TRUE(app.backdrop->CloseRequested());
}

TEST(Backdrop, IsANavyScreenWithTheTitleInLargeItalicType) {
  AppWorld app;
  // The comma operator runs CreateReady first and drops its result, so app.backdrop is read only
  // after creation has finished with it.
  app::TfrmMain& backdrop = *(app.CreateReady(), app.backdrop);
  EXPECT_EQ(backdrop.border, ui::BorderStyle::None);
  EXPECT_TRUE(backdrop.maximized);
  EXPECT_EQ(backdrop.Color(), ui::kColorNavy);
  const ui::Font& font = backdrop.lblTitle.GetFont();
  EXPECT_EQ(font.name, "Tahoma");
  EXPECT_EQ(font.height, 51);
  EXPECT_TRUE(font.italic);
  EXPECT_EQ(font.color, ui::kColorDesktop);
  EXPECT_EQ(backdrop.lblTitle.Bounds().left, 16);
  EXPECT_EQ(backdrop.lblTitle.Bounds().top, 12);
  EXPECT_EQ(backdrop.lblTitle.shadow_position, ui::ShadowLabel::ShadowPosition::TopLeft);
  EXPECT_EQ(backdrop.lblTitle.shadow_color, ui::kColorHighlight);
}

TEST(InformationDialog, CloseButtonClosesIt) {
  AppWorld app;
  // The dialog is built directly, without a wizard or a modal loop, so the click's effect is seen
  // alone: the form's close mark and one event.
  app::TfrmShowAdvert dialog(app.application);
  EXPECT_EQ(dialog.client_width, 550);
  EXPECT_EQ(dialog.client_height, 365);
  EXPECT_EQ(dialog.rtfAd.Color(), ui::kColorYellow);
  EXPECT_EQ(dialog.rtfAd.GetFont().height, 11);
  EXPECT_EQ(dialog.btnClose.Caption(), "OK");
  EXPECT_EQ(dialog.pnlButtons.Alignment(), ui::Align::Bottom);
  EXPECT_EQ(dialog.pnlButtons.Bounds().height, 41);

  dialog.btnClose.Click();
  EXPECT_TRUE(dialog.CloseRequested());
  EXPECT_EQ(app.events, std::vector<std::string>{"close frmShowAdvert"});
}

TEST(Program, RunsTheWizardInsideTheBackdropAndEndsWithZero) {
  AppWorld app;
  app.InstallDelphi5();
  // Emptied first, so the title found afterwards must have been set by RunInstaller.
  app.application.title = "";

  EXPECT_EQ(app::RunInstaller(app.application, app.services), 0);

  EXPECT_EQ(app.application.title, "KVL Installer");
  // The order shows the nesting: the backdrop's loop starts, the wizard runs modally inside it,
  // and its return closes the backdrop.
  const std::vector<std::string> expected{"loop frmMain", "modal frm_wizard", "close frmMain"};
  EXPECT_EQ(app.events, expected);
}

// The installer's own name: the vendor's where the settings give one (the
// taskbar's application and backdrop windows, the caption of plain and
// failure boxes), "KVL Installer" where they do not.
TEST(Program, TheApplicationTitleIsTheVendorsWhereTheSettingsNameOne) {
  const struct {
    const char* app_title;
    const char* shown;
  } cases[] = {{"", "KVL Installer"}, {"Acme Grid Installer", "Acme Grid Installer"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.app_title);
    Shipment shipment;
    shipment.app_title = c.app_title;
    AppWorld app(shipment);
    // CreateReady does not pass through RunInstaller, so the default title is set by hand. An
    // empty app_title has to leave it standing.
    app.application.title = platform::kApplicationTitle;
    app.CreateReady();
    EXPECT_EQ(app.application.title, c.shown);
    EXPECT_EQ(app.backdrop->Caption(), c.shown);
    EXPECT_EQ(app.world.Dialogs().ApplicationTitle(), c.shown);
    // The product's title stays the wizard's caption and the backdrop's words.
    EXPECT_EQ(app.backdrop->lblTitle.Caption(), "KVL Grid Pack ");
  }
}

TEST(Program, AMissingLicenceEndsWithZeroAndShowsNoWindow) {
  AppWorld app(Ship(true, true, false, true));
  app.InstallDelphi5();

  // The exit code is zero here too, so it does not tell a caller that nothing was installed. No
  // "loop frmMain" follows the two messages: the backdrop's loop is not entered.
  EXPECT_EQ(app::RunInstaller(app.application, app.services), 0);

  EXPECT_EQ(app.events, (std::vector<std::string>{kInfoDialog, kFatal}));
}

}  // namespace

// The wizard's pages and buttons: navigation, the install-directory checks,
// Cancel, the product page's buttons, and whole installations through the real
// engine (finished, declined packages, cancelled in the pump, failed).
#include <gtest/gtest.h>

#include "app/InstWizardForm.h"
#include "app/exit_codes.h"
#include "app/wizard_autopilot.h"
#include "archive/data_file.h"
#include "ide/registry_updates.h"
#include "lh5/lh5.h"
#include "tests/app/app_world.h"
#include "tests/common/case_names.h"

namespace {

using app::Tfrm_wizard;
using app_test::AppWorld;
using app_test::Box;
using platform::DialogAnswer;
using platform::DialogKind;

// The constants hold whole boxes, kind and text together, because the tests compare them with
// entries of app.events by string equality. The blanks around the words are therefore part of the
// expected value.
const std::string kInvalid = Box(DialogKind::Error, "         Invalid directory name!         ");
const std::string kCreate = Box(DialogKind::Confirm, "         Create new directory?         ");
const std::string kSure = Box(DialogKind::Confirm, "         Are you sure?         ");
const std::string kPackages =
    Box(DialogKind::Confirm, "Do you want me to try to install the package into the IDE?");
const std::string kInstalled =
    Box(DialogKind::Plain, "The software has been installed! Thank you!");
const std::string kCancelled =
    Box(DialogKind::Plain,
        "The installation was cancelled. The files it had copied have been removed.");
// The box of a failure with no further words. A refused write adds a blank line and the file
// system's words to this text, so those tests build their own string instead of using this
// constant.
const std::string kFailure = Box(DialogKind::Failure, "Archive file UnPack error.");

// The buttons as the user sees them on one page.
struct ButtonStates {
  // Cancel has a caption here but no enabled flag, because ExpectButtons demands that it is
  // enabled on whichever page it checks.
  bool back_enabled;
  std::string next_caption;
  bool next_enabled;
  std::string cancel_caption;
};

// Compares the page index, the visibility of the pages and the three buttons with one expected
// state. It uses EXPECT throughout, so one wrong button does not hide the others, and the trace
// puts the page number into each message, which tells repeated calls in a test apart.
void ExpectButtons(const Tfrm_wizard& wizard, int page, const ButtonStates& expected) {
  SCOPED_TRACE("page " + std::to_string(page));
  EXPECT_EQ(wizard.PageIndex(), page);
  for (std::size_t i = 0; i < wizard.Pages().size(); ++i) {
    // Requires the expected page to be visible and the others hidden, so a page left showing
    // beneath the new one also fails. The cast lets the unsigned index be compared with the int
    // page number.
    EXPECT_EQ(wizard.Pages()[i]->Visible(), static_cast<int>(i) == page) << i;
  }
  EXPECT_EQ(wizard.btn_back.Enabled(), expected.back_enabled);
  EXPECT_EQ(wizard.btn_next.Caption(), expected.next_caption);
  EXPECT_EQ(wizard.btn_next.Enabled(), expected.next_enabled);
  EXPECT_EQ(wizard.btnCancel.Caption(), expected.cancel_caption);
  EXPECT_TRUE(wizard.btnCancel.Enabled());
}

TEST(Pages, NextAndBackWalkThePagesWithTheButtonsOfEachPage) {
  AppWorld app;
  Tfrm_wizard& wizard = app.CreateReady();
  // The directory must exist before Next is clicked on page 1. A missing one would bring up the
  // question about creating it, and this test queues no answer and ends by expecting no boxes.
  app.world.MakeDirectories("Components\\KVL\\GridPack");
  wizard.de_install_dir.SetText(app.world.Path("Components\\KVL\\GridPack"));

  ExpectButtons(wizard, 0, {false, "&Next >>", false, "&Cancel"});
  // The states before and after this click are the same, so the disabled button itself has to
  // ignore the click; the page must not move on.
  wizard.btn_next.Click();  // disabled: nothing happens
  ExpectButtons(wizard, 0, {false, "&Next >>", false, "&Cancel"});

  wizard.cb_agree.Click();
  ExpectButtons(wizard, 0, {false, "&Next >>", true, "&Cancel"});
  // Ticking the agreement also moves the focus to Next, so that the keyboard can carry on from
  // there.
  EXPECT_TRUE(wizard.btn_next.Focused());

  wizard.btn_next.Click();
  ExpectButtons(wizard, 1, {true, "&Next >>", true, "&Cancel"});
  wizard.btn_next.Click();
  ExpectButtons(wizard, 2, {true, "&Next >>", true, "&Cancel"});
  wizard.btn_back.Click();
  ExpectButtons(wizard, 1, {true, "&Next >>", true, "&Cancel"});
  wizard.btn_back.Click();
  // Still ticked, so Next stays enabled on the way back.
  ExpectButtons(wizard, 0, {false, "&Next >>", true, "&Cancel"});
  // The streamed message is evaluated only when the check fails, that is when events has an entry.
  // On success front() is not called on the empty list.
  EXPECT_TRUE(app.events.empty()) << app.events.front();
}

TEST(Pages, UntickingTheAgreementDisablesNext) {
  AppWorld app;
  Tfrm_wizard& wizard = app.CreateReady();
  // The first click ticks the box and enables Next, the second takes the tick away again. Next has
  // to follow both ways, or the user could go on without having agreed.
  wizard.cb_agree.Click();
  wizard.cb_agree.Click();
  EXPECT_FALSE(wizard.cb_agree.Checked());
  EXPECT_FALSE(wizard.btn_next.Enabled());
}

struct ValidityCase {
  const char* name;
  std::string relative;  // appended to the drive root unless `absolute`
  bool absolute;
  bool expected;

  // GoogleTest finds this friend through the type of its argument and prints the case in words;
  // without it a failing row would be shown as raw bytes.
  friend void PrintTo(const ValidityCase& c, std::ostream* out) {
    *out << c.name << ": " << kvl_test::Quoted(c.relative)
         << (c.absolute ? "" : " in the scratch folder")
         << (c.expected ? " is valid" : " is invalid");
  }
};

class IsValidDirectoryTable : public ::testing::TestWithParam<ValidityCase> {};

// Calls IsValidDirectory directly, without the text clean-up that Next does first. A name can
// therefore be refused here and yet be accepted when typed on the directory page.
TEST_P(IsValidDirectoryTable, AcceptsExistingAndCreatableDirectories) {
  const ValidityCase& c = GetParam();
  AppWorld app;
  Tfrm_wizard& wizard = app.CreateReady();
  app.world.MakeDirectories("Existing");
  app.world.WriteText(app.world.Path("AFile"), "x");
  // Takes the first two characters as the drive, so the scratch folder has to lie on a drive
  // letter; a root on a network share would give two backslashes.
  const std::string drive = app.world.Root().substr(0, 2);  // "D:"
  std::string name = c.relative;
  if (!c.absolute) name = app.world.Path(c.relative);
  // A prefix test: rfind with position 0 can only match at the start. The token is seven
  // characters long, so "<drive>\\" keeps "\\" from substr(7) and becomes "D:\\" on drive D, a
  // valid root, while "<drive>Components" becomes "D:Components", which lacks the backslash after
  // the colon and is refused.
  if (name.rfind("<drive>", 0) == 0) name = drive + name.substr(7);

  EXPECT_EQ(wizard.IsValidDirectory(name), c.expected) << name;
  // The probe leaves nothing behind, however many levels it made.
  if (!c.absolute && c.relative.rfind("Existing", 0) != 0) {
    // The probe may have to create the directory to find out whether it can be created, so the
    // name must be gone again afterwards. Rows that start with Existing skip this block, because
    // that folder is there from the beginning.
    EXPECT_FALSE(app.world.Files().DirectoryExists(name)) << name;
    // The first level is checked as well, since taking out only the deepest one would leave its
    // parents behind. "Missing\\Vendor\\Child" gives "Missing"; for "New" find returns npos and
    // substr keeps the whole name.
    const std::string top = c.relative.substr(0, c.relative.find('\\'));
    EXPECT_FALSE(app.world.Files().DirectoryExists(app.world.Path(top))) << top;
  }
  EXPECT_TRUE(app.events.empty()) << app.events.front();
}

// The rows with Q: count on the test world having no such drive. Together with
// "Missing\\Vendor\\Child" they show that missing levels alone do not make a name invalid: what
// counts is whether the chain ends at something that exists and can hold directories. Under
// "AFile\\Child" it ends at a file, so that name is refused.
INSTANTIATE_TEST_SUITE_P(
    Names, IsValidDirectoryTable,
    ::testing::Values(
        ValidityCase{"relative", "Components\\KVL", true, false},
        ValidityCase{"leading_backslash", "\\Components\\KVL", true, false},
        ValidityCase{"drive_without_backslash", "<drive>", true, false},
        ValidityCase{"drive_colon_path", "<drive>Components", true, false},
        ValidityCase{"empty", "", true, false}, ValidityCase{"single_letter", "D", true, false},
        ValidityCase{"separator_first", ":\\Components", true, false},
        ValidityCase{"missing_drive", "Q:\\Components", true, false},
        ValidityCase{"drive_root", "<drive>\\", true, true},
        ValidityCase{"existing", "Existing", false, true},
        ValidityCase{"existing_with_backslash", "Existing\\", false, true},
        ValidityCase{"new_below_existing", "Existing\\New", false, true},
        ValidityCase{"new_below_root", "New", false, true},
        ValidityCase{"several_levels_missing", "Missing\\Vendor\\Child", false, true},
        ValidityCase{"several_levels_below_existing", "Existing\\Vendor\\Child", false, true},
        ValidityCase{"a_file_in_the_way", "AFile", false, false},
        ValidityCase{"a_file_in_the_way_of_a_level", "AFile\\Child", false, false},
        ValidityCase{"several_levels_on_a_missing_drive", "Q:\\Vendor\\Child", true, false}),
    kvl_test::CaseName());

struct NextCase {
  const char* name;
  // "<root>" stands for the scratch folder, "<drive>" for its drive ("D:"),
  // "<letter>" for that drive's letter.
  std::string text;
  // Answers for the boxes that ask something, in the order in which they appear. The rows that
  // expect kInvalid leave the list empty, as that box needs no queued answer.
  std::vector<DialogAnswer> answers;
  // Compared as a whole list, so a box too many fails the row just as a missing one does.
  std::vector<std::string> expected_events;
  int expected_page;
  // What the edit shows after Next, with the same placeholders as text. Next tidies the text even
  // if it then refuses it: "Components" stays on page 1 but reads "Components\\". A bare drive and
  // an empty text are left as they were typed.
  std::string expected_text;
  // Left empty where nothing has to exist afterwards, which skips the check.
  std::string created;  // a directory that must exist afterwards (relative to the root)

  friend void PrintTo(const NextCase& c, std::ostream* out) {
    *out << c.name << ": " << kvl_test::Quoted(c.text) << ", ends on page " << c.expected_page;
  }
};

// Replaces the placeholders by parts of the scratch folder's path. With the root "D:\\t\\",
// "<root>Existing" becomes "D:\\t\\Existing", "<drive>\\" becomes "D:\\" and "<letter>" becomes
// "D". The root brings its own trailing backslash, which is why the rows write none after
// "<root>".
std::string Expand(const std::string& text, const std::string& root) {
  std::string out = text;
  // Only the first element spells out its type: the element type of the braced list is deduced
  // from it, and the two others are then converted to it. Without the name on the first one the
  // loop would not compile.
  for (const auto& [token, value] : {std::pair<std::string, std::string>{"<root>", root},
                                     {"<drive>", root.substr(0, 2)},
                                     {"<letter>", root.substr(0, 1)}}) {
    // Each round searches from the start again, so the loop ends only because no value contains
    // its own token. Windows allows no angle brackets in file names, so a path cannot bring one
    // in.
    for (std::size_t at = out.find(token); at != std::string::npos; at = out.find(token)) {
      out.replace(at, token.size(), value);
    }
  }
  return out;
}

class NextOnTheDirectoryPage : public ::testing::TestWithParam<NextCase> {};

TEST_P(NextOnTheDirectoryPage, ChecksTheDirectoryBeforeMovingOn) {
  const NextCase& c = GetParam();
  AppWorld app;
  Tfrm_wizard& wizard = app.CreateReady();
  app.world.MakeDirectories("Existing");
  wizard.cb_agree.Click();
  wizard.btn_next.Click();
  // The rest of the test types into the directory page and judges the click made there, so it
  // stops here if the wizard has not arrived on page 1.
  ASSERT_EQ(wizard.PageIndex(), 1);
  wizard.de_install_dir.SetText(Expand(c.text, app.world.Root()));
  // The answers have to be queued before the click, because the boxes come up and are answered
  // while Click is still running.
  for (DialogAnswer answer : c.answers) app.world.Dialogs().Answer(answer);

  wizard.btn_next.Click();

  EXPECT_EQ(app.events, c.expected_events);
  EXPECT_EQ(wizard.PageIndex(), c.expected_page);
  EXPECT_EQ(wizard.de_install_dir.Text(), Expand(c.expected_text, app.world.Root()));
  if (!c.created.empty()) {
    EXPECT_TRUE(app.world.Files().DirectoryExists(app.world.Path(c.created)));
  }
  // This matters for the row that declines "Missing\\Vendor\\GridPack": not even the first of the
  // three levels may be left when the question is answered with Cancel.
  EXPECT_FALSE(app.world.Files().DirectoryExists(app.world.Path("Missing")));
}

// The text is tidied before it is checked. A single letter becomes the root of that drive and
// passes, although IsValidDirectory refuses the bare letter; blanks and dots at the end of a level
// go the same way, so "Existing " is found as an existing folder and no question is asked.
INSTANTIATE_TEST_SUITE_P(
    Texts, NextOnTheDirectoryPage,
    ::testing::Values(
        NextCase{"relative", "Components", {}, {kInvalid}, 1, "Components\\", ""},
        NextCase{"leading_backslash", "\\Components", {}, {kInvalid}, 1, "\\Components\\", ""},
        NextCase{"drive_without_backslash", "<drive>", {}, {kInvalid}, 1, "<drive>", ""},
        NextCase{"empty", "", {}, {kInvalid}, 1, "", ""},
        NextCase{"single_letter_is_the_drive_root", "<letter>", {}, {}, 2, "<drive>\\", ""},
        NextCase{"existing", "<root>Existing", {}, {}, 2, "<root>Existing\\", "Existing"},
        NextCase{"new_and_created",
                 "<root>Existing\\GridPack",
                 {DialogAnswer::Ok},
                 {kCreate},
                 2,
                 "<root>Existing\\GridPack\\",
                 "Existing\\GridPack"},
        NextCase{"new_and_declined",
                 "<root>Existing\\GridPack",
                 {DialogAnswer::Cancel},
                 {kCreate},
                 1,
                 "<root>Existing\\GridPack\\",
                 ""},
        NextCase{"new_and_closed",
                 "<root>Existing\\GridPack",
                 {DialogAnswer::Closed},
                 {kCreate},
                 1,
                 "<root>Existing\\GridPack\\",
                 ""},
        // One question creates every missing level, as the default directory
        // under a vendor's folder that is not there yet needs.
        NextCase{"several_levels_created",
                 "<root>New\\Vendor\\GridPack",
                 {DialogAnswer::Ok},
                 {kCreate},
                 2,
                 "<root>New\\Vendor\\GridPack\\",
                 "New\\Vendor\\GridPack"},
        NextCase{"several_levels_declined",
                 "<root>Missing\\Vendor\\GridPack",
                 {DialogAnswer::Cancel},
                 {kCreate},
                 1,
                 "<root>Missing\\Vendor\\GridPack\\",
                 ""},
        // Windows drops a level's trailing dots and blanks: the text says the
        // folder that the files land in.
        NextCase{
            "trailing_blank_dropped", "<root>Existing ", {}, {}, 2, "<root>Existing\\", "Existing"},
        NextCase{"trailing_dots_and_blanks_of_each_level_dropped",
                 "<root>Existing. \\GridPack .",
                 {DialogAnswer::Ok},
                 {kCreate},
                 2,
                 "<root>Existing\\GridPack\\",
                 "Existing\\GridPack"},
        NextCase{
            "share_without_its_name", "\\\\fileserver", {}, {kInvalid}, 1, "\\\\fileserver\\", ""},
        NextCase{"missing_drive",
                 "Q:\\Vendor\\GridPack",
                 {},
                 {kInvalid},
                 1,
                 "Q:\\Vendor\\GridPack\\",
                 ""}),
    kvl_test::CaseName());

// The validity check may itself make directories for a moment and remove them again. This test
// shows that nothing of that remains and that the lasting creation waits for the answer to the
// question.
TEST(DirectoryPage, DeclinedCreationCreatesNothing) {
  AppWorld app;
  Tfrm_wizard& wizard = app.CreateReady();
  wizard.cb_agree.Click();
  wizard.btn_next.Click();
  wizard.de_install_dir.SetText(app.world.Path("GridPack"));
  app.world.Dialogs().Answer(DialogAnswer::Cancel);
  wizard.btn_next.Click();
  EXPECT_FALSE(app.world.Files().DirectoryExists(app.world.Path("GridPack")));
}

// The wizard's own default lies under a vendor's folder that may not exist yet.
TEST(DirectoryPage, TheDefaultDirectoryIsCreatedWithEveryMissingLevelAfterOneQuestion) {
  AppWorld app;
  // InstallPath names two levels below the drive's root, inside the scratch folder.
  app_test::Shipment shipment;
  // Dropping the first three characters removes the drive and its backslash, as InstallPath is
  // counted from the drive's root. With the root "D:\\t\\" it becomes "t\\Programs\\Tidewater",
  // and the wizard's default is then "D:\\t\\Programs\\Tidewater\\Gauges".
  shipment.install_path = app.world.Root().substr(3) + "Programs\\Tidewater";
  shipment.install_dir = "Gauges";
  // The shipment has to be in place before CreateReady, since the edit already holds the default
  // directory made from it when the wizard is first looked at.
  app.Ship(shipment);
  Tfrm_wizard& wizard = app.CreateReady();
  const std::string shown = wizard.de_install_dir.Text();
  // Stops the test if the default lies anywhere else, because the following steps create this
  // directory and take it out again.
  ASSERT_EQ(shown, app.world.Path("Programs\\Tidewater\\Gauges"));
  wizard.cb_agree.Click();
  wizard.btn_next.Click();
  app.world.Dialogs().Answer(DialogAnswer::Ok);
  wizard.btn_next.Click();
  EXPECT_EQ(app.events, std::vector<std::string>{kCreate});
  EXPECT_EQ(wizard.PageIndex(), 2);
  EXPECT_TRUE(app.world.Files().DirectoryExists(shown)) << shown;

  // A cancel takes all three levels out again.
  app.world.Dialogs().Answer(DialogAnswer::Ok);
  wizard.btnCancel.Click();
  // Checking the topmost level is enough: if Programs is gone, Tidewater and Gauges below it
  // cannot exist either.
  EXPECT_FALSE(app.world.Files().DirectoryExists(app.world.Path("Programs")));
}

struct CancelCase {
  const char* name;
  int page;        // where Cancel is pressed: 1 after Back, or 2
  // The file keeps its directory from being empty, and through it the parent Vendor, so both must
  // survive the cancel.
  bool user_file;  // the user has put a file into the first directory
  friend void PrintTo(const CancelCase& c, std::ostream* out) {
    *out << c.name << ": cancel on page " << c.page
         << (c.user_file ? ", a file of the user's in it" : "");
  }
};

class CancelAfterCreating : public ::testing::TestWithParam<CancelCase> {};

// Two directories made on two visits of the page: a cancel takes out every
// level that the wizard made and that is still empty, and nothing else.
TEST_P(CancelAfterCreating, RemovesTheEmptyDirectoriesTheWizardMade) {
  const CancelCase& c = GetParam();
  AppWorld app;
  Tfrm_wizard& wizard = app.CreateReady();
  app.world.MakeDirectories("Existing");
  wizard.cb_agree.Click();
  wizard.btn_next.Click();
  for (const char* directory : {"Existing\\Vendor\\GridPack", "Existing\\Other\\Lib"}) {
    // The first round begins on page 1. Its Next leads to page 2, so the second round has to go
    // back before it can type another directory.
    if (wizard.PageIndex() == 2) wizard.btn_back.Click();
    wizard.de_install_dir.SetText(app.world.Path(directory));
    app.world.Dialogs().Answer(DialogAnswer::Ok);
    wizard.btn_next.Click();
    // Without both directories in place the checks after the cancel would pass for the wrong
    // reason, so the test stops here if one was not created.
    ASSERT_TRUE(app.world.Files().DirectoryExists(app.world.Path(directory))) << directory;
  }
  // Written after both rounds and into the first directory only. Existing\\Other therefore stays
  // empty and has to disappear in each of the cases.
  if (c.user_file) app.world.WriteText(app.world.Path("Existing\\Vendor\\GridPack\\mine.txt"), "x");
  if (c.page == 1) wizard.btn_back.Click();
  // Answers the question that Cancel asks. The two earlier answers were used up by the questions
  // about creating the directories.
  app.world.Dialogs().Answer(DialogAnswer::Ok);
  wizard.btnCancel.Click();

  EXPECT_TRUE(wizard.CloseRequested());
  const auto exists = [&](const char* directory) {
    return app.world.Files().DirectoryExists(app.world.Path(directory));
  };
  // This folder was there before the wizard touched it. It must stay even in the cases where the
  // cancel leaves it empty, so being empty is not reason enough for removal: the wizard must have
  // made the directory itself.
  EXPECT_TRUE(exists("Existing"));
  EXPECT_FALSE(exists("Existing\\Other"));
  // With the user's file both levels stay, without it both go. Checking the two separately would
  // catch a cancel that removes the deepest level and forgets its parent.
  EXPECT_EQ(exists("Existing\\Vendor\\GridPack"), c.user_file);
  EXPECT_EQ(exists("Existing\\Vendor"), c.user_file);
}

INSTANTIATE_TEST_SUITE_P(Pages, CancelAfterCreating,
                         ::testing::Values(CancelCase{"on_the_product_page", 2, false},
                                           CancelCase{"back_on_the_directory_page", 1, false},
                                           CancelCase{"with_a_file_of_the_users", 2, true}),
                         kvl_test::CaseName());

TEST(DirectoryPage, BrowsingAppendsTheInstallDirectoryName) {
  AppWorld app;
  Tfrm_wizard& wizard = app.CreateReady();
  const std::string before = wizard.de_install_dir.Text();

  // With false as the second argument the folder handed over is ignored and the edit keeps its
  // text.
  wizard.de_install_dir.DialogClosed("E:\\Programs", false);
  EXPECT_EQ(wizard.de_install_dir.Text(), before);

  // The install directory's own name is put after the chosen folder, with a backslash between them
  // and one at the end: "E:\\Programs" becomes "E:\\Programs\\GridPack\\".
  wizard.de_install_dir.DialogClosed("E:\\Programs", true);
  EXPECT_EQ(wizard.de_install_dir.Text(), "E:\\Programs\\GridPack\\");

  // A drive's root already ends in a backslash: the result holds two in a row.
  wizard.de_install_dir.DialogClosed("E:\\", true);
  EXPECT_EQ(wizard.de_install_dir.Text(), "E:\\\\GridPack\\");

  std::string name = "F:\\x";
  bool action = false;
  // The handler takes both arguments by reference. Called with action false it must change neither
  // of them.
  wizard.de_install_dirAfterDialog(name, action);
  EXPECT_EQ(name, "F:\\x");
  EXPECT_FALSE(action);
}

// Runs once for each of the pages before the installation. Every round needs its own world,
// because the wizard of the previous round has been closed and its cancel flag set.
TEST(CancelButton, AsksAndClosesOnlyOnOk) {
  for (int page = 0; page < 3; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    AppWorld app;
    Tfrm_wizard& wizard = app.CreateReady();
    // The directory exists beforehand so that the round for page 2 can pass the directory page
    // without a question; otherwise kCreate would take the first of the answers meant for Cancel.
    app.world.MakeDirectories("GridPack");
    wizard.de_install_dir.SetText(app.world.Path("GridPack"));
    wizard.cb_agree.Click();
    for (int i = 0; i < page; ++i) wizard.btn_next.Click();
    ASSERT_EQ(wizard.PageIndex(), page);

    // One answer for each of the three clicks below. Closing the box counts as a refusal, like its
    // Cancel button.
    app.world.Dialogs().Answer({DialogAnswer::Cancel, DialogAnswer::Closed, DialogAnswer::Ok});
    wizard.btnCancel.Click();
    wizard.btnCancel.Click();
    EXPECT_FALSE(wizard.CloseRequested());
    // A refused question must leave the flag unset, as an installation started later would
    // otherwise count as cancelled.
    EXPECT_FALSE(wizard.CancelFlag().set);
    wizard.btnCancel.Click();
    EXPECT_TRUE(wizard.CloseRequested());
    EXPECT_TRUE(wizard.CancelFlag().set);
    // The question comes up at each click, but the form is closed once, after the third answer.
    EXPECT_EQ(app.events, (std::vector<std::string>{kSure, kSure, kSure, "close frm_wizard"}));
  }
}

TEST(ProductPage, OverrideEnablesTheSevenChoicesButNotKylixAndSelectsNothing) {
  AppWorld app;
  // The answer must be queued before Create, because the question about the missing product comes
  // up while the wizard is being set up.
  app.world.Dialogs().Answer(DialogAnswer::Cancel);  // nothing found: go on
  // Seeded before Create so that the detection can find it. The root directory alone does not
  // count as a detected product, hence the question answered above, but it is remembered and used
  // further down.
  app.world.SeedString(platform::RootKey::LocalMachine, "\\Software\\Borland\\Delphi\\4.0",
                       "RootDir", "C:\\D4");
  app.Create();
  Tfrm_wizard& wizard = *app.wizard;

  wizard.btnOverrideDetection.Click();
  // The second click must not switch the override off again: the choices stay enabled however
  // often the button is pressed.
  wizard.btnOverrideDetection.Click();

  // Kylix is not among ProductChoices: the loop expects each of its buttons to be enabled, while
  // rdbKylix has to stay disabled.
  for (ui::RadioButton* choice : wizard.ProductChoices()) {
    EXPECT_TRUE(choice->Enabled()) << choice->Name();
    EXPECT_FALSE(choice->Checked()) << choice->Name();
  }
  EXPECT_FALSE(wizard.rdbKylix.Enabled());
  // A product whose RootDir alone was found installs into that root.
  wizard.rdbDelphi4.SetChecked(true);
  EXPECT_EQ(wizard.TargetIde().product_key, "delphi");
  EXPECT_EQ(wizard.TargetIde().version_key, "4");
  EXPECT_EQ(wizard.TargetIde().ide_root_dir, "C:\\D4");
  wizard.rdbBuilder5.SetChecked(true);
  // The buttons form one group, so checking another product releases the first, and TargetIde
  // follows the button that is checked now.
  EXPECT_FALSE(wizard.rdbDelphi4.Checked());
  EXPECT_EQ(wizard.TargetIde().product_key, "builder");
  // No root directory was seeded for this product. It can still be chosen after the override, and
  // its target then has an empty root.
  EXPECT_EQ(wizard.TargetIde().ide_root_dir, "");
}

TEST(ProductPage, KylixIsNotYetAvailable) {
  AppWorld app;
  Tfrm_wizard& wizard = app.CreateReady();
  // The handler is called directly, because the button is disabled and the user cannot reach it by
  // a click. The choice must stay on Delphi 5 afterwards.
  wizard.rdbKylixClick();
  EXPECT_EQ(app.events,
            std::vector<std::string>{Box(DialogKind::Plain, "Sorry - not yet available!")});
  EXPECT_TRUE(wizard.rdbDelphi5.Checked());
  EXPECT_FALSE(wizard.rdbKylix.Enabled());
}

TEST(Layout, FormAndButtonsAsDesigned) {
  AppWorld app;
  Tfrm_wizard& wizard = app.CreateReady();
  EXPECT_EQ(wizard.client_width, 475);
  EXPECT_EQ(wizard.client_height, 342);
  EXPECT_FALSE(wizard.system_menu);
  EXPECT_EQ(wizard.border, ui::BorderStyle::Dialog);
  EXPECT_EQ(wizard.position, ui::Position::ScreenCenter);
  EXPECT_EQ(wizard.GetFont().name, "Tahoma");
  EXPECT_EQ(wizard.GetFont().height, 15);
  EXPECT_EQ(wizard.GetFont().charset, ui::kRussianCharset);

  EXPECT_EQ(wizard.imgLogo.Bounds().width, 78);
  EXPECT_EQ(wizard.imgLogo.Bounds().height, 342);
  EXPECT_EQ(wizard.pnlMain.Bounds().left, 78);
  // The panel takes the width that the logo leaves: 475 - 78 = 397. Both controls start from the
  // form's full client area, so a change to the logo's width has to change the panel's left edge
  // and its width.
  EXPECT_EQ(wizard.pnlMain.Bounds().width, 475 - 78);
  EXPECT_EQ(wizard.pnlMain.bevel_inner, ui::BevelStyle::Raised);
  EXPECT_EQ(wizard.pnlMain.bevel_outer, ui::BevelStyle::Lowered);

  // Buttons at the bottom of pnlMain, the line above them, the pages above that.
  const ui::Rect inner = wizard.pnlMain.ClientRect();
  const ui::Rect buttons = wizard.pnl_buttons.Bounds();
  EXPECT_EQ(buttons.height, 43);
  // Compares the lower edges, so the button strip has to end exactly where the panel's inner area
  // ends, inside the bevels.
  EXPECT_EQ(buttons.top + buttons.height, inner.top + inner.height);
  EXPECT_EQ(wizard.Bevel1.Bounds().height, 9);
  EXPECT_EQ(wizard.Bevel1.Bounds().top + 9, buttons.top);
  for (ui::Panel* page : wizard.Pages()) {
    EXPECT_EQ(page->Bounds().top, inner.top) << page->Name();
    // The pages fill the space from the top of the panel to the line above the buttons. They all
    // lie in the same place, so what the user sees depends on just one of them being visible.
    EXPECT_EQ(page->Bounds().top + page->Bounds().height, wizard.Bevel1.Bounds().top);
    EXPECT_EQ(page->Bounds().width, inner.width) << page->Name();
  }
  EXPECT_EQ(wizard.pnl_buttons.GetFont().height, 13);
  // The table holds references to the wizard's own buttons, so it must not outlive the wizard. The
  // gaps differ on purpose of the design: Back ends at 82 + 95 = 177 and Next starts at 183, six
  // further on, while Cancel stands 27 after Next's end at 278.
  const struct {
    const ui::Button& button;
    ui::Rect bounds;
  } designed[] = {{wizard.btn_back, {82, 9, 95, 25}},
                  {wizard.btn_next, {183, 9, 95, 25}},
                  {wizard.btnCancel, {305, 9, 75, 25}}};
  for (const auto& d : designed) {
    EXPECT_EQ(d.button.Bounds().left, d.bounds.left) << d.button.Name();
    EXPECT_EQ(d.button.Bounds().top, d.bounds.top) << d.button.Name();
    EXPECT_EQ(d.button.Bounds().width, d.bounds.width) << d.button.Name();
    EXPECT_EQ(d.button.Bounds().height, d.bounds.height) << d.button.Name();
  }
}

TEST(Layout, PagesAsDesigned) {
  AppWorld app;
  Tfrm_wizard& wizard = app.CreateReady();
  EXPECT_EQ(wizard.rtfLicense.Alignment(), ui::Align::Top);
  // The licence ends at 243 and the check box below it starts at 252, so the two do not overlap. A
  // taller licence text needs the check box moved as well.
  EXPECT_EQ(wizard.rtfLicense.Bounds().height, 243);
  EXPECT_TRUE(wizard.rtfLicense.center_paragraphs);
  EXPECT_TRUE(wizard.rtfLicense.read_only);
  EXPECT_EQ(wizard.cb_agree.Caption(), "I accept this agreement");
  EXPECT_EQ(wizard.cb_agree.Bounds().left, 112);
  EXPECT_EQ(wizard.cb_agree.Bounds().top, 252);
  EXPECT_EQ(wizard.lblSelectInstDir.Caption(), "Select installation directory");
  EXPECT_TRUE(wizard.lblSelectInstDir.GetFont().bold);
  EXPECT_EQ(wizard.lblSelectInstDir.shadow_position, ui::ShadowLabel::ShadowPosition::BottomRight);
  EXPECT_EQ(wizard.de_install_dir.Bounds().left, 24);
  EXPECT_EQ(wizard.de_install_dir.Bounds().top, 147);
  EXPECT_EQ(wizard.de_install_dir.Bounds().width, 253);
  EXPECT_EQ(wizard.GroupBox3.Caption(), "Select product");
  EXPECT_EQ(wizard.GroupBox3.Bounds().left, 24);
  EXPECT_EQ(wizard.GroupBox3.Bounds().top, 103);
  EXPECT_EQ(wizard.btnOverrideDetection.Caption(), "Override detection");
  EXPECT_EQ(wizard.btnOverrideDetection.Bounds().left, 176);
  EXPECT_EQ(wizard.btnOverrideDetection.Bounds().top, 232);
  EXPECT_EQ(wizard.lbl_inst_progress.Caption(), "Installation progress");
  EXPECT_EQ(wizard.inst_progress_bar.Bounds().width, 367);
  EXPECT_EQ(wizard.inst_progress_bar.Position(), 0);

  // One group of eight; tab order Delphi 3, 4, 5, C++ Builder 3, 4, 5, Delphi 6, Kylix.
  const struct {
    // Positions are relative to GroupBox3, which itself starts at 24 on the page; that is why the
    // parent is checked along with them. The rows are 20 apart, from 17 to 77, in two columns at 9
    // and 153.
    const ui::RadioButton& button;
    const char* caption;
    int left, top, tab;
  } radios[] = {
      {wizard.rdbDelphi3, "Delphi 3", 9, 17, 0},
      {wizard.rdbDelphi4, "Delphi 4", 9, 37, 1},
      {wizard.rdbDelphi5, "Delphi 5", 9, 57, 2},
      {wizard.rdbBuilder3, "C++ Builder 3", 153, 17, 3},
      {wizard.rdbBuilder4, "C++ Builder 4", 153, 37, 4},
      {wizard.rdbBuilder5, "C++ Builder 5", 153, 57, 5},
      {wizard.rdbDelphi6, "Delphi 6", 9, 77, 6},
      {wizard.rdbKylix, "Kylix", 153, 77, 7},
  };
  for (const auto& r : radios) {
    EXPECT_EQ(r.button.Parent(), &wizard.GroupBox3) << r.caption;
    EXPECT_EQ(r.button.Caption(), r.caption);
    EXPECT_EQ(r.button.Bounds().left, r.left) << r.caption;
    EXPECT_EQ(r.button.Bounds().top, r.top) << r.caption;
    EXPECT_EQ(r.button.Bounds().width, 113) << r.caption;
    EXPECT_EQ(r.button.Bounds().height, 17) << r.caption;
    EXPECT_EQ(r.button.TabOrder(), r.tab) << r.caption;
  }
}

// ---- Installations through the engine -----------------------------------------

lh5::Bytes BytesOf(const std::string& text) { return lh5::Bytes(text.begin(), text.end()); }

// A data file with files for Delphi 5 and one for Delphi 6 only.
void ShipDataFile(AppWorld& app) {
  // The first bracket of a name decides for which product the entry is installed, the second where
  // it goes, and the rest is the path below that. With Delphi 5 chosen the tests find demo5.pas
  // but not demo6.pas, and the package in WINDOWS\\SYSTEM. The last entry has no content; a test
  // looks for its folder, lib, in the library search path.
  std::vector<archive::DataFileEntry> entries{
      {"[common_files]\\[installpath]\\lib\\grid.dcu", lh5::Encode(BytesOf("grid unit"))},
      {"[demo_delphi_5]\\[installpath]\\demo\\demo5.pas", lh5::Encode(BytesOf("demo 5"))},
      {"[demo_delphi_6]\\[installpath]\\demo\\demo6.pas", lh5::Encode(BytesOf("demo 6"))},
      {"[common_delphi_files]\\[window_sys]\\kvlgrid50.bpl", lh5::Encode(BytesOf("package"))},
      {"[common_files]\\[installpath]\\lib\\searchpathadd", lh5::Encode(BytesOf(""))},
  };
  const std::vector<std::uint8_t> data = archive::BuildDataFile(entries);
  // Goes into the Setup folder of this test's world, so it has to be written before the
  // installation starts; one test deletes it again to make the run fail.
  app.world.Files().WriteFile(app.world.Path("Setup\\kvl.dat"), data);
}

// Walks to the product page with a new install directory (created on OK).
Tfrm_wizard& ReachProductPage(AppWorld& app) {
  // The checks in this helper are EXPECTs because an ASSERT returns without a value and so cannot
  // be used in a function that returns a reference. The wizard belongs to app, so the reference is
  // good only as long as app lives.
  Tfrm_wizard& wizard = app.CreateReady();
  ShipDataFile(app);
  // KVL is made here and not by the wizard. Only GridPack below it is the wizard's own, so a
  // cancel may remove GridPack while KVL has to stay; several tests check both.
  app.world.MakeDirectories("Components\\KVL");
  wizard.cb_agree.Click();
  wizard.btn_next.Click();
  wizard.de_install_dir.SetText(app.world.Path("Components\\KVL\\GridPack"));
  app.world.Dialogs().Answer(DialogAnswer::Ok);
  wizard.btn_next.Click();
  EXPECT_EQ(wizard.PageIndex(), 2);
  EXPECT_TRUE(app.world.Files().DirectoryExists(app.world.Path("Components\\KVL\\GridPack")));
  // Drops the question about creating the directory, so that the tests list only the boxes that
  // come after this point. Tests that walk the pages themselves have kCreate as their first event.
  app.events.clear();
  return wizard;
}

// A folder on a network share is an install directory as a drive's folder is,
// and nothing is made above the share's root. Native only: the in-process file
// system keeps a share as a folder; the Windows build has no share to offer.
TEST(Installation, InstallsIntoAFolderOnANetworkShareNativeOnly) {
  // Skips before any world is built. Below, DirFiles() is used without a null check, so the skip
  // also keeps the other build away from that call.
  if (!TestWorld::kNative) GTEST_SKIP() << "no network share to install into";
  AppWorld app;
  Tfrm_wizard& wizard = app.CreateReady();
  ShipDataFile(app);
  app.world.DirFiles()->AddShare("fileserver", "components");
  wizard.cb_agree.Click();
  wizard.btn_next.Click();
  // The share was added in lower case and is typed here in mixed case with a blank at the end. It
  // must be found all the same; the text keeps the case as typed, loses the blank and gains a
  // backslash.
  wizard.de_install_dir.SetText("\\\\FileServer\\Components\\KVL ");
  app.world.Dialogs().Answer(DialogAnswer::Ok);
  wizard.btn_next.Click();
  ASSERT_EQ(wizard.PageIndex(), 2) << kvl_test::Quoted(wizard.de_install_dir.Text());
  const std::string target = "\\\\FileServer\\Components\\KVL\\";
  EXPECT_EQ(wizard.de_install_dir.Text(), target);
  app.world.Dialogs().Answer(DialogAnswer::Yes);

  app.Dispatch([&] { wizard.btn_next.Click(); });

  EXPECT_EQ(app.events, (std::vector<std::string>{kCreate, kPackages, kInstalled}));
  EXPECT_EQ(app.world.ReadText(target + "lib\\grid.dcu"), "grid unit");
  EXPECT_EQ(app.world.ReadText(target + "demo\\demo5.pas"), "demo 5");
  const std::string log = app.world.ReadText(target + "inst.log");
  // The log has one line for each directory made, "dir," followed by the path, a backslash and a
  // line end. The level lib must be there; the share's root and a lone backslash must not, because
  // a level that was never made must not be recorded as made.
  EXPECT_NE(log.find("dir," + target + "lib\\\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("dir,\\\\FileServer\\Components\\\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("dir,\\\r\n"), std::string::npos) << log;
}

std::string KnownPackage(AppWorld& app) {
  const std::string package = app.world.Path("WINDOWS\\SYSTEM") + "\\kvlgrid50.bpl";
  const platform::RegistryValue value = app.world.Registry().ReadValue(
      platform::RootKey::CurrentUser, ide::KnownPackagesKey("delphi", "5"), package);
  return value.IsText() ? value.text : "<none>";
}

TEST(Installation, InstallsTheChosenProductAndOffersDone) {
  AppWorld app;
  Tfrm_wizard& wizard = ReachProductPage(app);
  app.world.Dialogs().Answer(DialogAnswer::Yes);
  // Counts the calls of the hook. Its checks run only if the engine lets messages through during
  // the run, so without the count a run that never did so would pass unnoticed.
  int positions_seen = 0;
  app.world.Desktop().on_process_messages = [&] {
    ++positions_seen;
    // The run goes on while the wizard shows the progress page.
    EXPECT_EQ(wizard.PageIndex(), 3);
    EXPECT_EQ(wizard.lbl_inst_progress.Caption(), "Installing archive");
    EXPECT_FALSE(wizard.btn_back.Enabled());
    EXPECT_FALSE(wizard.btn_next.Enabled());
  };

  app.Dispatch([&] { wizard.btn_next.Click(); });

  EXPECT_EQ(app.events, (std::vector<std::string>{kPackages, kInstalled}));
  EXPECT_GT(positions_seen, 0);
  const std::string target = app.world.Path("Components\\KVL\\GridPack\\");
  EXPECT_EQ(app.world.ReadText(target + "lib\\grid.dcu"), "grid unit");
  EXPECT_EQ(app.world.ReadText(target + "demo\\demo5.pas"), "demo 5");
  // The product decides here: this file belongs to Delphi 6 and must be left out although it is in
  // the same data file.
  EXPECT_FALSE(app.world.Files().FileExists(target + "demo\\demo6.pas"));
  EXPECT_EQ(app.world.ReadText(app.world.Path("WINDOWS\\SYSTEM\\kvlgrid50.bpl")), "package");
  EXPECT_TRUE(app.world.Files().FileExists(target + "inst.log"));
  EXPECT_EQ(KnownPackage(app), "KVL Grid Pack");
  const platform::RegistryValue search_path = app.world.Registry().ReadValue(
      platform::RootKey::CurrentUser, "\\Software\\Borland\\Delphi\\5.0\\Library", "Search Path");
  EXPECT_NE(search_path.text.find(target + "lib"), std::string::npos) << search_path.text;

  EXPECT_TRUE(wizard.RegisterPackages());
  EXPECT_FALSE(wizard.InstallLog().empty());
  EXPECT_EQ(wizard.inst_progress_bar.Position(), 100);
  // Next still reads "&Install" but stays disabled, so the same wizard cannot start a second run;
  // the only way on is the button that now reads "&Done".
  ExpectButtons(wizard, 3, {false, "&Install", false, "&Done"});
  EXPECT_FALSE(wizard.CloseRequested());

  // On the last page the page update renames Next only: Done and the
  // disabled Next stay.
  wizard.UpdatePage();
  ExpectButtons(wizard, 3, {false, "&Install", false, "&Done"});

  // Done closes without a question.
  app.events.clear();
  wizard.btnCancel.Click();
  EXPECT_EQ(app.events, std::vector<std::string>{"close frm_wizard"});
  // Done shares its button with Cancel. Leaving the flag unset is what separates a finished
  // installation from a cancelled one once the form has closed.
  EXPECT_FALSE(wizard.CancelFlag().set);
}

TEST(Installation, NoToThePackageQuestionInstallsWithoutRegistering) {
  AppWorld app;
  Tfrm_wizard& wizard = ReachProductPage(app);
  app.world.Dialogs().Answer(DialogAnswer::No);

  app.Dispatch([&] { wizard.btn_next.Click(); });

  EXPECT_EQ(app.events, (std::vector<std::string>{kPackages, kInstalled}));
  EXPECT_FALSE(wizard.RegisterPackages());
  // The answer concerns the registry only: the package is still copied, as the next check shows,
  // but the IDE is not told about it.
  EXPECT_EQ(KnownPackage(app), "<none>");
  EXPECT_EQ(app.world.ReadText(app.world.Path("WINDOWS\\SYSTEM\\kvlgrid50.bpl")), "package");
}

TEST(Installation, TheChosenProductDecidesWhatIsInstalled) {
  AppWorld app;
  // Both values are needed, and before the wizard is created: the search path and the root
  // directory together make Delphi 6 a detected product, so its button is enabled and the click
  // below takes effect without the override.
  app.world.SeedString(platform::RootKey::CurrentUser, "\\Software\\Borland\\Delphi\\6.0\\Library",
                       "Search Path", "x");
  app.world.SeedString(platform::RootKey::LocalMachine, "\\Software\\Borland\\Delphi\\6.0",
                       "RootDir", "C:\\D6");
  Tfrm_wizard& wizard = ReachProductPage(app);
  wizard.rdbDelphi6.Click();
  app.world.Dialogs().Answer(DialogAnswer::No);

  app.Dispatch([&] { wizard.btn_next.Click(); });

  const std::string target = app.world.Path("Components\\KVL\\GridPack\\");
  EXPECT_TRUE(app.world.Files().FileExists(target + "demo\\demo6.pas"));
  EXPECT_FALSE(app.world.Files().FileExists(target + "demo\\demo5.pas"));
}

TEST(Installation, ACancelInThePumpUndoesTheRunAndSaysSo) {
  AppWorld app;
  Tfrm_wizard& wizard = ReachProductPage(app);
  // Yes answers the package question and Ok the one that Cancel asks in the middle of the run. The
  // closing message about the cancelled installation needs no answer.
  app.world.Dialogs().Answer({DialogAnswer::Yes, DialogAnswer::Ok});
  bool cancelled = false;
  app.world.Desktop().on_process_messages = [&] {
    if (cancelled) return;
    // Set before the click, because the hook may be called again while the question is up or while
    // the run is winding down. A second click would ask again with no answer left in the queue.
    cancelled = true;
    app.Dispatch([&] { wizard.btnCancel.Click(); });
  };

  app.Dispatch([&] { wizard.btn_next.Click(); });

  // The form closes as soon as the question is answered, yet the message comes last: the engine
  // first has to notice the flag and undo what it copied.
  EXPECT_EQ(app.events,
            (std::vector<std::string>{kPackages, kSure, "close frm_wizard", kCancelled}));
  EXPECT_TRUE(wizard.CancelFlag().set);
  EXPECT_TRUE(wizard.CloseRequested());
  EXPECT_EQ(wizard.inst_progress_bar.Position(), 0);
  const std::string target = app.world.Path("Components\\KVL\\GridPack\\");
  EXPECT_FALSE(app.world.Files().FileExists(target + "lib\\grid.dcu"));
  EXPECT_FALSE(app.world.Files().DirectoryExists(target + "lib"));
  // A cancelled run removes the copied files but leaves its log behind. A failed run leaves no
  // log, as the next test shows.
  EXPECT_TRUE(app.world.Files().FileExists(target + "inst.log"));
}

TEST(Installation, AFailedRunShowsTheFailureBoxAndStaysOnTheProgressPage) {
  AppWorld app;
  Tfrm_wizard& wizard = ReachProductPage(app);
  // The data file is taken away only after the product page has been reached, so the failure
  // happens inside the run and not while the wizard is being set up.
  app.world.Files().DeleteFile(app.world.Path("Setup\\kvl.dat"));
  app.world.Dialogs().Answer({DialogAnswer::Yes, DialogAnswer::Ok});

  app.Dispatch([&] { wizard.btn_next.Click(); });

  EXPECT_EQ(app.events, (std::vector<std::string>{kPackages, kFailure}));
  // After a failure the button keeps the caption "&Cancel" and not "&Done", so leaving still asks
  // the question. Next stays disabled, which means that the run cannot be repeated from here.
  ExpectButtons(wizard, 3, {false, "&Install", false, "&Cancel"});
  EXPECT_FALSE(wizard.CloseRequested());
  EXPECT_FALSE(app.world.Files().FileExists(app.world.Path("Components\\KVL\\GridPack\\inst.log")));

  // The way out is Cancel and its question; the directory that the wizard
  // made, emptied by the rollback, goes with it.
  app.events.clear();
  wizard.btnCancel.Click();
  EXPECT_EQ(app.events, (std::vector<std::string>{kSure, "close frm_wizard"}));
  EXPECT_FALSE(app.world.Files().DirectoryExists(app.world.Path("Components\\KVL\\GridPack")));
  // The parent was made by the test and not by the wizard, so it stays although removing GridPack
  // has left it empty.
  EXPECT_TRUE(app.world.Files().DirectoryExists(app.world.Path("Components\\KVL")));
}

// Alt+F4 and Esc reach the wizard as a request to close, which is Cancel:
// its question, and on OK the cancel flag, the directories it made taken out
// and the exit code of a cancel.
TEST(CloseRequest, AsksAsCancelDoesAndUndoesTheDirectoryItMade) {
  // The three answers a user can give to the question. Each one gets its own world, since the
  // first closes the wizard and removes its directory.
  struct Case {
    const char* name;
    DialogAnswer answer;
    bool closes;
  };
  const Case cases[] = {
      {"ok_closes", DialogAnswer::Ok, true},
      {"cancel_stays", DialogAnswer::Cancel, false},
      {"box_closed_stays", DialogAnswer::Closed, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppWorld app;
    Tfrm_wizard& wizard = ReachProductPage(app);
    app.world.Dialogs().Answer(c.answer);

    wizard.RequestClose();

    EXPECT_EQ(wizard.CloseRequested(), c.closes);
    EXPECT_EQ(wizard.CancelFlag().set, c.closes);
    std::vector<std::string> expected{kSure};
    if (c.closes) expected.push_back("close frm_wizard");
    EXPECT_EQ(app.events, expected);
    // The directory goes exactly when the wizard closes. If the user stays, it has to remain,
    // because the directory page has already been passed and the installation will use it.
    EXPECT_EQ(app.world.Files().DirectoryExists(app.world.Path("Components\\KVL\\GridPack")),
              !c.closes);
    EXPECT_TRUE(app.world.Files().DirectoryExists(app.world.Path("Components\\KVL")));
    // Holds for the rows that stay as well: the exit code is worked out from a wizard in which no
    // installation has started, whether or not it has been closed.
    EXPECT_EQ(app::ExitCodeAfterWizard(wizard), app::kExitCancelledBeforeInstall);
  }
}

TEST(CloseRequest, DuringTheRunCancelsItAndAfterItClosesAsDone) {
  AppWorld app;
  Tfrm_wizard& wizard = ReachProductPage(app);
  app.world.Dialogs().Answer({DialogAnswer::Yes, DialogAnswer::Ok});
  // Plays the same part as the flag in the test of the Cancel button: only the first call from the
  // pump asks to close, later ones return at once.
  bool requested = false;
  app.world.Desktop().on_process_messages = [&] {
    if (requested) return;
    requested = true;
    app.Dispatch([&] { wizard.RequestClose(); });
  };

  app.Dispatch([&] { wizard.btn_next.Click(); });

  EXPECT_EQ(app.events,
            (std::vector<std::string>{kPackages, kSure, "close frm_wizard", kCancelled}));
  EXPECT_TRUE(wizard.CancelFlag().set);
  // The code differs from that of a cancel on an earlier page, so a caller can tell that an
  // installation had already begun and was undone.
  EXPECT_EQ(app::ExitCodeAfterWizard(wizard), app::kExitCancelledDuringInstall);
  EXPECT_FALSE(
      app.world.Files().FileExists(app.world.Path("Components\\KVL\\GridPack\\lib\\grid.dcu")));

  // After a finished run the request closes as Done does, without a question.
  AppWorld finished;
  Tfrm_wizard& done = ReachProductPage(finished);
  finished.world.Dialogs().Answer(DialogAnswer::Yes);
  finished.Dispatch([&] { done.btn_next.Click(); });
  // The second half is about a finished run, and the caption is the sign of it. If the run had
  // failed, the request would ask a question for which no answer is queued.
  ASSERT_EQ(done.btnCancel.Caption(), "&Done");
  finished.events.clear();
  done.RequestClose();
  EXPECT_EQ(finished.events, std::vector<std::string>{"close frm_wizard"});
  EXPECT_FALSE(done.CancelFlag().set);
  EXPECT_EQ(app::ExitCodeAfterWizard(done), app::kExitInstalled);
}

// ---- A Windows account without administrator rights ------------------------

// The folders such an account may not write to: Windows' own and Program Files.
void DenyMachineFolders(AppWorld& app) {
  // Programs has to be made before writes to it are denied. For the same reason the callers create
  // what they need inside it first. DirFiles() may be null in some builds, so the callers test for
  // that before they call this.
  app.world.MakeDirectories("Programs");
  app.world.DirFiles()->DenyWrites(app.world.Path("WINDOWS"));
  app.world.DirFiles()->DenyWrites(app.world.Path("Programs"));
}

// Leaving the directory page: a level the account may not create is said to
// be denied, with its name, rather than called an invalid name; nothing is
// made and the page stays. An existing folder there, or one of the user's
// own, goes on as before.
TEST(WithoutRights, TheDirectoryPageSaysWhichFolderIsDenied) {
  struct Case {
    const char* name;
    const char* directory;
    // The level named is the first one that would have to be made, not the last: for
    // "Programs\\KVL\\GridPack" it is "Programs\\KVL", as the creation already fails there.
    const char* denied;  // the level named; null: no box, the page is left
  };
  const Case cases[] = {
      {"below_a_denied_folder", "Programs\\KVL\\GridPack", "Programs\\KVL"},
      {"directly_in_it", "Programs\\GridPack", "Programs\\GridPack"},
      {"an_existing_folder_in_it", "Programs\\Present", nullptr},
      {"the_users_own_folder", "Users\\Me\\GridPack", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppWorld app;
    // The skip leaves the whole test and not just this round, which is right because the kind of
    // file system is the same for all the rows.
    if (app.world.DirFiles() == nullptr) GTEST_SKIP() << "needs a folder that denies writes";
    Tfrm_wizard& wizard = app.CreateReady();
    // Made before DenyMachineFolders; afterwards nothing can be created below Programs. This
    // folder shows that an existing directory is accepted even where new ones are denied.
    app.world.MakeDirectories("Programs\\Present");
    app.world.MakeDirectories("Users\\Me");
    DenyMachineFolders(app);
    wizard.cb_agree.Click();
    wizard.btn_next.Click();
    wizard.de_install_dir.SetText(app.world.Path(c.directory));
    // Meant for the question about creating the directory. Only the row with the user's own new
    // folder asks it; in the others the answer stays in the queue unused.
    app.world.Dialogs().Answer(DialogAnswer::Ok);

    wizard.btn_next.Click();

    if (c.denied != nullptr) {
      // The list holds this box alone, so the denial is found before the wizard asks whether to
      // create the directory. The user is not asked about something that cannot be done.
      EXPECT_EQ(app.events,
                std::vector<std::string>{
                    Box(DialogKind::Error,
                        "Access is denied: this Windows account may not create the folder \"" +
                            app.world.Path(c.denied) +
                            "\". Choose a folder that it may write to, such as one in your user "
                            "profile.")});
      EXPECT_EQ(wizard.PageIndex(), 1);
      EXPECT_EQ(wizard.Installation().LastDirectoryCheck(), app::DirectoryCheck::AccessDenied);
      EXPECT_FALSE(app.world.Files().DirectoryExists(app.world.Path(c.directory)));
    } else {
      EXPECT_EQ(wizard.PageIndex(), 2);
      EXPECT_TRUE(app.world.Files().DirectoryExists(app.world.Path(c.directory)));
      // The two rows that go on differ in their boxes: a new folder brings the question, an
      // existing one brings nothing. Only the box about an invalid name is ruled out for both.
      for (const std::string& event : app.events) EXPECT_NE(event, kInvalid);
    }
  }
}

// The engine cannot write a file into the Windows folder: the failure box
// says "Archive file UnPack error." and then the file system's words, which
// name the file; everything is rolled back as for any failure.
TEST(WithoutRights, AFileTheEngineMayNotWriteIsNamedInTheFailureBox) {
  AppWorld app;
  if (app.world.DirFiles() == nullptr) GTEST_SKIP() << "needs a folder that denies writes";
  // The pages are walked while everything can still be written, and the folders are denied after
  // that. The refusal then meets the engine at the package, not the wizard at the directory page.
  Tfrm_wizard& wizard = ReachProductPage(app);
  DenyMachineFolders(app);
  app.world.Dialogs().Answer({DialogAnswer::Yes, DialogAnswer::Ok});

  app.Dispatch([&] { wizard.btn_next.Click(); });

  const std::string package = app.world.Path("WINDOWS\\SYSTEM\\kvlgrid50.bpl");
  // An ASSERT, because the next line reads the second entry and must not do so when the list is
  // shorter.
  ASSERT_EQ(app.events.size(), 2u);
  EXPECT_EQ(app.events[1],
            Box(DialogKind::Failure, "Archive file UnPack error.\n\nCannot create file \"" +
                                         package + "\": Access is denied."));
  // get_if gives null if the run ended in another way, so the ASSERT below has to come before the
  // first use of failed. The error carries two texts: what() is the fixed sentence, cause() the
  // detail with the file's name.
  const auto* failed = std::get_if<app::outcome::Failed>(&wizard.Installation().Outcome());
  ASSERT_NE(failed, nullptr);
  EXPECT_STREQ(failed->error.what(), "Archive file UnPack error.");
  EXPECT_NE(failed->error.cause().find(package), std::string::npos) << failed->error.cause();
  const std::string target = app.world.Path("Components\\KVL\\GridPack\\");
  // This file stands before the package in the data file and its folder allows writing, so its
  // absence shows that the rollback also covers what is not in the denied folder.
  EXPECT_FALSE(app.world.Files().FileExists(target + "lib\\grid.dcu"));
  EXPECT_FALSE(app.world.Files().FileExists(target + "inst.log"));
}

// Other failures keep the box as it always read.
TEST(WithoutRights, AFailureOfAnotherKindKeepsTheBoxAsItWas) {
  // The detail given as the first argument does not reach the box. A reason such as a bad code
  // table means nothing to the user, who gets the fixed sentence alone.
  const archive::InstallationError plain("listing line 3: bad code table", {});
  EXPECT_EQ(app::messages::InstallationFailed(plain), "Archive file UnPack error.");
  const archive::InstallationError denied("listing line 3: Cannot create file \"C:\\x\": no", {},
                                          std::nullopt, std::nullopt,
                                          std::string("Cannot create file \"C:\\x\": no"));
  EXPECT_EQ(app::messages::InstallationFailed(denied),
            "Archive file UnPack error.\n\nCannot create file \"C:\\x\": no");
}

// An account without rights installs into a folder of its own when the data
// file puts nothing into Windows' folders.
TEST(WithoutRights, InstallingIntoTheirOwnFolderSucceedsWhenNothingMachineWideIsNeeded) {
  AppWorld app;
  if (app.world.DirFiles() == nullptr) GTEST_SKIP() << "needs a folder that denies writes";
  Tfrm_wizard& wizard = app.CreateReady();
  // A data file of its own instead of ShipDataFile, whose package goes to WINDOWS\\SYSTEM and
  // would fail the run here. These three entries stay below the install directory.
  const std::vector<archive::DataFileEntry> entries{
      {"[common_files]\\[installpath]\\lib\\grid.dcu", lh5::Encode(BytesOf("grid unit"))},
      {"[demo_delphi_5]\\[installpath]\\demo\\demo5.pas", lh5::Encode(BytesOf("demo 5"))},
      {"[common_files]\\[installpath]\\lib\\searchpathadd", lh5::Encode(BytesOf(""))},
  };
  app.world.Files().WriteFile(app.world.Path("Setup\\kvl.dat"), archive::BuildDataFile(entries));
  app.world.MakeDirectories("Users\\Me");
  DenyMachineFolders(app);
  wizard.cb_agree.Click();
  wizard.btn_next.Click();
  wizard.de_install_dir.SetText(app.world.Path("Users\\Me\\GridPack"));
  // Two answers for two different clicks: Ok for creating the directory, Yes for the package
  // question at the start of the run. The order in the queue has to match.
  app.world.Dialogs().Answer({DialogAnswer::Ok, DialogAnswer::Yes});
  wizard.btn_next.Click();
  ASSERT_EQ(wizard.PageIndex(), 2);

  app.Dispatch([&] { wizard.btn_next.Click(); });

  // The package question comes up even though this data file contains no package, so its answer
  // has to be queued all the same.
  EXPECT_EQ(app.events, (std::vector<std::string>{kCreate, kPackages, kInstalled}));
  const std::string target = app.world.Path("Users\\Me\\GridPack\\");
  EXPECT_EQ(app.world.ReadText(target + "lib\\grid.dcu"), "grid unit");
  EXPECT_TRUE(app.world.Files().FileExists(target + "inst.log"));
}

}  // namespace

// Taking an installation out again, on the program's side: its entry in the
// installed-programs list and its program copy, the uninstall mode (/UNINSTALL)
// from the confirmation to the final message, the wizard's question about an
// earlier installation, and what the wizard says after a cancel that could not
// undo everything.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "app/InstWizardForm.h"
#include "app/command_line.h"
#include "app/program.h"
#include "app/programs_entry.h"
#include "app/undo_messages.h"
#include "app/uninstall_mode.h"
#include "app/uninstallation.h"
#include "archive/data_file.h"
#include "archive/install_record.h"
#include "archive/journal.h"
#include "archive/record_check.h"
#include "archive/runs_in_progress.h"
#include "ide/detection.h"
#include "ide/registry_updates.h"
#include "lh5/lh5.h"
#include "platform/inproc/recorded_program_removal.h"
#include "tests/app/app_world.h"
#include "tests/common/case_names.h"

namespace {

using app::Tfrm_wizard;
using app_test::AppWorld;
using app_test::Box;
using platform::DialogAnswer;
using platform::DialogKind;
using platform::RootKey;

// The version "5" here has to match what InstallDelphi5 sets up and the "delphi5" in EntryOf. With
// another version IdeKeys would look at keys that no installation touches, and the
// before-and-after comparisons would hold without proving anything.
const std::string kKnownPackages = ide::KnownPackagesKey("delphi", "5");
const std::string kLibrary = ide::LibraryKey("delphi", "5");
// The title is also the text of the package's value under the known-packages key, while the
// display name, with the IDE in brackets, is what the installed-programs entry shows. The tests
// check both, so the two are not interchangeable.
const std::string kTitle = "KVL Grid Pack";
const std::string kDisplayName = "KVL Grid Pack (Delphi 5)";

// Copies the characters one for one without a terminator, so a file's size is the length of its
// text: "grid unit" gives 9 bytes, "read me" 7 and "package" 7.
lh5::Bytes BytesOf(const std::string& text) { return lh5::Bytes(text.begin(), text.end()); }

// A library for Delphi 5: files in the install directory, one in the system
// directory that is entered as a package, and a search-path entry.
void ShipDataFile(AppWorld& app) {
  // The bracketed parts choose the target: [installpath] ends up in InstallDir and [window_sys] in
  // WINDOWS\SYSTEM, where Package looks. The searchpathadd entry under lib is what makes the tests
  // expect InstallDir + "lib" at the end of the IDE's search path.
  const std::vector<archive::DataFileEntry> entries{
      {"[common_files]\\[installpath]\\lib\\grid.dcu", lh5::Encode(BytesOf("grid unit"))},
      {"[common_files]\\[installpath]\\readme.txt", lh5::Encode(BytesOf("read me"))},
      {"[common_delphi_files]\\[window_sys]\\kvlgrid50.bpl", lh5::Encode(BytesOf("package"))},
      {"[common_files]\\[installpath]\\lib\\searchpathadd", lh5::Encode(BytesOf(""))},
  };
  app.world.Files().WriteFile(app.world.Path("Setup\\kvl.dat"), archive::BuildDataFile(entries));
}

// The result ends in a backslash, and callers append file names straight to it. OtherDir keeps to
// the same form.
std::string InstallDir(AppWorld& app) { return app.world.Path("Components\\KVL\\GridPack\\"); }
// The separator is added by hand because the folder is asked for without a trailing one. The
// package lies outside the install directory, so a test that only looks at InstallDir does not
// notice it staying behind.
std::string Package(AppWorld& app) { return app.world.Path("WINDOWS\\SYSTEM") + "\\kvlgrid50.bpl"; }
// Title, directory and IDE together identify an entry. If one of the three differs from what the
// installation wrote, the lookup finds nothing, which a test for a removed entry would take for
// success.
app::ProgramsEntryId EntryOf(AppWorld& app) { return {kTitle, InstallDir(app), "delphi5"}; }

// The IDE's keys that an installation touches, and the installed-programs
// list: name and text of every value.
std::map<std::string, std::string> IdeKeys(AppWorld& app) {
  // The result is flat, "key|value name" to text, so comparing two maps shows values that were
  // added or removed as well as changed ones. Only the text is kept, not a value's kind or number.
  std::map<std::string, std::string> values;
  platform::Registry& registry = app.world.Registry();
  for (const std::string& key : {kKnownPackages, kLibrary}) {
    for (const std::string& name : registry.ValueNames(RootKey::CurrentUser, key)) {
      values[key + "|" + name] = registry.ReadValue(RootKey::CurrentUser, key, name).text;
    }
  }
  // Only the entry's existence goes in. A test that cares about its contents has to read the
  // values itself, as the ProgramsEntry tests and Machine do.
  values["programs entry"] =
      registry.KeyExists(RootKey::CurrentUser, app::ProgramsEntryKey(EntryOf(app))) ? "yes" : "no";
  return values;
}

// The wizard from its creation to the product page, the install directory
// typed (and created when `create` is set: the first installation).
Tfrm_wizard& ReachProductPage(AppWorld& app, bool create = true, std::string directory = {}) {
  // Drops the forms of an earlier pass, so that one AppWorld can go through the wizard again while
  // its files and registry stay as the last run left them. InstallAgain depends on this.
  app.backdrop.reset();
  app.wizard.reset();
  app.Create();
  Tfrm_wizard& wizard = *app.wizard;
  wizard.cb_agree.Click();
  wizard.btn_next.Click();
  wizard.de_install_dir.SetText(directory.empty() ? InstallDir(app) : directory);
  // The answer must be waiting before the click, because the box comes up during it. When the
  // directory is already there no box appears, and an answer given anyway would be left over for a
  // later question.
  if (create) app.world.Dialogs().Answer(DialogAnswer::Ok);
  wizard.btn_next.Click();
  return wizard;
}

// A whole installation with the package entered.
void Install(AppWorld& app) {
  Tfrm_wizard& wizard = ReachProductPage(app);
  // Answers the question whether to enter the packages in the IDE. Without a Yes the
  // known-packages value that later tests look for would not be expected.
  app.world.Dialogs().Answer(DialogAnswer::Yes);
  app.Dispatch([&] { wizard.btn_next.Click(); });
  // A failed ASSERT in a helper returns from the helper only, so the calling test runs on. The
  // failure is still reported, but the events below are then not cleared.
  ASSERT_TRUE(app.world.Files().FileExists(InstallDir(app) + "inst.rec"));
  // Forgets the boxes of the installation, so that the tests can count and index the events of the
  // uninstall from 0.
  app.events.clear();
}

// /UNINSTALL as the installed-programs entry starts it: the program copy in
// the install directory.
int UninstallFromProgramCopy(AppWorld& app, const std::string& extra_switches) {
  // No /DIR is given, so the install directory is taken from where the running program lies. This
  // also makes the run one that cannot delete its own file and has to arrange for that.
  app.environment.SetProgramPath(InstallDir(app) + app::kUninstallerFileName);
  const app::ParsedCommandLine parsed =
      app::ParseCommandLine("\"kvluninst.exe\" /UNINSTALL " + extra_switches);
  // An EXPECT rather than an ASSERT, as this function returns a value and a fatal assertion may
  // only be used in one that returns void.
  EXPECT_EQ(parsed.error, "");
  app::DiagnosticLog log;
  // The recording dialogs are handed straight to the mode, so the IDE warning of a /VERYSILENT run
  // can still be seen in app.events.
  return app::RunUninstallMode(&app.backend, app.services, parsed.settings, app.world.Dialogs(),
                               log);
}

// An installed library, ready for the uninstall mode. `before_install` sets the
// machine up further before the installation.
struct Installed {
  // The steps run in a fixed order: IDE, parent folder, data file, the caller's hook, the
  // snapshot, and then the installation. Whatever the hook sets up therefore counts as the user's
  // own state, which an uninstall has to leave or bring back.
  explicit Installed(const app_test::Shipment& shipment = {},
                     const std::function<void(AppWorld&)>& before_install = {})
      : app(shipment) {
    app.InstallDelphi5();
    app.world.MakeDirectories("Components\\KVL");
    ShipDataFile(app);
    if (before_install) before_install(app);
    // Has to come after the hook and before Install. Taken earlier it would miss what the hook
    // seeded, and taken later it would already hold the library's entries.
    before = IdeKeys(app);
    Install(app);
    // The services keep the address of this object's own member, so an Installed has to stay where
    // it was constructed. SideBySide builds its one in place for that reason.
    app.services.program_removal = &removal;
  }

  // Returns the exit code of the run. It can be called again on the same machine, as the
  // side-by-side tests do, but each run needs its own answer for the confirmation, and its events
  // are added to those already there.
  int Uninstall(const std::string& extra_switches = "") {
    return UninstallFromProgramCopy(app, extra_switches);
  }

  AppWorld app;
  platform::RecordedProgramRemoval removal;
  // The IDE keys from before the installation, and so the state a complete uninstall has to reach
  // again.
  std::map<std::string, std::string> before;
};

// ---- The installed-programs entry ---------------------------------------------

TEST(ProgramsEntry, AfterAnInstallationNamesTheProgramCopyInTheInstallDirectory) {
  Installed installed;
  AppWorld& app = installed.app;
  const std::string dir = InstallDir(app);
  const std::string key = app::ProgramsEntryKey(EntryOf(app));
  platform::Registry& registry = app.world.Registry();

  // The uninstaller in the install directory is the running program itself, copied byte for byte.
  EXPECT_EQ(app.world.ReadText(dir + "kvluninst.exe"), app_test::kProgramBytes);
  // The paths in UninstallString are quoted because a directory may hold blanks. The /IDE switch
  // matters when two IDEs share one directory: the program copy is the same for both, and only the
  // switch tells their entries apart.
  const struct {
    const char* name;
    std::string text;
  } texts[] = {
      {"DisplayName", kDisplayName},
      {"UninstallString", "\"" + dir + "kvluninst.exe\" /UNINSTALL /IDE=delphi5"},
      {"InstallLocation", dir},
      {"DisplayIcon", dir + "kvluninst.exe,0"},
  };
  for (const auto& t : texts) {
    EXPECT_EQ(registry.ReadValue(RootKey::CurrentUser, key, t.name).text, t.text) << t.name;
  }
  // Both values are numbers, not texts, and tell Windows to offer neither a change nor a repair
  // for this entry.
  EXPECT_EQ(registry.ReadDword(RootKey::CurrentUser, key, "NoModify"), 1u);
  EXPECT_EQ(registry.ReadDword(RootKey::CurrentUser, key, "NoRepair"), 1u);
  // 9 + 7 + 7 bytes of library and 11 of program: one kilobyte, rounded up.
  EXPECT_EQ(registry.ReadDword(RootKey::CurrentUser, key, "EstimatedSize"), 1u);
  // No Publisher or Version setting: no Publisher or DisplayVersion value.
  for (const char* name : {"Publisher", "DisplayVersion"}) {
    // Asks for the kind because the text alone cannot tell a value that is absent from one that is
    // there but empty.
    EXPECT_EQ(registry.ReadValue(RootKey::CurrentUser, key, name).kind,
              platform::RegistryValue::Kind::Missing)
        << name;
  }
  // Goes through the program's own reader as well, which the later tests use to ask whether an
  // entry exists.
  EXPECT_EQ(app::ProgramsEntryName(registry, EntryOf(app)), kDisplayName);
}

TEST(ProgramsEntry, TheKeyIsNamedAfterTheProductAndFollowsTheDirectoryInAnySpellingAndTheIde) {
  // Only the directory must be given. The IDE and the title have defaults, so each check below
  // varies one part of the identity and leaves the others as they are.
  const auto key = [](const char* dir, const char* ide = "delphi5",
                      const char* title = "KVL Grid") {
    return app::ProgramsEntryKey({title, dir, ide});
  };
  const std::string grid = key("C:\\Components\\GridPack\\");
  // rfind with position 0 can match only at the start, so this is a test for a prefix. The blank
  // after the title shows that more follows it in the key's name.
  EXPECT_EQ(grid.rfind(std::string(app::kProgramsListKey) + "\\KVL Grid ", 0), 0u) << grid;
  // All of these name the same folder, differing in case, separators, dot levels, and trailing
  // dots or blanks. If one gave a key of its own, an uninstall started with that spelling would
  // not find the entry and would leave it in the list.
  for (const char* same : {"c:\\COMPONENTS\\gridpack\\", "C:\\Components\\GridPack",
                           "C:/Components/GridPack/", "C:\\Components\\.\\GridPack\\",
                           "C:\\Components\\Lib\\..\\GridPack", "C:\\Components\\\\GridPack\\",
                           // Windows drops a level's trailing dots and blanks.
                           "C:\\Components\\GridPack.\\", "C:\\Components\\GridPack \\",
                           "C:\\Components. \\GridPack. .", "C:\\Components\\x.\\..\\GridPack"}) {
    EXPECT_EQ(key(same), grid) << same;
  }
  // The other direction: a longer folder name, another drive and another IDE must each give a
  // different key, or one installation would overwrite the entry of another.
  EXPECT_NE(key("C:\\Components\\GridPack2\\"), grid);
  EXPECT_NE(key("D:\\Components\\GridPack\\"), grid);
  EXPECT_NE(key("C:\\Components\\GridPack\\", "delphi6"), grid);
  // A title's backslash cannot make a deeper key.
  EXPECT_EQ(key("C:\\X\\", "delphi5", "A\\B").find("\\A_B "),
            std::string(app::kProgramsListKey).size())
      << key("C:\\X\\", "delphi5", "A\\B");
  // The older form's entry, which names no IDE, keeps the key earlier releases gave it.
  const std::string older = key("C:\\Components\\GridPack\\", "", "");
  // The name is pinned as a literal on purpose. A change in how the directory is turned into the
  // key would still pass the comparisons above, but would lose the entries already on users'
  // machines.
  EXPECT_EQ(older, std::string(app::kProgramsListKey) + "\\KVL Installer 211AEBDD") << older;
  // With no IDE in the identity the command carries no /IDE switch, which is the form the
  // OlderForm tests start from.
  EXPECT_EQ(app::UninstallCommand({"", "C:\\Lib\\", ""}), "\"C:\\Lib\\kvluninst.exe\" /UNINSTALL");
}

TEST(ProgramsEntry, EstimatedSizeIsInKilobytesRoundedUpAndPublisherWhenKnown) {
  // Each started kilobyte counts: 1024 bytes give 1 and 1025 give 2. The last case is 2^42 bytes,
  // which is 2^32 kilobytes and one more than a 32-bit value holds; it is held at 0xFFFFFFFF,
  // where a plain conversion would wrap round to 0.
  const struct {
    std::uint64_t bytes;
    std::uint32_t kilobytes;
  } sizes[] = {
      {0, 0}, {1, 1}, {1024, 1}, {1025, 2}, {10 * 1024 * 1024, 10240}, {1ULL << 42, 0xFFFFFFFFu}};
  for (const auto& size : sizes) {
    TestWorld world;
    const app::ProgramsEntryId id{kTitle, "C:\\Lib\\", "delphi5"};
    // The version comes before the publisher in this list. Both are plain strings, so swapping
    // them would compile; the two checks at the end of the loop would catch it.
    app::WriteProgramsEntry(world.Registry(),
                            {id, kDisplayName, "2.1.0", "KVL Software", size.bytes});
    const std::string key = app::ProgramsEntryKey(id);
    EXPECT_EQ(world.Registry().ReadDword(RootKey::CurrentUser, key, "EstimatedSize"),
              size.kilobytes)
        << size.bytes;
    EXPECT_EQ(world.Registry().ReadValue(RootKey::CurrentUser, key, "Publisher").text,
              "KVL Software");
    EXPECT_EQ(world.Registry().ReadValue(RootKey::CurrentUser, key, "DisplayVersion").text,
              "2.1.0");
  }
}

TEST(ProgramsEntry, RemovalTakesOnlyItsOwnKeyAndIsDoneWhenThereIsNone) {
  TestWorld world;
  platform::Registry& registry = world.Registry();
  // A foreign program's entry in the same list, there to show that the removal does not take the
  // parent key or a neighbour with it.
  world.SeedString(RootKey::CurrentUser, std::string(app::kProgramsListKey) + "\\Other",
                   "DisplayName", "Another program");
  const app::ProgramsEntryId lib{kTitle, "C:\\Lib\\", "delphi5"};
  // The nearest neighbours an entry can have: the same directory for another IDE, and a directory
  // whose name merely begins with the same letters. Both must survive the removal of the first.
  const app::ProgramsEntryId beside{kTitle, "C:\\Lib\\", "delphi6"};
  const app::ProgramsEntryId lib2{kTitle, "C:\\Lib2\\", "delphi5"};
  app::WriteProgramsEntry(registry, {lib, kDisplayName, "", "", 10});
  app::WriteProgramsEntry(registry, {beside, "Delphi 6 copy", "", "", 10});
  app::WriteProgramsEntry(registry, {lib2, "Second copy", "", "", 10});

  EXPECT_TRUE(app::RemoveProgramsEntry(registry, lib));
  EXPECT_FALSE(registry.KeyExists(RootKey::CurrentUser, app::ProgramsEntryKey(lib)));
  // No entry is told apart from an entry with an empty name: the reader gives nullopt, not an
  // empty string.
  EXPECT_EQ(app::ProgramsEntryName(registry, lib), std::nullopt);
  EXPECT_EQ(app::ProgramsEntryName(registry, beside), "Delphi 6 copy");
  EXPECT_EQ(app::ProgramsEntryName(registry, lib2), "Second copy");
  EXPECT_TRUE(
      registry.KeyExists(RootKey::CurrentUser, std::string(app::kProgramsListKey) + "\\Other"));
  // Removing an entry that is already gone counts as done, so an uninstall that is repeated does
  // not report a failure here.
  EXPECT_TRUE(app::RemoveProgramsEntry(registry, lib));
}

TEST(ProgramsEntry, AProgramThatCannotBeCopiedIsSaidAfterTheInstallationWithoutUndoingIt) {
  app_test::Shipment shipment;
  // Leaves the machine without the file of the running program, so there is nothing to copy into
  // the install directory as the uninstaller.
  shipment.program_file = false;
  AppWorld app(shipment);
  app.InstallDelphi5();
  app.world.MakeDirectories("Components\\KVL");
  ShipDataFile(app);
  // The wizard is driven step by step because Install clears the events at its end, and those are
  // what this test is about.
  Tfrm_wizard& wizard = ReachProductPage(app);
  app.events.clear();
  app.world.Dialogs().Answer(DialogAnswer::Yes);

  app.Dispatch([&] { wizard.btn_next.Click(); });

  // Three boxes in order: the package question, the error about the list, and the message that the
  // library is installed. The error comes before the final message and does not replace it.
  ASSERT_EQ(app.events.size(), 3u);
  EXPECT_EQ(app.events[2], Box(DialogKind::Plain, app::messages::kInstalled));
  EXPECT_EQ(app.events[1].rfind(Box(DialogKind::Error,
                                    "The library was installed, but it cannot be entered in the "
                                    "list of installed programs"),
                                0),
            0u)
      << app.events[1];
  EXPECT_EQ(app.world.ReadText(InstallDir(app) + "readme.txt"), "read me");
  // An entry without a program copy would start nothing, so none may be written in this case.
  EXPECT_FALSE(
      app.world.Registry().KeyExists(RootKey::CurrentUser, app::ProgramsEntryKey(EntryOf(app))));
}

// ---- The uninstall mode ---------------------------------------------------------

TEST(UninstallMode, TakesTheInstallationOutAndLeavesTheIdeKeysAsBefore) {
  Installed installed;
  AppWorld& app = installed.app;
  const std::string dir = InstallDir(app);
  // Guards the test itself: if the installation had changed nothing, the comparison after the
  // uninstall would hold without anything having been removed.
  ASSERT_NE(IdeKeys(app), installed.before);
  app.world.Dialogs().Answer(DialogAnswer::Yes);

  EXPECT_EQ(installed.Uninstall(), 0);

  // The whole list is compared, so an additional box fails the test too. The confirmation comes
  // before the progress form is shown, and the summary comes while the form is still open.
  EXPECT_EQ(
      app.events,
      (std::vector<std::string>{
          Box(DialogKind::Confirm, app::uninstall_messages::kConfirm), "show frmUninstall",
          Box(DialogKind::Information,
              kDisplayName + " has been removed.\r\n\r\nRemoved: 6 files and folders, and the "
                             "library's entries in the IDE's settings."),
          "close frmUninstall"}));
  EXPECT_EQ(IdeKeys(app), installed.before);
  // The program copy is not in this list because it is still running at this point. It is dealt
  // with below.
  for (const char* name : {"readme.txt", "lib\\grid.dcu", "inst.log", "inst.rec"}) {
    EXPECT_FALSE(app.world.Files().FileExists(dir + name)) << name;
  }
  EXPECT_FALSE(app.world.Files().FileExists(Package(app)));
  EXPECT_FALSE(app.world.Files().DirectoryExists(dir + "lib"));

  // The running copy cannot go itself: it is arranged to go, with its folder.
  ASSERT_EQ(installed.removal.requests.size(), 1u);
  EXPECT_EQ(installed.removal.requests[0].program_path, dir + "kvluninst.exe");
  EXPECT_EQ(installed.removal.requests[0].directory, dir);
  EXPECT_TRUE(app.world.Files().FileExists(dir + "kvluninst.exe"));
  // Plays the moment after the process has ended, when the arranged removal is carried out. Until
  // then the copy and its folder are still there, which the line before checks.
  installed.removal.ProgramEnded(app.world.Files());
  EXPECT_FALSE(app.world.Files().DirectoryExists(dir));
  // The parent folder was made by the test's set-up and not by the installation, so the uninstall
  // has no claim to it even though it is now empty.
  EXPECT_TRUE(app.world.Files().DirectoryExists(app.world.Path("Components\\KVL")));
}

TEST(UninstallMode, StartedFromElsewhereWithDirRemovesTheProgramCopyAndTheFolderItself) {
  Installed installed;
  AppWorld& app = installed.app;
  app::CommandLineSettings settings;
  // Only the directory is given, with no IDE, and the program path is not set to the copy. The
  // uninstall thus runs from somewhere else and can delete the copy directly.
  settings.uninstall = true;
  settings.install_dir = InstallDir(app);
  app::DiagnosticLog log;
  app.world.Dialogs().Answer(DialogAnswer::Yes);

  EXPECT_EQ(app::RunUninstallMode(nullptr, app.services, settings, app.world.Dialogs(), log), 0);

  // Nothing is left for later: the folder is gone when the call returns, without ProgramEnded
  // being played.
  EXPECT_TRUE(installed.removal.requests.empty());
  EXPECT_FALSE(app.world.Files().DirectoryExists(InstallDir(app)));
  EXPECT_EQ(IdeKeys(app), installed.before);
}

TEST(UninstallMode, AMissingOrDamagedRecordRemovesNothing) {
  // The third record is well formed but has a version number the program does not know. It must be
  // refused like a damaged one, as entries that cannot be understood must not lead to deletions.
  const struct {
    const char* name;
    const char* record;  // null: no record
    std::string message_start;
  } cases[] = {
      {"missing", nullptr, "There is no installation to remove in "},
      {"damaged", "KVL install record\t1\r\ngarbage\r\n", "The installation in "},
      {"other version", "KVL install record\t99\r\nend\t0\r\n", "The installation in "},
  };
  for (const auto& c : cases) {
    Installed installed;
    AppWorld& app = installed.app;
    const std::string dir = InstallDir(app);
    const std::string record = dir + archive::kInstallRecordFileName;
    if (c.record) {
      app.world.WriteText(record, c.record);
    } else {
      app.world.Files().DeleteFile(record);
    }
    // Taken with the library installed, so it is not the same as installed.before. The refusal has
    // to leave the library's entries where they are.
    const std::map<std::string, std::string> keys = IdeKeys(app);

    EXPECT_EQ(installed.Uninstall(), 1) << c.name;

    // The error is the only box. No confirmation is asked for, since the record is read before the
    // user is asked anything, and so no answer is prepared here.
    ASSERT_EQ(app.events.size(), 1u) << c.name;
    // The missing case is checked with the directory in front, the others without it, because
    // their sentences go on differently after the directory. In the damaged case a reason follows
    // the opening bracket, and its wording is left open.
    const std::string expected_message =
        c.record ? "cannot be removed: its record inst.rec is damaged ("
                 : dir + ": its record inst.rec is missing. Nothing was removed.";
    EXPECT_EQ(app.events[0].rfind(Box(DialogKind::Error, c.message_start + dir), 0), 0u)
        << app.events[0];
    EXPECT_NE(app.events[0].find(expected_message), std::string::npos) << app.events[0];
    EXPECT_NE(app.events[0].find("Nothing was removed."), std::string::npos) << app.events[0];
    EXPECT_EQ(IdeKeys(app), keys) << c.name;
    EXPECT_EQ(app.world.ReadText(dir + "readme.txt"), "read me") << c.name;
    EXPECT_TRUE(app.world.Files().FileExists(dir + "kvluninst.exe")) << c.name;
    EXPECT_TRUE(installed.removal.requests.empty()) << c.name;
  }
}

TEST(UninstallMode, TheConfirmationAndARunningIdeDecideWhetherItGoesOn) {
  const std::string warning = Box(DialogKind::Plain, ide::kDelphiRunningMessage);
  const std::string confirm = Box(DialogKind::Confirm, app::uninstall_messages::kConfirm);
  // Exit code 2 stands for a declined confirmation, 6 for an open IDE in an unattended run, and 0
  // for a removal. With a user present an open IDE only brings a warning before the question;
  // unattended there is nobody to close it, so the run ends.
  const struct {
    const char* name;
    std::string switches;
    bool ide_running;
    DialogAnswer answer;
    int exit_code;
    std::vector<std::string> first_events;
  } cases[] = {
      {"declined", "", false, DialogAnswer::No, 2, {confirm}},
      {"IDE open, warned, then declined", "", true, DialogAnswer::No, 2, {warning, confirm}},
      {"IDE open, warned, then confirmed", "", true, DialogAnswer::Yes, 0, {warning, confirm}},
      {"unattended, IDE open", "/VERYSILENT", true, DialogAnswer::Yes, 6, {warning}},
  };
  for (const auto& c : cases) {
    Installed installed;
    AppWorld& app = installed.app;
    if (c.ide_running)
      app.world.Desktop().SetWindowTitles({"KVL Installer", "Delphi 5 - Project1"});
    // In the unattended case this answer is never asked for. The run ends after the warning with
    // code 6 even though a Yes is waiting.
    app.world.Dialogs().Answer(c.answer);
    const std::map<std::string, std::string> keys = IdeKeys(app);

    EXPECT_EQ(installed.Uninstall(c.switches), c.exit_code) << c.name;

    // The slice below takes as many events as are expected, and with fewer recorded it would run
    // past the end of the vector.
    ASSERT_GE(app.events.size(), c.first_events.size()) << c.name;
    // Only the beginning is compared, as the confirmed case goes on with the progress form and the
    // summary, which other tests check in full.
    EXPECT_EQ(
        std::vector<std::string>(app.events.begin(), app.events.begin() + c.first_events.size()),
        c.first_events)
        << c.name;
    const bool removed = c.exit_code == 0;
    EXPECT_EQ(app.world.Files().FileExists(InstallDir(app) + "readme.txt"), !removed) << c.name;
    // Compares two truth values, so it checks both directions: the keys are back as before when
    // something was removed, and are not when nothing was.
    EXPECT_EQ(IdeKeys(app) == installed.before, removed) << c.name;
    if (!removed) {
      EXPECT_EQ(IdeKeys(app), keys) << c.name;
    }
  }
}

TEST(UninstallMode, AFileChangedSinceTheInstallationIsKeptAndNamed) {
  Installed installed;
  AppWorld& app = installed.app;
  const std::string readme = InstallDir(app) + "readme.txt";
  // Another text and another length than the 7 bytes that were installed, so the file no longer
  // matches what the installation left.
  app.world.WriteText(readme, "my own notes, longer than before");
  app.world.Dialogs().Answer(DialogAnswer::Yes);

  // A file kept because the user changed it is no failure, so the code stays 0. Compare the locked
  // file in the next test, which gives 4.
  EXPECT_EQ(installed.Uninstall(), 0);

  // The events are the confirmation, the form shown, the summary and the form closed, so the
  // summary is at index 2. Its count is 5 where an undisturbed uninstall has 6, the readme being
  // the one that stays.
  ASSERT_EQ(app.events.size(), 4u);
  EXPECT_EQ(app.events[2],
            Box(DialogKind::Information,
                kDisplayName +
                    " has been removed, except for what is listed below.\r\n\r\nRemoved: 5 "
                    "files and folders, and the library's entries in the IDE's "
                    "settings.\r\n\r\nKept, as they were changed after the installation:\r\n" +
                    readme));
  EXPECT_EQ(app.world.ReadText(readme), "my own notes, longer than before");
  EXPECT_EQ(IdeKeys(app), installed.before);
  // The folder still holds the user's file: the arrangement leaves it.
  installed.removal.ProgramEnded(app.world.Files());
  EXPECT_TRUE(app.world.Files().FileExists(readme));
  EXPECT_FALSE(app.world.Files().FileExists(InstallDir(app) + "kvluninst.exe"));
}

TEST(UninstallMode, WhatCouldNotBeRemovedIsNamedAndEndsWithCodeFour) {
  Installed installed;
  AppWorld& app = installed.app;
  // From here on the package cannot be deleted, as if the IDE or another program held it open.
  app.world.Lock(Package(app));
  // A second, independent obstacle: the removal of the running copy after its end cannot be
  // arranged either, so the copy has to be named among what stayed.
  installed.removal.answer = platform::RemovalArranged::NotArranged;
  app.world.Dialogs().Answer(DialogAnswer::Yes);

  EXPECT_EQ(installed.Uninstall(), 4);

  ASSERT_EQ(app.events.size(), 4u);
  const std::string& summary = app.events[2];
  EXPECT_NE(summary.find(", except for what is listed below."), std::string::npos) << summary;
  // Checked only up to the colon for the package, as the reason after it comes from the system.
  // The uninstaller's own line has a fixed reason and is checked with it.
  EXPECT_NE(summary.find("\r\n\r\nCould not be removed:\r\n" + Package(app) + ": "),
            std::string::npos)
      << summary;
  EXPECT_NE(summary.find("\r\n" + InstallDir(app) +
                         "kvluninst.exe: the running uninstaller cannot remove itself"),
            std::string::npos)
      << summary;
  EXPECT_TRUE(app.world.Files().FileExists(Package(app)));
}

TEST(UninstallMode, TheCommandLineLeadsThereAndVerySilentAsksNothing) {
  Installed installed;
  AppWorld& app = installed.app;
  app.environment.SetProgramPath(InstallDir(app) + app::kUninstallerFileName);
  const std::string command = "\"kvluninst.exe\" /UNINSTALL /VERYSILENT";

  // Goes in through the program's entry point and not RunUninstallMode, which shows that the
  // switch alone leads to the uninstall and that no form backend is needed for it.
  EXPECT_EQ(app::RunProgram(command, app::ParseCommandLine(command), nullptr, app.services), 0);

  // gtest evaluates the streamed part only when the check fails, so front() is called only when
  // there is an event.
  EXPECT_TRUE(app.events.empty()) << app.events.front();
  EXPECT_EQ(IdeKeys(app), installed.before);
  EXPECT_FALSE(app.world.Files().FileExists(InstallDir(app) + "readme.txt"));
  EXPECT_EQ(installed.removal.requests.size(), 1u);
}

// ---- A run over the installation that was ended part-way ---------------------

// How the interrupted run is on the machine's list of runs in progress (read
// at start-up): with its journal's seal, or named as an earlier release named
// it, without one. (A journal that no entry vouches for is never replayed:
// tests/archive/native/killed_run_test.cpp.)
struct InterruptedCase {
  const char* name;
  // True leaves the entry that the journal itself put on the list. False replaces it with one that
  // holds nothing but the journal's path.
  bool sealed;
};

// gtest finds this by its name and argument type, and uses it to print the parameter in messages.
// It must stay in the namespace of InterruptedCase, or gtest falls back to printing raw bytes.
void PrintTo(const InterruptedCase& c, std::ostream* out) { *out << c.name; }

// Carries only the parameter. Each test builds its own machine, so the cases share nothing.
class UninstallAfterInterruptedRun : public ::testing::TestWithParam<InterruptedCase> {};

// A second run into the installation's folder ended part-way: it had written
// over an installed file and the record, made a folder, entered a package.
// The uninstall puts it back first, then takes out the installation from
// before it, exactly as without the interrupted run.
TEST_P(UninstallAfterInterruptedRun, PutsItBackFirstThenRemovesTheInstallation) {
  Installed installed;
  AppWorld& app = installed.app;
  const std::string dir = InstallDir(app);
  {
    // The block ends without the journal being told that the run is finished, which leaves it on
    // disk and on the list as a killed run would. The objects must be gone before the uninstall
    // starts, since that works with the same journal file.
    archive::Journal journal(app.world.Files(), dir + archive::kJournalFileName,
                             &app.world.Registry());
    // Changes have to go through these two wrappers to be noted in the journal. A write made
    // directly on app.world here would not be undone by the replay.
    archive::JournalingFileSystem files(app.world.Files(), journal);
    archive::JournalingRegistry registry(app.world.Registry(), journal);
    // One example of each kind of change: a file overwritten, a folder made, a new file in it, the
    // record itself overwritten, and a registry value. The damaged record makes the order matter,
    // since without the replay first the uninstall would find no usable record.
    files.WriteFile(dir + "readme.txt", BytesOf("half"));
    files.CreateDirectory(dir + "demo\\");
    files.WriteFile(dir + "demo\\half.pas", BytesOf("half"));
    files.WriteFile(dir + "inst.rec", BytesOf("half a record"));
    registry.WriteString(RootKey::CurrentUser, kKnownPackages, "C:\\half.bpl", "half");
  }
  if (!GetParam().sealed) {
    // An earlier release named the journal without a seal: it is replayed as before.
    app.world.Registry().WriteString(RootKey::CurrentUser, archive::kRunsInProgressKey, dir,
                                     dir + archive::kJournalFileName);
  }
  app.environment.SetProgramPath(dir + app::kUninstallerFileName);
  // Lies outside the install directory, so it is not in the way when that folder is removed and
  // can be read afterwards.
  const std::string log = app.world.Path("uninstall.log");
  const std::string command = "\"kvluninst.exe\" /UNINSTALL /VERYSILENT /LOG=\"" + log + "\"";

  EXPECT_EQ(app::RunProgram(command, app::ParseCommandLine(command), nullptr, app.services), 0);

  // Also covers the half-made package value, as IdeKeys reads every value of the known-packages
  // key.
  EXPECT_EQ(IdeKeys(app), installed.before);
  // Besides the files of both runs, the journal and the copies it kept of overwritten files have
  // to be gone.
  for (const char* name : {"readme.txt", "demo\\half.pas", "inst.rec", "inst.jnl",
                           "readme.txt.kvljnl", "inst.rec.kvljnl"}) {
    EXPECT_FALSE(app.world.Files().FileExists(dir + name)) << name;
  }
  EXPECT_FALSE(app.world.Files().DirectoryExists(dir + "demo"));
  EXPECT_TRUE(archive::RunsInProgress(app.world.Registry()).empty());
  const std::string text = app.world.ReadText(log);
  const std::string told = "An installation into " + dir + " was ended before it finished";
  // Told once: a line of the log, and the box (logged, as /VERYSILENT shows none).
  std::size_t times = 0;
  // Moves on by one character after each find, so every occurrence is counted. The expected two
  // are the line for the recovery and the line for the box that was not shown.
  for (std::size_t at = text.find(told); at != std::string::npos; at = text.find(told, at + 1)) {
    ++times;
  }
  EXPECT_EQ(times, 2u) << text;
  EXPECT_NE(text.find("Box (message): \"" + told), std::string::npos) << text;
  // The same count as for an uninstall without an interrupted run, so what the replay took back is
  // not counted as removed.
  EXPECT_NE(text.find("Removed: 6 files and folders"), std::string::npos) << text;
  EXPECT_NE(text.find("Exit code: 0 (uninstalled)"), std::string::npos) << text;
}

// The case names are handed to CaseName to name the tests. gtest accepts only letters, digits and
// underscores there, without duplicates, so a new case needs a name of that form.
INSTANTIATE_TEST_SUITE_P(WhereItIsFound, UninstallAfterInterruptedRun,
                         ::testing::Values(InterruptedCase{"OnTheListOfRunsInProgress", true},
                                           InterruptedCase{"ListedByAnEarlierRelease", false}),
                         kvl_test::CaseName());

// ---- An earlier installation in the install directory ---------------------------

// The question comes when Next on the product page has chosen the IDE; its
// answer and the package question's are given in `answers`.
void InstallAgain(AppWorld& app, std::vector<DialogAnswer> answers, int product = 2) {
  // The directory is already there, so no question about creating it comes and no answer is set
  // for one.
  Tfrm_wizard& wizard = ReachProductPage(app, /*create=*/false);
  // Index 2 is Delphi 5 and 3 is Delphi 6 in these tests. With at(), a list that is too short
  // throws and does not read out of bounds.
  wizard.ProductChoices().at(static_cast<std::size_t>(product))->SetChecked(true);
  app.events.clear();
  // The answers are used in the order in which the boxes appear. If the question about the earlier
  // installation does not come, the first answer goes to the package question, so a caller has to
  // know which boxes to expect.
  for (const DialogAnswer answer : answers) app.world.Dialogs().Answer(answer);
  app.Dispatch([&] { wizard.btn_next.Click(); });
}

// ---- The same library for the same IDE in another directory -------------------

std::string OtherDir(AppWorld& app) { return app.world.Path("Components\\KVL\\GridPack 2.5\\"); }

// Version 2.5 of the library, from a settings file that names its version
// (and, with `side_by_side`, lets it stand beside another), installed into
// OtherDir; `answers` answer the boxes in turn.
void InstallNewerElsewhere(AppWorld& app, bool side_by_side, std::vector<DialogAnswer> answers) {
  // The lines are added at the end of the shipped settings and so belong to whichever section
  // stands last there. A change to that text in the shared set-up can move them into another one.
  const std::string ini = app.world.Path("Setup\\kvlsetup.ini");
  app.world.WriteText(
      ini, app.world.ReadText(ini) + "Version=2.5\r\n" + (side_by_side ? "SideBySide=1\r\n" : ""));
  // The directory is new, so unlike InstallAgain this lets the page ask about creating it and
  // answers that first.
  Tfrm_wizard& wizard = ReachProductPage(app, true, OtherDir(app));
  wizard.ProductChoices().at(2)->SetChecked(true);
  app.events.clear();
  for (const DialogAnswer answer : answers) app.world.Dialogs().Answer(answer);
  app.Dispatch([&] { wizard.btn_next.Click(); });
}

TEST(InstalledElsewhere, YesReplacesTheOtherDirectorysInstallation) {
  Installed installed;
  AppWorld& app = installed.app;
  InstallNewerElsewhere(app, false, {DialogAnswer::Yes, DialogAnswer::Yes});

  // The empty third piece is the installed version, which the earlier settings did not name. The
  // question then leaves it out, as the literal below shows.
  const std::string question =
      app::messages::ReplaceElsewhereQuestion(kTitle, "", "2.5", "Delphi 5", InstallDir(app));
  EXPECT_EQ(question, "KVL Grid Pack is installed for Delphi 5 in " + InstallDir(app) +
                          ". Do you want to replace it with version 2.5?");
  EXPECT_EQ(app.events,
            (std::vector<std::string>{Box(DialogKind::Confirm, question),
                                      Box(DialogKind::Confirm, app::messages::kRegisterPackages),
                                      Box(DialogKind::Plain, app::messages::kInstalled)}));
  // The earlier directory holds nothing of the library any more, nor an entry.
  EXPECT_FALSE(app.world.Files().FileExists(InstallDir(app) + "readme.txt"));
  EXPECT_FALSE(app.world.Files().FileExists(InstallDir(app) + "inst.rec"));
  EXPECT_FALSE(app.world.Files().FileExists(InstallDir(app) + app::kUninstallerFileName));
  // The entry goes with the old directory. Left in the list, it would point to an uninstaller that
  // no longer exists.
  EXPECT_FALSE(app::ProgramsEntryName(app.world.Registry(), EntryOf(app)));
  const app::ProgramsEntryId newer{kTitle, OtherDir(app), "delphi5"};
  EXPECT_EQ(app::ProgramsEntryName(app.world.Registry(), newer), kDisplayName);
  // The old directory's lib has been taken out and the new one added once. Were both there, the
  // IDE could still pick up units of the replaced version.
  EXPECT_EQ(app.world.Registry().ReadValue(RootKey::CurrentUser, kLibrary, "Search Path").text,
            "$(DELPHI)\\Lib;" + OtherDir(app) + "lib");
}

TEST(InstalledElsewhere, NoKeepsItAndStaysOnTheProductPageUnlessTheVendorAllowsBoth) {
  Installed installed;
  AppWorld& app = installed.app;
  InstallNewerElsewhere(app, false, {DialogAnswer::No});

  // After the No there is no package question, only the notice that the earlier one was kept, and
  // the run stops before it writes anything.
  EXPECT_EQ(app.events,
            (std::vector<std::string>{
                Box(DialogKind::Confirm, app::messages::ReplaceElsewhereQuestion(
                                             kTitle, "", "2.5", "Delphi 5", InstallDir(app))),
                Box(DialogKind::Information,
                    app::messages::KeptElsewhereMessage(kTitle, "Delphi 5", InstallDir(app)))}));
  EXPECT_TRUE(app.wizard->pnl_product.Visible());
  EXPECT_FALSE(app.world.Files().FileExists(OtherDir(app) + "inst.rec"));
  EXPECT_EQ(app::ProgramsEntryName(app.world.Registry(), EntryOf(app)), kDisplayName);
}

TEST(InstalledElsewhere, BesideItTheNewerComesFirstAndBothEntriesNameTheirVersion) {
  Installed installed;
  AppWorld& app = installed.app;
  // With both versions allowed, the No no longer ends the run. It keeps the earlier installation,
  // and the Yes then answers the package question.
  InstallNewerElsewhere(app, true, {DialogAnswer::No, DialogAnswer::Yes});

  ASSERT_EQ(app.events.back(), Box(DialogKind::Plain, app::messages::kInstalled));
  // The IDE searches from left to right, so the newer library has to stand before the earlier one
  // for its units to be found.
  EXPECT_EQ(app.world.Registry().ReadValue(RootKey::CurrentUser, kLibrary, "Search Path").text,
            "$(DELPHI)\\Lib;" + OtherDir(app) + "lib;" + InstallDir(app) + "lib");
  const app::ProgramsEntryId newer{kTitle, OtherDir(app), "delphi5"};
  EXPECT_EQ(app::ProgramsEntryName(app.world.Registry(), newer), "KVL Grid Pack 2.5 (Delphi 5)");
  // The earlier one's version is not known: its name stays.
  EXPECT_EQ(app::ProgramsEntryName(app.world.Registry(), EntryOf(app)), kDisplayName);

  // Each taken out alone leaves the other's package, search path and files.
  app.world.Dialogs().Answer(DialogAnswer::Yes);
  // Removes the earlier installation, as UninstallFromProgramCopy always starts the copy in
  // InstallDir. Only that half of the pair is tried here.
  EXPECT_EQ(installed.Uninstall("/IDE=delphi5"), 0);
  EXPECT_TRUE(app.world.Files().FileExists(OtherDir(app) + "readme.txt"));
  // Both installations put the package at the same path in the system directory. It must stay,
  // with its registry value, as long as one of them still needs it.
  EXPECT_TRUE(app.world.Files().FileExists(Package(app)));
  EXPECT_EQ(app.world.Registry().ReadValue(RootKey::CurrentUser, kLibrary, "Search Path").text,
            "$(DELPHI)\\Lib;" + OtherDir(app) + "lib");
  EXPECT_EQ(app.world.Registry().ReadValue(RootKey::CurrentUser, kKnownPackages, Package(app)).text,
            kTitle);
}

TEST(Upgrade, TheQuestionComesOnlyForAnEarlierInstallationForTheSameIde) {
  // A record in the older form, its fields parted by tabs. The number after "end" counts the
  // entries: 1 here for the single package line. In the newer form the "installation" line is not
  // counted, as the Delphi 6 case below has one and still ends with 0.
  const std::string older_form_delphi5 =
      "KVL install record\t1\r\npackage\t" + kKnownPackages + "\tC:\\x.bpl\t1\t0\t\t\r\nend\t1\r\n";
  const struct {
    const char* name;
    std::string record;  // empty: the installation's own record; "-": none
    bool asked;
  } cases[] = {
      {"no record", "-", false},
      {"damaged record", "not a record", false},
      {"earlier installation for Delphi 5", "", true},
      {"another IDE's installation",
       "KVL install record\t2\r\ninstallation\tdelphi6\tT\r\nend\t0\r\n", false},
      {"older form with Delphi 5's package", older_form_delphi5, true},
      {"older form that names no IDE's key", "KVL install record\t1\r\nend\t0\r\n", false},
  };
  for (const auto& c : cases) {
    Installed installed;
    AppWorld& app = installed.app;
    const std::string record = InstallDir(app) + archive::kInstallRecordFileName;
    if (c.record == "-") app.world.Files().DeleteFile(record);
    // An empty text leaves the real record in place and "-" has been dealt with above, so only the
    // literal records are written here.
    if (c.record != "-" && !c.record.empty()) {
      // As an earlier release left it: no digest noted.
      app.world.WriteText(record, c.record);
      // Comes after the record has been replaced. The digest noted at the installation belongs to
      // the old text and would no longer fit the new one.
      archive::ForgetInstallRecord(InstallDir(app), app.world.Registry());
    }

    // Where the question is asked, the first No keeps the earlier installation and the second
    // declines the packages. Where it is not, the first No goes to the package question and the
    // other is left unused.
    InstallAgain(app, {DialogAnswer::No, DialogAnswer::No});

    const std::string question = Box(DialogKind::Confirm, app::messages::kRemoveEarlier);
    EXPECT_EQ(std::count(app.events.begin(), app.events.end(), question), c.asked ? 1 : 0)
        << c.name;
    // An unreadable or foreign record does not hold up the installation; in each case it runs to
    // its end.
    EXPECT_EQ(app.events.back(), Box(DialogKind::Plain, app::messages::kInstalled)) << c.name;
  }
}

TEST(Upgrade, YesRemovesTheEarlierInstallationFirstNoInstallsOverIt) {
  for (const bool remove : {true, false}) {
    Installed installed;
    AppWorld& app = installed.app;
    const std::string dir = InstallDir(app);

    InstallAgain(app, {remove ? DialogAnswer::Yes : DialogAnswer::No, DialogAnswer::Yes});

    Tfrm_wizard& wizard = *app.wizard;
    EXPECT_EQ(wizard.RemoveEarlier(), remove);
    EXPECT_EQ(app.events,
              (std::vector<std::string>{Box(DialogKind::Confirm, app::messages::kRemoveEarlier),
                                        Box(DialogKind::Confirm, app::messages::kRegisterPackages),
                                        Box(DialogKind::Plain, app::messages::kInstalled)}))
        << remove;
    // Removed first, the installation makes its folders anew; installed over
    // the earlier one, it finds them in place.
    std::size_t directories = 0;
    // The log is a list of typed entries, and only those for folders that were made are counted.
    // The other entries would be there in both cases and prove nothing about the order.
    for (const archive::LogEntry& entry : wizard.InstallLog().Entries()) {
      if (std::holds_alternative<archive::DirectoryCreated>(entry)) ++directories;
    }
    // Shows from the log that the removal really took place before the installation, which the
    // files alone cannot show, since they look the same in both cases.
    EXPECT_EQ(directories > 0, remove) << remove;
    EXPECT_EQ(app.world.ReadText(dir + "lib\\grid.dcu"), "grid unit");
    EXPECT_EQ(app.world.ReadText(dir + "kvluninst.exe"), app_test::kProgramBytes);
    EXPECT_EQ(app::ProgramsEntryName(app.world.Registry(), EntryOf(app)), kDisplayName);
    EXPECT_EQ(
        app.world.Registry().ReadValue(RootKey::CurrentUser, kKnownPackages, Package(app)).text,
        kTitle);

    // Either way one uninstall takes everything out again.
    app.events.clear();
    app.world.Dialogs().Answer(DialogAnswer::Yes);
    EXPECT_EQ(installed.Uninstall(), 0) << remove;
    EXPECT_EQ(IdeKeys(app), installed.before) << remove;
    EXPECT_FALSE(app.world.Files().FileExists(Package(app))) << remove;
    EXPECT_FALSE(app.world.Files().FileExists(dir + "lib\\grid.dcu")) << remove;
  }
}

// An edit made between the two installations: the second one sets the edited
// file aside and puts it back on the uninstall, and the first one's entry must
// not delete it then.
TEST(Upgrade, AFileEditedBeforeAnInstallationOverItSurvivesTheUninstall) {
  Installed installed;
  AppWorld& app = installed.app;
  const std::string readme = InstallDir(app) + "readme.txt";
  app.world.WriteText(readme, "read me, with the user's notes");
  InstallAgain(app, {DialogAnswer::No, DialogAnswer::Yes});
  // The precondition for the rest: the library's own text is in place again, so the user's version
  // exists only in the copy that was set aside.
  ASSERT_EQ(app.world.ReadText(readme), "read me");
  app.events.clear();
  app.world.Dialogs().Answer(DialogAnswer::Yes);

  EXPECT_EQ(installed.Uninstall(), 0);

  // Restoring alone would not be enough. The first installation also lists this file, and its
  // entry must recognise that the restored text is not what it wrote.
  EXPECT_EQ(app.world.ReadText(readme), "read me, with the user's notes");
  ASSERT_EQ(app.events.size(), 4u);
  EXPECT_NE(app.events[2].find("Kept, as they were changed after the installation:\r\n" + readme),
            std::string::npos)
      << app.events[2];
  EXPECT_EQ(IdeKeys(app), installed.before);
}

// ---- Several IDEs side by side in one install directory --------------------------

const std::string kKnownPackages6 = ide::KnownPackagesKey("delphi", "6");
// Together with the key above, the Delphi 6 counterparts of the pair at the top. IdeKeys does not
// read them; Machine does.
const std::string kLibrary6 = ide::LibraryKey("delphi", "6");

// Every file below the world's root with its bytes, and every value of both
// IDEs' keys and of the installed-programs list.
std::map<std::string, std::string> Machine(AppWorld& app) {
  std::map<std::string, std::string> state;
  platform::Registry& registry = app.world.Registry();
  for (const std::string& key : {kKnownPackages, kLibrary, kKnownPackages6, kLibrary6}) {
    for (const std::string& name : registry.ValueNames(RootKey::CurrentUser, key)) {
      state[key + "|" + name] = registry.ReadValue(RootKey::CurrentUser, key, name).text;
    }
  }
  for (const char* ide : {"delphi5", "delphi6"}) {
    const app::ProgramsEntryId id{kTitle, InstallDir(app), ide};
    // Joins the display name and the uninstall command into one text, with "none" for a missing
    // entry, so that a change in either of them shows in a comparison.
    state[std::string("entry ") + ide] =
        app::ProgramsEntryName(registry, id).value_or("none") + " | " +
        registry.ReadValue(RootKey::CurrentUser, app::ProgramsEntryKey(id), "UninstallString").text;
  }
  // Looks at these five paths and no others. A file elsewhere, such as a .kvlbak copy, does not
  // show in the result and has to be checked separately, as the tests below do.
  for (const std::string& path :
       {InstallDir(app) + "lib\\grid.dcu", InstallDir(app) + "readme.txt", Package(app),
        InstallDir(app) + "kvluninst.exe", InstallDir(app) + "lib"}) {
    // A file counts with its text, so an overwritten file is seen as well as a missing one.
    state[path] = app.world.Files().FileExists(path)        ? app.world.ReadText(path)
                  : app.world.Files().DirectoryExists(path) ? "directory"
                                                            : "absent";
  }
  return state;
}

// Delphi 5 and Delphi 6 on the machine, the library installed for Delphi 5.
// A state's value, "(none)" for what it does not hold.
std::string At(const std::map<std::string, std::string>& state, const std::string& what) {
  // Looks the name up without inserting it, which operator[] would do and could not do on a const
  // map. Since "(none)" differs from "absent" and "none", a name the state lacks is not mistaken
  // for one it records as missing.
  const auto found = state.find(what);
  return found == state.end() ? "(none)" : found->second;
}

// The starting point of the side-by-side tests. InstallDelphi6 is left to the test, so that it can
// take a snapshot of the machine with only Delphi 5's installation first.
struct SideBySide {
  SideBySide()
      : installed({}, [this](AppWorld& app) {
          // Gives Delphi 6 a search path and a root directory, so that it is on the machine as a
          // second IDE. This has to happen before the snapshot, as these values belong to the user
          // and must outlive every uninstall.
          app.world.SeedString(RootKey::CurrentUser, kLibrary6, "Search Path", "$(DELPHI)\\Lib");
          app.world.SeedString(RootKey::LocalMachine, "\\Software\\Borland\\Delphi\\6.0", "RootDir",
                               "C:\\Program Files\\Borland\\Delphi6");
          nothing = Machine(app);
        }) {}

  // Delphi 6 into the directory that holds Delphi 5's installation: nothing
  // asked about an earlier one.
  void InstallDelphi6() {
    // Only the package question is answered. If one about an earlier installation came as well, it
    // would take this Yes, and the list of events below would not match.
    InstallAgain(installed.app, {DialogAnswer::Yes}, /*product=*/3);
    EXPECT_EQ(installed.app.events,
              (std::vector<std::string>{Box(DialogKind::Confirm, app::messages::kRegisterPackages),
                                        Box(DialogKind::Plain, app::messages::kInstalled)}));
    installed.app.events.clear();
  }

  // Must stay declared before installed: members are constructed in this order, and the hook that
  // runs during the construction of installed assigns to this map.
  std::map<std::string, std::string> nothing;  // before any installation
  Installed installed;
};

TEST(SideBySide, ASecondIdeAddsAnInstallationAndLeavesTheFirstExactly) {
  SideBySide sbs;
  AppWorld& app = sbs.installed.app;
  const std::map<std::string, std::string> delphi5 = Machine(app);

  sbs.InstallDelphi6();

  const std::map<std::string, std::string> both = Machine(app);
  // Leaves out what belongs to Delphi 6, told by "6.0" in the registry key and by its entry. All
  // the rest, the shared files included, has to be unchanged. File names such as kvlgrid50.bpl do
  // not count as one IDE's, since they hold no "5.0" with a dot.
  for (const auto& [what, state] : delphi5) {
    if (what.find("6.0") == std::string::npos && what != "entry delphi6") {
      EXPECT_EQ(At(both, what), state) << what;
    }
  }
  EXPECT_EQ(At(both, "entry delphi6"), "KVL Grid Pack (Delphi 6) | \"" + InstallDir(app) +
                                           "kvluninst.exe\" /UNINSTALL /IDE=delphi6");
  EXPECT_EQ(At(both, kKnownPackages6 + "|" + Package(app)), kTitle);
  EXPECT_EQ(At(both, kLibrary6 + "|Search Path"), "$(DELPHI)\\Lib;" + InstallDir(app) + "lib");
  // The files both wrote are shared, not kept twice.
  EXPECT_FALSE(app.world.Files().FileExists(InstallDir(app) + "readme.txt.kvlbak"));
}

TEST(SideBySide, EachEntryRemovesItsOwnInstallationAndTheLastTakesTheSharedFiles) {
  // Both orders are tried because the installations are not alike: the first made the files, and
  // the second found them in place.
  for (const char* first : {"delphi5", "delphi6"}) {
    SideBySide sbs;
    AppWorld& app = sbs.installed.app;
    const std::map<std::string, std::string> delphi5 = Machine(app);
    sbs.InstallDelphi6();
    const std::map<std::string, std::string> both = Machine(app);
    const bool delphi5_first = std::string(first) == "delphi5";
    app.world.Dialogs().Answer(DialogAnswer::Yes);

    EXPECT_EQ(sbs.installed.Uninstall(std::string("/IDE=") + first), 0) << first;

    const std::map<std::string, std::string> left = Machine(app);
    for (const auto& [what, state] : both) {
      // Splits the state in two: registry values and the entry of the IDE being removed, and
      // everything else. The shared files fall into the second part and so must still be there
      // after the first uninstall.
      const bool of_first = what.find(delphi5_first ? "5.0" : "6.0") != std::string::npos ||
                            what == std::string("entry ") + first;
      if (of_first) {
        // The value to return to depends on who goes first. Delphi 5's values go back to the
        // untouched machine; Delphi 6's go back to the snapshot with Delphi 5 installed, which was
        // taken before Delphi 6 was added.
        EXPECT_EQ(At(left, what), At(delphi5_first ? sbs.nothing : delphi5, what)) << what;
      } else {
        EXPECT_EQ(At(left, what), state) << first << ": " << what;
      }
    }
    // The program copy serves the installation that stays.
    EXPECT_TRUE(sbs.installed.removal.requests.empty()) << first;

    app.world.Dialogs().Answer(DialogAnswer::Yes);
    EXPECT_EQ(sbs.installed.Uninstall(delphi5_first ? "/IDE=delphi6" : "/IDE=delphi5"), 0);
    sbs.installed.removal.ProgramEnded(app.world.Files());
    // Only now may the shared files go. After both uninstalls and the end of the program the
    // machine has to match the state from before either installation.
    EXPECT_EQ(Machine(app), sbs.nothing) << first;
    EXPECT_FALSE(app.world.Files().DirectoryExists(InstallDir(app))) << first;
  }
}

TEST(SideBySide, AnUninstallWithoutIdeTakesEveryInstallationAndOneForAnAbsentIdeNothing) {
  SideBySide sbs;
  AppWorld& app = sbs.installed.app;
  sbs.InstallDelphi6();
  const std::map<std::string, std::string> both = Machine(app);

  // An IDE without an installation here is an error with code 1, and not a reason to fall back on
  // the installations that do exist.
  EXPECT_EQ(sbs.installed.Uninstall("/IDE=builder5"), 1);
  ASSERT_EQ(app.events.size(), 1u);
  EXPECT_EQ(app.events[0],
            Box(DialogKind::Error, app::NoInstallationForIdeMessage(InstallDir(app), "builder5")));
  EXPECT_EQ(Machine(app), both);

  app.events.clear();
  app.world.Dialogs().Answer(DialogAnswer::Yes);
  // With no /IDE, one confirmation covers both installations, so a single answer is enough.
  EXPECT_EQ(sbs.installed.Uninstall(), 0);
  sbs.installed.removal.ProgramEnded(app.world.Files());
  EXPECT_EQ(Machine(app), sbs.nothing);
}

TEST(SideBySide, TheUnattendedDefaultNeverRemovesAnotherIdesInstallation) {
  SideBySide sbs;
  AppWorld& app = sbs.installed.app;
  const std::map<std::string, std::string> delphi5 = Machine(app);
  // The switches take the place of the boxes: the licence, the directory, the IDE and the package
  // question are all settled here, and no answer is prepared.
  const std::string command = "kvlsetup.exe /VERYSILENT /ACCEPTLICENSE /DIR=\"" + InstallDir(app) +
                              "\" /IDE=delphi6 /PACKAGES=yes";
  // The program runs from the setup folder, as an installation does, and not from the copy in the
  // install directory that the helpers for the uninstall use.
  app.environment.SetProgramPath(app.world.Path("Setup\\kvlsetup.exe"));

  EXPECT_EQ(app::RunProgram(command, app::ParseCommandLine(command), nullptr, app.services), 0);

  const std::map<std::string, std::string> both = Machine(app);
  for (const auto& [what, state] : delphi5) {
    if (what.find("6.0") == std::string::npos && what != "entry delphi6") {
      EXPECT_EQ(At(both, what), state) << what;
    }
  }
  // Makes sure that the run did install something for Delphi 6. Without it, a run that did nothing
  // would pass the loop above.
  EXPECT_NE(At(both, "entry delphi6"), At(delphi5, "entry delphi6"));
}

// Delphi 5 installed again over itself beside Delphi 6, the earlier
// installation kept ("No"): the user's own package that the first run set
// aside must come back at the last uninstall, in any order, with nothing said
// to have changed and no copy left behind.
TEST(SideBySide, TheSameIdeAgainKeepingTheEarlierInstallationKeepsTheUsersOriginals) {
  const struct {
    const char* name;
    std::vector<std::string> uninstalls;  // the /IDE= switches, in order
  } cases[] = {
      {"all at once", {""}},
      {"delphi5 first", {"/IDE=delphi5", "/IDE=delphi6"}},
      {"delphi6 first", {"/IDE=delphi6", "/IDE=delphi5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::string> nothing;
    // The user's package is already at the path where the library puts its own, so the first
    // installation has to set it aside. The snapshot is taken with it in place.
    Installed installed({}, [&](AppWorld& app) {
      app.world.SeedString(RootKey::CurrentUser, kLibrary6, "Search Path", "$(DELPHI)\\Lib");
      app.world.SeedString(RootKey::LocalMachine, "\\Software\\Borland\\Delphi\\6.0", "RootDir",
                           "C:\\Program Files\\Borland\\Delphi6");
      app.world.WriteText(Package(app), "the user's own package");
      nothing = Machine(app);
    });
    AppWorld& app = installed.app;
    InstallAgain(app, {DialogAnswer::Yes}, /*product=*/3);
    // The third installation on this machine, and the second for Delphi 5. The No keeps the
    // earlier one, so the package on disk is by now the library's own.
    InstallAgain(app, {DialogAnswer::No, DialogAnswer::Yes});
    ASSERT_EQ(app.events.back(), Box(DialogKind::Plain, app::messages::kInstalled));
    // The copy must still be the user's file, and there must be no second one. Setting the
    // library's own package aside as if it were the user's would bring the wrong file back at the
    // end.
    EXPECT_EQ(app.world.ReadText(Package(app) + ".kvlbak"), "the user's own package");
    EXPECT_FALSE(app.world.Files().FileExists(Package(app) + ".kvlbak2"));

    // Each uninstall needs its own confirmation. The empty switch stands for one run that takes
    // out everything at once.
    for (const std::string& ide : c.uninstalls) {
      app.events.clear();
      app.world.Dialogs().Answer(DialogAnswer::Yes);
      EXPECT_EQ(installed.Uninstall(ide), 0) << ide;
      for (const std::string& event : app.events) {
        EXPECT_EQ(event.find("changed after the installation"), std::string::npos) << event;
      }
    }
    installed.removal.ProgramEnded(app.world.Files());
    // Machine includes the text at the package's path, so this also proves that the user's file is
    // back in its place.
    EXPECT_EQ(Machine(app), nothing);
    EXPECT_FALSE(app.world.Files().FileExists(Package(app) + ".kvlbak"));
  }
}

// ---- An installation made by an earlier release ---------------------------------

// Turns the directory's installation into what an earlier release left: the
// record in its older form, naming no IDE, and the entry named after the
// directory alone, whose UninstallString names no IDE.
void MakeOlderForm(AppWorld& app) {
  const std::string record = InstallDir(app) + archive::kInstallRecordFileName;
  std::string text = app.world.ReadText(record);
  const std::string newer = "KVL install record\t2\r\ninstallation\tdelphi5\t" + kTitle + "\r\n";
  // Makes sure the record starts as expected before it is cut; otherwise the substr below would
  // remove the wrong characters. The failure ends only this helper, not the test that called it.
  ASSERT_EQ(text.rfind(newer, 0), 0u) << text;
  // Puts the older heading in place of the two newer lines and keeps all entries behind them. The
  // count in the "end" line can stay, as the "installation" line is not part of it.
  app.world.WriteText(record, "KVL install record\t1\r\n" + text.substr(newer.size()));
  ASSERT_TRUE(archive::ForgetInstallRecord(InstallDir(app), app.world.Registry()));
  ASSERT_TRUE(app::RemoveProgramsEntry(app.world.Registry(), EntryOf(app)));
  // Written with neither title nor IDE in its identity, so it gets the key that depends on the
  // directory alone.
  app::WriteProgramsEntry(app.world.Registry(), {{"", InstallDir(app), ""}, kTitle, "", "", 1});
}

TEST(OlderForm, TheSameIdeTakesTheInstallationOverWithItsEntry) {
  Installed installed;
  AppWorld& app = installed.app;
  MakeOlderForm(app);

  InstallAgain(app, {DialogAnswer::No, DialogAnswer::Yes});

  platform::Registry& registry = app.world.Registry();
  // The entry without an IDE has to go when the one for Delphi 5 is written, or the same
  // installation would be listed twice.
  EXPECT_EQ(app::ProgramsEntryName(registry, {"", InstallDir(app), ""}), std::nullopt);
  EXPECT_EQ(app::ProgramsEntryName(registry, EntryOf(app)), kDisplayName);
  const archive::LoadedRecord record =
      archive::LoadInstallRecord(InstallDir(app), app.world.Files());
  // One installation and not two: the older one has been merged into the new one for the same IDE,
  // and from now on it carries the IDE's name.
  ASSERT_EQ(record.installations.size(), 1u);
  EXPECT_EQ(record.installations[0].ide, "delphi5");

  app.world.Dialogs().Answer(DialogAnswer::Yes);
  EXPECT_EQ(installed.Uninstall("/IDE=delphi5"), 0);
  EXPECT_EQ(IdeKeys(app), installed.before);
  EXPECT_FALSE(app.world.Files().FileExists(InstallDir(app) + "readme.txt"));
}

TEST(OlderForm, ItsEntryRemovesItAloneAndAnotherIdesInstallationStays) {
  SideBySide sbs;
  AppWorld& app = sbs.installed.app;
  MakeOlderForm(app);
  sbs.InstallDelphi6();
  const std::map<std::string, std::string> both = Machine(app);
  app.world.Dialogs().Answer(DialogAnswer::Yes);

  // What the older entry's UninstallString starts: no /IDE.
  EXPECT_EQ(sbs.installed.Uninstall(), 0);

  const std::map<std::string, std::string> left = Machine(app);
  for (const auto& [what, state] : both) {
    // Separates by "5.0" in the registry keys alone. Delphi 5's named entry falls into the other
    // part, as MakeOlderForm removed it beforehand and it has to stay absent.
    if (what.find("5.0") != std::string::npos) {
      EXPECT_EQ(At(left, what), At(sbs.nothing, what)) << what;
    } else {
      EXPECT_EQ(At(left, what), state) << what;
    }
  }
  EXPECT_EQ(app::ProgramsEntryName(app.world.Registry(), {"", InstallDir(app), ""}), std::nullopt);
}

// ---- The install directory in any spelling -------------------------------------

TEST(UninstallMode, DirInAnySpellingRemovesTheEntryItNames) {
  const struct {
    const char* name;
    std::string dir;  // relative to the world's root, or from the current folder
    std::string current;
  } cases[] = {
      {"forward slashes", "Components/KVL/GridPack", ""},
      {"a dot level", "Components\\KVL\\.\\GridPack", ""},
      {"a dot-dot level", "Components\\KVL\\Other\\..\\GridPack\\", ""},
      {"doubled separators", "Components\\\\KVL\\GridPack", ""},
      {"a trailing dot", "Components\\KVL\\GridPack.\\", ""},
      {"a trailing blank", "Components\\KVL \\GridPack", ""},
      {"relative", "KVL\\GridPack", "Components"},
  };
  for (const auto& c : cases) {
    Installed installed;
    AppWorld& app = installed.app;
    app::CommandLineSettings settings;
    settings.uninstall = true;
    // Cases without a current folder get an absolute path below the world's root. The relative one
    // is passed on as it is, so the program has to complete it from the current directory set on
    // the next line: KVL\GridPack from Components.
    settings.install_dir = c.current.empty() ? app.world.Path(c.dir) : c.dir;
    if (!c.current.empty()) app.environment.SetCurrentDirectory(app.world.Path(c.current));
    app::DiagnosticLog log;
    app.world.Dialogs().Answer(DialogAnswer::Yes);

    EXPECT_EQ(app::RunUninstallMode(nullptr, app.services, settings, app.world.Dialogs(), log), 0)
        << c.name;

    // IdeKeys looks the entry up under the plain spelling. It can only be found gone if the
    // uninstall brought the spelling of the case to the same form.
    EXPECT_EQ(IdeKeys(app), installed.before) << c.name;
    EXPECT_FALSE(app.world.Files().DirectoryExists(InstallDir(app))) << c.name;
  }
}

// ---- After a cancel ------------------------------------------------------------

TEST(CancelMessage, NamesWhatTheRollbackCouldNotUndo) {
  AppWorld app;
  app.InstallDelphi5();
  app.world.MakeDirectories("Components\\KVL");
  ShipDataFile(app);
  Tfrm_wizard& wizard = ReachProductPage(app);
  app.events.clear();
  // The Yes is for the package question and starts the installation. The Ok is for a box that
  // comes up once the cancel button has been pressed in the middle of it.
  app.world.Dialogs().Answer({DialogAnswer::Yes, DialogAnswer::Ok});
  const std::string held = InstallDir(app) + "lib\\grid.dcu";
  bool cancelled = false;
  app.world.Desktop().on_process_messages = [&] {
    // The click below runs the message loop again and can lead back into this function. The flag
    // is set before it, so the cancel is pressed once and does not repeat itself.
    if (cancelled) return;
    cancelled = true;
    // Another program opens the file just written: the rollback cannot delete it.
    app.world.Lock(held);
    app.Dispatch([&] { wizard.btnCancel.Click(); });
  };

  app.Dispatch([&] { wizard.btn_next.Click(); });

  ASSERT_EQ(app.events.size(), 4u);
  const std::string& message = app.events[3];
  // Compared up to the colon after the path, as the reason behind it comes from the system.
  EXPECT_EQ(message.rfind(Box(DialogKind::Plain,
                              std::string(app::kCancelledPartlyUndone) + "\r\n" + held + ": "),
                          0),
            0u)
      << message;
  // The message for a clean cancel says that the files are gone. It must not appear when one of
  // them is still there.
  EXPECT_EQ(message.find("have been removed"), std::string::npos) << message;
  EXPECT_FALSE(
      app.world.Registry().KeyExists(RootKey::CurrentUser, app::ProgramsEntryKey(EntryOf(app))));
}

// ---- The uninstallation's typed outcome ------------------------------------------

// The exit code and its meaning follow from how the uninstall ended; a file
// kept because it was changed is no failure, anything else that stayed is.
TEST(Uninstallation, TheExitCodeFollowsTheOutcome) {
  using namespace app::uninstall_outcome;
  // Builds the outcome of an uninstall that went through but left one file. Only the reason varies
  // between the cases, so a difference in the code can come from nothing else.
  const auto removed_leaving = [](archive::StayedItem::Reason reason) {
    Removed removed;
    removed.report.stayed.push_back({"C:\\KVL\\grid.dcu", reason, "why"});
    return removed;
  };
  // Two outcomes share code 1, and a removal gives 0 or 4 depending on why something stayed: a
  // changed file leaves it at 0, a file that cannot be deleted makes it 4.
  const struct {
    const char* name;
    app::UninstallationOutcome outcome;
    int code;
    std::string meaning;
  } cases[] = {
      {"not run", NotRun{}, 1, "no installation record, or a damaged one: nothing removed"},
      {"nothing to remove", NothingToRemove{"no record"}, 1,
       "no installation record, or a damaged one: nothing removed"},
      {"an IDE is running", IdeRunning{}, 6, "an IDE window is open: nothing removed"},
      {"not confirmed", NotConfirmed{}, 2, "not confirmed: nothing removed"},
      {"removed", Removed{}, 0, "uninstalled"},
      {"removed, a changed file kept",
       removed_leaving(archive::StayedItem::Reason::ChangedSinceInstallation), 0, "uninstalled"},
      {"removed, a file held open", removed_leaving(archive::StayedItem::Reason::CannotDelete), 4,
       "uninstalled, but something could not be removed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(app::ExitCodeOf(c.outcome), c.code);
    // The meaning is looked up from the code alone, so outcomes with the same code have to be
    // content with the same sentence.
    EXPECT_EQ(app::UninstallExitCodeMeaning(c.code), c.meaning);
  }
}

// Remove wants something to report its progress to. This takes the positions and drops them, so
// the steps can run without a form.
struct NoProgress : archive::ProgressSink {
  void SetPosition(int) override {}
};

// The steps as the uninstall mode takes them, without a box: what they found
// and how the uninstall ended, then a second one that finds nothing.
TEST(Uninstallation, StepsEndInATypedOutcome) {
  Installed installed;
  AppWorld& app = installed.app;
  const std::string dir = InstallDir(app);
  app.environment.SetProgramPath(dir + app::kUninstallerFileName);
  // The "x" takes the place of the program's name, which the parser expects as the first word.
  const app::CommandLineSettings settings = app::ParseCommandLine("x /UNINSTALL").settings;
  {
    // The block ends the first uninstallation before the second one asks for the run lock further
    // down. The steps inside follow the order of the real mode: lock, recover, find, remove.
    app::Uninstallation uninstallation(app.services, settings);
    EXPECT_EQ(uninstallation.Directory(), dir);
    ASSERT_TRUE(uninstallation.HoldRunLock());
    // No interrupted run was waiting, so there is nothing to tell. This step comes before Find
    // because a recovery can put the record back that Find reads.
    EXPECT_EQ(uninstallation.RecoverInterruptedRun(), std::nullopt);
    ASSERT_TRUE(uninstallation.Find());
    EXPECT_EQ(uninstallation.Title(), kDisplayName);
    NoProgress progress;
    const auto* removed =
        std::get_if<app::uninstall_outcome::Removed>(&uninstallation.Remove(progress));
    ASSERT_NE(removed, nullptr);
    ASSERT_EQ(removed->installations.size(), 1u);
    EXPECT_EQ(removed->installations[0].ide, "delphi5");
    EXPECT_FALSE(removed->installations_remain);
    // The program path is the copy in the install directory, so its removal could only be arranged
    // for after the exit. That is still a complete report and gives the code for success.
    EXPECT_EQ(removed->copy_removal, platform::RemovalArranged::AfterExit);
    EXPECT_TRUE(removed->report.Complete()) << archive::DescribeStayed(removed->report);
    EXPECT_EQ(uninstallation.ExitCode(), app::kExitUninstalled);
  }
  EXPECT_EQ(IdeKeys(app), installed.before);

  app::Uninstallation again(app.services, settings);
  ASSERT_TRUE(again.HoldRunLock());
  // The record went with the first uninstall. A failed Find already settles the outcome, with its
  // message and exit code, and Remove is not called after it.
  EXPECT_FALSE(again.Find());
  const auto* nothing = std::get_if<app::uninstall_outcome::NothingToRemove>(&again.Outcome());
  ASSERT_NE(nothing, nullptr);
  EXPECT_EQ(nothing->message, app::NoRecordMessage(dir));
  EXPECT_EQ(again.ExitCode(), app::kExitNothingUninstalled);
}

}  // namespace

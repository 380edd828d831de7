// Taking an installation out again, on the program's side: its entry in the
// installed-programs list and its program copy, the uninstall mode (/UNINSTALL)
// from the confirmation to the final message, the wizard's question about an
// earlier installation, and what the wizard says after a cancel that could not
// undo everything.
#include <gtest/gtest.h>

#include <map>

#include "app/InstWizardForm.h"
#include "app/command_line.h"
#include "app/program.h"
#include "app/programs_entry.h"
#include "app/undo_messages.h"
#include "app/uninstall_mode.h"
#include "archive/data_file.h"
#include "archive/install_record.h"
#include "ide/detection.h"
#include "ide/registry_updates.h"
#include "lh5/lh5.h"
#include "platform/inproc/recorded_program_removal.h"
#include "tests/app/app_world.h"

namespace {

using app::Tfrm_wizard;
using app_test::AppWorld;
using app_test::Box;
using platform::DialogAnswer;
using platform::DialogKind;
using platform::RootKey;

const std::string kKnownPackages = ide::KnownPackagesKey("delphi", "5");
const std::string kLibrary = ide::LibraryKey("delphi", "5");
const std::string kTitle = "KVL Grid Pack";

lh5::Bytes BytesOf(const std::string& text) { return lh5::Bytes(text.begin(), text.end()); }

// A library for Delphi 5: files in the install directory, one in the system
// directory that is entered as a package, and a search-path entry.
void ShipDataFile(AppWorld& app) {
  const std::vector<archive::DataFileEntry> entries{
      {"[common_files]\\[installpath]\\lib\\grid.dcu", lh5::Encode(BytesOf("grid unit"))},
      {"[common_files]\\[installpath]\\readme.txt", lh5::Encode(BytesOf("read me"))},
      {"[common_delphi_files]\\[window_sys]\\kvlgrid50.bpl", lh5::Encode(BytesOf("package"))},
      {"[common_files]\\[installpath]\\lib\\searchpathadd", lh5::Encode(BytesOf(""))},
  };
  app.world.Files().WriteFile(app.world.Path("Setup\\kvl.dat"), archive::BuildDataFile(entries));
}

std::string InstallDir(AppWorld& app) { return app.world.Path("Components\\KVL\\GridPack\\"); }
std::string Package(AppWorld& app) { return app.world.Path("WINDOWS\\SYSTEM") + "\\kvlgrid50.bpl"; }

// The IDE's keys that an installation touches, and the installed-programs
// list: name and text of every value.
std::map<std::string, std::string> IdeKeys(AppWorld& app) {
  std::map<std::string, std::string> values;
  platform::Registry& registry = app.world.Registry();
  for (const std::string& key : {kKnownPackages, kLibrary}) {
    for (const std::string& name : registry.ValueNames(RootKey::CurrentUser, key)) {
      values[key + "|" + name] = registry.ReadValue(RootKey::CurrentUser, key, name).text;
    }
  }
  values["programs entry"] =
      registry.KeyExists(RootKey::CurrentUser, app::ProgramsEntryKey(InstallDir(app))) ? "yes"
                                                                                       : "no";
  return values;
}

// The wizard from its creation to the product page, the install directory
// typed (and created when `create` is set: the first installation).
Tfrm_wizard& ReachProductPage(AppWorld& app, bool create = true) {
  app.backdrop.reset();
  app.wizard.reset();
  app.Create();
  Tfrm_wizard& wizard = *app.wizard;
  wizard.cb_agree.Click();
  wizard.btn_next.Click();
  wizard.de_install_dir.SetText(InstallDir(app));
  if (create) app.world.Dialogs().Answer(DialogAnswer::Ok);
  wizard.btn_next.Click();
  return wizard;
}

// A whole installation with the package entered.
void Install(AppWorld& app) {
  Tfrm_wizard& wizard = ReachProductPage(app);
  app.world.Dialogs().Answer(DialogAnswer::Yes);
  app.Dispatch([&] { wizard.btn_next.Click(); });
  ASSERT_TRUE(app.world.Files().FileExists(InstallDir(app) + "inst.rec"));
  app.events.clear();
}

// An installed library, ready for the uninstall mode.
struct Installed {
  explicit Installed(const app_test::Shipment& shipment = {}) : app(shipment) {
    app.InstallDelphi5();
    app.world.MakeDirectories("Components\\KVL");
    ShipDataFile(app);
    before = IdeKeys(app);
    Install(app);
    app.services.program_removal = &removal;
  }

  // /UNINSTALL as the installed-programs entry starts it: the program copy
  // in the install directory.
  int Uninstall(const std::string& extra_switches = "") {
    app.environment.SetProgramPath(InstallDir(app) + app::kUninstallerFileName);
    const app::ParsedCommandLine parsed =
        app::ParseCommandLine("\"kvluninst.exe\" /UNINSTALL " + extra_switches);
    EXPECT_EQ(parsed.error, "");
    app::DiagnosticLog log;
    return app::RunUninstallMode(&app.backend, app.services, parsed.settings, app.world.Dialogs(),
                                 log);
  }

  AppWorld app;
  platform::RecordedProgramRemoval removal;
  std::map<std::string, std::string> before;
};

// ---- The installed-programs entry ---------------------------------------------

TEST(ProgramsEntry, AfterAnInstallationNamesTheProgramCopyInTheInstallDirectory) {
  Installed installed;
  AppWorld& app = installed.app;
  const std::string dir = InstallDir(app);
  const std::string key = app::ProgramsEntryKey(dir);
  platform::Registry& registry = app.world.Registry();

  EXPECT_EQ(app.world.ReadText(dir + "kvluninst.exe"), app_test::kProgramBytes);
  const struct {
    const char* name;
    std::string text;
  } texts[] = {
      {"DisplayName", kTitle},
      {"UninstallString", "\"" + dir + "kvluninst.exe\" /UNINSTALL"},
      {"InstallLocation", dir},
      {"DisplayIcon", dir + "kvluninst.exe,0"},
  };
  for (const auto& t : texts) {
    EXPECT_EQ(registry.ReadValue(RootKey::CurrentUser, key, t.name).text, t.text) << t.name;
  }
  EXPECT_EQ(registry.ReadDword(RootKey::CurrentUser, key, "NoModify"), 1u);
  EXPECT_EQ(registry.ReadDword(RootKey::CurrentUser, key, "NoRepair"), 1u);
  // 9 + 7 + 7 bytes of library and 11 of program: one kilobyte, rounded up.
  EXPECT_EQ(registry.ReadDword(RootKey::CurrentUser, key, "EstimatedSize"), 1u);
  // No Publisher setting: no Publisher value.
  EXPECT_EQ(registry.ReadValue(RootKey::CurrentUser, key, "Publisher").kind,
            platform::RegistryValue::Kind::Missing);
  EXPECT_EQ(app::ProgramsEntryName(registry, dir), kTitle);
}

TEST(ProgramsEntry, TheKeyFollowsTheDirectoryWhateverItsLetterCaseOrTrailingBackslash) {
  const std::string key = app::ProgramsEntryKey("C:\\Components\\GridPack\\");
  EXPECT_EQ(key.rfind(std::string(app::kProgramsListKey) + "\\KVL Installer ", 0), 0u) << key;
  EXPECT_EQ(app::ProgramsEntryKey("c:\\COMPONENTS\\gridpack\\"), key);
  EXPECT_EQ(app::ProgramsEntryKey("C:\\Components\\GridPack"), key);
  EXPECT_NE(app::ProgramsEntryKey("C:\\Components\\GridPack2\\"), key);
  EXPECT_NE(app::ProgramsEntryKey("D:\\Components\\GridPack\\"), key);
}

TEST(ProgramsEntry, EstimatedSizeIsInKilobytesRoundedUpAndPublisherWhenKnown) {
  const struct {
    std::uint64_t bytes;
    std::uint32_t kilobytes;
  } sizes[] = {
      {0, 0}, {1, 1}, {1024, 1}, {1025, 2}, {10 * 1024 * 1024, 10240}, {1ULL << 42, 0xFFFFFFFFu}};
  for (const auto& size : sizes) {
    TestWorld world;
    app::WriteProgramsEntry(world.Registry(), {kTitle, "C:\\Lib\\", "KVL Software", size.bytes});
    const std::string key = app::ProgramsEntryKey("C:\\Lib\\");
    EXPECT_EQ(world.Registry().ReadDword(RootKey::CurrentUser, key, "EstimatedSize"),
              size.kilobytes)
        << size.bytes;
    EXPECT_EQ(world.Registry().ReadValue(RootKey::CurrentUser, key, "Publisher").text,
              "KVL Software");
  }
}

TEST(ProgramsEntry, RemovalTakesOnlyItsOwnKeyAndIsDoneWhenThereIsNone) {
  TestWorld world;
  platform::Registry& registry = world.Registry();
  world.SeedString(RootKey::CurrentUser, std::string(app::kProgramsListKey) + "\\Other",
                   "DisplayName", "Another program");
  app::WriteProgramsEntry(registry, {kTitle, "C:\\Lib\\", "", 10});
  app::WriteProgramsEntry(registry, {"Second copy", "C:\\Lib2\\", "", 10});

  EXPECT_TRUE(app::RemoveProgramsEntry(registry, "C:\\Lib\\"));
  EXPECT_FALSE(registry.KeyExists(RootKey::CurrentUser, app::ProgramsEntryKey("C:\\Lib\\")));
  EXPECT_EQ(app::ProgramsEntryName(registry, "C:\\Lib\\"), std::nullopt);
  EXPECT_EQ(app::ProgramsEntryName(registry, "C:\\Lib2\\"), "Second copy");
  EXPECT_TRUE(
      registry.KeyExists(RootKey::CurrentUser, std::string(app::kProgramsListKey) + "\\Other"));
  EXPECT_TRUE(app::RemoveProgramsEntry(registry, "C:\\Lib\\"));
}

TEST(ProgramsEntry, AProgramThatCannotBeCopiedIsSaidAfterTheInstallationWithoutUndoingIt) {
  app_test::Shipment shipment;
  shipment.program_file = false;
  AppWorld app(shipment);
  app.InstallDelphi5();
  app.world.MakeDirectories("Components\\KVL");
  ShipDataFile(app);
  Tfrm_wizard& wizard = ReachProductPage(app);
  app.events.clear();
  app.world.Dialogs().Answer(DialogAnswer::Yes);

  app.Dispatch([&] { wizard.btn_next.Click(); });

  ASSERT_EQ(app.events.size(), 3u);
  EXPECT_EQ(app.events[2], Box(DialogKind::Plain, app::messages::kInstalled));
  EXPECT_EQ(app.events[1].rfind(Box(DialogKind::Error,
                                    "The library was installed, but it cannot be entered in the "
                                    "list of installed programs"),
                                0),
            0u)
      << app.events[1];
  EXPECT_EQ(app.world.ReadText(InstallDir(app) + "readme.txt"), "read me");
  EXPECT_FALSE(
      app.world.Registry().KeyExists(RootKey::CurrentUser, app::ProgramsEntryKey(InstallDir(app))));
}

// ---- The uninstall mode ---------------------------------------------------------

TEST(UninstallMode, TakesTheInstallationOutAndLeavesTheIdeKeysAsBefore) {
  Installed installed;
  AppWorld& app = installed.app;
  const std::string dir = InstallDir(app);
  ASSERT_NE(IdeKeys(app), installed.before);
  app.world.Dialogs().Answer(DialogAnswer::Yes);

  EXPECT_EQ(installed.Uninstall(), 0);

  EXPECT_EQ(app.events,
            (std::vector<std::string>{
                Box(DialogKind::Confirm, app::uninstall_messages::kConfirm), "show frmUninstall",
                Box(DialogKind::Information,
                    kTitle + " has been removed.\r\n\r\nRemoved: 6 files and folders, and the "
                             "library's entries in the IDE's settings."),
                "close frmUninstall"}));
  EXPECT_EQ(IdeKeys(app), installed.before);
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
  installed.removal.ProgramEnded(app.world.Files());
  EXPECT_FALSE(app.world.Files().DirectoryExists(dir));
  EXPECT_TRUE(app.world.Files().DirectoryExists(app.world.Path("Components\\KVL")));
}

TEST(UninstallMode, StartedFromElsewhereWithDirRemovesTheProgramCopyAndTheFolderItself) {
  Installed installed;
  AppWorld& app = installed.app;
  app::CommandLineSettings settings;
  settings.uninstall = true;
  settings.install_dir = InstallDir(app);
  app::DiagnosticLog log;
  app.world.Dialogs().Answer(DialogAnswer::Yes);

  EXPECT_EQ(app::RunUninstallMode(nullptr, app.services, settings, app.world.Dialogs(), log), 0);

  EXPECT_TRUE(installed.removal.requests.empty());
  EXPECT_FALSE(app.world.Files().DirectoryExists(InstallDir(app)));
  EXPECT_EQ(IdeKeys(app), installed.before);
}

TEST(UninstallMode, AMissingOrDamagedRecordRemovesNothing) {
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
    const std::map<std::string, std::string> keys = IdeKeys(app);

    EXPECT_EQ(installed.Uninstall(), 1) << c.name;

    ASSERT_EQ(app.events.size(), 1u) << c.name;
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
    app.world.Dialogs().Answer(c.answer);
    const std::map<std::string, std::string> keys = IdeKeys(app);

    EXPECT_EQ(installed.Uninstall(c.switches), c.exit_code) << c.name;

    ASSERT_GE(app.events.size(), c.first_events.size()) << c.name;
    EXPECT_EQ(
        std::vector<std::string>(app.events.begin(), app.events.begin() + c.first_events.size()),
        c.first_events)
        << c.name;
    const bool removed = c.exit_code == 0;
    EXPECT_EQ(app.world.Files().FileExists(InstallDir(app) + "readme.txt"), !removed) << c.name;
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
  app.world.WriteText(readme, "my own notes, longer than before");
  app.world.Dialogs().Answer(DialogAnswer::Yes);

  EXPECT_EQ(installed.Uninstall(), 0);

  ASSERT_EQ(app.events.size(), 4u);
  EXPECT_EQ(app.events[2],
            Box(DialogKind::Information,
                kTitle +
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
  app.world.Lock(Package(app));
  installed.removal.answer = platform::RemovalArranged::NotArranged;
  app.world.Dialogs().Answer(DialogAnswer::Yes);

  EXPECT_EQ(installed.Uninstall(), 4);

  ASSERT_EQ(app.events.size(), 4u);
  const std::string& summary = app.events[2];
  EXPECT_NE(summary.find(", except for what is listed below."), std::string::npos) << summary;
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

  EXPECT_EQ(app::RunProgram(command, app::ParseCommandLine(command), nullptr, app.services), 0);

  EXPECT_TRUE(app.events.empty()) << app.events.front();
  EXPECT_EQ(IdeKeys(app), installed.before);
  EXPECT_FALSE(app.world.Files().FileExists(InstallDir(app) + "readme.txt"));
  EXPECT_EQ(installed.removal.requests.size(), 1u);
}

// ---- An earlier installation in the install directory ---------------------------

TEST(Upgrade, TheQuestionComesOnlyForADirectoryWithAUsableRecord) {
  const struct {
    const char* name;
    const char* record;  // null: none
    bool asked;
  } cases[] = {
      {"no record", nullptr, false},
      {"damaged record", "not a record", false},
      {"earlier installation", "", true},  // "": the installation's own record
  };
  for (const auto& c : cases) {
    Installed installed;
    AppWorld& app = installed.app;
    const std::string record = InstallDir(app) + archive::kInstallRecordFileName;
    if (!c.record) app.world.Files().DeleteFile(record);
    if (c.record && *c.record) app.world.WriteText(record, c.record);

    ReachProductPage(app, /*create=*/false);

    const std::string question = Box(DialogKind::Confirm, app::messages::kRemoveEarlier);
    EXPECT_EQ(std::count(app.events.begin(), app.events.end(), question), c.asked ? 1 : 0)
        << c.name;
    EXPECT_EQ(app.wizard->PageIndex(), 2) << c.name;
  }
}

TEST(Upgrade, YesRemovesTheEarlierInstallationFirstNoInstallsOverIt) {
  for (const bool remove : {true, false}) {
    Installed installed;
    AppWorld& app = installed.app;
    const std::string dir = InstallDir(app);
    app.world.Dialogs().Answer(remove ? DialogAnswer::Yes : DialogAnswer::No);
    Tfrm_wizard& wizard = ReachProductPage(app, /*create=*/false);
    EXPECT_EQ(wizard.RemoveEarlier(), remove);
    app.events.clear();
    app.world.Dialogs().Answer(DialogAnswer::Yes);

    app.Dispatch([&] { wizard.btn_next.Click(); });

    EXPECT_EQ(app.events,
              (std::vector<std::string>{Box(DialogKind::Confirm, app::messages::kRegisterPackages),
                                        Box(DialogKind::Plain, app::messages::kInstalled)}))
        << remove;
    // Removed first, the installation makes its folders anew; installed over
    // the earlier one, it finds them in place.
    std::size_t directories = 0;
    for (const archive::LogEntry& entry : wizard.InstallLog().Entries()) {
      if (std::holds_alternative<archive::DirectoryCreated>(entry)) ++directories;
    }
    EXPECT_EQ(directories > 0, remove) << remove;
    EXPECT_EQ(app.world.ReadText(dir + "lib\\grid.dcu"), "grid unit");
    EXPECT_EQ(app.world.ReadText(dir + "kvluninst.exe"), app_test::kProgramBytes);
    EXPECT_EQ(app::ProgramsEntryName(app.world.Registry(), dir), kTitle);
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

// ---- After a cancel ------------------------------------------------------------

TEST(CancelMessage, NamesWhatTheRollbackCouldNotUndo) {
  AppWorld app;
  app.InstallDelphi5();
  app.world.MakeDirectories("Components\\KVL");
  ShipDataFile(app);
  Tfrm_wizard& wizard = ReachProductPage(app);
  app.events.clear();
  app.world.Dialogs().Answer({DialogAnswer::Yes, DialogAnswer::Ok});
  const std::string held = InstallDir(app) + "lib\\grid.dcu";
  bool cancelled = false;
  app.world.Desktop().on_process_messages = [&] {
    if (cancelled) return;
    cancelled = true;
    // Another program opens the file just written: the rollback cannot delete it.
    app.world.Lock(held);
    app.Dispatch([&] { wizard.btnCancel.Click(); });
  };

  app.Dispatch([&] { wizard.btn_next.Click(); });

  ASSERT_EQ(app.events.size(), 4u);
  const std::string& message = app.events[3];
  EXPECT_EQ(message.rfind(Box(DialogKind::Plain,
                              std::string(app::kCancelledPartlyUndone) + "\r\n" + held + ": "),
                          0),
            0u)
      << message;
  EXPECT_EQ(message.find("have been removed"), std::string::npos) << message;
  EXPECT_FALSE(
      app.world.Registry().KeyExists(RootKey::CurrentUser, app::ProgramsEntryKey(InstallDir(app))));
}

}  // namespace

// Runs with switches through the whole program (RunProgram): /VERYSILENT with
// no window at all, /SILENT with the wizard driving itself inside its modal
// display, a worked wizard with /LOG, and the exit code and diagnostic log of
// each; then the boxes' default answers and the log file itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include "app/box_answers.h"
#include "app/diagnostic_log.h"
#include "app/exit_codes.h"
#include "app/program.h"
#include "app/undo_messages.h"
#include "app/uninstall_mode.h"
#include "archive/checksums.h"
#include "archive/crc32.h"
#include "archive/data_file.h"
#include "archive/journal.h"
#include "archive/runs_in_progress.h"
#include "ide/detection.h"
#include "ide/registry_updates.h"
#include "lh5/lh5.h"
#include "platform/inproc/reg_file.h"
#include "tests/app/app_world.h"
#include "tests/common/case_names.h"

namespace {

using app_test::AppWorld;
using platform::DialogAnswer;
using platform::DialogButtons;
using platform::DialogKind;

lh5::Bytes BytesOf(const std::string& text) { return lh5::Bytes(text.begin(), text.end()); }

// Files for every IDE, a Delphi package, a search-path line and a demo for
// Delphi 6 only.
std::vector<archive::DataFileEntry> SampleEntries() {
  return {
      {"[common_files]\\[installpath]\\lib\\grid.dcu", lh5::Encode(BytesOf("grid unit"))},
      {"[common_delphi_files]\\[window_sys]\\kvlgrid50.bpl", lh5::Encode(BytesOf("package"))},
      {"[common_files]\\[installpath]\\lib\\searchpathadd", lh5::Encode(BytesOf(""))},
      {"[demo_delphi_6]\\[installpath]\\demo\\demo6.pas", lh5::Encode(BytesOf("demo 6"))},
      {"[common_files]\\[installpath]\\help\\grid.hlp", lh5::Encode(BytesOf("help"))},
  };
}

// A run of the whole program in the in-process world.
class Unattended {
 public:
  Unattended() {
    app.environment.SetTempDirectory(app.world.Path("TEMP"));
    app.world.MakeDirectories("TEMP");
    app.world.MakeDirectories("Components\\KVL");
    ShipData(archive::BuildDataFile(SampleEntries()));
  }

  void ShipData(const std::vector<std::uint8_t>& data) {
    app.world.Files().WriteFile(app.world.Path("Setup\\kvl.dat"), data);
  }

  // Replaces "<root>" in the arguments by the world's root folder, in quotes
  // (a scratch folder may hold blanks; quotes may stand inside an argument).
  int Run(const std::string& arguments, bool windows = false) {
    std::string expanded = arguments;
    const std::string root = "\"" + app.world.Root() + "\"";
    for (std::size_t at = expanded.find("<root>"); at != std::string::npos;
         at = expanded.find("<root>", at + root.size())) {
      expanded.replace(at, 6, root);
    }
    command_line = "\"" + app.world.Path("Setup\\kvlsetup.exe") + "\" " + expanded;
    const app::ParsedCommandLine parsed = app::ParseCommandLine(command_line);
    EXPECT_EQ(app::ShowsWindows(parsed), windows) << arguments;
    return app::RunProgram(command_line, parsed, windows ? &app.backend : nullptr, app.services);
  }

  std::string Install() const { return app.world.Path("Components\\KVL\\GridPack\\"); }
  std::string LogPath() const { return app.world.Path("kvl.log"); }

  // The diagnostic log's lines; the file must be CR LF text throughout.
  std::vector<std::string> LogLines() {
    const std::string text = app.world.ReadText(LogPath());
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find("\r\n", start);
      EXPECT_NE(end, std::string::npos) << "the log's last line has no CR LF";
      if (end == std::string::npos) break;
      lines.push_back(text.substr(start, end - start));
      EXPECT_EQ(lines.back().find_first_of("\r\n"), std::string::npos) << lines.back();
      start = end + 2;
    }
    return lines;
  }

  bool LogHas(const std::string& line) {
    const std::vector<std::string> lines = LogLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  bool LogMentions(const std::string& text) {
    return app.world.ReadText(LogPath()).find(text) != std::string::npos;
  }

  std::string KnownPackage() {
    const platform::RegistryValue value = app.world.Registry().ReadValue(
        platform::RootKey::CurrentUser, ide::KnownPackagesKey("delphi", "5"),
        app.world.Path("WINDOWS\\SYSTEM") + "\\kvlgrid50.bpl");
    return value.IsText() ? value.text : "<none>";
  }

  AppWorld app;
  std::string command_line;
};

const char* const kFullRun =
    "/VERYSILENT /ACCEPTLICENSE /DIR=<root>Components\\KVL\\GridPack /IDE=delphi5 "
    "/PACKAGES=yes /LOG=<root>kvl.log";

TEST(VerySilent, InstallsWithoutAnyWindowOrBoxAndLogsEveryChange) {
  Unattended run;
  run.app.InstallDelphi5();

  EXPECT_EQ(run.Run(kFullRun), app::kExitInstalled);

  EXPECT_TRUE(run.app.events.empty()) << run.app.events.front();
  EXPECT_TRUE(run.app.world.Dialogs().Transcript().empty())
      << run.app.world.Dialogs().FormatTranscript();
  const std::string install = run.Install();
  EXPECT_EQ(run.app.world.ReadText(install + "lib\\grid.dcu"), "grid unit");
  EXPECT_EQ(run.app.world.ReadText(install + "help\\grid.hlp"), "help");
  EXPECT_FALSE(run.app.world.Files().FileExists(install + "demo\\demo6.pas"));
  EXPECT_TRUE(run.app.world.Files().FileExists(install + "inst.log"));
  EXPECT_EQ(run.KnownPackage(), "KVL Grid Pack");

  const std::string package = run.app.world.Path("WINDOWS\\SYSTEM") + "\\kvlgrid50.bpl";
  const std::vector<std::string> expected_lines = {
      std::string("KVL Installer 1.0.0.0"),
      "Command line: " + run.command_line,
      std::string("display: very silent"),
      std::string("IDE delphi5: detected, root directory "
                  "\"C:\\Program Files\\Borland\\Delphi5\""),
      std::string("IDE delphi6: not detected"),
      "Install directory: " + install,
      std::string("Target IDE: product \"delphi\", version \"5\", root directory "
                  "\"C:\\Program Files\\Borland\\Delphi5\""),
      std::string("Box (question): \"Create new directory?\" -> OK (not shown, default answer)"),
      std::string("Box (question): \"Do you want me to try to install the package into the "
                  "IDE?\" -> Yes (answered by /PACKAGES)"),
      "Directory made: " + install + " (the install directory)",
      "Directory made: " + install + "lib\\",
      "File written: " + install + "lib\\grid.dcu",
      "File written: " + package,
      "Registry value set: HKEY_CURRENT_USER\\Software\\Borland\\delphi\\5.0\\Known "
      "packages: \"" +
          package + "\" = \"KVL Grid Pack\"",
      std::string("Box (message): \"The software has been installed! Thank you!\" -> OK "
                  "(not shown)"),
      std::string("Exit code: 0 (installed)"),
  };
  for (const std::string& line : expected_lines) {
    EXPECT_TRUE(run.LogHas(line)) << line << "\n" << run.app.world.ReadText(run.LogPath());
  }
  EXPECT_TRUE(run.LogHas(
      "Registry value changed: HKEY_CURRENT_USER\\Software\\Borland\\Delphi\\5.0\\Library: "
      "\"Search Path\" = \"$(DELPHI)\\Lib;" +
      install + "lib\" (was \"$(DELPHI)\\Lib\")"));
  EXPECT_FALSE(run.LogMentions("rollback"));
  // No window to keep responsive: pending messages are handled after each
  // entry, without the wizard's pause.
  EXPECT_GT(run.app.world.Desktop().ProcessMessagesCalls(), 0);
  EXPECT_TRUE(run.app.world.Desktop().Waits().empty());
}

// Runs that stop: the exit code, a line the log must hold, and whether the
// machine was left as it was (no install directory, no package entered).
struct StopCase {
  const char* name;
  std::function<void(Unattended&)> arrange;
  const char* arguments;
  int exit_code;
  const char* log_line;
  bool changes_nothing;

  friend void PrintTo(const StopCase& c, std::ostream* out) {
    *out << c.name << " (exit code " << c.exit_code << ")";
  }
};

class VerySilentStops : public testing::TestWithParam<StopCase> {};

TEST_P(VerySilentStops, WithTheirExitCodeAndReason) {
  const StopCase& c = GetParam();
  Unattended run;
  c.arrange(run);

  EXPECT_EQ(run.Run(c.arguments), c.exit_code);

  EXPECT_TRUE(run.app.world.Dialogs().Transcript().empty())
      << run.app.world.Dialogs().FormatTranscript();
  EXPECT_TRUE(run.LogMentions(c.log_line)) << run.app.world.ReadText(run.LogPath());
  const bool uninstall = std::string(c.arguments).find("/UNINSTALL") != std::string::npos;
  EXPECT_TRUE(run.LogHas(
      "Exit code: " + std::to_string(c.exit_code) + " (" +
      (uninstall ? app::UninstallExitCodeMeaning(c.exit_code) : app::ExitCodeMeaning(c.exit_code)) +
      ")"));
  if (c.changes_nothing) {
    EXPECT_FALSE(run.app.world.Files().DirectoryExists(run.Install()));
    EXPECT_EQ(run.KnownPackage(), "<none>");
    // A studio's own key holds nothing more than its first start left there.
    const std::string studio = "\\Software\\Embarcadero\\BDS\\23.0";
    EXPECT_TRUE(
        run.app.world.Registry().SubKeyNames(platform::RootKey::CurrentUser, studio).empty());
    EXPECT_TRUE(
        run.app.world.Registry().ValueNames(platform::RootKey::CurrentUser, studio).empty());
    if (!run.app.world.Registry().KeyExists(platform::RootKey::CurrentUser, studio)) {
      EXPECT_FALSE(run.app.world.Registry().KeyExists(platform::RootKey::CurrentUser,
                                                      "\\Software\\Embarcadero"));
    }
  }
}

void WithDelphi5(Unattended& run) { run.app.InstallDelphi5(); }
void WithStudioNeverStarted(Unattended& run) {
  run.app.InstallStudio("12", "Studio23", /*started=*/false);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VerySilentStops,
    testing::Values(
        StopCase{"no_accept_license", WithDelphi5,
                 "/VERYSILENT /DIR=<root>Components\\KVL\\GridPack /LOG=<root>kvl.log",
                 app::kExitStartupFailed, "needs /ACCEPTLICENSE", true},
        StopCase{"unknown_switch", WithDelphi5,
                 "/VERYSILENT /ACCEPTLICENSE /FOO /LOG=<root>kvl.log", app::kExitStartupFailed,
                 "Box (error): \"Unknown switch: /FOO\" -> OK (not shown)", true},
        StopCase{"unknown_switch_before_verysilent", WithDelphi5,
                 "/BAR=1 /VERYSILENT /LOG=<root>kvl.log", app::kExitStartupFailed,
                 "Unknown switch: /BAR", true},
        StopCase{"bad_packages_value", WithDelphi5,
                 "/VERYSILENT /ACCEPTLICENSE /PACKAGES=maybe /LOG=<root>kvl.log",
                 app::kExitStartupFailed, "Bad value for /PACKAGES: \"maybe\"", true},
        StopCase{"relative_directory", WithDelphi5,
                 "/VERYSILENT /ACCEPTLICENSE /DIR=GridPack /LOG=<root>kvl.log",
                 app::kExitStartupFailed, "the install directory is not usable: GridPack\\", true},
        // Missing levels are created, but not through a file in the way.
        StopCase{"directory_below_a_file",
                 [](Unattended& run) {
                   WithDelphi5(run);
                   run.app.world.WriteText(run.app.world.Path("No"), "a file");
                 },
                 "/VERYSILENT /ACCEPTLICENSE /DIR=<root>No\\Such\\GridPack /LOG=<root>kvl.log",
                 app::kExitStartupFailed, "Box (error): \"Invalid directory name!\"", true},
        StopCase{"nothing_detected", [](Unattended&) {},
                 "/VERYSILENT /ACCEPTLICENSE /DIR=<root>Components\\KVL\\GridPack "
                 "/LOG=<root>kvl.log",
                 app::kExitNoIde, "no IDE was detected", true},
        StopCase{"ide_not_detected", WithDelphi5,
                 "/VERYSILENT /ACCEPTLICENSE /DIR=<root>Components\\KVL\\GridPack /IDE=builder5 "
                 "/LOG=<root>kvl.log",
                 app::kExitNoIde, "/IDE=builder5: not detected on this machine", true},
        StopCase{"ide_window_open",
                 [](Unattended& run) {
                   run.app.InstallDelphi5();
                   run.app.world.Desktop().SetWindowTitles({"Program Manager", "Delphi 5"});
                 },
                 kFullRun, app::kExitIdeRunning, "an IDE window is open", true},
        StopCase{"data_file_missing",
                 [](Unattended& run) {
                   run.app.InstallDelphi5();
                   run.app.world.Files().DeleteFile(run.app.world.Path("Setup\\kvl.dat"));
                 },
                 kFullRun, app::kExitStartupFailed, "the data file is missing", true},
        StopCase{"licence_missing",
                 [](Unattended& run) {
                   run.app.InstallDelphi5();
                   run.app.world.Files().DeleteFile(run.app.world.Path("Setup\\license.rtf"));
                 },
                 kFullRun, app::kExitStartupFailed, "the licence file is missing", true},
        StopCase{"uninstall_without_record", WithDelphi5,
                 "/UNINSTALL /VERYSILENT /LOG=<root>kvl.log", app::kExitStartupFailed,
                 "Uninstall: stopped, nothing removed: There is no installation to remove in ",
                 true},
        StopCase{"help", WithDelphi5, "/VERYSILENT /? /LOG=<root>kvl.log", app::kExitInstalled,
                 "/PACKAGES=yes|no", true},
        // An IDE with no key of its own under HKEY_CURRENT_USER is never
        // written into: chosen by /IDE, preselected, or forced.
        StopCase{"ide_never_started", WithStudioNeverStarted,
                 "/VERYSILENT /ACCEPTLICENSE /DIR=<root>Components\\KVL\\GridPack /IDE=delphi12 "
                 "/LOG=<root>kvl.log",
                 app::kExitIdeNeverStarted,
                 "Stopped before the installation: delphi12 was never started under this account "
                 "(HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\23.0 does not exist): start it "
                 "once first",
                 true},
        StopCase{"preselected_ide_never_started", WithStudioNeverStarted,
                 "/VERYSILENT /ACCEPTLICENSE /DIR=<root>Components\\KVL\\GridPack "
                 "/LOG=<root>kvl.log",
                 app::kExitIdeNeverStarted, "delphi12 was never started under this account", true},
        StopCase{"forced_ide_never_started", WithDelphi5,
                 "/VERYSILENT /ACCEPTLICENSE /DIR=<root>Components\\KVL\\GridPack /IDE=delphi11 "
                 "/FORCE /LOG=<root>kvl.log",
                 app::kExitIdeNeverStarted, "delphi11 was never started under this account", true},
        StopCase{"public_documents_not_found",
                 [](Unattended& run) {
                   run.app.InstallStudio("12", "Studio23");
                   run.app.environment.SetPublicDocumentsDirectory("");
                 },
                 "/VERYSILENT /ACCEPTLICENSE /DIR=<root>Components\\KVL\\GridPack /IDE=delphi12 "
                 "/LOG=<root>kvl.log",
                 app::kExitNoPackageFolder,
                 "Stopped before the installation: delphi12's package folder cannot be found "
                 "([bpl_dir] \"\")",
                 true}),
    kvl_test::CaseName());

// A command line meant to run unattended never waits for someone: a fault in
// it ends the run with its exit code and the log's line, also with /SILENT
// and when the unattended switch itself is misspelt by one edit. Switches of
// other installers' scripts are taken and logged. A command line that is not
// unattended (two edits away) keeps its box.
TEST(UnattendedFaults, EndWithTheirExitCodeAndALogLineWithoutABox) {
  const struct {
    std::string arguments;
    int exit_code;
    bool windows;
    std::vector<std::string> log_lines;  // each is a whole line of the log
    std::size_t boxes_shown;
  } cases[] = {
      {"/VERYSLIENT /ACCEPTLICENSE /LOG=<root>kvl.log",
       app::kExitStartupFailed,
       false,
       {"Box (error): \"Unknown switch: /VERYSLIENT\" -> OK (not shown)",
        "misspelt, read as meant to report the fault without a box: /VERYSLIENT as /VERYSILENT",
        "display: very silent"},
       0},
      {"/LOG=<root>kvl.log /verysilnt",
       app::kExitStartupFailed,
       false,
       {"Box (error): \"Unknown switch: /verysilnt\" -> OK (not shown)"},
       0},
      {"/SILNET /ACCEPTLICENSE /LOG=<root>kvl.log",
       app::kExitStartupFailed,
       true,
       {"Box (error): \"Unknown switch: /SILNET\" -> OK (not shown in an unattended run)",
        "misspelt, read as meant to report the fault without a box: /SILNET as /SILENT"},
       0},
      {"/SUPPRESSMSGBOXEZ /LOG=<root>kvl.log",
       app::kExitStartupFailed,
       true,
       {"Box (error): \"Unknown switch: /SUPPRESSMSGBOXEZ\" -> OK (not shown)"},
       0},
      {"/SILENT /ACCEPTLICENSE /DIRR=<root>x /LOG=<root>kvl.log",
       app::kExitStartupFailed,
       true,
       {"Box (error): \"Unknown switch: /DIRR\" -> OK (not shown in an unattended run)"},
       0},
      {"/SILENT /ACCEPTLICENSE /PACKAGES=maybe /LOG=<root>kvl.log",
       app::kExitStartupFailed,
       true,
       {"Box (error): \"Bad value for /PACKAGES: \"maybe\" (yes or no).\" -> OK (not shown in an "
        "unattended run)"},
       0},
      {"/SILENT /LOG=<root>kvl.log",
       app::kExitStartupFailed,
       true,
       {"Exit code: 1 (bad command line, or start-up could not go on)"},
       0},
      {"/NORESTART " + std::string(kFullRun),
       app::kExitInstalled,
       false,
       {"switches of other installers, taken without effect: /NORESTART"},
       0},
      {std::string(kFullRun) + " /SP-",
       app::kExitInstalled,
       false,
       {"switches of other installers, taken without effect: /SP-"},
       0},
      {std::string(kFullRun) + " /noicons -norestart",
       app::kExitInstalled,
       false,
       {"switches of other installers, taken without effect: /NOICONS /NORESTART"},
       0},
      // Not unattended: the wizard's box stays.
      {"/VERYSLIENTT /LOG=<root>kvl.log",
       app::kExitStartupFailed,
       true,
       {"Box (error): \"Unknown switch: /VERYSLIENTT\" -> OK (shown)"},
       1},
      {"/FOO /LOG=<root>kvl.log",
       app::kExitStartupFailed,
       true,
       {"Box (error): \"Unknown switch: /FOO\" -> OK (shown)"},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    Unattended run;
    run.app.InstallDelphi5();

    EXPECT_EQ(run.Run(c.arguments, c.windows), c.exit_code);

    EXPECT_EQ(run.app.world.Dialogs().Transcript().size(), c.boxes_shown)
        << run.app.world.Dialogs().FormatTranscript();
    if (c.boxes_shown == 0) {
      EXPECT_TRUE(run.app.events.empty()) << run.app.events.front();
    }
    for (const std::string& line : c.log_lines) {
      EXPECT_TRUE(run.LogHas(line)) << line << "\n" << run.app.world.ReadText(run.LogPath());
    }
    EXPECT_TRUE(run.LogHas("Exit code: " + std::to_string(c.exit_code) + " (" +
                           app::ExitCodeMeaning(c.exit_code) + ")"));
  }
}

TEST(VerySilent, ADamagedEntryFailsRollsBackAndTheLogNamesTheEntryAndTheCause) {
  // The last entry (help\grid.hlp, listing line 5) is spoiled in two ways: its
  // block runs past the end of the file, or its stream's code table is bad.
  const std::vector<std::uint8_t> sound = archive::BuildDataFile(SampleEntries());
  const std::size_t last_block = sound.size() - SampleEntries()[4].stream.size();
  std::vector<std::uint8_t> bad_table = sound;
  for (std::size_t i = last_block + 4; i < last_block + 8; ++i) bad_table[i] = 0xFF;
  // Or its stream decodes well, to bytes other than its checksum was made of.
  std::vector<archive::DataFileEntry> lying = SampleEntries();
  lying[4].checksum = archive::Crc32Of(BytesOf("help"));
  lying[4].stream = lh5::Encode(BytesOf("hElp"));
  const std::string expected_crc = archive::ChecksumText(archive::Crc32Of(BytesOf("help")));
  const std::string found_crc = archive::ChecksumText(archive::Crc32Of(BytesOf("hElp")));
  const struct {
    const char* name;
    std::vector<std::uint8_t> data;
    const char* cause;
    std::string field3;  // of the failed entry's line, as the log shows it
    std::string damage;  // the log's line on a damaged entry, if any
  } cases[] = {
      {"block cut short", std::vector<std::uint8_t>(sound.begin(), sound.end() - 3),
       "Cause: listing line 5: entry block", "", ""},
      {"bad code table", bad_table, "Cause: listing line 5: bad ", "", ""},
      {"checksum does not match", archive::BuildDataFile(lying),
       "Cause: listing line 5: entry is damaged", "," + expected_crc,
       "Damaged data: listing line 5 \"" + std::to_string(lying[4].stream.size()) +
           ",[common_files]\\[installpath]\\help\\grid.hlp," + expected_crc +
           "\": checksum expected " + expected_crc + ", found " + found_crc},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Unattended run;
    run.app.InstallDelphi5();
    run.ShipData(c.data);

    EXPECT_EQ(run.Run(kFullRun), app::kExitInstallFailed);

    const std::string install = run.Install();
    EXPECT_FALSE(run.app.world.Files().FileExists(install + "lib\\grid.dcu"));
    EXPECT_FALSE(run.app.world.Files().FileExists(install + "inst.log"));
    EXPECT_TRUE(run.app.world.Dialogs().Transcript().empty());
    const std::vector<std::string> expected_lines = {
        std::string("The installation failed; rollback:"),
        "  file " + install + "lib\\grid.dcu: deleted",
        "  directory " + install + "lib\\: removed",
        "  registry HKEY_CURRENT_USER\\Software\\Borland\\delphi\\5.0\\Known packages \"" +
            run.app.world.Path("WINDOWS\\SYSTEM") + "\\kvlgrid50.bpl\": removed",
        "  registry HKEY_CURRENT_USER\\Software\\Borland\\Delphi\\5.0\\Library \"Search Path\": "
        "put back to \"$(DELPHI)\\Lib\"",
        std::string("Failed entry: listing line 5: ") +
            std::to_string(c.field3.empty() ? SampleEntries()[4].stream.size()
                                            : lying[4].stream.size()) +
            ",[common_files]\\[installpath]\\help\\grid.hlp" + c.field3,
        std::string("Box (failure): \"Archive file UnPack error.\" -> OK (not shown)"),
        std::string("Exit code: 4 (the installation failed and was rolled back)"),
    };
    for (const std::string& line : expected_lines) {
      EXPECT_TRUE(run.LogHas(line)) << line << "\n" << run.app.world.ReadText(run.LogPath());
    }
    EXPECT_TRUE(run.LogMentions(c.cause)) << run.app.world.ReadText(run.LogPath());
    if (!c.damage.empty()) {
      EXPECT_TRUE(run.LogHas(c.damage)) << c.damage << "\n"
                                        << run.app.world.ReadText(run.LogPath());
    } else {
      EXPECT_FALSE(run.LogMentions("Damaged data:")) << run.app.world.ReadText(run.LogPath());
    }
  }
}

TEST(VerySilent, ForceInstallsIntoAnIdeThatDetectionDidNotFind) {
  Unattended run;
  run.app.InstallDelphi5();

  EXPECT_EQ(run.Run("/VERYSILENT /ACCEPTLICENSE /DIR=<root>Components\\KVL\\GridPack "
                    "/IDE=delphi6 /FORCE /PACKAGES=no /LOG=<root>kvl.log"),
            app::kExitInstalled);

  EXPECT_EQ(run.app.world.ReadText(run.Install() + "demo\\demo6.pas"), "demo 6");
  EXPECT_EQ(run.KnownPackage(), "<none>");
  EXPECT_TRUE(run.LogHas("/IDE=delphi6: not detected; forced by /FORCE"));
  EXPECT_TRUE(run.LogHas("Packages entered into the IDE: no"));
}

TEST(VerySilent, DefaultsWithoutDirOrIdeOrLog) {
  Unattended run;
  run.app.InstallDelphi5();
  // The default install directory: the Windows directory's drive, the
  // install path (here the scratch folder's path below its drive) and the name.
  app_test::Shipment shipment;
  shipment.install_path = run.app.world.Root().substr(3) + "Components\\KVL";
  run.app.Ship(shipment);
  run.ShipData(archive::BuildDataFile(SampleEntries()));
  const std::string default_dir = run.Install();

  EXPECT_EQ(run.Run("/VERYSILENT /ACCEPTLICENSE"), app::kExitInstalled);

  EXPECT_EQ(run.app.world.ReadText(default_dir + "lib\\grid.dcu"), "grid unit");
  EXPECT_EQ(run.KnownPackage(), "KVL Grid Pack");  // /PACKAGES defaults to yes
  EXPECT_FALSE(run.app.world.Files().FileExists(run.LogPath()));
}

TEST(Log, DefaultLogGoesToTheTempFolderNamedByTheStartTime) {
  Unattended run;
  run.app.InstallDelphi5();
  run.app.environment.SetNow({2027, 3, 4, 5, 6, 7});

  EXPECT_EQ(run.Run("/VERYSILENT /LOG"), app::kExitStartupFailed);  // no /ACCEPTLICENSE

  const std::string log = run.app.world.Path("TEMP\\kvlsetup-20270304-050607.log");
  EXPECT_NE(run.app.world.ReadText(log).find("Started: 2027-03-04 05:06:07\r\n"),
            std::string::npos);
}

TEST(Log, ALogThatCannotBeWrittenStopsTheRunBeforeAnyChange) {
  Unattended run;
  run.app.InstallDelphi5();

  EXPECT_EQ(run.Run("/SUPPRESSMSGBOXES /LOG=<root>No\\Such\\Folder\\kvl.log", true),
            app::kExitStartupFailed);

  EXPECT_TRUE(run.app.events.empty());  // no window came up
  EXPECT_TRUE(run.app.world.Dialogs().Transcript().empty());
  EXPECT_FALSE(run.app.world.Files().DirectoryExists(run.Install()));
}

// /SILENT: the windows come up and the wizard drives itself inside its modal
// display, which the recording backend plays by ticking the form's timers.
void TickTimersWhileModal(Unattended& run) {
  run.app.backend.while_modal = [](ui::Form& form) {
    for (ui::Timer* timer : form.timers) timer->Tick();
  };
}

// Delphi 5, and a /SILENT wizard on which Cancel is clicked once while the
// installation runs.
void CancelWhileInstalling(Unattended& run) {
  run.app.InstallDelphi5();
  run.app.backend.while_modal = [&run](ui::Form& form) {
    auto& wizard = static_cast<app::Tfrm_wizard&>(form);
    auto clicked = std::make_shared<bool>(false);
    run.app.world.Desktop().on_process_messages = [&wizard, clicked] {
      if (*clicked) return;
      *clicked = true;
      wizard.btnCancel.Click();
    };
    for (ui::Timer* timer : form.timers) timer->Tick();
  };
}

TEST(Silent, ShowsTheWizardAsksOnlyWhatTheSwitchesLeaveOpenAndSkipsTheLastMessage) {
  Unattended run;
  run.app.InstallDelphi5();
  TickTimersWhileModal(run);
  run.app.world.Dialogs().Answer({DialogAnswer::Ok, DialogAnswer::No});  // create; no packages
  run.app.Ship(app_test::Shipment{true, /*info_file=*/true});
  run.ShipData(archive::BuildDataFile(SampleEntries()));

  EXPECT_EQ(run.Run("/SILENT /ACCEPTLICENSE /DIR=<root>Components\\KVL\\GridPack "
                    "/LOG=<root>kvl.log",
                    true),
            app::kExitInstalled);

  EXPECT_EQ(run.app.events,
            (std::vector<std::string>{
                "loop frmMain", "modal frm_wizard",
                app_test::Box(DialogKind::Confirm, app::messages::kCreateDirectory),
                app_test::Box(DialogKind::Confirm, app::messages::kRegisterPackages),
                "close frm_wizard", "close frmMain"}));
  EXPECT_EQ(run.app.world.ReadText(run.Install() + "lib\\grid.dcu"), "grid unit");
  EXPECT_EQ(run.KnownPackage(), "<none>");
  EXPECT_TRUE(
      run.LogHas("Box (message): \"The software has been installed! Thank you!\" -> OK "
                 "(not shown in a silent run)"));
  EXPECT_FALSE(run.app.world.Desktop().Waits().empty())
      << "the shown wizard keeps its pause after each entry";
}

TEST(Silent, ACancelDuringTheRunRollsBackAndEndsWithFive) {
  Unattended run;
  run.app.InstallDelphi5();
  bool clicked = false;
  // The wizard is made inside RunProgram: find its Cancel button through
  // the modal display instead.
  run.app.backend.while_modal = [&](ui::Form& form) {
    auto& wizard = static_cast<app::Tfrm_wizard&>(form);
    run.app.world.Desktop().on_process_messages = [&wizard, &clicked] {
      if (clicked) return;
      clicked = true;
      wizard.btnCancel.Click();
    };
    for (ui::Timer* timer : form.timers) timer->Tick();
  };
  run.app.world.Dialogs().Answer({DialogAnswer::Ok});  // "Are you sure?"

  EXPECT_EQ(run.Run("/SILENT /ACCEPTLICENSE /SUPPRESSMSGBOXES "
                    "/DIR=<root>Components\\KVL\\GridPack /LOG=<root>kvl.log",
                    true),
            app::kExitCancelledDuringInstall);

  EXPECT_TRUE(clicked);
  EXPECT_FALSE(run.app.world.Files().FileExists(run.Install() + "lib\\grid.dcu"));
  EXPECT_TRUE(run.LogHas("The installation was cancelled; rollback:"));
  EXPECT_TRUE(run.LogHas("  file " + run.Install() + "lib\\grid.dcu: deleted"));
  EXPECT_TRUE(run.LogHas("Exit code: 5 (cancelled during the installation, rolled back)"));
}

// A run with /LOG only is the ordinary wizard: the user works it, and the
// exit code tells how it ended.
// What the user does with the wizard while it is shown.
using User = std::function<void(Unattended&, app::Tfrm_wizard&)>;

void WalkToTheProductPage(Unattended& run, app::Tfrm_wizard& wizard) {
  wizard.cb_agree.Click();
  wizard.btn_next.Click();
  wizard.de_install_dir.SetText(run.Install());
  wizard.btn_next.Click();  // "Create new directory?": the scripted OK
}

TEST(WorkedWizard, WithSwitchesTheExitCodeTellsHowTheUserLeft) {
  const struct {
    const char* name;
    User user;
    bool damaged_data;
    int exit_code;
  } cases[] = {
      {"cancel_on_the_licence_page",
       [](Unattended&, app::Tfrm_wizard& wizard) { wizard.btnCancel.Click(); }, false,
       app::kExitCancelledBeforeInstall},
      {"installed",
       [](Unattended& run, app::Tfrm_wizard& wizard) {
         WalkToTheProductPage(run, wizard);
         wizard.btn_next.Click();
         wizard.btnCancel.Click();  // "&Done"
       },
       false, app::kExitInstalled},
      {"failed",
       [](Unattended& run, app::Tfrm_wizard& wizard) {
         WalkToTheProductPage(run, wizard);
         run.app.Dispatch([&] { wizard.btn_next.Click(); });
         wizard.btnCancel.Click();
       },
       true, app::kExitInstallFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Unattended run;
    run.app.InstallDelphi5();
    if (c.damaged_data) run.ShipData({'K', 'V', 'L', '1', 0, 9, 9});
    run.app.backend.while_modal = [&](ui::Form& form) {
      if (form.Name() == "frm_wizard") c.user(run, static_cast<app::Tfrm_wizard&>(form));
    };

    EXPECT_EQ(run.Run("/LOG=<root>kvl.log", true), c.exit_code);
    EXPECT_TRUE(run.LogHas("Exit code: " + std::to_string(c.exit_code) + " (" +
                           app::ExitCodeMeaning(c.exit_code) + ")"));
    EXPECT_EQ(run.app.world.Files().FileExists(run.Install() + "lib\\grid.dcu"),
              c.exit_code == app::kExitInstalled);
  }
}

TEST(WorkedWizard, AnUndetectedIdeIsNamedInABoxBeforeTheWizardComesUp) {
  Unattended run;
  run.app.InstallDelphi5();

  EXPECT_EQ(run.Run("/IDE=builder4 /LOG=<root>kvl.log", true), app::kExitNoIde);

  EXPECT_EQ(run.app.events,
            (std::vector<std::string>{app_test::Box(
                DialogKind::Error,
                "/IDE=builder4: not detected on this machine (add /FORCE to install all the "
                "same)")}));
  EXPECT_TRUE(run.LogHas("Exit code: 3 (no IDE to install into)"));
}

TEST(WorkedWizard, WithoutSwitchesNothingChangesAndNoLogIsWritten) {
  Unattended run;
  run.app.InstallDelphi5();
  run.app.Ship(app_test::Shipment{true, /*info_file=*/true});

  EXPECT_EQ(run.Run("", true), 0);

  EXPECT_EQ(run.app.events, (std::vector<std::string>{"modal frmShowAdvert", "loop frmMain",
                                                      "modal frm_wizard", "close frmMain"}));
  EXPECT_TRUE(run.app.world.Dialogs().Transcript().empty());
  EXPECT_FALSE(run.app.world.Files().FileExists(run.LogPath()));
}

// ---- Boxes and their default answers ---------------------------------------------

// Each question, met by a run whose boxes are suppressed, takes its default
// answer, and the run goes on (or stops) as that answer says. The screen would
// answer the other way, were it asked.
struct QuestionCase {
  const char* name;
  std::function<void(Unattended&)> arrange;
  const char* arguments;
  bool windows;
  const char* question;  // as the log shows it
  const char* answer;
  int exit_code;
  std::function<void(Unattended&)> check;  // the answer's effect

  friend void PrintTo(const QuestionCase& c, std::ostream* out) { *out << c.name; }
};

const char* const kNoLog =
    "/VERYSILENT /ACCEPTLICENSE /DIR=<root>Components\\KVL\\GridPack /IDE=delphi5";

void InstalledBefore(Unattended& run) {
  run.app.InstallDelphi5();
  ASSERT_EQ(run.Run(kNoLog), 0);
}

class DefaultAnswers : public testing::TestWithParam<QuestionCase> {};

TEST_P(DefaultAnswers, DecideTheRunWhenBoxesAreSuppressed) {
  const QuestionCase& c = GetParam();
  Unattended run;
  c.arrange(run);
  run.app.world.Dialogs().SetDefaultAnswer(DialogAnswer::Cancel);

  EXPECT_EQ(run.Run(c.arguments, c.windows), c.exit_code);

  EXPECT_TRUE(run.LogHas(std::string("Box (question): \"") + c.question + "\" -> " + c.answer +
                         " (not shown, default answer)"))
      << run.app.world.ReadText(run.LogPath());
  c.check(run);
}

INSTANTIATE_TEST_SUITE_P(
    Questions, DefaultAnswers,
    testing::Values(
        QuestionCase{"create_directory", WithDelphi5, kFullRun, false, "Create new directory?",
                     "OK", 0,
                     [](Unattended& run) {
                       EXPECT_TRUE(run.app.world.Files().DirectoryExists(run.Install()));
                     }},
        QuestionCase{"register_packages", WithDelphi5,
                     "/VERYSILENT /ACCEPTLICENSE /DIR=<root>Components\\KVL\\GridPack "
                     "/IDE=delphi5 /LOG=<root>kvl.log",
                     false, "Do you want me to try to install the package into the IDE?", "Yes", 0,
                     [](Unattended& run) { EXPECT_EQ(run.KnownPackage(), "KVL Grid Pack"); }},
        QuestionCase{"nothing_found", [](Unattended&) {},
                     "/VERYSILENT /ACCEPTLICENSE /LOG=<root>kvl.log", false,
                     "Borland developers software has not been found. Cancel the installation?",
                     "OK", 3,
                     [](Unattended& run) {
                       EXPECT_FALSE(run.app.world.Files().DirectoryExists(run.Install()));
                     }},
        QuestionCase{"confirm_cancel", CancelWhileInstalling,
                     "/SILENT /ACCEPTLICENSE /SUPPRESSMSGBOXES "
                     "/DIR=<root>Components\\KVL\\GridPack /LOG=<root>kvl.log",
                     true, "Are you sure?", "OK", 5,
                     [](Unattended& run) {
                       EXPECT_FALSE(
                           run.app.world.Files().FileExists(run.Install() + "lib\\grid.dcu"));
                     }},
        // Removed first, the installation makes its folders anew.
        QuestionCase{"remove_earlier", InstalledBefore, kFullRun, false,
                     "The install directory holds an earlier installation. Do you want to remove "
                     "it before installing?",
                     "Yes", 0,
                     [](Unattended& run) {
                       EXPECT_TRUE(run.LogHas("Directory made: " + run.Install() + "lib\\"));
                     }},
        QuestionCase{"confirm_uninstall", InstalledBefore,
                     "/UNINSTALL /VERYSILENT /DIR=<root>Components\\KVL\\GridPack "
                     "/LOG=<root>kvl.log",
                     false,
                     "Do you want to remove the installed library from this computer and take "
                     "its entries out of the IDE?",
                     "Yes", 0,
                     [](Unattended& run) {
                       EXPECT_FALSE(
                           run.app.world.Files().FileExists(run.Install() + "lib\\grid.dcu"));
                       EXPECT_EQ(run.KnownPackage(), "<none>");
                     }}),
    kvl_test::CaseName());

TEST(DefaultAnswers, FollowPackagesAndAnswerOtherBoxesWithTheirFirstButton) {
  app::CommandLineSettings settings;
  settings.register_packages = false;
  EXPECT_EQ(app::AnswerWithoutAsking(platform::Question::RegisterPackages, DialogButtons::YesNo,
                                     settings),
            DialogAnswer::No);
  // A box that asks nothing the installer names, or only informs.
  EXPECT_EQ(app::AnswerWithoutAsking(std::nullopt, DialogButtons::YesNo, settings),
            DialogAnswer::Yes);
  EXPECT_EQ(app::AnswerWithoutAsking(std::nullopt, DialogButtons::Ok, settings), DialogAnswer::Ok);
}

TEST(SwitchedBoxes, WhatIsShownAndWhatIsAnswered) {
  const std::string packages = app::messages::kRegisterPackages;
  const std::string done = app::messages::kInstalled;
  const std::string create = app::messages::kCreateDirectory;
  const std::optional<platform::Question> create_question = platform::Question::CreateDirectory;
  const std::optional<platform::Question> packages_question = platform::Question::RegisterPackages;
  const struct {
    const char* arguments;
    std::optional<platform::Question> question;  // none: a box that asks nothing named
    std::string text;
    DialogButtons buttons;
    bool shown;
    DialogAnswer answer;  // the scripted user answers No / Cancel
  } cases[] = {
      {"/LOG", create_question, create, DialogButtons::OkCancel, true, DialogAnswer::Cancel},
      {"/SUPPRESSMSGBOXES", create_question, create, DialogButtons::OkCancel, false,
       DialogAnswer::Ok},
      {"/VERYSILENT", create_question, create, DialogButtons::OkCancel, false, DialogAnswer::Ok},
      {"/SILENT", create_question, create, DialogButtons::OkCancel, true, DialogAnswer::Cancel},
      {"/LOG", packages_question, packages, DialogButtons::YesNo, true, DialogAnswer::No},
      {"/PACKAGES=yes", packages_question, packages, DialogButtons::YesNo, false,
       DialogAnswer::Yes},
      {"/SILENT /PACKAGES=no", packages_question, packages, DialogButtons::YesNo, false,
       DialogAnswer::No},
      {"/VERYSILENT", packages_question, packages, DialogButtons::YesNo, false, DialogAnswer::Yes},
      // The question's text alone is not the question: it is answered by its name.
      {"/PACKAGES=yes", std::nullopt, packages, DialogButtons::YesNo, true, DialogAnswer::No},
      {"/SUPPRESSMSGBOXES /PACKAGES=no", std::nullopt, packages, DialogButtons::YesNo, false,
       DialogAnswer::Yes},
      {"/LOG", std::nullopt, done, DialogButtons::Ok, true, DialogAnswer::Ok},
      {"/SILENT", std::nullopt, "Cannot parse string: x", DialogButtons::Ok, true,
       DialogAnswer::Ok},
      {"/SUPPRESSMSGBOXES", std::nullopt, "Cannot parse string: x", DialogButtons::Ok, false,
       DialogAnswer::Ok},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.arguments) + " " + c.text);
    platform::ScriptedDialogs screen;
    screen.SetDefaultAnswer(c.buttons == DialogButtons::YesNo ? DialogAnswer::No
                                                              : DialogAnswer::Cancel);
    const app::CommandLineSettings settings =
        app::ParseCommandLine(std::string("x ") + c.arguments).settings;
    app::DiagnosticLog log;
    app::SwitchedDialogs boxes(screen, settings, log);

    EXPECT_EQ(c.question ? boxes.Ask(*c.question, DialogKind::Confirm, c.text, c.buttons)
                         : boxes.Show(DialogKind::Confirm, c.text, c.buttons),
              c.answer);
    EXPECT_EQ(screen.Transcript().size(), c.shown ? 1u : 0u);
  }
}

// The end of a run is told as the completion notice: a silent run, which has
// no last page, skips it by that name. The same words in any other box are
// shown as that box.
TEST(SwitchedBoxes, TheCompletionIsKnownByItsNoticeNotByItsText) {
  const std::string done = app::messages::kInstalled;
  const std::string cancelled = app::CancelledMessage(
      {{}, {{"C:\\KVL\\grid.dcu", archive::StayedItem::Reason::CannotDelete, "in use"}}, {}});
  const struct {
    const char* arguments;
    bool told_as_completion;  // else shown as a plain box with the same words
    std::string text;
    bool shown;
  } cases[] = {
      {"/LOG", true, done, true},          {"/SILENT", true, done, false},
      {"/SILENT", true, cancelled, false}, {"/SILENT", true, "words no one else uses", false},
      {"/SILENT", false, done, true},      {"/SILENT", false, cancelled, true},
      {"/VERYSILENT", true, done, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.arguments) + " " + c.text);
    platform::ScriptedDialogs screen;
    const app::CommandLineSettings settings =
        app::ParseCommandLine(std::string("x ") + c.arguments).settings;
    app::DiagnosticLog log;
    app::SwitchedDialogs boxes(screen, settings, log);

    EXPECT_EQ(c.told_as_completion ? boxes.Tell(platform::Notice::Completion, DialogKind::Plain,
                                                c.text, DialogButtons::Ok)
                                   : boxes.Show(DialogKind::Plain, c.text, DialogButtons::Ok),
              DialogAnswer::Ok);
    EXPECT_EQ(screen.Transcript().size(), c.shown ? 1u : 0u);
  }
}

// ---- The log file and the exit codes ---------------------------------------------

TEST(Log, DefaultPathsAndText) {
  EXPECT_EQ(app::DefaultLogPath("C:\\TEMP", {2026, 1, 2, 3, 4, 5}),
            "C:\\TEMP\\kvlsetup-20260102-030405.log");
  EXPECT_EQ(app::DefaultLogPath("C:\\", {2026, 12, 31, 23, 59, 58}),
            "C:\\kvlsetup-20261231-235958.log");
  EXPECT_EQ(app::DiagnosticLogText({"a", "", "b c"}),
            (std::vector<std::uint8_t>{'a', '\r', '\n', '\r', '\n', 'b', ' ', 'c', '\r', '\n'}));
}

TEST(Log, InactiveWritesNothingAndLineBreaksInsideALineBecomeBlanks) {
  TestWorld world;
  app::DiagnosticLog inactive;
  inactive.Write("dropped");
  EXPECT_FALSE(inactive.Active());
  EXPECT_TRUE(inactive.Lines().empty());

  app::DiagnosticLog log;
  ASSERT_TRUE(log.Start(world.Files(), world.Path("d.log")));
  log.Write("first\r\nsecond\tthird");
  log.Write(std::vector<std::string>{"x", "y"});
  EXPECT_EQ(world.ReadText(world.Path("d.log")), "first  second third\r\nx\r\ny\r\n");

  app::DiagnosticLog unwritable;
  EXPECT_FALSE(unwritable.Start(world.Files(), world.Path("missing\\d.log")));
  EXPECT_FALSE(unwritable.Active());
}

// The documented number of each way a run with switches ends, and its meaning
// in the log's last line, from a run that ends that way.
TEST(ExitCodes, EachWayARunEndsHasItsDocumentedNumber) {
  const std::vector<std::uint8_t> cut_short = [] {
    std::vector<std::uint8_t> data = archive::BuildDataFile(SampleEntries());
    data.resize(data.size() - 3);
    return data;
  }();
  const struct {
    int number;
    const char* meaning;
    std::function<void(Unattended&)> arrange;
    const char* arguments;
    bool windows;
  } cases[] = {
      {0, "installed", WithDelphi5, kFullRun, false},
      {1, "bad command line, or start-up could not go on", WithDelphi5,
       "/VERYSILENT /FOO /LOG=<root>kvl.log", false},
      {2, "cancelled before the installation began",
       [](Unattended& run) {
         run.app.InstallDelphi5();
         TickTimersWhileModal(run);
         run.app.world.Dialogs().Answer(DialogAnswer::Cancel);  // "Create new directory?"
       },
       "/SILENT /ACCEPTLICENSE /DIR=<root>Components\\KVL\\GridPack /LOG=<root>kvl.log", true},
      {3, "no IDE to install into", [](Unattended&) {}, kFullRun, false},
      {4, "the installation failed and was rolled back",
       [&cut_short](Unattended& run) {
         run.app.InstallDelphi5();
         run.ShipData(cut_short);
       },
       kFullRun, false},
      {5, "cancelled during the installation, rolled back", CancelWhileInstalling,
       "/SILENT /ACCEPTLICENSE /SUPPRESSMSGBOXES /DIR=<root>Components\\KVL\\GridPack "
       "/LOG=<root>kvl.log",
       true},
      {6, "an IDE window is open",
       [](Unattended& run) {
         run.app.InstallDelphi5();
         run.app.world.Desktop().SetWindowTitles({"Program Manager", "Delphi 5"});
       },
       kFullRun, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.meaning);
    Unattended run;
    c.arrange(run);

    EXPECT_EQ(run.Run(c.arguments, c.windows), c.number);

    const std::vector<std::string> lines = run.LogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(),
              "Exit code: " + std::to_string(c.number) + " (" + std::string(c.meaning) + ")");
  }
}

}  // namespace

// A run into the install directory that was ended before it finished left its
// journal: the next run undoes it first and says so in the log.
TEST(VerySilent, ARunEndedPartWayIsUndoneFirstAndTheLogSaysSo) {
  Unattended run;
  run.app.InstallDelphi5();
  run.app.world.MakeDirectories("Components\\KVL\\GridPack");
  const std::string install = run.Install();
  const std::string leftover = install + "half written.dcu";
  run.app.world.WriteText(leftover, "half");
  {
    // Sealed in the user's list of runs in progress, as every run's journal is.
    archive::Journal ended(run.app.world.Files(), install + archive::kJournalFileName,
                           &run.app.world.Registry());
    ended.Record(archive::WritingNewFile{leftover, std::nullopt});
  }

  EXPECT_EQ(run.Run(kFullRun), app::kExitInstalled);

  EXPECT_FALSE(run.app.world.Files().FileExists(leftover));
  EXPECT_FALSE(run.app.world.Files().FileExists(install + archive::kJournalFileName));
  const std::vector<std::string> lines = run.LogLines();
  // Found at start-up through the list of runs in progress: the box names the folder.
  const std::string message = app::InterruptedRunMessage(archive::UndoReport{}, install);
  const auto says_so = [&message](const std::string& line) {
    return line.rfind("Box (message): ", 0) == 0 && line.find(message) != std::string::npos;
  };
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), says_so), 1)
      << "the log does not say that the ended run was undone";
}

namespace {

// A run into `dir` whose process ended part-way, as the engine leaves it (its
// changes made through the journal, which is never settled): the user's file
// in the folder written over, a folder and a file made, a package entered and
// an older one taken out. Its journal stays, and so does its name on the
// machine's list of runs in progress.
void LeaveInterruptedRun(AppWorld& app, const std::string& dir) {
  archive::Journal journal(app.world.Files(), dir + archive::kJournalFileName,
                           &app.world.Registry());
  archive::JournalingFileSystem files(app.world.Files(), journal);
  archive::JournalingRegistry registry(app.world.Registry(), journal);
  const std::string known = ide::KnownPackagesKey("delphi", "5");
  files.WriteFile(dir + "notes.txt", BytesOf("half written"));
  files.CreateDirectory(dir + "lib\\");
  files.WriteFile(dir + "lib\\half.dcu", BytesOf("half"));
  registry.WriteString(platform::RootKey::CurrentUser, known, "C:\\half.bpl", "KVL Grid Pack");
  registry.DeleteValue(platform::RootKey::CurrentUser, known, "C:\\Old\\older.bpl");
}

// What a test sees of the registry in either build (a real one under
// Windows): the IDE's known packages and search path, and whether the list of
// runs in progress is there.
std::string RegistryView(platform::Registry& registry) {
  const auto user = platform::RootKey::CurrentUser;
  std::string view;
  const std::string known = ide::KnownPackagesKey("delphi", "5");
  for (const std::string& name : registry.ValueNames(user, known)) {
    view += name + "=" + registry.ReadValue(user, known, name).text + "\n";
  }
  const std::string library = ide::LibraryKey("delphi", "5");
  view += "Search Path=" + registry.ReadValue(user, library, "Search Path").text + "\n";
  if (registry.KeyExists(user, "\\Software\\KVL Installer")) view += "the list of runs\n";
  return view;
}

struct StartCase {
  const char* name;
  const char* arguments;
  bool windows;
};

void PrintTo(const StartCase& start, std::ostream* out) { *out << start.name; }

class NextStart : public ::testing::TestWithParam<StartCase> {};

// Wherever the interrupted run went, the next start of the program puts it
// back before anything else, says so, and leaves the machine's list empty.
TEST_P(NextStart, PutsBackARunEndedPartWayAnywhereAndSaysSo) {
  Unattended run;
  run.app.InstallDelphi5();
  const std::string elsewhere = run.app.world.Path("Other\\");
  run.app.world.MakeDirectories("Other");
  run.app.world.WriteText(elsewhere + "notes.txt", "the user's notes");
  run.app.world.SeedString(platform::RootKey::CurrentUser, ide::KnownPackagesKey("delphi", "5"),
                           "C:\\Old\\older.bpl", "Older grid");
  const std::string registry_before = RegistryView(run.app.world.Registry());
  LeaveInterruptedRun(run.app, elsewhere);
  const std::string message = app::InterruptedRunMessage(archive::UndoReport{}, elsewhere);

  const int code = run.Run(GetParam().arguments, GetParam().windows);

  EXPECT_EQ(code, app::kExitInstalled);
  EXPECT_EQ(run.app.world.ReadText(elsewhere + "notes.txt"), "the user's notes");
  for (const char* gone : {"lib\\half.dcu", "lib", "inst.jnl", "notes.txt.kvljnl"}) {
    EXPECT_FALSE(run.app.world.Files().FileExists(elsewhere + gone) ||
                 run.app.world.Files().DirectoryExists(elsewhere + gone))
        << gone;
  }
  EXPECT_TRUE(archive::RunsInProgress(run.app.world.Registry()).empty());
  if (GetParam().windows) {
    // Nothing else changed the machine: the wizard is only shown.
    EXPECT_EQ(RegistryView(run.app.world.Registry()), registry_before);
    ASSERT_FALSE(run.app.events.empty());
    EXPECT_EQ(run.app.events.front(), app_test::Box(DialogKind::Plain, message));
    return;
  }
  EXPECT_EQ(run.app.world.Registry()
                .ReadValue(platform::RootKey::CurrentUser, ide::KnownPackagesKey("delphi", "5"),
                           "C:\\Old\\older.bpl")
                .text,
            "Older grid");
  EXPECT_EQ(run.app.world.Registry()
                .ReadValue(platform::RootKey::CurrentUser, ide::KnownPackagesKey("delphi", "5"),
                           "C:\\half.bpl")
                .kind,
            platform::RegistryValue::Kind::Missing);
  EXPECT_TRUE(run.LogHas("An installation into " + elsewhere +
                         " was ended before it finished; put back: 3 files and folders removed, "
                         "0 stayed"));
  EXPECT_TRUE(run.LogHas("Box (message): \"" + message + "\" -> OK (not shown)"));
  EXPECT_EQ(run.KnownPackage(), "KVL Grid Pack");  // and the installation went on
}

INSTANTIATE_TEST_SUITE_P(EachWayTheProgramStarts, NextStart,
                         ::testing::Values(StartCase{"WithoutSwitches", "", true},
                                           StartCase{"VerySilentInstallIntoAnotherFolder", kFullRun,
                                                     false}),
                         kvl_test::CaseName());

// Where nothing was interrupted, nothing of the list shows: no box, no line
// in the log, and no key left after a run that completes or fails.
TEST(NextStart, NothingInterruptedShowsNothingOfTheList) {
  for (const bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "failed run" : "complete run");
    Unattended run;
    run.app.InstallDelphi5();
    if (damaged) {
      std::vector<std::uint8_t> data = archive::BuildDataFile(SampleEntries());
      data.resize(data.size() - 3);
      run.ShipData(data);
    }

    EXPECT_EQ(run.Run(kFullRun), damaged ? app::kExitInstallFailed : app::kExitInstalled);

    // A complete run leaves the count of what installations share, and
    // nothing else of the installer's own key; a failed run leaves nothing.
    platform::Registry& registry = run.app.world.Registry();
    EXPECT_FALSE(registry.KeyExists(platform::RootKey::CurrentUser, archive::kRunsInProgressKey));
    EXPECT_EQ(registry.SubKeyNames(platform::RootKey::CurrentUser, "\\Software\\KVL Installer"),
              damaged ? std::vector<std::string>{} : std::vector<std::string>{"Shared entries"});
    EXPECT_EQ(registry.KeyExists(platform::RootKey::CurrentUser, "\\Software\\KVL Installer"),
              !damaged);
    EXPECT_FALSE(run.LogMentions("was ended before it finished"));
    EXPECT_FALSE(run.app.world.Files().FileExists(run.Install() + archive::kJournalFileName));
  }
}

// A first run into the folder is still going (it holds its locks; its
// journal and its changes are live): a second run into the same folder, one
// for the same IDE elsewhere, the next start and an uninstall there each say
// that another installation is running and touch nothing of it. Once the
// first run's process is gone, the next start puts it back.
TEST(AnotherRun, ALiveRunIsNeverTakenForAnInterruptedOne) {
  const struct {
    const char* name;
    std::string arguments;
    int code;
    bool told;  // says that another installation is running
  } cases[] = {
      {"into the same folder", kFullRun, app::kExitCancelledBeforeInstall, true},
      {"for the same IDE elsewhere",
       "/VERYSILENT /ACCEPTLICENSE /DIR=<root>Other /IDE=delphi5 /PACKAGES=yes /LOG=<root>kvl.log",
       app::kExitCancelledBeforeInstall, true},
      {"an uninstall of the folder",
       "/UNINSTALL /VERYSILENT /DIR=<root>Components\\KVL\\GridPack /LOG=<root>kvl.log",
       app::kExitStartupFailed, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Unattended run;
    run.app.InstallDelphi5();
    const std::string dir = run.Install();
    run.app.world.MakeDirectories("Components\\KVL\\GridPack");
    run.app.world.WriteText(dir + "notes.txt", "the user's notes");
    run.app.world.SeedString(platform::RootKey::CurrentUser, ide::KnownPackagesKey("delphi", "5"),
                             "C:\\Old\\older.bpl", "Older grid");
    std::unique_ptr<platform::HeldLock> folder =
        run.app.run_locks.TryTake(archive::FolderLockName(dir));
    std::unique_ptr<platform::HeldLock> ide =
        run.app.run_locks.TryTake(archive::IdeLockName("delphi5"));
    ASSERT_TRUE(folder && ide);
    LeaveInterruptedRun(run.app, dir);
    const std::string journal = run.app.world.ReadText(dir + archive::kJournalFileName);
    const std::string registry_live = RegistryView(run.app.world.Registry());

    EXPECT_EQ(run.Run(c.arguments), c.code);

    EXPECT_EQ(run.LogMentions("Another installation into"), c.told);
    EXPECT_FALSE(run.LogMentions("was ended before it finished"));
    EXPECT_EQ(run.app.world.ReadText(dir + archive::kJournalFileName), journal);
    EXPECT_EQ(run.app.world.ReadText(dir + "notes.txt"), "half written");
    EXPECT_EQ(RegistryView(run.app.world.Registry()), registry_live);
    EXPECT_EQ(archive::RunsInProgress(run.app.world.Registry()), std::vector<std::string>{dir});

    // The first run's process ends without settling its journal.
    folder.reset();
    ide.reset();
    EXPECT_EQ(run.Run(kFullRun), app::kExitInstalled);
    EXPECT_TRUE(run.LogMentions("An installation into " + dir + " was ended before it finished"));
    EXPECT_TRUE(archive::RunsInProgress(run.app.world.Registry()).empty());
  }
}

}  // namespace

/*
 * Decides from the parsed command line what one start of the program does, and returns its exit
 * code. RunProgram checks the payload first; without switches or a parse error it shows the
 * ordinary wizard, otherwise RunWithSwitches opens the log and then refuses, shows the help,
 * uninstalls or installs. For an installation, SwitchedRun creates the windows and either lets
 * WizardAutopilot drive them or leaves a prefilled wizard to the user. Interrupted runs are put
 * back only once the refusals are passed, so a refused start does not touch them.
 */
#include "app/program.h"

#include <cstdio>
#include <exception>

#include "app/InstWizardForm.h"
#include "app/MainUnit.h"
#include "app/box_answers.h"
#include "app/diagnostic_log.h"
#include "app/exit_codes.h"
#include "app/install_watch.h"
#include "app/installer.h"
#include "app/interrupted_runs.h"
#include "app/setup_payload.h"
#include "app/uninstall_mode.h"
#include "app/wizard_autopilot.h"
#include "archive/failure_text.h"

namespace app {

const char* const kProgramVersion = "1.0.0.0";

namespace {

const char* const kLogNotWritable = "The diagnostic log cannot be written: ";
const char* const kLicenseNotAccepted =
    "An unattended installation (/SILENT, /VERYSILENT) needs /ACCEPTLICENSE: the licence "
    "agreement must be accepted by someone. Nothing was changed.";

std::string UninstallerOnlyMessage(const std::string& program_path) {
  return "\"" + program_path +
         "\" is the uninstaller that an installation left in its folder: it takes installations "
         "out again (through the list of installed programs) and installs nothing. To install, "
         "run the setup program.";
}

// Whether the run may go on as the command line asks: a setup program that
// its check stopped, or an uninstaller copy asked to install, says why in a
// box and ends the run.
bool MayRun(const PayloadFolder& folder, const ParsedCommandLine& parsed, platform::Dialogs& boxes,
            const std::string& program_path) {
  // Tested before anything else, so a payload that failed its check ends the run even when only
  // the help or an uninstall was asked for.
  if (folder.Stops()) {
    boxes.Show(platform::DialogKind::Error, folder.message(), platform::DialogButtons::Ok);
    return false;
  }
  const CommandLineSettings& settings = parsed.settings;
  // A parse error is let through here so that the caller can report it, which tells the user more
  // than this message would. A copy started with no switches at all is stopped.
  if (folder.role() == archive::ProgramRole::Uninstaller && parsed.error.empty() &&
      !settings.uninstall && !settings.help) {
    boxes.Show(platform::DialogKind::Error, UninstallerOnlyMessage(program_path),
               platform::DialogButtons::Ok);
    return false;
  }
  return true;
}

std::string Timestamp(const platform::LocalTime& t) {
  char text[32];
  // Fields are padded with zeros, so hour 9 reads "09". With a four-digit year the text has 19
  // characters, and snprintf never writes past the buffer.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

std::vector<std::string> DescribeDetection(const Tfrm_wizard& wizard) {
  std::vector<std::string> lines;
  const ide::DetectionResults& results = wizard.Detection();
  // The results stand in the order of ide::kProducts, so one index serves both.
  for (std::size_t i = 0; i < results.size(); ++i) {
    const ide::DetectionResult& r = results[i];
    // The many IDEs of the BDS family are named only where something of them is there.
    if (ide::kProducts[i].family == ide::Family::Bds && !r.root_found) continue;
    // Only one remark is given for an IDE that is not installed, and the search path wins over the
    // root directory. An IDE of the BDS family with just a search path never gets here, as the
    // test above needs its root.
    lines.push_back(
        "IDE " + IdeSwitchValue(i) + ": " +
        (r.Installed() ? "detected, root directory \"" + r.root_directory + "\"" +
                             (r.never_started ? ", never started (start it once first)" : "")
                       : std::string("not detected") + (r.search_path_found ? " (search path only)"
                                                        : r.root_found ? " (root directory only)"
                                                                       : "")));
  }
  return lines;
}

// One run with switches, from the windows' creation to the exit code.
class SwitchedRun {
 public:
  // The services are passed on unchanged except for the dialogs, where the switch-aware boxes take
  // their place, so the wizard and the installation show their messages through them. Settings,
  // boxes and log are kept as references and must outlive the run.
  SwitchedRun(ui::Backend* backend, const AppServices& services,
              const CommandLineSettings& settings, SwitchedDialogs& boxes, DiagnosticLog& log)
      : settings_(settings),
        boxes_(boxes),
        log_(log),
        services_{services.files,       services.registry,
                  services.desktop,     boxes,
                  services.environment, services.program_removal,
                  services.run_locks,   services.program_file},
        application_(backend, boxes) {}

  int Run() {
    application_.title = platform::kApplicationTitle;
    TfrmMain frmMain(application_);
    Tfrm_wizard wizard(application_, services_, frmMain);
    wizard.show_information = !settings_.Unattended();
    // Set before FormCreate, like the flag above, so that the wizard's creation already finds the
    // values of this run.
    if (settings_.display == Display::VerySilent) {
      wizard.message_pump = archive::MessagePump::kPendingOnly;
    }
    if (wizard.FormCreate() == Tfrm_wizard::Creation::EndProgram) {
      log_.Write("Stopped at start-up: the licence file is missing or cannot be read");
      return kExitStartupFailed;
    }
    log_.Write(DescribeDetection(wizard));
    // Declared after the wizard, the watch is destroyed before it and stops listening while the
    // installation still exists.
    InstallWatch watch(wizard.Installation(), log_);
    WizardAutopilot autopilot(wizard, settings_, log_);

    switch (settings_.display) {
      case Display::VerySilent:
        // This is the one display mode that never enters the message loop: the windows are
        // created, but the drive runs directly and its code is returned.
        return Drive(autopilot);
      case Display::Silent:
        return DriveOnScreen(frmMain, wizard, autopilot);
      case Display::Normal:
        break;
    }
    // In the normal display the switches only fill in the pages, and the user takes the wizard
    // from there. The message below relies on settings_.ide having a value whenever ChooseIde
    // returns false.
    ApplyInstallDirectory(wizard, settings_);
    if (!ChooseIde(wizard, settings_, log_)) {
      boxes_.Show(platform::DialogKind::Error, IdeNotDetectedMessage(*settings_.ide),
                  platform::DialogButtons::Ok);
      return kExitNoIde;
    }
    frmMain.SetWizard(&wizard);
    application_.Run(frmMain);
    return ExitCodeAfterWizard(wizard);
  }

 private:
  // The backdrop and the wizard come up as usual; as soon as the wizard's
  // modal loop runs, a one-shot timer lets the wizard drive itself, and the
  // wizard closes when the drive is over.
  int DriveOnScreen(TfrmMain& frmMain, Tfrm_wizard& wizard, WizardAutopilot& autopilot) {
    // This code stands if the loop ends before the timer has fired, that is, before any drive
    // began.
    int code = kExitCancelledBeforeInstall;
    ui::Timer start;
    start.interval_ms = 1;
    start.on_timer = [&] {
      // Switched off first: the drive can process messages while it works, and a second tick would
      // start another drive inside it.
      start.enabled = false;
      code = Drive(autopilot);
      // Reached after a failed drive too, because Drive turns exceptions into a code; the loop in
      // Run can then end.
      wizard.Close();
    };
    // The list holds a pointer to a local timer, so it has to be taken off again before this
    // method returns. The pop below relies on this timer still being the last one.
    wizard.timers.push_back(&start);
    frmMain.SetWizard(&wizard);
    application_.Run(frmMain);
    wizard.timers.pop_back();
    return code;
  }

  // A failure that nothing foresaw still ends the run with a code and a line
  // in the log, and lets a shown wizard close.
  int Drive(WizardAutopilot& autopilot) {
    try {
      return autopilot.Drive();
    } catch (const std::exception& failure) {
      log_.Write("Unexpected failure: " + archive::FailureText(failure));
      return kExitStartupFailed;
    }
  }

  const CommandLineSettings& settings_;
  SwitchedDialogs& boxes_;
  DiagnosticLog& log_;
  AppServices services_;
  ui::Application application_;
};

bool StartLog(const CommandLineSettings& settings, const AppServices& services,
              DiagnosticLog& log) {
  // No log asked for is no failure: the run goes on with a log that was never started.
  if (!settings.log) return true;
  platform::Environment& environment = services.environment;
  const std::string path = settings.log_path.empty()
                               ? DefaultLogPath(environment.TempDirectory(), environment.Now())
                               : settings.log_path;
  return log.Start(services.files, path);
}

int RunWithSwitches(const std::string& command_line, const ParsedCommandLine& parsed,
                    ui::Backend* backend, const SetupServices& setup) {
  const AppServices& services = setup.services();
  const CommandLineSettings& settings = parsed.settings;
  DiagnosticLog log;
  // Created before the log is started, because a log that cannot be opened must itself be told
  // through these boxes.
  SwitchedDialogs boxes(services.dialogs, settings, log);
  const std::string log_path = settings.log_path;
  if (!StartLog(settings, services, log)) {
    boxes.Show(
        platform::DialogKind::Error,
        kLogNotWritable + (log_path.empty() ? services.environment.TempDirectory() : log_path),
        platform::DialogButtons::Ok);
    return kExitStartupFailed;
  }
  log.Write({std::string(platform::kApplicationTitle) + " " + kProgramVersion,
             "Started: " + Timestamp(services.environment.Now()),
             "Program: " + services.environment.ProgramPath(), "Command line: " + command_line});
  log.Write(DescribeSettings(settings));

  log.Write(setup.folder().log_lines());

  // The refusing branches leave this value as it is. Their order matters: a faulty command line is
  // reported before any of its switches is obeyed, and the licence is asked for before interrupted
  // runs are put back, so that "Nothing was changed" holds.
  int code = kExitStartupFailed;
  if (!MayRun(setup.folder(), parsed, boxes, services.environment.ProgramPath())) {
    // MayRun refuses for two reasons; this line is for the uninstaller copy only, not for a
    // payload that failed its check.
    if (!setup.folder().Stops() && setup.folder().role() == archive::ProgramRole::Uninstaller)
      log.Write("This program is an installation's uninstaller: it installs nothing");
  } else if (!parsed.error.empty()) {
    boxes.Show(platform::DialogKind::Error, parsed.error, platform::DialogButtons::Ok);
  } else if (settings.help) {
    boxes.Show(platform::DialogKind::Information, SwitchesHelpText(), platform::DialogButtons::Ok);
    // Showing the help is what was asked for, so it ends with the code of a successful run.
    code = kExitInstalled;
  } else if (settings.uninstall) {
    PutBackInterruptedRuns(services, boxes, &log);
    code = RunUninstallMode(backend, services, settings, boxes, log);
  } else if (settings.Unattended() && !settings.accept_license) {
    boxes.Show(platform::DialogKind::Error, kLicenseNotAccepted, platform::DialogButtons::Ok);
  } else {
    PutBackInterruptedRuns(services, boxes, &log);
    code = SwitchedRun(backend, services, settings, boxes, log).Run();
  }
  // An uninstall has its own meanings for the codes. A faulty command line or a request for help
  // uses the installation's, even with the uninstall switch, since no uninstall was tried.
  const char* meaning = settings.uninstall && parsed.error.empty() && !settings.help
                            ? UninstallExitCodeMeaning(code)
                            : ExitCodeMeaning(code);
  log.Write("Exit code: " + std::to_string(code) + " (" + meaning + ")");
  return code;
}

}  // namespace

bool ShowsWindows(const ParsedCommandLine& command_line) {
  // Needs only the parsed settings, so it can be asked before any service or window exists. A run
  // with /SILENT still counts as showing windows.
  return command_line.settings.display != Display::VerySilent;
}

int RunProgram(const std::string& command_line, const ParsedCommandLine& parsed,
               ui::Backend* backend, const AppServices& services) {
  // A setup program's payload is checked before anything of it is used.
  const SetupServices setup(services);
  // A command line that is faulty but holds no known switch also takes the way with switches,
  // where the error is told and gets its exit code.
  if (!parsed.settings.any_switch && parsed.error.empty()) {
    if (!MayRun(setup.folder(), parsed, services.dialogs, services.environment.ProgramPath()))
      return kExitStartupFailed;
    const AppServices& world = setup.services();
    PutBackInterruptedRuns(world, world.dialogs, nullptr);
    ui::Application application(backend, services.dialogs);
    return RunInstaller(application, world);
  }
  return RunWithSwitches(command_line, parsed, backend, setup);
}

}  // namespace app

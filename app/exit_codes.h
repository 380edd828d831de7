// The exit codes of the program, in one place. A run without switches ends
// with kInstalled (0) on every way out; a run with switches
// reports how it ended. The numbers follow the conventions of other
// installers where they mean the same.
#pragma once

#include <string>

namespace app {

enum ExitCode : int {
  kExitInstalled = 0,
  // A bad command line, or start-up could not go on: the licence or the data
  // file is missing, an unattended run lacks /ACCEPTLICENSE, or the setup
  // program is damaged (then also without switches).
  kExitStartupFailed = 1,
  kExitCancelledBeforeInstall = 2,
  // No IDE to install into, or the one /IDE names was not detected.
  kExitNoIde = 3,
  kExitInstallFailed = 4,           // the installation failed and was rolled back
  kExitCancelledDuringInstall = 5,  // cancelled during the installation, rolled back
  kExitIdeRunning = 6,              // an IDE window is open (unattended, without /IGNOREIDE)
  // The chosen IDE was never started under this account: it has no settings
  // key of its own yet, which only the IDE makes. Nothing was changed.
  kExitIdeNeverStarted = 7,
  // The folder the chosen IDE keeps its packages in cannot be found. Nothing
  // was changed.
  kExitNoPackageFolder = 8,
};

// What each code means: the diagnostic log's words for it, and /HELP's.
struct ExitCodeMeaningRow {
  ExitCode code;
  const char* meaning;
};
inline constexpr ExitCodeMeaningRow kExitCodeMeanings[] = {
    {kExitInstalled, "installed"},
    {kExitStartupFailed, "bad command line, or start-up could not go on"},
    {kExitCancelledBeforeInstall, "cancelled before the installation began"},
    {kExitNoIde, "no IDE to install into"},
    {kExitInstallFailed, "the installation failed and was rolled back"},
    {kExitCancelledDuringInstall, "cancelled during the installation, rolled back"},
    {kExitIdeRunning, "an IDE window is open"},
    {kExitIdeNeverStarted, "the IDE was never started: start it once first"},
    {kExitNoPackageFolder, "the IDE's package folder cannot be found"},
};

// What a code means (kExitCodeMeanings), "unknown" for a code not there.
const char* ExitCodeMeaning(int code);

// The /HELP paragraph: "Exit codes: 0 installed; 1 ...; 8 ... ." in the
// order of kExitCodeMeanings.
std::string ExitCodesHelp();
// The exit codes of an uninstall (/UNINSTALL): the numbers of an installation's
// codes that mean the same.
enum UninstallExitCode : int {
  // Removed; files changed since the installation may have been kept.
  kExitUninstalled = 0,
  // Nothing removed: no record, a damaged one, none for the IDE /IDE names,
  // or another run holds the folder.
  kExitNothingUninstalled = 1,
  kExitUninstallNotConfirmed = 2,
  kExitPartlyUninstalled = 4,    // something could not be removed
  kExitUninstallIdeRunning = 6,  // an IDE window is open (unattended, without /IGNOREIDE)
};

// What an uninstall's code means, as the diagnostic log says it.
const char* UninstallExitCodeMeaning(int code);

}  // namespace app

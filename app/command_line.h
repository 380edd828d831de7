// The installer's command line: switches for unattended installs, read into
// one settings struct. Switch names compare without regard to letter case and
// begin with "/" or "-"; a value follows "=" and may be enclosed in double
// quotes. Started without arguments, every setting keeps its default and the
// program runs as an ordinary wizard.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace app {

// How much of the installer is on screen.
enum class Display {
  Normal,      // the wizard waits for the user on every page
  Silent,      // backdrop and wizard shown, but no page waits for an answer
  VerySilent,  // no window at all, no message box either
};

struct CommandLineSettings {
  Display display = Display::Normal;
  bool suppress_message_boxes = false;     // /SUPPRESSMSGBOXES
  bool accept_license = false;             // /ACCEPTLICENSE
  std::optional<std::string> install_dir;  // /DIR="C:\path"
  std::optional<std::size_t> ide;          // /IDE=delphi5: an index into ide::kProducts
  bool force = false;                      // /FORCE: /IDE although detection did not find it
  std::optional<bool> register_packages;   // /PACKAGES=yes|no
  bool log = false;                        // /LOG or /LOG="file"
  std::string log_path;                    // empty: the default name in the temp folder
  bool ignore_ide = false;                 // /IGNOREIDE: go on although an IDE window is open
  bool uninstall = false;                  // /UNINSTALL
  bool help = false;                       // /HELP or /?
  // Switches that scripts written for other installers pass and that mean
  // nothing to do here (/NORESTART, /SP-, /NOICONS), as given, upper case.
  std::vector<std::string> other_installers_switches;
  // Unknown switches one edit away from an unattended switch, each with the
  // switch it was taken as ("/VERYSLIENT as /VERYSILENT").
  std::vector<std::string> misspelt_unattended;
  bool any_switch = false;  // at least one switch was given

  // Nobody is expected to answer pages: /SILENT or /VERYSILENT.
  bool Unattended() const { return display != Display::Normal; }
  // Questions take their default answers and informational boxes stay hidden.
  bool BoxesSuppressed() const { return suppress_message_boxes || display == Display::VerySilent; }
};

struct ParsedCommandLine {
  CommandLineSettings settings;
  // Empty when the command line is sound; otherwise what is wrong, naming the
  // argument ("Unknown switch: /FOO").
  std::string error;
};

// A command line is meant to run unattended when it names /SILENT,
// /VERYSILENT or /SUPPRESSMSGBOXES, or misspells one of them by one edit (a
// letter added, dropped, changed, or two neighbours swapped: /VERYSLIENT).
// Such a misspelling is still an unknown switch that ends the run, but the
// settings take the switch it stands for (and name it in
// misspelt_unattended), so that the fault is reported as that run reports
// faults: in the log, without a box that waits for someone.

// The arguments of a whole command line as Windows hands it over
// (GetCommandLineA), the program's own name dropped. Arguments are separated
// by blanks and tabs outside double quotes; the quotes are dropped. A
// backslash is an ordinary character, so "/DIR=\"C:\\\"" keeps its "C:\".
std::vector<std::string> CommandLineArguments(const std::string& command_line);

ParsedCommandLine ParseArguments(const std::vector<std::string>& arguments);

// CommandLineArguments, then ParseArguments.
ParsedCommandLine ParseCommandLine(const std::string& command_line);

// The /IDE value of a product ("delphi5", "builder3").
std::string IdeSwitchValue(std::size_t product);

// What the log and the box say when /IDE names a product that was not
// detected and /FORCE is not given: "/IDE=builder4: not detected on this
// machine (add /FORCE to install all the same)".
std::string IdeNotDetectedMessage(std::size_t product);

// Whether `typed` is `meant` with one edit: a letter added, dropped or
// changed, or two neighbouring letters swapped. Letter case counts.
bool OneEditAway(const std::string& typed, const std::string& meant);

// The text of the /HELP box: every switch and what it does.
std::string SwitchesHelpText();

// The settings as the diagnostic log records them, one "name: value" a line.
std::vector<std::string> DescribeSettings(const CommandLineSettings& settings);

}  // namespace app

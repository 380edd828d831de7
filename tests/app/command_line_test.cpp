// The command line: how a whole command line splits into arguments, and a
// table of command lines with the settings (or the error) each one gives.
#include <gtest/gtest.h>

#include "app/command_line.h"
#include "ide/ide_keys.h"

namespace {

using app::CommandLineArguments;
using app::CommandLineSettings;
using app::Display;
using app::ParseCommandLine;

// Each row pairs a raw command line with the arguments expected from it. Quotes may open in the
// middle of an argument and are removed, a run of blanks or a tab separates once, and a trailing
// blank adds no argument. An empty quoted value leaves "/LOG=" behind, which the parser can then
// tell from a bare "/LOG".
TEST(CommandLine, SplitsOnBlanksOutsideQuotesAndDropsTheProgramName) {
  const struct {
    const char* line;
    std::vector<std::string> arguments;
  } cases[] = {
      {"", {}},
      {"kvlsetup.exe", {}},
      {"\"C:\\Program Files\\Setup\\kvlsetup.exe\"", {}},
      {"\"C:\\Program Files\\Setup\\kvlsetup.exe\" /SILENT", {"/SILENT"}},
      {"kvlsetup.exe  /SILENT\t-log ", {"/SILENT", "-log"}},
      {"kvlsetup.exe /DIR=\"C:\\Program Files\\KVL\" /LOG",
       {"/DIR=C:\\Program Files\\KVL", "/LOG"}},
      {"kvlsetup.exe \"/DIR=C:\\a b\"", {"/DIR=C:\\a b"}},
      // A backslash before a quote is a path's own: the drive's root survives.
      {"kvlsetup.exe /DIR=\"C:\\\" /SILENT", {"/DIR=C:\\", "/SILENT"}},
      {"kvlsetup.exe /LOG=\"\"", {"/LOG="}},
  };
  // EXPECT_EQ lets the remaining rows run after a failure, and the streamed line tells which row
  // failed.
  for (const auto& c : cases) EXPECT_EQ(CommandLineArguments(c.line), c.arguments) << c.line;
}

// The counterpart of ExpectSettings: with the program name alone, any_switch must stay false,
// while the tables of sound switches require it to be true.
TEST(CommandLine, NoArgumentsKeepEveryDefault) {
  const app::ParsedCommandLine parsed = ParseCommandLine("\"C:\\Setup\\kvlsetup.exe\"");
  EXPECT_EQ(parsed.error, "");
  const CommandLineSettings& s = parsed.settings;
  EXPECT_FALSE(s.any_switch);
  EXPECT_EQ(s.display, Display::Normal);
  EXPECT_FALSE(s.Unattended());
  EXPECT_FALSE(s.BoxesSuppressed());
  EXPECT_FALSE(s.accept_license || s.force || s.log || s.ignore_ide || s.uninstall || s.help);
  // These three are optional values, tested for being unset. An unset register_packages is not the
  // same as false, which /PACKAGES=no gives.
  EXPECT_FALSE(s.install_dir || s.ide || s.register_packages);
}

// What a sound command line sets; fields left out keep their defaults.
struct Expected {
  Display display = Display::Normal;
  bool suppress = false;
  bool accept = false;
  std::optional<std::string> dir;
  // A position in ide::kProducts, not a version: delphi5 is 2 and builder3 is 4.
  std::optional<std::size_t> ide;
  bool force = false;
  // Three states: unset when /PACKAGES is absent, otherwise the yes or no it was given.
  std::optional<bool> packages;
  bool log = false;
  std::string log_path;
  bool ignore_ide = false;
  bool uninstall = false;
  bool help = false;

  // The comma operator assigns first and then yields *this, so a table row can chain the setters
  // after a temporary Expected(). The row copies the result while that temporary still lives.
  Expected& Show(Display d) { return display = d, *this; }
  Expected& Suppress() { return suppress = true, *this; }
  Expected& Accept() { return accept = true, *this; }
  Expected& Dir(std::string d) { return dir = std::move(d), *this; }
  Expected& Ide(std::size_t i) { return ide = i, *this; }
  // Sets the flag alone. A row that expects it names an IDE as well, because the parser refuses
  // /FORCE without /IDE.
  Expected& Force() { return force = true, *this; }
  Expected& Packages(bool p) { return packages = p, *this; }
  // Called without a path it expects logging switched on and log_path left empty, as a bare /LOG
  // gives.
  Expected& Log(std::string path = "") { return log = true, log_path = std::move(path), *this; }
  Expected& IgnoreIde() { return ignore_ide = true, *this; }
  Expected& Uninstall() { return uninstall = true, *this; }
  Expected& Help() { return help = true, *this; }
};

// Compares the fields a row did not set as well, against their defaults, so a switch that changes
// something beside its own setting fails here. any_switch has no field in Expected because the
// rows that come here hold at least one switch.
void ExpectSettings(const CommandLineSettings& s, const Expected& e) {
  EXPECT_TRUE(s.any_switch);
  EXPECT_EQ(s.display, e.display);
  EXPECT_EQ(s.suppress_message_boxes, e.suppress);
  EXPECT_EQ(s.accept_license, e.accept);
  EXPECT_EQ(s.install_dir, e.dir);
  EXPECT_EQ(s.ide, e.ide);
  EXPECT_EQ(s.force, e.force);
  EXPECT_EQ(s.register_packages, e.packages);
  EXPECT_EQ(s.log, e.log);
  EXPECT_EQ(s.log_path, e.log_path);
  EXPECT_EQ(s.ignore_ide, e.ignore_ide);
  EXPECT_EQ(s.uninstall, e.uninstall);
  EXPECT_EQ(s.help, e.help);
}

// Rows mix both prefixes and letter cases, and pin how repeated switches combine. For the display
// the order does not matter, as /VERYSILENT beats /SILENT from either side; for /IDE the later
// value replaces the earlier one, so delphi3 followed by builder4 gives 5.
TEST(CommandLine, SoundCommandLines) {
  const struct {
    const char* arguments;
    Expected expected;
  } cases[] = {
      {"/SILENT", Expected().Show(Display::Silent)},
      {"-verysilent", Expected().Show(Display::VerySilent)},
      {"/VerySilent /SILENT", Expected().Show(Display::VerySilent)},  // the quieter one wins
      {"/SILENT /VERYSILENT", Expected().Show(Display::VerySilent)},
      {"/SUPPRESSMSGBOXES", Expected().Suppress()},
      {"/silent /acceptlicense", Expected().Show(Display::Silent).Accept()},
      {"/DIR=\"C:\\Program Files\\KVL\"", Expected().Dir("C:\\Program Files\\KVL")},
      {"/dir=d:\\x=y", Expected().Dir("d:\\x=y")},  // only the first "=" separates
      {"/IDE=delphi3", Expected().Ide(0)},
      {"/IDE=DELPHI5", Expected().Ide(2)},
      {"-ide=delphi6", Expected().Ide(3)},
      {"/IDE=builder3", Expected().Ide(4)},
      {"/IDE=Builder5 /FORCE", Expected().Ide(6).Force()},
      {"/FORCE /IDE=delphi4", Expected().Ide(1).Force()},
      {"/IDE=delphi3 /IDE=builder4", Expected().Ide(5)},  // the last one counts
      {"/PACKAGES=yes", Expected().Packages(true)},
      {"/packages=NO", Expected().Packages(false)},
      {"/LOG", Expected().Log()},
      {"/LOG=\"C:\\logs\\kvl setup.log\"", Expected().Log("C:\\logs\\kvl setup.log")},
      {"/IGNOREIDE", Expected().IgnoreIde()},
      {"/UNINSTALL /VERYSILENT", Expected().Show(Display::VerySilent).Uninstall()},
      {"/HELP", Expected().Help()},
      {"/?", Expected().Help()},
      {"-?", Expected().Help()},
      {"/VERYSILENT /ACCEPTLICENSE /DIR=C:\\KVL /IDE=delphi5 /PACKAGES=yes /LOG=C:\\k.log",
       Expected()
           .Show(Display::VerySilent)
           .Accept()
           .Dir("C:\\KVL")
           .Ide(2)
           .Packages(true)
           .Log("C:\\k.log")},
  };
  for (const auto& c : cases) {
    // A failure inside ExpectSettings reports a place in that helper, which is the same for all
    // rows; the trace adds the arguments of the row at fault.
    SCOPED_TRACE(c.arguments);
    const app::ParsedCommandLine parsed =
        ParseCommandLine(std::string("kvlsetup.exe ") + c.arguments);
    // Stops the test at a refused line, whose settings would only add misleading mismatches from
    // ExpectSettings.
    ASSERT_EQ(parsed.error, "");
    ExpectSettings(parsed.settings, c.expected);
  }
}

// The messages are compared whole, so wording counts. An unknown switch is quoted as typed but
// without its value, "/Quiet=1" as "/Quiet", whereas a known one appears in capitals however it
// was typed. A missing value and an empty one have separate messages, and /DIR="" falls under the
// second since splitting removes the quotes. delphi8 and builder2005 are refused because the
// product table has no such entries.
TEST(CommandLine, BadCommandLinesNameWhatIsWrong) {
  const struct {
    const char* arguments;
    const char* error;
  } cases[] = {
      {"/FOO", "Unknown switch: /FOO"},
      {"/SILENT /Quiet=1", "Unknown switch: /Quiet"},
      {"--SILENT", "Unknown switch: --SILENT"},
      {"SILENT", "Not a switch: \"SILENT\" (switches begin with / or -)."},
      {"/", "Not a switch: \"/\" (switches begin with / or -)."},
      {"/SILENT=yes", "The switch /SILENT takes no value."},
      {"/acceptlicense=1", "The switch /ACCEPTLICENSE takes no value."},
      {"/DIR", "The switch /DIR needs a value: /DIR=..."},
      {"/DIR=", "The switch /DIR needs a value after \"=\"."},
      {"/DIR=\"\"", "The switch /DIR needs a value after \"=\"."},
      {"/LOG=", "The switch /LOG needs a value after \"=\"."},
      {"/IDE", "The switch /IDE needs a value: /IDE=..."},
      {"/IDE=kylix",
       "Bad value for /IDE: \"kylix\" (a product and version such as delphi5, delphi12 or "
       "builder10.4; /HELP lists them)."},
      {"/IDE=delphi8",
       "Bad value for /IDE: \"delphi8\" (a product and version such as delphi5, delphi12 or "
       "builder10.4; /HELP lists them)."},
      {"/IDE=builder2005",
       "Bad value for /IDE: \"builder2005\" (a product and version such as delphi5, delphi12 or "
       "builder10.4; /HELP lists them)."},
      {"/PACKAGES=maybe", "Bad value for /PACKAGES: \"maybe\" (yes or no)."},
      {"/PACKAGES=1", "Bad value for /PACKAGES: \"1\" (yes or no)."},
      {"/FORCE", "The switch /FORCE needs /IDE: it forces the IDE that /IDE names."},
      // The first fault is the one reported.
      {"/BAR /PACKAGES=maybe", "Unknown switch: /BAR"},
  };
  for (const auto& c : cases) {
    const app::ParsedCommandLine parsed =
        ParseCommandLine(std::string("kvlsetup.exe ") + c.arguments);
    // Looks at the error alone; what the settings hold after a refused line is covered by the test
    // of suppression and unattended runs.
    EXPECT_EQ(parsed.error, c.error) << c.arguments;
  }
}

// The names are written out here instead of being built from the table, so reordering or inserting
// among the first seven products fails this test. The next one derives its names from the table
// and would not notice.
TEST(CommandLine, IdeValuesFollowTheProducts) {
  const char* const values[] = {"delphi3",  "delphi4",  "delphi5", "delphi6",
                                "builder3", "builder4", "builder5"};
  for (std::size_t i = 0; i < std::size(values); ++i) {
    // Checks both directions: position to switch value, and switch value back to position.
    EXPECT_EQ(app::IdeSwitchValue(i), values[i]);
    EXPECT_EQ(ParseCommandLine(std::string("x /IDE=") + values[i]).settings.ide, i);
  }
}

TEST(CommandLine, EveryIdeOfTheTableHasItsValueAndTheHelpListsIt) {
  for (std::size_t i = 0; i < ide::kProducts.size(); ++i) {
    const ide::Product& product = ide::kProducts[i];
    // A switch value is the product key followed directly by the version key, such as "delphi" and
    // "xe2" for "delphixe2".
    const std::string value = std::string(product.product_key) + product.version_key;
    EXPECT_EQ(app::IdeSwitchValue(i), value);
    EXPECT_EQ(ParseCommandLine("x /IDE=" + value).settings.ide, i) << value;
  }
  // One line per product, oldest first.
  const std::string help = app::SwitchesHelpText();
  // The search text runs from the leading tab to the line end, so a version added, dropped or
  // moved within the line makes it fail.
  EXPECT_NE(help.find("\tdelphi: 3 4 5 6 7 2005 2006 2007 2009 2010 xe xe2 xe3 xe4 xe5 xe6 xe7 "
                      "xe8 10 10.1 10.2 10.3 10.4 11 12 13\r\n"),
            std::string::npos);
  EXPECT_NE(help.find("\tbuilder: 3 4 5 6 2006 2007 2009 2010 xe xe2 xe3 xe4 xe5 xe6 xe7 xe8 10 "
                      "10.1 10.2 10.3 10.4 11 12 13\r\n"),
            std::string::npos);
  // Subtracting the table's start from the pointer that FindProduct returns gives the entry's
  // position. The mixed case of "DelphiXE2" shows that the value is matched without regard to
  // letter case.
  EXPECT_EQ(ParseCommandLine("x /IDE=DelphiXE2").settings.ide,
            std::size_t(ide::FindProduct("delphi", "xe2") - ide::kProducts.data()));
}

// The /HELP box as the user reads it.
TEST(CommandLine, TheHelpBoxListsTheSwitchesAndExitCodes) {
  // An exact comparison, tabs and line ends included. Adding a product or a switch means changing
  // this text, and for a product also the two version lists searched for in the test before.
  EXPECT_EQ(app::SwitchesHelpText(),
            "Switches (/ or -, any letter case):\r\n"
            "/SILENT\tshow the wizard, but let no page wait\r\n"
            "/VERYSILENT\tshow no window at all\r\n"
            "/SUPPRESSMSGBOXES\tanswer questions with their defaults\r\n"
            "/ACCEPTLICENSE\taccept the licence (needed by /SILENT and /VERYSILENT)\r\n"
            "/DIR=\"C:\\path\"\tthe install directory\r\n"
            "/IDE=delphi5\tthe product and its version, one of\r\n"
            "\tdelphi: 3 4 5 6 7 2005 2006 2007 2009 2010 xe xe2 xe3 xe4 xe5 xe6 xe7 xe8 10 10.1 "
            "10.2 10.3 10.4 11 12 13\r\n"
            "\tbuilder: 3 4 5 6 2006 2007 2009 2010 xe xe2 xe3 xe4 xe5 xe6 xe7 xe8 10 10.1 10.2 "
            "10.3 10.4 11 12 13\r\n"
            "/FORCE\tuse /IDE even where it was not detected\r\n"
            "/PACKAGES=yes|no\tenter the packages into the IDE (default yes)\r\n"
            "/LOG or /LOG=\"file\"\twrite a diagnostic log\r\n"
            "/IGNOREIDE\tgo on although an IDE window is open\r\n"
            "/UNINSTALL\tremove an earlier installation (with /IDE: that IDE's only)\r\n"
            "/NORESTART or /SP- or /NOICONS\taccepted from other installers' scripts and "
            "logged: nothing here restarts Windows, asks before the wizard starts or makes "
            "icons\r\n"
            "/HELP or /?\tthis list\r\n"
            "\r\n"
            "Exit codes: 0 installed; 1 bad command line, or start-up could not go on; "
            "2 cancelled before the installation began; 3 no IDE to install into; 4 the "
            "installation failed and was rolled back; 5 cancelled during the installation, "
            "rolled back; 6 an IDE window is open; 7 the IDE was never started: start it once "
            "first; 8 the IDE's package folder cannot be found.");
}

// Every form that a line of the help shows is a sound command line (with
// /IDE, since /FORCE needs it), so the help cannot name a switch or a value
// that the program refuses.
TEST(CommandLine, EveryFormTheHelpShowsIsAccepted) {
  const std::string help = app::SwitchesHelpText();
  // Starts after the heading line and stops at the empty line before the exit codes, where the
  // text at start is itself a line end.
  for (std::size_t start = help.find("\r\n") + 2; help.compare(start, 2, "\r\n") != 0;) {
    const std::size_t tab = help.find('\t', start);
    // The part before the tab is what a user types. The two lines of versions begin with their
    // tab, so their usage is empty and the parse below sees /IDE=delphi5 alone.
    const std::string usage = help.substr(start, tab - start);
    start = help.find("\r\n", tab) + 2;
    // Cuts a usage such as "/NORESTART or /SP- or /NOICONS" into its three forms. With no " or "
    // left, to is the usage's end and the step past it ends the loop.
    for (std::size_t from = 0; from <= usage.size();) {
      std::size_t to = usage.find(" or ", from);
      if (to == std::string::npos) to = usage.size();
      std::string form = usage.substr(from, to - from);
      // The bar is the help's notation for a choice and no value the parser takes, so one of the
      // two words stands in for it.
      if (form == "/PACKAGES=yes|no") form = "/PACKAGES=no";
      // The leading /IDE does no harm to the line that shows /IDE itself, since a repeated one is
      // accepted.
      const app::ParsedCommandLine parsed = ParseCommandLine("x /IDE=delphi5 " + form);
      EXPECT_EQ(parsed.error, "") << form;
      EXPECT_TRUE(parsed.settings.any_switch) << form;
      // 4 is the length of " or ".
      from = to + 4;
    }
  }
}

// Identical words are not one edit apart, so an exact switch does not count as a slip. Two
// neighbouring letters swapped are a single edit, as in "VERYSLIENT"; "VRYSLIENT" also lacks its E
// and makes two. Letter case counts here: "verysilent" differs from "VERYSILENT" in ten places.
TEST(CommandLine, OneEditAwayIsOneLetterAddedDroppedChangedOrSwapped) {
  const struct {
    const char* typed;
    const char* meant;
    bool one_edit;
  } cases[] = {
      {"VERYSLIENT", "VERYSILENT", true},
      {"VERYSILENTT", "VERYSILENT", true},
      {"VERYSILEN", "VERYSILENT", true},
      {"ERYSILENT", "VERYSILENT", true},
      {"VERYSILENX", "VERYSILENT", true},
      {"EVRYSILENT", "VERYSILENT", true},
      {"VERYSILETN", "VERYSILENT", true},
      {"VERYSILENT", "VERYSILENT", false},
      {"VRYSLIENT", "VERYSILENT", false},
      {"VERYSILENTXX", "VERYSILENT", false},
      {"SILENT", "VERYSILENT", false},
      {"XERYSILENX", "VERYSILENT", false},
      {"", "S", true},
      {"S", "", true},
      {"", "", false},
      {"verysilent", "VERYSILENT", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::OneEditAway(c.typed, c.meant), c.one_edit) << c.typed << " / " << c.meant;
  }
}

// Switches that scripts of other installers pass, and the licence switch in
// either spelling, are taken; the log names the others' switches.
TEST(CommandLine, OtherInstallersSwitchesAreTakenAndLogged) {
  // Mixes prefixes and letter cases on purpose; the logged line is expected to show the switches
  // in capitals with a slash, in the order given.
  const app::ParsedCommandLine parsed =
      ParseCommandLine("x /VERYSILENT /norestart -SP- /NoIcons /ACCEPTLICENCE");
  ASSERT_EQ(parsed.error, "");
  EXPECT_TRUE(parsed.settings.accept_license);
  const std::vector<std::string> lines = app::DescribeSettings(parsed.settings);
  EXPECT_EQ(lines.back(),
            "switches of other installers, taken without effect: /NORESTART /SP- /NOICONS");
  // One line fewer without the foreign switches: their line is left out altogether rather than
  // written empty. It also means that accepting the licence changes no line count.
  EXPECT_EQ(app::DescribeSettings(ParseCommandLine("x /VERYSILENT").settings).size(),
            lines.size() - 1);
  // The closing dash belongs to the name /SP-, so without it the switch is unknown. Switches taken
  // without effect are still held to the rule that they have no value.
  EXPECT_EQ(ParseCommandLine("x /SP").error, "Unknown switch: /SP");
  EXPECT_EQ(ParseCommandLine("x /NORESTART=1").error, "The switch /NORESTART takes no value.");
}

// /SILENT makes a run unattended yet leaves boxes on, while /VERYSILENT implies both. A misspelt
// switch still has to decide this, because the refusal itself must be reported without waiting for
// a user who is not there. Only the distance to the display and suppression switches counts:
// "/LOGG" is one edit from /LOG and changes nothing, and "/SILNETT" holds a swap and an extra
// letter, one edit too many.
TEST(CommandLine, SuppressionAndUnattendedFollowTheDisplay) {
  const struct {
    const char* arguments;
    bool unattended;
    bool suppressed;
  } cases[] = {
      {"/LOG", false, false},
      {"/SUPPRESSMSGBOXES", false, true},
      {"/SILENT", true, false},
      {"/SILENT /SUPPRESSMSGBOXES", true, true},
      {"/VERYSILENT", true, true},  // no window means no box either
      // One edit from an unattended switch: read as that switch (the
      // command line is refused all the same).
      {"/VERYSLIENT", true, true},
      {"/VERYSILEN", true, true},
      {"/VERYSSILENT", true, true},
      {"/verysilemt", true, true},
      {"/SILNET", true, false},
      {"-SLENT", true, false},
      {"/SUPPRESMSGBOXES", false, true},
      {"--SILENT", true, false},
      // Two edits, or one from a switch that does not make a run unattended.
      {"/VRYSLIENT", false, false},
      {"/SILNETT", false, false},
      {"/LOGG", false, false},
      {"/UNINSTAL", false, false},
  };
  for (const auto& c : cases) {
    // The error is left unchecked on purpose, as many rows are refused command lines; the settings
    // have to be usable even then.
    const CommandLineSettings s = ParseCommandLine(std::string("x ") + c.arguments).settings;
    EXPECT_EQ(s.Unattended(), c.unattended) << c.arguments;
    EXPECT_EQ(s.BoxesSuppressed(), c.suppressed) << c.arguments;
  }
}

}  // namespace

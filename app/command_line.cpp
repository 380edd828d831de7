/*
 * Turns the program's command line into CommandLineSettings, or into the text of the first fault,
 * and describes both the switches and the resulting settings for people to read. The table in
 * Switches drives it: ReadArgument splits an argument into name and value, finds the table entry,
 * checks the value against the entry's rule and lets the entry's `apply` store the result. The
 * help text is built from the same table, so a new entry is parsed and listed at once.
 * ParseArguments reads to the end even after a fault, because later switches still decide how that
 * fault is reported.
 */
#include "app/command_line.h"

#include <functional>

#include "app/exit_codes.h"
#include "ide/ide_keys.h"
#include "platform/windows_path.h"

namespace app {
namespace {

// None refuses any "=", Required insists on a value that is not empty, and Optional accepts the
// bare switch but not a trailing "=" with nothing behind it.
enum class Value { None, Required, Optional };

// One switch: its name, whether it takes a value, its line in the /HELP box
// (how it is written, and what it does; no line for a second name of a
// switch that the first one's line names), and what it sets. `apply` returns
// an error text, empty when the value is sound.
struct Switch {
  // Must be in capitals: FindSwitch raises the typed name to upper case and then compares exactly.
  const char* name;
  Value value;
  const char* usage;  // nullptr: no line of its own
  std::string help;
  // ReadArgument checks the value first, so a Required entry may dereference it unasked.
  // UnknownSwitch skips that check and passes no value, which works only for entries that ignore
  // it.
  std::function<std::string(CommandLineSettings&, const std::optional<std::string>&)> apply;
};

// Stores the index into ide::kProducts, not the text. The typed value is lowered before comparing,
// so "Delphi5" matches "delphi5"; an unknown value leaves an earlier /IDE choice as it was.
std::string SetIde(CommandLineSettings& settings, const std::string& value) {
  const std::string wanted = platform::LowerAscii(value);
  for (std::size_t i = 0; i < ide::kProducts.size(); ++i) {
    if (IdeSwitchValue(i) == wanted) {
      settings.ide = i;
      return {};
    }
  }
  return "Bad value for /IDE: \"" + value +
         "\" (a product and version such as delphi5, delphi12 or builder10.4; /HELP lists "
         "them).";
}

// "\tdelphi: 3 4 5 6 7 2005 ... 13" and the same for builder on a line of its
// own: the version keys of each product, oldest first.
std::string IdeValuesHelp() {
  std::string help;
  for (const char* product : {"delphi", "builder"}) {
    std::vector<const char*> classic;
    std::vector<const char*> newer;
    for (const ide::Product& p : ide::kProducts) {
      if (std::string(p.product_key) != product) continue;
      (p.family == ide::Family::Classic ? classic : newer).push_back(p.version_key);
    }
    help += std::string(help.empty() ? "" : "\r\n") + "\t" + product + ":";
    for (const char* version : classic) help += std::string(" ") + version;
    // Walked backwards, while the classic versions keep the table's order: the line runs from
    // oldest to newest only as long as the table lists the classic family oldest first and the
    // newer one newest first.
    for (auto v = newer.rbegin(); v != newer.rend(); ++v) help += std::string(" ") + *v;
  }
  return help;
}

std::string SetPackages(CommandLineSettings& settings, const std::string& value) {
  const std::string answer = platform::LowerAscii(value);
  // Letter case does not matter, but only the two whole words pass: "YES" is taken, "y" or "1" is
  // refused. After a refusal the setting keeps its earlier state, which is unset if no valid
  // /PACKAGES came before.
  if (answer != "yes" && answer != "no") {
    return "Bad value for /PACKAGES: \"" + value + "\" (yes or no).";
  }
  settings.register_packages = answer == "yes";
  return {};
}

// A switch that scripts written for other installers pass and that asks for
// nothing this installer would do: it is taken, and the log names it.
Switch OtherInstallersSwitch(const char* name, const char* usage) {
  return {name, Value::None, usage,
          "accepted from other installers' scripts and logged: nothing here restarts Windows, "
          "asks before the wizard starts or makes icons",
          [name](CommandLineSettings& s, const std::optional<std::string>&) {
            // Records the table's spelling, whatever was typed: "-sp-" is logged as "/SP-". The
            // lambda keeps the bare pointer for as long as the table lives, so `name` has to be a
            // string literal or something equally lasting.
            s.other_installers_switches.push_back(std::string("/") + name);
            return std::string();
          }};
}

const std::vector<Switch>& Switches() {
  using Settings = CommandLineSettings;
  using Text = std::optional<std::string>;
  // Built once, on the first call, and never changed afterwards, so the pointers that FindSwitch
  // returns stay valid. The order of the entries is the order of the lines in the help.
  static const std::vector<Switch> switches = {
      {"SILENT", Value::None, "/SILENT", "show the wizard, but let no page wait",
       [](Settings& s, const Text&) {
         // Never weakens /VERYSILENT, so the two switches give the same result in either order.
         if (s.display != Display::VerySilent) s.display = Display::Silent;
         return std::string();
       }},
      {"VERYSILENT", Value::None, "/VERYSILENT", "show no window at all",
       [](Settings& s, const Text&) {
         s.display = Display::VerySilent;
         return std::string();
       }},
      {"SUPPRESSMSGBOXES", Value::None, "/SUPPRESSMSGBOXES", "answer questions with their defaults",
       [](Settings& s, const Text&) {
         s.suppress_message_boxes = true;
         return std::string();
       }},
      {"ACCEPTLICENSE", Value::None, "/ACCEPTLICENSE",
       "accept the licence (needed by /SILENT and /VERYSILENT)",
       [](Settings& s, const Text&) {
         s.accept_license = true;
         return std::string();
       }},
      {"ACCEPTLICENCE", Value::None, nullptr, "",
       [](Settings& s, const Text&) {
         s.accept_license = true;
         return std::string();
       }},
      {"DIR", Value::Required, "/DIR=\"C:\\path\"", "the install directory",
       [](Settings& s, const Text& v) {
         s.install_dir = *v;
         return std::string();
       }},
      {"IDE", Value::Required, "/IDE=delphi5",
       "the product and its version, one of\r\n" + IdeValuesHelp(),
       [](Settings& s, const Text& v) { return SetIde(s, *v); }},
      {"FORCE", Value::None, "/FORCE", "use /IDE even where it was not detected",
       [](Settings& s, const Text&) {
         s.force = true;
         return std::string();
       }},
      {"PACKAGES", Value::Required, "/PACKAGES=yes|no",
       "enter the packages into the IDE (default yes)",
       [](Settings& s, const Text& v) { return SetPackages(s, *v); }},
      {"LOG", Value::Optional, "/LOG or /LOG=\"file\"", "write a diagnostic log",
       [](Settings& s, const Text& v) {
         s.log = true;
         s.log_path = v.value_or("");
         return std::string();
       }},
      {"IGNOREIDE", Value::None, "/IGNOREIDE", "go on although an IDE window is open",
       [](Settings& s, const Text&) {
         s.ignore_ide = true;
         return std::string();
       }},
      {"UNINSTALL", Value::None, "/UNINSTALL",
       "remove an earlier installation (with /IDE: that IDE's only)",
       [](Settings& s, const Text&) {
         s.uninstall = true;
         return std::string();
       }},
      OtherInstallersSwitch("NORESTART", "/NORESTART or /SP- or /NOICONS"),
      OtherInstallersSwitch("SP-", nullptr),
      OtherInstallersSwitch("NOICONS", nullptr),
      {"HELP", Value::None, "/HELP or /?", "this list",
       [](Settings& s, const Text&) {
         s.help = true;
         return std::string();
       }},
      {"?", Value::None, nullptr, "",
       [](Settings& s, const Text&) {
         s.help = true;
         return std::string();
       }},
  };
  return switches;
}

const Switch* FindSwitch(const std::string& name) {
  const std::string wanted = platform::UpperAscii(name);
  for (const Switch& candidate : Switches()) {
    if (wanted == candidate.name) return &candidate;
  }
  return nullptr;
}

// The switches that make a run unattended, and so decide that a fault is
// reported without a box.
const char* const kUnattendedSwitches[] = {"VERYSILENT", "SILENT", "SUPPRESSMSGBOXES"};

// The unattended switch that an unknown name misspells by one edit, if any.
const Switch* MisspeltUnattendedSwitch(const std::string& name) {
  const std::string typed = platform::UpperAscii(name);
  for (const char* meant : kUnattendedSwitches) {
    // The first name in the list that is one edit away wins. For example, "SILNT" lacks one letter
    // of SILENT and so selects it.
    if (OneEditAway(typed, meant)) return FindSwitch(meant);
  }
  return nullptr;
}

// "Unknown switch: /NAME"; a misspelt unattended switch is taken as the one
// meant, so that the fault is reported as the run meant would report it.
std::string UnknownSwitch(const std::string& written, const std::string& name,
                          CommandLineSettings& settings) {
  if (const Switch* meant = MisspeltUnattendedSwitch(name)) {
    // The setting changes although the argument is still reported as an error; without this, a run
    // meant to be unattended could stop at a box that nobody closes. A value typed after the name
    // is dropped.
    meant->apply(settings, std::nullopt);
    settings.misspelt_unattended.push_back(written + " as /" + meant->name);
  }
  return "Unknown switch: " + written;
}

// Reads one argument into the settings; returns an error text or empty.
std::string ReadArgument(const std::string& argument, CommandLineSettings& settings) {
  // The length test refuses an empty argument and a lone "/" or "-", neither of which holds a
  // name.
  if (argument.size() < 2 || (argument[0] != '/' && argument[0] != '-')) {
    return "Not a switch: \"" + argument + "\" (switches begin with / or -).";
  }
  const std::size_t equals = argument.find('=');
  // Only the first "=" divides, so a value may contain more of them. In "/DIR=C:\x" it stands at
  // 4, and the 3 characters after the slash give "DIR". Without "=", the count is npos and the
  // name runs to the end.
  const std::string name = argument.substr(1, equals == std::string::npos ? equals : equals - 1);
  std::optional<std::string> value;
  // Keeps "no =" (no value) apart from "= with nothing behind it" (an empty value); the checks
  // below answer the two differently.
  if (equals != std::string::npos) value = argument.substr(equals + 1);

  const Switch* known = FindSwitch(name);
  if (known == nullptr) return UnknownSwitch(argument.substr(0, equals), name, settings);
  const std::string shown = "/" + std::string(known->name);
  if (known->value == Value::None && value) return "The switch " + shown + " takes no value.";
  if (known->value != Value::None && value && value->empty()) {
    return "The switch " + shown + " needs a value after \"=\".";
  }
  if (known->value == Value::Required && !value) {
    return "The switch " + shown + " needs a value: " + shown + "=...";
  }
  // Set only for a known switch in a sound form, but before its value is judged: "/IDE=nonsense"
  // counts as a switch, an unknown name does not.
  settings.any_switch = true;
  return known->apply(settings, value);
}

std::string YesNo(bool value) { return value ? "yes" : "no"; }

}  // namespace

// Splits at blanks and tabs outside quotes and drops the quotes themselves: setup.exe /DIR="C:\My
// Dir" /SILENT gives "/DIR=C:\My Dir" and "/SILENT". A backslash is an ordinary character, so a
// path that ends in a backslash before the closing quote is read whole. A quote left open takes in
// the rest of the line.
std::vector<std::string> CommandLineArguments(const std::string& command_line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  bool quoted = false;
  for (char c : command_line) {
    if (c == '"') {
      quoted = !quoted;
      // A quote starts a word even with nothing inside it, so a bare "" becomes an empty argument
      // instead of vanishing.
      in_word = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  if (!words.empty()) words.erase(words.begin());  // the program's own name
  return words;
}

ParsedCommandLine ParseArguments(const std::vector<std::string>& arguments) {
  ParsedCommandLine parsed;
  // Reading goes on past a fault, so that /VERYSILENT and /LOG behind it still
  // decide how the fault is reported; the first fault is the one named.
  for (const std::string& argument : arguments) {
    std::string error = ReadArgument(argument, parsed.settings);
    if (parsed.error.empty()) parsed.error = std::move(error);
  }
  // Checked after all arguments are read, so /FORCE may stand before /IDE. An earlier fault takes
  // precedence: a bad /IDE value also leaves the IDE unset, and its own message is the useful one.
  if (parsed.error.empty() && parsed.settings.force && !parsed.settings.ide) {
    parsed.error = "The switch /FORCE needs /IDE: it forces the IDE that /IDE names.";
  }
  return parsed;
}

// True when one letter added, dropped or replaced, or two neighbours swapped, turns one text into
// the other; equal texts give false. The comparison is exact, so callers bring both to the same
// letter case.
bool OneEditAway(const std::string& typed, const std::string& meant) {
  if (typed == meant) return false;
  const bool same_length = typed.size() == meant.size();
  const std::string& longer = typed.size() >= meant.size() ? typed : meant;
  const std::string& shorter = typed.size() >= meant.size() ? meant : typed;
  if (longer.size() - shorter.size() > 1) return false;
  std::size_t first = 0;  // the first place where they differ
  while (first < shorter.size() && shorter[first] == longer[first]) ++first;
  // With unequal lengths, the longer text skips its extra letter and the rests must agree. For
  // "SILNT" and "SILENT" they part at 3; "NT" from 4 in the longer equals "NT" from 3 in the
  // shorter.
  if (!same_length) return longer.compare(first + 1, std::string::npos, shorter, first) == 0;
  if (typed.compare(first + 1, std::string::npos, meant, first + 1) == 0) return true;
  // Two neighbours swapped: "SILNET" and "SILENT" part at 3, where N and E stand crosswise, and
  // the rest from 5, "T", agrees. The bound comes first because a difference in the last letter
  // has no neighbour to its right.
  return first + 1 < typed.size() && typed[first] == meant[first + 1] &&
         typed[first + 1] == meant[first] &&
         typed.compare(first + 2, std::string::npos, meant, first + 2) == 0;
}

ParsedCommandLine ParseCommandLine(const std::string& command_line) {
  return ParseArguments(CommandLineArguments(command_line));
}

std::string IdeSwitchValue(std::size_t product) {
  // An index outside the table throws std::out_of_range instead of reading past its end.
  return ide::SwitchValue(ide::kProducts.at(product));
}

std::string IdeNotDetectedMessage(std::size_t product) {
  return "/IDE=" + IdeSwitchValue(product) +
         ": not detected on this machine (add /FORCE to install all the same)";
}

std::string SwitchesHelpText() {
  std::string text = "Switches (/ or -, any letter case):\r\n";
  for (const Switch& known : Switches()) {
    // An entry without a usage text is a second spelling that works but gets no line of its own.
    if (known.usage != nullptr) text += std::string(known.usage) + "\t" + known.help + "\r\n";
  }
  return text + "\r\n" + ExitCodesHelp();
}

std::vector<std::string> DescribeSettings(const CommandLineSettings& settings) {
  // Indexed by the numeric value of Display, so the words must follow the order of its
  // enumerators, and a new one needs a word here.
  const char* const displays[] = {"normal", "silent", "very silent"};
  std::vector<std::string> lines = {
      std::string("display: ") + displays[static_cast<int>(settings.display)],
      "suppress message boxes: " + YesNo(settings.suppress_message_boxes),
      "licence accepted on the command line: " + YesNo(settings.accept_license),
      "install directory: " + settings.install_dir.value_or("(the wizard's default)"),
      "IDE: " + (settings.ide ? IdeSwitchValue(*settings.ide) : "(the preselected one)") +
          (settings.force ? ", forced" : ""),
      "enter packages: " +
          (settings.register_packages ? YesNo(*settings.register_packages) : "(ask; default yes)"),
      "ignore an open IDE window: " + YesNo(settings.ignore_ide),
      "uninstall: " + YesNo(settings.uninstall),
  };
  if (!settings.other_installers_switches.empty()) {
    std::string named;
    for (const std::string& name : settings.other_installers_switches) named += " " + name;
    lines.push_back("switches of other installers, taken without effect:" + named);
  }
  for (const std::string& reading : settings.misspelt_unattended) {
    lines.push_back("misspelt, read as meant to report the fault without a box: " + reading);
  }
  return lines;
}

}  // namespace app

// The end-to-end driver: starts kvlsetup.exe and works its real windows the way
// a user would, following a scenario file, then checks what the installation
// left behind (files, inst.log, registry). It runs inside the same Wine prefix
// as the installer, so it sees the same drives, registry view and system folders.
//
//   kvl_e2e_driver SCENARIO-FILE...      (the files' steps in order)
//
// A scenario is a text file, one step a line; words are separated by blanks, a
// word in double quotes keeps its blanks exactly (there are no escapes, so a
// backslash is just a backslash); "${NAME}" expands to the environment variable
// NAME. '#' starts a comment line. The steps are listed in the table of
// step kinds below (Driver::StepKinds), which also writes the usage.
//
// E2E_TRACE=1 prints each step with the time it started; E2E_ALL_WINDOWS=1
// makes the windows step list hidden windows too.
//
// Exit status: 0 when every step held, 1 at the first step that did not (the
// reason goes to stdout), 2 for a scenario that cannot be read.
#include <windows.h>
// after windows.h, which it needs
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The pause between two looks in WaitUntil and Gone. It sets how late a change may be noticed; how
// long a wait may last is timeout_ms_.
constexpr int kPollMs = 2;
constexpr int kStaticTextId = 0xFFFF;  // the text of a message box

// Raised by LoadSteps when a scenario cannot be read, which main turns into exit status 2, and by
// a step that did not hold, which Run turns into a report and exit status 1. Its text is what the
// person running the tests sees, so it should say what was found as well as what was wanted.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One line of a scenario. The words are kept as written, with "${NAME}" still in them: Run expands
// them just before the step is performed, so that an env step counts for the steps after it. The
// file is kept for messages and because LogMatchesStep looks for its template beside it.
struct Step {
  std::string file;
  int line = 0;
  std::string text;
  std::vector<std::string> words;
};

// Gives "" for a variable that is not set, is empty, or does not fit the buffer; a caller that
// must tell these apart has to ask Windows again, as Expand does.
std::string Env(const std::string& name) {
  char buffer[4096];
  DWORD n = GetEnvironmentVariableA(name.c_str(), buffer, sizeof buffer);
  // On success the call returns the length without the final NUL, but for a buffer that is too
  // small it returns the size needed. A value of 4095 characters gives n = 4095 and is taken; one
  // of 4096 gives 4097 and is turned down.
  if (n == 0 || n >= sizeof buffer) return "";
  return std::string(buffer, n);
}

// Replaces "${NAME}" in one word. The value put in is not looked at again, so a "${" inside it
// stays text. Because this works on words that are already split, a value with blanks stays a
// single argument.
std::string Expand(const std::string& word) {
  std::string out;
  for (size_t i = 0; i < word.size(); ++i) {
    if (word.compare(i, 2, "${") == 0) {
      size_t end = word.find('}', i + 2);
      // Without a closing brace the "${" is ordinary text and is copied character by character.
      if (end != std::string::npos) {
        std::string name = word.substr(i + 2, end - i - 2);
        // An empty variable is allowed and an unset one is not, but Env gives "" for both. Asked
        // for the size alone, Windows answers 1 for an empty value, its NUL, and 0 for a name that
        // is not set.
        if (Env(name).empty() && GetEnvironmentVariableA(name.c_str(), nullptr, 0) == 0)
          throw Failure("environment variable " + name + " is not set");
        out += Env(name);
        // Leaves i on the brace, and the loop's ++i steps past it. In "a${X}b" the brace is at 4,
        // so the next character copied is the b at 5.
        i = end;
        continue;
      }
    }
    out += word[i];
  }
  return out;
}

// File contents in a scenario: \r, \n and \t stand for CR, LF and tab; any
// other backslash is itself (contents hold paths too).
std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // At the last character there is no next one; '\0' matches none of the three letters, so a
    // backslash at the end of the text is kept.
    char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (text[i] == '\\' && (next == 'r' || next == 'n' || next == 't')) {
      out += next == 'r' ? '\r' : next == 'n' ? '\n' : '\t';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A quote opens a quoted word only where a word begins: in a"b c" it is an ordinary character, and
// the words are a"b and c". A line with something other than blanks in it yields at least one
// word, which LoadSteps relies on when it reads words[0].
std::vector<std::string> SplitWords(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
    } else if (line[i] == '"') {
      // The quotes are dropped and what lies between them is taken as it is. Two quotes in a row
      // give an empty word, which is how a scenario passes an empty text. A closing quote ends the
      // word even when no blank follows it.
      size_t end = line.find('"', i + 1);
      if (end == std::string::npos) throw Failure("unterminated quote");
      words.push_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      size_t end = line.find_first_of(" \t\r", i);
      if (end == std::string::npos) end = line.size();
      words.push_back(line.substr(i, end - i));
      i = end;
    }
  }
  return words;
}

// Takes both kinds of slash, so "a/b\c.txt" gives "a/b". A bare file name gives ".", so that a
// caller can put a backslash and another name behind the result.
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Appends the steps of one file to steps, with the steps of an included file in the place of its
// include line. The steps then form one flat list, and Run needs to know nothing about files. A
// file included twice has its steps performed twice.
void LoadSteps(const std::string& path, std::vector<Step>& steps, int depth = 0) {
  // Stops a file that includes itself, directly or through others. The files named on the command
  // line have depth 0, so an include may lead down to depth 8.
  if (depth > 8) throw Failure("include nesting too deep at " + path);
  // Binary, so the bytes arrive as stored; the CR of a CR LF line end is taken off by hand below.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure("cannot read " + path);
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    ++number;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    size_t first = text.find_first_not_of(" \t");
    // Blank lines and comment lines still count in number, so that messages name the line an
    // editor shows.
    if (first == std::string::npos || text[first] == '#') continue;
    Step step{path, number, text, {}};
    try {
      step.words = SplitWords(text);
    } catch (const Failure& e) {
      // SplitWords does not know where its line came from, so the place is added here. The include
      // below stands outside this try: a failure in an included file keeps that file's own place.
      throw Failure(path + ":" + std::to_string(number) + ": " + e.what());
    }
    // An include with too few or too many words goes into the list like another step, and Execute
    // then answers it with the usage line.
    if (step.words[0] == "include" && step.words.size() == 2) {
      // The name is joined to the folder of the file that includes it, not to the driver's working
      // folder. It is used as written, since "${NAME}" is expanded only when steps run.
      LoadSteps(DirectoryOf(path) + "\\" + step.words[1], steps, depth + 1);
    } else {
      steps.push_back(step);
    }
  }
}

// Captions of up to 1023 characters; a longer one is cut. For a window of another process Windows
// hands out the stored caption without sending the window a message, so a program that is busy
// does not hold up the driver's polling.
std::string WindowText(HWND window) {
  char buffer[1024] = {};
  GetWindowTextA(window, buffer, sizeof buffer);
  return buffer;
}

// Another process's edit control answers WM_GETTEXT, not GetWindowText.
std::string EditText(HWND edit) {
  char buffer[4096] = {};
  // WM_GETTEXT is a system message, so Windows copies the buffer between the two processes. The
  // call returns when the program has answered, with at most 4095 characters.
  SendMessageA(edit, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer));
  return buffer;
}

std::string ClassOf(HWND window) {
  char buffer[256] = {};
  GetClassNameA(window, buffer, sizeof buffer);
  return buffer;
}

std::string Quote(const std::string& text) { return "\"" + text + "\""; }

// A file that is missing and one that is empty both give "". A caller for which that matters
// passes ok.
std::string ReadFileBytes(const std::string& path, bool* ok = nullptr) {
  std::ifstream in(path, std::ios::binary);
  // Taken right after opening: it tells whether the file could be opened, whatever the reading
  // below yields.
  if (ok) *ok = static_cast<bool>(in);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A path that does not exist is neither a file nor a directory: this and IsDirectory are then both
// false, which is what Gone waits for.
bool IsFile(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsDirectory(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// "HKCU\Software\X" -> root key and "Software\X".
HKEY SplitKey(const std::string& path, std::string& subkey) {
  // Without a backslash the whole path is the root and the subkey is empty, so "HKCU" names the
  // root key itself. The roots are predefined handles; callers close the key they open below them,
  // not the root.
  size_t slash = path.find('\\');
  std::string root = path.substr(0, slash);
  subkey = slash == std::string::npos ? "" : path.substr(slash + 1);
  if (root == "HKCU" || root == "HKEY_CURRENT_USER") return HKEY_CURRENT_USER;
  if (root == "HKLM" || root == "HKEY_LOCAL_MACHINE") return HKEY_LOCAL_MACHINE;
  throw Failure("unknown registry root in " + path);
}

// The IDEs are 32-bit programs: their machine-wide keys live in the registry's
// 32-bit view, which is what the installer reads whatever its own bitness.
constexpr REGSAM kRegistryView = KEY_WOW64_32KEY;

// A value as read from the registry. The defaults are what a missing key or value looks like, so a
// caller must check found before it trusts the type. The text ends at the first NUL; data keeps
// the bytes as stored, for numbers and for snapshots.
struct RegValue {
  bool found = false;
  DWORD type = 0;
  std::string text;
  std::string data;  // the raw bytes
};

// A key that does not open and a value that is not there give the same answer, found = false.
RegValue ReadRegValue(const std::string& key_path, const std::string& name) {
  std::string subkey;
  HKEY root = SplitKey(key_path, subkey);
  HKEY key;
  RegValue value;
  if (RegOpenKeyExA(root, subkey.c_str(), 0, KEY_READ | kRegistryView, &key) != ERROR_SUCCESS)
    return value;
  char buffer[8192] = {};
  // One byte is held back so that the zeroed buffer still ends in a NUL when the stored data has
  // none. Data of more than 8191 bytes makes the query fail and counts as not found.
  DWORD size = sizeof buffer - 1;
  if (RegQueryValueExA(key, name.c_str(), nullptr, &value.type, reinterpret_cast<BYTE*>(buffer),
                       &size) == ERROR_SUCCESS) {
    value.found = true;
    // The stored size of a string normally includes its NUL. For "abc" the size is 4: text becomes
    // the 3 characters and data keeps the 4 bytes.
    value.text.assign(buffer, strnlen(buffer, size));
    value.data.assign(buffer, size);
  }
  RegCloseKey(key);
  return value;
}

// The names of a key's subkeys; none when it does not open.
std::vector<std::string> RegSubkeys(const std::string& key_path) {
  std::string subkey;
  HKEY root = SplitKey(key_path, subkey);
  HKEY key;
  std::vector<std::string> names;
  if (RegOpenKeyExA(root, subkey.c_str(), 0, KEY_READ | kRegistryView, &key) != ERROR_SUCCESS)
    return names;
  // A key name has at most 255 characters, so with its NUL it fits.
  char name[256];
  for (DWORD i = 0;; ++i) {
    // The call reads this as the room available and overwrites it with the length found, so it is
    // set again for each name; otherwise a short name would leave too little room for a longer one
    // after it.
    DWORD length = sizeof name;
    if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    names.emplace_back(name, length);
  }
  RegCloseKey(key);
  return names;
}

// Answers by opening the key for reading, so a key that exists but does not open counts as absent.
bool ReadRegKeyExists(const std::string& key_path) {
  std::string subkey;
  HKEY root = SplitKey(key_path, subkey);
  HKEY key;
  if (RegOpenKeyExA(root, subkey.c_str(), 0, KEY_READ | kRegistryView, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

// Performs a list of steps against one program at a time. Execute finds a step's member in the
// StepKinds table, and most members that look at the program's windows go through WaitUntil, which
// polls and also notices unexpected message boxes and an early end. Between steps the object keeps
// the running process, the window chosen by the last window step, the boxes already answered, the
// snapshots and the timeout. So a start step comes first, then a window step, then the steps that
// look for controls.
class Driver {
 public:
  // Performs the steps in order and stops at the first Failure: the steps after it would work on a
  // state they do not expect.
  int Run(const std::vector<Step>& steps) {
    const bool trace = !Env("E2E_TRACE").empty();
    const auto begin = std::chrono::steady_clock::now();
    for (const Step& step : steps) {
      // LogMatchesStep needs the file its step came from, which the words passed to it do not
      // tell. The pointer leads into the caller's vector, which does not change during the loop.
      current_step_ = &step;
      if (trace) {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - begin);
        std::printf("%6lld ms  %s\n", static_cast<long long>(ms.count()), step.text.c_str());
      }
      try {
        std::vector<std::string> words;
        // Expanded here and not while loading, so a variable may come from an earlier env step. An
        // unset variable fails this step and is reported with its place.
        for (const std::string& w : step.words) words.push_back(Expand(w));
        Execute(words);
      } catch (const Failure& e) {
        std::printf("FAIL %s:%d: %s\n  %s\n", step.file.c_str(), step.line, step.text.c_str(),
                    e.what());
        // The screenshot comes before EndProgram, which takes the program's windows off the screen
        // and with them the sight that explains the failure.
        Shot("failure");
        EndProgram();
        return 1;
      }
    }
    // A program still running after the last step is ended without counting as a failure. A
    // scenario that cares how the program ends needs an exit step.
    EndProgram();
    return 0;
  }

  // Does nothing after Run has returned, since EndProgram has already cleared process_.
  ~Driver() { EndProgram(); }

 private:
  using Words = std::vector<std::string>;

  // ---- the steps ------------------------------------------------------------

  // One kind of step: its verb, its arguments and meaning as the usage shows
  // them, how many arguments it takes, and the member that performs it.
  struct StepKind {
    const char* phase;  // the usage's heading above it
    const char* verb;
    const char* arguments;
    const char* meaning;
    // Counted without the verb. Execute checks both before the member runs, so a member may use
    // w[1] up to w[least] without looking at the size.
    std::size_t least, most;
    void (Driver::*run)(const Words&);  // null: done while the scenario loads
  };

  // Stands for "as many as you like"; Execute still compares with it, so 99 is the real limit.
  static constexpr std::size_t kAny = 99;

  // The one list of steps: Execute looks verbs up in it and Usage prints it, so a new step needs
  // an entry here and a member. Several verbs may share a member, which then tells them apart by
  // w[0], as tick, untick and choose do. The order matters for the usage alone.
  static const std::vector<StepKind>& StepKinds() {
    static const std::vector<StepKind> kinds = {
        {"", "include", "FILE", "run the steps of FILE (relative to this file)", 1, 1, nullptr},
        {"", "env", "NAME VALUE", "set an environment variable (for ${NAME})", 2, 2,
         &Driver::SetEnv},
        {"", "timeout", "MS", "time allowed for each following wait", 1, 1, &Driver::Timeout},
        {"", "sleep", "MS", "wait that long", 1, 1, &Driver::SleepStep},
        {"before the start", "reg-set", "KEY NAME VALUE",
         "KEY is HKCU\\... or HKLM\\...; a REG_SZ value", 3, 3, &Driver::RegSetText},
        {"before the start", "reg-set-dword", "KEY NAME NUMBER", "a REG_DWORD value", 3, 3,
         &Driver::RegSetDword},
        {"before the start", "reg-delete-tree", "KEY", "the key and everything below it", 1, 1,
         &Driver::DeleteKeyTree},
        {"before the start", "open-window", "TITLE", "a window of another program (an IDE, say)", 1,
         1, &Driver::OpenWindowStep},
        {"before the start", "write", "FILE TEXT", "a file holding TEXT (\\r \\n \\t)", 2, 2,
         &Driver::Write},
        {"before the start", "mkdir", "DIR", "a folder and its parents", 1, 1, &Driver::Mkdir},
        {"before the start", "delete", "FILE", "a file, if it exists", 1, 1, &Driver::Delete},
        {"before the start", "truncate", "FILE BYTES-TO-DROP", "cut the end off a file", 2, 2,
         &Driver::TruncateStep},
        {"the program", "start", "[SWITCH...]",
         "%E2E_SETUP%\\kvlsetup.exe (or %E2E_PROGRAM%), in that folder, with those switches", 0,
         kAny, &Driver::StartStep},
        {"the program", "start-uninstall", "NAME",
         "the UninstallString of the user's installed program NAME", 1, 1, &Driver::StartUninstall},
        {"the program", "window", "CAPTION",
         "wait for that top-level window; later steps look in it", 1, 1, &Driver::WindowStep},
        {"the program", "expect", "CAPTION STATE...",
         "enabled disabled visible hidden checked unchecked", 2, kAny, &Driver::Expect},
        {"the program", "expect-none", "CAPTION", "no visible control with that caption", 1, 1,
         &Driver::ExpectNone},
        {"the program", "click", "CAPTION", "a visible, enabled button, check box or radio button",
         1, 1, &Driver::ClickStep},
        {"the program", "tick", "CAPTION", "a check box, ticked", 1, 1, &Driver::Tick},
        {"the program", "untick", "CAPTION", "a check box, cleared", 1, 1, &Driver::Tick},
        {"the program", "choose", "CAPTION", "a radio button", 1, 1, &Driver::Tick},
        {"the program", "type", "TEXT", "into the window's edit box", 1, 1, &Driver::Type},
        {"the program", "expect-edit", "TEXT", "the window's edit box holds TEXT", 1, 1,
         &Driver::ExpectEdit},
        {"the program", "expect-label", "TEXT", "a visible static text with that caption", 1, 1,
         &Driver::ExpectLabel},
        {"the program", "progress", "N", "the progress bar's position", 1, 1, &Driver::Progress},
        {"the program", "box", "CAPTION TEXT ANSWER [then-click CAPTION]",
         "a message box; ANSWER ok cancel yes no", 3, 5, &Driver::Box},
        {"the program", "box-lines", "CAPTION ANSWER LINE...",
         "a message box whose text is the LINEs joined by CR LF", 3, kAny, &Driver::BoxLines},
        {"the program", "expect-box", "CAPTION TEXT", "a message box, left open", 2, 2,
         &Driver::ExpectBox},
        {"the program", "key", "KEY",
         "pressed where the window has the keyboard focus: esc tab up down alt+f4", 1, 1,
         &Driver::KeyStep},
        {"the program", "focused", "CAPTION", "the control with the keyboard focus", 1, 1,
         &Driver::FocusedStep},
        {"the program", "colours", "CAPTION BACKGROUND TEXT",
         "on the screen the control (class:NAME: the first visible one of that class) is mostly "
         "BACKGROUND with TEXT in it (RRGGBB)",
         3, 3, &Driver::ColoursStep},
        {"the program", "shot", "NAME", "a screenshot (when %E2E_SHOTS% names a Unix folder)", 1, 1,
         &Driver::ShotStep},
        {"the program", "windows", "", "lists the visible top-level windows, topmost first", 0, 0,
         &Driver::Windows},
        {"the program", "exit", "CODE", "the program ends by itself with that exit code", 1, 1,
         &Driver::Exit},
        {"afterwards", "file-exists", "FILE", "", 1, 1, &Driver::FileExists},
        {"afterwards", "file-absent", "FILE", "", 1, 1, &Driver::FileExists},
        {"afterwards", "dir-exists", "DIR", "", 1, 1, &Driver::DirExists},
        {"afterwards", "dir-absent", "DIR", "", 1, 1, &Driver::DirExists},
        {"afterwards", "file-text", "FILE TEXT", "the file holds exactly TEXT (\\r \\n \\t)", 2, 2,
         &Driver::FileText},
        {"afterwards", "file-same", "FILE OTHER-FILE", "the two files hold the same bytes", 2, 2,
         &Driver::FileSame},
        {"afterwards", "log-has", "FILE LINE", "a CR LF line of the file", 2, 2, &Driver::LogHas},
        {"afterwards", "log-lacks", "FILE LINE", "", 2, 2, &Driver::LogHas},
        {"afterwards", "log-lines", "FILE N", "the file holds N lines", 2, 2,
         &Driver::LogLineCount},
        {"afterwards", "log-crlf", "FILE", "every line ends in CR LF", 1, 1, &Driver::LogCrlf},
        {"afterwards", "log-matches", "FILE TEMPLATE",
         "the lines of TEMPLATE (expanded; # comments)", 2, 2, &Driver::LogMatchesStep},
        {"afterwards", "reg-expect", "KEY NAME VALUE", "a REG_SZ value that is VALUE", 3, 3,
         &Driver::RegExpect},
        {"afterwards", "reg-contains", "KEY NAME TEXT", "a REG_SZ value that contains TEXT", 3, 3,
         &Driver::RegExpect},
        {"afterwards", "reg-absent", "KEY NAME", "", 2, 2, &Driver::RegAbsent},
        {"afterwards", "reg-values", "KEY N", "the key holds N values", 2, 2, &Driver::RegValues},
        {"afterwards", "reg-dword", "KEY NAME NUMBER", "a REG_DWORD value that is NUMBER", 3, 3,
         &Driver::RegDword},
        {"the program", "appears", "PATH", "wait until a file or folder is there", 1, 1,
         &Driver::Gone},
        {"afterwards", "gone", "PATH", "wait until no file or folder is there", 1, 1,
         &Driver::Gone},
        {"", "snapshot-files", "NAME DIR [EXCEPT-DIR...]",
         "note every file and folder below DIR (path, size, write time)", 2, kAny,
         &Driver::SnapshotFiles},
        {"", "snapshot-keys", "NAME KEY...", "note every key and value below the KEYs", 2, kAny,
         &Driver::SnapshotKeys},
        {"afterwards", "same-files", "NAME", "what snapshot-files NAME noted is there, unchanged",
         1, 1, &Driver::SameSnapshot},
        {"afterwards", "same-keys", "NAME", "what snapshot-keys NAME noted is there, unchanged", 1,
         1, &Driver::SameSnapshot},
    };
    return kinds;
  }

 public:
  // Static and public, so that main can print it before there is a Driver.
  static std::string Usage() {
    std::string usage = "steps (CAPTION, TEXT: one word or one \"quoted\" word):\n";
    std::string phase;
    for (const StepKind& kind : StepKinds()) {
      // A heading is printed when the phase differs from the entry before. The first entries have
      // the empty phase that the loop begins with, so they get none; entries of one phase must
      // stand together to share a heading.
      if (kind.phase != phase) {
        phase = kind.phase;
        usage += " " + phase + ":\n";
      }
      std::string call = std::string(kind.verb) + " " + kind.arguments;
      // Pads the call to column 34, or by one blank when it is longer, so that the meaning does
      // not touch it: "sleep MS" has 8 characters and grows to 34, a call of 40 grows to 41.
      call.resize(std::max<std::size_t>(call.size() + 1, 34), ' ');
      usage += "  " + call + kind.meaning + "\n";
    }
    return usage;
  }

 private:
  // The words are already expanded: w[0] is the verb and the arguments start at w[1].
  void Execute(const Words& w) {
    const auto& kinds = StepKinds();
    auto kind =
        std::find_if(kinds.begin(), kinds.end(), [&](const StepKind& k) { return w[0] == k.verb; });
    if (kind == kinds.end()) throw Failure("unknown step\n" + Usage());
    std::size_t arguments = w.size() - 1;
    if (arguments < kind->least || arguments > kind->most)
      throw Failure(std::string("usage: ") + kind->verb + " " + kind->arguments);
    // An include has no member, because LoadSteps has already put the file's steps in its place.
    if (kind->run != nullptr) (this->*kind->run)(w);
  }

  // Before the start, and at any time.

  void SetEnv(const Words& w) { SetEnvironmentVariableA(w[1].c_str(), w[2].c_str()); }
  // Holds for the waits from here on, until another timeout step. It is stretched like the
  // default: "timeout 500" with E2E_TIME_FACTOR=4 allows 2000 ms.
  void Timeout(const Words& w) { timeout_ms_ = std::stoi(w[1]) * TimeFactor(); }
  // A fixed pause, which E2E_TIME_FACTOR does not stretch. No messages are fetched for the
  // driver's own windows while it lasts.
  void SleepStep(const Words& w) { Sleep(std::stoi(w[1])); }
  void RegSetText(const Words& w) { RegSet(w[1], w[2], REG_SZ, w[3]); }

  // Hands RegSet the four bytes of the number as they lie in memory, which on Windows is the order
  // of a REG_DWORD: 7 becomes 07 00 00 00.
  void RegSetDword(const Words& w) {
    DWORD number = std::stoul(w[3]);
    RegSet(w[1], w[2], REG_DWORD,
           std::string(reinterpret_cast<const char*>(&number), sizeof number));
  }

  // RegDeleteTreeA has no argument for the registry view. The parent is therefore opened in the
  // 32-bit view, and the key to delete is named relative to that handle.
  void DeleteKeyTree(const Words& w) {
    std::string subkey;
    HKEY root = SplitKey(w[1], subkey);
    HKEY parent;
    // "Software\X\Y" splits into the parent "Software\X" and the leaf "Y".
    std::string parent_path = subkey.substr(0, subkey.rfind('\\'));
    std::string leaf = subkey.substr(subkey.rfind('\\') + 1);
    if (RegOpenKeyExA(root, parent_path.c_str(), 0, KEY_ALL_ACCESS | kRegistryView, &parent) ==
        ERROR_SUCCESS) {
      RegDeleteTreeA(parent, leaf.c_str());
      RegCloseKey(parent);
    }
    // Judged by the outcome rather than by the return codes, so a key that was not there to begin
    // with is no failure.
    if (ReadRegKeyExists(w[1])) throw Failure("cannot delete " + w[1]);
  }

  void OpenWindowStep(const Words& w) { OpenWindow(w[1]); }

  void Write(const Words& w) {
    // Replaces a file that exists. Binary, so that a "\n" in the step stays a lone LF instead of
    // turning into CR LF on its way to the disk.
    std::ofstream out(w[1], std::ios::binary | std::ios::trunc);
    out << Unescape(w[2]);
    if (!out) throw Failure("cannot write " + w[1]);
  }

  void Mkdir(const Words& w) { MakeDirectories(w[1]); }

  void Delete(const Words& w) {
    // A missing file passes, which lets a scenario clean up without knowing what an earlier run
    // left. A folder of that name is not touched.
    if (IsFile(w[1]) && !DeleteFileA(w[1].c_str())) throw Failure("cannot delete " + w[1]);
  }

  void TruncateStep(const Words& w) { Truncate(w[1], std::stol(w[2])); }

  // The program.

  // Each switch is passed as one argument: quoted when it holds a blank.
  void StartStep(const Words& w) {
    std::string folder = Env("E2E_SETUP");
    if (folder.empty()) throw Failure("E2E_SETUP names no folder");
    // A scenario of a single setup program names it in E2E_PROGRAM.
    const std::string program = Env("E2E_PROGRAM").empty() ? "kvlsetup.exe" : Env("E2E_PROGRAM");
    // Quoted, because Start passes no separate program name: Windows takes it from the front of
    // the command line, and a blank in the folder would cut it short.
    std::string command = "\"" + folder + "\\" + program + "\"";
    for (auto word = w.begin() + 1; word != w.end(); ++word) {
      // The words /A and "/B=C:\My Dir" are added as /A "/B=C:\My Dir": the quotes that SplitWords
      // took off are put back where a blank makes them necessary.
      command += word->find(' ') == std::string::npos ? " " + *word : " \"" + *word + "\"";
    }
    Start(command, folder);
  }

  // As a user does from the list of installed programs: the entry whose
  // DisplayName is NAME gives the command.
  void StartUninstall(const Words& w) {
    const std::string list = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    std::string command;
    for (const std::string& entry : RegSubkeys(list)) {
      // An entry without a DisplayName reads as "" and is passed over. The search goes on after a
      // match, so that a second program of the same name is reported instead of one being picked
      // by the order of the keys.
      if (ReadRegValue(list + "\\" + entry, "DisplayName").text != w[1]) continue;
      if (!command.empty()) throw Failure("two installed programs are named " + Quote(w[1]));
      command = ReadRegValue(list + "\\" + entry, "UninstallString").text;
      if (command.empty()) throw Failure(entry + " has no UninstallString");
    }
    if (command.empty()) throw Failure("no installed program is named " + Quote(w[1]));
    // The command is used as registered, with its own quotes and switches. It runs from the root
    // of the drive, since Windows does not remove a folder that is the current folder of a running
    // process.
    Start(command, "C:\\");
  }
  // The window found stays the current one for the control steps until another window step or a
  // start.
  void WindowStep(const Words& w) { window_ = WaitForWindow(w[1]); }
  void Expect(const Words& w) { ExpectStates(w[1], Words(w.begin() + 2, w.end())); }

  // A control that is hidden or was never created passes alike, and one that is about to go is
  // given time to do so.
  void ExpectNone(const Words& w) {
    WaitUntil("no visible control " + Quote(w[1]), [&] { return FindControl(w[1]) == nullptr; });
  }

  // Returns as soon as the click is posted. What the click brings about has to be awaited by a
  // later step.
  void ClickStep(const Words& w) { Click(Clickable(w[1])); }

  // tick, untick and choose: click only when the state is not the wanted one.
  void Tick(const Words& w) {
    HWND control = Clickable(w[1]);
    bool want = w[0] != "untick";
    // A click turns a check box over, so one already in the wanted state must be left alone: tick
    // on a ticked box compares true with true and does not click. The click is only posted, hence
    // the wait for the new state below.
    if ((SendMessageA(control, BM_GETCHECK, 0, 0) == BST_CHECKED) != want) Click(control);
    ExpectStates(w[1], {want ? "checked" : "unchecked"});
  }

  void Type(const Words& w) {
    HWND edit = WaitForEdit();
    // Sent, not posted: the text replaces what the box held, and the call returns when the control
    // has taken it. That is why the next line can read it back at once instead of polling.
    SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(w[1].c_str()));
    if (EditText(edit) != w[1]) throw Failure("the edit box holds " + Quote(EditText(edit)));
  }

  void ExpectEdit(const Words& w) {
    std::string seen;
    WaitUntil(
        "the edit box holds " + Quote(w[1]),
        [&] {
          // The edit box is looked up again at each poll, because the program may have changed
          // pages meanwhile. The text is kept in seen so that a timeout can tell what was there
          // last.
          seen = EditText(WaitForEdit());
          return seen == w[1];
        },
        [&] { return "it holds " + Quote(seen); });
  }

  void ExpectLabel(const Words& w) {
    WaitUntil("a visible text " + Quote(w[1]), [&] { return FindControl(w[1]) != nullptr; });
  }

  void Progress(const Words& w) { ExpectProgress(std::stoi(w[1])); }

  void Box(const Words& w) {
    // The table allows three to five arguments, but four make no sense: it is either CAPTION TEXT
    // ANSWER, with w.size() 4, or the same followed by then-click and a caption, with w.size() 6.
    if (w.size() != 4 && !(w.size() == 6 && w[4] == "then-click"))
      throw Failure("box CAPTION TEXT ANSWER [then-click CAPTION]");
    AnswerBox(w[1], w[2], w[3], w.size() == 6 ? w[5] : "");
  }

  // The box is not entered in answered_, so a box step may still answer it; until then a step that
  // waits for something else and does not find it at once fails on it.
  void ExpectBox(const Words& w) { WaitForBox(w[1], w[2]); }

  void BoxLines(const Words& w) {
    // The lines begin at w[3], behind the answer in w[2]: "a" "b" are compared with the text a CR
    // LF b.
    AnswerBox(w[1], Joined(Words(w.begin() + 3, w.end()), "\r\n"), w[2], "");
  }

  void ShotStep(const Words& w) {
    Sleep(150);  // let the page finish painting
    Shot(w[1]);
  }

  // ---- the keyboard and the screen ----------------------------------------

  // The control of the program's window that has the keyboard focus (the
  // window itself when none has).
  HWND FocusedControl() {
    // Keyboard focus belongs to a thread. GetFocus sees the driver's own thread and no other, so
    // the thread that made the program's window is asked through GetGUIThreadInfo.
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    const DWORD thread = GetWindowThreadProcessId(Current(), nullptr);
    if (GetGUIThreadInfo(thread, &info) && info.hwndFocus) return info.hwndFocus;
    return Current();
  }

  // Posted to the focused control, as the keyboard's messages arrive; the
  // program's message loop hands them to its dialog navigation.
  void KeyStep(const Words& w) {
    static const struct {
      const char* name;
      WPARAM vk;
      bool alt;
    } kKeys[] = {{"esc", VK_ESCAPE, false},
                 {"tab", VK_TAB, false},
                 {"up", VK_UP, false},
                 {"down", VK_DOWN, false},
                 {"alt+f4", VK_F4, true}};
    for (const auto& key : kKeys) {
      if (w[1] != key.name) continue;
      // Looked up once, so that the press and the release reach the same control even when the
      // press moves the focus.
      HWND target = FocusedControl();
      // The low 16 bits are the repeat count, 1. KF_ALTDOWN shifted by 16 is bit 29, which says
      // that Alt is held; with WM_SYSKEYDOWN it makes F4 into Alt+F4, although no Alt message is
      // posted.
      const LPARAM flags = 1 | (key.alt ? KF_ALTDOWN << 16 : 0);
      PostMessageA(target, key.alt ? WM_SYSKEYDOWN : WM_KEYDOWN, key.vk, flags);
      // Bits 30 and 31 mark a key that was down and is now released. Being posted, both messages
      // may still be waiting when the step returns, so a following focused step polls.
      PostMessageA(target, key.alt ? WM_SYSKEYUP : WM_KEYUP, key.vk, flags | (3u << 30));
      return;
    }
    throw Failure("unknown key " + w[1]);
  }

  // Captions compared as Unicode: a button's name may be outside the code page.
  static std::wstring WideText(HWND window) {
    wchar_t buffer[1024] = {};
    GetWindowTextW(window, buffer, 1024);
    return buffer;
  }
  static std::wstring FromUtf8(const std::string& text) {
    // UTF-16 never needs more units than UTF-8 needs bytes, so the byte count plus one for the NUL
    // is enough. An "é" is 2 bytes: there is room for 3 units, n is 2 with the NUL, and 1 is kept.
    // When the conversion fails n is 0 and the result is empty.
    std::wstring wide(text.size() + 1, L'\0');
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(),
                                      static_cast<int>(wide.size()));
    wide.resize(n > 0 ? static_cast<std::size_t>(n - 1) : 0);
    return wide;
  }

  void FocusedStep(const Words& w) {
    const std::wstring wanted = FromUtf8(w[1]);
    HWND focused = nullptr;
    WaitUntil(
        "the keyboard focus on " + Quote(w[1]),
        [&] {
          focused = FocusedControl();
          // An edit box has no caption, so it is recognised by the text it holds. Other controls
          // are compared by their caption as Unicode.
          const std::wstring seen =
              ClassOf(focused) == "Edit" ? FromUtf8(EditText(focused)) : WideText(focused);
          return seen == wanted;
        },
        [&] { return "it is on " + ClassOf(focused) + " " + Quote(WindowText(focused)); });
  }

  // "class:Edit" finds the first visible control of the class Edit; other words are taken as a
  // caption. The class form also reaches controls without a caption and edit boxes, which
  // FindControl passes over.
  HWND ControlOfClassOrCaption(const std::string& what) {
    if (what.rfind("class:", 0) != 0) return WaitForControl(what);
    HWND found = nullptr;
    WaitUntil("a visible " + what, [&] {
      // Cleared at each poll, so that a control seen earlier but since hidden is not returned.
      found = nullptr;
      for (HWND child : Descendants(Current()))
        if (!found && IsWindowVisible(child) && ClassOf(child) == what.substr(6)) found = child;
      return found != nullptr;
    });
    return found;
  }

  // Reads the control's pixels back from the screen: more than half of them
  // the background, and at least a few the text colour.
  void ColoursStep(const Words& w) {
    // The pixels come from the screen and not from the control, so what counts is what a user
    // would see there, including a window that lies over it.
    HWND control = ControlOfClassOrCaption(w[1]);
    const COLORREF background = ParseRgb(w[2]), text = ParseRgb(w[3]);
    Sleep(150);  // let it finish painting
    RECT r;
    GetWindowRect(control, &r);
    const int width = r.right - r.left, height = r.bottom - r.top;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height puts the top row first. At 32 bits a pixel the rows have no padding, so
    // the loop below can walk width * height pixels as one flat array.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    BitBlt(dc, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    // GDI may hold drawing calls back in a batch; the bits of a DIB section can be read once the
    // copy has been carried out.
    GdiFlush();
    int on_background = 0, on_text = 0;
    std::map<COLORREF, int> seen;
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    for (int i = 0; i < width * height; ++i) {
      // A pixel of the bitmap is 0x00RRGGBB and a COLORREF is 0x00BBGGRR, so the parts are taken
      // out and put together anew: 0x00FF8000 becomes RGB(255, 128, 0), which is 0x000080FF.
      const COLORREF c = RGB((pixels[i] >> 16) & 0xFF, (pixels[i] >> 8) & 0xFF, pixels[i] & 0xFF);
      on_background += c == background;
      on_text += c == text;
      ++seen[c];
    }
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    // A control of 100 by 20 has 2000 pixels: it needs at least 1001 of the background and 3 of
    // the text colour. The second number is low because letters cover little, and smoothed edges
    // have colours in between.
    if (on_background * 2 > width * height && on_text >= 3) return;
    std::string common;
    std::vector<std::pair<int, COLORREF>> by_count;
    // Turned round to count first, so that sorting from the back puts the most frequent colours in
    // front. The message names up to four, which usually shows what was painted instead.
    for (const auto& [c, n] : seen) by_count.emplace_back(n, c);
    std::sort(by_count.rbegin(), by_count.rend());
    for (std::size_t i = 0; i < by_count.size() && i < 4; ++i) {
      char entry[32];
      std::snprintf(entry, sizeof entry, " %02X%02X%02X x%d", GetRValue(by_count[i].second),
                    GetGValue(by_count[i].second), GetBValue(by_count[i].second),
                    by_count[i].first);
      common += entry;
    }
    throw Failure(Quote(w[1]) + ": " + std::to_string(on_background) + " of " +
                  std::to_string(width * height) + " pixels are " + w[2] + ", " +
                  std::to_string(on_text) + " are " + w[3] + "; the most common:" + common);
  }

  static COLORREF ParseRgb(const std::string& hex) {
    if (hex.size() != 6) throw Failure("a colour is RRGGBB, not " + hex);
    // "FF8000" reads as 0xFF8000, with red in the top byte, and comes out as RGB(255, 128, 0).
    const unsigned long value = std::stoul(hex, nullptr, 16);
    return RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
  }

  void Windows(const Words&) { DescribeWindows(); }
  void Exit(const Words& w) { ExpectExit(std::stoul(w[1])); }

  // Afterwards: what the installation left behind.

  void FileExists(const Words& w) {
    // Serves file-exists and file-absent: it fails when what is there differs from what the verb
    // wants. It looks once, without waiting, so it belongs after an exit, gone or appears step.
    if (IsFile(w[1]) != (w[0] == "file-exists"))
      throw Failure(w[1] + (IsFile(w[1]) ? " exists" : " does not exist"));
  }

  // The same for dir-exists and dir-absent. A file of that name does not count as a directory.
  void DirExists(const Words& w) {
    if (IsDirectory(w[1]) != (w[0] == "dir-exists"))
      throw Failure(w[1] + (IsDirectory(w[1]) ? " exists" : " does not exist"));
  }

  void FileText(const Words& w) {
    bool ok;
    std::string bytes = ReadFileBytes(w[1], &ok);
    if (!ok) throw Failure("cannot read " + w[1]);
    if (bytes != Unescape(w[2])) throw Failure(w[1] + " holds " + Quote(bytes));
  }

  void FileSame(const Words& w) {
    bool ok1, ok2;
    std::string a = ReadFileBytes(w[1], &ok1), b = ReadFileBytes(w[2], &ok2);
    if (!ok1 || !ok2) throw Failure("cannot read " + (ok1 ? w[2] : w[1]));
    if (a != b)
      throw Failure(w[1] + " (" + std::to_string(a.size()) + " bytes) differs from " + w[2] + " (" +
                    std::to_string(b.size()) + " bytes)");
  }

  // log-has and log-lacks.
  void LogHas(const Words& w) {
    Words lines = LogLines(w[1]);
    // A whole line must be equal; a line that merely contains the text does not count, for log-has
    // and log-lacks alike.
    bool has = std::find(lines.begin(), lines.end(), w[2]) != lines.end();
    if (has != (w[0] == "log-has"))
      throw Failure(w[1] + (has ? " has the line " : " lacks the line ") + Quote(w[2]) +
                    "; it holds:\n" + Joined(lines));
  }

  void LogMatchesStep(const Words& w) {
    // The template is looked for beside the scenario file the step stands in, which for an
    // included step is the included file.
    LogMatches(w[1], DirectoryOf(current_step_->file) + "\\" + w[2]);
  }

  void LogLineCount(const Words& w) {
    Words lines = LogLines(w[1]);
    if (lines.size() != std::stoul(w[2]))
      throw Failure(w[1] + " holds " + std::to_string(lines.size()) + " lines:\n" + Joined(lines));
  }

  void LogCrlf(const Words& w) {
    bool ok;
    std::string bytes = ReadFileBytes(w[1], &ok);
    if (!ok) throw Failure("cannot read " + w[1]);
    // Each CR must have an LF behind it and each LF a CR before it. Once the loop has passed, a
    // last byte of LF is the end of a CR LF, so the check after it need not look further back. An
    // empty file passes.
    for (size_t i = 0; i < bytes.size(); ++i) {
      bool lf_alone = bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r');
      bool cr_alone = bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n');
      if (lf_alone || cr_alone) throw Failure(w[1] + ": a line break that is not CR LF");
    }
    if (!bytes.empty() && bytes.back() != '\n') throw Failure(w[1] + ": last line unended");
  }

  // reg-expect and reg-contains.
  void RegExpect(const Words& w) {
    RegValue value = ReadRegValue(w[1], w[2]);
    if (!value.found) throw Failure(w[1] + " has no value " + Quote(w[2]));
    // Other string types, such as REG_EXPAND_SZ, fail here even when the text is right.
    if (value.type != REG_SZ) throw Failure(Quote(w[2]) + " is not REG_SZ");
    bool match =
        w[0] == "reg-expect" ? value.text == w[3] : value.text.find(w[3]) != std::string::npos;
    if (!match) throw Failure(w[1] + " " + Quote(w[2]) + " = " + Quote(value.text));
  }

  // Passes as well when the key itself is missing.
  void RegAbsent(const Words& w) {
    RegValue value = ReadRegValue(w[1], w[2]);
    if (value.found) throw Failure(w[1] + " " + Quote(w[2]) + " = " + Quote(value.text));
  }

  void RegDword(const Words& w) {
    RegValue value = ReadRegValue(w[1], w[2]);
    if (!value.found) throw Failure(w[1] + " has no value " + Quote(w[2]));
    if (value.type != REG_DWORD) throw Failure(Quote(w[2]) + " is not REG_DWORD");
    DWORD number = 0;
    // Data shorter than four bytes leaves the rest of number at 0, and data that is longer is cut,
    // so the copy stays within number.
    std::copy_n(value.data.begin(), std::min<std::size_t>(value.data.size(), sizeof number),
                reinterpret_cast<char*>(&number));
    if (number != std::stoul(w[3]))
      throw Failure(w[1] + " " + Quote(w[2]) + " = " + std::to_string(number));
  }

  // gone and appears. The program may have ended: this waits on the path alone.
  void Gone(const Words& w) {
    const bool want_there = w[0] == "appears";
    auto start = std::chrono::steady_clock::now();
    // A path counts as there when it is a file or a folder. WaitUntil would fail as soon as the
    // program has ended, while an uninstaller's files may go after that; hence a loop of its own,
    // with the same timeout.
    while ((IsFile(w[1]) || IsDirectory(w[1])) != want_there) {
      if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(timeout_ms_))
        throw Failure(w[1] + (want_there ? " is not there" : " is still there") + " after " +
                      std::to_string(timeout_ms_) + " ms");
      Sleep(kPollMs);
    }
  }

  void SnapshotFiles(const Words& w) {
    // The word in front keeps the two kinds apart, so files and keys may be noted under one name.
    // Noting the same kind and name again replaces the earlier snapshot.
    Snapshot& snapshot = snapshots_["files " + w[1]];
    // Kept with the lines, so that SameSnapshot can list the same places again without being told.
    snapshot.roots.assign(w.begin() + 2, w.end());
    snapshot.lines = FileLines(snapshot.roots);
  }

  void SnapshotKeys(const Words& w) {
    Snapshot& snapshot = snapshots_["keys " + w[1]];
    snapshot.roots.assign(w.begin() + 2, w.end());
    snapshot.lines = KeyLines(snapshot.roots);
  }

  // same-files and same-keys: every line of the snapshot and no other.
  void SameSnapshot(const Words& w) {
    const bool files = w[0] == "same-files";
    auto found = snapshots_.find((files ? "files " : "keys ") + w[1]);
    if (found == snapshots_.end()) throw Failure("no snapshot " + w[1]);
    const Snapshot& before = found->second;
    // Listed anew in the form the snapshot has, so that comparing two sets of lines is enough.
    const std::set<std::string> now = files ? FileLines(before.roots) : KeyLines(before.roots);
    std::string differences;
    // Size and time are part of a file's line, so a changed file is reported twice: its old line
    // as gone and its new line as new.
    for (const std::string& line : before.lines)
      if (!now.count(line)) differences += "\n  gone or changed: " + line;
    for (const std::string& line : now)
      if (!before.lines.count(line)) differences += "\n  new or changed:  " + line;
    if (!differences.empty()) throw Failure("not as in snapshot " + w[1] + ":" + differences);
  }

  void RegValues(const Words& w) {
    // A key that does not open has no names and so passes as holding 0 values.
    Words names = RegValueNames(w[1]);
    if (names.size() != std::stoul(w[2]))
      throw Failure(w[1] + " holds " + std::to_string(names.size()) + " values:\n" + Joined(names));
  }

  // ---- waiting ----------------------------------------------------------

  // E2E_TIME_FACTOR stretches every wait: under an emulator on a busy
  // machine a program takes seconds to show a window that it shows at once
  // on Windows.
  static int TimeFactor() {
    const char* factor = std::getenv("E2E_TIME_FACTOR");
    // Whole numbers only: "2.5" counts as 2. Text that is no number gives 0 and, like a negative
    // one, falls back to 1, so that a timeout cannot become 0 or less by it.
    const int value = factor != nullptr ? std::atoi(factor) : 1;
    return value > 0 ? value : 1;
  }

  // Polls until ready() holds. Fails at the timeout, when the program ends,
  // or when it shows a message box that no step has answered: a box that
  // nobody expected is the most useful thing to report.
  void WaitUntil(const std::string& what, const std::function<bool()>& ready,
                 const std::function<std::string()>& detail = nullptr, bool boxes_allowed = false) {
    // The pieces of a wait: what names the thing awaited, ready looks for it, detail adds the last
    // state seen to a timeout's message, and boxes_allowed is for waits that are about a message
    // box themselves. A Failure thrown inside ready ends the wait at once, as when the current
    // window is gone.
    auto start = std::chrono::steady_clock::now();
    for (;;) {
      // Asked before everything else, so a condition that already holds passes even with a box on
      // the screen or a program that has ended.
      if (ready()) return;
      if (!boxes_allowed) {
        HWND box = FindBox();
        if (box)
          throw Failure("waiting for " + what + ", the program shows a message box [" +
                        WindowText(box) + "] " + Quote(BoxText(box)));
      }
      if (process_ && WaitForSingleObject(process_, 0) == WAIT_OBJECT_0) {
        // The program may have done what was awaited and ended between the first look and the
        // check of the process, so the condition gets one more look.
        if (ready()) return;
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        throw Failure("waiting for " + what + ", the program ended with exit code " +
                      std::to_string(code));
      }
      auto elapsed = std::chrono::steady_clock::now() - start;
      if (elapsed > std::chrono::milliseconds(timeout_ms_))
        throw Failure("timed out after " + std::to_string(timeout_ms_) + " ms waiting for " + what +
                      (detail ? "; " + detail() : ""));
      // Windows made by open-window belong to this thread. Unless their messages are fetched, a
      // program that sends them one would be left waiting.
      PumpOwnWindows();
      Sleep(kPollMs);
    }
  }

  // The driver's own windows (open-window) stay responsive while it waits.
  static void PumpOwnWindows() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
  }

  // A top-level window of another program that the installer may notice, such
  // as an IDE's main window; it lives as long as the driver.
  void OpenWindow(const std::string& title) {
    static const char kClass[] = "KvlE2eOtherProgram";
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = DefWindowProcA;
    window_class.hInstance = GetModuleHandleA(nullptr);
    // A window class takes a system colour as its index plus one in place of a brush.
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.lpszClassName = kClass;
    RegisterClassA(&window_class);  // fails harmlessly the second time
    HWND window = CreateWindowA(kClass, title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320,
                                120, nullptr, nullptr, window_class.hInstance, nullptr);
    if (!window) throw Failure("cannot open a window " + Quote(title));
    PumpOwnWindows();
  }

  // ---- the program ------------------------------------------------------

  // A program that has ended (its exit step passed) makes room for the next.
  void Start(const std::string& command, const std::string& folder) {
    // One program at a time, because process_, pid_ and window_ describe a single one. An ended
    // program still has its handle open, which EndProgram closes below.
    if (process_ && WaitForSingleObject(process_, 0) != WAIT_OBJECT_0)
      throw Failure("the program is already running");
    EndProgram();
    // Handles of the last program's windows mean nothing now and may turn up again on new windows,
    // so both the answered boxes and the current window are forgotten.
    answered_.clear();
    window_ = nullptr;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // CreateProcess wants a command line it may write to, hence a copy with a NUL of its own.
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    // No environment is given, so the program inherits the driver's, with the changes made by env
    // steps.
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                        &startup, &info))
      throw Failure("cannot start " + command + ": error " + std::to_string(GetLastError()));
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    pid_ = info.dwProcessId;
    // Gives the program up to five seconds to reach its message loop. The result is not looked at:
    // the steps that follow wait for what they need.
    WaitForInputIdle(process_, 5000);
  }

  // May be called at any time: without a process it does nothing. A program that has ended is only
  // released; one still running is terminated with exit code 99.
  void EndProgram() {
    if (!process_) return;
    if (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) {
      TerminateProcess(process_, 99);
      // TerminateProcess returns before the process is gone; the wait keeps its windows and open
      // files from reaching into what follows.
      WaitForSingleObject(process_, 5000);
    }
    CloseHandle(process_);
    process_ = nullptr;
  }

  void ExpectExit(DWORD expected) {
    // WaitUntil asks the condition before it treats the end of the process as a failure, so here
    // the end is a success. A message box still open fails the wait, since the program cannot end
    // behind it.
    WaitUntil("the program to end",
              [&] { return WaitForSingleObject(process_, 0) == WAIT_OBJECT_0; });
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    if (code != expected) throw Failure("the program ended with exit code " + std::to_string(code));
  }

  std::vector<HWND> TopLevelWindows() {
    // EnumWindows returns when it has been through all windows, so the callback may fill a local
    // variable through its address.
    Search search{pid_, {}};
    EnumWindows(CollectOwnTopLevel, reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  struct Search {
    DWORD pid;
    std::vector<HWND> found;
  };

  static BOOL CALLBACK CollectOwnTopLevel(HWND window, LPARAM data) {
    auto* s = reinterpret_cast<Search*>(data);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    // The process id picks out the program's windows; hidden ones are left out here, so FindBox
    // and WaitForWindow need not check.
    if (pid == s->pid && IsWindowVisible(window)) s->found.push_back(window);
    return TRUE;
  }

  // A message box: a dialog of the program that has the message text's static.
  HWND FindBox() {
    if (!process_) return nullptr;
    for (HWND window : TopLevelWindows()) {
      // "#32770" is the class of Windows dialogs. A dialog without the static is one of the
      // program's own and not a message box.
      if (ClassOf(window) != "#32770" || !GetDlgItem(window, kStaticTextId)) continue;
      // An answered box can stay on the screen for a moment. Skipping it lets a wait go on, and
      // lets the next box be found instead of the old one.
      if (answered_.count(window)) continue;
      return window;
    }
    return nullptr;
  }

  std::string BoxText(HWND box) { return WindowText(GetDlgItem(box, kStaticTextId)); }

  HWND WaitForWindow(const std::string& caption) {
    HWND found = nullptr;
    WaitUntil("a window " + Quote(caption), [&] {
      found = nullptr;
      for (HWND window : TopLevelWindows()) {
        // Dialogs are left out because a message box may carry the same caption as the main
        // window. The style test compares with the full WS_CAPTION, which consists of two bits, so
        // a window with a mere border does not pass as framed.
        if (WindowText(window) != caption || ClassOf(window) == "#32770") continue;
        // The borderless backdrop may carry the same caption: prefer a framed window.
        if (!found || (GetWindowLongA(window, GWL_STYLE) & WS_CAPTION) == WS_CAPTION)
          found = window;
      }
      return found != nullptr;
    });
    return found;
  }

  // The message box that the program shows now, left open.
  HWND WaitForBox(const std::string& caption, const std::string& text) {
    HWND box = nullptr;
    WaitUntil(
        "a message box", [&] { return (box = FindBox()) != nullptr; }, nullptr, true);
    std::string seen_caption = WindowText(box), seen_text = BoxText(box);
    // The first unanswered box must be the one expected: another one fails the step at once rather
    // than being waited out.
    if (seen_caption != caption || seen_text != text)
      throw Failure("the message box is [" + seen_caption + "] " + Quote(seen_text) +
                    "\n  expected [" + caption + "] " + Quote(text));
    return box;
  }

  // Presses the box's button. With a follow-up control, clicks it right behind
  // the answer, so that the click waits in the program's queue for whatever
  // runs next (the installation's message pump, say) rather than racing it.
  void AnswerBox(const std::string& caption, const std::string& text, const std::string& answer,
                 const std::string& then_click) {
    static const std::pair<const char*, int> kAnswers[] = {
        {"ok", IDOK}, {"cancel", IDCANCEL}, {"yes", IDYES}, {"no", IDNO}};
    // The standard button ids are not 0, so 0 can stand for an answer that is not in the list.
    int id = 0;
    for (const auto& a : kAnswers)
      if (answer == a.first) id = a.second;
    if (!id) throw Failure("unknown answer " + answer);
    HWND box = WaitForBox(caption, text);
    HWND button = GetDlgItem(box, id);
    if (!button || !IsWindowVisible(button) || !IsWindowEnabled(button))
      throw Failure("the message box has no button " + answer);
    // Found before the box is answered, so that the click can follow with no delay. The box is
    // still unanswered here, so the control must already be visible and enabled: if Clickable had
    // to wait, it would report the box as unexpected.
    HWND next = then_click.empty() ? nullptr : Clickable(then_click);
    // Posted: the box closes, and the program goes on, while the driver watches.
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    // Noted before the click or wait that follows, because the box may stay visible for a while
    // and should not count as a new one.
    answered_.insert(box);
    if (next) {
      Click(next);
    } else {
      WaitUntil(
          "the message box to close", [&] { return !IsWindowVisible(box); }, nullptr, true);
    }
    // Window handles are reused: forget the boxes that are gone.
    for (auto it = answered_.begin(); it != answered_.end();)
      it = IsWindow(*it) && IsWindowVisible(*it) ? std::next(it) : answered_.erase(it);
  }

  // Every visible top-level window of the desktop in Z order, as the
  // installer's running-IDE check walks them (a diagnostic step).
  void DescribeWindows() {
    // FindWindow with neither class nor title gives the topmost window, and GW_HWNDNEXT goes down
    // from there. A star in the output marks the windows of the program under test.
    for (HWND window = FindWindowA(nullptr, nullptr); window;
         window = GetWindow(window, GW_HWNDNEXT)) {
      if (!IsWindowVisible(window) && !std::getenv("E2E_ALL_WINDOWS")) continue;
      DWORD pid = 0;
      GetWindowThreadProcessId(window, &pid);
      RECT r;
      GetWindowRect(window, &r);
      std::printf("  %s %-10s %-24s (%ld,%ld)-(%ld,%ld) owner %p%s\n", pid == pid_ ? "*" : " ",
                  ClassOf(window).c_str(), Quote(WindowText(window)).c_str(), r.left, r.top,
                  r.right, r.bottom, static_cast<void*>(GetWindow(window, GW_OWNER)),
                  window == GetForegroundWindow() ? " foreground" : "");
    }
  }

  // ---- controls of the current window -----------------------------------

  HWND Current() {
    // The lookups of controls start here, so a step used before a window step, or after the window
    // has closed, fails with this message instead of finding nothing until the timeout.
    if (!window_ || !IsWindow(window_)) throw Failure("no window: use a window step first");
    return window_;
  }

  // Includes the children of children, so controls on nested pages are found too. Hidden ones are
  // in the list as well; callers filter them.
  std::vector<HWND> Descendants(HWND parent) {
    std::vector<HWND> all;
    EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&all));
    return all;
  }

  static BOOL CALLBACK CollectChild(HWND child, LPARAM data) {
    reinterpret_cast<std::vector<HWND>*>(data)->push_back(child);
    return TRUE;
  }

  // The visible control with that caption (a hidden page's controls are not
  // what the user sees).
  HWND FindControl(const std::string& caption) {
    // The caption must match exactly, including the "&" that marks an access key. IsWindowVisible
    // is false for a child of a hidden parent, which leaves out pages not shown. Edit boxes are
    // passed over because their text is content, not a caption. Of several matches the first in
    // the system's order is taken.
    for (HWND child : Descendants(Current()))
      if (IsWindowVisible(child) && WindowText(child) == caption && ClassOf(child) != "Edit")
        return child;
    return nullptr;
  }

  HWND WaitForControl(const std::string& caption) {
    HWND control = nullptr;
    WaitUntil(
        "a visible control " + Quote(caption),
        [&] { return (control = FindControl(caption)) != nullptr; },
        [&] { return "visible captions: " + VisibleCaptions(); });
    return control;
  }

  std::string VisibleCaptions() {
    std::string list;
    for (HWND child : Descendants(Current())) {
      std::string text = WindowText(child);
      if (IsWindowVisible(child) && !text.empty()) list += Quote(text) + " ";
    }
    return list;
  }

  std::string StateOf(HWND control) {
    std::string state = IsWindowEnabled(control) ? "enabled" : "disabled";
    // BM_GETCHECK is a button message, so other classes get no check state. A plain push button
    // reads as unchecked.
    if (ClassOf(control) == "Button") {
      LRESULT check = SendMessageA(control, BM_GETCHECK, 0, 0);
      state += check == BST_CHECKED ? " checked" : " unchecked";
    }
    return state;
  }

  void ExpectStates(const std::string& caption, const Words& states) {
    auto holds = [&](HWND control, const std::string& state) {
      if (state == "enabled") return IsWindowEnabled(control) != FALSE;
      if (state == "disabled") return IsWindowEnabled(control) == FALSE;
      if (state == "visible") return true;  // FindControl only finds visible ones
      if (state == "checked") return SendMessageA(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
      if (state == "unchecked") return SendMessageA(control, BM_GETCHECK, 0, 0) != BST_CHECKED;
      throw Failure("unknown state " + state);
    };
    // FindControl does not find hidden controls, so hidden cannot be tested along with other
    // states and stands alone. A control that does not exist passes as hidden too.
    if (states.size() == 1 && states[0] == "hidden") {
      WaitUntil(Quote(caption) + " hidden", [&] { return FindControl(caption) == nullptr; });
      return;
    }
    HWND control = nullptr;
    WaitUntil(
        Quote(caption) + " to be " + Joined(states, " "),
        [&] {
          // Looked up at each poll, and the states must hold together in one look. When nothing is
          // found control is null, and the timeout lists the captions that are visible instead of
          // a state.
          control = FindControl(caption);
          if (!control) return false;
          for (const std::string& s : states)
            if (!holds(control, s)) return false;
          return true;
        },
        [&] {
          return control ? "it is " + StateOf(control) : "visible captions: " + VisibleCaptions();
        });
  }

  // What a user can click: visible and enabled. BM_CLICK would fire on a
  // disabled button, and clicking a hidden radio button hangs Wine.
  HWND Clickable(const std::string& caption) {
    HWND control = WaitForControl(caption);
    // The control is looked up once and then watched until it is enabled, so a button that the
    // program enables a little later can be used without a step in between.
    WaitUntil(Quote(caption) + " enabled", [&] { return IsWindowEnabled(control) != FALSE; });
    return control;
  }

  // Posted, not sent: the click may open a modal box or end the program.
  void Click(HWND control) { PostMessageA(control, BM_CLICK, 0, 0); }

  HWND WaitForEdit() {
    HWND edit = nullptr;
    WaitUntil("a visible edit box", [&] {
      for (HWND child : Descendants(Current()))
        if (IsWindowVisible(child) && ClassOf(child) == "Edit") return (edit = child) != nullptr;
      return false;
    });
    return edit;
  }

  void ExpectProgress(int expected) {
    HWND bar = nullptr;
    int seen = -1;
    WaitUntil(
        "the progress bar at " + std::to_string(expected),
        [&] {
          for (HWND child : Descendants(Current()))
            if (IsWindowVisible(child) && ClassOf(child) == PROGRESS_CLASSA) bar = child;
          if (!bar) return false;
          // PBM_GETPOS carries no pointers, so it can be sent to another process. The position has
          // to equal the expected one at the moment of a look, which suits positions where the
          // program rests.
          seen = static_cast<int>(SendMessageA(bar, PBM_GETPOS, 0, 0));
          return seen == expected;
        },
        [&] { return bar ? "it is at " + std::to_string(seen) : std::string("no progress bar"); });
  }

  // ---- screenshots ------------------------------------------------------

  // Wine starts a Unix program given by its Unix path; its exit code means
  // nothing, so the file's arrival is what tells that the shot is done.
  void Shot(const std::string& name) {
    std::string folder = Env("E2E_SHOTS");
    // Without the folder screenshots are off, and a shot step passes without doing anything.
    if (folder.empty()) return;
    std::string target = folder + "/" + name + ".png";
    // The picture is written under another name and then renamed, so the .png appears complete.
    // The "png:" in front gives the format, which the ending .part would not.
    std::string command = "/bin/sh -c \"import -window root png:'" + target + ".part' && mv '" +
                          target + ".part' '" + target + "'\"";
    // Wine shows the Unix root as drive Z:, so "/tmp/a.png" is looked for as "Z:\tmp\a.png".
    std::string windows_path = "Z:" + target;
    std::replace(windows_path.begin(), windows_path.end(), '/', '\\');
    // A picture left by an earlier run would end the wait below before the new one is there.
    DeleteFileA(windows_path.c_str());
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info)) {
      // A missing screenshot is mentioned but fails nothing: Run also takes one while it reports a
      // failure, and that report must go through.
      std::printf("  (no screenshot %s: error %lu)\n", name.c_str(), GetLastError());
      return;
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    // Up to 500 looks, 20 ms apart, which makes ten seconds.
    for (int waited = 0; waited < 10000 && !IsFile(windows_path); waited += 20) Sleep(20);
    if (!IsFile(windows_path)) std::printf("  (screenshot %s did not arrive)\n", name.c_str());
  }

  // ---- set-up and checks ------------------------------------------------

  void RegSet(const std::string& key_path, const std::string& name, DWORD type,
              const std::string& data) {
    std::string subkey;
    HKEY root = SplitKey(key_path, subkey);
    HKEY key;
    // Creates the key and the keys above it where they are missing, and opens it when it exists.
    if (RegCreateKeyExA(root, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | kRegistryView,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
      throw Failure("cannot create " + key_path);
    std::string stored = data;
    // The size of a REG_SZ value counts its NUL, so "abc" is stored as 4 bytes. Other types are
    // stored byte for byte.
    if (type == REG_SZ) stored.push_back('\0');
    LONG result =
        RegSetValueExA(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(stored.data()),
                       static_cast<DWORD>(stored.size()));
    // The key is closed before the result is looked at, so a failure does not leave it open.
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) throw Failure("cannot set " + key_path + " " + name);
  }

  static Words RegValueNames(const std::string& key_path) {
    std::string subkey;
    HKEY root = SplitKey(key_path, subkey);
    HKEY key;
    Words names;
    if (RegOpenKeyExA(root, subkey.c_str(), 0, KEY_READ | kRegistryView, &key) != ERROR_SUCCESS)
      return names;
    for (DWORD i = 0;; ++i) {
      char name[1024];
      // Room on the way in, length on the way out, as in RegSubkeys, so it is set anew for each
      // name.
      DWORD size = sizeof name;
      if (RegEnumValueA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        break;
      names.emplace_back(name, size);
    }
    RegCloseKey(key);
    return names;
  }

  void MakeDirectories(const std::string& path) {
    // Starts behind "C:\" and creates the path up to each backslash: "C:\a\b" makes "C:\a" at i =
    // 4 and "C:\a\b" at i = 6. The results are ignored, since a folder that exists makes the call
    // fail too; the check below decides.
    for (size_t i = 3; i <= path.size(); ++i)
      if (i == path.size() || path[i] == '\\') CreateDirectoryA(path.substr(0, i).c_str(), nullptr);
    if (!IsDirectory(path)) throw Failure("cannot create " + path);
  }

  void Truncate(const std::string& path, long drop) {
    bool ok;
    std::string bytes = ReadFileBytes(path, &ok);
    // drop is tested for being negative before the cast, which would turn -1 into a huge number.
    // Dropping as many bytes as the file has is allowed and leaves it empty.
    if (!ok || drop < 0 || static_cast<size_t>(drop) > bytes.size())
      throw Failure("cannot drop " + std::to_string(drop) + " bytes of " + path);
    bytes.resize(bytes.size() - drop);
    // Opening empties the file, so its contents had to be read before this.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw Failure("cannot write " + path);
  }

  // The log holds exactly the lines of the template, each expanded, in order.
  void LogMatches(const std::string& path, const std::string& template_path) {
    std::ifstream in(template_path, std::ios::binary);
    if (!in) throw Failure("cannot read " + template_path);
    Words expected;
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // The line is expanded but not split into words, so quotes, blanks and backslashes are
      // compared as they stand. A comment needs its # in the first column, unlike in a scenario.
      if (!line.empty() && line[0] != '#') expected.push_back(Expand(line));
    }
    Words seen = LogLines(path);
    // Runs to the end of the longer list, so missing and surplus lines are found too: with 3 lines
    // seen and 2 expected the third is compared with "(no line)".
    for (size_t i = 0; i < std::max(seen.size(), expected.size()); ++i) {
      std::string want = i < expected.size() ? expected[i] : "(no line)";
      std::string got = i < seen.size() ? seen[i] : "(no line)";
      if (want != got)
        throw Failure(path + " line " + std::to_string(i + 1) + " is " + Quote(got) +
                      "\n  expected " + Quote(want) + "\n  the whole log:\n" + Joined(seen));
    }
  }

  // inst.log's lines, CR LF separated.
  Words LogLines(const std::string& path) {
    bool ok;
    std::string bytes = ReadFileBytes(path, &ok);
    if (!ok) throw Failure("cannot read " + path);
    Words lines;
    size_t start = 0;
    while (start < bytes.size()) {
      size_t end = bytes.find("\r\n", start);
      if (end == std::string::npos) end = bytes.size();
      lines.push_back(bytes.substr(start, end - start));
      // Skips the CR LF. "a\r\nb\r\n" gives start 0, 3 and then 6, which is the end: two lines,
      // with no empty one after the last break. For a last line without a break, start lands past
      // the end and the loop stops as well.
      start = end + 2;
    }
    return lines;
  }

  static std::string Joined(const Words& lines, const char* separator = "\n") {
    std::string all;
    for (const std::string& line : lines) all += (all.empty() ? "" : separator) + line;
    return all;
  }

  // ---- snapshots ----------------------------------------------------------

  struct Snapshot {
    Words roots;  // the DIR and its exceptions, or the KEYs
    // A set, so the order in which the system lists things does not matter for the comparison.
    std::set<std::string> lines;
  };

  static bool Below(const std::string& path, const std::string& dir) {
    // Compares the first dir.size() characters, so path must be at least that long. Letter case is
    // ignored, as in Windows file names, and dir itself counts as below.
    return path.size() >= dir.size() &&
           CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, path.c_str(),
                          static_cast<int>(dir.size()), dir.c_str(),
                          static_cast<int>(dir.size())) == CSTR_EQUAL;
  }

  // One line a folder ("DIR\") or file ("FILE size time") below roots[0],
  // leaving out the folders roots[1...].
  static std::set<std::string> FileLines(const Words& roots) {
    std::set<std::string> lines;
    // A list of folders still to visit takes the place of recursion. roots[0] itself gets no line.
    Words pending{roots[0]};
    while (!pending.empty()) {
      std::string dir = pending.back();
      pending.pop_back();
      // "C:\" becomes "C:", so that the backslash added below is not doubled and both spellings
      // give the same lines.
      if (!dir.empty() && dir.back() == '\\') dir.pop_back();
      WIN32_FIND_DATAA found;
      HANDLE search = FindFirstFileA((dir + "\\*").c_str(), &found);
      // A folder that is missing or cannot be listed adds nothing, so it looks like an empty one.
      if (search == INVALID_HANDLE_VALUE) continue;
      do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        const std::string path = dir + "\\" + name;
        // An excepted folder gets no line and is not put on the list, so nothing below it is
        // visited.
        if (std::any_of(roots.begin() + 1, roots.end(),
                        [&](const std::string& except) { return Below(path, except); }))
          continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          // The backslash tells a folder from a file of the same name. Its write time is left out:
          // it changes when an entry comes and goes, even if the folder ends up as it was.
          lines.insert(path + "\\");
          pending.push_back(path);
        } else {
          // Windows gives the size and the time as two 32-bit halves: high 1 and low 5 make
          // 4294967301.
          const unsigned long long size =
              (static_cast<unsigned long long>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
          const unsigned long long time =
              (static_cast<unsigned long long>(found.ftLastWriteTime.dwHighDateTime) << 32) |
              found.ftLastWriteTime.dwLowDateTime;
          lines.insert(path + " " + std::to_string(size) + " " + std::to_string(time));
        }
      } while (FindNextFileA(search, &found));
      FindClose(search);
    }
    return lines;
  }

  // One line a key ("KEY\") or value ("KEY NAME = type:hex data") below the keys.
  static std::set<std::string> KeyLines(const Words& roots) {
    std::set<std::string> lines;
    Words pending(roots.begin(), roots.end());
    while (!pending.empty()) {
      const std::string key = pending.back();
      pending.pop_back();
      // A missing key adds no line, so a key absent both times compares as unchanged and one
      // created since shows up as new.
      if (!ReadRegKeyExists(key)) continue;
      lines.insert(key + "\\");
      for (const std::string& name : RegValueNames(key)) {
        const RegValue value = ReadRegValue(key, name);
        static const char kHex[] = "0123456789abcdef";
        std::string hex;
        // Two digits a byte: 0x4a gives the indices 4 and 10, so "4a". The byte must be unsigned,
        // or those from 0x80 up would be negative and index in front of the table.
        for (unsigned char c : value.data) hex += std::string{kHex[c >> 4], kHex[c & 15]};
        lines.insert(key + " " + Quote(name) + " = " + std::to_string(value.type) + ":" + hex);
      }
      // Subkeys join the list of keys to visit. Where the KEYs overlap, the set keeps a line once.
      for (const std::string& sub : RegSubkeys(key)) pending.push_back(key + "\\" + sub);
    }
    return lines;
  }

  std::map<std::string, Snapshot> snapshots_;
  const Step* current_step_ = nullptr;
  // Owned: opened by Start and closed by EndProgram. It stays open after the program has ended, so
  // that ExpectExit can read the exit code.
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
  HWND window_ = nullptr;
  // Message boxes that AnswerBox has dealt with but that may still be visible; FindBox skips them.
  std::set<HWND> answered_;
  // Ten seconds unless a timeout step says otherwise, stretched by the factor.
  int timeout_ms_ = 10000 * TimeFactor();
};

// The folders that scenarios name: where the installer puts "[window]" and
// "[window_sys]" files, as this process's bitness sees them (as kvlsetup's does).
void PublishSystemFolders() {
  // Set in the driver's own environment, where Expand finds ${WINDIR} and ${SYSDIR}. When a call
  // fails the variable stays as it was.
  char buffer[MAX_PATH];
  if (GetWindowsDirectoryA(buffer, sizeof buffer)) SetEnvironmentVariableA("WINDIR", buffer);
  if (GetSystemDirectoryA(buffer, sizeof buffer)) SetEnvironmentVariableA("SYSDIR", buffer);
}

}  // namespace

int main(int argc, char** argv) {
  // Unbuffered, so that what was printed is not lost if the driver is stopped from outside, and
  // traces appear as the steps run.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc < 2) {
    std::printf("usage: kvl_e2e_driver SCENARIO-FILE...\n%s", Driver::Usage().c_str());
    return 2;
  }
  PublishSystemFolders();
  // The files are all read before the first step runs, so an unterminated quote in the last one is
  // found before anything has been changed. Their steps form one list and share one Driver:
  // variables, snapshots and the running program carry over from file to file.
  std::vector<Step> steps;
  try {
    for (int i = 1; i < argc; ++i) LoadSteps(argv[i], steps);
  } catch (const Failure& e) {
    std::printf("%s\n", e.what());
    return 2;
  }
  return Driver().Run(steps);
}

// kvlpack COMMAND ARGS...: the dispatch table of the vendor's tool. The table
// is also the help: `kvlpack --help` lists every command, and
// `kvlpack help COMMAND` or `kvlpack COMMAND --help` shows one in full.
#include <cstdio>
#include <cstring>
#include <exception>

#include "archive/failure_text.h"
#include "tools/kvlpack/kvlpack.h"
#include "tools/kvlpack/stage.h"

namespace {

// Picks a command by the first argument and turns its outcome into the process exit status. main
// looks the name up with FindCommand and hands the entry to RunCommand, which answers a help
// request, refuses options where the command takes none, calls the entry's function and catches
// what it throws. Lookup and help texts both read kCommands, so they cannot disagree about which
// commands exist. Help that was asked for goes to stdout with status 0; a usage error goes to
// stderr with status 2, any other std::exception with status 1.
struct Command {
  const char* name;
  int (*run)(int argc, char** argv);    // argv[0] is the command's name
  // Starts with the command's own name, because the printers put only "kvlpack " before it;
  // further lines bring their own indentation.
  const char* synopsis;                 // the arguments after "kvlpack "
  const char* summary;                  // one line: what it does
  const kvlpack::OptionTable* options;  // nullptr: the command takes none
};

// One entry per command; a new command needs only its entry here and its
// option table beside its code.
const Command kCommands[] = {
    {"create", kvlpack::RunCreate, "create MANIFEST OUT [--allow CHECK]... [--best]",
     "build a data file from a manifest", &kvlpack::kCreateOptions},
    {"list", kvlpack::RunList, "list DATA", "the listing lines with entry and decoded sizes",
     nullptr},
    {"plan", kvlpack::RunPlan,
     "plan DATA --product delphi|builder --version V\n"
     "       [--install-dir D] [--windows-dir W] [--system-dir S] [--root-dir R]\n"
     "       [--bpl-dir B] [--dcp-dir C]",
     "what an installation would do, without doing it", &kvlpack::kPlanOptions},
    {"extract", kvlpack::RunExtract, "extract DATA DIR",
     "write every entry under DIR as GROUP/MACRO/relative/path", nullptr},
    {"verify", kvlpack::RunVerify, "verify DATA", "decode everything; status 0 for a sound file",
     nullptr},
    {"lh5-encode", kvlpack::RunLh5Encode, "lh5-encode IN OUT [--best]",
     "encode a file as a raw LH5 stream (4-byte size, then the bits)", &kvlpack::kLh5EncodeOptions},
    {"lh5-decode", kvlpack::RunLh5Decode, "lh5-decode IN OUT", "decode a raw LH5 stream", nullptr},
    {"stage", kvlpack::RunStage,
     "stage DATA DIR --product P --version V [--install-dir D] [--root-dir R]\n"
     "       [--windows-dir W] [--system-dir S] [--register-packages]\n"
     "       [--package-description T] [--cancel-after N] [--end-after N]\n"
     "       [--bpl-dir B] [--dcp-dir C]",
     "install into a staging folder with the real engine", &kvlpack::kStageOptions},
    {"unstage", kvlpack::RunUnstage,
     "unstage DIR INSTALL_DIR [--product P --version V] [--root-dir R] [--bpl-dir B] "
     "[--dcp-dir C] [--windows-dir W] [--system-dir S]",
     "take out again what stage installed there", &kvlpack::kUnstageOptions},
    {"bundle", kvlpack::RunBundle,
     "bundle MANIFEST (OUT_DIR | --setup OUT.exe) --title T --licence FILE\n"
     "       [--info FILE] [--install-path P] [--install-dir D] [--program FILE]\n"
     "       [--version V] [--publisher P] [--copyright C] [--app-title T]\n"
     "       [--logo BMP] [--sign-command \"CMD {file}\"] [--best]",
     "lay out the installer's folder, or one setup program, ready to ship",
     &kvlpack::kBundleOptions},
};

bool IsHelpWord(const char* word) {
  return std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0;
}

// The match is exact, letter case included. The result points into the static table, so it stays
// valid for the whole run; nullptr means no such command.
const Command* FindCommand(const char* name) {
  for (const Command& command : kCommands) {
    if (std::strcmp(name, command.name) == 0) return &command;
  }
  return nullptr;
}

// The caller picks the stream: stdout when help was asked for, stderr when the text follows a
// mistake.
void PrintOverview(std::FILE* out) {
  std::fputs("usage: kvlpack COMMAND ARGS...\n", out);
  for (const Command& command : kCommands) {
    std::fprintf(out, "  kvlpack %s\n      %s\n", command.synopsis, command.summary);
  }
  std::fputs("kvlpack help COMMAND (or kvlpack COMMAND --help) shows a command's options.\n", out);
}

void PrintCommandHelp(const Command& command, std::FILE* out) {
  std::fprintf(out, "usage: kvlpack %s\n\n%s\n", command.synopsis, command.summary);
  if (command.options != nullptr)
    std::fprintf(out, "\noptions:\n%s", kvlpack::OptionsHelp(*command.options).c_str());
}

// `kvlpack help [COMMAND]`: status 0, or 2 for a command that does not exist.
int RunHelp(int argc, char** argv) {
  // Takes main's arguments unshifted: in "kvlpack help create" argc is 3 and the name is argv[2].
  if (argc < 3) {
    PrintOverview(stdout);
    return 0;
  }
  if (const Command* command = FindCommand(argv[2])) {
    PrintCommandHelp(*command, stdout);
    return 0;
  }
  std::fprintf(stderr, "kvlpack help: unknown command \"%s\"\n", argv[2]);
  PrintOverview(stderr);
  return 2;
}

int RunCommand(const Command& command, int argc, char** argv) {
  // A help word wins at any position, even among otherwise wrong arguments: "create a b --help"
  // prints the help and builds nothing.
  for (int i = 1; i < argc; ++i) {
    if (IsHelpWord(argv[i])) {
      PrintCommandHelp(command, stdout);
      return 0;
    }
  }
  // The option check stands inside the try so that its UsageError is reported like one from the
  // command itself. UsageError must be caught first: it is a std::exception too, and the general
  // handler would turn its status 2 into 1.
  try {
    // A command without options refuses any, as the others refuse unknown ones.
    if (command.options == nullptr) kvlpack::Arguments(argc, argv, {});
    return command.run(argc, argv);
  } catch (const kvlpack::UsageError& error) {
    std::fprintf(stderr, "kvlpack %s: %s\nusage: kvlpack %s\n", command.name, error.what(),
                 command.synopsis);
    return 2;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kvlpack %s: %s\n", command.name, archive::FailureText(error).c_str());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    PrintOverview(stderr);
    return 2;
  }
  // Tested before the table, so an entry named "help" would never be reached.
  if (IsHelpWord(argv[1]) || std::strcmp(argv[1], "help") == 0) return RunHelp(argc, argv);
  if (const Command* command = FindCommand(argv[1])) {
    // Drops the program name: "kvlpack list DATA" arrives with argc 2, argv[0] "list" and argv[1]
    // "DATA".
    return RunCommand(*command, argc - 1, argv + 1);
  }
  std::fprintf(stderr, "kvlpack: unknown command \"%s\"\n", argv[1]);
  PrintOverview(stderr);
  return 2;
}

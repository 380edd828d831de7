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

struct Command {
  const char* name;
  int (*run)(int argc, char** argv);  // argv[0] is the command's name
  const char* synopsis;               // the arguments after "kvlpack "
  const char* summary;                // one line: what it does
  const char* options;                // one "  --option  meaning" a line; may be empty
};

// One entry per command; a new command needs only its entry here.
const Command kCommands[] = {
    {"create", kvlpack::RunCreate, "create MANIFEST OUT [--allow CHECK]... [--best]",
     "build a data file from a manifest",
     "  --best          pack harder: smaller entries, slower to make\n"
     "  --allow CHECK   pack lines that fail CHECK, with a warning; CHECK is one of\n"
     "                  tag (a group tag that no IDE installs), macro (a misplaced or\n"
     "                  unknown destination macro), blanks (blanks around a \\ or a\n"
     "                  bracket), same-file (two lines that write one file)\n"},
    {"list", kvlpack::RunList, "list DATA", "the listing lines with entry and decoded sizes", ""},
    {"plan", kvlpack::RunPlan,
     "plan DATA --product delphi|builder --version V\n"
     "       [--install-dir D] [--windows-dir W] [--system-dir S] [--root-dir R]\n"
     "       [--bpl-dir B] [--dcp-dir C]",
     "what an installation would do, without doing it",
     "  --product P, --version V   the IDE chosen in the wizard (delphi or builder,\n"
     "                             a version key of the README's table: 5, 7, xe2, 12)\n"
     "  --install-dir D            the install directory (default C:\\Program Files\\KVL)\n"
     "  --windows-dir W            the Windows directory (default C:\\WINDOWS)\n"
     "  --system-dir S             the system directory (default C:\\WINDOWS\\SYSTEM)\n"
     "  --root-dir R               the IDE's root directory (default: none)\n"
     "  --bpl-dir B, --dcp-dir C   the IDE's package folders for [bpl_dir] and [dcp_dir]\n"
     "                             (default: where the IDE keeps them on a typical machine)\n"},
    {"extract", kvlpack::RunExtract, "extract DATA DIR",
     "write every entry under DIR as GROUP/MACRO/relative/path", ""},
    {"verify", kvlpack::RunVerify, "verify DATA", "decode everything; status 0 for a sound file",
     ""},
    {"lh5-encode", kvlpack::RunLh5Encode, "lh5-encode IN OUT [--best]",
     "encode a file as a raw LH5 stream (4-byte size, then the bits)",
     "  --best          pack harder: a smaller stream, slower to make\n"},
    {"lh5-decode", kvlpack::RunLh5Decode, "lh5-decode IN OUT", "decode a raw LH5 stream", ""},
    {"stage", kvlpack::RunStage,
     "stage DATA DIR --product P --version V [--install-dir D] [--root-dir R]\n"
     "       [--windows-dir W] [--system-dir S] [--register-packages]\n"
     "       [--package-description T] [--cancel-after N] [--end-after N]\n"
     "       [--bpl-dir B] [--dcp-dir C]",
     "install into a staging folder with the real engine",
     "  --product P, --version V   the IDE to install for\n"
     "  --install-dir D, --root-dir R, --windows-dir W, --system-dir S\n"
     "                             the Windows paths the folder stands for\n"
     "  --bpl-dir B, --dcp-dir C   the IDE's package folders for [bpl_dir] and [dcp_dir]\n"
     "  --register-packages        enter the packages into the IDE's known packages\n"
     "  --package-description T    the description the packages are entered with\n"
     "  --cancel-after N           cancel the run before its N-th line\n"
     "  --end-after N              end the process after N installed lines, as if it\n"
     "                             were killed (exit code 9): the next stage or unstage\n"
     "                             puts the run back first\n"},
    {"unstage", kvlpack::RunUnstage,
     "unstage DIR INSTALL_DIR [--product P --version V] [--root-dir R] [--bpl-dir B] "
     "[--dcp-dir C] [--windows-dir W] [--system-dir S]",
     "take out again what stage installed there",
     "  --product P, --version V   only the installation for this IDE (default: every\n"
     "                             installation in INSTALL_DIR)\n"
     "  --root-dir R, --bpl-dir B, --dcp-dir C, --windows-dir W, --system-dir S\n"
     "                             the folders stage was given: the record may reach\n"
     "                             nothing outside them and the install directory\n"},
    {"bundle", kvlpack::RunBundle,
     "bundle MANIFEST (OUT_DIR | --setup OUT.exe) --title T --licence FILE\n"
     "       [--info FILE] [--install-path P] [--install-dir D] [--program FILE]\n"
     "       [--version V] [--publisher P] [--logo BMP] [--sign-command \"CMD {file}\"]\n"
     "       [--best]",
     "lay out the installer's folder, or one setup program, ready to ship",
     "  --setup OUT.exe    write one setup program (the installer with its files inside)\n"
     "                     instead of a folder; its name ends in .exe\n"
     "  --title T          the product's title (wizard caption, installed-programs name),\n"
     "                     at most 100 characters\n"
     "  --licence FILE     the licence agreement, rich text (--license too)\n"
     "  --info FILE        the information text shown first, rich text\n"
     "  --install-path P   the default install path under the drive (Program Files)\n"
     "  --install-dir D    the install directory's own name (the manifest's name)\n"
     "  --program FILE     kvlsetup.exe (found beside kvlpack or in the build tree)\n"
     "  --version V        the product's version (file properties, installed programs),\n"
     "                     at most 40 characters\n"
     "  --publisher P      the vendor's name (file properties, installed programs),\n"
     "                     at most 100 characters\n"
     "  --logo BMP         the vendor's picture for the wizard's left side\n"
     "  --sign-command C   run C on the finished setup, {file} standing for its path\n"
     "  --best             pack the data file harder: smaller, slower to make\n"},
};

bool IsHelpWord(const char* word) {
  return std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0;
}

const Command* FindCommand(const char* name) {
  for (const Command& command : kCommands) {
    if (std::strcmp(name, command.name) == 0) return &command;
  }
  return nullptr;
}

void PrintOverview(std::FILE* out) {
  std::fputs("usage: kvlpack COMMAND ARGS...\n", out);
  for (const Command& command : kCommands) {
    std::fprintf(out, "  kvlpack %s\n      %s\n", command.synopsis, command.summary);
  }
  std::fputs("kvlpack help COMMAND (or kvlpack COMMAND --help) shows a command's options.\n", out);
}

void PrintCommandHelp(const Command& command, std::FILE* out) {
  std::fprintf(out, "usage: kvlpack %s\n\n%s\n", command.synopsis, command.summary);
  if (command.options[0] != '\0') std::fprintf(out, "\noptions:\n%s", command.options);
}

// `kvlpack help [COMMAND]`: status 0, or 2 for a command that does not exist.
int RunHelp(int argc, char** argv) {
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
  for (int i = 1; i < argc; ++i) {
    if (IsHelpWord(argv[i])) {
      PrintCommandHelp(command, stdout);
      return 0;
    }
  }
  try {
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
  if (IsHelpWord(argv[1]) || std::strcmp(argv[1], "help") == 0) return RunHelp(argc, argv);
  if (const Command* command = FindCommand(argv[1])) {
    return RunCommand(*command, argc - 1, argv + 1);
  }
  std::fprintf(stderr, "kvlpack: unknown command \"%s\"\n", argv[1]);
  PrintOverview(stderr);
  return 2;
}

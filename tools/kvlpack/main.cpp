// kvlpack COMMAND ARGS...: the dispatch table of the vendor's tool.
#include <cstdio>
#include <cstring>
#include <exception>

#include "tools/kvlpack/kvlpack.h"
#include "tools/kvlpack/stage.h"

namespace {

struct Command {
  const char* name;
  int (*run)(int argc, char** argv);  // argv[0] is the command's name
  const char* usage;
};

// One line per command; a new command needs only its line here.
const Command kCommands[] = {
    {"create", kvlpack::RunCreate, "create MANIFEST OUT      build a data file from a manifest"},
    {"list", kvlpack::RunList,
     "list DATA                the listing lines with entry and decoded sizes"},
    {"plan", kvlpack::RunPlan,
     "plan DATA --product delphi|builder --version V\n"
     "       [--install-dir D] [--windows-dir W] [--system-dir S] [--root-dir R]\n"
     "                                what an installation would do, without doing it"},
    {"extract", kvlpack::RunExtract, "extract DATA DIR        write every entry under DIR"},
    {"verify", kvlpack::RunVerify,
     "verify DATA             decode everything; status 0 for a sound file"},
    {"lh5-encode", kvlpack::RunLh5Encode,
     "lh5-encode IN OUT       encode a file as a raw LH5 stream"},
    {"lh5-decode", kvlpack::RunLh5Decode, "lh5-decode IN OUT       decode a raw LH5 stream"},
    {"stage", kvlpack::RunStage,
     "stage DATA DIR --product P --version V [--install-dir D] [--root-dir R]\n"
     "       [--windows-dir W] [--system-dir S] [--register-packages]\n"
     "       [--package-description T] [--cancel-after N]\n"
     "                                install into a staging folder with the real engine"},
    {"unstage", kvlpack::RunUnstage,
     "unstage DIR INSTALL_DIR  take out again what stage installed there"},
    {"bundle", kvlpack::RunBundle,
     "bundle MANIFEST (OUT_DIR | --setup OUT.exe) --title T --licence FILE\n"
     "       [--info FILE] [--install-path P] [--install-dir D] [--program FILE]\n"
     "       [--version V] [--publisher P] [--logo BMP] [--sign-command \"CMD {file}\"]\n"
     "                                lay out the installer's folder, or one setup\n"
     "                                program, ready to ship"},
};

void PrintUsage(std::FILE* out) {
  std::fputs("usage: kvlpack COMMAND ARGS...\n", out);
  for (const Command& command : kCommands) std::fprintf(out, "  kvlpack %s\n", command.usage);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    PrintUsage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  for (const Command& command : kCommands) {
    if (std::strcmp(argv[1], command.name) != 0) continue;
    try {
      return command.run(argc - 1, argv + 1);
    } catch (const kvlpack::UsageError& error) {
      std::fprintf(stderr, "kvlpack %s: %s\nusage: kvlpack %s\n", command.name, error.what(),
                   command.usage);
      return 2;
    } catch (const std::exception& error) {
      std::fprintf(stderr, "kvlpack %s: %s\n", command.name, error.what());
      return 1;
    }
  }
  std::fprintf(stderr, "kvlpack: unknown command \"%s\"\n", argv[1]);
  PrintUsage(stderr);
  return 2;
}

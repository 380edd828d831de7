// kvlpack create MANIFEST OUT [--allow CHECK]... [--best]
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "lh5/lh5.h"
#include "tools/kvlpack/effort_option.h"
#include "tools/kvlpack/kvlpack.h"
#include "tools/kvlpack/pack.h"

namespace kvlpack {

namespace {

struct CreateOptions {
  std::vector<std::string> paths;  // the manifest and the output file
  AllowedChecks allowed;
};

CreateOptions ParseCreateOptions(int argc, char** argv) {
  CreateOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg != "--allow") {
      if (arg.rfind("--", 0) == 0) throw UsageError("unknown option " + arg);
      options.paths.push_back(arg);
      continue;
    }
    if (i + 1 >= argc) throw UsageError("--allow wants a check: " + ListingCheckNames());
    const std::optional<ListingCheck> check = ListingCheckNamed(argv[++i]);
    if (!check) {
      throw UsageError("--allow " + std::string(argv[i]) + ": no such check (" +
                       ListingCheckNames() + ")");
    }
    options.allowed.insert(*check);
  }
  if (options.paths.size() != 2) throw UsageError("wants a manifest and an output file");
  return options;
}

}  // namespace

int RunCreate(int argc, char** argv) {
  const lh5::Effort effort = TakeEffortOption(argc, argv);
  const CreateOptions options = ParseCreateOptions(argc, argv);
  const std::string& manifest_path = options.paths[0];
  const std::string& out_path = options.paths[1];

  const PackedManifest packed =
      PackManifest(manifest_path, "create", PackOptions{options.allowed, effort});
  WriteFileAtomically(out_path, packed.data_file);
  std::printf("%s: %zu entries, %zu bytes from %zu bytes of files\n", out_path.c_str(),
              packed.manifest.lines.size(), packed.data_file.size(), packed.source_bytes);
  return 0;
}

}  // namespace kvlpack

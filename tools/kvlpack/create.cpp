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

// Turns a manifest into one data file, with command-line parsing kept apart from the work.
// RunCreate has the options checked first, then packs in memory, and writes the output last, so an
// exception from parsing or packing leaves the output path untouched.
struct CreateOptions {
  std::vector<std::string> paths;  // the manifest and the output file
  AllowedChecks allowed;
};

CreateOptions ParseCreateOptions(const Arguments& arguments) {
  CreateOptions options;
  options.paths = arguments.Positional();
  // Each --allow adds one check, so "--allow tag --allow blanks" inserts two; an unknown name
  // stops the command before the paths are counted.
  for (const std::string& name : arguments.Values("--allow")) {
    const std::optional<ListingCheck> check = ListingCheckNamed(name);
    if (!check)
      throw UsageError("--allow " + name + ": no such check (" + ListingCheckNames() + ")");
    options.allowed.insert(*check);
  }
  // RunCreate indexes paths[0] and paths[1] unchecked and relies on this exact count.
  if (options.paths.size() != 2) throw UsageError("wants a manifest and an output file");
  return options;
}

}  // namespace

const OptionTable kCreateOptions = {
    BestOption("pack harder: smaller entries, slower to make"),
    {"--allow", "CHECK",
     "pack lines that fail CHECK, with a warning; CHECK is one of\n"
     "tag (a group tag that no IDE installs), macro (a misplaced or\n"
     "unknown destination macro), blanks (blanks around a \\ or a\n"
     "bracket), same-file (two lines that write one file)"},
};

int RunCreate(int argc, char** argv) {
  const Arguments arguments(argc, argv, kCreateOptions);
  const lh5::Effort effort = EffortOf(arguments);
  const CreateOptions options = ParseCreateOptions(arguments);
  // These references point into options, which must outlive them.
  const std::string& manifest_path = options.paths[0];
  const std::string& out_path = options.paths[1];

  // Unlike bundle, which passes an empty set of allowed checks and decodes the result again, this
  // passes the user's set and does no read-back here.
  const PackedManifest packed =
      PackManifest(manifest_path, "create", PackOptions{options.allowed, effort});
  WriteFileAtomically(out_path, packed.data_file);
  std::printf("%s: %zu entries, %zu bytes from %zu bytes of files\n", out_path.c_str(),
              packed.manifest.lines.size(), packed.data_file.size(), packed.source_bytes);
  return 0;
}

}  // namespace kvlpack

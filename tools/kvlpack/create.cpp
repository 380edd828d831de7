// kvlpack create MANIFEST OUT [--allow CHECK]... [--best]
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "archive/data_file.h"
#include "lh5/lh5.h"
#include "tools/kvlpack/effort_option.h"
#include "tools/kvlpack/kvlpack.h"
#include "tools/kvlpack/manifest.h"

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

  const Bytes manifest_bytes = ReadWholeFile(manifest_path);
  const Manifest manifest = ParseManifest(std::string(manifest_bytes.begin(), manifest_bytes.end()),
                                          manifest_path, options.allowed);
  for (const std::string& warning : manifest.warnings) {
    std::fprintf(stderr, "kvlpack create: warning: %s\n", warning.c_str());
  }

  std::vector<archive::DataFileEntry> entries;
  std::size_t source_bytes = 0;
  {
    Progress progress("packing", manifest.lines.size());
    for (const ManifestLine& line : manifest.lines) {
      Bytes content;
      if (!line.source.empty()) {
        const std::string path = SourcePath(manifest_path, line.source);
        try {
          content = ReadWholeFile(path);
        } catch (const ToolError& error) {
          throw ToolError(manifest_path + ":" + std::to_string(line.line_number) +
                          ": source file: " + error.what());
        }
      }
      source_bytes += content.size();
      entries.push_back(archive::PackEntry(line.field2, content, effort));
      progress.Step(entries.size());
    }
  }
  const Bytes data_file = archive::BuildDataFile(entries);
  WriteFileAtomically(out_path, data_file);
  std::printf("%s: %zu entries, %zu bytes from %zu bytes of files\n", out_path.c_str(),
              entries.size(), data_file.size(), source_bytes);
  return 0;
}

}  // namespace kvlpack

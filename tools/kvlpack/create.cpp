// kvlpack create MANIFEST OUT [--best]
#include <cstdio>

#include "archive/data_file.h"
#include "lh5/lh5.h"
#include "tools/kvlpack/effort_option.h"
#include "tools/kvlpack/kvlpack.h"
#include "tools/kvlpack/manifest.h"

namespace kvlpack {

int RunCreate(int argc, char** argv) {
  const lh5::Effort effort = TakeEffortOption(argc, argv);
  if (argc != 3) throw UsageError("wants a manifest and an output file");
  const std::string manifest_path = argv[1];
  const std::string out_path = argv[2];

  const Bytes manifest_bytes = ReadWholeFile(manifest_path);
  const Manifest manifest =
      ParseManifest(std::string(manifest_bytes.begin(), manifest_bytes.end()), manifest_path);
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

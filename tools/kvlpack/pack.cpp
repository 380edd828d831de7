/*
 * Turns a manifest into the bytes of a data file, one entry per line and in the same order.
 * PackManifest parses the text, prints the warnings, checks the sources' sizes, then reads and
 * encodes them one by one before the entries are built into the file. Errors about a source are
 * caught and thrown again with the manifest's path and line number in front.
 */
#include "tools/kvlpack/pack.h"

#include <cstdio>

#include "lh5/lh5.h"

namespace kvlpack {

Bytes ReadLineSource(const std::string& manifest_path, const ManifestLine& line) {
  // A line without a source still gets an entry, with empty content, so entries and lines stay in
  // step.
  if (line.source.empty()) return {};
  try {
    return ReadRegularFile(SourcePath(manifest_path, line.source), kMostSourceBytes);
  } catch (const ToolError& error) {
    throw ToolError(manifest_path + ":" + std::to_string(line.line_number) +
                    ": source file: " + error.what());
  }
}

namespace {

// Every line's source is looked at before a byte is packed: one that cannot
// become an entry (too large, no regular file) is refused at once, not after
// the work on the lines before it.
void CheckSources(const std::string& manifest_path, const Manifest& manifest) {
  for (const ManifestLine& line : manifest.lines) {
    if (line.source.empty()) continue;
    try {
      // Only the throw matters here, not the size returned. ReadLineSource applies the same limit
      // again when it reads, as the file may have changed by then.
      RegularFileSize(SourcePath(manifest_path, line.source), kMostSourceBytes);
    } catch (const ToolError& error) {
      throw ToolError(manifest_path + ":" + std::to_string(line.line_number) +
                      ": source file: " + error.what());
    }
  }
}

}  // namespace

PackedManifest PackManifest(const std::string& manifest_path, const std::string& command,
                            const PackOptions& options) {
  PackedManifest packed;
  const Bytes manifest_bytes = ReadFileUpTo(manifest_path, kMostManifestBytes);
  packed.manifest = ParseManifest(std::string(manifest_bytes.begin(), manifest_bytes.end()),
                                  manifest_path, options.allowed);
  for (const std::string& warning : packed.manifest.warnings)
    std::fprintf(stderr, "kvlpack %s: warning: %s\n", command.c_str(), warning.c_str());
  CheckSources(manifest_path, packed.manifest);

  std::vector<archive::DataFileEntry> entries;
  std::size_t packed_bytes = 0;
  Progress progress("packing", packed.manifest.lines.size());
  for (const ManifestLine& line : packed.manifest.lines) {
    // The content lives for one pass of the loop, so one source at most is held beside the
    // streams.
    const Bytes content = ReadLineSource(manifest_path, line);
    packed.source_bytes += content.size();
    entries.push_back(archive::PackEntry(line.field2, content, options.effort));
    // The marker comes from the manifest line and is not passed to PackEntry, so it is set on the
    // new entry afterwards.
    entries.back().package_marker = line.package_marker;
    packed_bytes += entries.back().stream.size() + line.field2.size() + 16;
    // Checking the running sum inside the loop names the line that crosses the limit and spares
    // the work on those after it. A sum equal to the limit still passes.
    if (packed_bytes > kMostDataFileBytes)
      throw ToolError(manifest_path + ":" + std::to_string(line.line_number) +
                      ": the data file grows past " + std::to_string(kMostDataFileBytes) +
                      " bytes here, more than the installer reads");
    progress.Step(entries.size());
  }
  packed.data_file = archive::BuildDataFile(entries);
  return packed;
}

}  // namespace kvlpack

// kvlpack create MANIFEST OUT
#include <cstdio>

#include "tools/kvlpack/kvlpack.h"
#include "tools/kvlpack/pack.h"

namespace kvlpack {

int RunCreate(int argc, char** argv) {
  if (argc != 3) throw UsageError("wants a manifest and an output file");
  const std::string manifest_path = argv[1];
  const std::string out_path = argv[2];

  const PackedManifest packed = PackManifest(manifest_path, "create");
  WriteFileAtomically(out_path, packed.data_file);
  std::printf("%s: %zu entries, %zu bytes from %zu bytes of files\n", out_path.c_str(),
              packed.manifest.lines.size(), packed.data_file.size(), packed.source_bytes);
  return 0;
}

}  // namespace kvlpack

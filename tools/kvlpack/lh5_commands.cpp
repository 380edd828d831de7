// kvlpack lh5-encode IN OUT, kvlpack lh5-decode IN OUT: raw LH5 streams (the
// 4-byte decoded size, then the bits), as the data file holds them.
#include "lh5/lh5.h"
#include "tools/kvlpack/kvlpack.h"

namespace kvlpack {

int RunLh5Encode(int argc, char** argv) {
  if (argc != 3) throw UsageError("wants an input and an output file");
  WriteFileAtomically(argv[2], lh5::Encode(ReadWholeFile(argv[1])));
  return 0;
}

int RunLh5Decode(int argc, char** argv) {
  if (argc != 3) throw UsageError("wants an input and an output file");
  const Bytes stream = ReadWholeFile(argv[1]);
  lh5::Bytes decoded;
  try {
    lh5::Decode(stream.data(), stream.size(), decoded);
  } catch (const lh5::DecodeError& error) {
    throw ToolError(std::string(argv[1]) + ": " + error.what());
  }
  WriteFileAtomically(argv[2], decoded);
  return 0;
}

}  // namespace kvlpack

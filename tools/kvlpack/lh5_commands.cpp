// kvlpack lh5-encode IN OUT [--best], kvlpack lh5-decode IN OUT: raw LH5 streams (the
// 4-byte decoded size, then the bits), as the data file holds them.
#include <string>

#include "lh5/lh5.h"
#include "tools/kvlpack/effort_option.h"
#include "tools/kvlpack/heap_warmup.h"
#include "tools/kvlpack/kvlpack.h"
#include "tools/kvlpack/output_file.h"

namespace kvlpack {
namespace {

// What the streaming decoder allocates: its window with the output behind it
// (264 KiB), its input buffer (64 KiB) and its tables (about 70 KiB).
constexpr std::size_t kDecoderMemory = 448 * 1024;

class FileSource : public lh5::ByteSource {
 public:
  explicit FileSource(const std::string& path) : file_(path) {}
  std::size_t Read(std::uint8_t* buffer, std::size_t capacity) override {
    return file_.Read(buffer, capacity);
  }

 private:
  InputFile file_;
};

class FileSink : public lh5::ByteSink {
 public:
  explicit FileSink(OutputFile& file) : file_(file) {}
  void Write(const std::uint8_t* data, std::size_t size) override { file_.Write(data, size); }

 private:
  OutputFile& file_;
};

}  // namespace

const OptionTable kLh5EncodeOptions = {
    BestOption("pack harder: a smaller stream, slower to make"),
};

int RunLh5Encode(int argc, char** argv) {
  const Arguments arguments(argc, argv, kLh5EncodeOptions);
  const std::vector<std::string>& files = arguments.Positional();
  if (files.size() != 2) throw UsageError("wants an input and an output file");
  WriteFileAtomically(files[1], lh5::Encode(ReadWholeFile(files[0]), EffortOf(arguments)));
  return 0;
}

// Streams from file to file through the decoder's fixed buffers: memory and
// the work of touching it stay the same whatever the sizes.
int RunLh5Decode(int argc, char** argv) {
  if (argc != 3) throw UsageError("wants an input and an output file");
  WarmUpHeap(kDecoderMemory);
  FileSource in(argv[1]);
  OutputFile out(argv[2]);
  FileSink sink(out);
  try {
    lh5::DecodeStream(in, sink);
  } catch (const lh5::DecodeError& error) {
    throw ToolError(std::string(argv[1]) + ": " + error.what());
  }
  out.Commit();
  return 0;
}

}  // namespace kvlpack

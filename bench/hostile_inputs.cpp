// Writes the hostile inputs that bench/hostile_bench.sh measures kvlpack
// against (not a test):
//   listing-bomb.dat  a data file of a few dozen bytes whose listing decodes to
//                     64 Mi line breaks
//   entry-bomb.dat    one line whose entry of under a kilobyte decodes to
//                     2 GiB - 1 bytes (single-symbol blocks cost no bits)
//   deep.reg          a registry file of 200,000 keys nested in each other
//   many-N.dat        N small files into one folder, for N = 2,000 and 8,000
//   hostile_inputs OUT_DIR
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "archive/data_file.h"
#include "lh5/lh5.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Write(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "hostile_inputs: cannot write %s\n", path.c_str());
    std::exit(1);
  }
  std::printf("%s: %zu bytes\n", path.c_str(), bytes.size());
}

// A data file whose listing block is `listing` encoded, followed by `blocks`.
Bytes DataFile(const Bytes& listing_text, const std::vector<Bytes>& blocks) {
  Bytes file = {'K', 'V', 'L', '1', 0};
  const Bytes listing = lh5::Encode(listing_text);
  for (int shift = 0; shift < 32; shift += 8) {
    file.push_back(static_cast<std::uint8_t>(listing.size() >> shift));
  }
  file.insert(file.end(), listing.begin(), listing.end());
  for (const Bytes& block : blocks) file.insert(file.end(), block.begin(), block.end());
  return file;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: hostile_inputs OUT_DIR\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";

  Write(dir + "listing-bomb.dat", DataFile(Bytes(std::size_t{64} << 20, '\n'), {}));

  {
    const Bytes big = lh5::Encode(Bytes(std::numeric_limits<std::int32_t>::max(), 0));
    const std::string line =
        std::to_string(big.size()) + ",[common_files]\\[installpath]\\big.bin\r\n";
    Write(dir + "entry-bomb.dat", DataFile(Text(line), {big}));
  }

  {
    std::string reg = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER";
    for (int i = 0; i < 200000; ++i) reg += "\\k";
    reg += "]\r\n\"v\"=\"x\"\r\n";
    Write(dir + "deep.reg", Text(reg));
  }

  for (const int count : {2000, 8000}) {
    std::vector<archive::DataFileEntry> entries;
    for (int i = 0; i < count; ++i) {
      const std::string name = "f" + std::to_string(100000 + i) + ".txt";
      entries.push_back({"[common_files]\\[installpath]\\many\\" + name, lh5::Encode(Text(name))});
    }
    Write(dir + "many-" + std::to_string(count) + ".dat", archive::BuildDataFile(entries));
  }
  return 0;
}

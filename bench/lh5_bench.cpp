// Speed and size of the LH5 codec on given files.
//
//   lh5_bench [--seconds S] FILE...   encode and decode each file, check the
//                                     round trip, print sizes and MB/s
//   lh5_bench encode IN OUT           write IN's LH5 stream to OUT
//   lh5_bench decode STREAM [REPS]    decode STREAM REPS times (default 1) and
//                                     nothing else: for instruction counts
//   lh5_bench wrap IN OUT.lzh         write IN's -lh5- bits as a one-member
//                                     LHA archive (level 2 header, CRC-16)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lh5/lh5.h"
#include "tests/common/lha_write.h"

namespace {

using Clock = std::chrono::steady_clock;

lh5::Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "lh5_bench: cannot read %s\n", path.c_str());
    std::exit(2);
  }
  return lh5::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const lh5::Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "lh5_bench: cannot write %s\n", path.c_str());
    std::exit(2);
  }
}

// Runs fn until at least `seconds` have passed (and at least once); returns
// the fastest run in seconds.
template <typename Fn>
double FastestRun(double seconds, Fn fn) {
  double best = 1e30, total = 0;
  do {
    const auto start = Clock::now();
    fn();
    const double t = std::chrono::duration<double>(Clock::now() - start).count();
    best = t < best ? t : best;
    total += t;
  } while (total < seconds);
  return best;
}

int Measure(double seconds, const std::vector<std::string>& files) {
  std::printf("%-28s %10s %10s %7s %10s %10s\n", "file", "size", "packed", "ratio", "enc MB/s",
              "dec MB/s");
  int status = 0;
  for (const std::string& path : files) {
    const lh5::Bytes data = ReadFile(path);
    lh5::Bytes stream, decoded;
    const double enc = FastestRun(seconds, [&] { stream = lh5::Encode(data); });
    const double dec = FastestRun(seconds, [&] { decoded = lh5::Decode(stream); });
    const double mb = static_cast<double>(data.size()) / 1e6;
    const std::size_t packed = stream.size() - 4;  // the bits, as an archive counts them
    std::string name = path.size() > 28 ? "..." + path.substr(path.size() - 25) : path;
    std::printf("%-28s %10zu %10zu %6.2f%% %10.1f %10.1f%s\n", name.c_str(), data.size(), packed,
                data.empty() ? 0.0 : 100.0 * static_cast<double>(packed) / data.size(), mb / enc,
                mb / dec, decoded == data ? "" : "  ROUND TRIP FAILED");
    if (decoded != data) status = 1;
  }
  return status;
}

int Usage() {
  std::fprintf(stderr,
               "usage: lh5_bench [--seconds S] FILE...\n"
               "       lh5_bench encode IN OUT\n"
               "       lh5_bench decode STREAM [REPS]\n"
               "       lh5_bench wrap IN OUT.lzh\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage();
  const std::string mode = args[0];
  if (mode == "encode" && args.size() == 3) {
    WriteFile(args[2], lh5::Encode(ReadFile(args[1])));
    return 0;
  }
  if (mode == "decode" && (args.size() == 2 || args.size() == 3)) {
    const lh5::Bytes stream = ReadFile(args[1]);
    const int reps = args.size() == 3 ? std::atoi(args[2].c_str()) : 1;
    std::size_t produced = 0;
    for (int i = 0; i < reps; ++i) {
      lh5::Bytes out;
      lh5::Decode(stream.data(), stream.size(), out);
      produced += out.size();
    }
    std::printf("%zu\n", produced);
    return 0;
  }
  if (mode == "wrap" && args.size() == 3) {
    const lh5::Bytes data = ReadFile(args[1]);
    std::string name = args[1].substr(args[1].find_last_of('/') + 1);
    WriteFile(args[2], kvl_test::WrapLh5Stream(lh5::Encode(data), data, name,
                                               kvl_test::LhaHeaderLevel::kLevel2));
    return 0;
  }
  double seconds = 0.5;
  std::size_t first = 0;
  if (mode == "--seconds" && args.size() >= 3) {
    seconds = std::atof(args[1].c_str());
    first = 2;
  }
  return Measure(seconds,
                 std::vector<std::string>(args.begin() + static_cast<long>(first), args.end()));
}

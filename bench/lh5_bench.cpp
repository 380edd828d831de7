// Speed and size of the LH5 codec on given files.
//
//   lh5_bench [--seconds S] FILE...   encode and decode each file, check the
//                                     round trip, print sizes and MB/s
//   lh5_bench encode IN OUT           write IN's LH5 stream to OUT
//   lh5_bench encode-best IN OUT      the same with the encoder's best effort
//   lh5_bench efforts [--seconds S] FILE...
//                                     encode each file with the default and
//                                     the best effort, check both round trips;
//                                     one line a file: name, size, both packed
//                                     sizes, both encoding speeds (MB/s cpu
//                                     and wall, default first)
//   lh5_bench decode STREAM [REPS]    decode STREAM REPS times (default 1) and
//                                     nothing else: for instruction counts
//   lh5_bench wrap IN OUT.lzh         write IN's -lh5- bits as a one-member
//                                     LHA archive (level 2 header, CRC-16)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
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
  in.seekg(0, std::ios::end);
  lh5::Bytes bytes(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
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

struct Timing {
  double wall = 1e30;  // seconds of the fastest run, by the clock on the wall
  double cpu = 1e30;   // seconds of processor time of the cheapest run
};

// Runs fn until at least `seconds` of wall time have passed (and at least
// twice). Processor time is reported beside wall time: on a shared machine it
// is the steadier of the two.
template <typename Fn>
Timing FastestRun(double seconds, Fn fn) {
  Timing best;
  double total = 0;
  int runs = 0;
  do {
    const auto start = Clock::now();
    const std::clock_t cpu_start = std::clock();
    fn();
    const double cpu = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    best.wall = wall < best.wall ? wall : best.wall;
    best.cpu = cpu < best.cpu ? cpu : best.cpu;
    total += wall;
    ++runs;
  } while (total < seconds || runs < 2);
  if (best.cpu <= 0) best.cpu = 1e-6;  // below the clock's resolution
  return best;
}

int Measure(double seconds, const std::vector<std::string>& files) {
  std::printf("%-24s %10s %10s %7s %19s %19s\n", "file", "size", "packed", "ratio",
              "encode MB/s cpu/wall", "decode MB/s cpu/wall");
  int status = 0;
  for (const std::string& path : files) {
    const lh5::Bytes data = ReadFile(path);
    lh5::Bytes stream, decoded;
    const Timing enc = FastestRun(seconds, [&] { stream = lh5::Encode(data); });
    const Timing dec = FastestRun(seconds, [&] { decoded = lh5::Decode(stream); });
    const double mb = static_cast<double>(data.size()) / 1e6;
    const std::size_t packed = stream.size() - 4;  // the bits, as an archive counts them
    const std::string name = path.size() > 24 ? "..." + path.substr(path.size() - 21) : path;
    std::printf("%-24s %10zu %10zu %6.2f%% %9.1f %9.1f %9.1f %9.1f%s\n", name.c_str(), data.size(),
                packed, data.empty() ? 0.0 : 100.0 * static_cast<double>(packed) / data.size(),
                mb / enc.cpu, mb / enc.wall, mb / dec.cpu, mb / dec.wall,
                decoded == data ? "" : "  ROUND TRIP FAILED");
    if (decoded != data) status = 1;
  }
  return status;
}

int CompareEfforts(double seconds, const std::vector<std::string>& files) {
  int status = 0;
  for (const std::string& path : files) {
    const lh5::Bytes data = ReadFile(path);
    const double mb = static_cast<double>(data.size()) / 1e6;
    std::printf("%s %zu", path.substr(path.find_last_of('/') + 1).c_str(), data.size());
    std::string speeds;
    for (const lh5::Effort effort : {lh5::Effort::kDefault, lh5::Effort::kBest}) {
      lh5::Bytes stream;
      const Timing enc = FastestRun(seconds, [&] { stream = lh5::Encode(data, effort); });
      if (lh5::Decode(stream) != data) status = 1;
      std::printf(" %zu", stream.size() - 4);  // the bits, as an archive counts them
      char speed[64];
      std::snprintf(speed, sizeof speed, " %.2f %.2f", mb / enc.cpu, mb / enc.wall);
      speeds += speed;
    }
    std::printf("%s%s\n", speeds.c_str(), status == 0 ? "" : " ROUND-TRIP-FAILED");
  }
  return status;
}

int Usage() {
  std::fprintf(stderr,
               "usage: lh5_bench [--seconds S] FILE...\n"
               "       lh5_bench encode IN OUT\n"
               "       lh5_bench encode-best IN OUT\n"
               "       lh5_bench efforts [--seconds S] FILE...\n"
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
  if (mode == "encode-best" && args.size() == 3) {
    WriteFile(args[2], lh5::Encode(ReadFile(args[1]), lh5::Effort::kBest));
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
  const bool efforts = mode == "efforts";
  std::size_t first = efforts ? 1 : 0;
  double seconds = 0.5;
  if (args.size() >= first + 3 && args[first] == "--seconds") {
    seconds = std::atof(args[first + 1].c_str());
    first += 2;
  }
  const std::vector<std::string> files(args.begin() + static_cast<long>(first), args.end());
  return efforts ? CompareEfforts(seconds, files) : Measure(seconds, files);
}

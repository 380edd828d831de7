// Benchmark of one installation through the install engine onto a real folder
// (in-process platform: files under a host folder, registry in memory, a
// message pump on the real millisecond clock). Not a test: it prints figures.
//
//   install_bench synthetic OUT.dat [--entries N] [--mb M]
//       writes a data file of N entries (about M MB decoded) in the common group
//   install_bench install DATA WORKDIR [--product P] [--version V]
//                 [--instant-pumps | --polling-pumps]
//       installs DATA under WORKDIR/stage and prints the time, the floor that
//       the 5 ms pumps impose, the time beyond it, the processor time, and the
//       sizes that bound the memory a run needs. The pumps wait for messages
//       (none come, so each wait sleeps out its time) as on the desktop.
//       --instant-pumps lets the clock jump 5 ms a reading, so that each pump
//       makes its one pass and the time is the engine's own; --polling-pumps
//       makes each wait return at once, so that the pump polls for its 5 ms
//       (what a pump that never waits costs the processor)
//   install_bench lzh DATA OUT.lzh [--product P] [--version V]
//       wraps the very LH5 streams of the entries that install as an LHA
//       archive, so that an LHA tool can extract the same bits for comparison
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "archive/comp_archive_unit.h"
#include "archive/data_file.h"
#include "lh5/lh5.h"
#include "platform/inproc/dir_file_system.h"
#include "platform/inproc/memory_registry.h"

// The LHA archive writer of the test fixtures, compiled into this one program.
#include "tests/common/lha_write.cpp"  // NOLINT(bugprone-suspicious-include)

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string Option(int argc, char** argv, const std::string& name, const std::string& fallback) {
  for (int i = 0; i + 1 < argc; ++i) {
    if (argv[i] == name) return argv[i + 1];
  }
  return fallback;
}

// Contents like a component library's: source text built from a vocabulary
// (compresses well) and binary units with some structure (compresses less).
std::vector<std::uint8_t> SyntheticFile(std::mt19937& random, std::size_t size, bool text) {
  static const char* const kWords[] = {"procedure ",
                                       "function ",
                                       "begin\r\n",
                                       "end;\r\n",
                                       "TKvlGrid",
                                       ".Paint",
                                       "Canvas",
                                       "if ",
                                       "then ",
                                       "else ",
                                       "inherited ",
                                       "Result := ",
                                       "FColumns[I]",
                                       "(Sender: TObject)",
                                       "var ",
                                       "const ",
                                       "  ",
                                       "    ",
                                       ";\r\n",
                                       "Integer",
                                       "string",
                                       "Rect",
                                       "Cells[ACol, ARow]"};
  std::vector<std::uint8_t> data;
  data.reserve(size);
  if (text) {
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kWords) - 1);
    while (data.size() < size) {
      const char* word = kWords[pick(random)];
      for (const char* c = word; *c != '\0' && data.size() < size; ++c) {
        data.push_back(static_cast<std::uint8_t>(*c));
      }
    }
  } else {
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> run(0, 7);
    while (data.size() < size) {
      const std::uint8_t value = static_cast<std::uint8_t>(byte(random));
      for (int n = run(random) == 0 ? 8 : 1; n > 0 && data.size() < size; --n)
        data.push_back(value);
    }
  }
  return data;
}

int MakeSynthetic(int argc, char** argv) {
  if (argc < 3) throw std::runtime_error("synthetic OUT.dat [--entries N] [--mb M]");
  const std::size_t entries = std::stoul(Option(argc, argv, "--entries", "2000"));
  const double megabytes = std::stod(Option(argc, argv, "--mb", "50"));
  const std::size_t total = static_cast<std::size_t>(megabytes * 1024 * 1024);

  // Sizes spread over three orders of magnitude, scaled to the total.
  std::mt19937 random(20261215);
  std::lognormal_distribution<double> spread(9.0, 1.3);
  std::vector<double> weights(entries);
  double sum = 0;
  for (double& w : weights) sum += (w = spread(random));
  std::vector<archive::DataFileEntry> files;
  std::size_t decoded = 0;
  std::size_t largest = 0;
  const auto start = Clock::now();
  for (std::size_t i = 0; i < entries; ++i) {
    const std::size_t size =
        std::max<std::size_t>(1, static_cast<std::size_t>(weights[i] / sum * total));
    const bool text = i % 3 != 0;
    const std::vector<std::uint8_t> contents = SyntheticFile(random, size, text);
    char name[64];
    std::snprintf(name, sizeof name, "[common_files]\\[installpath]\\D%02zu\\F%05zu.%s", i % 40, i,
                  text ? "pas" : "dcu");
    files.push_back({name, lh5::Encode(contents)});
    decoded += size;
    largest = std::max(largest, size);
  }
  const std::vector<std::uint8_t> data = archive::BuildDataFile(files);
  WriteFile(argv[2], data);
  std::printf(
      "synthetic: %zu entries, %.1f MB decoded, largest %.2f MB, data file %.1f MB, "
      "encoded in %.1f s\n",
      entries, decoded / 1048576.0, largest / 1048576.0, data.size() / 1048576.0,
      Seconds(Clock::now() - start));
  return 0;
}

enum class PumpMode { kWaiting, kPolling, kInstant };

// The real clock; no window messages to process. It measures how long the
// pumps keep the run: a pump starts at the first tick read after the bar moved.
class TimingDesktop : public platform::Desktop {
 public:
  explicit TimingDesktop(PumpMode mode) : instant_(mode == PumpMode::kInstant), mode_(mode) {}

  std::uint32_t TickCount() override {
    const auto now = Clock::now();
    if (pump_starting_) {
      pump_start_ = now;
      pump_starting_ = false;
      ++pumps_;
    }
    pump_last_ = now;
    if (instant_) return instant_tick_ += 5;
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
  }
  void ProcessMessages() override {}
  void WaitForMessages(std::uint32_t milliseconds) override {
    if (mode_ == PumpMode::kWaiting) {
      std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
  }
  std::vector<std::string> TopLevelWindowTitles() override { return {}; }

  void BarMoved() {
    ClosePump();
    pump_starting_ = true;
  }
  void ClosePump() {
    if (pumps_ > closed_) {
      pump_time_ += pump_last_ - pump_start_;
      closed_ = pumps_;
    }
  }
  Clock::duration PumpTime() const { return pump_time_; }
  long Pumps() const { return pumps_; }

 private:
  bool instant_;
  PumpMode mode_;
  std::uint32_t instant_tick_ = 0;
  bool pump_starting_ = false;
  long pumps_ = 0;
  long closed_ = 0;
  Clock::time_point pump_start_{};
  Clock::time_point pump_last_{};
  Clock::duration pump_time_{};
};

class Bar : public archive::ProgressSink {
 public:
  explicit Bar(TimingDesktop& desktop) : desktop_(desktop) {}
  void SetPosition(int) override { desktop_.BarMoved(); }

 private:
  TimingDesktop& desktop_;
};

class NoDialogs : public platform::BoxesOnly {
 public:
  platform::DialogAnswer Show(platform::DialogKind, const std::string& text,
                              platform::DialogButtons) override {
    std::fprintf(stderr, "%s\n", text.c_str());
    return platform::DialogAnswer::Ok;
  }
};

int Install(int argc, char** argv) {
  if (argc < 4) throw std::runtime_error("install DATA WORKDIR [--product P] [--version V]");
  const std::string product = Option(argc, argv, "--product", "delphi");
  const std::string version = Option(argc, argv, "--version", "5");
  const fs::path stage = fs::path(argv[3]) / "stage";
  fs::remove_all(stage);
  fs::create_directories(stage / "C" / "WINDOWS" / "SYSTEM");
  fs::create_directories(stage / "C" / "IDE");
  fs::create_directories(stage / "D" / "inst");
  fs::copy_file(argv[2], stage / "D" / "setup.dat");
  const std::size_t file_size = fs::file_size(argv[2]);

  platform::DirFileSystem files(stage);
  files.AddDrive('C');
  files.AddDrive('D');
  platform::InMemoryRegistry registry;
  PumpMode mode = PumpMode::kWaiting;
  for (int i = 0; i < argc; ++i) {
    if (std::string(argv[i]) == "--instant-pumps") mode = PumpMode::kInstant;
    if (std::string(argv[i]) == "--polling-pumps") mode = PumpMode::kPolling;
  }
  TimingDesktop desktop(mode);
  Bar bar(desktop);
  NoDialogs dialogs;
  archive::InstallLog log;
  archive::CancelFlag cancel;
  const archive::InstallRequest request{
      log,
      archive::DataFilePath("D:\\setup.dat"),
      ide::TargetIde{product, version, "C:\\IDE"},
      {archive::InstallDir("D:\\inst\\"), archive::WindowsDir("C:\\WINDOWS"),
       archive::SystemDir("C:\\WINDOWS\\SYSTEM")},
      bar,
      true,
      "KVL bench",
      cancel};
  const archive::InstallServices services{files, registry, desktop, dialogs};

  const auto start = Clock::now();
  const std::clock_t cpu_start = std::clock();
  archive::RunInstallation(request, services);
  const auto total = Clock::now() - start;
  const double cpu = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
  desktop.ClosePump();

  std::size_t written = 0;
  std::size_t largest = 0;
  for (const auto& entry : fs::recursive_directory_iterator(stage)) {
    if (!entry.is_regular_file() || entry.path().filename() == "setup.dat" ||
        entry.path().filename() == "inst.log") {
      continue;
    }
    written += entry.file_size();
    largest = std::max<std::size_t>(largest, entry.file_size());
  }
  const double mb = written / 1048576.0;
  const double floor_s = desktop.Pumps() * 0.005;
  const double beyond_pumps = Seconds(total - desktop.PumpTime());
  std::printf(
      "install: %ld entries installed, %.2f MB written, data file %.2f MB, largest entry "
      "%.3f MB\n",
      desktop.Pumps(), mb, file_size / 1048576.0, largest / 1048576.0);
  const char* const mode_names[] = {"waiting", "polling", "instant"};
  std::printf("install: %s pumps; processor time %.3f s\n", mode_names[static_cast<int>(mode)],
              cpu);
  std::printf("install: total %.3f s; pump floor %.3f s (5 ms x %ld); measured in pumps %.3f s\n",
              Seconds(total), floor_s, desktop.Pumps(), Seconds(desktop.PumpTime()));
  std::printf("install: beyond the pumps %.3f s = %.1f ms per MB\n", beyond_pumps,
              mb > 0 ? beyond_pumps * 1000 / mb : 0.0);
  std::printf("figures: beyond_pumps_s=%.3f data_file_bytes=%zu largest_entry_bytes=%zu\n",
              beyond_pumps, file_size, largest);
  return 0;
}

int WrapAsLzh(int argc, char** argv) {
  if (argc < 4) throw std::runtime_error("lzh DATA OUT.lzh [--product P] [--version V]");
  const std::string product = Option(argc, argv, "--product", "delphi");
  const std::string version = Option(argc, argv, "--version", "5");
  const std::vector<std::uint8_t> data = ReadFile(argv[2]);
  archive::DataFileReader reader(data);
  const std::vector<std::string> listing = reader.ReadListing();
  const archive::Directories dirs{"I:\\", "W:", "S:", "R:"};
  std::vector<std::uint8_t> archive_bytes;
  std::size_t members = 0;
  for (std::size_t i = 0; i < listing.size(); ++i) {
    const auto [block, size] = reader.NextEntry(archive::EntrySize(listing[i], i + 1), i + 1);
    const archive::Destination destination = archive::ResolveDestination(listing[i], dirs);
    if (destination.status != archive::Destination::Status::Resolved ||
        !archive::BelongsToGroup(listing[i], product, version) ||
        archive::IsSearchPathLine(destination.path)) {
      continue;
    }
    const std::vector<std::uint8_t> stream(block, block + size);
    const std::vector<std::uint8_t> original = lh5::Decode(stream);
    const std::vector<std::uint8_t> member = kvl_test::WrapLh5Stream(
        stream, original, "m" + std::to_string(i) + ".bin", kvl_test::LhaHeaderLevel::kLevel2);
    archive_bytes.insert(archive_bytes.end(), member.begin(), member.end() - 1);  // no end mark
    ++members;
  }
  archive_bytes.push_back(0);  // the archive's end mark
  WriteFile(argv[3], archive_bytes);
  std::printf("lzh: %zu members, %.2f MB\n", members, archive_bytes.size() / 1048576.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "synthetic") return MakeSynthetic(argc, argv);
    if (mode == "install") return Install(argc, argv);
    if (mode == "lzh") return WrapAsLzh(argc, argv);
    std::fprintf(stderr, "usage: install_bench synthetic|install|lzh ...\n");
    return 2;
  } catch (const archive::InstallationError& error) {
    std::fprintf(stderr, "install_bench: %s (%s)\n", error.what(), error.cause().c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "install_bench: %s\n", error.what());
  }
  return 1;
}

// Running the built kvlpack as a process from a test, in a temporary folder of
// the test's own (native only: the POSIX shell starts the tool and captures
// its output).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace kvlpack_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

inline const std::string kKvlpack = KVL_BUILD_DIR "/tools/kvlpack";
inline const fs::path kSample = fs::path(KVL_SOURCE_DIR) / "examples" / "sample";

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string Quote(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

inline Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string ReadText(const fs::path& path) {
  const Bytes bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Creates the parent folders as needed.
inline void WriteBytes(const fs::path& path, const Bytes& bytes) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline void WriteText(const fs::path& path, const std::string& text) {
  WriteBytes(path, Bytes(text.begin(), text.end()));
}

// A fresh temporary folder `dir_` per test, removed afterwards, and Run().
class KvlpackProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kKvlpack)) << "build the kvlpack target first: " << kKvlpack;
    std::string pattern = (fs::temp_directory_path() / "kvlpack-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // kvlpack with these arguments, no standard input; its exit status and output.
  Outcome Run(const std::vector<std::string>& args) { return RunProgram(kKvlpack, args); }

  // The same for the program at `path` (a copy of kvlpack placed elsewhere).
  Outcome RunProgram(const std::string& path, const std::vector<std::string>& args) {
    std::string command = Quote(path);
    for (const std::string& arg : args) command += " " + Quote(arg);
    const fs::path out = dir_ / "stdout.txt";
    const fs::path err = dir_ / "stderr.txt";
    command += " >" + Quote(out.string()) + " 2>" + Quote(err.string()) + " </dev/null";
    const int raw = std::system(command.c_str());
    Outcome outcome;
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    outcome.out = ReadText(out);
    outcome.err = ReadText(err);
    fs::remove(out);
    fs::remove(err);
    return outcome;
  }

  fs::path dir_;
};

// A staging registry file with the count of shared entries shown by its
// value names alone, sorted: the count notes the stamps of the files it
// counts, which differ from run to run, and two machines enumerate its values
// in the order they were written.
inline std::string CountByNames(const std::string& reg) {
  std::istringstream in(reg);
  std::string line, out;
  std::vector<std::string> names;
  bool in_count = false;
  const auto flush = [&] {
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) out += name + "\n";
    names.clear();
  };
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[') {
      flush();
      in_count = line.find("\\KVL Installer\\Shared entries]") != std::string::npos;
    }
    if (in_count && !line.empty() && line[0] == ' ') continue;  // a value's further lines
    if (in_count && !line.empty() && line[0] == '"') {
      names.push_back(line.substr(0, line.find("\"=")));
      continue;
    }
    out += line + "\n";
  }
  flush();
  return out;
}

}  // namespace kvlpack_test

// The -lh5- encoder against the LHA tools (native only): our bits of every
// effort, wrapped in an LHA member header with the data's CRC-16, extract with
// lhasa byte for byte with the CRC accepted, and with the standard archiver
// (jlha), bsdtar and 7-Zip too; and that archiver on the same data makes
// streams our decoder reads, and no smaller than ours.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "lh5/lh5.h"
#include "tests/common/case_names.h"
#include "tests/common/lha_read.h"
#include "tests/common/lha_write.h"
#include "tests/lh5/encode_samples.h"

namespace {

using kvl_test::LhaHeaderLevel;
using lh5::Bytes;
namespace samples = encode_samples;

// A fresh directory under /tmp, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/kvl_lh5_oracle_XXXXXX";
    if (mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = name;
  }
  ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

struct CommandResult {
  int status;
  std::string output;  // standard output and error
};

CommandResult RunCommand(const std::string& command) {
  CommandResult result{-1, ""};
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  result.status = pclose(pipe);
  return result;
}

bool OnPath(const char* tool) {
  return RunCommand(std::string("command -v ") + tool + " >/dev/null").status == 0;
}

struct Sample {
  const char* name;
  Bytes data;
};

// The best effort works several times longer: its text, binary and random
// samples are a third as long.
std::vector<Sample> Samples(lh5::Effort effort) {
  const std::size_t part = effort == lh5::Effort::kBest ? 3 : 1;
  Bytes runs;
  for (int i = 0; i < 30; ++i) runs.insert(runs.end(), 700 + 911 * i, static_cast<std::uint8_t>(i));
  return {{"empty", {}},
          {"one_byte", {0x7F}},
          {"bytes_0_and_1", {0, 1, 1, 0}},
          {"window_plus_one", samples::Text(8193, 21)},
          {"text", samples::Text(400000 / part, 22)},
          {"binary", samples::Binary(400000 / part, 23)},
          {"random", samples::Random(150000 / part, 24)},
          {"runs", runs},
          {"repeated_byte", Bytes(200000, 0)},
          {"fibonacci", samples::Fibonacci(24, 25)}};
}

// The samples and long runs of one byte, whose last blocks' symbols cost no
// bits and whose streams end at differing bits of a byte.
std::vector<Sample> SamplesWithLongRuns(lh5::Effort effort) {
  std::vector<Sample> cases = Samples(effort);
  cases.push_back({"repeated_x_1MiB", Bytes(std::size_t{1} << 20, 'x')});
  cases.push_back({"repeated_nul_2MiB", Bytes(std::size_t{2} << 20, 0)});
  cases.push_back({"repeated_x_512KiB", Bytes(std::size_t{1} << 19, 'x')});
  return cases;
}

// The readers below each run once for each effort of the encoder, and each
// stream is encoded once for all the readers of a test.
class Lh5EncodeOracle : public ::testing::TestWithParam<samples::NamedEffort> {};

// lhasa reports a member it could not find as success with nothing done, so
// a pass needs the member named in the output and its bytes on disk.
TEST_P(Lh5EncodeOracle, LhasaExtractsOurStreamsWithTheirCrc) {
  ASSERT_TRUE(OnPath("lhasa")) << "lhasa is missing (scripts/install-deps.sh installs it)";
  for (const Sample& sample : Samples(GetParam().effort)) {
    const Bytes stream = lh5::Encode(sample.data, GetParam().effort);
    for (const LhaHeaderLevel level : {LhaHeaderLevel::kLevel0, LhaHeaderLevel::kLevel2}) {
      SCOPED_TRACE(std::string(sample.name) + " level " + std::to_string(static_cast<int>(level)));
      TempDir dir;
      const std::string archive = dir.File("a.lzh");
      WriteBytes(archive, kvl_test::WrapLh5Stream(stream, sample.data, sample.name, level));
      const CommandResult test = RunCommand("lhasa t " + archive);
      EXPECT_EQ(test.status, 0) << test.output;
      EXPECT_NE(test.output.find(std::string(sample.name) + "\t- Tested"), std::string::npos)
          << test.output;
      const CommandResult extract = RunCommand("lhasa xqfw=" + dir.File("out") + " " + archive);
      EXPECT_EQ(extract.status, 0) << extract.output;
      EXPECT_EQ(kvl_test::ReadFileBytes(dir.File("out/") + sample.name), sample.data);
    }
  }
}

// The archiver's reader fetches bits before each symbol and takes a fetch
// that finds no byte left for the end of the data: it silently dropped the
// last block of a long run of one byte, whose symbols cost no bits, when the
// stream's last bit ended a byte.
TEST_P(Lh5EncodeOracle, ArchiverExtractsOurStreamsByteForByte) {
  ASSERT_TRUE(OnPath("jlha")) << "jlha is missing (scripts/install-deps.sh installs jlha-utils)";
  const std::vector<Sample> cases = SamplesWithLongRuns(GetParam().effort);
  TempDir dir;
  std::string names;
  for (const Sample& sample : cases) {
    if (sample.data.empty()) continue;  // an empty member: nothing for the reader to decode
    const std::string archive = dir.File(std::string(sample.name) + ".lzh");
    WriteBytes(archive, kvl_test::WrapLh5Stream(lh5::Encode(sample.data, GetParam().effort),
                                                sample.data, sample.name, LhaHeaderLevel::kLevel2));
    names += " " + std::string(sample.name) + ".lzh";
  }
  // x extracts each archive in turn into out/; f overwrites without asking.
  const CommandResult extract =
      RunCommand("mkdir -p " + dir.File("out") + " && cd " + dir.File("out") + " && for a in" +
                 names + "; do jlha xqf ../$a || exit 1; done");
  ASSERT_EQ(extract.status, 0) << extract.output;
  for (const Sample& sample : cases) {
    if (sample.data.empty()) continue;
    SCOPED_TRACE(sample.name);
    EXPECT_EQ(kvl_test::ReadFileBytes(dir.File("out/") + sample.name), sample.data);
  }
}

// Two more independent readers of the format. One of them reads a block's
// size only when it can fill a 57-bit buffer from there: a stream of one
// byte, or one whose last block of free symbols ended too soon after its
// start, failed there.
TEST_P(Lh5EncodeOracle, BsdtarAnd7ZipExtractOurStreamsByteForByte) {
  struct Reader {
    const char* tool;
    const char* extract;  // the command, with the archive and the target directory to follow
  };
  const Reader readers[] = {{"bsdtar", "bsdtar -x -f {archive} -C {out}"},
                            {"7z", "7z x -y -bd -o{out} {archive}"}};
  for (const Reader& reader : readers) {
    ASSERT_TRUE(OnPath(reader.tool))
        << reader.tool << " is missing (scripts/install-deps.sh installs it)";
  }
  for (const Sample& sample : SamplesWithLongRuns(GetParam().effort)) {
    if (sample.data.empty()) continue;
    TempDir dir;
    const std::string archive = dir.File("a.lzh");
    WriteBytes(archive, kvl_test::WrapLh5Stream(lh5::Encode(sample.data, GetParam().effort),
                                                sample.data, sample.name, LhaHeaderLevel::kLevel2));
    for (const Reader& reader : readers) {
      SCOPED_TRACE(std::string(sample.name) + ", " + reader.tool);
      const std::string out = dir.File(std::string("out_") + reader.tool);
      std::string command = reader.extract;
      command.replace(command.find("{archive}"), 9, archive);
      command.replace(command.find("{out}"), 5, out);
      const CommandResult extract = RunCommand("mkdir -p " + out + " && " + command);
      EXPECT_EQ(extract.status, 0) << extract.output;
      EXPECT_EQ(kvl_test::ReadFileBytes(out + "/" + sample.name), sample.data);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Efforts, Lh5EncodeOracle, ::testing::ValuesIn(samples::kEfforts),
                         kvl_test::CaseName());

TEST(Lh5EncodeNativeOracle, LhasaRejectsAWrongCrc) {
  // The check above means something only if lhasa does compare the CRC.
  ASSERT_TRUE(OnPath("lhasa"));
  const Bytes data = samples::Text(50000, 26);
  Bytes other = data;
  other[123] ^= 0x20;
  for (const LhaHeaderLevel level : {LhaHeaderLevel::kLevel0, LhaHeaderLevel::kLevel2}) {
    TempDir dir;
    WriteBytes(dir.File("a.lzh"), kvl_test::WrapLh5Stream(lh5::Encode(data), other, "text", level));
    const CommandResult test = RunCommand("lhasa t " + dir.File("a.lzh"));
    EXPECT_NE(test.status, 0) << test.output;
    EXPECT_NE(test.output.find("CRC error"), std::string::npos) << test.output;
  }
}

TEST(Lh5EncodeNativeOracle, ArchiverStreamsDecodeAndAreNoSmallerThanOurs) {
  ASSERT_TRUE(OnPath("jlha")) << "jlha is missing (scripts/install-deps.sh installs jlha-utils)";
  const Sample compressible[] = {{"text", samples::Text(300000, 27)},
                                 {"binary", samples::Binary(300000, 28)},
                                 {"runs", Bytes(100000, 'x')}};
  for (const Sample& sample : compressible) {
    SCOPED_TRACE(sample.name);
    TempDir dir;
    WriteBytes(dir.File(sample.name), sample.data);
    // a: add; o5: method -lh5-; q: quiet. Run from the directory so that the
    // member's name carries no path.
    const CommandResult made =
        RunCommand("cd " + dir.path() + " && jlha ao5q a.lzh " + std::string(sample.name));
    ASSERT_EQ(made.status, 0) << made.output;
    const auto members = kvl_test::ReadLhaArchive(kvl_test::ReadFileBytes(dir.File("a.lzh")));
    ASSERT_EQ(members.size(), 1u);
    ASSERT_EQ(members[0].method, "-lh5-");
    EXPECT_EQ(lh5::Decode(kvl_test::ToLh5Stream(members[0])), sample.data);

    for (const samples::NamedEffort& effort : samples::kEfforts) {
      SCOPED_TRACE(effort.name);
      const Bytes ours = lh5::Encode(sample.data, effort.effort);
      EXPECT_LE(ours.size() - 4, members[0].packed.size());
    }
  }
}

}  // namespace

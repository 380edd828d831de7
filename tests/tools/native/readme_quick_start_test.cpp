// The README's quick start, run as written: its manifest, its signing script
// and its commands are read from the README, the vendor's folder is laid out
// with a file for every source the manifest names, and each command must end
// with status 0 and leave a sound, signed setup (native only: the commands
// run in the POSIX shell, with kvlpack and the tests' small Windows program
// as kvlsetup.exe on the PATH).
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "archive/pe_file.h"
#include "archive/setup_file.h"
#include "tests/tools/native/kvlpack_process.h"

namespace {

using namespace kvlpack_test;

std::string QuickStartSection() {
  const std::string readme = ReadText(fs::path(KVL_SOURCE_DIR) / "README.md");
  const std::size_t start = readme.find("\n## A vendor's quick start\n");
  if (start == std::string::npos) return {};
  const std::size_t end = readme.find("\n## ", start + 1);
  return readme.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The first fenced block of `language` after the text `marker`; "" if none.
std::string BlockAfter(const std::string& text, const std::string& marker,
                       const std::string& language) {
  const std::size_t at = text.find(marker);
  if (at == std::string::npos) return {};
  const std::string fence = "```" + language + "\n";
  const std::size_t open = text.find(fence, at);
  if (open == std::string::npos) return {};
  const std::size_t body = open + fence.size();
  const std::size_t close = text.find("```\n", body);
  return close == std::string::npos ? std::string() : text.substr(body, close - body);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// A file for each source the manifest names: a pattern stands for one file of
// that name with "Example" for its "*", a folder for a file in a subfolder.
void LayOutSources(const fs::path& folder, const std::string& manifest) {
  for (const std::string& line : Lines(manifest)) {
    const std::size_t equals = line.find('=');
    if (line[0] == '#' || equals == std::string::npos) continue;
    std::string source = line.substr(equals + 1);
    source = source.substr(source.find_first_not_of(' '));
    if (source.back() == '/') source += "Basic/Main.pas";
    for (std::size_t star; (star = source.find('*')) != std::string::npos;)
      source.replace(star, 1, "Example");
    WriteText(folder / source, "contents of " + source);
  }
}

using ReadmeQuickStartTest = KvlpackProcessTest;

TEST_F(ReadmeQuickStartTest, ItsCommandsRunAsWrittenAndMakeASignedSetup) {
  const std::string section = QuickStartSection();
  ASSERT_NE(section, "") << "README.md has no \"## A vendor's quick start\" section";
  const std::string manifest = BlockAfter(section, "`acme-grid.manifest`:", "text");
  const std::string signer = BlockAfter(section, "`sign.sh`", "sh");
  const std::vector<std::string> commands = Lines(BlockAfter(section, "The five commands", "sh"));
  ASSERT_NE(manifest, "");
  ASSERT_NE(signer, "");
  ASSERT_EQ(commands.size(), 5u) << "the quick start promises five commands";

  const fs::path bin = dir_ / "bin";
  fs::create_directories(bin);
  fs::copy_file(kKvlpack, bin / "kvlpack");
  fs::copy_file(fs::path(KVL_TEST_DATA_DIR) / "pe" / "tiny.exe", bin / "kvlsetup.exe");
  const fs::path folder = dir_ / "acme-grid";
  LayOutSources(folder, manifest);
  WriteText(folder / "acme-grid.manifest", manifest);
  WriteText(folder / "sign.sh", signer);
  WriteText(folder / "licence.rtf", "{\\rtf1 Acme's terms\\par}");

  for (const std::string& command : commands) {
    const std::string shell = "cd " + Quote(folder.string()) + " && PATH=" + Quote(bin.string()) +
                              ":\"$PATH\" && " + command;
    const Outcome outcome = RunProgram("/bin/sh", {"-c", shell});
    ASSERT_EQ(outcome.status, 0) << command << "\n" << outcome.out << outcome.err;
  }

  std::vector<fs::path> setups;
  for (const auto& item : fs::directory_iterator(folder)) {
    if (item.path().extension() == ".exe") setups.push_back(item.path());
  }
  ASSERT_EQ(setups.size(), 1u);
  const Bytes file = ReadBytes(setups[0]);
  const archive::SetupContents contents = archive::ReadSetupFile(file);
  ASSERT_EQ(contents.kind, archive::SetupContents::Kind::Payload) << contents.damage;
  const auto layout = archive::ReadPeLayout(file.data(), file.size());
  ASSERT_TRUE(layout);
  EXPECT_NE(layout->certificate_size, 0u) << "the setup is not signed";
  EXPECT_NE(archive::FindPayloadMember(contents, "acme-grid.dat"), nullptr);
}

}  // namespace

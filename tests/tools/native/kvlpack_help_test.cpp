// kvlpack's help: the overview, each command's usage asked for in every way a
// vendor tries, and the agreement between the README, the help and the
// options each command takes (native only: the tool runs as a process).
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/common/case_names.h"
#include "tests/tools/native/kvlpack_process.h"

namespace {

using namespace kvlpack_test;

// Every `--option` word of a text, "--help" aside.
std::set<std::string> OptionsIn(const std::string& text) {
  std::set<std::string> options;
  const std::regex option("--[a-z][a-z0-9-]*");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
       it != std::sregex_iterator(); ++it) {
    if (it->str() != "--help") options.insert(it->str());
  }
  return options;
}

// The README's section on kvlpack: from its heading to the next one of its level.
std::string ReadmeKvlpackSection() {
  const std::string readme = ReadText(fs::path(KVL_SOURCE_DIR) / "README.md");
  const std::size_t start = readme.find("\n## kvlpack\n");
  if (start == std::string::npos) return {};
  const std::size_t end = readme.find("\n## ", start + 1);
  return readme.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

struct CommandCase {
  const char* name;
  friend void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.name; }
};

const CommandCase kCommands[] = {{"create"},  {"list"},       {"plan"},       {"extract"},
                                 {"verify"},  {"lh5-encode"}, {"lh5-decode"}, {"stage"},
                                 {"unstage"}, {"bundle"}};

class KvlpackCommandHelpTest : public KvlpackProcessTest,
                               public ::testing::WithParamInterface<CommandCase> {};

TEST_P(KvlpackCommandHelpTest, HelpCommandAndTheHelpOptionShowTheSameUsage) {
  const std::string name = GetParam().name;
  const Outcome asked = Run({"help", name});
  ASSERT_EQ(asked.status, 0) << asked.err;
  EXPECT_EQ(asked.out.rfind("usage: kvlpack " + name + " ", 0), 0u) << asked.out;
  EXPECT_EQ(asked.err, "");
  for (const std::vector<std::string>& call :
       {std::vector<std::string>{name, "--help"},
        {name, "-h"},
        {"--help", name},
        // The help option wins over arguments that would otherwise be read.
        {name, "some.file", "--help"}}) {
    const Outcome outcome = Run(call);
    EXPECT_EQ(outcome.status, 0) << call[0] << " " << call[1] << ": " << outcome.err;
    EXPECT_EQ(outcome.out, asked.out) << call[0] << " " << call[1];
    EXPECT_EQ(outcome.err, "") << call[0] << " " << call[1];
  }
  // The overview lists it.
  const Outcome overview = Run({"--help"});
  EXPECT_NE(overview.out.find("\n  kvlpack " + name + " "), std::string::npos) << overview.out;
}

// Each option that the command's help names is one the command takes: given
// with a value, it is never refused as unknown.
TEST_P(KvlpackCommandHelpTest, EveryOptionItsHelpNamesIsKnownToTheCommand) {
  const std::string name = GetParam().name;
  const Outcome help = Run({"help", name});
  for (const std::string& option : OptionsIn(help.out)) {
    const Outcome outcome = Run({name, option, "x"});
    EXPECT_EQ(outcome.err.find("unknown option"), std::string::npos)
        << name << " " << option << ": " << outcome.err;
  }
  // Every command refuses an option it does not have as unknown (one without
  // options too), so the probe above tells.
  const Outcome unknown = Run({name, "--colour", "red"});
  EXPECT_EQ(unknown.status, 2) << unknown.err;
  EXPECT_NE(unknown.err.find("unknown option --colour"), std::string::npos) << unknown.err;
}

INSTANTIATE_TEST_SUITE_P(Commands, KvlpackCommandHelpTest, ::testing::ValuesIn(kCommands),
                         [](const ::testing::TestParamInfo<CommandCase>& command) {
                           return kvl_test::Identifier(command.param.name);
                         });

using KvlpackHelpTest = KvlpackProcessTest;

TEST_F(KvlpackHelpTest, TheOverviewGoesToStandardOutputWhenAskedForAndToErrorsOtherwise) {
  for (const std::vector<std::string>& asked :
       {std::vector<std::string>{"--help"}, {"-h"}, {"help"}}) {
    const Outcome outcome = Run(asked);
    EXPECT_EQ(outcome.status, 0) << asked[0];
    EXPECT_EQ(outcome.out.rfind("usage: kvlpack COMMAND", 0), 0u) << outcome.out;
    EXPECT_NE(outcome.out.find("kvlpack help COMMAND"), std::string::npos) << outcome.out;
  }
  const Outcome bare = Run({});
  EXPECT_EQ(bare.status, 2);
  EXPECT_EQ(bare.out, "");
  EXPECT_EQ(bare.err, Run({"--help"}).out);

  const Outcome unknown = Run({"help", "frobnicate"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("unknown command \"frobnicate\""), std::string::npos) << unknown.err;
}

TEST_F(KvlpackHelpTest, EveryOptionTheReadmeNamesIsInTheHelp) {
  const std::string section = ReadmeKvlpackSection();
  ASSERT_NE(section, "") << "README.md has no \"## kvlpack\" section";
  std::string all_help;
  for (const CommandCase& command : kCommands) all_help += Run({"help", command.name}).out;
  const std::set<std::string> helped = OptionsIn(all_help);
  for (const std::string& option : OptionsIn(section)) {
    EXPECT_TRUE(helped.count(option)) << option << " is in the README but in no command's help";
  }
}

}  // namespace

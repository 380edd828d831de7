// A destination that is a link (native only: links are made on the host). The
// file the link points to is never written through, and after a rollback or an
// uninstall the link is there again as it was.
#include <gtest/gtest.h>

#include <filesystem>

#include "archive/uninstall.h"
#include "tests/archive/engine_fixture.h"

namespace {

namespace fs = std::filesystem;
using engine_test::EngineTest;

// Puts a link where the installation will write, runs the engine, and then takes the run back
// either by cancelling it or by uninstalling. Each of the two link kinds is crossed with each of
// the two endings. The checks behind the two branches are shared, so both endings have to leave
// the same state. Links are made and inspected through std::filesystem on host paths, while the
// engine gets its own backslash paths; Host turns the second into the first.
class NullProgress : public archive::ProgressSink {
 public:
  void SetPosition(int) override {}
};

enum class LinkKind { Symbolic, Hard };
enum class Ending { Cancel, Uninstall };

const char* Name(LinkKind kind) { return kind == LinkKind::Symbolic ? "Symbolic" : "Hard"; }
const char* Name(Ending ending) { return ending == Ending::Cancel ? "Cancel" : "Uninstall"; }
// GoogleTest finds these overloads by argument-dependent lookup and uses them to print the
// parameters of a failing case.
void PrintTo(LinkKind kind, std::ostream* out) { *out << Name(kind); }
void PrintTo(Ending ending, std::ostream* out) { *out << Name(ending); }

class LinkedDestinationTest : public EngineTest,
                              public ::testing::WithParamInterface<std::tuple<LinkKind, Ending>> {
 protected:
  // The result is dereferenced unchecked, so the path must be one that can be mapped to the host.
  fs::path Host(const std::string& path) { return *world.DirFiles()->HostPath(path); }
};

TEST_P(LinkedDestinationTest, TheTargetIsNeverWrittenAndTheLinkComesBack) {
  const auto [kind, ending] = GetParam();
  world.MakeDirectories("Shared");
  const std::string target = world.Path("Shared\\grid.dcu");
  world.WriteText(target, "the shared grid that other libraries use");
  world.MakeDirectories("Components\\Lib");
  // The link itself does not exist yet, but its folder must, which is why Components\Lib is made
  // first.
  const fs::path link = Host(InstallDir() + "Lib") / "grid.dcu";
  if (kind == LinkKind::Symbolic) {
    fs::create_symlink(Host(target), link);
  } else {
    fs::create_hard_link(Host(target), link);
  }
  // The entry that meets the link comes first, so a cancel after entry 2 finds the link already
  // replaced and has to bring it back.
  WriteDataFile({{"[common_files]\\[installpath]\\Lib\\grid.dcu", "ours"},
                 {"[common_files]\\[installpath]\\readme.txt", "readme"}});

  if (ending == Ending::Cancel) {
    CancelAfterEntry(2);
    const archive::RunOutcome outcome = archive::RunInstallation(Request(), Services());
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_TRUE(outcome.rollback.Complete()) << archive::DescribeStayed(outcome.rollback);
  } else {
    archive::RunInstallation(Request(), Services());
    EXPECT_EQ(world.ReadText(InstallDir() + "Lib\\grid.dcu"), "ours");
    // is_symlink looks at the path itself without following it. A hard link passes this in any
    // case; for that kind the unchanged shared text checked next shows that the two files were
    // separated.
    EXPECT_FALSE(fs::is_symlink(link)) << "the installed file is a file of its own";
    EXPECT_EQ(world.ReadText(target), "the shared grid that other libraries use");
    NullProgress progress_bar;
    const archive::UninstallResult result =
        archive::Uninstall({InstallDir(), progress_bar, {}}, {world.Files(), world.Registry()});
    EXPECT_TRUE(result.report.Complete()) << archive::DescribeStayed(result.report);
  }

  EXPECT_EQ(world.ReadText(target), "the shared grid that other libraries use");
  if (kind == LinkKind::Symbolic) {
    // Asserted, because read_symlink throws when the path is not a symbolic link.
    ASSERT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), Host(target));
  } else {
    // Equal text would also fit a mere copy; equivalent demands the same file on disk. The count
    // of 2 is the shared file and the link, so a further hard link left behind would make it 3.
    EXPECT_TRUE(fs::equivalent(link, Host(target)));
    EXPECT_EQ(fs::hard_link_count(link), 2u);
  }
  // The backup is named after the link with .kvlbak appended, and neither ending may leave it
  // behind.
  EXPECT_FALSE(fs::exists(link.string() + ".kvlbak"));
}

INSTANTIATE_TEST_SUITE_P(Links, LinkedDestinationTest,
                         ::testing::Combine(::testing::Values(LinkKind::Symbolic, LinkKind::Hard),
                                            ::testing::Values(Ending::Cancel, Ending::Uninstall)),
                         [](const auto& param_info) {
                           // Gives names such as SymbolicCancel or HardUninstall; GoogleTest needs
                           // them unique and free of punctuation.
                           return std::string(Name(std::get<0>(param_info.param))) +
                                  Name(std::get<1>(param_info.param));
                         });

}  // namespace

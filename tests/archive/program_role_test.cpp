// The mark that tells the uninstaller copy from the installer: read from the
// program's own resource, written in place and nowhere else.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "archive/pe_file.h"
#include "archive/program_role.h"
#include "archive/setup_file.h"
#include "tests/common/pe_builder.h"

namespace archive {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that can't be opened yields an empty vector instead of an error, so the caller has to
// check for emptiness before using the bytes.
Bytes Program(const char* name) {
  std::ifstream in(std::string(KVL_TEST_DATA_DIR) + "/pe/" + name, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ProgramRole, TheBuildsProgramInstallsAndItsMarkedCopyOnlyUninstalls) {
  const Bytes program = Program("tiny.exe");
  ASSERT_FALSE(program.empty());
  EXPECT_EQ(ReadProgramRole(program), ProgramRole::Installer);
  Bytes copy = program;
  MarkAsUninstaller(copy);
  EXPECT_EQ(ReadProgramRole(copy), ProgramRole::Uninstaller);
  // Sixteen bytes of the resource changed, nothing else: the program is as
  // sound as before, and a payload may still follow it.
  ASSERT_EQ(copy.size(), program.size());
  // Counted with an upper bound because two marks can share bytes: "kvl role: setup " and "kvl
  // role: uninst" differ in only the last six of their sixteen.
  std::size_t changed = 0;
  for (std::size_t i = 0; i < copy.size(); ++i) changed += copy[i] != program[i];
  EXPECT_GT(changed, 0u);
  EXPECT_LE(changed, kProgramRoleSize);
  const auto layout = ReadPeLayout(copy.data(), copy.size());
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->image_end, copy.size());
  // Marking a copy that already carries the mark must succeed and leave its role as it is.
  MarkAsUninstaller(copy);
  EXPECT_EQ(ReadProgramRole(copy), ProgramRole::Uninstaller);
}

TEST(ProgramRole, AFileWithoutTheResourceInstallsAndCannotBeMarked) {
  const Bytes text = {'M', 'Z', ' ', 'n', 'o', 't', 'h', 'i', 'n', 'g'};
  const Bytes other_resource = kvl_test::BuildPe({{10, "DVCLAL", 0, Bytes(16, 'x')}});
  // The name matches, but eight bytes cannot hold a sixteen-byte mark, so this counts as having no
  // mark.
  const Bytes short_mark = kvl_test::BuildPe({{10, "KVLROLE", 0, Bytes(8, 'x')}});
  for (const Bytes& file : {other_resource, short_mark, text, Bytes{}}) {
    EXPECT_EQ(ReadProgramRole(file), ProgramRole::Installer);
    Bytes marked = file;
    EXPECT_THROW(MarkAsUninstaller(marked), std::invalid_argument);
    // The refusal must come before any write: after the throw the buffer still equals the input.
    EXPECT_EQ(marked, file);
  }
}

// The first sixteen bytes decide, compared with regard to letter case. Longer data still matches
// by its start, while "kvl role: unins", at fifteen bytes, is one short and falls back to
// Installer.
TEST(ProgramRole, OnlyTheUninstallersExactMarkUninstalls) {
  const auto role_of = [](const std::string& mark) {
    return ReadProgramRole(
        kvl_test::BuildPe({{10, "KVLROLE", 0, Bytes(mark.begin(), mark.end())}}));
  };
  EXPECT_EQ(role_of("kvl role: uninst"), ProgramRole::Uninstaller);
  EXPECT_EQ(role_of("kvl role: uninst and more"), ProgramRole::Uninstaller);
  EXPECT_EQ(role_of("kvl role: setup "), ProgramRole::Installer);
  EXPECT_EQ(role_of("KVL ROLE: UNINST"), ProgramRole::Installer);
  EXPECT_EQ(role_of("kvl role: unins"), ProgramRole::Installer);
}

}  // namespace
}  // namespace archive

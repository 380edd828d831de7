/*
 * Checks three helpers that work on the text of a path alone: lowering its letters, finding its
 * last component, and dropping a trailing backslash. Each test is a table of inputs and expected
 * results, and a failure prints the input.
 */
#include "platform/path_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PathText, LowerAsciiLowersTheAsciiLettersOnly) {
  const struct {
    std::string text, lowered;
  } cases[] = {
      {"", ""},
      {"D:\\Components\\LIB\\Grid.BPL", "d:\\components\\lib\\grid.bpl"},
      {"[Delphi_5]", "[delphi_5]"},
      {"@[\\`{", "@[\\`{"},                      // the neighbours of A..Z and a..z
      {"\xC0\xC9\xD0\xDF", "\xC0\xC9\xD0\xDF"},  // code-page capitals stay
      {std::string("A\0B", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::LowerAscii(c.text), c.lowered) << c.text;
}

TEST(PathText, TheLastComponentStartsAfterTheLastBackslashOrColon) {
  const struct {
    std::string path;
    // An index into the path, equal to its length when no name follows: "C:\Lib\" has seven
    // characters and gives 7, with an empty name.
    std::size_t name_start;
    std::string name;
  } cases[] = {
      {"", 0, ""},
      {"grid.bpl", 0, "grid.bpl"},
      {"C:\\Lib\\grid.bpl", 7, "grid.bpl"},
      {"C:grid.bpl", 2, "grid.bpl"},
      {"C:\\Lib\\", 7, ""},
      {"C:", 2, ""},
      {"\\\\server\\share\\a.dcu", 15, "a.dcu"},
      {"C:\\Lib:stream", 7, "stream"},  // a colon after the last backslash counts
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::NameStart(c.path), c.name_start) << c.path;
    EXPECT_EQ(platform::FileNameOf(c.path), c.name) << c.path;
  }
}

TEST(PathText, OneTrailingBackslashGoesUnlessItMakesARoot) {
  const struct {
    std::string path, without;
  } cases[] = {
      {"", ""},
      {"\\", "\\"},
      {"D:\\", "D:\\"},
      {"D:", "D:"},
      {"D:\\Components\\", "D:\\Components"},
      {"D:\\Components", "D:\\Components"},
      {"D:\\Program Files\\KVL\\", "D:\\Program Files\\KVL"},
      {"\\\\", "\\\\"},  // the start of a share
      {"\\\\server\\share\\", "\\\\server\\share"},
      {"lib\\", "lib"},
  };
  // A backslash stays where dropping it would change the meaning: "D:\" is the top of the drive,
  // "D:" is not.
  for (const auto& c : cases)
    EXPECT_EQ(platform::WithoutTrailingBackslash(c.path), c.without) << c.path;
}

}  // namespace

// The helpers of tests/common/case_names.h that name parameterised cases and
// show them in GoogleTest's output. Tested here, in one executable, because
// everything in tests/common is compiled into each of them.
#include "tests/common/case_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CaseNames, IdentifierKeepsLettersAndDigitsAndNamesTheEmptyText) {
  const struct {
    std::string text;
    std::string identifier;
  } cases[] = {
      {"D:\\Components\\a.txt", "D__Components_a_txt"},
      {"Delphi5", "Delphi5"},
      {" dir ,\t", "_dir___"},
      {"", "empty"},
  };
  for (const auto& c : cases) EXPECT_EQ(kvl_test::Identifier(c.text), c.identifier) << c.text;
}

TEST(CaseNames, QuotedKeepsBackslashesSingleAndShowsControlCharacters) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"D:\\Components\\", "\"D:\\Components\\\""},
      {"", "\"\""},
      {" dir , D:\\x\\ \t", "\" dir , D:\\x\\ \\t\""},
      {"a\r\nb", "\"a\\r\\nb\""},
      {std::string("nul\0", 4) + "\x1b\x7f", "\"nul\\x00\\x1B\\x7F\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
  };
  for (const auto& c : cases) EXPECT_EQ(kvl_test::Quoted(c.text), c.shown);
}

}  // namespace

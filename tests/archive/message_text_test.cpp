// How messages show text from a data file: short, and with control bytes escaped.
#include <gtest/gtest.h>

#include <string>

#include "archive/data_file.h"
#include "archive/message_text.h"

namespace archive {
namespace {

TEST(ShownText, EscapesControlBytesAndCutsLongText) {
  struct Case {
    // A std::string, since a C string would end at the NUL that one case holds.
    std::string text;
    std::string shown;
  };
  // Exactly at the limit: 200 bytes are shown whole, and one more brings the cut and the total.
  const std::string two_hundred(200, 'x');
  const Case cases[] = {
      {"", ""},
      {"D:\\Components\\lib\\grid.dcu", "D:\\Components\\lib\\grid.dcu"},
      {"a\x1b[2Jb", "a\\x1b[2Jb"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\r\n\t\x7f", "\\x0d\\x0a\\x09\\x7f"},
      {"caf\xe9", "caf\xe9"},  // ANSI text stays as it is
      {two_hundred, two_hundred},
      {two_hundred + "y", two_hundred + "... (201 bytes in all)"},
      {std::string(1000000, '\n'),
       [] {
         std::string escaped;
         // The limit counts bytes before escaping, so the 200 line feeds kept here become 800
         // characters.
         for (int i = 0; i < 200; ++i) escaped += "\\x0a";
         return escaped + "... (1000000 bytes in all)";
       }()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShownText(c.text), c.shown) << c.text.substr(0, 40);
    // The note of the total length stands inside the quotes too.
    EXPECT_EQ(QuoteForMessage(c.text), "\"" + c.shown + "\"");
  }
}

TEST(ShownText, AHugeFieldOneIsQuotedShortInItsError) {
  const std::string line = std::string(10000000, '7') + ",[common_files]\\[installpath]\\x";
  try {
    EntrySize(line, 3);
    FAIL() << "a size of ten million digits was accepted";
  } catch (const DataFileError& error) {
    const std::string message = error.what();
    // 200 digits and the wording around them fit below 300, however long the field is.
    EXPECT_LT(message.size(), 300u) << message.substr(0, 300);
    EXPECT_NE(message.find("listing line 3: entry size \"777"), std::string::npos) << message;
    EXPECT_NE(message.find("(10000000 bytes in all)"), std::string::npos) << message;
  }
  try {
    // Seven characters without the terminator: "12", the escape byte and "[31m". The escape byte
    // must reach the message as visible text.
    EntrySize(std::string("12\x1b[31m", 7), 1);
    FAIL() << "a size with an escape sequence was accepted";
  } catch (const DataFileError& error) {
    EXPECT_STREQ(error.what(),
                 "listing line 1: entry size \"12\\x1b[31m\" is not a decimal number");
  }
}

}  // namespace
}  // namespace archive

// The text rules of a listing: line splitting, comma fields, bracket
// substitution, destinations, groups and the two special kinds of line.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/data_file.h"

namespace archive {
namespace {

using Lines = std::vector<std::string>;

// Every line of a listing text, as the engine reads them one by one.
Lines SplitListing(std::string_view text) {
  // The bytes are copied by range, so a NUL inside the text reaches Listing instead of ending the
  // copy.
  Listing listing(std::vector<std::uint8_t>(text.begin(), text.end()));
  Lines lines;
  // The loop needs size() to stay the full number of lines while NextLine moves on; a count of the
  // lines still to read would end it half-way.
  for (std::size_t i = 0; i < listing.size(); ++i) lines.emplace_back(listing.NextLine());
  return lines;
}

TEST(SplitListing, BreaksAtCrLfLoneCrAndLoneLf) {
  // The extra parentheses keep the commas between the braces from splitting the macro's arguments.
  EXPECT_EQ(SplitListing("a\r\nb\rc\nd"), (Lines{"a", "b", "c", "d"}));
  // CR LF is one break; LF CR is two.
  EXPECT_EQ(SplitListing("a\n\rb"), (Lines{"a", "", "b"}));
}

TEST(SplitListing, EndsAndEmptyLines) {
  // An empty text has no line at all, while a lone break ends one empty line: Lines{} holds
  // nothing, Lines{""} holds one empty string.
  EXPECT_EQ(SplitListing(""), Lines{});
  EXPECT_EQ(SplitListing("a"), Lines{"a"});
  EXPECT_EQ(SplitListing("a\r\n"), Lines{"a"});  // a break at the end adds no line
  EXPECT_EQ(SplitListing("a\r"), Lines{"a"});
  EXPECT_EQ(SplitListing("\n"), Lines{""});
  EXPECT_EQ(SplitListing("a\r\n\r\nb\r\n"), (Lines{"a", "", "b"}));  // an empty line inside counts
  // The first CR has no LF behind it and ends "a"; the second pairs with the LF and ends an empty
  // line, after which nothing is left to count.
  EXPECT_EQ(SplitListing("a\r\r\n"), (Lines{"a", ""}));
}

TEST(SplitListing, NulEndsTheTextAndDuplicatesStay) {
  // The explicit length carries the string past its inner NUL: 12 characters and the literal's own
  // terminator make 13. Reading stops behind "y", which counts as a line although no break ends
  // it.
  EXPECT_EQ(SplitListing(std::string("x\r\nx\r\ny\0z\r\nw", 13)), (Lines{"x", "x", "y"}));
  EXPECT_EQ(SplitListing(std::string("\0a", 2)), Lines{});
}

TEST(CommaField, Cases) {
  // Fields count from 1. A number below 1 or past the last field gives an empty string, the same
  // answer as for a field that is there but empty, so the result does not tell the two apart.
  struct Case {
    const char* line;
    int n;
    const char* field;
  };
  // Characters below code 33 are trimmed from both ends of a field, while a blank between other
  // characters stays: field 1 of the line with the tab and control bytes is "x y".
  const Case cases[] = {
      {"a,b", 3, ""},
      {" 12 ,x", 1, "12"},
      {"no commas", 2, ""},
      {"", 1, ""},
      {"a,b", 0, ""},
      {"a,b", -1, ""},
      {"a,b", 2, "b"},
      {"a,,c", 2, ""},
      {"a,,c", 3, "c"},
      {"a,b,", 3, ""},
      {"\t\x01 x y \x1f,z", 1, "x y"},
      {"1,[common_files]\\[installpath]\\a b.txt , more", 2,
       "[common_files]\\[installpath]\\a b.txt"},
      // A character of code 33 and above is kept, also one with the top bit set.
      {"!\xe9,x", 1, "!\xe9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CommaField(c.line, c.n), c.field) << "line \"" << c.line << "\" field " << c.n;
  }
}

TEST(BracketSubstitution, Cases) {
  // The result is the replacement followed by what stands behind the first "]", less one
  // character. Without a proper pair it is empty, not the unchanged text.
  struct Case {
    const char* text;
    const char* replacement;
    const char* result;
  };
  // In the first case "[installpath]" and the backslash behind it go, "lib\a.dcu" stays and
  // "D:\C\" is put before it. The separator is lost, so a replacement that needs one must bring
  // its own.
  const Case cases[] = {
      {"[installpath]\\lib\\a.dcu", "D:\\C\\", "D:\\C\\lib\\a.dcu"},
      {"abc[tag]\\rest", "X", "Xrest"},  // everything before the "[" goes as well
      {"[tag]xrest", "", "rest"},        // the separator is not looked at
      {"[tag]", "X", "X"},               // nothing behind the "]"
      {"[tag]\\", "X", "X"},             // only the separator behind it
      {"no brackets", "X", ""},          // the replacement is not used
      {"only [open", "X", ""},           // no "]"
      {"close] then [open]", "X", ""},   // the first "]" before the first "["
      {"[a]\\[b]\\c", "", "[b]\\c"},     // only the first pair
      {"", "X", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BracketSubstitution(c.text, c.replacement), c.result) << c.text;
  }
}

// "@" and "[" stand directly beside A to Z, "`" and "{" beside a to z, so a range wrong by one
// would show here. The two bytes with the top bit set stay, whatever letters a code page gives
// them.
TEST(LowerAscii, ChangesOnlyAToZ) { EXPECT_EQ(LowerAscii("AbZ@[`{\xc4\xe4"), "abz@[`{\xc4\xe4"); }

// The installation of the example: Delphi 5 with these directories.
const Directories kExampleDirs{"D:\\Components\\", "C:\\WINDOWS", "C:\\WINDOWS\\SYSTEM",
                               "C:\\Program Files\\Borland\\Delphi5"};

TEST(ListingExample, GroupDestinationAndKindOfEachLine) {
  struct Row {
    const char* line;
    Group group;
    const char* destination;
    bool package;
    bool search_path;
  };
  // The last two rows belong to no group for Delphi 5 and still resolve: a destination does not
  // depend on the group, so a caller has to ask for both.
  const Row rows[] = {
      {"1532,[common_files]\\[installpath]\\Readme.txt", Group::Common,
       "D:\\Components\\readme.txt", false, false},
      {"20480,[demo_delphi_5]\\[installpath]\\Lib\\Grid.dcu", Group::Demo,
       "D:\\Components\\lib\\grid.dcu", false, false},
      {"30211,[with_source_delphi_files]\\[window_sys]\\GridPack50.bpl", Group::WithSource,
       "C:\\WINDOWS\\SYSTEM\\gridpack50.bpl", true, false},
      {"700,[demo_delphi_files]\\[delphi_root_dir]\\Bin\\GridExpert.dll", Group::Demo,
       "C:\\Program Files\\Borland\\Delphi5\\bin\\gridexpert.dll", false, false},
      {"12,[common_delphi_files]\\[installpath]\\Lib\\searchpathadd", Group::Common,
       "D:\\Components\\lib\\searchpathadd", false, true},
      {"8800,[demo_builder_4]\\[installpath]\\Lib\\Grid.obj", Group::None,
       "D:\\Components\\lib\\grid.obj", false, false},
      {"95,[common_delphi_5]\\[installpath]\\Lib\\Extra.dcu", Group::None,
       "D:\\Components\\lib\\extra.dcu", false, false},
  };
  std::size_t number = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    ++number;
    EXPECT_EQ(GroupOf(row.line, "delphi", "5"), row.group);
    EXPECT_EQ(BelongsToGroup(row.line, "delphi", "5"), row.group != Group::None);
    const Destination destination = ResolveDestination(row.line, kExampleDirs);
    // The checks below need a resolved path. A failure here ends the whole test, so the rows
    // behind this one are not tried.
    ASSERT_EQ(destination.status, Destination::Status::Resolved);
    EXPECT_EQ(destination.path, row.destination);
    EXPECT_EQ(IsPackageLine(destination.path), row.package);
    EXPECT_EQ(IsSearchPathLine(destination.path), row.search_path);
    EXPECT_GT(EntrySize(row.line, number), 0u);
  }
  // This is the sixth row of the table. Its size is read although the line belongs to no group.
  EXPECT_EQ(EntrySize("8800,[demo_builder_4]\\[installpath]\\Lib\\Grid.obj", 6), 8800u);
}

TEST(ResolveDestination, MacrosInAnyLetterCaseAndTheirDirectories) {
  struct Case {
    const char* field2;
    const char* destination;
  };
  // One character is dropped behind each replaced bracket pair. In
  // "[common_files]x[installpath]yz.txt" the "x" goes with the tag and the "y" with the macro,
  // which leaves "z.txt". With two macros, "[window]" decides the directory, but the first pair is
  // the one replaced, so "[window]" itself stays in the path.
  const Case cases[] = {
      {"[common_files]\\[InstallPath]\\A.TXT", "D:\\Components\\a.txt"},
      {"[common_files]\\[WINDOW]\\Grid.ini", "C:\\WINDOWS\\grid.ini"},
      {"[common_files]\\[Window_Sys]\\GRID.dll", "C:\\WINDOWS\\SYSTEM\\grid.dll"},
      // Any word ending in "_root_dir]" names the chosen IDE's root.
      {"[common_files]\\[builder_root_dir]\\bin\\x.dll",
       "C:\\Program Files\\Borland\\Delphi5\\bin\\x.dll"},
      {"[common_files]\\[_root_dir]\\x", "C:\\Program Files\\Borland\\Delphi5\\x"},
      // A macro that does not lead R: what stands before it is dropped.
      {"[common_files]\\abc[installpath]\\x.txt", "D:\\Components\\x.txt"},
      // Any separator character serves.
      {"[common_files]/[installpath]/Lib/x.txt", "D:\\Components\\lib/x.txt"},
      {"[common_files]x[installpath]yz.txt", "D:\\Components\\z.txt"},
      // "[window]" is tested first, "[installpath]" last.
      {"[common_files]\\[installpath]\\[window]\\x", "C:\\WINDOWS\\[window]\\x"},
      // Nothing is normalised: a doubled backslash stays.
      {"[common_files]\\[installpath]\\\\x", "D:\\Components\\\\x"},
  };
  for (const Case& c : cases) {
    // The third field shows that the destination comes from field 2 alone.
    const std::string line = std::string("10,") + c.field2 + ",ignored";
    const Destination destination = ResolveDestination(line, kExampleDirs);
    EXPECT_EQ(destination.status, Destination::Status::Resolved) << c.field2;
    EXPECT_EQ(destination.path, c.destination) << c.field2;
  }
}

TEST(ResolveDestination, DirectoriesKeepTheirLettersAndAnEmptyRootGivesABackslash) {
  // The install directory brings its own trailing backslash, while the other directories get one
  // added. An empty root therefore gives "\" and then "bin\x.dll".
  const Directories dirs{"E:\\My Lib\\", "C:\\WinNT", "C:\\WinNT\\System32", ""};
  EXPECT_EQ(ResolveDestination("1,[common_files]\\[installpath]\\Lib\\Grid.DCU", dirs).path,
            "E:\\My Lib\\lib\\grid.dcu");
  EXPECT_EQ(ResolveDestination("1,[common_files]\\[delphi_root_dir]\\Bin\\x.dll", dirs).path,
            "\\bin\\x.dll");
}

TEST(ResolveDestination, UnparseableLinesReportR) {
  struct Case {
    const char* line;
    const char* r;
  };
  // R is field 2 without its tag and the one character behind it. In the first case that character
  // is the "[" of "[installpath]", so no macro is left to find.
  const Case cases[] = {
      // No separator behind the tag: it swallows the macro's "[".
      {"1,[demo_files][installpath]\\x.txt", "installpath]\\x.txt"},
      {"1,[common_files]\\[somewhere]\\x.txt", "[somewhere]\\x.txt"},
      {"1,no brackets at all", ""},  // no proper pair: R is empty
      {"1", ""},                     // no field 2
      {"", ""},
      {"1,[common_files]\\[install path]\\x", "[install path]\\x"},
      {"1,[common_files]\\[Somewhere]\\X.txt", "[somewhere]\\x.txt"},  // R is lower case
  };
  for (const Case& c : cases) {
    const Destination destination = ResolveDestination(c.line, kExampleDirs);
    EXPECT_EQ(destination.status, Destination::Status::Unparseable) << c.line;
    // For such a line, text carries R in place of a destination.
    EXPECT_EQ(destination.text, c.r) << c.line;
  }
}

TEST(ResolveDestination, ParentSegmentsAreUnsafe) {
  // Either slash separates segments, and a segment counts as a parent also with further dots or
  // blanks behind its two dots. It is refused at the end of the path as well, as in
  // "[window_sys]\..".
  const char* unsafe[] = {
      "1,[common_files]\\[installpath]\\..\\evil.dll",
      "1,[common_files]\\[installpath]\\lib\\..\\..\\evil.dll",
      "1,[common_files]\\[window_sys]\\..",
      "1,[common_files]\\[installpath]\\lib/../../x",
      "1,[common_files]\\[delphi_root_dir]\\...\\x",  // Windows drops the trailing dot
      "1,[common_files]\\[installpath]\\.. \\x",
      "1,[demo_builder_4]\\[installpath]\\..\\x",  // whatever the group
  };
  for (const char* line : unsafe) {
    const Destination destination = ResolveDestination(line, kExampleDirs);
    EXPECT_EQ(destination.status, Destination::Status::Unsafe) << line;
    // The text still shows the dots that caused the refusal, while path stays empty so that it
    // cannot be used by mistake.
    EXPECT_NE(destination.text.find(".."), std::string::npos) << line;
    EXPECT_TRUE(destination.path.empty()) << line;
  }
  // Whole segments are judged, not the mere presence of "..": dots inside a name, dots before
  // other letters and a single dot all resolve.
  const char* safe[] = {
      "1,[common_files]\\[installpath]\\lib\\grid..dcu",
      "1,[common_files]\\[installpath]\\..hidden\\x",
      "1,[common_files]\\[installpath]\\.\\x",
      "1,[common_files]\\[installpath]\\a.b\\c",
  };
  for (const char* line : safe) {
    EXPECT_EQ(ResolveDestination(line, kExampleDirs).status, Destination::Status::Resolved) << line;
  }
}

TEST(GroupOf, TagsForEveryProductOneProductAndOneVersion) {
  struct Case {
    const char* field2;
    Group delphi5;
    Group builder4;
  };
  // The version must match as a whole, so "5" does not accept "[demo_delphi_55]". A tag without a
  // product serves both IDEs, and one with a product serves that product alone.
  const Case cases[] = {
      {"[common_files]", Group::Common, Group::Common},
      {"[common_delphi_files]", Group::Common, Group::None},
      {"[common_builder_files]", Group::None, Group::Common},
      {"[common_delphi_5]", Group::None, Group::None},  // no version form
      {"[demo_files]", Group::Demo, Group::Demo},
      {"[demo_delphi_files]", Group::Demo, Group::None},
      {"[demo_builder_4]", Group::None, Group::Demo},
      {"[demo_delphi_5]", Group::Demo, Group::None},
      {"[demo_delphi_55]", Group::None, Group::None},
      {"[without_source_files]", Group::WithoutSource, Group::WithoutSource},
      {"[without_source_builder_files]", Group::None, Group::WithoutSource},
      {"[without_source_delphi_5]", Group::WithoutSource, Group::None},
      {"[with_source_files]", Group::WithSource, Group::WithSource},
      {"[with_source_delphi_files]", Group::WithSource, Group::None},
      {"[with_source_builder_4]", Group::None, Group::WithSource},
      {"[unknown_files]", Group::None, Group::None},
  };
  for (const Case& c : cases) {
    const std::string line = std::string("5,") + c.field2 + "\\[installpath]\\x.txt";
    EXPECT_EQ(GroupOf(line, "delphi", "5"), c.delphi5) << c.field2 << " for Delphi 5";
    EXPECT_EQ(GroupOf(line, "builder", "4"), c.builder4) << c.field2 << " for C++Builder 4";
  }
}

TEST(GroupOf, TagWordsAreCaseSensitiveExceptWithSourceFiles) {
  // The last tag differs from the accepted "[WITH_SOURCE_FILES]" by naming a product and version:
  // the exception does not reach that form.
  const char* none[] = {"[DEMO_FILES]", "[DEMO_DELPHI_5]", "[Common_Files]",
                        "[WITHOUT_SOURCE_FILES]", "[WITH_SOURCE_DELPHI_5]"};
  for (const char* tag : none) {
    const std::string line = std::string("5,") + tag + "\\[installpath]\\x.txt";
    EXPECT_EQ(GroupOf(line, "delphi", "5"), Group::None) << tag;
  }
  EXPECT_EQ(GroupOf("5,[WITH_SOURCE_FILES]\\[installpath]\\x.txt", "delphi", "5"),
            Group::WithSource);
  EXPECT_EQ(GroupOf("5,[With_Source_Files]\\[installpath]\\x.txt", "builder", "3"),
            Group::WithSource);
  // The product and version parts are compared in lower case on both sides.
  EXPECT_EQ(GroupOf("5,[demo_DELPHI_5]\\[installpath]\\x.txt", "delphi", "5"), Group::Demo);
  EXPECT_EQ(GroupOf("5,[demo_delphi_5]\\[installpath]\\x.txt", "Delphi", "5"), Group::Demo);
}

TEST(GroupOf, TheWholeLineCountsForTheTagWords) {
  // The tag words are looked for anywhere in the line, fields behind field 2
  // included; the product and version parts only in field 2.
  EXPECT_EQ(GroupOf("5,[x]\\[installpath]\\a.txt,[common_files]", "delphi", "5"), Group::Common);
  // The tag word is found in field 3, but "delphi" and "5" are looked for in field 2, which is
  // "[x]\[installpath]\a.txt", so the line has no group.
  EXPECT_EQ(GroupOf("5,[x]\\[installpath]\\a.txt,[demo_delphi_5]", "delphi", "5"), Group::None);
  // A line in several groups reports the first.
  EXPECT_EQ(GroupOf("5,[demo_files]\\[installpath]\\a,[with_source_files]", "builder", "3"),
            Group::Demo);
  // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
  // addresses.
  EXPECT_STREQ(GroupName(Group::WithoutSource), "without-source");
  EXPECT_STREQ(GroupName(Group::None), "none");
}

TEST(SpecialLines, PackageAndSearchPath) {
  EXPECT_TRUE(IsPackageLine("C:\\WINDOWS\\SYSTEM\\GridPack50.BPL"));
  // The extension is looked for anywhere in the path, not just at its end.
  EXPECT_TRUE(IsPackageLine("d:\\x.bpl.txt"));
  EXPECT_FALSE(IsPackageLine("d:\\x.dpk"));
  EXPECT_TRUE(IsSearchPathLine("d:\\lib\\searchpathadd"));
  EXPECT_FALSE(IsSearchPathLine("d:\\lib\\SearchPathAdd"));  // destinations are lower case
}

TEST(EntrySize, APositiveDecimalNumber) {
  EXPECT_EQ(EntrySize("1532,[common_files]\\[installpath]\\a", 1), 1532u);
  EXPECT_EQ(EntrySize(" 007 ,x", 1), 7u);
  // The largest size accepted, 2^31 - 1; one more is an error in the next test.
  EXPECT_EQ(EntrySize("2147483647,x", 1), 2147483647u);
}

TEST(EntrySize, ErrorsNameTheLineAndWhatIsWrong) {
  struct Case {
    const char* line;
    const char* what;
  };
  // A sign makes the field no decimal number, so "-5" is not reported as "not positive". "000"
  // passes as a number and then fails as zero. The last case exceeds 64 bits and must not wrap
  // round to a size that looks valid.
  const Case cases[] = {
      {"", "is missing"},
      {",x", "is missing"},
      {"12a,x", "is not a decimal number"},
      {"-5,x", "is not a decimal number"},
      {"+5,x", "is not a decimal number"},
      {"$1F,x", "is not a decimal number"},
      {"1 2,x", "is not a decimal number"},
      {"0,x", "is not positive"},
      {"000,x", "is not positive"},
      {"2147483648,x", "is larger than"},
      {"99999999999999999999999,x", "is larger than"},
  };
  for (const Case& c : cases) {
    try {
      EntrySize(c.line, 42);
      // ADD_FAILURE records the failure and lets the loop go on to the remaining cases, where FAIL
      // would leave the test.
      ADD_FAILURE() << "no error for \"" << c.line << "\"";
    } catch (const DataFileError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find("listing line 42"), std::string::npos) << message;
      EXPECT_NE(message.find(c.what), std::string::npos) << message;
    }
  }
}

}  // namespace
}  // namespace archive

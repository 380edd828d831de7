/*
 * Runs tables of Windows paths through the path functions and compares each result with the
 * spelling written beside it. The checks go from the parts to the whole: letter case, last
 * component and trailing backslash, then levels, roots and prefixes, then the one canonical
 * spelling of a folder, and last the reasons why Windows could not create a path, device names
 * among them. Rows stand alone, and the path goes into the failure message so that the failing row
 * can be found. The current folder, where it matters, is an argument and not the one of the
 * process.
 */
#include "platform/windows_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(PathText, LowerAsciiLowersTheAsciiLettersOnly) {
  const struct {
    // std::string rather than a char pointer, so that the row with a null inside keeps its three
    // characters; bytes above 0x7F must come back unchanged.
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
    // Counted from 0. In \\server\share\a.dcu the last backslash is at 14, so the name starts at
    // 15. A path that ends in a backslash or colon gives its own length and an empty name.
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
  for (const auto& c : cases)
    EXPECT_EQ(platform::WithoutTrailingBackslash(c.path), c.without) << c.path;
}

TEST(PathLevels, EverySpellingOfALevelComesOutAsWindowsStoresIt) {
  const struct {
    std::string text;
    std::vector<std::string> levels;
    // True when a .. has nothing left to cancel: in KVL\..\..\x the first .. takes KVL away and
    // the second stays as a level.
    bool climbs = false;
    // True when a level is only dots or blanks, apart from . and .., so that trimming would leave
    // no name; it is kept as written.
    bool nameless = false;
  } cases[] = {
      {"", {}},
      {"Components\\KVL", {"Components", "KVL"}},
      {"Components\\KVL.", {"Components", "KVL"}},
      {"Components\\KVL \\", {"Components", "KVL"}},
      {"Components. .\\KVL", {"Components", "KVL"}},
      {"a.b\\.c", {"a.b", ".c"}},  // only trailing dots go
      {"Components\\\\.\\KVL", {"Components", "KVL"}},
      {"Components\\Lib\\..\\KVL", {"Components", "KVL"}},
      {"KVL\\..\\..\\x", {"..", "x"}, true},
      {"..\\..\\x", {"..", "..", "x"}, true},
      {"Components\\...\\x", {"Components", "...", "x"}, false, true},
      {"Components\\ \\x", {"Components", " ", "x"}, false, true},
  };
  for (const auto& c : cases) {
    const platform::CanonicalLevels got = platform::CanonicalLevelsOf(c.text);
    EXPECT_EQ(got.levels, c.levels) << c.text;
    EXPECT_EQ(got.climbs_above_start, c.climbs) << c.text;
    EXPECT_EQ(got.has_nameless_level, c.nameless) << c.text;
  }
}

}  // namespace

namespace platform {
namespace {

TEST(WindowsPath, LetterCaseFoldsTheAsciiLettersOnly) {
  const struct {
    std::string text, raised;
  } cases[] = {
      {"", ""},
      {"c:\\program files\\kvl", "C:\\PROGRAM FILES\\KVL"},
      {"@[`{", "@[`{"},                          // the neighbours of A..Z and a..z
      {"\xE0\xE9\xF0\xFF", "\xE0\xE9\xF0\xFF"},  // code-page small letters stay
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UpperAscii(c.text), c.raised) << c.text;
    // Each row serves both functions, so what UpperAscii folds and what the comparison ignores
    // stay the same letters.
    EXPECT_TRUE(EqualIgnoringAsciiCase(c.text, c.raised)) << c.text;
  }
  EXPECT_FALSE(EqualIgnoringAsciiCase("C:\\\xC4", "c:\\\xE4"));  // Ä and ä are two letters here
  EXPECT_FALSE(EqualIgnoringAsciiCase("C:\\KVL", "C:\\KVL\\"));
}

TEST(WindowsPath, TheRootOfAFullPath) {
  using Kind = PathRoot::Kind;
  const struct {
    std::string path;
    // Empty for a path with no usable root, such as D:x, which depends on the drive's current
    // folder, or \\server without a share.
    std::optional<Kind> kind;
    std::string text;
    // Counts characters of the path as written, while text is the cleaned root. \\server.\share
    // \KVL gives 17, with the dot, the blank and the closing backslash, but a text of 15
    // characters; \\server\share gives 14, as its closing backslash is added.
    std::size_t size;
  } cases[] = {
      {"D:\\Components", Kind::Drive, "D:\\", 3},
      {"d:\\", Kind::Drive, "d:\\", 3},
      {"\\\\server\\share\\KVL", Kind::Share, "\\\\server\\share\\", 15},
      {"\\\\server\\share", Kind::Share, "\\\\server\\share\\", 14},
      {"\\\\server.\\share \\KVL", Kind::Share, "\\\\server\\share\\", 17},
      {"\\bin\\x.dll", Kind::CurrentDrive, "\\", 1},
      {"\\\\server", std::nullopt, "", 0},
      {"\\\\server\\", std::nullopt, "", 0},
      {"\\\\\\share\\x", std::nullopt, "", 0},
      {"\\\\..\\share\\x", std::nullopt, "", 0},
      {"D:x", std::nullopt, "", 0},
      {"D:", std::nullopt, "", 0},
      {"lib\\x", std::nullopt, "", 0},
      {"1:\\x", std::nullopt, "", 0},
      {"", std::nullopt, "", 0},
  };
  for (const auto& c : cases) {
    const std::optional<PathRoot> root = RootOf(c.path);
    ASSERT_EQ(root.has_value(), c.kind.has_value()) << c.path;
    if (!root) continue;
    EXPECT_EQ(root->kind, *c.kind) << c.path;
    EXPECT_EQ(root->text, c.text) << c.path;
    EXPECT_EQ(root->size, c.size) << c.path;
  }
}

TEST(WindowsPath, BackslashPrefixesStartAtTheRoot) {
  const struct {
    std::string path;
    // Shortest first, each ending in a backslash, so what follows the last one is left out: lib\x
    // gives only lib\. A share's root comes as one piece, and a doubled backslash makes a prefix
    // of its own.
    std::vector<std::string> prefixes;
  } cases[] = {
      {"D:\\a\\b\\", {"D:\\", "D:\\a\\", "D:\\a\\b\\"}},
      {"D:\\a\\\\b\\", {"D:\\", "D:\\a\\", "D:\\a\\\\", "D:\\a\\\\b\\"}},
      {"\\\\srv\\share\\a\\b\\",
       {"\\\\srv\\share\\", "\\\\srv\\share\\a\\", "\\\\srv\\share\\a\\b\\"}},
      {"\\\\srv\\share\\", {"\\\\srv\\share\\"}},
      {"\\bin\\", {"\\", "\\bin\\"}},
      {"lib\\x", {"lib\\"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(BackslashPrefixes(c.path), c.prefixes) << c.path;
}

TEST(WindowsPath, StoredLevelNamesDropTrailingDotsAndBlanksOnly) {
  const struct {
    // Trimming goes on until neither a dot nor a blank is at the end: lib. . becomes lib. The
    // levels . and .. have a meaning and stay.
    std::string path, stored;
  } cases[] = {
      {"C:\\KVL Grid ", "C:\\KVL Grid"},
      {"C:\\KVL Grid \\", "C:\\KVL Grid\\"},
      {"C:\\KVL.\\lib. .\\", "C:\\KVL\\lib\\"},
      {"C:\\KVL", "C:\\KVL"},
      {"C:\\\\KVL", "C:\\\\KVL"},  // separators stay as written
      {"C:/KVL /lib", "C:/KVL/lib"},
      {"C:\\a\\.\\..\\b", "C:\\a\\.\\..\\b"},
      {"C:\\a\\...\\b", "C:\\a\\...\\b"},  // a level of dots names nothing: it stays
      {"C:\\a.b c\\.x", "C:\\a.b c\\.x"},
      {"\\\\srv.\\share \\KVL ", "\\\\srv\\share\\KVL"},
      {"KVL .", "KVL"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(WithStoredLevelNames(c.path), c.stored) << c.path;
}

TEST(WindowsPath, EverySpellingOfAFolderHasOneCanonicalSpelling) {
  const struct {
    std::string path, current, canonical;
  } cases[] = {
      {"C:\\KVL", "", "C:\\KVL\\"},
      {"C:\\KVL\\", "", "C:\\KVL\\"},
      {"c:/Kvl.//lib \\..", "", "c:\\Kvl\\"},
      {"C:\\..\\..\\KVL", "", "C:\\KVL\\"},  // nothing lies above the root
      {"C:\\\\KVL", "", "C:\\KVL\\"},
      {"\\\\srv\\share\\KVL\\.\\", "", "\\\\srv\\share\\KVL\\"},
      {"\\\\srv. \\share.\\KVL", "", "\\\\srv\\share\\KVL\\"},
      {"\\\\srv\\share\\..\\KVL", "", "\\\\srv\\share\\KVL\\"},
      {"KVL", "D:\\Work", "D:\\Work\\KVL\\"},
      {"..\\KVL", "D:\\Work\\Sub", "D:\\Work\\KVL\\"},
      {"\\KVL", "D:\\Work", "D:\\KVL\\"},
      {"\\KVL", "\\\\srv\\share\\Work", "\\\\srv\\share\\KVL\\"},
      {"D:KVL", "d:\\Work", "d:\\Work\\KVL\\"},
      {"E:KVL", "D:\\Work", "E:\\KVL\\"},
      {"..\\KVL", "", "..\\KVL\\"},  // still relative: the climb stays
  };
  for (const auto& c : cases)
    EXPECT_EQ(CanonicalDirectory(c.path, c.current), c.canonical) << c.path << " in " << c.current;
}

TEST(UncreatableReason, RefusesWhatWindowsCannotCreateAndAcceptsTheRest) {
  struct Case {
    std::string path;
    PathRole role;
    const char* reason;  // a part of the reason, or nullptr for a path Windows creates
  };
  const std::string long_name(259 - 3, 'a');
  const Case cases[] = {
      {"D:\\Components\\lib\\grid.dcu", PathRole::File, nullptr},
      {"C:\\x.txt", PathRole::File, nullptr},
      {"C:\\\\doubled\\x.txt", PathRole::File, nullptr},  // a doubled backslash is one
      {"\\\\server\\share\\lib\\x.dcu", PathRole::File, nullptr},
      {"C:\\" + long_name, PathRole::File, nullptr},  // 259 characters: the most
      {"C:\\" + long_name + "b", PathRole::File, "260 characters long"},
      {"D:\\Components\\", PathRole::Directory, nullptr},
      {"D:\\Components\\", PathRole::File, "names no file"},
      {"D:\\Components\\lib\\", PathRole::File, "names no file"},
      {"\\bin\\x.dll", PathRole::File, nullptr},  // the current drive's root
      {"lib\\x.dll", PathRole::File, "no full path"},
      {"\\\\server", PathRole::File, "no full path"},
      {"D:\\lib/sub\\x.dcu", PathRole::File, "forward slash"},
      {"D:\\lib\\x.txt:stream", PathRole::File, "colon"},
      {"D:\\lib\\c:\\x.txt", PathRole::File, "colon"},
      {"D:\\lib\\*.dcu", PathRole::File, "character *"},
      {"D:\\lib\\what?.txt", PathRole::File, "character ?"},
      {"D:\\lib\\a<b", PathRole::File, "character <"},
      {"D:\\lib\\a|b", PathRole::File, "character |"},
      {"D:\\lib\\a\"b", PathRole::File, "character \""},
      {"D:\\lib\\a\tb.txt", PathRole::File, "control character"},
      {std::string("D:\\lib\\a\0b", 10), PathRole::File, "control character"},
      {"D:\\lib\\con", PathRole::File, "device \"con\""},
      {"D:\\lib\\NUL", PathRole::File, "device"},
      {"D:\\lib\\com1", PathRole::File, "device"},
      {"D:\\lib\\lpt1.dat", PathRole::File, "device \"lpt1.dat\""},
      {"D:\\aux\\x.txt", PathRole::File, "device \"aux\""},
      {"D:\\lib\\prn.tar.gz", PathRole::Directory, "device"},
      {"D:\\lib\\console.txt", PathRole::File, nullptr},
      {"D:\\lib\\com10", PathRole::File, nullptr},
      {"D:\\lib\\lpt", PathRole::File, nullptr},
      {"D:\\lib\\xnul.txt", PathRole::File, nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> reason = UncreatableReason(c.path, c.role);
    if (c.reason == nullptr) {
      EXPECT_EQ(reason, std::nullopt) << c.path;
    } else {
      ASSERT_TRUE(reason.has_value()) << c.path;
      EXPECT_NE(reason->find(c.reason), std::string::npos) << c.path << ": " << *reason;
    }
  }
}

TEST(IsDeviceName, EveryDeviceWithAnyExtensionCaseOrTrailingBlanks) {
  // The part before the first dot decides, without its trailing blanks: com1 .x comes down to
  // com1.
  for (const char* device : {"con", "CON", "Prn", "aux", "nul", "com1", "COM9", "lpt1", "lpt9",
                             "nul.txt", "con.", "lpt1.dat", "aux ", "com1 .x"}) {
    EXPECT_TRUE(IsDeviceName(device)) << device;
  }
  // Ports run from 1 to 9, so com0 and lpt10 are ordinary names, and a device name after the dot
  // does not count, as in a.con.
  for (const char* name : {"", "co", "conn", "com0", "com", "lpt10", "comx", ".con", "a.con"}) {
    EXPECT_FALSE(IsDeviceName(name)) << name;
  }
}

}  // namespace
}  // namespace platform

/*
 * Runs a table of path texts through CanonicalLevelsOf and compares the levels and both flags, so
 * that differently spelled paths to one folder give the same list.
 */
#include "platform/path_levels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(PathLevels, EverySpellingOfALevelComesOutAsWindowsStoresIt) {
  const struct {
    std::string text;
    std::vector<std::string> levels;
    // Traced for "KVL\..\..\x": the first ".." takes "KVL" back, the second finds nothing to take
    // back, so it stays as a level and sets this flag.
    bool climbs = false;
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

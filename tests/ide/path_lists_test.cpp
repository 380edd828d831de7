// The IDE's other path lists per IDE and platform, written out as the IDEs
// keep them (C++Builder's include and library paths, the Clang-based
// compiler's own values, the Browsing Path and the Debug DCU Path), each
// extended and undone back to the registry as it was; and the trigger that
// has the IDE write its command-line build settings again.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ide/path_lists.h"
#include "ide/registry_updates.h"
#include "platform/inproc/memory_registry.h"
#include "tests/common/case_names.h"

namespace {

using ide::PathList;
using ide::Platform;
using platform::RootKey;

// One row of the table below. Product, version, platform and list go into PathListTargetsFor, and
// the first test compares the answer with targets. The second test runs the same row but works on
// whatever targets the function returns, so a wrongly named key or value is caught by the first
// test alone.
struct PathListCase {
  const char* name;
  const char* product;
  const char* version;
  Platform platform;
  PathList list;
  // Compared as a whole vector, so order and count matter as well as the names: for Win32 in
  // C++Builder 12, IncludePath has to come before IncludePath_Clang32.
  std::vector<std::string> targets;  // "key | value"; none where the IDE keeps no such list

  // GoogleTest finds this by argument-dependent lookup and prints the row's name in failure
  // messages; without it the struct would be dumped as raw bytes.
  friend void PrintTo(const PathListCase& c, std::ostream* out) { *out << c.name; }
};

// Flattens each target to the "key | value" form used in the table, so a mismatch prints as
// readable text. Order is kept, and no targets give an empty vector, which matches the rows ending
// in {}.
std::vector<std::string> Shown(const std::vector<ide::LibraryTarget>& targets) {
  std::vector<std::string> shown;
  for (const ide::LibraryTarget& target : targets) {
    shown.push_back(target.key + " | " + target.value_name);
  }
  return shown;
}

// Every value of HKEY_CURRENT_USER, for comparing with an earlier state.
std::vector<std::string> Snapshot(const platform::InMemoryRegistry& registry) {
  std::vector<std::string> lines;
  for (const std::string& key : registry.KeyPaths(RootKey::CurrentUser)) {
    // The key gets a line of its own ahead of its values, so a key left behind with no values in
    // it still makes two snapshots differ.
    lines.push_back(key);
    for (const platform::StoredValue& value : registry.Values(RootKey::CurrentUser, key)) {
      lines.push_back(key + " | " + value.name + " = " + value.data);
    }
  }
  return lines;
}

class PathListTest : public ::testing::TestWithParam<PathListCase> {};

TEST_P(PathListTest, NamesTheValuesTheIdeKeeps) {
  const PathListCase& c = GetParam();
  // A list the IDE does not keep has to come back as an empty vector, not as a target with empty
  // names.
  EXPECT_EQ(Shown(ide::PathListTargetsFor(c.product, c.version, c.platform, c.list)), c.targets);
}

// Each value planted with an entry of the IDE's own, extended, then undone.
TEST_P(PathListTest, ExtendsEachValueAndUndoesItToTheSnapshot) {
  const PathListCase& c = GetParam();
  // For a row without targets both loops below do nothing, and the test then compares two
  // snapshots of an untouched registry.
  const auto targets = ide::PathListTargetsFor(c.product, c.version, c.platform, c.list);
  platform::InMemoryRegistry registry;
  for (const ide::LibraryTarget& target : targets) {
    // The planted entry stands for what the user already had. It must survive in front of the
    // added folder and be all that remains after the undo.
    registry.SeedString(RootKey::CurrentUser, target.key, target.value_name, "$(BDS)\\include");
  }
  // Taken after the planting, so undoing has to bring back the planted text; deleting the value
  // would not match.
  const std::vector<std::string> before = Snapshot(registry);
  std::vector<ide::SearchPathChange> changes;
  for (const ide::LibraryTarget& target : targets) {
    auto change = ide::UpdatePathList(registry, target, "C:\\Grid\\include");
    // An assertion that stops the test, because change is dereferenced in the next lines.
    ASSERT_TRUE(change.has_value());
    EXPECT_TRUE(change->stored);
    // The new folder goes last, after a semicolon: $(BDS)\include becomes
    // $(BDS)\include;C:\Grid\include.
    EXPECT_EQ(registry.ReadValue(RootKey::CurrentUser, target.key, target.value_name).text,
              "$(BDS)\\include;C:\\Grid\\include");
    changes.push_back(*change);
  }
  // Undone last change first, so each undo meets the registry in the state its own change left
  // behind. Keep this order if a row ever yields targets that touch the same value.
  for (auto change = changes.rbegin(); change != changes.rend(); ++change) {
    // An undo that goes through returns an empty optional; the snapshot comparison after the loop
    // shows that the text really is back.
    EXPECT_EQ(ide::UndoSearchPathChange(registry, *change), std::nullopt);
  }
  EXPECT_EQ(Snapshot(registry), before);
}

// Key prefix of version 12, shared by the rows below and the trigger test. It is a plain pointer,
// so each use wraps it in std::string before adding to it; two character pointers cannot be added.
const char* const kB12 = "\\Software\\Embarcadero\\BDS\\23.0";

// Many rows sit on both sides of a version boundary. The Win32 include path has a second _Clang32
// value in 10 and 12 but not in xe8; Win64 library paths exist in xe3 and not in xe2; xe and 2007
// keep their C++ paths directly under Paths, without a platform subkey, and 2006 has none. When
// adding a version, add the neighbour that behaves differently too. Row names become part of the
// test names, so they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Lists, PathListTest,
    ::testing::Values(
        PathListCase{"b12_include_win32",
                     "builder",
                     "12",
                     Platform::Win32,
                     PathList::CppInclude,
                     {std::string(kB12) + "\\C++\\Paths\\Win32 | IncludePath",
                      std::string(kB12) + "\\C++\\Paths\\Win32 | IncludePath_Clang32"}},
        PathListCase{"b12_library_win32",
                     "builder",
                     "12",
                     Platform::Win32,
                     PathList::CppLibrary,
                     {std::string(kB12) + "\\C++\\Paths\\Win32 | LibraryPath",
                      std::string(kB12) + "\\C++\\Paths\\Win32 | LibraryPath_Clang32"}},
        PathListCase{"b12_library_win64",
                     "builder",
                     "12",
                     Platform::Win64,
                     PathList::CppLibrary,
                     {std::string(kB12) + "\\C++\\Paths\\Win64 | LibraryPath"}},
        PathListCase{"b12_include_win64x",
                     "builder",
                     "12",
                     Platform::Win64x,
                     PathList::CppInclude,
                     {std::string(kB12) + "\\C++\\Paths\\Win64x | IncludePath"}},
        PathListCase{"b10_include_win32",
                     "builder",
                     "10",
                     Platform::Win32,
                     PathList::CppInclude,
                     {"\\Software\\Embarcadero\\BDS\\17.0\\C++\\Paths\\Win32 | IncludePath",
                      "\\Software\\Embarcadero\\BDS\\17.0\\C++\\Paths\\Win32 | "
                      "IncludePath_Clang32"}},
        PathListCase{"bxe8_include_win32",
                     "builder",
                     "xe8",
                     Platform::Win32,
                     PathList::CppInclude,
                     {"\\Software\\Embarcadero\\BDS\\16.0\\C++\\Paths\\Win32 | IncludePath"}},
        PathListCase{"bxe3_library_win64",
                     "builder",
                     "xe3",
                     Platform::Win64,
                     PathList::CppLibrary,
                     {"\\Software\\Embarcadero\\BDS\\10.0\\C++\\Paths\\Win64 | LibraryPath"}},
        PathListCase{
            "bxe2_library_win64", "builder", "xe2", Platform::Win64, PathList::CppLibrary, {}},
        PathListCase{"bxe_include",
                     "builder",
                     "xe",
                     Platform::Win32,
                     PathList::CppInclude,
                     {"\\Software\\Embarcadero\\BDS\\8.0\\C++\\Paths | IncludePath"}},
        PathListCase{"b2007_library",
                     "builder",
                     "2007",
                     Platform::Win32,
                     PathList::CppLibrary,
                     {"\\Software\\Borland\\BDS\\5.0\\C++\\Paths | LibraryPath"}},
        PathListCase{"b2006_include", "builder", "2006", Platform::Win32, PathList::CppInclude, {}},
        PathListCase{"d12_include", "delphi", "12", Platform::Win32, PathList::CppInclude, {}},
        PathListCase{"b6_include", "builder", "6", Platform::Win32, PathList::CppInclude, {}},
        PathListCase{
            "b12_include_linux64", "builder", "12", Platform::Linux64, PathList::CppInclude, {}},
        PathListCase{"d12_browsing_win64",
                     "delphi",
                     "12",
                     Platform::Win64,
                     PathList::Browsing,
                     {std::string(kB12) + "\\Library\\Win64 | Browsing Path"}},
        PathListCase{"d11_debugdcu_linux64",
                     "delphi",
                     "11",
                     Platform::Linux64,
                     PathList::DebugDcu,
                     {"\\Software\\Embarcadero\\BDS\\22.0\\Library\\Linux64 | Debug DCU Path"}},
        PathListCase{"d2010_browsing",
                     "delphi",
                     "2010",
                     Platform::Win32,
                     PathList::Browsing,
                     {"\\Software\\CodeGear\\BDS\\7.0\\Library | Browsing Path"}},
        PathListCase{"d2005_debugdcu",
                     "delphi",
                     "2005",
                     Platform::Win32,
                     PathList::DebugDcu,
                     {"\\Software\\Borland\\BDS\\3.0\\Library | Debug DCU Path"}},
        PathListCase{
            "d2010_browsing_win64", "delphi", "2010", Platform::Win64, PathList::Browsing, {}},
        PathListCase{"d7_browsing", "delphi", "7", Platform::Win32, PathList::Browsing, {}}),
    kvl_test::CaseName());

// The trigger before, the IDE acting on it or not, and what undoing leaves.
struct TriggerCase {
  const char* name;
  std::optional<std::string> before;  // the value's text; nullopt: no value
  // False only where the value already reads "1"; then there is no change to undo.
  bool changes;                       // whether setting it is a change
  std::optional<std::string> by_ide;  // what the IDE left after it acted; nullopt: it did not
  // Equals before, except where the IDE has written in between: then the IDE's text stays. nullopt
  // means the value must be gone, not empty.
  std::optional<std::string> after_undo;

  friend void PrintTo(const TriggerCase& c, std::ostream* out) { *out << c.name; }
};

class EnvOptionsTriggerTest : public ::testing::TestWithParam<TriggerCase> {};

TEST_P(EnvOptionsTriggerTest, IsSetAndPutBackWhileTheIdeHasNotActedOnIt) {
  const TriggerCase& c = GetParam();
  const auto trigger = ide::EnvOptionsTriggerFor("builder", "12");
  ASSERT_TRUE(trigger.has_value());
  EXPECT_EQ(trigger->key, std::string(kB12) + "\\Globals");
  EXPECT_EQ(trigger->value_name, "ForceEnvOptionsUpdate");
  platform::InMemoryRegistry registry;
  // The key is planted even when the value is not, because SetEnvOptionsTrigger returns nothing
  // when the key is missing, as the last test here shows.
  registry.SeedKey(RootKey::CurrentUser, trigger->key);
  if (c.before)
    registry.SeedString(RootKey::CurrentUser, trigger->key, trigger->value_name, *c.before);
  // Reads the registry afresh on each call and turns a value that is not there into nullopt, so
  // the result compares directly with after_undo.
  const auto read = [&]() -> std::optional<std::string> {
    const auto value = registry.ReadValue(RootKey::CurrentUser, trigger->key, trigger->value_name);
    if (!value.IsText()) return std::nullopt;
    return value.text;
  };

  const auto change = ide::SetEnvOptionsTrigger(registry, *trigger);
  EXPECT_EQ(change.has_value(), c.changes);
  // Holds for every row, whether the call wrote the "1" or found it there.
  EXPECT_EQ(read(), "1");
  // Plays the IDE's part by overwriting the value between setting and undoing. It has to stay
  // between the two, since the undo is meant to find a text other than the "1" that was set.
  if (c.by_ide)
    registry.SeedString(RootKey::CurrentUser, trigger->key, trigger->value_name, *c.by_ide);
  // Without a change there is nothing to undo, so a "1" that was there beforehand stays. The undo
  // also returns an empty optional when it leaves the IDE's text alone, so only the final read
  // tells the two outcomes apart.
  if (change) {
    EXPECT_EQ(ide::UndoSearchPathChange(registry, *change), std::nullopt);
  }
  EXPECT_EQ(read(), c.after_undo);
}

// Two rows end at "0" for different reasons. In was_0 the value goes from "0" to "1" and the undo
// restores "0"; in ide_acted it goes from nothing to "1", the IDE writes "0", and the undo leaves
// that instead of removing the value.
INSTANTIATE_TEST_SUITE_P(
    States, EnvOptionsTriggerTest,
    ::testing::Values(TriggerCase{"absent", std::nullopt, true, std::nullopt, std::nullopt},
                      TriggerCase{"was_0", "0", true, std::nullopt, "0"},
                      TriggerCase{"set_already", "1", false, std::nullopt, "1"},
                      TriggerCase{"ide_acted", std::nullopt, true, "0", "0"}),
    kvl_test::CaseName());

TEST(EnvOptionsTrigger, BelongsToTheStudiosFrom2007On) {
  EXPECT_EQ(ide::EnvOptionsTriggerFor("delphi", "2007")->key,
            "\\Software\\Borland\\BDS\\5.0\\Globals");
  // 2006 is the version just below the boundary, so this line fails if the range is widened by
  // one.
  EXPECT_EQ(ide::EnvOptionsTriggerFor("delphi", "2006"), std::nullopt);
  EXPECT_EQ(ide::EnvOptionsTriggerFor("delphi", "7"), std::nullopt);
}

TEST(EnvOptionsTrigger, AnIdeThatNeverRanGetsNone) {
  platform::InMemoryRegistry registry;
  const auto trigger = ide::EnvOptionsTriggerFor("delphi", "12");
  // Unlike the test above, no key is planted, which is how a registry looks before the IDE's first
  // start.
  EXPECT_EQ(ide::SetEnvOptionsTrigger(registry, *trigger), std::nullopt);
  // The refused call must not create the key as a side effect.
  EXPECT_FALSE(registry.KeyExists(RootKey::CurrentUser, trigger->key));
}

}  // namespace

// IDE detection, the product choices it leaves, the nothing-found prompt, the
// target IDE and the running-IDE check, against an in-memory registry and
// scripted boxes.
#include "ide/detection.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/inproc/memory_registry.h"
#include "platform/inproc/scripted_desktop.h"
#include "platform/inproc/scripted_dialogs.h"
#include "tests/common/case_names.h"

namespace {

using platform::RootKey;

// Fills an in-memory registry with hand-made values, runs ide::DetectInstalledIdes on it and
// checks what ide::ChoicesFromDetection and ide::TargetIdeOf make of the results. The two dialog
// checks work the same way: a scripted answer or a list of window titles goes in, and the
// transcript of boxes shown is compared afterwards. The enumerators double as positions in
// ide::kProducts, so their order has to match the first seven rows of that table. Each test builds
// its own registry, desktop and dialogs, so no case depends on another.
enum Index : int { kD3, kD4, kD5, kD6, kB3, kB4, kB5 };

// One registry value that a case puts in place.
struct Seed {
  enum class Type { Text, Dword, Binary };
  RootKey root;
  std::string key;
  std::string name;
  // Used for Type::Text alone; Plant puts fixed contents in place for the other two types and
  // ignores this field.
  std::string data;
  // Last and defaulted, so that a case with a text value can leave it out of its braces.
  Type type = Type::Text;
};

// Puts one value under its key. Cases plant several seeds into the same registry, one call after
// another.
void Plant(platform::InMemoryRegistry& registry, const Seed& seed) {
  switch (seed.type) {
    case Seed::Type::Text:
      registry.SeedString(seed.root, seed.key, seed.name, seed.data);
      break;
    case Seed::Type::Dword:
      // The number itself does not matter: the case that uses it needs a value which exists under
      // the right name but is not text.
      registry.SeedDword(seed.root, seed.key, seed.name, 7);
      break;
    case Seed::Type::Binary:
      registry.SeedBinary(seed.root, seed.key, seed.name, {'C', ':', '\\'});
      break;
  }
}

// The search path value and "RootDir" of one product, as an installed IDE has them.
std::vector<Seed> Installed(Index product, const std::string& root_dir) {
  // Keys and value names come from the product table, so these seeds follow it when it changes.
  // The cases that write their paths out in full are the ones that hold the table to fixed names.
  const ide::Product& p = ide::kProducts[product];
  return {{RootKey::CurrentUser, p.search_path_key, p.search_path_value, "$(DELPHI)\\Lib"},
          {RootKey::LocalMachine, p.root_key, "RootDir", root_dir}};
}

// Keeps the order of its arguments. The cases use this to plant products in the reverse of the
// table's order: "delphi5_and_6" plants 6 before 5 and still expects 5 to be selected.
std::vector<Seed> Join(std::vector<std::vector<Seed>> parts) {
  std::vector<Seed> all;
  for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct DetectionCase {
  const char* name;
  std::vector<Seed> seeds;
  // Compared as a set: the test searches it for each product, so the order written here has no
  // effect.
  std::vector<Index> enabled;
  // The product to be preselected, or std::nullopt when nothing may be selected.
  std::optional<Index> selected;

  // GoogleTest finds this through argument-dependent lookup and uses it in failure messages, which
  // then name the products by caption instead of dumping the bytes of the struct.
  friend void PrintTo(const DetectionCase& c, std::ostream* out) {
    *out << c.name << " (enables ";
    if (c.enabled.empty()) *out << "none";
    for (std::size_t i = 0; i < c.enabled.size(); ++i) {
      *out << (i == 0 ? "" : ", ") << ide::kProducts[c.enabled[i]].caption;
    }
    *out << ")";
  }
};

class DetectionTable : public ::testing::TestWithParam<DetectionCase> {};

// Runs the seeds of one case through detection and the choices made from it, then compares every
// row of the table with the expectation.
TEST_P(DetectionTable, EnablesInstalledProductsAndSelectsTheFirst) {
  const DetectionCase& c = GetParam();
  platform::InMemoryRegistry registry;
  for (const Seed& seed : c.seeds) Plant(registry, seed);

  const ide::DetectionResults results = ide::DetectInstalledIdes(registry);
  const ide::ProductChoices choices = ide::ChoicesFromDetection(results);

  // Goes over the whole table, not just the products named in the case, so that an IDE enabled by
  // mistake fails too. The table may be longer than Index has names; the cast stays defined
  // because the enum has int as its fixed underlying type.
  for (std::size_t i = 0; i < ide::kProducts.size(); ++i) {
    const bool expected =
        std::find(c.enabled.begin(), c.enabled.end(), Index(i)) != c.enabled.end();
    EXPECT_EQ(choices.enabled[i], expected) << ide::kProducts[i].caption;
    // Checked next to the choice, so that a difference between what was detected and what is
    // offered shows up for the product concerned.
    EXPECT_EQ(results[i].Installed(), expected) << ide::kProducts[i].caption;
  }
  if (c.selected) {
    // An assertion that ends the test, since the next line dereferences the optional.
    ASSERT_TRUE(choices.selected.has_value());
    EXPECT_EQ(*choices.selected, std::size_t(*c.selected));
  } else {
    EXPECT_FALSE(choices.selected.has_value());
  }
  EXPECT_EQ(choices.AnyEnabled(), !c.enabled.empty());
}

// One half of a Delphi 4 installation, kD4RootOnly being the other. Planted alone, either half
// leaves the product disabled; other cases pair one of them with a damaged version of its
// counterpart.
const Seed kD4SearchPathOnly{RootKey::CurrentUser, "\\Software\\Borland\\Delphi\\4.0\\Library",
                             "Search Path", "$(DELPHI)\\Lib"};
const Seed kD4RootOnly{RootKey::LocalMachine, "\\Software\\Borland\\Delphi\\4.0", "RootDir",
                       "C:\\Delphi4"};

// Both values have to exist under the right root, with the right name, as text and not empty.
// "SearchPath" is accepted for Delphi 3 but not for Delphi 4, which wants "Search Path", and the
// reverse holds as well. Letter case is ignored in keys and value names. "all_seven" uses roots
// such as "5", which name no real folder: this form of detection takes the registry's word for it.
INSTANTIATE_TEST_SUITE_P(
    Registry, DetectionTable,
    ::testing::Values(
        DetectionCase{"nothing", {}, {}, std::nullopt},
        DetectionCase{"delphi5_and_6",
                      Join({Installed(kD6, "C:\\D6"), Installed(kD5, "C:\\D5")}),
                      {kD5, kD6},
                      kD5},
        DetectionCase{"only_builder4", Installed(kB4, "C:\\CBuilder4"), {kB4}, kB4},
        DetectionCase{"builder4_and_5",
                      Join({Installed(kB5, "C:\\CB5"), Installed(kB4, "C:\\CB4")}),
                      {kB4, kB5},
                      kB4},
        // Delphi comes before every C++Builder in the order of the choices.
        DetectionCase{"builder3_and_delphi6",
                      Join({Installed(kB3, "C:\\CB3"), Installed(kD6, "C:\\D6")}),
                      {kD6, kB3},
                      kD6},
        DetectionCase{"search_path_without_root", {kD4SearchPathOnly}, {}, std::nullopt},
        DetectionCase{"root_without_search_path", {kD4RootOnly}, {}, std::nullopt},
        DetectionCase{
            "delphi3_with_its_own_value_name",
            {{RootKey::CurrentUser, "\\Software\\Borland\\Delphi\\3.0\\Library", "SearchPath", "x"},
             {RootKey::LocalMachine, "\\Software\\Borland\\Delphi\\3.0", "RootDir", "C:\\D3"}},
            {kD3},
            kD3},
        DetectionCase{
            "delphi3_with_the_later_value_name",
            {{RootKey::CurrentUser, "\\Software\\Borland\\Delphi\\3.0\\Library", "Search Path",
              "x"},
             {RootKey::LocalMachine, "\\Software\\Borland\\Delphi\\3.0", "RootDir", "C:\\D3"}},
            {},
            std::nullopt},
        DetectionCase{
            "delphi4_without_the_blank",
            {{RootKey::CurrentUser, "\\Software\\Borland\\Delphi\\4.0\\Library", "SearchPath", "x"},
             kD4RootOnly},
            {},
            std::nullopt},
        DetectionCase{
            "empty_search_path",
            {{RootKey::CurrentUser, "\\Software\\Borland\\Delphi\\4.0\\Library", "Search Path", ""},
             kD4RootOnly},
            {},
            std::nullopt},
        DetectionCase{"empty_root_dir",
                      {kD4SearchPathOnly,
                       {RootKey::LocalMachine, "\\Software\\Borland\\Delphi\\4.0", "RootDir", ""}},
                      {},
                      std::nullopt},
        DetectionCase{"search_path_not_text",
                      {{RootKey::CurrentUser, "\\Software\\Borland\\Delphi\\4.0\\Library",
                        "Search Path", "", Seed::Type::Dword},
                       kD4RootOnly},
                      {},
                      std::nullopt},
        DetectionCase{"root_dir_not_text",
                      {kD4SearchPathOnly,
                       {RootKey::LocalMachine, "\\Software\\Borland\\Delphi\\4.0", "RootDir", "",
                        Seed::Type::Binary}},
                      {},
                      std::nullopt},
        // Each value is looked for under its own root key only.
        DetectionCase{
            "values_under_the_wrong_roots",
            {{RootKey::LocalMachine, "\\Software\\Borland\\Delphi\\4.0\\Library", "Search Path",
              "x"},
             {RootKey::CurrentUser, "\\Software\\Borland\\Delphi\\4.0", "RootDir", "C:\\D4"}},
            {},
            std::nullopt},
        DetectionCase{
            "names_in_another_case",
            {{RootKey::CurrentUser, "\\SOFTWARE\\borland\\DELPHI\\4.0\\library", "search path",
              "x"},
             {RootKey::LocalMachine, "\\software\\BORLAND\\delphi\\4.0", "rootdir", "C:\\D4"}},
            {kD4},
            kD4},
        DetectionCase{"all_seven",
                      Join({Installed(kB5, "5"), Installed(kB4, "4"), Installed(kB3, "3"),
                            Installed(kD6, "6"), Installed(kD5, "5"), Installed(kD4, "4"),
                            Installed(kD3, "3")}),
                      {kD3, kD4, kD5, kD6, kB3, kB4, kB5},
                      kD3}),
    kvl_test::CaseName());

// Uses one root with a trailing backslash and one without, so that adding or trimming a separator
// during detection would fail one of the two.
TEST(Detection, KeepsEachRootDirectoryExactlyAsRead) {
  platform::InMemoryRegistry registry;
  for (const Seed& s : Join({Installed(kB4, "C:\\Program Files\\Borland\\CBuilder4\\"),
                             Installed(kB5, "D:\\CB5")})) {
    Plant(registry, s);
  }
  // Delphi 4 gets its root without a search path, and Delphi 6 below gets the search path without
  // a root. Neither counts as installed, but the two flags have to be kept apart.
  Plant(registry, kD4RootOnly);
  Plant(registry,
        {RootKey::CurrentUser, "\\Software\\Borland\\Delphi\\6.0\\Library", "Search Path", "x"});

  const ide::DetectionResults results = ide::DetectInstalledIdes(registry);

  EXPECT_EQ(results[kB4].root_directory, "C:\\Program Files\\Borland\\CBuilder4\\");
  EXPECT_EQ(results[kB5].root_directory, "D:\\CB5");
  // Half-found products keep what was found, so that an override can use it.
  EXPECT_TRUE(results[kD4].root_found);
  EXPECT_FALSE(results[kD4].search_path_found);
  EXPECT_EQ(results[kD4].root_directory, "C:\\Delphi4");
  EXPECT_TRUE(results[kD6].search_path_found);
  EXPECT_FALSE(results[kD6].root_found);
  // A root that was not found leaves an empty string, not a default folder.
  EXPECT_EQ(results[kD6].root_directory, "");
}

// Starts from an empty registry, where every lookup misses. A lookup that created the key it was
// opening, as RegCreateKeyEx does, would leave something behind and fail the last line.
TEST(Detection, ReadsTheRegistryWithoutChangingIt) {
  platform::InMemoryRegistry registry;
  ide::DetectInstalledIdes(registry);
  EXPECT_TRUE(registry.Empty());
}

struct PromptCase {
  platform::DialogAnswer answer;
  // The expected return value: true ends the installation, false lets it continue without an IDE.
  bool cancels_installation;

  friend void PrintTo(const PromptCase& c, std::ostream* out) {
    *out << "answer " << platform::ToString(c.answer)
         << (c.cancels_installation ? ", cancels the installation" : ", goes on");
  }
};

class NothingFoundPrompt : public ::testing::TestWithParam<PromptCase> {};

// Closing the box counts like Cancel, so the installation goes on unless the user explicitly
// agrees to stop it.
TEST_P(NothingFoundPrompt, OnlyOkCancelsTheInstallation) {
  platform::ScriptedDialogs dialogs;
  // The answer has to be scripted before the call, because the box is shown and answered inside
  // it.
  dialogs.Answer(GetParam().answer);

  EXPECT_EQ(ide::ConfirmCancelWhenNothingFound(dialogs), GetParam().cancels_installation);

  // Exactly one box, and a fatal check because the next line takes the first record.
  ASSERT_EQ(dialogs.Transcript().size(), 1u);
  const platform::DialogRecord& box = dialogs.Transcript()[0];
  EXPECT_EQ(box.kind, platform::DialogKind::Confirm);
  EXPECT_EQ(box.buttons, platform::DialogButtons::OkCancel);
  // The comparison is exact: five blanks in front and four behind belong to the text.
  EXPECT_EQ(box.text,
            "     Borland developers software has not been found. Cancel the installation?    ");
}

INSTANTIATE_TEST_SUITE_P(Answers, NothingFoundPrompt,
                         ::testing::Values(PromptCase{platform::DialogAnswer::Ok, true},
                                           PromptCase{platform::DialogAnswer::Cancel, false},
                                           PromptCase{platform::DialogAnswer::Closed, false}),
                         [](const ::testing::TestParamInfo<PromptCase>& param_info) {
                           // These strings become test names, so each answer needs a different one
                           // made of letters, digits or underscores.
                           return std::string(platform::ToString(param_info.param.answer));
                         });

// Fills the results by hand and leaves the registry out, so that just the mapping from a selected
// row to product, version and root is tested.
TEST(TargetIde, FollowsTheSelectedChoice) {
  ide::DetectionResults results;
  // Two products get a root and the rest keep an empty one. A mapping that took the root from the
  // wrong row would show as a wrong or missing path.
  results[kD3].root_directory = "C:\\D3";
  results[kB4].root_directory = "C:\\CB4";
  // The last row covers no selection: the product is then "builder", with version and root empty.
  const struct {
    std::optional<std::size_t> selected;
    ide::TargetIde expected;
  } cases[] = {
      {kD3, {"delphi", "3", "C:\\D3"}}, {kD4, {"delphi", "4", ""}},
      {kD5, {"delphi", "5", ""}},       {kD6, {"delphi", "6", ""}},
      {kB3, {"builder", "3", ""}},      {kB4, {"builder", "4", "C:\\CB4"}},
      {kB5, {"builder", "5", ""}},      {std::nullopt, {"builder", "", ""}},
  };
  for (const auto& c : cases) {
    const ide::TargetIde target = ide::TargetIdeOf(c.selected, results);
    // The caption is looked up only when there is a selection, since the optional must not be
    // dereferenced otherwise.
    const std::string label = c.selected ? ide::kProducts[*c.selected].caption : "none";
    EXPECT_EQ(target.product_key, c.expected.product_key) << label;
    EXPECT_EQ(target.version_key, c.expected.version_key) << label;
    EXPECT_EQ(target.ide_root_dir, c.expected.ide_root_dir) << label;
  }
}

// Expected when the first match is a title that starts with "Delphi", although the text speaks of
// C++Builder as well.
const char* const kDelphiWarning =
    "You might have Delphi or C++Builder running. Please close this so that the installer can "
    "set the Search Path.";
// Expected when the first match is a title that starts with "C++Builder".
const char* const kBuilderWarning =
    "You have C++Builder running. Please close C++Builder so that the installer can set the "
    "Search Path.";

struct RunningCase {
  const char* name;
  std::vector<std::string> titles;  // topmost first
  // Also decides the expected return value: a text means the check reports true.
  const char* warning;              // nullptr: none

  friend void PrintTo(const RunningCase& c, std::ostream* out) {
    *out << c.name << (c.titles.empty() ? ": no windows" : ": windows");
    for (std::size_t i = 0; i < c.titles.size(); ++i) {
      *out << (i == 0 ? " " : ", ") << kvl_test::Quoted(c.titles[i]);
    }
  }
};

class RunningIdeCheck : public ::testing::TestWithParam<RunningCase> {};

// The title at the top of the list is passed over: "Delphi 6 - Project1" standing there alone
// gives no warning, while the same title one place lower does.
TEST_P(RunningIdeCheck, WarnsAboutTheFirstIdeWindowBelowTheTopmost) {
  const RunningCase& c = GetParam();
  platform::ScriptedDesktop desktop;
  desktop.SetWindowTitles(c.titles);
  platform::ScriptedDialogs dialogs;

  const bool warned = ide::CheckForRunningIde(desktop, dialogs);

  EXPECT_EQ(warned, c.warning != nullptr);
  if (c.warning == nullptr) {
    // Prints the transcript on failure, which shows the box that was not supposed to appear.
    EXPECT_TRUE(dialogs.Transcript().empty()) << dialogs.FormatTranscript();
  } else {
    // One box even when windows of both IDEs are open, as in "delphi_above_builder".
    ASSERT_EQ(dialogs.Transcript().size(), 1u);
    EXPECT_EQ(dialogs.Transcript()[0].kind, platform::DialogKind::Plain);
    EXPECT_EQ(dialogs.Transcript()[0].buttons, platform::DialogButtons::Ok);
    EXPECT_EQ(dialogs.Transcript()[0].text, c.warning);
  }
}

// A title has to begin with the name, in exact letter case: "Borland Delphi 5", "delphi 5" and
// "C++ Builder 5" with its blank all go unnoticed. Other windows are skipped, so "Notepad" does
// not hide the C++Builder window below it. With both IDEs open, the one nearer the top decides the
// text.
INSTANTIATE_TEST_SUITE_P(
    Titles, RunningIdeCheck,
    ::testing::Values(
        RunningCase{"no_windows", {}, nullptr},
        RunningCase{"only_the_topmost", {"Delphi 6 - Project1"}, nullptr},
        RunningCase{"delphi_project", {"", "Delphi 6 - Project1"}, kDelphiWarning},
        RunningCase{"bare_word", {"Program Manager", "Delphi"}, kDelphiWarning},
        RunningCase{"builder", {"", "Notepad", "C++Builder 5 - Project1"}, kBuilderWarning},
        RunningCase{"word_later_in_title", {"", "Borland Delphi 5"}, nullptr},
        RunningCase{"lower_case", {"", "delphi 5"}, nullptr},
        RunningCase{"builder_with_blank", {"", "C++ Builder 5"}, nullptr},
        RunningCase{"delphi_above_builder", {"", "Delphi 5", "C++Builder 4"}, kDelphiWarning},
        RunningCase{"builder_above_delphi", {"", "C++Builder 4", "Delphi 5"}, kBuilderWarning},
        RunningCase{"untitled_windows", {"", "", "", ""}, nullptr}),
    kvl_test::CaseName());

}  // namespace

// The diagnostic log's lines for a rollback: a real rollback over a small
// install log, then the lines that describe it, one for each change, newest
// first, with what stayed and why. And the lines for the changes themselves.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/install_watch.h"
#include "archive/rollback.h"
#include "ide/registry_updates.h"
#include "platform/registry.h"
#include "tests/common/test_world.h"

namespace {

// An install directory with one created folder and one file written into it.
struct Installed {
  explicit Installed(TestWorld& world)
      : lib(world.Path("GridPack\\lib\\")), file(lib + "grid.dcu"), kept(file + ".kvlbak") {
    world.MakeDirectories("GridPack\\lib");
    world.WriteText(file, "grid unit");
  }
  archive::FileWritten Written() const { return {file, {}, {}, archive::FileStamp{9, 1}}; }

  std::string lib;
  std::string file;
  std::string kept;
};

TEST(RollbackLines, EachChangeWithWhatBecameOfIt) {
  const struct {
    const char* name;
    bool directory_created;  // the run made lib\ (else it stood before)
    bool kept_an_original;   // the run set a former grid.dcu aside
    std::function<void(TestWorld&, const Installed&)> arrange;
    std::vector<std::string> expected;  // "<file>" and "<lib>" stand for the paths
  } cases[] = {
      {"all_undone",
       true,
       false,
       [](TestWorld&, const Installed&) {},
       {"  file <file>: deleted", "  directory <lib>: removed"}},
      {"the_user_put_a_file_in_the_directory",
       true,
       false,
       [](TestWorld& world, const Installed& in) { world.WriteText(in.lib + "notes.txt", "n"); },
       {"  file <file>: deleted", "  directory <lib>: kept (not empty)"}},
      {"the_file_is_gone_already",
       true,
       false,
       [](TestWorld& world, const Installed& in) { world.Files().DeleteFile(in.file); },
       {"  file <file>: not there", "  directory <lib>: removed"}},
      // The file stays; its directory is only not empty, which is no failure.
      {"the_file_is_held_open",
       true,
       false,
       [](TestWorld& world, const Installed& in) { world.Lock(in.file); },
       {"  file <file>: stayed (cannot be deleted (in use or read-only))",
        "  directory <lib>: kept (not empty)"}},
      {"the_former_file_put_back",
       false,
       true,
       [](TestWorld& world, const Installed& in) { world.WriteText(in.kept, "former"); },
       {"  file <file>: deleted, the former file put back"}},
      {"the_former_file_held_open",
       false,
       true,
       [](TestWorld& world, const Installed& in) {
         world.WriteText(in.kept, "former");
         world.Lock(in.kept);
       },
       {"  file <file>: stayed (cannot be renamed back to <file>)"}},
      {"held_open_with_its_former_file_beside_it",
       true,
       true,
       [](TestWorld& world, const Installed& in) {
         world.WriteText(in.kept, "former");
         world.Lock(in.file);
       },
       {"  file <file>: stayed (cannot be deleted (in use or read-only))",
        "  directory <lib>: kept (not empty)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestWorld world;
    const Installed in(world);
    archive::InstallLog log;
    if (c.directory_created) log.Append(archive::DirectoryCreated{in.lib});
    archive::FileWritten file = in.Written();
    if (c.kept_an_original) {
      file.kept_original = in.kept;
      file.original_path = in.file;
    }
    log.Append(file);
    c.arrange(world, in);

    const archive::UndoReport report = archive::Rollback(log, world.Files(), world.Registry());

    std::vector<std::string> expected;
    for (std::string line : c.expected) {
      for (const auto& [mark, path] : {std::pair{"<file>", in.file}, std::pair{"<lib>", in.lib}}) {
        for (std::size_t at = line.find(mark); at != std::string::npos;
             at = line.find(mark, at + path.size())) {
          line.replace(at, std::string(mark).size(), path);
        }
      }
      expected.push_back(line);
    }
    EXPECT_EQ(app::DescribeRollback(log, report), expected);
  }
}

TEST(RollbackLines, AnEmptyLogHasNothingToUndo) {
  EXPECT_EQ(app::DescribeRollback(archive::InstallLog{}, archive::UndoReport{}),
            std::vector<std::string>{"  nothing to undo"});
}

// The line for a package value that gave way to the new one says what the
// value held: its text, or what kind of value it was when it held none.
TEST(ChangeLines, AReplacedPackageValueSaysWhatItHeld) {
  using platform::RawRegistryValue;
  const struct {
    const char* name;
    std::string data;  // the text kept of the value (empty when it was not text)
    std::optional<RawRegistryValue> raw;
    std::string expected_was;
  } cases[] = {
      {"text", "KVL Grid Pack 2.0", std::nullopt, "\"KVL Grid Pack 2.0\""},
      {"expandable_text", "%GRID%",
       RawRegistryValue{platform::reg_type::kExpandString, {'%', 'G', 'R', 'I', 'D', '%', 0}},
       "\"%GRID%\""},
      {"a_number", "", RawRegistryValue{platform::reg_type::kDword, {1, 0, 0, 0}},
       "a REG_DWORD value of 4 bytes"},
      {"empty_binary_data", "", RawRegistryValue{platform::reg_type::kBinary, {}},
       "a REG_BINARY value of 0 bytes"},
      {"another_type", "", RawRegistryValue{11, {1, 2, 3, 4, 5, 6, 7, 8}},
       "a type 11 value of 8 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ide::PackageChange change;
    change.key = "\\Software\\Borland\\Delphi\\5.0\\Known packages";
    change.value_name = "C:\\Grid\\KvlGrid50.bpl";
    change.replaced = ide::PackageChange::Replaced{"C:\\Old\\KvlGrid50.bpl", c.data, c.raw};
    change.stored = true;
    archive::InstallLog log;
    log.Append(change);

    const std::string where = "HKEY_CURRENT_USER\\Software\\Borland\\Delphi\\5.0\\Known packages: ";
    EXPECT_EQ(
        app::DescribeChanges(log, "KVL Grid Pack 3.0"),
        (std::vector<std::string>{"Registry value deleted: " + where +
                                      "\"C:\\Old\\KvlGrid50.bpl\" (was " + c.expected_was + ")",
                                  "Registry value set: " + where +
                                      "\"C:\\Grid\\KvlGrid50.bpl\" = \"KVL Grid Pack 3.0\""}));
  }
}

// A disabled entry that the installation took out is logged with what it held.
TEST(ChangeLines, ADisabledEntryTakenOutIsLogged) {
  ide::PackageChange change;
  change.key = "\\Software\\Embarcadero\\BDS\\23.0\\Known Packages";
  change.value_name = "C:\\Bpl\\kvlgrid290.bpl";
  change.disabled_key = "\\Software\\Embarcadero\\BDS\\23.0\\Disabled Packages";
  change.disabled = {{"C:\\Old\\kvlgrid290.bpl", "KVL Grid Pack 2.0"}};
  change.stored = true;
  archive::InstallLog log;
  log.Append(change);
  EXPECT_EQ(app::DescribeChanges(log, "KVL Grid Pack 3.0"),
            (std::vector<std::string>{
                "Registry value deleted: HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\23.0\\"
                "Disabled Packages: \"C:\\Old\\kvlgrid290.bpl\" (was \"KVL Grid Pack 2.0\"; the "
                "package is enabled again)",
                "Registry value set: HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\23.0\\Known "
                "Packages: \"C:\\Bpl\\kvlgrid290.bpl\" = \"KVL Grid Pack 3.0\""}));
}

}  // namespace

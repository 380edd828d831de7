// What installations share, counted across folders and IDEs: Delphi and
// C++Builder of one studio (one registry key, one package folder), two
// versions of a library in two folders, three installations with the middle
// one taken out first. After each uninstall the machine must look exactly as
// if only the installations still there had been installed, and after the
// last one as before the first.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "archive/comp_archive_unit.h"
#include "archive/data_file.h"
#include "archive/install_record.h"
#include "archive/shared_entries.h"
#include "archive/uninstall.h"
#include "lh5/lh5.h"
#include "tests/common/case_names.h"
#include "tests/common/test_world.h"

namespace {

using platform::RootKey;

const char* const kStudioKey = "\\Software\\Embarcadero\\BDS\\23.0";
const char* const kLibraryKey = "\\Software\\Embarcadero\\BDS\\23.0\\Library\\Win32";

struct Install {
  const char* folder;   // under the drive's "Components"
  const char* product;  // "delphi" or "builder"
  const char* version;  // the library's version, in every file it installs
};

std::vector<std::uint8_t> Bytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

class NullProgress : public archive::ProgressSink {
 public:
  void SetPosition(int) override {}
};

// A machine with the studio's user key started once (its search path holds
// the IDE's own entry) and the public package folders.
class Machine {
 public:
  Machine() {
    world.MakeDirectories("Components");
    world.MakeDirectories("Public\\Studio\\23.0\\Bpl");
    world.MakeDirectories("Public\\Studio\\23.0\\Dcp");
    world.MakeDirectories("WINDOWS\\SYSTEM");
    world.SeedKey(RootKey::CurrentUser, std::string(kStudioKey) + "\\Known Packages");
    world.SeedString(RootKey::CurrentUser, kLibraryKey, "Search Path", "$(BDSLIB)\\$(Platform)");
    world.Files().WriteFile(Dcp() + "\\acmegrid290.dcp", Bytes("the user's own dcp"));
  }

  std::string Bpl() const { return world.Path("Public\\Studio\\23.0\\Bpl"); }
  std::string Dcp() const { return world.Path("Public\\Studio\\23.0\\Dcp"); }
  std::string Dir(const Install& install) const {
    return world.Path("Components\\" + std::string(install.folder) + "\\");
  }

  void Run(const Install& install) {
    const std::string data = world.Path("setup.dat");
    const std::string v = install.version;
    std::vector<archive::DataFileEntry> entries;
    for (const auto& [field2, text] : std::vector<std::pair<std::string, std::string>>{
             {"[common_files]\\[installpath]\\readme.txt", "readme " + v},
             {"[common_files]\\[bpl_dir]\\acmegrid290.bpl", "bpl " + v},
             {"[common_files]\\[dcp_dir]\\acmegrid290.dcp", "dcp " + v},
             {"[common_files]\\[installpath]\\lib\\searchpathadd", ""},
         }) {
      entries.push_back(archive::DataFileEntry{field2, lh5::Encode(Bytes(text))});
    }
    world.Files().WriteFile(data, archive::BuildDataFile(entries));
    world.MakeDirectories("Components\\" + std::string(install.folder));
    archive::InstallLog log;
    archive::CancelFlag cancel;
    NullProgress progress;
    const archive::InstallRequest request{
        log,
        archive::DataFilePath(data),
        ide::TargetIde{install.product, "12", world.Path("Studio"), {Bpl(), Dcp()}},
        {archive::InstallDir(Dir(install)), archive::WindowsDir(world.Path("WINDOWS")),
         archive::SystemDir(world.Path("WINDOWS\\SYSTEM"))},
        progress,
        true,
        "Acme Grid " + v,
        cancel};
    archive::RunInstallation(request, archive::InstallServices{world.Files(), world.Registry(),
                                                               world.Desktop(), world.Dialogs()});
    world.Files().DeleteFile(data);
  }

  archive::UninstallResult TakeOut(const Install& install) {
    NullProgress progress;
    const std::string ide = std::string(install.product) + "12";
    archive::UninstallRequest request{Dir(install), progress};
    request.selects = [&](const archive::Installation& installation) {
      return installation.ide == ide;
    };
    request.folders = {Dir(install),
                       world.Path("WINDOWS"),
                       world.Path("WINDOWS\\SYSTEM"),
                       {world.Path("Studio"), Bpl(), Dcp()}};
    return archive::Uninstall(request, {world.Files(), world.Registry()});
  }

  TestWorld world;
};

// What a user sees: the files of the watched folders with their contents,
// and every value under the studio's key (the count itself only when asked).
struct Snapshot {
  std::map<std::string, std::string> files;
  std::map<std::string, std::string> registry;
  bool operator==(const Snapshot& other) const {
    return files == other.files && registry == other.registry;
  }
};

std::ostream& operator<<(std::ostream& os, const Snapshot& snapshot) {
  for (const auto& [path, text] : snapshot.files) os << "\n  " << path << " = " << text;
  for (const auto& [name, data] : snapshot.registry) os << "\n  " << name << " = " << data;
  return os;
}

// Paths with the world's own root spelt "<root>", so that two machines compare.
std::string Relative(std::string text, const std::string& root) {
  for (std::size_t at = text.find(root); at != std::string::npos; at = text.find(root, at)) {
    text.replace(at, root.size(), "<root>");
  }
  return text;
}

void DumpKey(Machine& machine, const std::string& key, Snapshot& snapshot) {
  platform::Registry& registry = machine.world.Registry();
  const std::string& root = machine.world.Root();
  for (const std::string& name : registry.ValueNames(RootKey::CurrentUser, key)) {
    snapshot.registry[Relative(key + "\\" + name, root)] =
        Relative(registry.ReadValue(RootKey::CurrentUser, key, name).text, root);
  }
  for (const std::string& child : registry.SubKeyNames(RootKey::CurrentUser, key)) {
    snapshot.registry[Relative(key + "\\" + child + "\\", root)] = "key";
    DumpKey(machine, key + "\\" + child, snapshot);
  }
}

Snapshot Take(Machine& machine, const std::vector<Install>& installs, bool with_count) {
  Snapshot snapshot;
  std::vector<std::string> folders = {machine.Bpl(), machine.Dcp()};
  for (const Install& install : installs) {
    folders.push_back(machine.Dir(install));
    folders.push_back(machine.Dir(install) + "lib");
  }
  for (const std::string& folder : folders) {
    for (const char* name : {"acmegrid290.bpl", "acmegrid290.dcp", "readme.txt"}) {
      const std::string path = folder + "\\" + name;
      const std::string shown = Relative(path, machine.world.Root());
      if (machine.world.Files().FileExists(path)) {
        snapshot.files[shown] = machine.world.ReadText(path);
      }
      // What was set aside, whatever number its name got.
      std::multiset<std::string> kept;
      for (const char* suffix : {".kvlbak", ".kvlbak2", ".kvlbak3", ".kvlbak4"}) {
        if (machine.world.Files().FileExists(path + suffix)) {
          kept.insert(machine.world.ReadText(path + suffix));
        }
      }
      for (const std::string& text : kept) snapshot.files[shown + ".kvlbak*"] += "[" + text + "]";
    }
  }
  DumpKey(machine, kStudioKey, snapshot);
  if (with_count) DumpKey(machine, "\\Software\\KVL Installer", snapshot);
  return snapshot;
}

struct SharedCase {
  const char* name;
  std::vector<Install> installs;  // in the order they are installed
  std::vector<std::size_t> taken_out;
};

std::ostream& operator<<(std::ostream& os, const SharedCase& c) { return os << c.name; }

class SharedEntriesTest : public ::testing::TestWithParam<SharedCase> {};

TEST_P(SharedEntriesTest, EachUninstallLeavesWhatTheOthersInstalledExactly) {
  const SharedCase& c = GetParam();
  Machine machine;
  const Snapshot before = Take(machine, c.installs, true);
  for (const Install& install : c.installs) machine.Run(install);

  std::vector<bool> present(c.installs.size(), true);
  for (const std::size_t out : c.taken_out) {
    const archive::UninstallResult result = machine.TakeOut(c.installs[out]);
    ASSERT_TRUE(result.Done()) << result.record_problem;
    EXPECT_TRUE(result.report.stayed.empty()) << archive::DescribeStayed(result.report);
    present[out] = false;

    // The same machine with only the installations still there.
    Machine expected;
    std::vector<Install> remaining;
    for (std::size_t i = 0; i < c.installs.size(); ++i) {
      if (present[i]) {
        expected.Run(c.installs[i]);
        remaining.push_back(c.installs[i]);
      }
    }
    EXPECT_EQ(Take(machine, c.installs, false), Take(expected, c.installs, false))
        << "after taking out installation " << out;
  }
  EXPECT_EQ(Take(machine, c.installs, true), before);
}

const Install kDelphi{"Grid", "delphi", "2.4.1"};
const Install kBuilder{"Grid", "builder", "2.4.1"};
const Install kOlder{"AcmeGrid", "delphi", "2.4.1"};
const Install kNewer{"AcmeGrid 2.4.2", "delphi", "2.4.2"};
const Install kNewest{"AcmeGrid 2.5", "delphi", "2.5"};

INSTANTIATE_TEST_SUITE_P(
    Sharing, SharedEntriesTest,
    ::testing::Values(
        SharedCase{"DelphiThenBuilderOneFolderDelphiOutFirst", {kDelphi, kBuilder}, {0, 1}},
        SharedCase{"DelphiThenBuilderOneFolderBuilderOutFirst", {kDelphi, kBuilder}, {1, 0}},
        SharedCase{"TwoVersionsTwoFoldersOlderOutFirst", {kOlder, kNewer}, {0, 1}},
        SharedCase{"TwoVersionsTwoFoldersNewerOutFirst", {kOlder, kNewer}, {1, 0}},
        SharedCase{"ThreeVersionsMiddleOutFirst", {kOlder, kNewer, kNewest}, {1, 2, 0}},
        SharedCase{"ThreeVersionsMiddleThenBottom", {kOlder, kNewer, kNewest}, {1, 0, 2}},
        SharedCase{"ThreeVersionsBottomFirst", {kOlder, kNewer, kNewest}, {0, 1, 2}}),
    kvl_test::CaseName());

// The count's own text: one value a shared entry, each holder with the entry
// that undoes it, in the record's escaping.
TEST(SharedEntriesCount, NamesEveryHolderOfAnEntryOldestFirst) {
  Machine machine;
  machine.Run(kDelphi);
  machine.Run(kBuilder);
  platform::Registry& registry = machine.world.Registry();
  const std::string package_name = "package " + platform::LowerAscii(std::string(kStudioKey)) +
                                   "\\known packages\\acmegrid290.bpl";
  const platform::RegistryValue value =
      registry.ReadValue(RootKey::CurrentUser, archive::kSharedEntriesKey, package_name);
  ASSERT_TRUE(value.IsText());
  const std::string dir = machine.Dir(kDelphi);
  EXPECT_EQ(value.text.rfind("KVL shared entry\t1\r\n", 0), 0U) << value.text;
  const std::size_t delphi = value.text.find(dir + "\tdelphi12\tpackage\t");
  const std::size_t builder = value.text.find(dir + "\tbuilder12\tpackage\t");
  EXPECT_NE(delphi, std::string::npos) << value.text;
  EXPECT_NE(builder, std::string::npos) << value.text;
  EXPECT_LT(delphi, builder);

  // C++Builder found the search-path entry in place and holds it too.
  const std::string search_name = "searchpath " + platform::LowerAscii(std::string(kLibraryKey)) +
                                  "\\search path;" + dir + "lib";
  const platform::RegistryValue search =
      registry.ReadValue(RootKey::CurrentUser, archive::kSharedEntriesKey, search_name);
  ASSERT_TRUE(search.IsText());
  EXPECT_NE(search.text.find("\tbuilder12\tsearchpath\t"), std::string::npos) << search.text;

  // A damaged value counts as no holder at all: the entry is undone as the
  // record says, and nothing else breaks.
  registry.WriteString(RootKey::CurrentUser, archive::kSharedEntriesKey, package_name, "junk");
  ASSERT_TRUE(machine.TakeOut(kBuilder).Done());
  ASSERT_TRUE(machine.TakeOut(kDelphi).Done());
  EXPECT_FALSE(registry.KeyExists(RootKey::CurrentUser, archive::kSharedEntriesKey));
}

// An entry of the user's own stays whoever installs beside it.
TEST(SharedEntriesCount, ASearchPathEntryOfTheUsersIsNeverCountedNorTakenOut) {
  Machine machine;
  const std::string entry = machine.Dir(kDelphi) + "lib";
  machine.world.SeedString(RootKey::CurrentUser, kLibraryKey, "Search Path",
                           "$(BDSLIB)\\$(Platform);" + entry);
  machine.Run(kDelphi);
  machine.Run(kBuilder);
  ASSERT_TRUE(machine.TakeOut(kDelphi).Done());
  ASSERT_TRUE(machine.TakeOut(kBuilder).Done());
  EXPECT_EQ(
      machine.world.Registry().ReadValue(RootKey::CurrentUser, kLibraryKey, "Search Path").text,
      "$(BDSLIB)\\$(Platform);" + entry);
}

}  // namespace

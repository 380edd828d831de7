// `kvlpack stage`: the real install engine run against a staging folder whose
// subfolders are the drives and whose registry.reg is the registry, driven as a
// process (native only: it uses the POSIX shell to start the tool).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "archive/data_file.h"
#include "tests/tools/native/kvlpack_process.h"

namespace {

using namespace kvlpack_test;
const std::string kDescription = "KVL Grid Pack 2.1";

// inst.log's lines; every line, the last one too, must end with CR LF.
std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "text after the last CR LF: " << text.substr(start);
      break;
    }
    const std::string line = text.substr(start, end - start);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "a lone CR or LF in " << line;
    lines.push_back(line);
    start = end + 2;
  }
  return lines;
}

// Files and folders under a folder, relative to it, with "/" after a folder.
std::set<std::string> Tree(const fs::path& root) {
  std::set<std::string> tree;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(item.path(), root).generic_string();
    tree.insert(item.is_directory() ? relative + "/" : relative);
  }
  return tree;
}

// registry.reg as key -> its value lines ("name"="data" as written).
std::map<std::string, std::vector<std::string>> RegKeys(const std::string& text) {
  std::map<std::string, std::vector<std::string>> keys;
  std::string key;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      key = line.substr(1, line.size() - 2);
      keys[key];
    } else if (!key.empty()) {
      keys[key].push_back(line);
    }
  }
  return keys;
}

// The value lines of a key; a key that is missing fails the test.
std::vector<std::string> ValuesOf(const std::map<std::string, std::vector<std::string>>& keys,
                                  const std::string& key) {
  const auto found = keys.find(key);
  if (found == keys.end()) {
    ADD_FAILURE() << "registry.reg has no key " << key;
    return {};
  }
  return found->second;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& each : lines) {
    if (each == line) return true;
  }
  return false;
}

const std::string kDelphi5Key = "HKEY_CURRENT_USER\\Software\\Borland\\Delphi\\5.0";
const std::string kSeededSearchPath = "\"Search Path\"=\"$(DELPHI)\\\\Lib\"";
const std::string kSeededPackage =
    "\"$(DELPHI)\\\\Bin\\\\dclstd50.bpl\"=\"Borland Standard Components\"";
// Its name holds the package's file name: the engine's entry takes its place.
const std::string kStalePackage = "\"C:\\\\Old\\\\KvlGrid50.bpl\"=\"KVL Grid Pack 2.0\"";
const std::string kInstalledPackage =
    "\"C:\\\\WINDOWS\\\\SYSTEM\\\\kvlgrid50.bpl\"=\"KVL Grid Pack 2.1\"";
const std::string kExtendedSearchPath =
    "\"Search Path\"=\"$(DELPHI)\\\\Lib;D:\\\\Components\\\\lib\"";

// Delphi 5 as its setup leaves it: a library search path and a package.
const std::string kDelphi5Registry = "Windows Registry Editor Version 5.00\r\n\r\n[" + kDelphi5Key +
                                     "\\Library]\r\n" + kSeededSearchPath + "\r\n\r\n[" +
                                     kDelphi5Key + "\\Known packages]\r\n" + kSeededPackage +
                                     "\r\n" + kStalePackage + "\r\n";

// What a whole Delphi 5 run puts on the staging folder's drives, with the
// sample file each one must equal.
const std::map<std::string, std::string> kDelphi5Files = {
    {"D/Components/readme.txt", "files/readme.txt"},
    {"D/Components/license.rtf", "license.rtf"},
    {"D/Components/help/kvlgrid.hlp", "files/help/KvlGrid.hlp"},
    {"D/Components/help/kvlgrid.cnt", "files/help/KvlGrid.cnt"},
    {"C/WINDOWS/kvlgrid.ini", "files/KvlGrid.ini"},
    {"C/WINDOWS/SYSTEM/kvlgrid32.dll", "files/bin/kvlgrid32.dll"},
    {"C/Program Files/Borland/Delphi5/bin/kvlgridexpert.dll", "files/bin/KvlGridExpert.dll"},
    {"D/Components/source/kvlgrid.pas", "files/source/KvlGrid.pas"},
    {"D/Components/source/kvlgridreg.pas", "files/source/KvlGridReg.pas"},
    {"D/Components/lib/kvlgrid.dcu", "files/lib/d5/KvlGrid.dcu"},
    {"D/Components/source/kvlgrid50.dpk", "files/source/KvlGrid50.dpk"},
    {"C/WINDOWS/SYSTEM/kvlgrid50.bpl", "files/bin/KvlGrid50.bpl"},
    {"D/Components/demo/customers.csv", "files/demo/customers.csv"},
    {"D/Components/demo/griddemo.dpr", "files/demo/delphi/GridDemo.dpr"},
    {"D/Components/demo/mainform.pas", "files/demo/delphi/MainForm.pas"},
    {"D/Components/demo/mainform.dfm", "files/demo/delphi/MainForm.dfm"},
};

// The whole inst.log of that run, in the order of the changes.
const std::vector<std::string> kDelphi5Log = {
    "file,D:\\Components\\readme.txt",
    "file,D:\\Components\\license.rtf",
    "dir,D:\\Components\\help\\",
    "file,D:\\Components\\help\\kvlgrid.hlp",
    "file,D:\\Components\\help\\kvlgrid.cnt",
    "file,C:\\WINDOWS\\kvlgrid.ini",
    "file,C:\\WINDOWS\\SYSTEM\\kvlgrid32.dll",
    "dir,D:\\Components\\lib\\",
    "registry,\\Software\\Borland\\Delphi\\5.0\\Library,$(DELPHI)\\Lib,"
    "$(DELPHI)\\Lib;D:\\Components\\lib,D:\\Components\\lib",
    "dir,C:\\Program Files\\Borland\\Delphi5\\bin\\",
    "file,C:\\Program Files\\Borland\\Delphi5\\bin\\kvlgridexpert.dll",
    "dir,D:\\Components\\source\\",
    "file,D:\\Components\\source\\kvlgrid.pas",
    "file,D:\\Components\\source\\kvlgridreg.pas",
    "file,D:\\Components\\lib\\kvlgrid.dcu",
    "file,D:\\Components\\source\\kvlgrid50.dpk",
    "file,C:\\WINDOWS\\SYSTEM\\kvlgrid50.bpl",
    "dir,D:\\Components\\demo\\",
    "file,D:\\Components\\demo\\customers.csv",
    "file,D:\\Components\\demo\\griddemo.dpr",
    "file,D:\\Components\\demo\\mainform.pas",
    "file,D:\\Components\\demo\\mainform.dfm",
};

// The staging folder before any run: the levels of the install, Windows,
// system and IDE root directories (which exist on a machine before the
// installer runs), the registry and inst.log.
const std::set<std::string> kBareStagingTree = {
    "C/",
    "C/Program Files/",
    "C/Program Files/Borland/",
    "C/Program Files/Borland/Delphi5/",
    "C/WINDOWS/",
    "C/WINDOWS/SYSTEM/",
    "D/",
    "D/Components/",
    "registry.reg",
};

// A log line's path as a path under the staging folder: "D:\a\b" -> "D/a/b".
std::string StagedPath(const std::string& windows_path) {
  std::string path = windows_path.substr(0, 1) + windows_path.substr(2);
  for (char& c : path) c = c == '\\' ? '/' : c;
  return path;
}

// The keys that hold values: a saved registry names every parent key too.
std::map<std::string, std::vector<std::string>> KeysWithValues(
    std::map<std::string, std::vector<std::string>> keys) {
  for (auto it = keys.begin(); it != keys.end();) {
    it = it->second.empty() ? keys.erase(it) : std::next(it);
  }
  return keys;
}

class KvlpackStageTest : public KvlpackProcessTest {
 protected:
  void SetUp() override {
    KvlpackProcessTest::SetUp();
    if (HasFatalFailure()) return;
    stage_ = dir_ / "stage";
    data_ = dir_ / "kvlgrid.dat";
    const Outcome created =
        Run({"create", (kSample / "kvlgrid.manifest").string(), data_.string()});
    ASSERT_EQ(created.status, 0) << created.err;
  }

  void SeedDelphi5() { WriteText(stage_ / "registry.reg", kDelphi5Registry); }

  // Delphi 5 with packages entered, into D:\Components\.
  Outcome StageDelphi5(const fs::path& data, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"stage",
                                     data.string(),
                                     stage_.string(),
                                     "--product",
                                     "delphi",
                                     "--version",
                                     "5",
                                     "--register-packages",
                                     "--package-description",
                                     kDescription,
                                     "--install-dir",
                                     "D:\\Components\\",
                                     "--root-dir",
                                     "C:\\Program Files\\Borland\\Delphi5"};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args);
  }

  std::map<std::string, std::vector<std::string>> Registry() const {
    return RegKeys(ReadText(stage_ / "registry.reg"));
  }

  std::vector<std::string> InstLog() const {
    return CrLfLines(ReadText(stage_ / "D" / "Components" / "inst.log"));
  }

  fs::path stage_;
  fs::path data_;
};

TEST_F(KvlpackStageTest, StageForDelphi5InstallsLogsAndUpdatesTheRegistry) {
  SeedDelphi5();
  const Outcome staged = StageDelphi5(data_);
  ASSERT_EQ(staged.status, 0) << staged.err << staged.out;
  EXPECT_NE(staged.out.find("installed: 22 log lines"), std::string::npos) << staged.out;

  for (const auto& [staged_path, source] : kDelphi5Files) {
    ASSERT_TRUE(fs::is_regular_file(stage_ / staged_path)) << staged_path;
    EXPECT_EQ(ReadBytes(stage_ / staged_path), ReadBytes(kSample / source)) << staged_path;
  }
  // Nothing else: no file of another IDE, no search-path file, no kept copy;
  // the install record for an uninstall lies beside inst.log.
  std::set<std::string> expected_tree = kBareStagingTree;
  expected_tree.insert("D/Components/inst.log");
  expected_tree.insert("D/Components/inst.rec");
  for (const auto& [staged_path, source] : kDelphi5Files) expected_tree.insert(staged_path);
  for (const char* made : {"D/Components/help/", "D/Components/lib/", "D/Components/source/",
                           "D/Components/demo/", "C/Program Files/Borland/Delphi5/bin/"}) {
    expected_tree.insert(made);
  }
  EXPECT_EQ(Tree(stage_), expected_tree);

  const std::vector<std::string> log = InstLog();
  EXPECT_EQ(log, kDelphi5Log);
  // Whatever the exact lines, a file in a directory the run made comes after
  // that directory's "dir," line.
  std::set<std::string> logged_dirs;
  for (const std::string& line : log) {
    if (line.rfind("dir,", 0) == 0) logged_dirs.insert(line.substr(4));
    if (line.rfind("file,", 0) != 0) continue;
    const std::string path = line.substr(5);
    const std::string dir = path.substr(0, path.rfind('\\') + 1);
    if (kBareStagingTree.count(StagedPath(dir)) == 0) {
      EXPECT_EQ(logged_dirs.count(dir), 1u) << line << " comes before its dir, line";
    }
  }

  const auto keys = Registry();
  const std::vector<std::string> packages = ValuesOf(keys, kDelphi5Key + "\\Known packages");
  EXPECT_TRUE(Contains(packages, kSeededPackage)) << "the other package must stay";
  EXPECT_TRUE(Contains(packages, kInstalledPackage));
  EXPECT_FALSE(Contains(packages, kStalePackage)) << "the former entry for KvlGrid50.bpl stays";
  EXPECT_EQ(packages.size(), 2u);
  EXPECT_EQ(ValuesOf(keys, kDelphi5Key + "\\Library"),
            std::vector<std::string>{kExtendedSearchPath});
}

TEST_F(KvlpackStageTest, ASecondRunReplacesTheFilesAndFindsTheSearchPathExtended) {
  SeedDelphi5();
  ASSERT_EQ(StageDelphi5(data_).status, 0);
  const std::string registry_after_first = ReadText(stage_ / "registry.reg");
  const std::set<std::string> tree_after_first = Tree(stage_);

  const Outcome again = StageDelphi5(data_);
  ASSERT_EQ(again.status, 0) << again.err;
  // Every directory exists now and the directory is in the search path: only
  // the "file," lines are left, and no second ";D:\Components\lib".
  std::vector<std::string> files_only;
  for (const std::string& line : kDelphi5Log) {
    if (line.rfind("file,", 0) == 0) files_only.push_back(line);
  }
  EXPECT_EQ(InstLog(), files_only);
  // The IDE's keys as after the first run; only the digest of the new record
  // differs, and the count notes the new stamps of the files written again.
  const auto without_digest = [](std::string text) {
    const std::size_t at = text.find("\"d:\\\\components\\\\\"=\"");
    if (at != std::string::npos) text.erase(at, text.find("\r\n", at) - at);
    return CountByNames(text);
  };
  EXPECT_EQ(without_digest(ReadText(stage_ / "registry.reg")),
            without_digest(registry_after_first));
  // The copies kept of the replaced files are gone after a run that succeeded.
  EXPECT_EQ(Tree(stage_), tree_after_first);
}

TEST_F(KvlpackStageTest, ACancelRemovesWhatWasInstalledAndKeepsTheUsersFile) {
  struct Case {
    const char* cancel_after;  // installed entries before the user cancels
    std::size_t log_lines;     // the leading lines of the whole run's log
  };
  // 17 is the last installed entry: no file follows, the run still counts as cancelled.
  for (const Case& c : {Case{"1", 1}, Case{"3", 4}, Case{"7", 9}, Case{"17", kDelphi5Log.size()}}) {
    SCOPED_TRACE(std::string("--cancel-after ") + c.cancel_after);
    fs::remove_all(stage_);
    SeedDelphi5();
    const std::string users_readme = "the user's own notes, not the vendor's readme\r\n";
    WriteText(stage_ / "D" / "Components" / "readme.txt", users_readme);

    const Outcome staged = StageDelphi5(data_, {"--cancel-after", c.cancel_after});
    ASSERT_EQ(staged.status, 0) << staged.err;
    EXPECT_NE(staged.out.find("cancelled: " + std::to_string(c.log_lines) + " log lines"),
              std::string::npos)
        << staged.out;

    // inst.log lists the changes that were undone.
    EXPECT_EQ(InstLog(),
              std::vector<std::string>(kDelphi5Log.begin(), kDelphi5Log.begin() + c.log_lines));
    std::set<std::string> expected_tree = kBareStagingTree;
    expected_tree.insert("D/Components/inst.log");
    expected_tree.insert("D/Components/readme.txt");
    EXPECT_EQ(Tree(stage_), expected_tree);
    EXPECT_EQ(ReadText(stage_ / "D" / "Components" / "readme.txt"), users_readme);

    // The registry changes are undone too: the IDE names no removed file.
    EXPECT_EQ(KeysWithValues(Registry()), KeysWithValues(RegKeys(kDelphi5Registry)));
  }
}

// The offset of the entry block of listing line `line_number` (from 1).
std::size_t EntryOffset(const Bytes& data, std::size_t line_number) {
  archive::DataFileReader reader(data);
  const std::vector<std::string> listing = reader.ReadListing();
  for (std::size_t i = 0; i + 1 < line_number; ++i) {
    reader.NextEntry(archive::EntrySize(listing[i], i + 1), i + 1);
  }
  return reader.Position();
}

TEST_F(KvlpackStageTest, AFailedRunUndoesItsFilesRestoresTheUsersAndSavesNoLog) {
  const Bytes sound = ReadBytes(data_);
  // Line 21 (D:\Components\demo\mainform.dfm) is the last entry Delphi 5 installs.
  Bytes bad_table = sound;
  const std::size_t dfm = EntryOffset(sound, 21);
  for (std::size_t i = dfm + 4; i < dfm + 8; ++i) bad_table[i] = 0xff;
  struct Case {
    const char* name;
    Bytes data;
    bool inst_log_is_a_folder;  // inst.log cannot be saved
    const char* cause;          // the underlying failure, for the vendor
  };
  const std::vector<Case> cases = {
      // The last block (a Delphi 12 line) runs past the end: everything is installed first.
      {"truncated", Bytes(sound.begin(), sound.end() - 10), false,
       "listing line 39: entry block of"},
      {"bad code table in line 21", bad_table, false, "listing line 21: bad "},
      {"inst.log cannot be written", sound, true, "D:\\Components\\inst.log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(stage_);
    SeedDelphi5();
    const std::string users_readme = "my readme\n";
    const Bytes users_dll = {'M', 'Z', 0, 1, 2, 0xfe, 0xff, '\r', '\n', 0};
    WriteText(stage_ / "D" / "Components" / "readme.txt", users_readme);
    WriteBytes(stage_ / "C" / "WINDOWS" / "SYSTEM" / "kvlgrid32.dll", users_dll);
    if (c.inst_log_is_a_folder) fs::create_directories(stage_ / "D" / "Components" / "inst.log");
    const fs::path data = dir_ / "damaged.dat";
    WriteBytes(data, c.data);

    const Outcome staged = StageDelphi5(data);
    EXPECT_NE(staged.status, 0);
    EXPECT_NE(staged.err.find("Archive file UnPack error."), std::string::npos) << staged.err;
    const std::size_t cause = staged.err.find("cause: ");
    ASSERT_NE(cause, std::string::npos) << staged.err;
    EXPECT_NE(staged.err.find(c.cause, cause), std::string::npos) << staged.err;

    std::set<std::string> expected_tree = kBareStagingTree;
    expected_tree.insert("D/Components/readme.txt");
    expected_tree.insert("C/WINDOWS/SYSTEM/kvlgrid32.dll");
    if (c.inst_log_is_a_folder) expected_tree.insert("D/Components/inst.log/");
    EXPECT_EQ(Tree(stage_), expected_tree) << "no inst.log, no installed file, no kept copy";
    EXPECT_EQ(ReadText(stage_ / "D" / "Components" / "readme.txt"), users_readme);
    EXPECT_EQ(ReadBytes(stage_ / "C" / "WINDOWS" / "SYSTEM" / "kvlgrid32.dll"), users_dll);

    // Every case fails after the package line (16) and the search-path line:
    // both are undone, so the IDE names no removed file.
    EXPECT_EQ(KeysWithValues(Registry()), KeysWithValues(RegKeys(kDelphi5Registry)));
  }
}

// The destinations `kvlpack plan` says an installation writes, in order.
std::vector<std::string> PlannedFiles(const std::string& plan) {
  std::vector<std::string> files;
  std::istringstream in(plan);
  const std::string install = ": install   ";
  for (std::string line; std::getline(in, line);) {
    const std::size_t at = line.find(install);
    if (at == std::string::npos) continue;
    std::string rest = line.substr(at + install.size());
    rest = rest.substr(rest.find(' '));
    rest = rest.substr(rest.find_first_not_of(' '));
    if (rest.find("  (search path)") != std::string::npos) continue;
    const std::size_t package = rest.find("  (package)");
    if (package != std::string::npos) rest.erase(package);
    files.push_back(rest);
  }
  return files;
}

TEST_F(KvlpackStageTest, StageInstallsTheGroupsOfTheChosenIdeOnly) {
  struct Case {
    const char* product;
    const char* version;
    std::string library_key;  // under HKEY_CURRENT_USER\Software\Borland
    std::string search_path_name;
    std::map<std::string, std::string> files;  // staged path -> sample file
    std::vector<std::string> absent;
    std::string package_key;  // empty: no package for this IDE
  };
  const std::vector<Case> cases = {
      {"builder",
       "5",
       "C++Builder\\5.0\\Library",
       "Search Path",
       {{"D/Components/lib/kvlgrid.obj", "files/lib/cb5/KvlGrid.obj"},
        {"D/Components/include/kvlgrid.hpp", "files/include/KvlGrid.hpp"},
        {"C/WINDOWS/SYSTEM/kvlgridc50.bpl", "files/bin/KvlGridC50.bpl"},
        {"D/Components/demo/griddemo.bpr", "files/demo/builder/GridDemo.bpr"},
        {"C/IDE/bin/kvlgridexpert.dll", "files/bin/KvlGridExpert.dll"}},
       {"D/Components/lib/kvlgrid.dcu", "D/Components/demo/griddemo.dpr",
        "C/WINDOWS/SYSTEM/kvlgrid50.bpl", "D/Components/source/kvlgridreg.pas"},
       "C++Builder\\5.0\\Known packages"},
      {"delphi",
       "3",
       "Delphi\\3.0\\Library",
       "SearchPath",
       {{"D/Components/lib/kvlgrid.dcu", "files/lib/d3/KvlGrid.dcu"},
        {"D/Components/source/kvlgridreg.pas", "files/source/KvlGridReg.pas"},
        {"D/Components/demo/griddemo.dpr", "files/demo/delphi/GridDemo.dpr"},
        {"C/IDE/bin/kvlgridexpert.dll", "files/bin/KvlGridExpert.dll"}},
       {"D/Components/demo/mainform.dfm", "D/Components/source/kvlgrid50.dpk",
        "C/WINDOWS/SYSTEM/kvlgrid50.bpl", "D/Components/lib/kvlgrid.obj",
        "D/Components/include/kvlgrid.hpp"},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.product) + " " + c.version);
    fs::remove_all(stage_);
    const std::string library = "HKEY_CURRENT_USER\\Software\\Borland\\" + c.library_key;
    WriteText(stage_ / "registry.reg", "Windows Registry Editor Version 5.00\r\n\r\n[" + library +
                                           "]\r\n\"" + c.search_path_name + "\"=\"C:\\\\X\"\r\n");
    const std::vector<std::string> where = {"--install-dir", "D:\\Components", "--root-dir",
                                            "C:\\IDE"};
    std::vector<std::string> args = {
        "stage",   data_.string(), stage_.string(), "--product",
        c.product, "--version",    c.version,       "--register-packages"};
    args.insert(args.end(), where.begin(), where.end());
    const Outcome staged = Run(args);
    ASSERT_EQ(staged.status, 0) << staged.err;
    std::vector<std::string> plan_args = {"plan",    data_.string(), "--product",
                                          c.product, "--version",    c.version};
    plan_args.insert(plan_args.end(), where.begin(), where.end());
    const Outcome plan = Run(plan_args);
    ASSERT_EQ(plan.status, 0) << plan.err;

    std::vector<std::string> logged_files;
    for (const std::string& line : InstLog()) {
      if (line.rfind("file,", 0) == 0) logged_files.push_back(line.substr(5));
    }
    EXPECT_EQ(logged_files, PlannedFiles(plan.out));
    for (const std::string& file : logged_files) {
      EXPECT_TRUE(fs::is_regular_file(stage_ / StagedPath(file))) << file;
    }
    for (const auto& [staged_path, source] : c.files) {
      EXPECT_EQ(ReadBytes(stage_ / staged_path), ReadBytes(kSample / source)) << staged_path;
    }
    for (const std::string& absent : c.absent) {
      EXPECT_FALSE(fs::exists(stage_ / absent)) << absent;
    }

    const auto keys = Registry();
    EXPECT_EQ(ValuesOf(keys, library),
              std::vector<std::string>{"\"" + c.search_path_name +
                                       "\"=\"C:\\\\X;D:\\\\Components\\\\lib\""});
    if (!c.package_key.empty()) {
      EXPECT_EQ(ValuesOf(keys, "HKEY_CURRENT_USER\\Software\\Borland\\" + c.package_key),
                std::vector<std::string>{"\"C:\\\\WINDOWS\\\\SYSTEM\\\\kvlgridc50.bpl\"=\"KVL\""});
    } else {
      for (const auto& [key, values] : keys) {
        EXPECT_EQ(key.find("Known packages"), std::string::npos) << key;
      }
    }
  }
}

TEST_F(KvlpackStageTest, StageRefusesBadArgumentsAndAnUnreadableRegistry) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"stage", data_.string()},
           {"stage", data_.string(), stage_.string(), "--version", "5"},
           {"stage", data_.string(), stage_.string(), "--product", "delphi", "--version", "5",
            "--cancel-after", "0"},
       }) {
    const Outcome refused = Run(args);
    EXPECT_EQ(refused.status, 2) << args.back();
    EXPECT_FALSE(fs::exists(stage_ / "D")) << args.back();
  }

  const std::string unreadable = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_NOWHERE]\r\n";
  WriteText(stage_ / "registry.reg", unreadable);
  const Outcome bad_registry = StageDelphi5(data_);
  EXPECT_EQ(ReadText(stage_ / "registry.reg"), unreadable) << "the user's file is not replaced";
  EXPECT_NE(bad_registry.status, 0);
  EXPECT_NE(bad_registry.err.find("registry.reg"), std::string::npos) << bad_registry.err;
  EXPECT_FALSE(fs::exists(stage_ / "D" / "Components" / "readme.txt"))
      << "nothing is installed against a registry that could not be read";
}

}  // namespace

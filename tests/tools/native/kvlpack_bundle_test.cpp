// kvlpack bundle: the installer's folder, laid out and checked, run as a
// process (native only: it uses the POSIX shell to start the tool).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/common/case_names.h"
#include "tests/tools/native/kvlpack_process.h"

namespace {

using namespace kvlpack_test;

// The head of a Windows program: "MZ", the offset of the PE head at 0x3c,
// "PE\0\0" and the machine type; the tool reads no further.
Bytes ProgramHead(std::uint16_t machine) {
  Bytes bytes(0x100, 0);
  bytes[0] = 'M';
  bytes[1] = 'Z';
  bytes[0x3c] = 0x80;
  bytes[0x80] = 'P';
  bytes[0x81] = 'E';
  bytes[0x84] = static_cast<std::uint8_t>(machine & 0xff);
  bytes[0x85] = static_cast<std::uint8_t>(machine >> 8);
  return bytes;
}
constexpr std::uint16_t kI386 = 0x14c;
constexpr std::uint16_t kAmd64 = 0x8664;

// Every file of a folder (not below it) with its contents.
std::map<std::string, Bytes> Folder(const fs::path& root) {
  std::map<std::string, Bytes> files;
  for (const auto& item : fs::directory_iterator(root))
    files[item.path().filename().string()] = ReadBytes(item.path());
  return files;
}

class KvlpackBundleTest : public KvlpackProcessTest {
 protected:
  void SetUp() override {
    KvlpackProcessTest::SetUp();
    program_ = dir_ / "build" / "kvlsetup.exe";
    WriteBytes(program_, ProgramHead(kI386));
    out_ = dir_ / "Setup";
  }

  // The sample's files and settings, with `extra` arguments after them.
  std::vector<std::string> SampleArgs(const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> args = {"bundle",
                                     (kSample / "kvlgrid.manifest").string(),
                                     out_.string(),
                                     "--title",
                                     "KVL Grid Pack 2.1",
                                     "--licence",
                                     (kSample / "license.rtf").string(),
                                     "--program",
                                     program_.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  // The folder is assembled in a temporary twin that never stays behind.
  void ExpectNoTemporaryFolder() const {
    for (const auto& item : fs::recursive_directory_iterator(dir_))
      EXPECT_EQ(item.path().string().find(".kvlpack-tmp"), std::string::npos) << item.path();
  }
  // Nothing of a failed bundle may stay behind.
  void ExpectNothingWritten() const {
    EXPECT_FALSE(fs::exists(out_)) << out_;
    ExpectNoTemporaryFolder();
  }

  fs::path program_;
  fs::path out_;
};

TEST_F(KvlpackBundleTest, LaysOutTheFolderThatTheInstallerReads) {
  const Outcome bundled =
      Run(SampleArgs({"--info", (kSample / "info.rtf").string(), "--install-path",
                      "Program Files\\KVL", "--install-dir", "GridPack"}));
  ASSERT_EQ(bundled.status, 0) << bundled.err;

  const std::map<std::string, Bytes> folder = Folder(out_);
  std::vector<std::string> names;
  for (const auto& [name, bytes] : folder) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"info.rtf", "kvlgrid.dat", "kvlsetup.exe",
                                             "kvlsetup.ini", "license.rtf"}));
  EXPECT_EQ(folder.at("kvlsetup.exe"), ReadBytes(program_));
  EXPECT_EQ(folder.at("license.rtf"), ReadBytes(kSample / "license.rtf"));
  EXPECT_EQ(folder.at("info.rtf"), ReadBytes(kSample / "info.rtf"));
  const Bytes& ini = folder.at("kvlsetup.ini");
  EXPECT_EQ(std::string(ini.begin(), ini.end()),
            "[Settings]\r\nArchiveFile=kvlgrid.dat\r\nInfoFile=info.rtf\r\n"
            "LicenseFile=license.rtf\r\nInstallPath=Program Files\\KVL\r\n"
            "InstallDir=GridPack\r\nTitle=KVL Grid Pack 2.1\r\n");

  // The data file is the one `create` makes, and sound.
  const fs::path created = dir_ / "created.dat";
  ASSERT_EQ(Run({"create", (kSample / "kvlgrid.manifest").string(), created.string()}).status, 0);
  EXPECT_EQ(folder.at("kvlgrid.dat"), ReadBytes(created));
  const Outcome verified = Run({"verify", (out_ / "kvlgrid.dat").string()});
  EXPECT_EQ(verified.status, 0) << verified.err;
  ExpectNoTemporaryFolder();
}

TEST_F(KvlpackBundleTest, BestPacksTheDataFileAsCreateBestDoes) {
  const Outcome bundled = Run(SampleArgs({"--best"}));
  ASSERT_EQ(bundled.status, 0) << bundled.err;
  const fs::path created = dir_ / "created.dat";
  const std::string manifest = (kSample / "kvlgrid.manifest").string();
  ASSERT_EQ(Run({"create", manifest, created.string(), "--best"}).status, 0);
  EXPECT_EQ(ReadBytes(out_ / "kvlgrid.dat"), ReadBytes(created));
  const fs::path fast = dir_ / "fast.dat";
  ASSERT_EQ(Run({"create", manifest, fast.string()}).status, 0);
  EXPECT_LT(fs::file_size(created), fs::file_size(fast));
}

TEST_F(KvlpackBundleTest, WithoutOptionsTheSettingsStillHaveEveryKey) {
  fs::create_directories(out_);  // an empty folder is taken
  const Outcome bundled = Run(SampleArgs());
  ASSERT_EQ(bundled.status, 0) << bundled.err;
  const std::map<std::string, Bytes> folder = Folder(out_);
  EXPECT_EQ(folder.count("info.rtf"), 0u);
  const Bytes& ini = folder.at("kvlsetup.ini");
  EXPECT_EQ(std::string(ini.begin(), ini.end()),
            "[Settings]\r\nArchiveFile=kvlgrid.dat\r\nInfoFile=\r\n"
            "LicenseFile=license.rtf\r\nInstallPath=Program Files\r\n"
            "InstallDir=kvlgrid\r\nTitle=KVL Grid Pack 2.1\r\n");
}

// Each wrong input: files written in the test's folder first, arguments added
// to the sample's or put in place of one of them (an argument that names one
// of the files is given its path), the program's machine type, and what the
// message must say. None may leave a folder behind.
struct Refusal {
  const char* name;
  std::map<std::string, std::string> files;
  std::vector<std::string> extra;
  std::map<std::string, std::string> replace;
  std::uint16_t machine;
  int status;
  std::vector<const char*> message;
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class KvlpackBundleRefusalTest : public KvlpackBundleTest,
                                 public ::testing::WithParamInterface<Refusal> {};

TEST_P(KvlpackBundleRefusalTest, NamesTheFileAndWhatIsWrongAndWritesNothing) {
  const Refusal& refusal = GetParam();
  for (const auto& [name, text] : refusal.files) WriteText(dir_ / name, text);
  WriteBytes(program_, ProgramHead(refusal.machine));
  std::vector<std::string> args = SampleArgs(refusal.extra);
  for (std::string& arg : args) {
    const auto replaced = refusal.replace.find(arg);
    if (replaced != refusal.replace.end()) arg = replaced->second;
    if (refusal.files.count(arg)) arg = (dir_ / arg).string();
  }
  const Outcome outcome = Run(args);
  EXPECT_EQ(outcome.status, refusal.status) << outcome.err;
  for (const char* part : refusal.message)
    EXPECT_NE(outcome.err.find(part), std::string::npos) << outcome.err;
  ExpectNothingWritten();
}

const std::string kLicence = (kSample / "license.rtf").string();
const std::string kManifest = (kSample / "kvlgrid.manifest").string();

INSTANTIATE_TEST_SUITE_P(
    Inputs, KvlpackBundleRefusalTest,
    ::testing::Values(
        Refusal{"LicenceInPlainText",
                {{"licence.txt", "You may use this library.\n"}},
                {},
                {{kLicence, "licence.txt"}},
                kI386,
                1,
                {"licence.txt", "is not rich text"}},
        Refusal{"InfoWithAGroupNeverClosed",
                {{"info.rtf", "{\\rtf1\\ansi {\\b New in 2.1\\par}\n"}},
                {"--info", "info.rtf"},
                {},
                kI386,
                1,
                {"info.rtf", "never closed"}},
        Refusal{"LicenceEndingBeforeTheFileDoes",
                {{"licence.rtf", "{\\rtf1 Terms.}{\\rtf1 More terms.}"}},
                {},
                {{kLicence, "licence.rtf"}},
                kI386,
                1,
                {"licence.rtf", "before the end of the file"}},
        Refusal{"LicenceMissing",
                {},
                {},
                {{kLicence, "/nonexistent/licence.rtf"}},
                kI386,
                1,
                {"/nonexistent/licence.rtf", "cannot open"}},
        Refusal{"ProgramFor64BitWindows",
                {},
                {},
                {},
                kAmd64,
                1,
                {"kvlsetup.exe", "is not a 32-bit Windows program"}},
        Refusal{"ProgramThatIsNoWindowsProgram",
                {{"setup.sh", "#!/bin/sh\necho hello\n"}},
                {"--program", "setup.sh"},
                {},
                kI386,
                1,
                {"setup.sh", "is not a Windows program"}},
        Refusal{"InstallDirOfTwoLevels",
                {},
                {"--install-dir", "KVL\\GridPack"},
                {},
                kI386,
                1,
                {"--install-dir", "one folder's name"}},
        Refusal{"InstallPathLeavingTheDrive",
                {},
                {"--install-path", "Program Files\\..\\.."},
                {},
                kI386,
                1,
                {"--install-path", "parent folder"}},
        Refusal{"InstallPathWithADriveColon",
                {},
                {"--install-path", "D:\\Tools"},
                {},
                kI386,
                1,
                {"--install-path", "does not allow"}},
        Refusal{
            "EmptyTitle", {}, {}, {{"KVL Grid Pack 2.1", ""}}, kI386, 1, {"--title", "is empty"}},
        Refusal{"ManifestWithAMissingSource",
                {{"lib.manifest", "[common_files]\\[installpath]\\a.txt = missing.txt\n"}},
                {},
                {{kManifest, "lib.manifest"}},
                kI386,
                1,
                {"lib.manifest:1", "source file", "missing.txt"}},
        Refusal{"LicenceNamedLikeTheSettings",
                {{"kvlsetup.ini", "{\\rtf1 Terms.}"}},
                {},
                {{kLicence, "kvlsetup.ini"}},
                kI386,
                1,
                {"kvlsetup.ini", "the installer's own"}},
        Refusal{"NoLicence", {}, {}, {{"--licence", "--info"}}, kI386, 2, {"usage:"}}),
    kvl_test::CaseName());

TEST_F(KvlpackBundleTest, AFolderThatHoldsFilesIsLeftAsItWas) {
  WriteText(out_ / "old.txt", "an earlier release");
  const Outcome outcome = Run(SampleArgs());
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.err.find("exists and is not empty"), std::string::npos) << outcome.err;
  const std::map<std::string, Bytes> folder = Folder(out_);
  ASSERT_EQ(folder.size(), 1u);
  EXPECT_EQ(folder.begin()->first, "old.txt");
}

// Without --program, bundle takes kvlsetup.exe from where a vendor's layout
// puts it, seen from the running kvlpack (a copy of the tool placed in the case's layout).
struct ProgramLayout {
  const char* name;
  const char* tool;     // kvlpack's place, relative to the case's folder
  const char* program;  // kvlsetup.exe's place; empty: nowhere
  friend void PrintTo(const ProgramLayout& c, std::ostream* out) {
    *out << c.name << ": kvlpack as " << c.tool << ", kvlsetup.exe as "
         << (*c.program ? c.program : "(none)");
  }
};

class KvlpackProgramFinderTest : public KvlpackBundleTest,
                                 public ::testing::WithParamInterface<ProgramLayout> {};

TEST_P(KvlpackProgramFinderTest, FindsTheProgramOrSaysToPassIt) {
  const ProgramLayout& layout = GetParam();
  const fs::path tool = dir_ / "layout" / layout.tool;
  fs::create_directories(tool.parent_path());
  std::error_code linked;
  fs::create_hard_link(kKvlpack, tool, linked);
  if (linked) fs::copy_file(kKvlpack, tool);
  Bytes program = ProgramHead(kI386);
  program.push_back(0x5a);  // told apart from the fixture's program
  if (*layout.program) WriteBytes(dir_ / "layout" / layout.program, program);

  std::vector<std::string> args = SampleArgs();
  args.resize(args.size() - 2);  // no --program
  const Outcome outcome = RunProgram(tool.string(), args);

  if (*layout.program) {
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(ReadBytes(out_ / "kvlsetup.exe"), program);
  } else {
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("kvlsetup.exe was not found"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("--program FILE"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find((dir_ / "layout" / "bin" / "kvlsetup.exe").string()),
              std::string::npos)
        << outcome.err;
    ExpectNothingWritten();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, KvlpackProgramFinderTest,
    ::testing::Values(ProgramLayout{"BesideTheTool", "bin/kvlpack", "bin/kvlsetup.exe"},
                      ProgramLayout{"InstalledLayout", "bin/kvlpack", "share/kvl/kvlsetup.exe"},
                      ProgramLayout{"NativeBuildTree", "build/native/tools/kvlpack",
                                    "build/windows/app/kvlsetup.exe"},
                      ProgramLayout{"WindowsBuildTree", "build/windows/tools/kvlpack",
                                    "build/windows/app/kvlsetup.exe"},
                      ProgramLayout{"Nowhere", "bin/kvlpack", ""}),
    kvl_test::CaseName());

}  // namespace

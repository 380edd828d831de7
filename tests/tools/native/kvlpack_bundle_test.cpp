// kvlpack bundle: the installer's folder, laid out and checked, run as a
// process (native only: it uses the POSIX shell to start the tool).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "archive/pe_file.h"
#include "archive/program_role.h"
#include "archive/setup_file.h"
#include "archive/version_info.h"
#include "tests/common/case_names.h"
#include "tests/tools/native/kvlpack_process.h"

namespace {

using namespace kvlpack_test;

// The head of a Windows program: "MZ", the offset of the PE head at 0x3c,
// "PE\0\0" and the machine type; the tool reads no further.
Bytes ProgramHead(std::uint16_t machine) {
  // The buffer starts as zeros, so only the bytes that differ need setting. That leaves the two
  // bytes after "PE" as its zeros and the upper bytes of the offset at 0x3c as zero too.
  Bytes bytes(0x100, 0);
  bytes[0] = 'M';
  bytes[1] = 'Z';
  // The offset is a little-endian 32-bit field; 0x80 fits in its lowest byte. The signature below
  // must start at this same place, and the machine type four bytes after it.
  bytes[0x3c] = 0x80;
  bytes[0x80] = 'P';
  bytes[0x81] = 'E';
  // The low byte goes first: 0x8664 is stored as 0x64 at 0x84 and 0x86 at 0x85.
  bytes[0x84] = static_cast<std::uint8_t>(machine & 0xff);
  bytes[0x85] = static_cast<std::uint8_t>(machine >> 8);
  return bytes;
}
// The PE format's machine types for 32-bit x86 and for x64. The tests use the first for a program
// that bundle accepts, the second for one it must refuse.
constexpr std::uint16_t kI386 = 0x14c;
constexpr std::uint16_t kAmd64 = 0x8664;

// Every file of a folder (not below it) with its contents.
std::map<std::string, Bytes> Folder(const fs::path& root) {
  // A directory iterator gives names in no fixed order. The map sorts them, so tests can compare
  // the list of names with a literal one.
  std::map<std::string, Bytes> files;
  for (const auto& item : fs::directory_iterator(root))
    files[item.path().filename().string()] = ReadBytes(item.path());
  return files;
}

class KvlpackBundleTest : public KvlpackProcessTest {
 protected:
  // The base class owns dir_, so its SetUp runs before any path is built from it.
  void SetUp() override {
    KvlpackProcessTest::SetUp();
    program_ = dir_ / "build" / "kvlsetup.exe";
    WriteBytes(program_, ProgramHead(kI386));
    // Only the path is set; the folder is not created. Tests make it themselves where they need it
    // empty or filled, and ExpectNothingWritten relies on it being absent otherwise.
    out_ = dir_ / "Setup";
  }

  // The sample's files and settings, with `extra` arguments after them.
  std::vector<std::string> SampleArgs(const std::vector<std::string>& extra = {}) const {
    // Keep --program and its value last among the nine: the program finder test removes them by
    // cutting two arguments off the end. The refusal cases replace arguments by their exact text,
    // so a changed title or path here must be changed in their table too.
    std::vector<std::string> args = {"bundle",
                                     (kSample / "kvlgrid.manifest").string(),
                                     out_.string(),
                                     "--title",
                                     "KVL Grid Pack 2.1",
                                     "--licence",
                                     (kSample / "license.rtf").string(),
                                     "--program",
                                     program_.string()};
    // Because these come last, an option may appear twice. The refusal case that adds "--program
    // setup.sh" expects its message to name setup.sh, so the later value must be the one that
    // counts.
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  // The folder is assembled in a temporary twin that never stays behind.
  void ExpectNoTemporaryFolder() const {
    // The search covers the case's whole folder and looks at full paths, so a scratch folder is
    // found wherever it was put beside or below the output.
    for (const auto& item : fs::recursive_directory_iterator(dir_))
      EXPECT_EQ(item.path().string().find(".kvlpack-tmp"), std::string::npos) << item.path();
  }
  // Nothing of a failed bundle may stay behind.
  void ExpectNothingWritten() const {
    // Even an empty output folder counts as something left behind.
    EXPECT_FALSE(fs::exists(out_)) << out_;
    ExpectNoTemporaryFolder();
  }

  fs::path program_;
  fs::path out_;
};

TEST_F(KvlpackBundleTest, LaysOutTheFolderThatTheInstallerReads) {
  // Every optional setting of the folder layout is given here, so each shows up in the settings
  // file with a value other than its default; the test without options checks the defaults.
  const Outcome bundled =
      Run(SampleArgs({"--info", (kSample / "info.rtf").string(), "--install-path",
                      "Program Files\\KVL", "--install-dir", "GridPack"}));
  ASSERT_EQ(bundled.status, 0) << bundled.err;

  const std::map<std::string, Bytes> folder = Folder(out_);
  std::vector<std::string> names;
  for (const auto& [name, bytes] : folder) names.push_back(name);
  // The whole list is compared, so a surplus file fails the test just as a missing one does. The
  // order is the map's, not the order in which the tool wrote them.
  EXPECT_EQ(names, (std::vector<std::string>{"info.rtf", "kvlgrid.dat", "kvlsetup.exe",
                                             "kvlsetup.ini", "license.rtf"}));
  EXPECT_EQ(folder.at("kvlsetup.exe"), ReadBytes(program_));
  EXPECT_EQ(folder.at("license.rtf"), ReadBytes(kSample / "license.rtf"));
  EXPECT_EQ(folder.at("info.rtf"), ReadBytes(kSample / "info.rtf"));
  const Bytes& ini = folder.at("kvlsetup.ini");
  // The text is compared as a whole, which holds the tool to the section name, the order of the
  // keys and the CRLF line ends as well as to the values.
  EXPECT_EQ(std::string(ini.begin(), ini.end()),
            "[Settings]\r\nArchiveFile=kvlgrid.dat\r\nInfoFile=info.rtf\r\n"
            "LicenseFile=license.rtf\r\nInstallPath=Program Files\\KVL\r\n"
            "InstallDir=GridPack\r\nTitle=KVL Grid Pack 2.1\r\n");

  // The data file is the one `create` makes, and sound.
  const fs::path created = dir_ / "created.dat";
  ASSERT_EQ(Run({"create", (kSample / "kvlgrid.manifest").string(), created.string()}).status, 0);
  // Comparing bytes works only while packing the same manifest twice gives the same file. Anything
  // that varies from run to run, such as the time of packing, would break this test.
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
  // This shows that bundle hands --best on to the packing. It would also hold if both commands
  // ignored the option, which is why a third file is packed without it below.
  EXPECT_EQ(ReadBytes(out_ / "kvlgrid.dat"), ReadBytes(created));
  const fs::path fast = dir_ / "fast.dat";
  ASSERT_EQ(Run({"create", manifest, fast.string()}).status, 0);
  // Strictly smaller: the sample must be large and regular enough for the better packing to gain
  // at least one byte.
  EXPECT_LT(fs::file_size(created), fs::file_size(fast));
}

TEST_F(KvlpackBundleTest, WithoutOptionsTheSettingsStillHaveEveryKey) {
  fs::create_directories(out_);  // an empty folder is taken
  const Outcome bundled = Run(SampleArgs());
  ASSERT_EQ(bundled.status, 0) << bundled.err;
  const std::map<std::string, Bytes> folder = Folder(out_);
  EXPECT_EQ(folder.count("info.rtf"), 0u);
  const Bytes& ini = folder.at("kvlsetup.ini");
  // InfoFile keeps its line with an empty value when no --info is given. The install path falls
  // back to "Program Files", and InstallDir to "kvlgrid", which is the manifest's file name
  // without its extension.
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
  // One row of the table. The name also labels the case in the test output, so it must be unique
  // and made of letters and digits.
  const char* name;
  // Maps a path relative to the case's folder to the text of the file; the path may hold a
  // subfolder, as "info/licence.rtf" does.
  std::map<std::string, std::string> files;
  std::vector<std::string> extra;
  // Maps a whole argument, option or value, to the one that takes its place. A key that matches no
  // argument has no effect, so the case would then run with the sample's valid input and fail on
  // the status.
  std::map<std::string, std::string> replace;
  std::uint16_t machine;
  // The table expects 1 where an input or a value is refused, and 2 where the options themselves
  // do not form a valid command.
  int status;
  // Each part must occur somewhere in the error output; their order is not checked.
  std::vector<const char*> message;
};

// GoogleTest finds this function through the argument's type and prints the name in place of a
// dump of the struct's bytes.
void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class KvlpackBundleRefusalTest : public KvlpackBundleTest,
                                 public ::testing::WithParamInterface<Refusal> {};

TEST_P(KvlpackBundleRefusalTest, NamesTheFileAndWhatIsWrongAndWritesNothing) {
  const Refusal& refusal = GetParam();
  for (const auto& [name, text] : refusal.files) WriteText(dir_ / name, text);
  // Replaces the program that SetUp wrote, so that a case can choose the machine type; the path in
  // the arguments stays the same.
  WriteBytes(program_, ProgramHead(refusal.machine));
  std::vector<std::string> args = SampleArgs(refusal.extra);
  for (std::string& arg : args) {
    // The replacement comes before the lookup in files, so a replaced value can itself name one of
    // them. In the first case the sample's licence path becomes "licence.txt", and the next step
    // turns that into the full path in the case's folder. In the other order the tool would be
    // given the bare name.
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

// These two are keys for the replace maps and must be spelt exactly as SampleArgs spells the same
// paths, since the lookup compares whole strings.
const std::string kLicence = (kSample / "license.rtf").string();
const std::string kManifest = (kSample / "kvlgrid.manifest").string();

// Most rows break one thing and leave the rest of the sample valid, so the message can be tied to
// that fault. The unclosed info text closes its inner group but not the outer one; the licence
// that ends early has a second group after its first is complete. The last row turns --licence
// into --info, which keeps every option paired with a value and leaves just the licence out.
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
        Refusal{"LicenceNamedLikeTheSettingsInCapitals",
                {{"KVLSETUP.INI", "{\\rtf1 Terms.}"}},
                {},
                {{kLicence, "KVLSETUP.INI"}},
                kI386,
                1,
                {"KVLSETUP.INI", "the installer's own"}},
        Refusal{"LicenceAndInfoNamedAlikeButForLetterCase",
                {{"Licence.rtf", "{\\rtf1 Terms.}"}, {"info/licence.rtf", "{\\rtf1 News.}"}},
                {"--info", "info/licence.rtf"},
                {{kLicence, "Licence.rtf"}},
                kI386,
                1,
                {"--info and --licence", "would both be the file Licence.rtf"}},
        // Windows would open the device, not a file, or store another name.
        Refusal{"LicenceNamedLikeADevice",
                {{"nul.rtf", "{\\rtf1 Terms.}"}},
                {},
                {{kLicence, "nul.rtf"}},
                kI386,
                1,
                {"--licence", "nul.rtf", "names the device"}},
        Refusal{"InfoNamedLikeAPortInCapitals",
                {{"COM1.rtf", "{\\rtf1 News.}"}},
                {"--info", "COM1.rtf"},
                {},
                kI386,
                1,
                {"--info", "COM1.rtf", "names the device"}},
        Refusal{"LicenceNameEndingWithADot",
                {{"licence.rtf.", "{\\rtf1 Terms.}"}},
                {},
                {{kLicence, "licence.rtf."}},
                kI386,
                1,
                {"--licence", "licence.rtf.", "Windows drops"}},
        Refusal{"LicenceNameWithAPipe",
                {{"a|b.rtf", "{\\rtf1 Terms.}"}},
                {},
                {{kLicence, "a|b.rtf"}},
                kI386,
                1,
                {"--licence", "a|b.rtf", "character |"}},
        Refusal{"LicenceThatNeverEnds",
                {},
                {},
                {{kLicence, "/dev/zero"}},
                kI386,
                1,
                {"/dev/zero", "is larger than"}},
        Refusal{"InstallDirNamingADevice",
                {},
                {"--install-dir", "nul"},
                {},
                kI386,
                1,
                {"--install-dir \"nul\"", "device"}},
        Refusal{"SignCommandWithoutSetup",
                {},
                {"--sign-command", "signtool sign {file}"},
                {},
                kI386,
                2,
                {"wants --setup"}},
        Refusal{"NoLicence", {}, {}, {{"--licence", "--info"}}, kI386, 2, {"usage:"}}),
    kvl_test::CaseName());

// The folder is assembled under a fresh name: a folder of the user's that
// happens to bear the name of an earlier tool's scratch folder is not touched.
TEST_F(KvlpackBundleTest, AFolderOfTheUsersBesideTheOutputIsLeftAsItWas) {
  // The name is the output folder's own name with the scratch suffix. ExpectNoTemporaryFolder
  // cannot be used in this test, because it would report this folder.
  const fs::path users = dir_ / "Setup.kvlpack-tmp";
  WriteText(users / "letter.txt", "the user's own document");
  const Outcome bundled = Run(SampleArgs());
  ASSERT_EQ(bundled.status, 0) << bundled.err;
  EXPECT_EQ(ReadText(users / "letter.txt"), "the user's own document");
  EXPECT_EQ(Folder(out_).count("kvlsetup.ini"), 1u);
}

TEST_F(KvlpackBundleTest, AFolderThatHoldsFilesIsLeftAsItWas) {
  // A single file is enough to make the folder count as in use. The test then checks that the run
  // neither removed it nor added to it.
  WriteText(out_ / "old.txt", "an earlier release");
  const Outcome outcome = Run(SampleArgs());
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.err.find("exists and is not empty"), std::string::npos) << outcome.err;
  const std::map<std::string, Bytes> folder = Folder(out_);
  // Stops the test on any other count, so that begin() below is not read from an empty map.
  ASSERT_EQ(folder.size(), 1u);
  EXPECT_EQ(folder.begin()->first, "old.txt");
}

// Without --program, bundle takes kvlsetup.exe from where a vendor's layout
// puts it, seen from the running kvlpack (a copy of the tool placed in the case's layout).
struct ProgramLayout {
  // One arrangement of tool and program. Both places are relative to the "layout" folder that the
  // test makes inside the case's folder.
  const char* name;
  const char* tool;     // kvlpack's place, relative to the case's folder
  const char* program;  // kvlsetup.exe's place; empty: nowhere
  // Defined as a friend inside the struct, so GoogleTest finds it through the argument's type. The
  // first character of the program's place tells whether there is one, as in the test body.
  friend void PrintTo(const ProgramLayout& c, std::ostream* out) {
    *out << c.name << ": kvlpack as " << c.tool << ", kvlsetup.exe as "
         << (*c.program ? c.program : "(none)");
  }
};

// SetUp still writes its own kvlsetup.exe under "build" in the case's folder. It is not part of
// the layout, so finding that one would be a wrong result.
class KvlpackProgramFinderTest : public KvlpackBundleTest,
                                 public ::testing::WithParamInterface<ProgramLayout> {};

TEST_P(KvlpackProgramFinderTest, FindsTheProgramOrSaysToPassIt) {
  const ProgramLayout& layout = GetParam();
  // The layout gets a folder of its own, which keeps the fixture's "build" folder apart from the
  // "build" folder that two of the layouts contain.
  const fs::path tool = dir_ / "layout" / layout.tool;
  fs::create_directories(tool.parent_path());
  std::error_code linked;
  // A hard link avoids copying the tool for each case, and unlike a symbolic link it has no target
  // that could lead the tool back to its original folder. Linking fails across file systems; the
  // error_code overload reports that instead of throwing, and the copy takes over.
  fs::create_hard_link(kKvlpack, tool, linked);
  if (linked) fs::copy_file(kKvlpack, tool);
  Bytes program = ProgramHead(kI386);
  // With this byte the file differs from the one SetUp wrote, and the comparison of the bundled
  // program below shows which of the two was taken.
  program.push_back(0x5a);  // told apart from the fixture's program
  if (*layout.program) WriteBytes(dir_ / "layout" / layout.program, program);

  std::vector<std::string> args = SampleArgs();
  // Cuts nine arguments down to seven. This is right only because SampleArgs is called without
  // extra arguments, which would otherwise stand at the end.
  args.resize(args.size() - 2);  // no --program
  // The tool must be started from its place in the layout: Run would start the usual one, whose
  // surroundings are not those of the case.
  const Outcome outcome = RunProgram(tool.string(), args);

  if (*layout.program) {
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(ReadBytes(out_ / "kvlsetup.exe"), program);
  } else {
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("kvlsetup.exe was not found"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("--program FILE"), std::string::npos) << outcome.err;
    // The message must also list where the tool looked. For a tool at bin/kvlpack, the first
    // layout's place beside it has to be among them.
    EXPECT_NE(outcome.err.find((dir_ / "layout" / "bin" / "kvlsetup.exe").string()),
              std::string::npos)
        << outcome.err;
    ExpectNothingWritten();
  }
}

// The program is looked for beside the tool, in share/kvl next to the tool's folder, and in
// windows/app two levels above the tool. Both build trees end at the same program, once from the
// native tools and once from the Windows ones.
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
// ---- the single setup program -----------------------------------------------

namespace setup_test {

using namespace kvlpack_test;

// A small 32-bit program with kvlsetup.exe's resources.
const fs::path kTinyProgram = fs::path(KVL_TEST_DATA_DIR) / "pe" / "tiny.exe";

// The offset counts from the start of the whole setup file, not of its payload. Nothing is checked
// against the file's size, so pass the same bytes that ReadSetupFile took the member from.
std::string TextOf(const Bytes& file, const archive::PayloadMember& member) {
  return std::string(file.begin() + static_cast<std::ptrdiff_t>(member.offset),
                     file.begin() + static_cast<std::ptrdiff_t>(member.offset + member.size));
}

// The counterpart of the folder tests for --setup, where one program file is the whole output.
// Tests read that file back with the archive library instead of looking into a folder.
class KvlpackSetupTest : public KvlpackProcessTest {
 protected:
  void SetUp() override {
    KvlpackProcessTest::SetUp();
    // The blank in the name makes each run show that the path survives as one argument.
    setup_ = dir_ / "out" / "Gauges Setup.exe";
    // The folder must exist before the run: ExpectOnlyInOutputFolder lists it even after a
    // refusal, and listing a missing folder throws.
    fs::create_directories(setup_.parent_path());
  }

  std::vector<std::string> Args(const std::vector<std::string>& extra = {}) const {
    // --setup stands in place of the output folder. The value of setup_ is read at the time of the
    // call, so a test that wants another name must assign it before calling Args.
    std::vector<std::string> args = {"bundle",    (kSample / "kvlgrid.manifest").string(),
                                     "--setup",   setup_.string(),
                                     "--title",   "Tidewater Gauges",
                                     "--licence", (kSample / "license.rtf").string(),
                                     "--program", kTinyProgram.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  // Nothing but the setup (or nothing at all) in its folder: no scratch
  // folder or half-made file stays behind.
  void ExpectOnlyInOutputFolder(const std::vector<std::string>& names) const {
    // The names are compared in the order the iterator gives them, which is not fixed. Pass no
    // name or one name; a longer list would have to be sorted first.
    std::vector<std::string> found;
    for (const auto& item : fs::directory_iterator(setup_.parent_path()))
      found.push_back(item.path().filename().string());
    EXPECT_EQ(found, names);
  }

  fs::path setup_;
};

TEST_F(KvlpackSetupTest, OneProgramCarriesTheFolderAndTheVendorsName) {
  const Outcome bundled =
      Run(Args({"--info", (kSample / "info.rtf").string(), "--version", "2.1.3", "--publisher",
                "Tidewater Instruments", "--install-path", "Program Files\\Tidewater"}));
  ASSERT_EQ(bundled.status, 0) << bundled.err;
  ExpectOnlyInOutputFolder({"Gauges Setup.exe"});

  const Bytes file = ReadBytes(setup_);
  const archive::SetupContents contents = archive::ReadSetupFile(file);
  // A fatal check, because the members are indexed below and there may be none in a file of
  // another kind.
  ASSERT_EQ(contents.kind, archive::SetupContents::Kind::Payload) << contents.damage;
  std::vector<std::string> names;
  for (const archive::PayloadMember& member : contents.members) names.push_back(member.name);
  // This is the order in the payload, not a sorted one. The tests here read the settings as member
  // 0, the data file as member 1 and the licence as member 2, so a change of order breaks them
  // all.
  EXPECT_EQ(names,
            (std::vector<std::string>{"kvlsetup.ini", "kvlgrid.dat", "license.rtf", "info.rtf"}));
  EXPECT_EQ(TextOf(file, contents.members[0]),
            "[Settings]\r\nArchiveFile=kvlgrid.dat\r\nInfoFile=info.rtf\r\n"
            "LicenseFile=license.rtf\r\nInstallPath=Program Files\\Tidewater\r\n"
            "InstallDir=kvlgrid\r\nTitle=Tidewater Gauges\r\nVersion=2.1.3\r\n"
            "Publisher=Tidewater Instruments\r\n");
  const fs::path created = dir_ / "created.dat";
  ASSERT_EQ(Run({"create", (kSample / "kvlgrid.manifest").string(), created.string()}).status, 0);
  const std::string data = TextOf(file, contents.members[1]);
  EXPECT_EQ(Bytes(data.begin(), data.end()), ReadBytes(created));
  const std::string licence = TextOf(file, contents.members[2]);
  EXPECT_EQ(Bytes(licence.begin(), licence.end()), ReadBytes(kSample / "license.rtf"));

  // The properties Windows shows for the file, as its version resource holds them.
  const Bytes program(file.begin(), file.begin() + contents.program_size);
  // Reads the resource from the first program_size bytes alone, so the result does not depend on
  // the payload behind them.
  const auto version = archive::ReadVersionInfo(program);
  ASSERT_TRUE(version);
  EXPECT_EQ(version->strings.at("ProductName"), "Tidewater Gauges");
  EXPECT_EQ(version->strings.at("ProductVersion"), "2.1.3");
  EXPECT_EQ(version->strings.at("CompanyName"), "Tidewater Instruments");
  EXPECT_EQ(version->strings.at("FileDescription"), "Tidewater Gauges Setup");
  EXPECT_EQ(version->strings.at("OriginalFilename"), "Gauges Setup.exe");
  // The numeric version has four 16-bit parts. "2.1.3" fills three, and the missing fourth becomes
  // 0.
  EXPECT_EQ(std::vector<std::uint16_t>(version->product_version, version->product_version + 4),
            (std::vector<std::uint16_t>{2, 1, 3, 0}));
}

TEST_F(KvlpackSetupTest, WithoutAPublisherTheInstallersMakerIsNotNamed) {
  ASSERT_EQ(Run(Args()).status, 0);
  const Bytes file = ReadBytes(setup_);
  const archive::SetupContents contents = archive::ReadSetupFile(file);
  const auto version =
      archive::ReadVersionInfo(Bytes(file.begin(), file.begin() + contents.program_size));
  ASSERT_TRUE(version);
  // The key itself must be gone. An empty value, or one kept from the program that the setup was
  // built from, would fail here.
  EXPECT_EQ(version->strings.count("CompanyName"), 0u);
  EXPECT_EQ(version->strings.count("ProductVersion"), 0u);
  EXPECT_EQ(version->strings.at("ProductName"), "Tidewater Gauges");
}

// A stand-in signing tool: notes each file it is given (one argument, as it
// arrived) and does to it what a signing tool does: zeros to a multiple of 8,
// a certificate table behind them, and the table's place and size in the
// header's entry. The script lies in `folder`.
std::string FakeSigner(const fs::path& folder, const fs::path& notes) {
  const Bytes program = ReadBytes(kTinyProgram);
  // The entry's place in the header is worked out once from the unsigned program and written into
  // the script as a number. That suits both files to be signed as long as bundling leaves the
  // header where it is.
  const auto layout = archive::ReadPeLayout(program.data(), program.size());
  // An ASSERT cannot be used in a function that returns a value, so this check lets the code go
  // on, and the fallback to 0 below avoids reading an empty optional.
  EXPECT_TRUE(layout.has_value());
  const std::string entry = std::to_string(layout ? layout->certificate_entry_offset : 0);
  const fs::path script = folder / "fake-signer.sh";
  // For a file of 1001 bytes the script adds 7 zeros, puts the 16 bytes of "FAKE-CERTIFICATE" at
  // 1008 and stores 1008 and 16 in the header's entry. le32 prints a number as four bytes, lowest
  // first, by way of octal escapes. dd needs conv=notrunc, or it would cut the file off after the
  // eight bytes it writes.
  WriteText(script, R"sh(f=$1
printf '%s\n' "$f" >>")sh" +
                        notes.string() + R"sh("
n=$(wc -c <"$f")
pad=$(( (8 - n % 8) % 8 ))
head -c "$pad" /dev/zero >>"$f"
printf 'FAKE-CERTIFICATE' >>"$f"
le32() {
  printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $(($1 & 255)) $(($1 >> 8 & 255)) \
    $(($1 >> 16 & 255)) $(($1 >> 24 & 255)))"
}
{ le32 $((n + pad)); le32 16; } | dd of="$f" bs=1 seek=)sh" +
                        entry + R"sh( conv=notrunc 2>/dev/null
)sh");
  // The script's path is quoted here, but {file} is left bare: making one argument of the file's
  // name is the tool's part, and that is what the test checks.
  return "sh " + Quote(script.string()) + " {file}";
}

TEST_F(KvlpackSetupTest, TheSignCommandSignsTheProgramCopyAndTheSetupWithTheFileAsOneArgument) {
  // A name that a shell would take apart: blanks, quotes, $(...), ; and `.
  setup_ = dir_ / "out" / "Gauges $(touch pwned); `touch pwned2` 'x\".exe";
  // The notes lie outside the output folder, where they would otherwise count as a file left
  // behind.
  const fs::path notes = dir_ / "signed.txt";
  const Outcome bundled = Run(Args({"--sign-command", FakeSigner(dir_, notes)}));
  ASSERT_EQ(bundled.status, 0) << bundled.err;
  // A file with one of these names would mean that a shell had run a part of the setup's name as a
  // command.
  EXPECT_FALSE(fs::exists(dir_ / "pwned"));
  EXPECT_FALSE(fs::exists(dir_ / "out" / "pwned"));
  EXPECT_FALSE(fs::exists(dir_ / "out" / "pwned2"));
  const std::string signed_files = ReadText(notes);
  // The program copy first (in the scratch folder), then the setup under its
  // own name there, before it was put in place.
  const std::size_t first_end = signed_files.find('\n');
  ASSERT_NE(first_end, std::string::npos) << signed_files;
  EXPECT_EQ(fs::path(signed_files.substr(0, first_end)).filename(), "kvlsetup.exe");
  // Takes the second line without its newline: the 2 stands for the newline after the first line
  // and the one at the end. With "a", newline, "bc", newline the size is 5 and first_end is 1,
  // which leaves 2 characters, "bc". Only file names are compared, as the scratch folder's name is
  // not known beforehand.
  EXPECT_EQ(
      fs::path(signed_files.substr(first_end + 1, signed_files.size() - first_end - 2)).filename(),
      setup_.filename());
  ExpectOnlyInOutputFolder({setup_.filename().string()});

  // The signed program copy travels in the payload for the uninstaller.
  const Bytes file = ReadBytes(setup_);
  const archive::SetupContents contents = archive::ReadSetupFile(file);
  ASSERT_EQ(contents.kind, archive::SetupContents::Kind::Payload) << contents.damage;
  const archive::PayloadMember* copy = archive::FindPayloadMember(contents, "kvlsetup.exe");
  ASSERT_NE(copy, nullptr);
  const Bytes signed_copy(file.begin() + static_cast<std::ptrdiff_t>(copy->offset),
                          file.begin() + static_cast<std::ptrdiff_t>(copy->offset + copy->size));
  const auto copy_layout = archive::ReadPeLayout(signed_copy.data(), signed_copy.size());
  ASSERT_TRUE(copy_layout.has_value());
  // Without its padding and certificate, the copy is exactly as long as the setup's program part,
  // so signing has only added bytes at the end.
  EXPECT_EQ(copy_layout->image_end, contents.program_size);
  // The certificate table must end where the member ends. A payload size taken before signing
  // would cut it off.
  EXPECT_EQ(copy_layout->certificate_offset + std::size_t{copy_layout->certificate_size},
            signed_copy.size());
  // The copy was marked as the uninstaller before it was signed; the setup's
  // own program part installs.
  EXPECT_EQ(archive::ReadProgramRole(signed_copy), archive::ProgramRole::Uninstaller);
  EXPECT_EQ(archive::ReadProgramRole(file), archive::ProgramRole::Installer);
  // The setup's own table lies behind its payload.
  const auto layout = archive::ReadPeLayout(file.data(), file.size());
  ASSERT_TRUE(layout.has_value());
  // The setup is signed after the payload has been added, so its table starts beyond the last byte
  // of the copy and, by the next check, runs to the end of the file.
  EXPECT_GT(layout->certificate_offset, copy->offset + copy->size);
  EXPECT_EQ(layout->certificate_offset + std::size_t{layout->certificate_size}, file.size());
}

TEST_F(KvlpackSetupTest, AFailedSignCommandLeavesNothing) {
  struct Case {
    const char* name;
    std::string command;
    int status;
    const char* message;
  };
  // Status 2 marks command texts that are refused as written: one without {file}, one with an open
  // quote. Status 1 marks commands that were tried and did not leave a properly signed file, even
  // if they ended with success as cp and true do. In the first command "signer" only fills the
  // shell's $0.
  const Case cases[] = {
      {"fails", "sh -c 'exit 3' signer {file}", 1, "ended with status 3"},
      {"missing", "/nonexistent/signtool sign {file}", 1, "/nonexistent/signtool"},
      {"no file", "signtool sign", 2, "{file}"},
      {"unclosed quote", "sh -c 'exit 0 {file}", 2, "quote"},
      // It cuts the file: what it signed no longer reads as sound.
      {"damages", "truncate -s -3 {file}", 1, "does not read"},
      // It signs into another file and leaves the one it was given unsigned.
      {"writes elsewhere", "cp {file} {file}.signed", 1, "without a signature"},
      {"does nothing", "true {file}", 1, "the program copy without a signature"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = Run(Args({"--sign-command", c.command}));
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    // Besides checking the case, this ensures that the next one starts with an empty output
    // folder, since the loop does not clear it.
    ExpectOnlyInOutputFolder({});
  }
}

// A 24-bit bitmap file of this size, all black.
Bytes BitmapOf(int width, int height) {
  // Rows of a bitmap are padded to a multiple of 4 bytes. A width of 78 takes 234 bytes and is
  // padded to 236; a width of 117 takes 351 and is padded to 352.
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  // The 54 bytes are the 14 of the file header and the 40 of the info header. For 78 x 283 that
  // makes 54 + 236 * 283 = 66842 bytes. The zeros serve as black pixels and as every header field
  // not set below.
  Bytes bitmap(54 + stride * static_cast<std::size_t>(height), 0);
  // Writes the value lowest byte first, as the format's 32-bit fields are stored, whatever the
  // byte order of the machine that runs the test.
  const auto put32 = [&](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bitmap[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  bitmap[0] = 'B';
  bitmap[1] = 'M';
  put32(2, static_cast<std::uint32_t>(bitmap.size()));
  // The pixels start right behind both headers; the next field gives the info header's own size.
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(width));
  // A positive height means that the rows are stored from the bottom up. The size test overwrites
  // this field to get the other order.
  put32(22, static_cast<std::uint32_t>(height));
  // One plane, and below it 24 bits per pixel. Both are 16-bit fields whose upper byte stays zero.
  bitmap[26] = 1;
  bitmap[28] = 24;
  return bitmap;
}

TEST_F(KvlpackSetupTest, ALogoTravelsWithTheSettingsAndAnythingElseIsRefused) {
  const Bytes bitmap = BitmapOf(78, 283);
  WriteBytes(dir_ / "Tidewater.bmp", bitmap);
  ASSERT_EQ(Run(Args({"--logo", (dir_ / "Tidewater.bmp").string()})).status, 0);
  const Bytes file = ReadBytes(setup_);
  const archive::SetupContents contents = archive::ReadSetupFile(file);
  const archive::PayloadMember* logo = archive::FindPayloadMember(contents, "Tidewater.bmp");
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->size, bitmap.size());
  // The line must name the file without its folder, because that is the name the payload member
  // carries.
  EXPECT_NE(TextOf(file, contents.members[0]).find("LogoFile=Tidewater.bmp\r\n"),
            std::string::npos);

  // An existing setup is refused as well, so the first run's file has to go before the second run
  // can show the refusal of the logo. The check for an empty folder needs this too.
  fs::remove(setup_);
  // The name ends in .bmp but the contents start like a GIF, so the refusal has to come from the
  // contents.
  WriteText(dir_ / "logo.bmp", "GIF89a");
  const Outcome refused = Run(Args({"--logo", (dir_ / "logo.bmp").string()}));
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("is not a Windows bitmap"), std::string::npos) << refused.err;
  ExpectOnlyInOutputFolder({});
}

// The logo's place is 78 x 283 at 96 DPI; a picture 1.5 or 2 times as large
// is taken for screens of 144 and 192 DPI, and any other size is refused with
// the sizes named (the wizard would crop or stretch it).
TEST_F(KvlpackSetupTest, ALogoIsTakenInTheSizesOfItsPlaceOnly) {
  // A height of 283 times 1.5 is 424.5, and 424 is the size taken. The refused rows include the
  // width of one size with the height of another (117 x 283, 156 x 424) and a picture exactly
  // three times as large (234 x 849), so checking one side or just the proportions would not pass.
  const struct {
    int width;
    int height;
    bool taken;
  } cases[] = {{78, 283, true},   {117, 424, true}, {156, 566, true},  {78, -283, true},
               {2, 2, false},     {78, 300, false}, {100, 283, false}, {117, 283, false},
               {156, 424, false}, {234, 849, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    // BitmapOf works out its size from the height and needs a positive one; the sign is put in
    // afterwards.
    WriteBytes(dir_ / "logo.bmp", BitmapOf(c.width, c.height < 0 ? -c.height : c.height));
    if (c.height < 0) {  // stored top-down
      Bytes top_down = ReadBytes(dir_ / "logo.bmp");
      const auto rows = static_cast<std::uint32_t>(c.height);
      // Offset 22 is the height field. As an unsigned value -283 is 0xFFFFFEE5, stored as E5 FE FF
      // FF.
      for (int i = 0; i < 4; ++i) top_down[22 + i] = static_cast<std::uint8_t>(rows >> (8 * i));
      WriteBytes(dir_ / "logo.bmp", top_down);
    }
    const Outcome outcome = Run(Args({"--logo", (dir_ / "logo.bmp").string()}));
    if (c.taken) {
      EXPECT_EQ(outcome.status, 0) << outcome.err;
    } else {
      EXPECT_EQ(outcome.status, 1);
      EXPECT_EQ(outcome.err, "kvlpack bundle: " + (dir_ / "logo.bmp").string() + ": is " +
                                 std::to_string(c.width) + " x " + std::to_string(c.height) +
                                 " pixels; the wizard's logo is 78 x 283 (or 117 x 424 and "
                                 "156 x 566 for screens of 144 and 192 DPI)\n");
    }
    // Clears the way for the next size, since an existing setup would be refused. After a refused
    // logo there is nothing to remove, which fs::remove reports without throwing.
    fs::remove(setup_);
  }
}

// Options that would make a setup nobody can run, or texts longer than the
// setup's file properties hold: the whole message, status 1, nothing written.
TEST_F(KvlpackSetupTest, OptionFaultsNameTheOptionAndTheLimitAndWriteNothing) {
  const std::string e_acute = "\xC3\xA9";  // one character, two bytes
  // 101 characters here are 202 bytes. The message expected for this title says 101, so the limit
  // must be counted in characters and not in bytes.
  std::string many_e_acutes;
  for (int i = 0; i < 101; ++i) many_e_acutes += e_acute;
  // The first entry of replace is an option and the second its new value. Most lengths lie one
  // above the limit: 101 against 100, and for the version the 6 characters of "2.4.1-" with 35
  // more give 41 against 40.
  const struct {
    std::vector<std::string> replace;  // option, value
    std::string message;
  } cases[] = {
      {{"--setup", (dir_ / "out" / "Gauges Setup").string()},
       "--setup " + (dir_ / "out" / "Gauges Setup").string() +
           ": a setup program's name must end in .exe"},
      {{"--setup", (dir_ / "out" / "gauges.ex").string()},
       "--setup " + (dir_ / "out" / "gauges.ex").string() +
           ": a setup program's name must end in .exe"},
      {{"--title", std::string(360, 'T')},
       "--title: is 360 characters long; at most 100 are allowed"},
      {{"--title", many_e_acutes}, "--title: is 101 characters long; at most 100 are allowed"},
      {{"--publisher", std::string(101, 'P')},
       "--publisher: is 101 characters long; at most 100 are allowed"},
      {{"--version", "2.4.1-" + std::string(35, 'b')},
       "--version: is 41 characters long; at most 40 are allowed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // The version and the publisher are given valid values first, because the loop below can only
    // replace the value of an option that is already there.
    std::vector<std::string> args = Args({"--version", "2.4.1", "--publisher", "Acme"});
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
      if (args[i] == c.replace[0]) args[i + 1] = c.replace[1];
    }
    const Outcome outcome = Run(args);
    EXPECT_EQ(outcome.status, 1);
    // The full text is compared, so a second message or a further line of output fails the case.
    EXPECT_EQ(outcome.err, "kvlpack bundle: " + c.message + "\n");
    ExpectOnlyInOutputFolder({});
  }
}

// The longest texts allowed, and a long file name, fit the setup's file
// properties together; --license is --licence.
TEST_F(KvlpackSetupTest, TheLongestTextsFitTheFilePropertiesAndLicenseIsLicence) {
  const std::string title(100, 'T');
  // The capital letters also show that the check for the .exe ending ignores case. With its ending
  // the name is 204 characters long.
  const std::string name = std::string(200, 'n') + ".EXE";
  setup_ = setup_.parent_path() / name;
  std::vector<std::string> args =
      Args({"--version", std::string(40, '9'), "--publisher", std::string(100, 'P'), "--copyright",
            std::string(100, 'C'), "--app-title", std::string(60, 'A')});
  // The title's value is replaced, while for the licence the option itself is renamed and its
  // value stays where it is.
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "--title") args[i + 1] = title;
    if (args[i] == "--licence") args[i] = "--license";
  }
  const Outcome bundled = Run(args);
  ASSERT_EQ(bundled.status, 0) << bundled.err;
  ExpectOnlyInOutputFolder({name});

  const Bytes file = ReadBytes(setup_);
  const archive::SetupContents contents = archive::ReadSetupFile(file);
  ASSERT_EQ(contents.kind, archive::SetupContents::Kind::Payload) << contents.damage;
  // The licence's presence as the third member shows that --license was read as the same option.
  EXPECT_EQ(TextOf(file, contents.members[2]), std::string(ReadText(kSample / "license.rtf")));
  const auto version =
      archive::ReadVersionInfo(Bytes(file.begin(), file.begin() + contents.program_size));
  ASSERT_TRUE(version);
  // The texts must come back in full: a resource that cut one of them short to make room would
  // fail here.
  EXPECT_EQ(version->strings.at("ProductName"), title);
  EXPECT_EQ(version->strings.at("FileDescription"), title + " Setup");
  EXPECT_EQ(version->strings.at("CompanyName"), std::string(100, 'P'));
  EXPECT_EQ(version->strings.at("ProductVersion"), std::string(40, '9'));
  EXPECT_EQ(version->strings.at("OriginalFilename"), name);
  EXPECT_EQ(version->strings.at("LegalCopyright"), std::string(100, 'C'));
  EXPECT_EQ(version->strings.at("FileVersion"), std::string(40, '9'));
}

// The vendor's name read back from the setup: the installer's own title in
// the settings, the copyright and the product's version as the file's
// version; without the options, the settings have no such key and the file
// properties no copyright, and the file version stays the program's own.
TEST_F(KvlpackSetupTest, TheVendorsBrandingReadsBackFromTheSetup) {
  // The unchanged program gives the file version text that a setup must keep when no --version is
  // passed.
  const Bytes program = ReadBytes(kTinyProgram);
  const auto own = archive::ReadVersionInfo(program);
  ASSERT_TRUE(own);
  // In the second row "2.4 beta" is not made of numbers alone: the version text takes it as it is,
  // while the numeric file version stays the program's 1.0.0.0. The last row passes no options and
  // expects both to stay as they were.
  const struct {
    std::vector<std::string> options;
    const char* app_title_key;  // the settings' line; "" for none
    const char* copyright;      // "" for none
    std::vector<std::uint16_t> file_version;
    std::string file_version_text;
  } cases[] = {
      {{"--version", "2.4.1", "--app-title", "Acme Installer", "--copyright",
        "(c) 2026 Acme Grid Ltd."},
       "AppTitle=Acme Installer\r\n",
       "(c) 2026 Acme Grid Ltd.",
       {2, 4, 1, 0},
       "2.4.1"},
      {{"--version", "2.4 beta"}, "", "", {1, 0, 0, 0}, "2.4 beta"},
      {{}, "", "", {1, 0, 0, 0}, own->strings.at("FileVersion")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file_version_text);
    // Each round writes the same path, and a setup that already exists is refused. In the first
    // round there is no file, and fs::remove merely returns false.
    fs::remove(setup_);
    const Outcome bundled = Run(Args(c.options));
    ASSERT_EQ(bundled.status, 0) << bundled.err;
    const Bytes file = ReadBytes(setup_);
    const archive::SetupContents contents = archive::ReadSetupFile(file);
    ASSERT_EQ(contents.kind, archive::SetupContents::Kind::Payload) << contents.damage;
    const std::string settings = TextOf(file, contents.members[0]);
    // Compares two yes-or-no answers: the key must be missing exactly when the row expects none.
    // An "AppTitle=" line with nothing after it would therefore fail.
    EXPECT_EQ(settings.find("AppTitle=") == std::string::npos, *c.app_title_key == '\0')
        << settings;
    if (*c.app_title_key != '\0') {
      EXPECT_NE(settings.find(c.app_title_key), std::string::npos);
    }
    const auto version =
        archive::ReadVersionInfo(Bytes(file.begin(), file.begin() + contents.program_size));
    ASSERT_TRUE(version);
    EXPECT_EQ(version->strings.count("LegalCopyright"), *c.copyright == '\0' ? 0u : 1u);
    if (*c.copyright != '\0') {
      EXPECT_EQ(version->strings.at("LegalCopyright"), c.copyright);
    }
    EXPECT_EQ(version->strings.at("FileVersion"), c.file_version_text);
    EXPECT_EQ(std::vector<std::uint16_t>(version->file_version, version->file_version + 4),
              c.file_version);
  }
}

TEST_F(KvlpackSetupTest, AnExistingSetupIsLeftAsItIs) {
  // Any file at the path will do; it need not be a setup. Reading the text back afterwards shows
  // that it was neither replaced nor cut.
  WriteText(setup_, "last release");
  const Outcome outcome = Run(Args());
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.err.find("exists"), std::string::npos) << outcome.err;
  EXPECT_EQ(ReadText(setup_), "last release");
}

}  // namespace setup_test

}  // namespace

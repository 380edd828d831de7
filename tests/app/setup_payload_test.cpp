// The installer run from a single setup program: everything it needs comes
// from its own file, checked before use; a damaged file installs nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>

#include "app/exit_codes.h"
#include "app/program.h"
#include "app/setup_payload.h"
#include "archive/data_file.h"
#include "archive/pe_file.h"
#include "archive/program_role.h"
#include "archive/setup_file.h"
#include "lh5/lh5.h"
#include "platform/inproc/held_program_file.h"
#include "tests/app/app_world.h"
#include "tests/common/case_names.h"

namespace {

using app_test::AppWorld;
using Bytes = std::vector<std::uint8_t>;

// No terminating zero is added, so the result can be compared with the whole contents of a file.
Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A small 32-bit program with kvlsetup.exe's resources.
Bytes TinyProgram() {
  // The path is joined from two string literals when compiling, so KVL_TEST_DATA_DIR has to be a
  // literal. Binary mode keeps line-end bytes in the program from being translated.
  std::ifstream in(KVL_TEST_DATA_DIR "/pe/tiny.exe", std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The title goes into the settings and comes back as the wizard's caption and as the registry text
// of the package, so the tests compare all of these with this one constant.
const char* const kSetupTitle = "Tidewater Gauges";

struct Member {
  std::string name;
  Bytes bytes;
};

// The order of the members matters: other tests take index 1 for gauges.dat, to replace its bytes
// or to damage it. The extra settings are put at the end of the [Settings] section, so each needs
// its own line end.
std::vector<Member> PayloadMembers(const std::string& extra_settings = "") {
  // One entry goes below the install directory. The other is a package that goes to the Windows
  // system folder, where a test looks for it in the registry by its full path.
  const Bytes data = archive::BuildDataFile(
      {{"[common_files]\\[installpath]\\lib\\gauge.dcu", lh5::Encode(BytesOf("gauge unit"))},
       {"[common_delphi_files]\\[window_sys]\\gauges50.bpl", lh5::Encode(BytesOf("package"))}});
  return {{"kvlsetup.ini",
           BytesOf("[Settings]\r\nArchiveFile=gauges.dat\r\nInfoFile=\r\nLicenseFile=terms.rtf\r\n"
                   "InstallPath=Components\\Tidewater\r\nInstallDir=Gauges\r\nTitle=" +
                   std::string(kSetupTitle) + "\r\n" + extra_settings)},
          {"gauges.dat", data},
          {"terms.rtf", BytesOf("{\\rtf1 Tidewater terms\\par}")}};
}

Bytes SetupFile(const std::vector<Member>& members) {
  // The sources only point into the members' bytes, so the members have to stay unchanged until
  // WriteSetupFile has returned.
  std::vector<archive::PayloadSource> sources;
  for (const Member& member : members)
    sources.push_back({member.name, member.bytes.data(), member.bytes.size()});
  Bytes file;
  // The writer hands over its output piece by piece, and the callback puts the pieces together in
  // the order they come.
  archive::WriteSetupFile(TinyProgram(), sources, [&](const std::uint8_t* data, std::size_t n) {
    file.insert(file.end(), data, data + n);
  });
  return file;
}

// The in-process world with nothing in the setup folder but the setup
// program, "Gauges Setup.exe".
class SingleSetup {
 public:
  explicit SingleSetup(const Bytes& setup) : app(Nothing()) {
    app.environment.SetTempDirectory(app.world.Path("TEMP"));
    app.world.MakeDirectories("TEMP");
    // Only the parent of the install directory is made. Gauges itself is left out, so that its
    // existence after a run tells whether anything was installed.
    app.world.MakeDirectories("Components\\Tidewater");
    app.world.MakeDirectories("Setup");
    app.environment.SetProgramPath(Program());
    app.world.Files().WriteFile(Program(), setup);
    // RunSilently names this IDE in its /IDE switch, so it has to be there for the installation to
    // have a target.
    app.InstallDelphi5();
  }

  static app_test::Shipment Nothing() {
    app_test::Shipment nothing;
    // With the separate files of an ordinary shipment turned off, a successful run cannot have
    // taken its settings, licence or data from them.
    nothing.settings_file = nothing.license_file = nothing.data_file = false;
    nothing.program_file = false;
    return nothing;
  }

  std::string Program() const { return app.world.Path("Setup\\Gauges Setup.exe"); }
  // The closing backslash lets the tests append file names directly.
  std::string Install() const { return app.world.Path("Components\\Tidewater\\Gauges\\"); }

  int Run(const std::string& switches) {
    // The program's name contains a space, so the path has to stand in quotes.
    const std::string command_line = "\"" + Program() + "\" " + switches;
    const app::ParsedCommandLine parsed = app::ParseCommandLine(command_line);
    return app::RunProgram(command_line, parsed, nullptr, app.services);
  }
  int RunSilently() {
    // Install() ends in a backslash, so one stands right before the closing quote of /DIR. The
    // parser has to take that quote as the end of the value and not as an escaped one.
    return Run("/VERYSILENT /ACCEPTLICENSE /DIR=\"" + Install() +
               "\" /IDE=delphi5 /PACKAGES=yes /LOG=\"" + app.world.Path("setup.log") + "\"");
  }
  std::string Log() { return app.world.ReadText(app.world.Path("setup.log")); }

  // The program starts: from now on it reads its own file through the file
  // it held open at start, as the shipped program does.
  platform::HeldProgramFile& Start() {
    // The services keep a plain pointer to the object inside the optional, so it has to stay in
    // place for the whole run. The returned reference lets a test set a failure or a signature
    // verdict before it calls Run.
    held.emplace(app.world.Files(), Program());
    app.services.program_file = &*held;
    return *held;
  }

  AppWorld app;
  // Declared after app, whose file system it uses, so that it is destroyed first. It is empty
  // until Start() is called.
  std::optional<platform::HeldProgramFile> held;
};

// The program part as the installation leaves it: marked as the uninstaller.
Bytes UninstallerOf(Bytes program) {
  // The program was passed by value, so the mark changes this copy and not the caller's bytes.
  archive::MarkAsUninstaller(program);
  return program;
}

// What a signing tool does to a file: zeros to a multiple of 8, a
// certificate table behind them and its place in the header.
Bytes Signed(Bytes file) {
  // The layout is read before the file grows; what is appended lies behind the header, so the
  // offset found here stays valid.
  const auto layout = archive::ReadPeLayout(file.data(), file.size());
  // This rounds the size up to a multiple of 8: 1001 bytes become 1008, and 1008 stay 1008.
  file.resize((file.size() + 7) / 8 * 8, 0);
  // The size is taken after the padding and before the table is added, which makes it the file
  // offset where the table begins.
  const auto table = static_cast<std::uint32_t>(file.size());
  file.insert(file.end(), 512, 0x5A);
  archive::WriteLe32(&file[layout->certificate_entry_offset], table);
  // The certificate entry of a PE header is a file offset followed by a size, each four bytes, so
  // the size goes 4 bytes behind the offset. It has to match the 512 filler bytes added above.
  archive::WriteLe32(&file[layout->certificate_entry_offset + 4], 512);
  return file;
}

TEST(SingleSetup, InstallsFromItsOwnFileAloneAndLeavesTheProgramWithoutPayload) {
  SingleSetup setup(SetupFile(PayloadMembers()));
  ASSERT_EQ(setup.RunSilently(), app::kExitInstalled) << setup.Log();
  EXPECT_EQ(setup.app.world.ReadText(setup.Install() + "lib\\gauge.dcu"), "gauge unit");
  EXPECT_TRUE(setup.app.world.Files().FileExists(setup.Install() + "inst.log"));
  // The uninstaller is the program part, marked as the uninstaller: no
  // payload's megabytes.
  EXPECT_EQ(setup.app.world.Files().LoadFile(setup.Install() + "kvluninst.exe"),
            UninstallerOf(TinyProgram()));
  // Nothing of the payload was laid out on disk.
  std::vector<std::string> beside;
  // The settings are looked for under the setup program's own name with .ini, since that is where
  // a program reads them on disk, although the payload calls them kvlsetup.ini.
  for (const char* name : {"Gauges Setup.ini", "gauges.dat", "terms.rtf"}) {
    if (setup.app.world.Files().FileExists(setup.app.world.Path("Setup\\") + name))
      beside.push_back(name);
  }
  // GoogleTest evaluates the streamed message only when the check fails, so front() is not called
  // on an empty list.
  EXPECT_TRUE(beside.empty()) << beside.front();
  EXPECT_NE(setup.Log().find("Exit code: 0 (installed)"), std::string::npos) << setup.Log();
}

// The disk beneath a wrapper: counts the bytes that reach it.
class CountedDisk : public platform::ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  // Whole writes count towards the same total as appends, so a journal rewritten for each line
  // would show up in the number of bytes.
  void WriteFile(const std::string& path, const Bytes& data) override {
    written += data.size();
    inner().WriteFile(path, data);
  }
  void AppendFile(const std::string& path, const Bytes& data) override {
    written += data.size();
    ++appends;
    inner().AppendFile(path, data);
  }
  std::size_t written = 0;
  std::size_t appends = 0;
};

// The journal of a run from the setup program is appended a line at a time,
// each handed to the disk as it comes, never rewritten whole.
TEST(SingleSetup, EachJournalLineReachesTheDiskAsAnAppendOfItsOwnBytes) {
  SingleSetup setup(SetupFile(PayloadMembers()));
  CountedDisk disk(setup.app.world.Files());
  // The folder is read through the counting disk and then laid over it, so writes made through
  // files pass the counter on their way to the world.
  const app::PayloadFolder folder = app::PayloadFolder::Read(disk, setup.Program());
  ASSERT_EQ(folder.kind(), app::PayloadFolder::Kind::Payload);
  app::PayloadFileSystem files(disk, folder);
  const std::string journal = setup.app.world.Path("Components\\Tidewater\\inst.jnl");
  constexpr std::size_t kLines = 200;
  // With its line end the line is 100 bytes long.
  const Bytes line = BytesOf(std::string(99, 'x') + "\n");

  for (std::size_t i = 0; i < kLines; ++i) files.AppendFile(journal, line);

  EXPECT_EQ(disk.appends, kLines);
  // 200 lines of 100 bytes make 20,000 bytes. Rewriting the whole journal for every line would
  // come to 100 * (1 + 2 + ... + 200) = 2,010,000.
  EXPECT_EQ(disk.written, kLines * line.size());
  EXPECT_EQ(setup.app.world.Files().LoadFile(journal).size(), kLines * line.size());
}

TEST(SingleSetup, TheSignedProgramCopyItCarriesBecomesTheUninstaller) {
  std::vector<Member> members = PayloadMembers();
  Bytes signed_copy = TinyProgram();
  signed_copy.insert(signed_copy.end(), 64, 0x5A);  // stands for a certificate table
  // A payload member of this name takes the place of the program part as the source of the
  // uninstaller.
  members.push_back({"kvlsetup.exe", signed_copy});
  SingleSetup setup(SetupFile(members));
  ASSERT_EQ(setup.RunSilently(), app::kExitInstalled) << setup.Log();
  // The copy has to arrive byte for byte, without the uninstaller mark that the program part gets,
  // because a changed byte would spoil a signature.
  EXPECT_EQ(setup.app.world.Files().LoadFile(setup.Install() + "kvluninst.exe"), signed_copy);
}

TEST(SingleSetup, FilesBesideItOfTheSameNamesAreNotUsed) {
  SingleSetup setup(SetupFile(PayloadMembers()));
  AppWorld& app = setup.app;
  // These are the names that a run from separate files would read: the settings after the program,
  // the other two as the settings name them. If they were used, the title would be "Planted" and
  // the data file could not be unpacked.
  app.world.WriteText(app.world.Path("Setup\\Gauges Setup.ini"),
                      "[Settings]\r\nArchiveFile=gauges.dat\r\nLicenseFile=terms.rtf\r\n"
                      "Title=Planted\r\n");
  app.world.WriteText(app.world.Path("Setup\\gauges.dat"), "planted data");
  app.world.WriteText(app.world.Path("Setup\\terms.rtf"), "{\\rtf1 planted\\par}");
  ASSERT_EQ(setup.RunSilently(), app::kExitInstalled) << setup.Log();
  EXPECT_EQ(app.world.ReadText(setup.Install() + "lib\\gauge.dcu"), "gauge unit");
  // The title reaches the registry as the text of the package value, so it tells which settings
  // were read. The value's name is the path the package was installed to.
  const platform::RegistryValue package = app.world.Registry().ReadValue(
      platform::RootKey::CurrentUser, "\\Software\\Borland\\Delphi\\5.0\\Known packages",
      app.world.Path("WINDOWS\\SYSTEM") + "\\gauges50.bpl");
  EXPECT_EQ(package.text, kSetupTitle);
}

// The wizard as the program makes it: with the services that read the setup.
struct Wizard {
  explicit Wizard(SingleSetup& setup)
      : services(setup.app.services),
        backdrop(setup.app.application),
        wizard(setup.app.application, services.services(), backdrop) {}
  // Members are built in the order they are declared. The wizard takes both the services and the
  // backdrop, so it has to come last.
  app::SetupServices services;
  app::TfrmMain backdrop;
  app::Tfrm_wizard wizard;
};

TEST(SingleSetup, TheWizardShowsTheLicenceTitleAndLogoThatItCarries) {
  // This is no real bitmap. The test only follows the bytes from the payload to the control, so
  // any content will do.
  const std::string logo = "BM a vendor's picture";
  // The file name in this setting has to match the name of the member added below, or the logo
  // would not be found.
  std::vector<Member> members = PayloadMembers("LogoFile=tidewater.bmp\r\n");
  members.push_back({"tidewater.bmp", BytesOf(logo)});
  SingleSetup with_logo(SetupFile(members));
  Wizard shown(with_logo);
  ASSERT_EQ(shown.wizard.FormCreate(), app::Tfrm_wizard::Creation::Completed);
  EXPECT_EQ(shown.wizard.Caption(), kSetupTitle);
  EXPECT_EQ(shown.wizard.rtfLicense.Text(), "{\\rtf1 Tidewater terms\\par}");
  EXPECT_EQ(shown.wizard.imgLogo.bitmap, BytesOf(logo));
  // Drawn in the logo's place (78 wide at 96 DPI) whatever its size in pixels.
  EXPECT_EQ(shown.wizard.imgLogo.bitmap_width, 78);

  // Without a LogoFile setting the control holds no bitmap and keeps the built-in resource.
  SingleSetup without(SetupFile(PayloadMembers()));
  Wizard plain(without);
  ASSERT_EQ(plain.wizard.FormCreate(), app::Tfrm_wizard::Creation::Completed);
  EXPECT_TRUE(plain.wizard.imgLogo.bitmap.empty());
  EXPECT_EQ(plain.wizard.imgLogo.bitmap_width, 0);
  EXPECT_EQ(plain.wizard.imgLogo.resource, "LOGO");
}

// A setup program changed in one place, and the part the log must name.
struct Damage {
  const char* name;
  // Given the undamaged contents and the size of the file, this returns the offset of the byte to
  // change. It is a plain function pointer, so the lambdas below cannot capture anything.
  std::size_t (*where)(const archive::SetupContents& sound, std::size_t size);
  const char* part;
};

void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

class DamagedSetup : public testing::TestWithParam<Damage> {
 protected:
  static Bytes Damaged() {
    Bytes file = SetupFile(PayloadMembers());
    // The contents are read while the file is still sound, because the offsets could not be relied
    // on afterwards. Flipping a single bit is sure to change the byte, whatever its value, and
    // at() throws if an offset lies outside the file.
    file.at(GetParam().where(archive::ReadSetupFile(file), file.size())) ^= 0x20;
    return file;
  }
};

TEST_P(DamagedSetup, UnattendedEndsWithCodeOneNamesTheDamageAndInstallsNothing) {
  SingleSetup setup(Damaged());
  EXPECT_EQ(setup.RunSilently(), app::kExitStartupFailed);
  const std::string log = setup.Log();
  EXPECT_NE(log.find("The setup program is damaged: "), std::string::npos) << log;
  EXPECT_NE(log.find(GetParam().part), std::string::npos) << log;
  EXPECT_NE(log.find("Exit code: 1 ("), std::string::npos) << log;
  // The check has to come before the first write: not even the install directory may be left
  // behind.
  EXPECT_FALSE(setup.app.world.Files().DirectoryExists(setup.Install()));
}

TEST_P(DamagedSetup, WithoutSwitchesOneBoxSaysWhichFileAndWhatToDo) {
  SingleSetup setup(Damaged());
  EXPECT_EQ(setup.Run(""), app::kExitStartupFailed);
  // The count is asserted before the first event is read. The box gives the same text for all
  // three kinds of damage; only the log names the part.
  ASSERT_EQ(setup.app.events.size(), 1u);
  EXPECT_EQ(setup.app.events[0],
            "Error The setup program \"" + setup.Program() +
                "\" is damaged, so nothing was installed. Download it again, or ask its vendor "
                "for a new copy.");
  EXPECT_FALSE(setup.app.world.Files().DirectoryExists(setup.Install()));
}

// The three offsets fall into the three parts of a setup file: 0x400 into the program at its
// front, the next into the payload, and size - 2 into the trailer at its end.
INSTANTIATE_TEST_SUITE_P(
    EachPart, DamagedSetup,
    testing::Values(
        Damage{"Program",
               [](const archive::SetupContents&, std::size_t) -> std::size_t { return 0x400; },
               "program part"},
        Damage{"Payload",
               [](const archive::SetupContents& sound, std::size_t) {
                 // Index 1 is gauges.dat, and its offset counts from the start of the setup file,
                 // so this is the fourth byte of the data file.
                 return sound.members[1].offset + 3;
               },
               "payload"},
        Damage{"Trailer", [](const archive::SetupContents&, std::size_t size) { return size - 2; },
               "trailer"}),
    kvl_test::CaseName());

// A file put at the setup's path after the program started is never read:
// every read goes through the file the program held open at start.
TEST(SingleSetup, AFileSwappedInAtItsPathAfterTheStartIsNotInstalled) {
  SingleSetup setup(SetupFile(PayloadMembers()));
  // The file has to be held before the other one is written to its path, since the order is what
  // the test is about.
  setup.Start();
  // The other file is a complete and sound setup with the same names and title, so a check for
  // damage would not turn it away. Only the text of the installed unit tells which of the two was
  // read.
  std::vector<Member> planted = PayloadMembers();
  planted[1].bytes = archive::BuildDataFile(
      {{"[common_files]\\[installpath]\\lib\\gauge.dcu", lh5::Encode(BytesOf("planted unit"))}});
  setup.app.world.Files().WriteFile(setup.Program(), SetupFile(planted));
  ASSERT_EQ(setup.RunSilently(), app::kExitInstalled) << setup.Log();
  EXPECT_EQ(setup.app.world.ReadText(setup.Install() + "lib\\gauge.dcu"), "gauge unit");
}

// The file the program opened at start is not the one that runs (it was
// swapped in before the open): nothing is read from it.
TEST(SingleSetup, AFileThatIsNotTheRunningOneIsRefusedWithAMessage) {
  SingleSetup setup(SetupFile(PayloadMembers()));
  setup.Start().failure = "the file at its path is not the one that runs";
  EXPECT_EQ(setup.RunSilently(), app::kExitStartupFailed);
  EXPECT_NE(setup.Log().find("The setup program cannot be read as the program that runs: the "
                             "file at its path is not the one that runs"),
            std::string::npos)
      << setup.Log();
  // The count of reads shows that the refusal came first, and not after a look at the contents.
  EXPECT_EQ(setup.held->reads, 0u);
  EXPECT_FALSE(setup.app.world.Files().DirectoryExists(setup.Install()));

  // A second setup is run without switches, to see the box in place of the log. The box leaves out
  // the reason given in failure, which only the log repeats.
  SingleSetup shown(SetupFile(PayloadMembers()));
  shown.Start().failure = "it cannot be opened";
  EXPECT_EQ(shown.Run(""), app::kExitStartupFailed);
  ASSERT_EQ(shown.app.events.size(), 1u);
  EXPECT_EQ(shown.app.events[0],
            "Error The setup program \"" + shown.Program() +
                "\" cannot be read as the program that is running, so nothing was installed. It "
                "may have been moved or replaced after it started: start it again, and leave it "
                "where it is until the installation has finished.");
}

// What the system's trust check says of a setup, signed or not, and what the
// program does with it.
struct TrustCase {
  const char* name;
  // This decides whether the file gets a certificate table, independently of the verdict, so the
  // two can disagree.
  bool signed_file;
  platform::SignatureVerdict verdict;
  // The install directory is expected to exist exactly when this is kExitInstalled.
  int exit_code;
  const char* log_phrase;
};

void PrintTo(const TrustCase& c, std::ostream* out) { *out << c.name; }

class SetupTrust : public testing::TestWithParam<TrustCase> {};

TEST_P(SetupTrust, ASignatureThatDoesNotHoldStopsTheSetupBeforeItInstalls) {
  const TrustCase& c = GetParam();
  const Bytes file = SetupFile(PayloadMembers());
  SingleSetup setup(c.signed_file ? Signed(file) : file);
  platform::HeldProgramFile& held = setup.Start();
  // The table that Signed() adds is only filler, so the verdict of the check has to be set by
  // hand.
  held.signature = {c.verdict, "the verdict of the check"};
  EXPECT_EQ(setup.RunSilently(), c.exit_code) << setup.Log();
  // The exit code alone would not show the order; this confirms that the signature was checked
  // before the contents were read.
  EXPECT_TRUE(held.checked_before_read);
  EXPECT_NE(setup.Log().find(c.log_phrase), std::string::npos) << setup.Log();
  EXPECT_EQ(setup.app.world.Files().DirectoryExists(setup.Install()),
            c.exit_code == app::kExitInstalled);
}

// With a certificate table only the verdict Holds lets the setup install: both Broken and None
// stop it. Without a table the verdict makes no difference, so the last two cases install.
INSTANTIATE_TEST_SUITE_P(
    Each, SetupTrust,
    testing::Values(
        TrustCase{"SignedAndHolding", true, platform::SignatureVerdict::Holds, app::kExitInstalled,
                  "Signature: the verdict of the check"},
        TrustCase{"SignedAndBroken", true, platform::SignatureVerdict::Broken,
                  app::kExitStartupFailed,
                  "The setup program's signature does not hold: the verdict of the check"},
        TrustCase{"ATableWithoutASignature", true, platform::SignatureVerdict::None,
                  app::kExitStartupFailed, "The setup program's signature does not hold"},
        TrustCase{"UnsignedAsToday", false, platform::SignatureVerdict::None, app::kExitInstalled,
                  "Exit code: 0 (installed)"},
        // An unsigned setup is not held to a check that cannot run.
        TrustCase{"UnsignedWhereTheCheckFails", false, platform::SignatureVerdict::Broken,
                  app::kExitInstalled, "Exit code: 0 (installed)"}),
    kvl_test::CaseName());

TEST(SingleSetup, ABrokenSignatureIsShownInOneBoxThatSaysWhatToDo) {
  SingleSetup setup(Signed(SetupFile(PayloadMembers())));
  setup.Start().signature = {platform::SignatureVerdict::Broken, "digest"};
  EXPECT_EQ(setup.Run(""), app::kExitStartupFailed);
  // Exactly one box may appear. It does not repeat the detail "digest" from the check.
  ASSERT_EQ(setup.app.events.size(), 1u);
  EXPECT_EQ(setup.app.events[0],
            "Error The setup program \"" + setup.Program() +
                "\" carries a digital signature that does not hold: the file was changed after "
                "it was signed, so nothing was installed. Download it again, or ask its vendor "
                "for a new copy.");
  EXPECT_FALSE(setup.app.world.Files().DirectoryExists(setup.Install()));
}

// The uninstaller copy, renamed and put beside settings, a licence and a data
// file of anyone's making, installs none of it, however it is started; it
// still uninstalls.
TEST(UninstallerCopy, InstallsNothingWhateverLiesBesideIt) {
  struct Start {
    const char* switches;
    bool box;  // the refusal is a box (else the log says it)
  };
  const Start starts[] = {
      {"", true}, {"/SILENT /ACCEPTLICENSE", false}, {"/VERYSILENT /ACCEPTLICENSE", false}};
  for (const Start& start : starts) {
    SCOPED_TRACE(start.switches);
    // Each start gets a new world, so events and files of one run cannot be mistaken for those of
    // another.
    AppWorld app;
    // The data file is a valid archive, so a damaged or absent one cannot be the reason why
    // nothing is installed.
    app.world.Files().WriteFile(
        app.world.Path("Setup\\kvl.dat"),
        archive::BuildDataFile({{"[common_files]\\[installpath]\\lib\\planted.dcu",
                                 lh5::Encode(BytesOf("planted"))}}));
    // The marked program is put at the path of the ordinary setup program, so only the mark inside
    // it tells the two apart, not its name.
    app.world.Files().WriteFile(app.world.Path("Setup\\kvlsetup.exe"),
                                UninstallerOf(TinyProgram()));
    app.InstallDelphi5();
    const std::string log = app.world.Path("setup.log");
    // Only the silent starts get a /LOG switch, because the start without switches reports its
    // refusal in a box.
    const std::string command_line = "\"" + app.world.Path("Setup\\kvlsetup.exe") + "\" " +
                                     start.switches + (start.box ? "" : " /LOG=\"" + log + "\"");
    const int code =
        app::RunProgram(command_line, app::ParseCommandLine(command_line), nullptr, app.services);
    EXPECT_EQ(code, app::kExitStartupFailed);
    if (start.box) {
      ASSERT_EQ(app.events.size(), 1u);
      EXPECT_NE(app.events[0].find("is the uninstaller that an installation left in its folder"),
                std::string::npos)
          << app.events[0];
    } else {
      EXPECT_NE(app.world.ReadText(log).find("it installs nothing"), std::string::npos)
          << app.world.ReadText(log);
    }
    // Not even the parent folder of an installation may have been made.
    EXPECT_FALSE(app.world.Files().DirectoryExists(app.world.Path("Components")));
  }
}

TEST(UninstallerCopy, StillUninstalls) {
  AppWorld app;
  app.world.Files().WriteFile(app.world.Path("Setup\\kvlsetup.exe"), UninstallerOf(TinyProgram()));
  const std::string log = app.world.Path("setup.log");
  const std::string command_line = "\"" + app.world.Path("Setup\\kvlsetup.exe") +
                                   "\" /UNINSTALL /VERYSILENT /LOG=\"" + log + "\"";
  // The exit code is left aside, because the test sets up no installation to remove. What counts
  // is that the log speaks of uninstalling and does not hold the refusal that the mark causes on
  // other starts.
  app::RunProgram(command_line, app::ParseCommandLine(command_line), nullptr, app.services);
  EXPECT_EQ(app.world.ReadText(log).find("installs nothing"), std::string::npos)
      << app.world.ReadText(log);
  EXPECT_NE(app.world.ReadText(log).find("Uninstall"), std::string::npos)
      << app.world.ReadText(log);
}

}  // namespace

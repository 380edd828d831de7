// The installer run from a single setup program: everything it needs comes
// from its own file, checked before use; a damaged file installs nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/exit_codes.h"
#include "app/program.h"
#include "app/setup_payload.h"
#include "archive/data_file.h"
#include "archive/setup_file.h"
#include "lh5/lh5.h"
#include "tests/app/app_world.h"
#include "tests/common/case_names.h"

namespace {

using app_test::AppWorld;
using Bytes = std::vector<std::uint8_t>;

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A small 32-bit program with kvlsetup.exe's resources.
Bytes TinyProgram() {
  std::ifstream in(KVL_TEST_DATA_DIR "/pe/tiny.exe", std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const char* const kSetupTitle = "Tidewater Gauges";

struct Member {
  std::string name;
  Bytes bytes;
};

std::vector<Member> PayloadMembers(const std::string& extra_settings = "") {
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
  std::vector<archive::PayloadSource> sources;
  for (const Member& member : members)
    sources.push_back({member.name, member.bytes.data(), member.bytes.size()});
  Bytes file;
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
    app.world.MakeDirectories("Components\\Tidewater");
    app.world.MakeDirectories("Setup");
    app.environment.SetProgramPath(Program());
    app.world.Files().WriteFile(Program(), setup);
    app.InstallDelphi5();
  }

  static app_test::Shipment Nothing() {
    app_test::Shipment nothing;
    nothing.settings_file = nothing.license_file = nothing.data_file = false;
    nothing.program_file = false;
    return nothing;
  }

  std::string Program() const { return app.world.Path("Setup\\Gauges Setup.exe"); }
  std::string Install() const { return app.world.Path("Components\\Tidewater\\Gauges\\"); }

  int Run(const std::string& switches) {
    const std::string command_line = "\"" + Program() + "\" " + switches;
    const app::ParsedCommandLine parsed = app::ParseCommandLine(command_line);
    return app::RunProgram(command_line, parsed, nullptr, app.services);
  }
  int RunSilently() {
    return Run("/VERYSILENT /ACCEPTLICENSE /DIR=\"" + Install() +
               "\" /IDE=delphi5 /PACKAGES=yes /LOG=\"" + app.world.Path("setup.log") + "\"");
  }
  std::string Log() { return app.world.ReadText(app.world.Path("setup.log")); }

  AppWorld app;
};

TEST(SingleSetup, InstallsFromItsOwnFileAloneAndLeavesTheProgramWithoutPayload) {
  SingleSetup setup(SetupFile(PayloadMembers()));
  ASSERT_EQ(setup.RunSilently(), app::kExitInstalled) << setup.Log();
  EXPECT_EQ(setup.app.world.ReadText(setup.Install() + "lib\\gauge.dcu"), "gauge unit");
  EXPECT_TRUE(setup.app.world.Files().FileExists(setup.Install() + "inst.log"));
  // The uninstaller is the program part: no payload's megabytes.
  EXPECT_EQ(setup.app.world.Files().LoadFile(setup.Install() + "kvluninst.exe"), TinyProgram());
  // Nothing of the payload was laid out on disk.
  std::vector<std::string> beside;
  for (const char* name : {"Gauges Setup.ini", "gauges.dat", "terms.rtf"}) {
    if (setup.app.world.Files().FileExists(setup.app.world.Path("Setup\\") + name))
      beside.push_back(name);
  }
  EXPECT_TRUE(beside.empty()) << beside.front();
  EXPECT_NE(setup.Log().find("Exit code: 0 (installed)"), std::string::npos) << setup.Log();
}

// The disk beneath a wrapper: counts the bytes that reach it.
class CountedDisk : public platform::ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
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
  const app::PayloadFolder folder = app::PayloadFolder::Read(disk, setup.Program());
  ASSERT_EQ(folder.kind(), app::PayloadFolder::Kind::Payload);
  app::PayloadFileSystem files(disk, folder);
  const std::string journal = setup.app.world.Path("Components\\Tidewater\\inst.jnl");
  constexpr std::size_t kLines = 200;
  const Bytes line = BytesOf(std::string(99, 'x') + "\n");

  for (std::size_t i = 0; i < kLines; ++i) files.AppendFile(journal, line);

  EXPECT_EQ(disk.appends, kLines);
  EXPECT_EQ(disk.written, kLines * line.size());
  EXPECT_EQ(setup.app.world.Files().LoadFile(journal).size(), kLines * line.size());
}

TEST(SingleSetup, TheSignedProgramCopyItCarriesBecomesTheUninstaller) {
  std::vector<Member> members = PayloadMembers();
  Bytes signed_copy = TinyProgram();
  signed_copy.insert(signed_copy.end(), 64, 0x5A);  // stands for a certificate table
  members.push_back({"kvlsetup.exe", signed_copy});
  SingleSetup setup(SetupFile(members));
  ASSERT_EQ(setup.RunSilently(), app::kExitInstalled) << setup.Log();
  EXPECT_EQ(setup.app.world.Files().LoadFile(setup.Install() + "kvluninst.exe"), signed_copy);
}

TEST(SingleSetup, FilesBesideItOfTheSameNamesAreNotUsed) {
  SingleSetup setup(SetupFile(PayloadMembers()));
  AppWorld& app = setup.app;
  app.world.WriteText(app.world.Path("Setup\\Gauges Setup.ini"),
                      "[Settings]\r\nArchiveFile=gauges.dat\r\nLicenseFile=terms.rtf\r\n"
                      "Title=Planted\r\n");
  app.world.WriteText(app.world.Path("Setup\\gauges.dat"), "planted data");
  app.world.WriteText(app.world.Path("Setup\\terms.rtf"), "{\\rtf1 planted\\par}");
  ASSERT_EQ(setup.RunSilently(), app::kExitInstalled) << setup.Log();
  EXPECT_EQ(app.world.ReadText(setup.Install() + "lib\\gauge.dcu"), "gauge unit");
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
  app::SetupServices services;
  app::TfrmMain backdrop;
  app::Tfrm_wizard wizard;
};

TEST(SingleSetup, TheWizardShowsTheLicenceTitleAndLogoThatItCarries) {
  const std::string logo = "BM a vendor's picture";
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
  std::size_t (*where)(const archive::SetupContents& sound, std::size_t size);
  const char* part;
};

void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

class DamagedSetup : public testing::TestWithParam<Damage> {
 protected:
  static Bytes Damaged() {
    Bytes file = SetupFile(PayloadMembers());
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
  EXPECT_FALSE(setup.app.world.Files().DirectoryExists(setup.Install()));
}

TEST_P(DamagedSetup, WithoutSwitchesOneBoxSaysWhichFileAndWhatToDo) {
  SingleSetup setup(Damaged());
  EXPECT_EQ(setup.Run(""), app::kExitStartupFailed);
  ASSERT_EQ(setup.app.events.size(), 1u);
  EXPECT_EQ(setup.app.events[0],
            "Error The setup program \"" + setup.Program() +
                "\" is damaged, so nothing was installed. Download it again, or ask its vendor "
                "for a new copy.");
  EXPECT_FALSE(setup.app.world.Files().DirectoryExists(setup.Install()));
}

INSTANTIATE_TEST_SUITE_P(
    EachPart, DamagedSetup,
    testing::Values(
        Damage{"Program",
               [](const archive::SetupContents&, std::size_t) -> std::size_t { return 0x400; },
               "program part"},
        Damage{"Payload",
               [](const archive::SetupContents& sound, std::size_t) {
                 return sound.members[1].offset + 3;
               },
               "payload"},
        Damage{"Trailer", [](const archive::SetupContents&, std::size_t size) { return size - 2; },
               "trailer"}),
    kvl_test::CaseName());

}  // namespace

// The installation without a window: the install-directory check, the run
// through the real engine, the program copy and the installed-programs
// entry, the removal of an earlier installation, and the typed outcome and
// the listener's account of each way a run ends.
#include "app/installation.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/programs_entry.h"
#include "archive/data_file.h"
#include "lh5/lh5.h"
#include "tests/app/app_world.h"
#include "tests/common/case_names.h"

namespace {

using app_test::AppWorld;
using platform::RootKey;

// Copies the characters without a closing zero: "package" becomes seven bytes.
lh5::Bytes BytesOf(const std::string& text) { return lh5::Bytes(text.begin(), text.end()); }

// The names stand in the order of the outcome variant's alternatives. Adding or moving an
// alternative needs the same change here, or the index picks a wrong name or runs past the array.
const char* KindOf(const app::InstallationOutcome& outcome) {
  const char* const kinds[] = {"not run", "installed", "cancelled", "failed"};
  return kinds[outcome.index()];
}

// What the listener heard, in order.
class RecordingListener : public app::InstallationListener {
 public:
  void DirectoryMade(const std::string& directory) override {
    heard.push_back("made " + directory);
  }
  void Starting(const app::InstallationChoice& choice) override {
    // Product and version key are joined without a blank, so Delphi 5 is heard as "starting
    // delphi5 in " and the directory.
    heard.push_back("starting " + choice.target.product_key + choice.target.version_key + " in " +
                    choice.directory);
  }
  void Ended(const app::Installation& installation) override {
    // The outcome is read from the installation during the call, so it must be settled before the
    // listener hears of the end.
    heard.push_back(std::string("ended ") + KindOf(installation.Outcome()));
  }
  std::vector<std::string> heard;
};

class CountingProgress : public archive::ProgressSink {
 public:
  // Keeps the positions in order, so a test can check that the last one is 100.
  void SetPosition(int position) override { positions.push_back(position); }
  std::vector<int> positions;
};

// A vendor's folder with a library for Delphi 5, and a machine with Delphi 5.
class InstallationWorld {
 public:
  explicit InstallationWorld(const app_test::Shipment& shipment = {}) : app(shipment) {
    app.InstallDelphi5();
    // Only the parent is made. The GridPack folder below it is missing, so PrepareDirectory has
    // something to ask about and to make.
    app.world.MakeDirectories("Components\\KVL");
    // The bracketed parts are resolved by the engine: the first entry ends up as lib\grid.dcu
    // below the install directory, where the tests look for it.
    const std::vector<archive::DataFileEntry> entries{
        {"[common_files]\\[installpath]\\lib\\grid.dcu", lh5::Encode(BytesOf("grid unit"))},
        {"[common_delphi_files]\\[window_sys]\\kvlgrid50.bpl", lh5::Encode(BytesOf("package"))},
    };
    // The run goes through the real engine, so the data file has to be a genuine archive with
    // encoded contents.
    app.world.Files().WriteFile(app.world.Path("Setup\\kvl.dat"), archive::BuildDataFile(entries));
    installation.SetListener(&listener);
    installation.Configure({app.world.Path("Setup\\kvl.dat"), app.world.Path("WINDOWS"),
                            app.world.Path("WINDOWS\\SYSTEM"), "KVL Grid Pack", "KVL Software",
                            "2.1", archive::MessagePump::kPendingOnly});
  }

  // The closing backslash is part of the directory, so file names are appended to it directly and
  // the listener's texts contain it.
  std::string Directory() const { return app.world.Path("Components\\KVL\\GridPack\\"); }
  // The entry is identified by product, directory and IDE together; the same directory used for
  // another IDE is a different entry.
  app::ProgramsEntryId Entry() const { return {"KVL Grid Pack", Directory(), "delphi5"}; }
  bool Entered() { return app.world.Registry().KeyExists(RootKey::CurrentUser, EntryKey()); }
  std::string EntryKey() const { return app::ProgramsEntryKey(Entry()); }

  // From the directory page to the end of the run, the directory made on the way.
  const app::InstallationOutcome& InstallAll(bool register_packages = true) {
    // The order matters: the directory is made, then the choice is set, then the run uses both.
    // The question is answered with yes. A failed check is reported but does not stop the helper.
    EXPECT_EQ(installation.PrepareDirectory(Directory(), [] { return true; }),
              app::DirectoryCheck::Ready);
    installation.Choose({Directory(), Delphi5(), "Delphi 5"});
    return installation.Install(register_packages, progress);
  }

  static ide::TargetIde Delphi5() {
    return {"delphi", "5", "C:\\Program Files\\Borland\\Delphi5", {}};
  }

  // Members are built in this order, and the installation takes its services from app, so app has
  // to stay first.
  AppWorld app;
  app::Installation installation{app.services};
  RecordingListener listener;
  CountingProgress progress;
};

TEST(InstallationSteps, ARunInstallsCopiesTheProgramAndEntersItThenTheListenerHearsTheOutcome) {
  InstallationWorld run;

  const app::InstallationOutcome& outcome = run.InstallAll();

  // get_if gives null for another kind of outcome, and the assertion then ends the test before the
  // pointer is used.
  const auto* installed = std::get_if<app::outcome::Installed>(&outcome);
  ASSERT_NE(installed, nullptr) << KindOf(outcome);
  // The reason is dereferenced only when the expectation fails, which is exactly when there is
  // one.
  EXPECT_FALSE(installed->not_entered.has_value()) << *installed->not_entered;
  const std::string directory = run.Directory();
  EXPECT_EQ(run.app.world.ReadText(directory + "lib\\grid.dcu"), "grid unit");
  EXPECT_EQ(run.app.world.ReadText(directory + app::kUninstallerFileName), app_test::kProgramBytes);
  EXPECT_EQ(app::ProgramsEntryName(run.app.world.Registry(), run.Entry()),
            "KVL Grid Pack (Delphi 5)");
  EXPECT_TRUE(run.installation.RegisterPackages());
  EXPECT_FALSE(run.installation.Log().empty());
  EXPECT_EQ(run.progress.positions.back(), 100);
  // Nothing was shown: the wizard asks and tells.
  EXPECT_TRUE(run.app.world.Dialogs().Transcript().empty());

  // The listener hears the end only when the wizard has told the user.
  EXPECT_EQ(run.listener.heard,
            (std::vector<std::string>{"made " + directory, "starting delphi5 in " + directory}));
  run.installation.Announce();
  EXPECT_EQ(run.listener.heard.back(), "ended installed");
}

// The install-directory page's check, with the answer to "Create new
// directory?" where it is asked.
struct DirectoryCase {
  const char* name;
  const char* directory;  // below the world's root; "" for a name without a drive
  bool exists;
  // Counts only where the question is put. The existing directory is ready despite a no here, and
  // the name without a drive is invalid despite a yes.
  bool agree;
  app::DirectoryCheck check;
  bool asked;
  bool made;

  friend void PrintTo(const DirectoryCase& c, std::ostream* out) { *out << c.name; }
};

class DirectoryChecks : public testing::TestWithParam<DirectoryCase> {};

TEST_P(DirectoryChecks, ReadyOnlyWhenUsableAndThereOrMadeWithTheUsersAgreement) {
  const DirectoryCase& c = GetParam();
  InstallationWorld run;
  if (c.exists) run.app.world.MakeDirectories(c.directory);
  // An empty name becomes the relative "GridPack\", which has no drive; other names are placed
  // below the world's root.
  const std::string directory =
      std::string(c.directory).empty() ? "GridPack\\" : run.app.world.Path(c.directory) + "\\";
  bool asked = false;

  const app::DirectoryCheck check = run.installation.PrepareDirectory(directory, [&] {
    asked = true;
    return c.agree;
  });

  EXPECT_EQ(check, c.check);
  EXPECT_EQ(run.installation.LastDirectoryCheck(), c.check);
  EXPECT_EQ(asked, c.asked);
  // A refusal or an invalid name leaves the disk as it was.
  EXPECT_EQ(run.app.world.Files().DirectoryExists(directory), c.exists || c.made);
  const std::vector<std::string> heard_made{"made " + directory};
  EXPECT_EQ(run.listener.heard, c.made ? heard_made : std::vector<std::string>{});
}

// In missing_agreed both New and GridPack are absent. Both levels are made, yet the listener hears
// one message, with the full path.
INSTANTIATE_TEST_SUITE_P(
    InstallationSteps, DirectoryChecks,
    testing::Values(DirectoryCase{"existing", "Components\\KVL\\GridPack", true, false,
                                  app::DirectoryCheck::Ready, false, false},
                    DirectoryCase{"missing_agreed", "Components\\KVL\\New\\GridPack", false, true,
                                  app::DirectoryCheck::Ready, true, true},
                    DirectoryCase{"missing_refused", "Components\\KVL\\GridPack", false, false,
                                  app::DirectoryCheck::Refused, true, false},
                    DirectoryCase{"without_drive", "", false, true, app::DirectoryCheck::Invalid,
                                  false, false}),
    kvl_test::CaseName());

TEST(InstallationSteps, ACancelDuringTheRunEndsCancelledWithoutProgramCopyOrEntry) {
  InstallationWorld run;
  // The engine lets messages through while it works, so the cancel arrives in the middle of the
  // run without a second thread.
  run.app.world.Desktop().on_process_messages = [&run] { run.installation.Cancel(); };

  const app::InstallationOutcome& outcome = run.InstallAll();

  const auto* cancelled = std::get_if<app::outcome::Cancelled>(&outcome);
  ASSERT_NE(cancelled, nullptr) << KindOf(outcome);
  EXPECT_TRUE(cancelled->rollback.Complete());
  const std::string directory = run.Directory();
  EXPECT_FALSE(run.app.world.Files().FileExists(directory + "lib\\grid.dcu"));
  EXPECT_FALSE(run.app.world.Files().FileExists(directory + app::kUninstallerFileName));
  EXPECT_FALSE(run.Entered());
  EXPECT_TRUE(run.installation.CancelFlag().set);

  // The directory it made holds only the install log of the cancelled run,
  // so it stays; an empty one goes.
  run.installation.RemoveCreatedDirectories();
  EXPECT_TRUE(run.app.world.Files().DirectoryExists(directory));
  // With its log gone the directory is empty and could be removed. It stays because the first call
  // already dropped it from the list of created directories.
  run.app.world.Files().DeleteFile(directory + "inst.log");
  run.installation.RemoveCreatedDirectories();
  EXPECT_TRUE(run.app.world.Files().DirectoryExists(directory)) << "forgotten after the first";
}

TEST(InstallationSteps, AFailedRunEndsFailedWithTheEnginesErrorAndNothingEntered) {
  InstallationWorld run;
  // The path is configured but the file is gone, so the failure comes from the engine during the
  // run and not from the directory check.
  run.app.world.Files().DeleteFile(run.app.world.Path("Setup\\kvl.dat"));

  const app::InstallationOutcome& outcome = run.InstallAll();

  const auto* failed = std::get_if<app::outcome::Failed>(&outcome);
  ASSERT_NE(failed, nullptr) << KindOf(outcome);
  EXPECT_STREQ(failed->error.what(), "Archive file UnPack error.");
  // The message is the general one; the cause carries the detail.
  EXPECT_FALSE(failed->error.cause().empty());
  EXPECT_FALSE(run.app.world.Files().FileExists(run.Directory() + app::kUninstallerFileName));
  EXPECT_FALSE(run.Entered());
  run.installation.Announce();
  EXPECT_EQ(run.listener.heard.back(), "ended failed");
}

TEST(InstallationSteps, AProgramThatCannotBeCopiedLeavesTheInstallationAndSaysWhy) {
  app_test::Shipment shipment;
  // Without a program file there is nothing to copy as the uninstaller. The outcome is still
  // Installed: the library stays, no entry is made, and not_entered holds the reason.
  shipment.program_file = false;
  InstallationWorld run(shipment);

  const app::InstallationOutcome& outcome = run.InstallAll();

  const auto* installed = std::get_if<app::outcome::Installed>(&outcome);
  ASSERT_NE(installed, nullptr) << KindOf(outcome);
  ASSERT_TRUE(installed->not_entered.has_value());
  EXPECT_FALSE(installed->not_entered->empty());
  EXPECT_EQ(run.app.world.ReadText(run.Directory() + "lib\\grid.dcu"), "grid unit");
  EXPECT_FALSE(run.Entered());
}

TEST(InstallationSteps, AnEarlierInstallationForTheSameIdeIsFoundAndTakenOutWithItsEntryAndCopy) {
  InstallationWorld run;
  run.InstallAll();
  ASSERT_TRUE(run.Entered());

  // A fresh object knows nothing of the first run, so the earlier installation has to be found
  // from what that run left on the machine. Directory and IDE are enough for that; Configure is
  // not called.
  app::Installation again(run.app.services);
  again.Choose({run.Directory(), InstallationWorld::Delphi5(), "Delphi 5"});
  EXPECT_TRUE(again.HoldsEarlier());
  app::Installation other_ide(run.app.services);
  // The same directory with Delphi 6 must not count, or installing for a second IDE would take out
  // the first one's files.
  other_ide.Choose({run.Directory(), {"delphi", "6", "C:\\D6", {}}, "Delphi 6"});
  EXPECT_FALSE(other_ide.HoldsEarlier());

  CountingProgress progress;
  const archive::UndoReport report = again.RemoveEarlier(progress);

  EXPECT_TRUE(report.Complete());
  const std::string directory = run.Directory();
  EXPECT_FALSE(run.app.world.Files().FileExists(directory + "lib\\grid.dcu"));
  EXPECT_FALSE(run.app.world.Files().FileExists(directory + app::kUninstallerFileName));
  EXPECT_FALSE(run.Entered());
  EXPECT_FALSE(again.HoldsEarlier());
  // The directory stays for the installation that follows.
  EXPECT_TRUE(run.app.world.Files().DirectoryExists(directory));
}

}  // namespace

// What the undo walk reports of each log entry: undone, not there, kept on
// purpose or stayed, whether a kept original went back, and the reason of
// each item that stayed, as it happened.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "archive/rollback.h"
#include "tests/common/test_world.h"

namespace {

using Result = archive::EntryUndo::Result;
using Reason = archive::StayedItem::Reason;

// Each case builds its log by hand, a directory entry and then the file inside it, so no
// installation runs. The directory can come out Undone only if the file is gone first, so the
// expectations hold for a walk from the last entry back to the first.
TEST(UndoResults, EachEntrySaysWhatBecameOfIt) {
  const struct {
    const char* name;
    bool kept_an_original;  // the run set a former grid.dcu aside as grid.dcu.kvlbak
    // Never acted out on the disk: the test hands this flag to the undo through its callback.
    bool changed;           // the uninstall finds the file changed since the installation
    std::function<void(TestWorld&, const std::string& lib)> arrange;
    // Kept whenever something is still in lib when the walk reaches it: the user's notes.txt, a
    // locked grid.dcu, or the former file just put back.
    Result directory;
    Result file;
    bool original_put_back;
    // A directory that is Kept adds no item here, while a changed file does although its result is
    // Kept too. One file entry can add two, as in the last case.
    std::vector<Reason> stayed;  // in the walk's order
  } cases[] = {
      {"all undone",
       false,
       false,
       [](TestWorld&, const std::string&) {},
       Result::Undone,
       Result::Undone,
       false,
       {}},
      {"the user put a file in the directory",
       false,
       false,
       [](TestWorld& w, const std::string& lib) { w.WriteText(lib + "notes.txt", "n"); },
       Result::Kept,
       Result::Undone,
       false,
       {}},
      {"the file is gone already",
       false,
       false,
       [](TestWorld& w, const std::string& lib) { w.Files().DeleteFile(lib + "grid.dcu"); },
       Result::Undone,
       Result::NotThere,
       false,
       {}},
      {"the file is held open",
       false,
       false,
       [](TestWorld& w, const std::string& lib) { w.Lock(lib + "grid.dcu"); },
       Result::Kept,
       Result::Stayed,
       false,
       {Reason::CannotDelete}},
      {"the former file put back",
       true,
       false,
       [](TestWorld&, const std::string&) {},
       Result::Kept,
       Result::Undone,
       true,
       {}},
      {"the former file held open",
       true,
       false,
       [](TestWorld& w, const std::string& lib) { w.Lock(lib + "grid.dcu.kvlbak"); },
       Result::Kept,
       Result::Stayed,
       false,
       {Reason::CannotPutBack}},
      {"changed since the installation",
       false,
       true,
       [](TestWorld&, const std::string&) {},
       Result::Kept,
       Result::Kept,
       false,
       {Reason::ChangedSinceInstallation}},
      {"changed, with its former file beside it",
       true,
       true,
       [](TestWorld&, const std::string&) {},
       Result::Kept,
       Result::Kept,
       false,
       {Reason::ChangedSinceInstallation, Reason::KeptBesideChangedFile}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestWorld world;
    world.MakeDirectories("GridPack\\lib");
    const std::string lib = world.Path("GridPack\\lib\\");
    const std::string file = lib + "grid.dcu";
    world.WriteText(file, "grid unit");
    archive::InstallLog log;
    // The order of the two appends fixes the indexes used below: ResultOf(0) is the directory,
    // ResultOf(1) the file.
    log.Append(archive::DirectoryCreated{lib});
    archive::FileWritten written{file, {}, {}, archive::FileStamp{9, 1}};
    // The kept copy has to be on the disk and named in the entry, with the path it goes back to.
    if (c.kept_an_original) {
      world.WriteText(file + ".kvlbak", "former");
      written.kept_original = file + ".kvlbak";
      written.original_path = file;
    }
    log.Append(written);
    // Runs after both files and the log exist, because the cases delete or lock what was just
    // written.
    c.arrange(world, lib);
    archive::UndoOptions options;
    options.changed_since_installation = [&](const archive::FileWritten&) { return c.changed; };

    const archive::UndoReport report =
        archive::UndoLog(log, world.Files(), world.Registry(), options);

    EXPECT_EQ(report.ResultOf(0).result, c.directory);
    EXPECT_EQ(report.ResultOf(1).result, c.file);
    EXPECT_EQ(report.ResultOf(1).original_put_back, c.original_put_back);
    std::vector<Reason> stayed;
    for (const archive::StayedItem& item : report.stayed) stayed.push_back(item.reason);
    // Compares whole vectors, so a missing, extra or reordered reason fails the case.
    EXPECT_EQ(stayed, c.stayed) << archive::DescribeStayed(report);
  }
}

}  // namespace

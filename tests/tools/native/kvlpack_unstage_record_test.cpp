// kvlpack unstage trusts no record: one planted in the staging folder that
// reaches past the install directory, or past the folders given to unstage,
// removes nothing; the same record's files inside the folders given go.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/native/kvlpack_process.h"

namespace {

namespace fs = std::filesystem;
using kvlpack_test::KvlpackProcessTest;
using kvlpack_test::ReadText;
using kvlpack_test::WriteText;

class KvlpackUnstageRecordTest : public KvlpackProcessTest {
 protected:
  void SetUp() override {
    KvlpackProcessTest::SetUp();
    if (HasFatalFailure()) return;
    stage_ = dir_ / "stage";
    fs::create_directories(stage_ / "C" / "kvl" / "Grid");
    fs::create_directories(stage_ / "C" / "Users");
    fs::create_directories(stage_ / "C" / "D5" / "Lib");
    WriteText(stage_ / "registry.reg", "Windows Registry Editor Version 5.00\r\n\r\n");
    WriteText(stage_ / "C" / "Users" / "letter.txt", "letter");
    WriteText(stage_ / "C" / "D5" / "Lib" / "kvl.dcu", "unit");
  }

  // A record of one file, whose stamp (size 0, time 0) the staged file need
  // not match: a changed file stays, so only a refused record shows as
  // "damaged".
  void PlantRecord(const std::string& path) {
    WriteText(stage_ / "C" / "kvl" / "Grid" / "inst.rec",
              "KVL install record\t2\r\ninstallation\tdelphi5\tKVL\r\nfile\t" + path +
                  "\t0\t0\t\t\r\nend\t1\r\n");
  }

  fs::path stage_;
};

TEST_F(KvlpackUnstageRecordTest, ARecordReachingOutsideItsFoldersIsDamagedAndNothingGoes) {
  for (const std::string& path :
       {std::string("C:\\kvl\\Grid\\..\\..\\Users\\letter.txt"),
        std::string("C:/kvl/Grid/../../Users/letter.txt"), std::string("C:\\Users\\letter.txt"),
        std::string("C:\\D5\\Lib\\kvl.dcu")}) {
    PlantRecord(path);
    const kvlpack_test::Outcome outcome = Run({"unstage", stage_.string(), "C:\\kvl\\Grid"});
    EXPECT_EQ(outcome.status, 1) << path;
    EXPECT_NE(outcome.err.find("damaged"), std::string::npos) << path << ": " << outcome.err;
    EXPECT_EQ(ReadText(stage_ / "C" / "Users" / "letter.txt"), "letter");
    EXPECT_TRUE(fs::exists(stage_ / "C" / "kvl" / "Grid" / "inst.rec")) << path;
  }
}

TEST_F(KvlpackUnstageRecordTest, TheIdeRootGivenAsStageTookItIsInsideTheFolders) {
  PlantRecord("C:\\D5\\Lib\\kvl.dcu");
  const kvlpack_test::Outcome outcome =
      Run({"unstage", stage_.string(), "C:\\kvl\\Grid", "--root-dir", "C:\\D5"});
  EXPECT_EQ(outcome.err.find("damaged"), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.out.find("uninstalled: delphi5"), std::string::npos) << outcome.out;
}

}  // namespace

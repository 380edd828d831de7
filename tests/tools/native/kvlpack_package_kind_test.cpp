// kvlpack and the kinds of packages: `plan` says which package is a design
// package (entered into the IDE) and which a runtime one (only installed),
// from the package's PACKAGEINFO or the vendor's marker in the manifest;
// `stage` enters only the design packages; `create` refuses a marker it
// cannot carry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/pe_builder.h"
#include "tests/tools/native/kvlpack_process.h"

namespace {

using namespace kvlpack_test;

// Packs the same five packages for each accepting test and follows their kind through the tool:
// plan explains it, list shows the marker, and stage writes registry entries for some of them.
// SetUp() builds the three source files the manifests draw on: one flagged run-only, one flagged
// design-only and one with no package information. The last test gives create markers it must
// refuse, so it writes its own manifest and does not use Pack().
class KvlpackPackageKindTest : public KvlpackProcessTest {
 protected:
  void SetUp() override {
    // The base class makes dir_, so it has to run before the files are written there.
    KvlpackProcessTest::SetUp();
    const std::uint32_t package = kvl_test::kPackageModule;
    WriteBytes(dir_ / "run.bpl", kvl_test::PackageFile(package | kvl_test::kRunOnlyFlag));
    WriteBytes(dir_ / "dsgn.bpl", kvl_test::PackageFile(package | kvl_test::kDesignOnlyFlag));
    // Plain text under a .bpl name: create still packs it, and plan finds no PACKAGEINFO to tell
    // its kind.
    WriteText(dir_ / "old.bpl", "a package without resources");
  }
  fs::path Pack(const std::string& manifest) {
    WriteText(dir_ / "m.manifest", manifest);
    const fs::path data = dir_ / "m.dat";
    const Outcome created = Run({"create", (dir_ / "m.manifest").string(), data.string()});
    // EXPECT and not ASSERT, as the function returns a value; the path comes back even when create
    // failed.
    EXPECT_EQ(created.status, 0) << created.err;
    return data;
  }
};

const char* const kManifest =
    "[with_source_delphi_12]\\[bpl_dir]\\AcmeGrid290.bpl = run.bpl\n"
    "[with_source_delphi_12]\\[bpl_dir]\\dclAcmeGrid290.bpl = dsgn.bpl\n"
    "[with_source_delphi_12]\\[bpl_dir]\\AcmeOld290.bpl = old.bpl\n"
    "[with_source_delphi_12]\\[bpl_dir]\\AcmeMarked290.bpl = dsgn.bpl, package=runtime\n"
    "[with_source_delphi_12]\\[bpl_dir]\\AcmeTools290.bpl = run.bpl , Package=Design\n";

TEST_F(KvlpackPackageKindTest, PlanSaysWhichPackageIsEnteredAndWhy) {
  const fs::path data = Pack(kManifest);
  const Outcome plan = Run(
      {"plan", data.string(), "--product", "delphi", "--version", "12", "--bpl-dir", "E:\\Bpl"});
  ASSERT_EQ(plan.status, 0) << plan.err << plan.out;
  const std::string known = "registry: HKCU\\Software\\Embarcadero\\BDS\\23.0\\Known Packages: ";
  const std::string not_entered =
      "registry: none: a runtime package is installed but not entered into the IDE's packages\n";
  EXPECT_EQ(plan.out,
            "line   1: install   with-source    E:\\Bpl\\acmegrid290.bpl  (runtime package)\n"
            "line   1: package: runtime, as its PACKAGEINFO says run-only\n"
            "line   1: " +
                not_entered +
                "line   2: install   with-source    E:\\Bpl\\dclacmegrid290.bpl  (design "
                "package)\n"
                "line   2: package: design, as its PACKAGEINFO says design-only\n"
                "line   2: " +
                known +
                "\"E:\\Bpl\\dclacmegrid290.bpl\" = <Title> (when the user lets the packages be "
                "entered)\n"
                // No PACKAGEINFO: shown and entered as every package was.
                "line   3: install   with-source    E:\\Bpl\\acmeold290.bpl  (package)\n"
                "line   3: " +
                known +
                "\"E:\\Bpl\\acmeold290.bpl\" = <Title> (when the user lets the packages be "
                "entered)\n"
                "line   4: install   with-source    E:\\Bpl\\acmemarked290.bpl  (runtime package)\n"
                "line   4: package: runtime, as the listing marks it package=runtime\n"
                "line   4: " +
                not_entered +
                "line   5: install   with-source    E:\\Bpl\\acmetools290.bpl  (design package)\n"
                "line   5: package: design, as the listing marks it package=design\n"
                "line   5: " +
                known +
                "\"E:\\Bpl\\acmetools290.bpl\" = <Title> (when the user lets the packages be "
                "entered)\n"
                "5 of 5 lines installed for delphi 12\n");
}

TEST_F(KvlpackPackageKindTest, TheListingCarriesTheMarkerBehindTheChecksum) {
  const fs::path data = Pack(kManifest);
  const Outcome list = Run({"list", data.string()});
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find("\\[bpl_dir]\\AcmeMarked290.bpl,crc32="), std::string::npos) << list.out;
  // The newline after the marker shows that it is the last field of its line. The manifest's
  // Package=Design must come out in lower case.
  EXPECT_NE(list.out.find(",package=runtime\n"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find(",package=design\n"), std::string::npos) << list.out;
  // The data file has to stay valid for verify with the extra field in its listing.
  const Outcome verify = Run({"verify", data.string()});
  EXPECT_EQ(verify.status, 0) << verify.err << verify.out;
}

TEST_F(KvlpackPackageKindTest, StageEntersOnlyTheDesignPackages) {
  const fs::path data = Pack(kManifest);
  const fs::path staging = dir_ / "stage";
  const Outcome staged = Run({"stage", data.string(), staging.string(), "--product", "delphi",
                              "--version", "12", "--bpl-dir", "C:\\Bpl", "--register-packages"});
  ASSERT_EQ(staged.status, 0) << staged.err << staged.out;
  for (const char* file : {"acmegrid290.bpl", "dclacmegrid290.bpl", "acmeold290.bpl",
                           "acmemarked290.bpl", "acmetools290.bpl"}) {
    // Runtime packages are staged as files like the rest; the difference lies in the registry
    // alone.
    EXPECT_TRUE(fs::exists(staging / "C" / "Bpl" / file)) << file;
  }
  const std::string reg = ReadText(staging / "registry.reg");
  for (const char* entered : {"dclacmegrid290.bpl", "acmeold290.bpl", "acmetools290.bpl"}) {
    EXPECT_NE(reg.find(std::string("C:\\\\Bpl\\\\") + entered + "\""), std::string::npos)
        << entered << "\n"
        << reg;
  }
  // No value of a package list names them (the count of shared entries names
  // every file outside the install directory, in lower case).
  for (const char* runtime : {"acmegrid290.bpl", "acmemarked290.bpl"}) {
    // The opening quote and the "= at the end limit the search to a value's name, which is where a
    // package list holds the path.
    EXPECT_EQ(reg.find(std::string("\"C:\\\\Bpl\\\\") + runtime + "\"="), std::string::npos)
        << runtime << "\n"
        << reg;
  }
}

TEST_F(KvlpackPackageKindTest, CreateRefusesAMarkerItCannotCarry) {
  struct Case {
    const char* line;
    const char* says;
  };
  // The cases are an unknown kind, an empty one, and a valid marker on two lines that install no
  // package: a text file and a search path entry.
  const Case cases[] = {
      {"[common_files]\\[bpl_dir]\\a.bpl = dsgn.bpl, package=expert",
       "\"package=expert\" names no package kind: want package=design or package=runtime"},
      {"[common_files]\\[bpl_dir]\\a.bpl = dsgn.bpl, package=",
       "names no package kind: want package=design or package=runtime"},
      {"[common_files]\\[installpath]\\readme.txt = old.bpl, package=runtime",
       "package=runtime stands on a line that installs no package (.bpl)"},
      {"[common_files]\\[installpath]\\lib\\searchpathadd = old.bpl, package=design",
       "package=design stands on a line that installs no package (.bpl)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    WriteText(dir_ / "bad.manifest", std::string(c.line) + "\n");
    const Outcome created =
        Run({"create", (dir_ / "bad.manifest").string(), (dir_ / "bad.dat").string()});
    EXPECT_NE(created.status, 0);
    EXPECT_NE(created.err.find("bad.manifest:1: "), std::string::npos) << created.err;
    EXPECT_NE(created.err.find(c.says), std::string::npos) << created.err;
  }
}

}  // namespace

// A package's kind, read from its own PACKAGEINFO or from the vendor's marker
// in the listing, and what the engine does with it: a runtime package is
// installed and not entered into the IDE's packages; a package whose kind
// cannot be read is entered as packages always were.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "archive/checksums.h"
#include "archive/data_file.h"
#include "archive/listing_line.h"
#include "archive/package_kind.h"
#include "archive/pe_file.h"
#include "tests/archive/engine_fixture.h"
#include "tests/common/case_names.h"
#include "tests/common/pe_builder.h"

namespace archive {
namespace {

using kvl_test::kDesignOnlyFlag;
using kvl_test::kPackageModule;
using kvl_test::kRunOnlyFlag;
using kvl_test::PeBytes;
using kvl_test::PeWidth;

// Builds small PE images and listing lines in memory and follows a package's kind through the
// engine in stages. The flags in PACKAGEINFO and the marker in a listing line are first read
// separately, each against a table of cases. Then PackageKindOf has to combine the two, and
// EntersIdePackages has to turn the result into a yes or no. Last, whole installations show the
// effect on the files, the registry and the log.
PeBytes Text(const std::string& text) { return PeBytes(text.begin(), text.end()); }

// The data goes in raw, so a case can make it shorter than a real PACKAGEINFO. The DVCLAL resource
// of the same type stands beside it, so the reader has to choose by name and not take whatever
// RCDATA it meets.
PeBytes WithPackageInfo(PeBytes data) {
  return kvl_test::BuildPe({{10, "DVCLAL", 0, PeBytes(16, 0xA5)}, {10, "PACKAGEINFO", 0, data}});
}

// The file is a function, so its bytes are built when the case runs and not during static
// initialisation. An empty kind means that the reader must report nothing, not fall back to some
// default kind.
struct FileCase {
  const char* name;
  std::function<PeBytes()> file;
  std::optional<PackageKind> kind;
};

void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }

// The rows with a readable kind come first; from ProgramModule on, each file must give no kind.
// Keep both halves in step with the reader: a rule that is loosened for the first can wrongly
// accept a file from the second.
const FileCase kFiles[] = {
    {"DesignOnly", [] { return kvl_test::PackageFile(kPackageModule | kDesignOnlyFlag); },
     PackageKind::kDesignOnly},
    {"RunOnly", [] { return kvl_test::PackageFile(kPackageModule | kRunOnlyFlag); },
     PackageKind::kRunOnly},
    {"RunOnlyWin64",
     [] { return kvl_test::PackageFile(kPackageModule | kRunOnlyFlag, PeWidth::k64); },
     PackageKind::kRunOnly},
    {"NeitherFlag", [] { return kvl_test::PackageFile(kPackageModule); },
     PackageKind::kDesignAndRuntime},
    // The compiler never sets both; a package that claims design-only is one.
    {"BothFlags",
     [] { return kvl_test::PackageFile(kPackageModule | kDesignOnlyFlag | kRunOnlyFlag); },
     PackageKind::kDesignOnly},
    // Never-build (bit 0) and the C++ producer (bits 26-27 = 2) change nothing.
    {"RunOnlyNeverBuildByTheCppCompiler",
     [] { return kvl_test::PackageFile(0x48000000 | 0x1 | kRunOnlyFlag); }, PackageKind::kRunOnly},
    {"LaterCompilersFlagBits",
     [] { return kvl_test::PackageFile(kPackageModule | 0x00300000 | kRunOnlyFlag); },
     PackageKind::kRunOnly},
    {"NameInSmallLetters",
     [] {
       // The resource name has to be matched without regard to case.
       return kvl_test::BuildPe(
           {{10, "packageinfo", 0, kvl_test::PackageInfoData(kPackageModule | kRunOnlyFlag)}});
     },
     PackageKind::kRunOnly},
    {"JustTheFlagsWord",
     [] {
       // The bytes are little-endian and give the flags 0x40000004. Nothing follows them, so the
       // reader may not demand more data than this one word.
       return WithPackageInfo({0x04, 0x00, 0x00, 0x40});
     },
     PackageKind::kRunOnly},
    // The flags of a program or a library, not of a package.
    {"ProgramModule", [] { return kvl_test::PackageFile(0xCC000000 | kRunOnlyFlag); },
     std::nullopt},
    {"LibraryModule", [] { return kvl_test::PackageFile(0x8C000000 | kRunOnlyFlag); },
     std::nullopt},
    {"ShorterThanTheFlagsWord",
     [] {
       // The same bytes without the highest one: at three bytes the word is incomplete, and the
       // reader must not fill it up with a zero.
       return WithPackageInfo({0x04, 0x00, 0x00});
     },
     std::nullopt},
    {"EmptyPackageInfo", [] { return WithPackageInfo({}); }, std::nullopt},
    {"NoResources", [] { return kvl_test::BuildPe({}); }, std::nullopt},
    {"OnlyAnotherRcData",
     [] {
       return kvl_test::BuildPe({{10, "DVCLAL", 0, PeBytes(16, 1)}});
     },
     std::nullopt},
    {"PackageInfoOfAnotherType",
     [] {
       // Name and data would do, but the resource type is 6 and not 10 (RCDATA), so a match on the
       // name alone is not enough.
       return kvl_test::BuildPe(
           {{6, "PACKAGEINFO", 0, kvl_test::PackageInfoData(kPackageModule | kRunOnlyFlag)}});
     },
     std::nullopt},
    {"ANumberedRcDataOnly",
     [] {
       // Valid flags of the right type, but under the number 4 instead of a name; the type alone
       // is not enough either.
       return kvl_test::BuildPe(
           {{10, "", 4, kvl_test::PackageInfoData(kPackageModule | kRunOnlyFlag)}});
     },
     std::nullopt},
    {"TextFile", [] { return Text("A package for Delphi 5\r\n"); }, std::nullopt},
    {"Empty", [] { return PeBytes{}; }, std::nullopt},
    {"CutInItsResourceSection",
     [] {
       PeBytes file = kvl_test::PackageFile(kPackageModule | kRunOnlyFlag);
       // The cut falls 100 bytes into the resources, so the headers before them are whole and
       // still promise data that is no longer there.
       file.resize(kvl_test::kPeResourceOffset + 100);
       return file;
     },
     std::nullopt},
    {"ResourceTreeOffsetsGarbage",
     [] {
       PeBytes file = kvl_test::PackageFile(kPackageModule | kRunOnlyFlag);
       // Garbles 120 bytes but keeps the first 16, the size of a resource directory's header, so
       // its entry counts still lead the reader into nonsense entries. The bytes come from a
       // formula and are the same on every run.
       for (std::size_t at = kvl_test::kPeResourceOffset + 16;
            at < kvl_test::kPeResourceOffset + 136; ++at)
         file[at] = static_cast<std::uint8_t>(at * 37 + 11);
       return file;
     },
     std::nullopt},
};

class PackageInfoKindTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(PackageInfoKindTest, IsReadFromThePackagesOwnFlags) {
  // Compares two optionals, so a case without a kind passes only if the reader returns nothing; an
  // exception would fail it.
  EXPECT_EQ(ReadPackageInfoKind(GetParam().file()), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(Packages, PackageInfoKindTest, ::testing::ValuesIn(kFiles),
                         kvl_test::CaseName());

// Tries each length from an empty file up to the whole one. Only the whole file may give a kind: a
// package short of just its last byte must already read as nothing.
TEST(PackageInfoKind, EveryCutOfARuntimePackageReadsAsNothingOrRunOnly) {
  const PeBytes whole = kvl_test::PackageFile(kPackageModule | kRunOnlyFlag);
  for (std::size_t size = 0; size <= whole.size(); ++size) {
    // A copy of exactly this size, so that a read beyond the cut leaves the buffer instead of
    // quietly finding the rest of the package.
    const PeBytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    const auto kind = ReadPackageInfoKind(cut);
    EXPECT_EQ(kind, size == whole.size() ? std::optional(PackageKind::kRunOnly) : std::nullopt)
        << size;
  }
}

// An empty marker stands for a line without a usable one, whether the field is missing, misplaced
// or has an unknown value.
struct MarkerCase {
  const char* name;
  const char* line;
  std::optional<PackageMarker> marker;
};

void PrintTo(const MarkerCase& c, std::ostream* out) { *out << c.name; }

// The rows fix the rules of the field: it is sought from field three on, blanks and capitals do
// not matter, and the key must match as a whole word. The first package field decides even if its
// value is unknown, so package=later,package=runtime gives no marker.
const MarkerCase kMarkers[] = {
    {"RuntimeBehindTheChecksum",
     "12,[with_source_delphi_12]\\[bpl_dir]\\g.bpl,crc32=0123abcd,package=runtime",
     PackageMarker::kRuntime},
    {"DesignBehindTheChecksum",
     "12,[with_source_delphi_12]\\[bpl_dir]\\g.bpl,crc32=0123abcd,package=design",
     PackageMarker::kDesign},
    {"InPlaceOfTheChecksum", "12,[common_files]\\[bpl_dir]\\g.bpl,package=runtime",
     PackageMarker::kRuntime},
    {"BlanksAndCapitals", "12,[common_files]\\[bpl_dir]\\g.bpl, Package=RUNTIME \r",
     PackageMarker::kRuntime},
    {"BehindAnEmptyField", "12,[common_files]\\[bpl_dir]\\g.bpl,,package=design",
     PackageMarker::kDesign},
    {"None", "12,[common_files]\\[bpl_dir]\\g.bpl,crc32=0123abcd", std::nullopt},
    {"OnlyTwoFields", "12,[common_files]\\[bpl_dir]\\g.bpl", std::nullopt},
    {"InFieldTwo", "12,package=runtime", std::nullopt},
    {"AValueNotKnownHere", "12,[common_files]\\[bpl_dir]\\g.bpl,package=expert", std::nullopt},
    {"AnEmptyValue", "12,[common_files]\\[bpl_dir]\\g.bpl,package=", std::nullopt},
    {"TheFirstMarkerCounts", "12,[common_files]\\[bpl_dir]\\g.bpl,package=later,package=runtime",
     std::nullopt},
    {"AWordThatOnlyStartsAlike", "12,[common_files]\\[bpl_dir]\\g.bpl,packages=runtime",
     std::nullopt},
};

class PackageMarkerTest : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(PackageMarkerTest, IsAFieldBehindFieldTwo) {
  EXPECT_EQ(PackageMarkerOf(GetParam().line), GetParam().marker);
}

INSTANTIATE_TEST_SUITE_P(Lines, PackageMarkerTest, ::testing::ValuesIn(kMarkers),
                         kvl_test::CaseName());

// What a reader that knows nothing of the marker reads from a line: its
// entry size, destination, group, line kind and checksum stay those of the
// line without it.
TEST(PackageMarker, ChangesNothingAReaderWithoutItReads) {
  const Directories dirs{"D:\\Components\\", "C:\\WINDOWS", "C:\\WINDOWS\\SYSTEM",
                         "C:\\Delphi5",      "C:\\Bpl",     "C:\\Dcp"};
  // Lines with and without a checksum, so the marker appended below lands in field four for some
  // and in field three for others.
  const std::string lines[] = {
      "812,[with_source_delphi_5]\\[window_sys]\\GridPack50.bpl",
      "812,[with_source_delphi_5]\\[window_sys]\\GridPack50.bpl,crc32=0123abcd",
      "90,[common_files]\\[bpl_dir]\\win64\\g.bpl,crc32=ffffffff",
      "90,[demo_builder_files]\\[installpath]\\x.bpl",
  };
  for (const std::string& plain : lines) {
    for (const PackageMarker marker : {PackageMarker::kDesign, PackageMarker::kRuntime}) {
      // Appended behind everything else, because a field put further forward would shift those
      // that older readers find by position.
      const std::string marked = plain + "," + PackageMarkerField(marker);
      SCOPED_TRACE(marked);
      EXPECT_EQ(EntrySize(marked, 1), EntrySize(plain, 1));
      EXPECT_EQ(CommaField(marked, 2), CommaField(plain, 2));
      EXPECT_EQ(StatedChecksum(marked, 1), StatedChecksum(plain, 1));
      // Each marked line is compared with its plain one for all four pairs of product and version,
      // so a line meant for one product or version is also checked where another is asked for.
      for (const char* version : {"5", "12"}) {
        for (const char* product : {"delphi", "builder"}) {
          const LineDecision a = DecideLine(marked, dirs, product, version);
          const LineDecision b = DecideLine(plain, dirs, product, version);
          EXPECT_EQ(a.verdict, b.verdict);
          EXPECT_EQ(a.group, b.group);
          EXPECT_EQ(a.kind, b.kind);
          EXPECT_EQ(a.platform, b.platform);
          EXPECT_EQ(a.destination, b.destination);
        }
      }
    }
  }
}

// A known marker wins even over contradicting flags or a file that is no program at all. An
// unknown one, such as package=expert, is passed over and the package's own flags count again.
TEST(PackageKind, TheListingsMarkerCountsOverThePackagesOwnWord) {
  const PeBytes run_only = kvl_test::PackageFile(kPackageModule | kRunOnlyFlag);
  const PeBytes design_only = kvl_test::PackageFile(kPackageModule | kDesignOnlyFlag);
  const PeBytes text = Text("not a program");
  const std::string line = "12,[common_files]\\[bpl_dir]\\g.bpl,crc32=0123abcd";
  struct Case {
    std::string line;
    // Points to the images above, which have to outlive the table.
    const PeBytes* file;
    PackageKind kind;
    bool enters;
  };
  const Case cases[] = {
      {line, &run_only, PackageKind::kRunOnly, false},
      {line, &design_only, PackageKind::kDesignOnly, true},
      {line, &text, PackageKind::kUnread, true},
      {line + ",package=design", &run_only, PackageKind::kMarkedDesign, true},
      {line + ",package=runtime", &design_only, PackageKind::kMarkedRuntime, false},
      {line + ",package=runtime", &text, PackageKind::kMarkedRuntime, false},
      {line + ",package=expert", &run_only, PackageKind::kRunOnly, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(PackageKindOf(c.line, *c.file), c.kind);
    // Only kRunOnly and kMarkedRuntime keep a package out. kUnread enters, so a file that cannot
    // be read is treated like a design package.
    EXPECT_EQ(EntersIdePackages(PackageKindOf(c.line, *c.file)), c.enters);
  }
}

TEST(PackageKind, TheDataFileWritesTheMarkerBehindTheChecksum) {
  DataFileEntry entry = PackEntry("[common_files]\\[bpl_dir]\\g.bpl", Text("x"));
  // PackEntry takes no marker; it is set on the packed entry, and BuildDataFile writes it into the
  // listing.
  entry.package_marker = PackageMarker::kRuntime;
  const std::vector<std::uint8_t> file = BuildDataFile({entry});
  DataFileReader reader(file);
  Listing listing = reader.OpenListing();
  // The first field is the size of the packed stream, not of the single byte of contents.
  EXPECT_EQ(listing.NextLine(), std::to_string(entry.stream.size()) +
                                    ",[common_files]\\[bpl_dir]\\g.bpl," +
                                    ChecksumText(*entry.checksum) + ",package=runtime");
}

}  // namespace
}  // namespace archive

namespace engine_test {
namespace {

using kvl_test::kPackageModule;

// Delphi 5's list of packages, with the value a registered package gets.
constexpr const char* kKnownPackages = "\\Software\\Borland\\Delphi\\5.0\\Known packages";

// Five packages cover both sources of the kind: two go by their own flags, one has no readable
// flags, and two carry a marker that contradicts their flags.
TEST_F(EngineTest, ARuntimePackageIsInstalledButNotEnteredIntoTheIde) {
  register_packages = true;
  // Without a marker argument the entry's listing line stays unmarked, so the package's own flags
  // decide.
  const auto entry = [](const std::string& field2, const std::vector<std::uint8_t>& bytes,
                        std::optional<archive::PackageMarker> marker = std::nullopt) {
    archive::DataFileEntry packed = archive::PackEntry(field2, bytes);
    packed.package_marker = marker;
    return packed;
  };
  const auto run_only = kvl_test::PackageFile(kPackageModule | kvl_test::kRunOnlyFlag);
  const auto design_only = kvl_test::PackageFile(kPackageModule | kvl_test::kDesignOnlyFlag);
  const auto plain = Bytes("a package of an older kind");
  world.Files().WriteFile(DataFilePath(),
                          archive::BuildDataFile({
                              entry("[common_files]\\[window_sys]\\GridRun50.bpl", run_only),
                              entry("[common_files]\\[window_sys]\\GridDsgn50.bpl", design_only),
                              entry("[common_files]\\[window_sys]\\GridOld50.bpl", plain),
                              entry("[common_files]\\[window_sys]\\GridMarked50.bpl", design_only,
                                    archive::PackageMarker::kRuntime),
                              entry("[common_files]\\[window_sys]\\GridExpert50.bpl", run_only,
                                    archive::PackageMarker::kDesign),
                          }));

  Run();

  const std::string system = SystemDir() + "\\";
  // The two packages that are kept out of the IDE must still be installed byte for byte; the
  // marker has no influence on the contents.
  EXPECT_EQ(world.Files().LoadFile(system + "gridrun50.bpl"), run_only);
  EXPECT_EQ(world.Files().LoadFile(system + "gridmarked50.bpl"), design_only);
  // The value names are the full paths of the packages, in small letters although the entries use
  // capitals.
  std::vector<std::string> entered =
      world.Registry().ValueNames(platform::RootKey::CurrentUser, kKnownPackages);
  // Sorted so that the comparison does not depend on the order in which the registry lists its
  // values.
  std::sort(entered.begin(), entered.end());
  EXPECT_EQ(entered,
            (std::vector<std::string>{system + "griddsgn50.bpl", system + "gridexpert50.bpl",
                                      system + "gridold50.bpl"}));
  // Every file is installed and logged; only the entered packages have
  // registry changes to undo.
  std::size_t files = 0;
  std::size_t packages = 0;
  for (const archive::LogEntry& logged : log.Entries()) {
    // holds_alternative gives a bool, which adds 1 for a matching entry and 0 for any other.
    files += std::holds_alternative<archive::FileWritten>(logged);
    packages += std::holds_alternative<ide::PackageChange>(logged);
  }
  EXPECT_EQ(files, 5u);
  // GridDsgn50, GridOld50 and GridExpert50; an entry for GridRun50 or GridMarked50 would make the
  // undo touch registry values that were not set for them.
  EXPECT_EQ(packages, 3u);
}

// Uses a design-only package, which the test above shows being entered when registering is
// allowed, so only the switch can keep it out here.
TEST_F(EngineTest, WithoutLeaveToEnterPackagesNoneIsEnteredWhateverItsKind) {
  register_packages = false;
  world.Files().WriteFile(DataFilePath(),
                          archive::BuildDataFile({archive::PackEntry(
                              "[common_files]\\[window_sys]\\GridDsgn50.bpl",
                              kvl_test::PackageFile(kPackageModule | kvl_test::kDesignOnlyFlag))}));
  Run();
  EXPECT_TRUE(world.Files().FileExists(SystemDir() + "\\griddsgn50.bpl"));
  // Not even an empty key may be created, which a check of the value names alone could miss.
  EXPECT_FALSE(world.Registry().KeyExists(platform::RootKey::CurrentUser, kKnownPackages));
}

}  // namespace
}  // namespace engine_test

// kvlpack list DATA, kvlpack verify DATA, kvlpack plan DATA ...
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "archive/checksums.h"
#include "archive/comp_archive_unit.h"
#include "archive/crc32.h"
#include "archive/data_file.h"
#include "archive/group_tag.h"
#include "archive/listing_line.h"
#include "archive/message_text.h"
#include "archive/package_kind.h"
#include "ide/ide_keys.h"
#include "ide/package_folders.h"
#include "lh5/lh5.h"
#include "tools/kvlpack/entry_stream.h"
#include "tools/kvlpack/kvlpack.h"

namespace kvlpack {
namespace {

// The listing of a data file, read as the installer reads it, a line at a
// time; errors name the data file.
struct OpenedDataFile {
  std::string path;
  // Declared before the reader, so destroyed after it: members go in reverse order.
  Bytes bytes;
  // Optional because it can only be built once the constructor has filled `bytes`, and inside the
  // try block that puts the path in front of its errors.
  std::optional<archive::DataFileReader> reader;
  archive::Listing listing;

  explicit OpenedDataFile(std::string file_path) : path(std::move(file_path)) {
    // Outside the try block: the errors of ReadWholeFile are ToolErrors that name the path
    // already.
    bytes = ReadWholeFile(path);
    try {
      reader.emplace(bytes);
      listing = reader->OpenListing();
    } catch (const archive::DataFileError& error) {
      throw ToolError(path + ": " + error.what());
    } catch (const lh5::DecodeError& error) {
      throw ToolError(path + ": listing block: " + error.what());
    }
  }
  OpenedDataFile(const OpenedDataFile&) = delete;
  OpenedDataFile& operator=(const OpenedDataFile&) = delete;

  // The next line and its entry block (its size from field 1); `index` counts
  // the lines read so far, from 0.
  struct Line {
    std::string_view text;
    const std::uint8_t* block = nullptr;
    std::size_t block_size = 0;
  };
  // Each call takes one line and one block, so it must be called once per line, in order, with
  // `index` keeping step. A block is found only by way of the sizes before it; after a bad size
  // there is no telling where the next one starts, so the ToolError thrown here cannot be skipped
  // over.
  Line NextLine(std::size_t index) {
    Line line;
    line.text = listing.NextLine();
    try {
      std::tie(line.block, line.block_size) =
          reader->NextEntry(archive::EntrySize(line.text, index + 1), index + 1);
    } catch (const archive::DataFileError& error) {
      throw ToolError(path + ": " + error.what());
    }
    return line;
  }

  std::string LineLabel(std::size_t index) const {
    return path + ": listing line " + std::to_string(index + 1);
  }
};

// A block that states more than this many decoded bytes for each of its own
// bytes is no file a vendor packs: LH5 reaches about 1:200 on the most
// repetitive data, while a stream of single-symbol blocks reaches 1:2,000,000.
constexpr std::size_t kSuspiciousRatio = 1000;

// The note for a block whose stated size is out of proportion to it, or "".
std::string SuspiciousNote(const std::uint8_t* block, std::size_t block_size) {
  const std::size_t stated = archive::StatedDecodedSize(block, block_size);
  // Dividing the stated size, rather than multiplying the block size, cannot overflow. The
  // division rounds down, so a block of 10 bytes gets no note at 10,999 stated bytes (10 <= 10)
  // and gets one from 11,000 (11 > 10).
  if (stated / kSuspiciousRatio <= block_size) return {};
  return "suspicious: the entry block of " + std::to_string(block_size) + " bytes states " +
         std::to_string(stated) + " decoded bytes, over " + std::to_string(kSuspiciousRatio) +
         " times its size";
}

// Says what the checksums covered; a file made before they were written has
// none, and damage to it shows only where a stream cannot be decoded.
void ReportChecksums(const std::string& path, bool listing_checked, std::size_t checksummed,
                     std::size_t entries) {
  // One checksum, on the listing or on a single entry, is enough to get the detailed line below
  // instead of this note.
  if (!listing_checked && checksummed == 0) {
    std::printf(
        "%s: note: no checksums (made before data files carried them): damage that still "
        "decodes goes unnoticed\n",
        path.c_str());
    return;
  }
  std::printf("%s: checksums: the listing %s, %zu of %zu entries checked\n", path.c_str(),
              listing_checked ? "checked" : "unchecked", checksummed, entries);
}

}  // namespace

// Decodes no entry: the sizes come from field 1 of each line and from what each block states about
// itself. A line with a bad size ends the command with a ToolError, after the rows before it have
// been printed.
int RunList(int argc, char** argv) {
  if (argc != 2) throw UsageError("wants a data file");
  OpenedDataFile data(argv[1]);
  std::printf("%5s %9s %9s  %s\n", "line", "entry", "decoded", "listing line");
  for (std::size_t i = 0; i < data.listing.size(); ++i) {
    const OpenedDataFile::Line line = data.NextLine(i);
    const std::optional<std::int32_t> decoded = lh5::StatedSize(line.block, line.block_size);
    // A block from which no stated size can be read shows "?" and does not end the list.
    const std::string decoded_text = decoded ? std::to_string(*decoded) : "?";
    std::printf("%5zu %9zu %9s  %s\n", i + 1, line.block_size, decoded_text.c_str(),
                archive::ShownText(line.text).c_str());
  }
  std::printf("%zu lines\n", data.listing.size());
  return 0;
}

// Goes on after a problem, so that one run reports as many as it can; only a ToolError from
// NextLine ends it early. Problems go to stderr and make the result 1, while notes leave the
// result alone.
int RunVerify(int argc, char** argv) {
  if (argc != 2) throw UsageError("wants a data file");
  OpenedDataFile data(argv[1]);
  std::size_t problems = 0;
  std::size_t decoded_total = 0;
  std::size_t checksummed = 0;  // entries whose line states a checksum
  // Counts problems, not lines: an entry with an unsafe destination and a block that cannot be
  // decoded adds two.
  const auto report = [&](std::size_t index, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", data.LineLabel(index).c_str(), what.c_str());
    ++problems;
  };
  Progress progress("verifying", data.listing.size());
  // These views are read after the loop, so the text of the lines must stay in place until then.
  std::vector<std::string_view> texts;  // the IDEs they name, at the end
  for (std::size_t i = 0; i < data.listing.size(); ++i) {
    const OpenedDataFile::Line line = data.NextLine(i);  // a bad size or length ends the check
    texts.push_back(line.text);
    // The checks form a chain that reports the first failure only: a destination that could not be
    // parsed has no path worth testing further. Whatever they find, the block is still decoded
    // below.
    const archive::Destination destination =
        archive::ResolveDestination(line.text, archive::ShortestDirectories());
    if (destination.status == archive::Destination::Status::Unparseable) {
      report(i, "Cannot parse string: " + archive::ShownText(destination.text));
    } else if (const auto unsafe = archive::UnsafeReason(destination)) {
      report(i, *unsafe);
    } else if (const auto uncreatable = archive::UncreatableDestinationReason(destination.path)) {
      report(i, *uncreatable);
    }
    const std::string note = SuspiciousNote(line.block, line.block_size);
    // Printed to stdout and not counted: a file can be out of proportion here and still pass.
    if (!note.empty()) std::printf("%s: %s\n", data.LineLabel(i).c_str(), note.c_str());
    try {
      // Decoded a piece at a time, counted and summed: nothing of an entry is kept.
      archive::Crc32 crc;
      // If decoding throws, the pieces already summed are dropped with `crc`, and the entry adds
      // nothing to decoded_total.
      const std::size_t decoded = DecodeInPieces(
          line.block, line.block_size,
          [&crc](const std::uint8_t* piece, std::size_t size) { crc.Update(piece, size); });
      decoded_total += decoded;
      // A block without a stated size is held to 0 bytes. A negative size is compared as 0 too,
      // since a cast of -1 to size_t would give a huge number; the message still shows the number
      // as stated.
      const std::int32_t stated = lh5::StatedSize(line.block, line.block_size).value_or(0);
      if (decoded != static_cast<std::size_t>(stated < 0 ? 0 : stated)) {
        report(i, "decoded " + std::to_string(decoded) + " bytes, the stream states " +
                      std::to_string(stated));
      }
      // Counted before the comparison, which throws on a mismatch, so an entry whose checksum is
      // wrong still counts as checked. A checksum field that cannot be read throws here and is not
      // counted.
      if (archive::StatedChecksum(line.text, i + 1)) ++checksummed;
      archive::CheckEntryChecksum(line.text, i + 1, crc.Value());
    } catch (const lh5::DecodeError& error) {
      report(i, std::string("entry block: ") + error.what());
    } catch (const archive::DataFileError& error) {
      // Not passed to `report`: the calls that throw this were given the line number themselves,
      // so only the path is put in front.
      std::fprintf(stderr, "%s: %s\n", data.path.c_str(), error.what());
      ++problems;
    }
    progress.Step(i + 1);
  }
  // Only valid after the loop, when the reader has moved past the last block. In a file of 1,000
  // bytes with the position at 990, 10 bytes are left over; they are mentioned but are no problem.
  const std::size_t trailing = data.bytes.size() - data.reader->Position();
  if (trailing > 0) {
    std::fprintf(stderr, "%s: note: %zu bytes behind the last entry block are ignored\n",
                 data.path.c_str(), trailing);
  }
  // Printed before the verdict, so a file with problems also shows how much the checksums covered.
  ReportChecksums(data.path, archive::HasListingChecksum(data.bytes), checksummed,
                  data.listing.size());
  if (problems > 0) {
    std::fprintf(stderr, "%s: %zu problems\n", data.path.c_str(), problems);
    return 1;
  }
  std::printf("%s: sound: %zu entries, %zu bytes decoded\n", data.path.c_str(), data.listing.size(),
              decoded_total);
  // Reached only without problems: a damaged file gets no statement of the IDEs it serves.
  std::printf("%s: serves: %s\n", data.path.c_str(),
              archive::ServedIdesText(archive::ServedIdesOf(texts)).c_str());
  return 0;
}

namespace {

// What the command line asked for, with defaults filled in by ParsePlanOptions. The product and
// version stay as text because DecideLine and the registry lookups take them in that form.
struct PlanOptions {
  std::string data_path;
  std::string product;
  std::string version;
  archive::Directories dirs;
};

// What to add to a line whose destination is the IDE's root directory when
// none was named: the installer reads it from the registry, and where the
// registry knows none (an IDE chosen against the detection) the line's path
// starts at the root of the current drive.
std::string RootDirectoryHint(std::string_view line, const PlanOptions& options) {
  // Lowered first so that the tag is found in whatever case the line spells it. The closing
  // bracket is part of the search, so the tag has to end in _root_dir.
  const std::string field2 = archive::LowerAscii(archive::CommaField(line, 2));
  if (!options.dirs.ide_root_dir.empty() || field2.find("_root_dir]") == std::string::npos) {
    return {};
  }
  // Starts with a space because callers append it directly, to a failure message or to "note:".
  return " (no IDE root directory: the installer reads it from the registry, or writes under "
         "the current drive's root when it knows none; name it with --root-dir)";
}

// The order matters: the product has to be known and --root-dir read before the default package
// folders can be worked out from them. Throws UsageError, before any data file is opened, when the
// arguments do not fit.
PlanOptions ParsePlanOptions(int argc, char** argv) {
  PlanOptions options;
  const Arguments arguments(argc, argv, kPlanOptions);
  const std::vector<std::string>& positional = arguments.Positional();
  if (positional.size() != 1) throw UsageError("wants one data file");
  options.data_path = positional[0];
  options.product = arguments.ValueOr("--product", "");
  options.version = arguments.ValueOr("--version", "");
  const ide::Product* product = ide::FindProduct(options.product, options.version);
  // Finding a product is not enough: the word given must equal its product_key exactly. Past this
  // check `product` is not null, which the call of PackageFoldersOf relies on.
  if (!product || options.product != product->product_key) {
    throw UsageError(
        "--product and --version name no IDE the installer serves (delphi or builder and a "
        "version key such as 5, 7, 2009, xe2, 10.4 or 12; the README lists them)");
  }
  const auto value_or = [&](const char* name, const std::string& fallback) {
    return arguments.ValueOr(name, fallback);
  };
  options.dirs.install_dir = value_or("--install-dir", "C:\\Program Files\\KVL\\");
  // The wizard hands the engine an install directory that ends with a backslash.
  if (options.dirs.install_dir.empty() || options.dirs.install_dir.back() != '\\') {
    // "D:\KVL" becomes "D:\KVL\", and an empty value becomes a single backslash. The test for
    // empty comes first because back() on an empty string is undefined.
    options.dirs.install_dir += '\\';
  }
  options.dirs.windows_dir = value_or("--windows-dir", "C:\\WINDOWS");
  options.dirs.system_dir = value_or("--system-dir", "C:\\WINDOWS\\SYSTEM");
  // The installer reads the IDE's root directory from the registry; without
  // --root-dir it is empty here, as it is for `stage`.
  options.dirs.ide_root_dir = value_or("--root-dir", "");
  // The IDE's package folders as on a typical machine, unless named.
  const ide::PackageFolders folders =
      ide::PackageFoldersOf(*product, options.dirs.ide_root_dir, ide::TypicalDocumentFolders());
  // Each folder falls back by itself, so naming one leaves the other at its typical place.
  options.dirs.bpl_dir = value_or("--bpl-dir", folders.bpl_dir);
  options.dirs.dcp_dir = value_or("--dcp-dir", folders.dcp_dir);
  return options;
}

// The registry values an installed line writes when the packages are entered
// into the IDE, as "HKCU\key: name = data" lines.
std::vector<std::string> RegistryWrites(const archive::LineDecision& decision,
                                        archive::PackageKind package_kind,
                                        const PlanOptions& options) {
  // Only describes the writes; the registry is not touched. Where nothing would be written for a
  // known reason, the reason is returned as a line instead, so that the plan shows it.
  const std::string platform = ide::PlatformKeyName(decision.platform);
  if (decision.kind == archive::LineKind::Package) {
    if (!archive::EntersIdePackages(package_kind)) {
      return {"none: a runtime package is installed but not entered into the IDE's packages"};
    }
    const auto key = ide::PackagesKeyFor(options.product, options.version, decision.platform);
    if (!key) return {"no package list for " + platform + ": the package is not entered"};
    // The keys must bring their own leading backslash, as none is put between "HKCU" and the key.
    return {"HKCU" + *key + ": \"" + archive::ShownText(decision.destination) +
            "\" = <Title> (when the user lets the packages be entered)"};
  }
  if (decision.kind == archive::LineKind::SearchPath) {
    const auto library = ide::LibraryTargetFor(options.product, options.version, decision.platform);
    if (!library) return {"no " + platform + " search path: the folder is only created"};
    // Shown as += because the folder is added behind a semicolon to what the value holds, not put
    // in its place.
    return {"HKCU" + library->key + ": \"" + library->value_name + "\" += \";" +
            archive::ShownText(decision.directory) + "\""};
  }
  if (decision.kind == archive::LineKind::PathLists) {
    // A line can name several lists, and a list can have several targets. Two lists with two
    // targets and none give three entries: two writes and one explanation.
    std::vector<std::string> writes;
    for (const ide::PathList list : decision.path_lists) {
      const auto targets =
          ide::PathListTargetsFor(options.product, options.version, decision.platform, list);
      if (targets.empty()) {
        writes.push_back(std::string("no ") + ide::PathListName(list) + " for " + platform +
                         ": the folder is only created");
      }
      for (const ide::LibraryTarget& target : targets) {
        writes.push_back("HKCU" + target.key + ": \"" + target.value_name + "\" += \";" +
                         archive::ShownText(decision.directory) + "\"");
      }
    }
    // Added once behind all the lists, not once for each, and only for an IDE that has such a
    // trigger.
    if (const auto trigger = ide::EnvOptionsTriggerFor(options.product, options.version)) {
      writes.push_back("HKCU" + trigger->key + ": \"" + trigger->value_name +
                       "\" = \"1\" (when a list changed: the IDE writes its command-line build "
                       "settings again at its next start)");
    }
    return writes;
  }
  // Lines of other kinds write nothing, so the plan prints no registry line for them.
  return {};
}

// "package", or with its kind when the installer knows it: "design
// package", "runtime package".
std::string PackageLabel(archive::PackageKind kind) {
  const std::string_view role = archive::PackageRoleName(kind);
  return role.empty() ? "package" : std::string(role) + " package";
}

}  // namespace

// ParsePlanOptions looks these names up by the same spelling and holds the actual defaults; the
// help texts only repeat them, so a changed default has to be changed in both places.
const OptionTable kPlanOptions = {
    {"--product", "P", "the IDE chosen in the wizard: delphi or builder"},
    {"--version", "V", "its version key of the README's table: 5, 7, xe2, 12"},
    {"--install-dir", "D", "the install directory (default C:\\Program Files\\KVL)"},
    {"--windows-dir", "W", "the Windows directory (default C:\\WINDOWS)"},
    {"--system-dir", "S", "the system directory (default C:\\WINDOWS\\SYSTEM)"},
    {"--root-dir", "R", "the IDE's root directory (default: none)"},
    {"--bpl-dir", "B",
     "the IDE's package folder for [bpl_dir]\n"
     "(default: where the IDE keeps it on a typical machine)"},
    {"--dcp-dir", "C",
     "the IDE's package folder for [dcp_dir]\n"
     "(default: where the IDE keeps it on a typical machine)"},
};

// A dry run of the installation: it takes the lines in order, prints the decision for each and
// installs nothing. It ends with 1 at the first line where the installer would stop or fail, so
// later lines go unexamined.
int RunPlan(int argc, char** argv) {
  const PlanOptions options = ParsePlanOptions(argc, argv);
  // Prints to stdout, since a failure is part of the plan, and returns the exit status so that
  // callers can end with `return fail(...)`.
  const auto fail = [](const std::string& line_label, const std::string& what) {
    std::printf("%s: fail: %s\n", line_label.c_str(), what.c_str());
    std::printf("the installation fails here: everything installed so far is rolled back\n");
    return 1;
  };

  OpenedDataFile data(options.data_path);
  std::size_t installed = 0;
  for (std::size_t i = 0; i < data.listing.size(); ++i) {
    // Large enough for any index: "line ", up to 20 digits of a 64-bit number and the terminator
    // make 26 characters.
    char label_text[32];
    std::snprintf(label_text, sizeof label_text, "line %3zu", i + 1);
    const std::string label = label_text;
    OpenedDataFile::Line line;
    try {
      line = data.NextLine(i);
    } catch (const ToolError& error) {
      // Elsewhere this error ends the command; here a bad size or length is the point where the
      // installation would fail, so it becomes a line of the plan.
      return fail(label, error.what());
    }
    const archive::LineDecision decision =
        archive::DecideLine(line.text, options.dirs, options.product, options.version);
    // Declared inside the loop so that each line starts with an empty package.
    Bytes package;
    switch (decision.verdict) {
      // Stop and Fail both end the plan with 1 but differ in what they leave behind: after a stop
      // the earlier lines stay installed, after a failure they are rolled back.
      case archive::LineDecision::Verdict::Stop:
        std::printf("%s: stop: Cannot parse string: %s\n", label.c_str(),
                    archive::ShownText(decision.text).c_str());
        std::printf("the installation stops here; what the lines before installed stays\n");
        return 1;
      case archive::LineDecision::Verdict::Fail:
        return fail(label, decision.text + RootDirectoryHint(line.text, options));
      case archive::LineDecision::Verdict::Install:
        // Decoded although nothing is written, because a damaged entry would make the installation
        // fail at this line. The checksum can be compared only after the last piece.
        try {
          archive::Crc32 crc;
          // A package is kept whole: its kind is read from its PACKAGEINFO.
          const bool keep = decision.kind == archive::LineKind::Package;
          DecodeInPieces(line.block, line.block_size,
                         [&](const std::uint8_t* piece, std::size_t size) {
                           crc.Update(piece, size);
                           if (keep) package.insert(package.end(), piece, piece + size);
                         });
          archive::CheckEntryChecksum(line.text, i + 1, crc.Value());
        } catch (const lh5::DecodeError& error) {
          return fail(label, std::string("the entry cannot be decoded: ") + error.what());
        } catch (const archive::DataFileError& error) {
          return fail(label, error.what());
        }
        ++installed;
        break;
      // The block is not decoded, so damage in it does not show in the plan. NextLine has already
      // moved past it, which keeps the following lines in step.
      case archive::LineDecision::Verdict::PassOver:
        break;
    }
    const bool installs = decision.verdict == archive::LineDecision::Verdict::Install;
    const bool search_path = decision.kind == archive::LineKind::SearchPath;
    const bool path_lists = decision.kind == archive::LineKind::PathLists;
    // Only an installed package has had its bytes collected above; for other lines `package` is
    // empty and the kind stays kUnread.
    const archive::PackageKind package_kind =
        installs && decision.kind == archive::LineKind::Package
            ? archive::PackageKindOf(line.text, package)
            : archive::PackageKind::kUnread;
    const std::string kind = search_path  ? "  (search path)"
                             : path_lists ? "  (path lists)"
                             : decision.kind == archive::LineKind::Package
                                 ? "  (" + PackageLabel(package_kind) + ")"
                                 : "";
    // Search path and path list lines are about a folder, so that is shown in place of a
    // destination file.
    const std::string target =
        search_path || path_lists ? decision.directory : decision.destination;
    std::printf("%s: %-9s %-14s %s%s\n", label.c_str(), installs ? "install" : "pass over",
                archive::GroupName(decision.group), archive::ShownText(target).c_str(),
                kind.c_str());
    if (package_kind != archive::PackageKind::kUnread) {
      std::printf("%s: package: %s, as %s\n", label.c_str(),
                  std::string(archive::PackageRoleName(package_kind)).c_str(),
                  archive::PackageKindReason(package_kind).c_str());
    }
    if (installs) {
      for (const std::string& write : RegistryWrites(decision, package_kind, options)) {
        std::printf("%s: registry: %s\n", label.c_str(), write.c_str());
      }
      // The missing root directory matters here as well: without a failure, the path shown may
      // still not be the one the installer uses.
      const std::string hint = RootDirectoryHint(line.text, options);
      if (!hint.empty()) std::printf("%s: note:%s\n", label.c_str(), hint.c_str());
    }
    // Also reached for lines passed over, since it needs the block's stated size and no decoding.
    const std::string note = SuspiciousNote(line.block, line.block_size);
    if (!note.empty()) std::printf("%s: %s\n", label.c_str(), note.c_str());
  }
  // The first number counts Install verdicts only. Reaching this point gives 0 even if every line
  // was passed over.
  std::printf("%zu of %zu lines installed for %s %s\n", installed, data.listing.size(),
              options.product.c_str(), options.version.c_str());
  return 0;
}

}  // namespace kvlpack

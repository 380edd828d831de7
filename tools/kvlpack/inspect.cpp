// kvlpack list DATA, kvlpack verify DATA, kvlpack plan DATA ...
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive/comp_archive_unit.h"
#include "archive/data_file.h"
#include "ide/products.h"
#include "lh5/lh5.h"
#include "tools/kvlpack/kvlpack.h"

namespace kvlpack {
namespace {

// The listing of a data file, read as the installer reads it; errors name
// the data file.
struct OpenedDataFile {
  std::string path;
  Bytes bytes;
  std::optional<archive::DataFileReader> reader;
  std::vector<std::string> lines;

  explicit OpenedDataFile(std::string file_path) : path(std::move(file_path)) {
    bytes = ReadWholeFile(path);
    try {
      reader.emplace(bytes);
      lines = reader->ReadListing();
    } catch (const archive::DataFileError& error) {
      throw ToolError(path + ": " + error.what());
    } catch (const lh5::DecodeError& error) {
      throw ToolError(path + ": listing block: " + error.what());
    }
  }
  OpenedDataFile(const OpenedDataFile&) = delete;
  OpenedDataFile& operator=(const OpenedDataFile&) = delete;

  // The entry block of line `index` (from 0): its size from field 1.
  std::pair<const std::uint8_t*, std::size_t> NextEntry(std::size_t index) {
    try {
      return reader->NextEntry(archive::EntrySize(lines[index], index + 1), index + 1);
    } catch (const archive::DataFileError& error) {
      throw ToolError(path + ": " + error.what());
    }
  }

  std::string LineLabel(std::size_t index) const {
    return path + ": listing line " + std::to_string(index + 1);
  }
};

// The decoded size that a stream's 4-byte head states.
std::optional<std::int32_t> StatedSize(const std::uint8_t* stream, std::size_t size) {
  if (size < 4) return std::nullopt;
  const std::uint32_t value =
      static_cast<std::uint32_t>(stream[0]) | (static_cast<std::uint32_t>(stream[1]) << 8) |
      (static_cast<std::uint32_t>(stream[2]) << 16) | (static_cast<std::uint32_t>(stream[3]) << 24);
  return static_cast<std::int32_t>(value);
}

}  // namespace

int RunList(int argc, char** argv) {
  if (argc != 2) throw UsageError("wants a data file");
  OpenedDataFile data(argv[1]);
  std::printf("%5s %9s %9s  %s\n", "line", "entry", "decoded", "listing line");
  for (std::size_t i = 0; i < data.lines.size(); ++i) {
    const auto [stream, size] = data.NextEntry(i);
    const std::optional<std::int32_t> decoded = StatedSize(stream, size);
    const std::string decoded_text = decoded ? std::to_string(*decoded) : "?";
    std::printf("%5zu %9zu %9s  %s\n", i + 1, size, decoded_text.c_str(), data.lines[i].c_str());
  }
  std::printf("%zu lines\n", data.lines.size());
  return 0;
}

int RunVerify(int argc, char** argv) {
  if (argc != 2) throw UsageError("wants a data file");
  OpenedDataFile data(argv[1]);
  const archive::Directories dirs{"C:\\install\\", "C:\\windows", "C:\\windows\\system", "C:\\ide"};
  std::size_t problems = 0;
  std::size_t decoded_total = 0;
  const auto report = [&](std::size_t index, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", data.LineLabel(index).c_str(), what.c_str());
    ++problems;
  };
  Progress progress("verifying", data.lines.size());
  for (std::size_t i = 0; i < data.lines.size(); ++i) {
    const auto [stream, size] = data.NextEntry(i);  // a bad size or length ends the check
    const archive::Destination destination = archive::ResolveDestination(data.lines[i], dirs);
    if (destination.status == archive::Destination::Status::Unparseable) {
      report(i, "Cannot parse string: " + destination.text);
    } else if (destination.status == archive::Destination::Status::Unsafe) {
      report(i, "the destination leaves its folder through \"..\": " + destination.text);
    }
    lh5::Bytes decoded;
    try {
      lh5::Decode(stream, size, decoded);
      decoded_total += decoded.size();
      const std::int32_t stated = StatedSize(stream, size).value_or(0);
      if (decoded.size() != static_cast<std::size_t>(stated < 0 ? 0 : stated)) {
        report(i, "decoded " + std::to_string(decoded.size()) + " bytes, the stream states " +
                      std::to_string(stated));
      }
    } catch (const lh5::DecodeError& error) {
      report(i, std::string("entry block: ") + error.what());
    }
    progress.Step(i + 1);
  }
  const std::size_t trailing = data.bytes.size() - data.reader->Position();
  if (trailing > 0) {
    std::fprintf(stderr, "%s: note: %zu bytes behind the last entry block are ignored\n",
                 data.path.c_str(), trailing);
  }
  if (problems > 0) {
    std::fprintf(stderr, "%s: %zu problems\n", data.path.c_str(), problems);
    return 1;
  }
  std::printf("%s: sound: %zu entries, %zu bytes decoded\n", data.path.c_str(), data.lines.size(),
              decoded_total);
  return 0;
}

namespace {

struct PlanOptions {
  std::string data_path;
  std::string product;
  std::string version;
  archive::Directories dirs;
};

PlanOptions ParsePlanOptions(int argc, char** argv) {
  PlanOptions options;
  std::map<std::string, std::string> values;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--", 0) == 0) {
      static const char* const kKnown[] = {"--product",     "--version",    "--install-dir",
                                           "--windows-dir", "--system-dir", "--root-dir"};
      bool known = false;
      for (const char* name : kKnown) known = known || arg == name;
      if (!known) throw UsageError("unknown option " + arg);
      if (i + 1 >= argc) throw UsageError(arg + " wants a value");
      values[arg] = argv[++i];
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 1) throw UsageError("wants one data file");
  options.data_path = positional[0];
  options.product = values["--product"];
  options.version = values["--version"];
  bool offered = false;
  for (const ide::Product& product : ide::kProducts) {
    offered = offered ||
              (options.product == product.product_key && options.version == product.version_key);
  }
  if (!offered) {
    throw UsageError(
        "--product and --version name no IDE the installer serves "
        "(delphi 3 to 6, builder 3 to 5)");
  }
  const auto value_or = [&](const char* name, std::string fallback) {
    const auto found = values.find(name);
    return found != values.end() ? found->second : fallback;
  };
  options.dirs.install_dir = value_or("--install-dir", "C:\\Program Files\\KVL\\");
  // The wizard hands the engine an install directory that ends with a backslash.
  if (options.dirs.install_dir.empty() || options.dirs.install_dir.back() != '\\') {
    options.dirs.install_dir += '\\';
  }
  options.dirs.windows_dir = value_or("--windows-dir", "C:\\WINDOWS");
  options.dirs.system_dir = value_or("--system-dir", "C:\\WINDOWS\\SYSTEM");
  const std::string ide_folder = options.product == "delphi" ? "Delphi" : "CBuilder";
  options.dirs.ide_root_dir =
      value_or("--root-dir", "C:\\Program Files\\Borland\\" + ide_folder + options.version);
  return options;
}

}  // namespace

int RunPlan(int argc, char** argv) {
  const PlanOptions options = ParsePlanOptions(argc, argv);
  const auto fail = [](const std::string& line_label, const std::string& what) {
    std::printf("%s: fail: %s\n", line_label.c_str(), what.c_str());
    std::printf("the installation fails here: everything installed so far is rolled back\n");
    return 1;
  };

  OpenedDataFile data(options.data_path);
  std::size_t installed = 0;
  for (std::size_t i = 0; i < data.lines.size(); ++i) {
    const std::string& line = data.lines[i];
    char label_text[32];
    std::snprintf(label_text, sizeof label_text, "line %3zu", i + 1);
    const std::string label = label_text;
    std::pair<const std::uint8_t*, std::size_t> entry;
    try {
      entry = data.NextEntry(i);
    } catch (const ToolError& error) {
      return fail(label, error.what());
    }
    const archive::Destination destination = archive::ResolveDestination(line, options.dirs);
    if (destination.status == archive::Destination::Status::Unparseable) {
      std::printf("%s: stop: Cannot parse string: %s\n", label.c_str(), destination.text.c_str());
      std::printf("the installation stops here; what the lines before installed stays\n");
      return 1;
    }
    if (destination.status == archive::Destination::Status::Unsafe) {
      return fail(label, "the destination leaves its folder through \"..\": " + destination.text);
    }
    const archive::Group group = archive::GroupOf(line, options.product, options.version);
    const bool installs = group != archive::Group::None;
    std::string kind;
    std::string target = destination.path;
    if (archive::IsSearchPathLine(destination.path)) {
      kind = "  (search path)";
      target = archive::DirectoryPart(destination.path);
    } else if (archive::IsPackageLine(destination.path)) {
      kind = "  (package)";
    }
    if (installs) {
      lh5::Bytes decoded;
      try {
        lh5::Decode(entry.first, entry.second, decoded);
      } catch (const lh5::DecodeError& error) {
        return fail(label, std::string("the entry cannot be decoded: ") + error.what());
      }
      ++installed;
    }
    std::printf("%s: %-9s %-14s %s%s\n", label.c_str(), installs ? "install" : "pass over",
                archive::GroupName(group), target.c_str(), kind.c_str());
  }
  std::printf("%zu of %zu lines installed for %s %s\n", installed, data.lines.size(),
              options.product.c_str(), options.version.c_str());
  return 0;
}

}  // namespace kvlpack

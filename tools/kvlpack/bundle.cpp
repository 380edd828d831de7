// kvlpack bundle MANIFEST OUT_DIR --title T --licence FILE [--info FILE]
//     [--install-path P] [--install-dir D] [--program FILE] [--best]
//
// Lays out the installer's folder as a vendor ships it: kvlsetup.exe, its
// kvlsetup.ini with every key, the data file packed from the manifest, the
// licence and the information text. Everything is checked before anything is
// written: the texts must be rich text that a rich-edit box reads, the
// settings must make a usable install directory, the program must be a 32-bit
// Windows program, and the packed data file is decoded back and compared with
// its sources. The folder is assembled beside OUT_DIR and renamed into place,
// so a failure leaves no half-made folder behind.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "archive/data_file.h"
#include "lh5/lh5.h"
#include "tools/kvlpack/effort_option.h"
#include "tools/kvlpack/kvlpack.h"
#include "tools/kvlpack/manifest.h"
#include "tools/kvlpack/program_finder.h"

namespace kvlpack {
namespace {

namespace fs = std::filesystem;

constexpr const char* kProgramName = "kvlsetup.exe";
constexpr const char* kSettingsName = "kvlsetup.ini";
constexpr const char* kDefaultInstallPath = "Program Files";

struct BundleOptions {
  std::string manifest;
  std::string out_dir;
  std::string title;
  std::string licence;
  std::string info;  // empty: no information text
  std::string install_path = kDefaultInstallPath;
  std::optional<std::string> install_dir;  // default: the manifest's name
  std::string program;                     // default: FindSetupProgram()
};

BundleOptions ParseBundleOptions(int argc, char** argv) {
  BundleOptions options;
  std::vector<std::string> positional;
  bool have_title = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0) {
      positional.push_back(arg);
      continue;
    }
    if (i + 1 >= argc) throw UsageError(arg + " wants a value");
    const std::string value = argv[++i];
    if (arg == "--title") {
      options.title = value;
      have_title = true;
    } else if (arg == "--licence") {
      options.licence = value;
    } else if (arg == "--info") {
      options.info = value;
    } else if (arg == "--install-path") {
      options.install_path = value;
    } else if (arg == "--install-dir") {
      options.install_dir = value;
    } else if (arg == "--program") {
      options.program = value;
    } else {
      throw UsageError("unknown option " + arg);
    }
  }
  if (positional.size() != 2) throw UsageError("wants a manifest and an output folder");
  if (!have_title) throw UsageError("wants --title");
  if (options.licence.empty()) throw UsageError("wants --licence");
  options.manifest = positional[0];
  options.out_dir = positional[1];
  return options;
}

// ---- checks: each throws ToolError naming the file or the setting ----------

// A value the installer joins into a path must name folders Windows can make.
void CheckFolderNames(const std::string& option, const std::string& value, bool one_level) {
  const std::string where = option + " \"" + value + "\"";
  if (value.empty()) throw ToolError(where + ": is empty");
  if (value.front() == '\\' || value.back() == '\\')
    throw ToolError(where + ": must not begin or end with a backslash");
  if (one_level && value.find('\\') != std::string::npos)
    throw ToolError(where + ": is one folder's name, without backslashes");
  for (const unsigned char c : value) {
    if (c < 0x20 || std::strchr("<>:\"/|?*", c) != nullptr)
      throw ToolError(where + ": holds a character that Windows does not allow in a folder name");
  }
  if (value.find("\\\\") != std::string::npos)
    throw ToolError(where + ": has an empty folder name");
  if (archive::HasParentSegment(value)) throw ToolError(where + ": names a parent folder (\"..\")");
}

void CheckTitle(const std::string& title) {
  if (title.empty()) throw ToolError("--title: is empty");
  for (const unsigned char c : title) {
    if (c < 0x20)
      throw ToolError("--title \"" + title + "\": holds a line break or control character");
  }
}

// What a rich-edit box reads as rich text: one group that opens with "{\rtf"
// and closes at the end of the file, every brace matched (escaped braces and
// backslashes aside).
void CheckRichText(const std::string& path, const Bytes& bytes) {
  const std::string text(bytes.begin(), bytes.end());
  if (text.compare(0, 5, "{\\rtf") != 0)
    throw ToolError(path + ": is not rich text: it does not begin with {\\rtf");
  std::size_t depth = 0;
  std::size_t end = text.size();
  while (end > 0 &&
         (text[end - 1] == '\0' || std::isspace(static_cast<unsigned char>(text[end - 1]))))
    --end;
  for (std::size_t i = 0; i < end; ++i) {
    const char c = text[i];
    if (c == '\\') {
      ++i;  // "\{", "\}" and "\\" are text, not structure
    } else if (c == '{') {
      ++depth;
    } else if (c == '}') {
      if (depth == 0)
        throw ToolError(path + ": is not sound rich text: the } at byte " + std::to_string(i) +
                        " closes no group");
      if (--depth == 0 && i + 1 != end)
        throw ToolError(path + ": is not sound rich text: the document ends at byte " +
                        std::to_string(i) + ", before the end of the file");
    }
  }
  if (depth != 0)
    throw ToolError(path + ": is not sound rich text: " + std::to_string(depth) +
                    " group(s) are never closed");
}

// A 32-bit Windows program: the MZ head, the PE signature where it points, and
// the i386 machine type.
void CheckProgram(const std::string& path, const Bytes& bytes) {
  const auto u16 = [&](std::size_t at) { return bytes[at] | (bytes[at + 1] << 8); };
  const auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(u16(at)) | (static_cast<std::uint32_t>(u16(at + 2)) << 16);
  };
  if (bytes.size() < 0x40 || bytes[0] != 'M' || bytes[1] != 'Z')
    throw ToolError(path + ": is not a Windows program (no MZ head)");
  const std::uint32_t pe = u32(0x3c);
  if (pe > bytes.size() - 6 || std::memcmp(&bytes[pe], "PE\0\0", 4) != 0)
    throw ToolError(path + ": is not a Windows program (no PE head)");
  constexpr int kMachineI386 = 0x14c;
  if (u16(pe + 4) != kMachineI386)
    throw ToolError(path + ": is not a 32-bit Windows program (machine type " +
                    std::to_string(u16(pe + 4)) + ")");
}

// A file name as the settings give it: relative to the program's folder.
std::string FileNameOf(const std::string& option, const std::string& path) {
  const std::string name = fs::path(path).filename().string();
  for (const unsigned char c : name) {
    if (c < 0x20 || std::strchr("<>:\"/\\|?*=", c) != nullptr)
      throw ToolError(option + " " + path +
                      ": the file name holds a character that the folder cannot keep");
  }
  return name;
}

// ---- the data file ----------------------------------------------------------

struct PackedData {
  Bytes bytes;
  std::size_t entries = 0;
};

// Packs the manifest's sources, then reads the result back as the installer
// does: every listing line resolves, and every entry decodes to its source.
PackedData PackAndVerify(const std::string& manifest_path, lh5::Effort effort) {
  const Bytes manifest_bytes = ReadWholeFile(manifest_path);
  const Manifest manifest =
      ParseManifest(std::string(manifest_bytes.begin(), manifest_bytes.end()), manifest_path);
  for (const std::string& warning : manifest.warnings)
    std::fprintf(stderr, "kvlpack bundle: warning: %s\n", warning.c_str());
  if (manifest.lines.empty()) throw ToolError(manifest_path + ": lists no files");

  std::vector<archive::DataFileEntry> entries;
  std::vector<Bytes> sources;
  for (const ManifestLine& line : manifest.lines) {
    Bytes content;
    if (!line.source.empty()) {
      try {
        content = ReadWholeFile(SourcePath(manifest_path, line.source));
      } catch (const ToolError& error) {
        throw ToolError(manifest_path + ":" + std::to_string(line.line_number) +
                        ": source file: " + error.what());
      }
    }
    entries.push_back(archive::PackEntry(line.field2, content, effort));
    sources.push_back(std::move(content));
  }
  PackedData packed{archive::BuildDataFile(entries), entries.size()};

  const std::string label = "the data file packed from " + manifest_path;
  const archive::Directories dirs{"C:\\install\\", "C:\\windows", "C:\\windows\\system", "C:\\ide"};
  try {
    archive::DataFileReader reader(packed.bytes);
    const std::vector<std::string> lines = reader.ReadListing();
    if (lines.size() != sources.size())
      throw ToolError(label + ": the listing has " + std::to_string(lines.size()) + " lines for " +
                      std::to_string(sources.size()) + " files");
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string where = manifest_path + ":" + std::to_string(manifest.lines[i].line_number);
      if (archive::ResolveDestination(lines[i], dirs).status !=
          archive::Destination::Status::Resolved)
        throw ToolError(where + ": the installer cannot resolve the destination " + lines[i]);
      const auto [stream, size] = reader.NextEntry(archive::EntrySize(lines[i], i + 1), i + 1);
      lh5::Bytes decoded;
      lh5::Decode(stream, size, decoded);
      if (decoded != sources[i])
        throw ToolError(where + ": the entry does not decode to its source");
    }
  } catch (const archive::DataFileError& error) {
    throw ToolError(label + ": " + error.what());
  } catch (const lh5::DecodeError& error) {
    throw ToolError(label + ": " + error.what());
  }
  return packed;
}

// ---- the folder -------------------------------------------------------------

struct FolderFile {
  std::string name;
  Bytes bytes;
};

std::string SettingsText(const BundleOptions& options, const std::string& data_name,
                         const std::string& licence_name, const std::string& info_name) {
  std::string text = "[Settings]\r\n";
  const auto key = [&](const char* name, const std::string& value) {
    text += std::string(name) + "=" + value + "\r\n";
  };
  key("ArchiveFile", data_name);
  key("InfoFile", info_name);
  key("LicenseFile", licence_name);
  key("InstallPath", options.install_path);
  key("InstallDir", *options.install_dir);
  key("Title", options.title);
  return text;
}

// Writes the files into a fresh folder beside `out_dir` and renames it into
// place; on failure the folder is removed again.
void WriteFolder(const std::string& out_dir, const std::vector<FolderFile>& files) {
  const fs::path target(out_dir);
  fs::path temp = target;
  temp += ".kvlpack-tmp";
  std::error_code error;
  fs::remove_all(temp, error);
  const auto discard = [&] {
    std::error_code ignored;
    fs::remove_all(temp, ignored);
  };
  if (!fs::create_directory(temp, error) || error)
    throw ToolError(temp.string() + ": cannot create the folder" +
                    (error ? ": " + error.message() : std::string()));
  try {
    for (const FolderFile& file : files)
      WriteFileAtomically((temp / file.name).string(), file.bytes);
  } catch (...) {
    discard();
    throw;
  }
  if (fs::exists(target, error)) fs::remove(target, error);  // empty: checked before
  fs::rename(temp, target, error);
  if (error) {
    discard();
    throw ToolError(out_dir + ": cannot put the folder in place: " + error.message());
  }
}

void CheckOutputFolder(const std::string& out_dir) {
  std::error_code error;
  const fs::file_status status = fs::status(out_dir, error);
  if (!fs::exists(status)) return;
  if (!fs::is_directory(status)) throw ToolError(out_dir + ": exists and is not a folder");
  if (!fs::is_empty(out_dir, error) || error)
    throw ToolError(out_dir + ": the folder exists and is not empty");
}

}  // namespace

int RunBundle(int argc, char** argv) {
  const lh5::Effort effort = TakeEffortOption(argc, argv);
  BundleOptions options = ParseBundleOptions(argc, argv);
  if (options.program.empty()) options.program = FindSetupProgram();
  if (!options.install_dir) options.install_dir = fs::path(options.manifest).stem().string();

  CheckTitle(options.title);
  CheckFolderNames("--install-path", options.install_path, false);
  CheckFolderNames("--install-dir", *options.install_dir, true);
  CheckOutputFolder(options.out_dir);

  std::vector<FolderFile> files;
  Bytes program = ReadWholeFile(options.program);
  CheckProgram(options.program, program);
  files.push_back({kProgramName, std::move(program)});

  const std::string licence_name = FileNameOf("--licence", options.licence);
  Bytes licence = ReadWholeFile(options.licence);
  CheckRichText(options.licence, licence);
  std::string info_name;
  Bytes info;
  if (!options.info.empty()) {
    info_name = FileNameOf("--info", options.info);
    info = ReadWholeFile(options.info);
    CheckRichText(options.info, info);
  }

  const std::string data_name =
      FileNameOf("MANIFEST", fs::path(options.manifest).stem().string() + ".dat");
  for (const std::string& name : {licence_name, info_name}) {
    for (const char* taken : {kProgramName, kSettingsName}) {
      if (name == taken) throw ToolError("the file name " + name + " is the installer's own");
    }
    if (name == data_name) throw ToolError("the file name " + name + " is the data file's");
  }
  if (licence_name == info_name)
    throw ToolError("--licence and --info have the same file name " + licence_name);

  PackedData data = PackAndVerify(options.manifest, effort);
  files.push_back({kSettingsName, {}});
  const std::string settings = SettingsText(options, data_name, licence_name, info_name);
  files.back().bytes.assign(settings.begin(), settings.end());
  files.push_back({data_name, std::move(data.bytes)});
  files.push_back({licence_name, std::move(licence)});
  if (!info_name.empty()) files.push_back({info_name, std::move(info)});

  WriteFolder(options.out_dir, files);
  std::printf("%s:", options.out_dir.c_str());
  for (const FolderFile& file : files) std::printf(" %s", file.name.c_str());
  std::printf(" (%zu entries)\n", data.entries);
  return 0;
}

}  // namespace kvlpack

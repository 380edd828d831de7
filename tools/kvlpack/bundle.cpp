// kvlpack bundle MANIFEST OUT_DIR --title T --licence FILE [--info FILE]
//     [--install-path P] [--install-dir D] [--program FILE]
//     [--version V] [--publisher P] [--copyright C] [--app-title T] [--logo BMP] [--best]
// kvlpack bundle MANIFEST --setup OUT.exe ... [--sign-command "CMD {file}"]
//
// Lays out the installer's folder as a vendor ships it: kvlsetup.exe, its
// kvlsetup.ini with every key, the data file packed from the manifest, the
// licence and the information text (and the logo); or, with --setup, writes
// the same files as the payload of one setup program (setup_program.h).
// Everything is checked before anything is written: the texts must be rich
// text that a rich-edit box reads, the settings must make a usable install
// directory, the program must be a 32-bit Windows program, no two files may
// share a name on Windows, and the packed data file is decoded back and
// compared with its sources. The folder is assembled in a fresh folder beside
// OUT_DIR and renamed into place, so a failure leaves no half-made folder
// behind and nothing of the user's is touched.

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "archive/data_file.h"
#include "archive/listing_line.h"
#include "archive/setup_file.h"
#include "ide/products.h"
#include "lh5/lh5.h"
#include "platform/windows_path.h"
#include "tools/kvlpack/effort_option.h"
#include "tools/kvlpack/kvlpack.h"
#include "tools/kvlpack/manifest.h"
#include "tools/kvlpack/output_file.h"
#include "tools/kvlpack/pack.h"
#include "tools/kvlpack/program_finder.h"
#include "tools/kvlpack/setup_program.h"

namespace kvlpack {
namespace {

namespace fs = std::filesystem;

// The folder's names, which a setup's payload keeps.
constexpr const char* kProgramName = archive::kSetupProgramMember;
constexpr const char* kSettingsName = archive::kSetupSettingsMember;
constexpr const char* kDefaultInstallPath = "Program Files";
// The most a licence, an information text or a logo may be: generous for a
// document, short of a device that never ends (/dev/zero).
constexpr std::size_t kMostDocumentBytes = std::size_t{16} << 20;
constexpr std::size_t kMostProgramBytes = std::size_t{64} << 20;

struct BundleOptions {
  std::string manifest;
  std::string out_dir;  // empty with --setup
  std::string setup;    // --setup: the single setup program to write
  std::string title;
  std::string licence;
  std::string info;  // empty: no information text
  std::string logo;  // empty: the wizard's own picture
  std::string version;
  std::string publisher;
  std::string copyright;  // empty: not given
  std::string app_title;  // empty: the installer's own title
  std::string sign_command;
  std::string install_path = kDefaultInstallPath;
  std::optional<std::string> install_dir;  // default: the manifest's name
  std::string program;                     // default: FindSetupProgram()
};

BundleOptions ParseBundleOptions(const Arguments& arguments) {
  BundleOptions options;
  const std::vector<std::string>& positional = arguments.Positional();
  const std::pair<const char*, std::string BundleOptions::*> kValues[] = {
      {"--title", &BundleOptions::title},
      {"--app-title", &BundleOptions::app_title},
      {"--licence", &BundleOptions::licence},
      {"--info", &BundleOptions::info},
      {"--logo", &BundleOptions::logo},
      {"--version", &BundleOptions::version},
      {"--publisher", &BundleOptions::publisher},
      {"--copyright", &BundleOptions::copyright},
      {"--setup", &BundleOptions::setup},
      {"--sign-command", &BundleOptions::sign_command},
      {"--install-path", &BundleOptions::install_path},
      {"--program", &BundleOptions::program},
  };
  for (const auto& [name, field] : kValues)
    options.*field = arguments.ValueOr(name, options.*field);
  if (const auto install_dir = arguments.Value("--install-dir")) options.install_dir = install_dir;
  const std::size_t wanted = options.setup.empty() ? 2 : 1;
  if (positional.size() != wanted)
    throw UsageError(options.setup.empty() ? "wants a manifest and an output folder"
                                           : "wants a manifest (and --setup, no output folder)");
  if (!arguments.Has("--title")) throw UsageError("wants --title");
  if (options.licence.empty()) throw UsageError("wants --licence");
  if (!options.sign_command.empty() && options.setup.empty())
    throw UsageError("--sign-command signs the single setup: it wants --setup");
  options.manifest = positional[0];
  if (wanted == 2) options.out_dir = positional[1];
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
  if (value.find("\\\\") != std::string::npos)
    throw ToolError(where + ": has an empty folder name");
  if (archive::HasParentSegment(value)) throw ToolError(where + ": names a parent folder (\"..\")");
  if (const auto reason =
          platform::UncreatableReason("C:\\" + value, platform::PathRole::Directory))
    throw ToolError(where + ": Windows does not allow it: it " + *reason);
}

// Any text value of the settings: one line, so that it stays one key's value.
void CheckSettingText(const std::string& option, const std::string& text) {
  for (const unsigned char c : text) {
    if (c < 0x20)
      throw ToolError(option + " \"" + text + "\": holds a line break or control character");
  }
}

// The most characters of each text the setup's version resource holds: the
// title twice (product name and description), the publisher and the version
// once, beside the setup's file name. At these lengths all of them fit the
// resource's fixed space together, with room to spare.
constexpr std::size_t kMostTitleCharacters = 100;
constexpr std::size_t kMostPublisherCharacters = 100;
constexpr std::size_t kMostVersionCharacters = 40;
constexpr std::size_t kMostCopyrightCharacters = 100;
// A caption's worth: the boxes' title bars show no more.
constexpr std::size_t kMostAppTitleCharacters = 60;

// Characters of UTF-8 text: every byte but the continuation bytes.
std::size_t CharacterCount(const std::string& text) {
  std::size_t count = 0;
  for (const unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

void CheckTextLength(const std::string& option, const std::string& text, std::size_t most) {
  const std::size_t length = CharacterCount(text);
  if (length > most)
    throw ToolError(option + ": is " + std::to_string(length) + " characters long; at most " +
                    std::to_string(most) + " are allowed");
}

void CheckTitle(const std::string& title) {
  if (title.empty()) throw ToolError("--title: is empty");
  CheckSettingText("--title", title);
  CheckTextLength("--title", title, kMostTitleCharacters);
}

// The logo's place on the wizard's left at 96 DPI, and the sizes of a
// picture made for screens of 144 and 192 DPI: the wizard draws any of them
// in that place, so the larger ones stay sharp where the screen is finer.
struct LogoSize {
  std::int32_t width;
  std::int32_t height;
};
constexpr LogoSize kLogoSizes[] = {{78, 283}, {117, 424}, {156, 566}};

void CheckLogoSize(const std::string& path, std::int32_t width, std::int32_t height) {
  for (const LogoSize& size : kLogoSizes) {
    if (width == size.width && height == size.height) return;
  }
  throw ToolError(path + ": is " + std::to_string(width) + " x " + std::to_string(height) +
                  " pixels; the wizard's logo is 78 x 283 (or 117 x 424 and 156 x 566 for "
                  "screens of 144 and 192 DPI)");
}

// A Windows bitmap file that the wizard can draw: "BM", a header of a size
// Windows knows and a picture of sane dimensions within the file.
void CheckBitmap(const std::string& path, const Bytes& bytes) {
  const auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                      static_cast<std::uint32_t>(bytes[at + 3]) << 24);
  };
  if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M')
    throw ToolError(path + ": is not a Windows bitmap (.bmp)");
  const std::uint32_t header = u32(14);
  const auto width = static_cast<std::int32_t>(u32(18));
  const auto height = static_cast<std::int32_t>(u32(22));
  if (header < 40 || u32(10) >= bytes.size() || width <= 0 || width > 4096 || height == 0 ||
      height > 4096 || height < -4096)
    throw ToolError(path + ": is not a bitmap the wizard can draw");
  CheckLogoSize(path, width, height < 0 ? -height : height);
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

// A file name as the settings give it: relative to the program's folder. It
// must be one that Windows creates as it is written: no character or device
// name Windows refuses (platform/windows_path.h), no trailing dot or blank
// that Windows would drop, and no "=", which would end the settings key.
std::string FileNameOf(const std::string& option, const std::string& path) {
  const std::string name = fs::path(path).filename().string();
  const auto refuse = [&](const std::string& why) {
    throw ToolError(option + " " + path + ": the file name " + why);
  };
  if (const auto reason = platform::UncreatableReason("C:\\" + name, platform::PathRole::File))
    refuse("is not one Windows allows: it " + *reason);
  if (name.find('\\') != std::string::npos) refuse("holds a backslash");
  if (name.find('=') != std::string::npos) refuse("holds a \"=\", which the settings cannot keep");
  if (platform::StoredLevelName(name) != name)
    refuse("ends with a dot or blank, which Windows drops");
  return name;
}

// A document the folder carries under its own file name: none for an empty
// path; read within bounds and checked.
NamedFile ReadDocument(const std::string& option, const std::string& path,
                       void (*check)(const std::string& path, const Bytes& bytes)) {
  if (path.empty()) return {};
  NamedFile document{FileNameOf(option, path), ReadFileUpTo(path, kMostDocumentBytes)};
  check(path, document.bytes);
  return document;
}

// ---- the data file ----------------------------------------------------------

// Every line as each IDE's installation decides it, so that bundle refuses
// exactly what an installation would stop or fail at.
void CheckLineDecisions(const std::string& where, const std::string& line) {
  const archive::Directories dirs{"C:\\install\\", "C:\\windows",  "C:\\windows\\system",
                                  "C:\\ide",       "C:\\ide\\bpl", "C:\\ide\\dcp"};
  for (const ide::Product& product : ide::kProducts) {
    const archive::LineDecision decision =
        archive::DecideLine(line, dirs, product.product_key, product.version_key);
    using Verdict = archive::LineDecision::Verdict;
    if (decision.verdict == Verdict::Stop)
      throw ToolError(where + ": the installer cannot resolve the destination " + line);
    if (decision.verdict == Verdict::Fail)
      throw ToolError(where + ": the installation would fail here: " + decision.text);
  }
}

// Packs the manifest's sources, then reads the result back as the installer
// does: every listing line is decided as an installation decides it, and
// every entry decodes to its source, read again one at a time.
PackedManifest PackAndVerify(const std::string& manifest_path, lh5::Effort effort) {
  PackedManifest packed = PackManifest(manifest_path, "bundle", PackOptions{{}, effort});
  const std::vector<ManifestLine>& sources = packed.manifest.lines;
  if (sources.empty()) throw ToolError(manifest_path + ": lists no files");

  const std::string label = "the data file packed from " + manifest_path;
  try {
    archive::DataFileReader reader(packed.data_file);
    const std::vector<std::string> lines = reader.ReadListing();
    if (lines.size() != sources.size())
      throw ToolError(label + ": the listing has " + std::to_string(lines.size()) + " lines for " +
                      std::to_string(sources.size()) + " files");
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string where = manifest_path + ":" + std::to_string(sources[i].line_number);
      CheckLineDecisions(where, lines[i]);
      const auto [stream, size] = reader.NextEntry(archive::EntrySize(lines[i], i + 1), i + 1);
      lh5::Bytes decoded;
      lh5::Decode(stream, size, decoded);
      if (decoded != ReadLineSource(manifest_path, sources[i]))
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

std::string SettingsText(const BundleOptions& options, const std::string& data_name,
                         const std::string& licence_name, const std::string& info_name,
                         const std::string& logo_name) {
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
  // Optional keys only when given: a folder without them is one the installer reads by default.
  if (!options.version.empty()) key("Version", options.version);
  if (!options.publisher.empty()) key("Publisher", options.publisher);
  if (!logo_name.empty()) key("LogoFile", logo_name);
  if (!options.app_title.empty()) key("AppTitle", options.app_title);
  return text;
}

// Writes the files into a fresh folder of a unique name beside `out_dir` and
// renames it into place; on failure that folder is removed again. Nothing
// that was there before is ever removed but an empty `out_dir`.
void WriteFolder(const std::string& out_dir, const std::vector<NamedFile>& files) {
  const std::string temp = CreateUniqueFolder(out_dir);
  const auto discard = [&] {
    std::error_code ignored;
    fs::remove_all(temp, ignored);
  };
  try {
    for (const NamedFile& file : files)
      WriteFileAtomically((fs::path(temp) / file.name).string(), file.bytes);
  } catch (...) {
    discard();
    throw;
  }
  std::error_code error;
  if (fs::exists(out_dir, error)) fs::remove(out_dir, error);  // empty: checked before
  fs::rename(temp, out_dir, error);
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

void CheckOutputSetup(const std::string& setup) {
  std::error_code error;
  if (fs::exists(fs::symlink_status(setup, error)))
    throw ToolError(setup + ": exists; bundle writes a new setup and leaves this one as it is");
  if (fs::path(setup).filename().empty()) throw ToolError(setup + ": names no file");
  // Windows starts a program by its name's ending: without ".exe" the setup
  // would be a file that nobody can run by opening it.
  if (platform::LowerAscii(fs::path(setup).extension().string()) != ".exe")
    throw ToolError("--setup " + setup + ": a setup program's name must end in .exe");
}

// Two files of the folder (or the payload) whose names Windows takes as one.
void CheckDistinctNames(const std::vector<std::pair<std::string, std::string>>& named) {
  for (std::size_t i = 0; i < named.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (named[i].second.empty() || named[j].second.empty()) continue;
      if (platform::LowerAscii(named[i].second) == platform::LowerAscii(named[j].second))
        throw ToolError(named[i].first + " and " + named[j].first + " would both be the file " +
                        named[j].second + " (Windows does not tell " + named[i].second + " from " +
                        named[j].second + ")");
    }
  }
}

}  // namespace

const OptionTable kBundleOptions = {
    {"--setup", "OUT.exe",
     "write one setup program (the installer with its files inside)\n"
     "instead of a folder; its name ends in .exe"},
    {"--title", "T",
     "the product's title (wizard caption, installed-programs name),\n"
     "at most 100 characters"},
    {"--licence", "FILE", "the licence agreement, rich text", "--license"},
    {"--info", "FILE", "the information text shown first, rich text"},
    {"--install-path", "P", "the default install path under the drive (Program Files)"},
    {"--install-dir", "D", "the install directory's own name (the manifest's name)"},
    {"--program", "FILE", "kvlsetup.exe (found beside kvlpack or in the build tree)"},
    {"--version", "V",
     "the product's version (file properties, installed programs),\n"
     "at most 40 characters"},
    {"--publisher", "P",
     "the vendor's name (file properties, installed programs),\n"
     "at most 100 characters"},
    {"--copyright", "C",
     "the copyright line of the setup's file properties,\n"
     "at most 100 characters"},
    {"--app-title", "T",
     "the installer's own name in box captions and on the taskbar\n"
     "(default: KVL Installer), at most 60 characters"},
    {"--logo", "BMP",
     "the vendor's picture for the wizard's left side: 78 x 283\n"
     "pixels, or 117 x 424 or 156 x 566 to stay sharp at 144 or\n"
     "192 DPI (drawn in the same place at every size)"},
    {"--sign-command", "C", "run C on the finished setup, {file} standing for its path"},
    BestOption("pack the data file harder: smaller, slower to make"),
};

int RunBundle(int argc, char** argv) {
  const Arguments arguments(argc, argv, kBundleOptions);
  const lh5::Effort effort = EffortOf(arguments);
  BundleOptions options = ParseBundleOptions(arguments);
  if (options.program.empty()) options.program = FindSetupProgram();
  if (!options.install_dir) options.install_dir = fs::path(options.manifest).stem().string();

  CheckTitle(options.title);
  CheckSettingText("--version", options.version);
  CheckTextLength("--version", options.version, kMostVersionCharacters);
  CheckSettingText("--publisher", options.publisher);
  CheckTextLength("--publisher", options.publisher, kMostPublisherCharacters);
  CheckSettingText("--copyright", options.copyright);
  CheckTextLength("--copyright", options.copyright, kMostCopyrightCharacters);
  CheckSettingText("--app-title", options.app_title);
  CheckTextLength("--app-title", options.app_title, kMostAppTitleCharacters);
  CheckFolderNames("--install-path", options.install_path, false);
  CheckFolderNames("--install-dir", *options.install_dir, true);
  if (options.setup.empty()) {
    CheckOutputFolder(options.out_dir);
  } else {
    CheckOutputSetup(options.setup);
  }

  Bytes program = ReadFileUpTo(options.program, kMostProgramBytes);
  CheckProgram(options.program, program);

  auto [licence_name, licence] = ReadDocument("--licence", options.licence, CheckRichText);
  auto [info_name, info] = ReadDocument("--info", options.info, CheckRichText);
  auto [logo_name, logo] = ReadDocument("--logo", options.logo, CheckBitmap);

  const std::string data_name =
      FileNameOf("MANIFEST", fs::path(options.manifest).stem().string() + ".dat");
  for (const auto& [option, name] :
       {std::pair{"--licence", licence_name}, {"--info", info_name}, {"--logo", logo_name}}) {
    if (name.empty()) continue;
    for (const char* taken : {kProgramName, kSettingsName}) {
      if (platform::LowerAscii(name) == taken)
        throw ToolError(std::string(option) + ": the file name " + name +
                        " is the installer's own");
    }
  }
  CheckDistinctNames({{"the data file", data_name},
                      {"--licence", licence_name},
                      {"--info", info_name},
                      {"--logo", logo_name}});

  PackedManifest data = PackAndVerify(options.manifest, effort);
  std::vector<NamedFile> files;
  const std::string settings = SettingsText(options, data_name, licence_name, info_name, logo_name);
  files.push_back({kSettingsName, Bytes(settings.begin(), settings.end())});
  files.push_back({data_name, std::move(data.data_file)});
  files.push_back({licence_name, std::move(licence)});
  if (!info_name.empty()) files.push_back({info_name, std::move(info)});
  if (!logo_name.empty()) files.push_back({logo_name, std::move(logo)});
  const std::size_t entries = data.manifest.lines.size();

  if (!options.setup.empty()) {
    SetupProgram setup{options.program,   std::move(program),   options.title,   options.version,
                       options.publisher, options.sign_command, std::move(files)};
    setup.copyright = options.copyright;
    const std::size_t size = WriteSetupProgram(options.setup, setup);
    std::printf("%s: %zu bytes%s (%zu entries)\n", options.setup.c_str(), size,
                options.sign_command.empty() ? "" : ", signed", entries);
    return 0;
  }
  files.insert(files.begin(), {kProgramName, std::move(program)});
  WriteFolder(options.out_dir, files);
  std::printf("%s:", options.out_dir.c_str());
  for (const NamedFile& file : files) std::printf(" %s", file.name.c_str());
  std::printf(" (%zu entries)\n", entries);
  return 0;
}

}  // namespace kvlpack

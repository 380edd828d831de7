// kvlpack extract DATA DIR: every entry under DIR as GROUP/MACRO/relative/path,
// the words of its group tag and destination macro in front of its relative
// path, so that the same path in several groups gives several files.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/checksums.h"
#include "archive/crc32.h"
#include "archive/data_file.h"
#include "archive/message_text.h"
#include "lh5/lh5.h"
#include "tools/kvlpack/entry_stream.h"
#include "tools/kvlpack/kvlpack.h"
#include "tools/kvlpack/output_file.h"

namespace kvlpack {
namespace {

namespace fs = std::filesystem;

// The word between the first "[" and the first "]", or nothing.
std::optional<std::string> BracketWord(const std::string& text) {
  const std::size_t open = text.find('[');
  const std::size_t close = text.find(']');
  if (open == std::string::npos || close == std::string::npos || open > close) return std::nullopt;
  return text.substr(open + 1, close - open - 1);
}

// GROUP\MACRO\relative\path of a listing line, checked to stay inside the
// folder it is written to: no ".." segment, no drive or stream colon, no
// leading separator in any part. Throws ToolError naming the line.
fs::path ExtractPath(const std::string& line, const std::string& where) {
  const std::string field2 = archive::CommaField(line, 2);
  const std::optional<std::string> group = BracketWord(field2);
  const std::string r = archive::BracketSubstitution(field2, "");
  const std::optional<std::string> macro = BracketWord(r);
  const std::string quoted = archive::QuoteForMessage(field2);
  if (!group || !macro) throw ToolError(where + ": " + quoted + " has no [group]\\[macro]\\");
  const std::string relative = archive::BracketSubstitution(r, "");
  fs::path path;
  for (const std::string& part : {*group, *macro, relative}) {
    const auto refuse = [&](const std::string& why) {
      return ToolError(where + ": refusing " + quoted + ": " + why);
    };
    if (part.find(':') != std::string::npos) throw refuse("a colon names a drive or stream");
    if (archive::HasParentSegment(part)) throw refuse("\"..\" leaves the folder");
    if (!part.empty() && (part[0] == '\\' || part[0] == '/')) throw refuse("an absolute path");
    std::size_t start = 0;
    while (start <= part.size()) {
      std::size_t end = part.find_first_of("\\/", start);
      if (end == std::string::npos) end = part.size();
      const std::string segment = part.substr(start, end - start);
      if (!segment.empty() && segment != ".") path /= segment;
      start = end + 1;
    }
  }
  if (relative.empty()) throw ToolError(where + ": " + quoted + " names no file");
  return path;
}

// A folder that is removed with everything in it unless it was emptied.
class StagingFolder {
 public:
  explicit StagingFolder(fs::path path) : path_(std::move(path)) {}
  ~StagingFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void CreateFolders(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) throw ToolError(folder.string() + ": cannot create the folder: " + error.message());
}

// Decodes one entry into a file below `root`, a piece at a time; the path has
// been checked to stay inside it. Returns the decoded bytes' checksum. Throws
// lh5::DecodeError.
std::uint32_t DecodeBelow(const fs::path& root, const fs::path& relative, const std::uint8_t* block,
                          std::size_t block_size) {
  const fs::path target = root / relative;
  CreateFolders(target.parent_path());
  OutputFile out(target.string());
  archive::Crc32 crc;
  DecodeInPieces(block, block_size, [&](const std::uint8_t* data, std::size_t size) {
    out.Write(data, size);
    crc.Update(data, size);
  });
  out.Commit();
  return crc.Value();
}

// Moves what `staging` holds into `folder`: the whole folder when `folder`
// does not exist yet, else file by file, replacing files of the same name.
void MoveInto(const fs::path& staging, const fs::path& folder) {
  std::error_code error;
  if (!fs::exists(fs::symlink_status(folder, error))) {
    if (folder.has_parent_path()) CreateFolders(folder.parent_path());
    fs::rename(staging, folder, error);
    if (!error) return;
    throw ToolError(folder.string() +
                    ": cannot move the extracted files into place: " + error.message());
  }
  std::vector<fs::path> files;
  for (fs::recursive_directory_iterator it(staging), end; it != end; ++it) {
    if (it->is_regular_file()) files.push_back(it->path());
  }
  for (const fs::path& file : files) {
    const fs::path target = folder / fs::relative(file, staging);
    CreateFolders(target.parent_path());
    fs::rename(file, target, error);
    if (error) {
      throw ToolError(target.string() +
                      ": cannot move the extracted file into place: " + error.message());
    }
  }
}

}  // namespace

// The entries go into a fresh folder beside DIR first; only when every one of
// them is written do they move into DIR, so that a failure leaves DIR as it was.
int RunExtract(int argc, char** argv) {
  if (argc != 3) throw UsageError("wants a data file and a folder");
  const std::string data_path = argv[1];
  const fs::path folder = fs::path(argv[2]).lexically_normal();
  const Bytes bytes = ReadWholeFile(data_path);
  std::vector<fs::path> paths;
  std::vector<std::string> lines;
  std::vector<std::pair<const std::uint8_t*, std::size_t>> blocks;
  try {
    archive::DataFileReader reader(bytes);
    archive::Listing listing = reader.OpenListing();
    // Every path and block is checked before anything is written.
    for (std::size_t i = 0; i < listing.size(); ++i) {
      const std::string_view line = listing.NextLine();
      blocks.push_back(reader.NextEntry(archive::EntrySize(line, i + 1), i + 1));
      paths.push_back(
          ExtractPath(std::string(line), data_path + ": listing line " + std::to_string(i + 1)));
      archive::StatedChecksum(line, i + 1);  // a damaged checksum field is found before writing
      lines.emplace_back(line);
    }
  } catch (const archive::DataFileError& error) {
    throw ToolError(data_path + ": " + error.what());
  } catch (const lh5::DecodeError& error) {
    throw ToolError(data_path + ": listing block: " + error.what());
  }

  const fs::path base = folder.has_filename() ? folder : folder.parent_path();
  StagingFolder staging(CreateUniqueFolder(base.string()));
  {
    Progress progress("extracting", paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
      try {
        const std::uint32_t crc =
            DecodeBelow(staging.path(), paths[i], blocks[i].first, blocks[i].second);
        // A damaged entry fails the whole extraction: nothing reaches the folder.
        archive::CheckEntryChecksum(lines[i], i + 1, crc);
      } catch (const lh5::DecodeError& error) {
        throw ToolError(data_path + ": listing line " + std::to_string(i + 1) +
                        ": entry block: " + error.what());
      } catch (const archive::DataFileError& error) {
        throw ToolError(data_path + ": " + error.what());
      }
      progress.Step(i + 1);
    }
  }
  MoveInto(staging.path(), folder);
  std::printf("%zu entries written under %s\n", paths.size(), folder.string().c_str());
  return 0;
}

}  // namespace kvlpack

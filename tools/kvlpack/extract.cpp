// kvlpack extract DATA DIR: every entry under DIR as GROUP/MACRO/relative/path,
// the words of its group tag and destination macro in front of its relative
// path, so that the same path in several groups gives several files.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive/data_file.h"
#include "lh5/lh5.h"
#include "tools/kvlpack/kvlpack.h"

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
  if (!group || !macro) throw ToolError(where + ": \"" + field2 + "\" has no [group]\\[macro]\\");
  const std::string relative = archive::BracketSubstitution(r, "");
  fs::path path;
  for (const std::string& part : {*group, *macro, relative}) {
    const auto refuse = [&](const std::string& why) {
      return ToolError(where + ": refusing \"" + field2 + "\": " + why);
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
  if (relative.empty()) throw ToolError(where + ": \"" + field2 + "\" names no file");
  return path;
}

}  // namespace

int RunExtract(int argc, char** argv) {
  if (argc != 3) throw UsageError("wants a data file and a folder");
  const std::string data_path = argv[1];
  const fs::path folder(argv[2]);
  const Bytes bytes = ReadWholeFile(data_path);
  try {
    archive::DataFileReader reader(bytes);
    const std::vector<std::string> lines = reader.ReadListing();

    // Every path and block is checked before anything is written.
    std::vector<fs::path> paths;
    std::vector<std::pair<const std::uint8_t*, std::size_t>> blocks;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      blocks.push_back(reader.NextEntry(archive::EntrySize(lines[i], i + 1), i + 1));
      paths.push_back(ExtractPath(lines[i], data_path + ": listing line " + std::to_string(i + 1)));
    }

    Progress progress("extracting", lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      lh5::Bytes decoded;
      try {
        lh5::Decode(blocks[i].first, blocks[i].second, decoded);
      } catch (const lh5::DecodeError& error) {
        throw ToolError(data_path + ": listing line " + std::to_string(i + 1) +
                        ": entry block: " + error.what());
      }
      const fs::path target = folder / paths[i];
      std::error_code error;
      fs::create_directories(target.parent_path(), error);
      if (error) {
        throw ToolError(target.parent_path().string() +
                        ": cannot create the folder: " + error.message());
      }
      WriteFileAtomically(target.string(), decoded);
      progress.Step(i + 1);
    }
    std::printf("%zu entries written under %s\n", lines.size(), folder.string().c_str());
  } catch (const archive::DataFileError& error) {
    throw ToolError(data_path + ": " + error.what());
  } catch (const lh5::DecodeError& error) {
    throw ToolError(data_path + ": listing block: " + error.what());
  }
  return 0;
}

}  // namespace kvlpack

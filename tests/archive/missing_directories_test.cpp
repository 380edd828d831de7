// Creating the missing levels of an entry's directory part, against a file
// system that has no directory at all and records every attempt.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/comp_archive_unit.h"

namespace {

class NoDirectories : public platform::FileSystem {
 public:
  std::vector<std::uint8_t> LoadFile(const std::string&) override { return {}; }
  void WriteFile(const std::string&, const std::vector<std::uint8_t>&) override {}
  bool DeleteFile(const std::string&) override { return false; }
  bool MoveFile(const std::string&, const std::string&) override { return false; }
  bool CreateDirectory(const std::string& path) override {
    attempts.push_back(path);
    return false;
  }
  bool RemoveDirectory(const std::string&) override { return false; }
  bool DirectoryExists(const std::string&) override { return false; }
  bool FileExists(const std::string&) override { return false; }
  std::optional<platform::FileStatus> StatFile(const std::string&) override { return std::nullopt; }
  bool SetAttributes(const std::string&, bool, bool) override { return false; }
  void AppendFile(const std::string&, const std::vector<std::uint8_t>&) override {}
  std::unique_ptr<platform::FileReader> OpenRead(const std::string& path) override {
    throw platform::FileError("Cannot open file \"" + path + "\"");
  }
  std::unique_ptr<platform::FileWriter> OpenWrite(const std::string& path) override {
    throw platform::FileError("Cannot create file \"" + path + "\"");
  }

  std::vector<std::string> attempts;
};

TEST(CreateMissingDirectories,
     ADirectoryPartShorterThanFiveCharactersWithItsBackslashMakesNothing) {
  struct Case {
    const char* directory;
    std::vector<std::string> levels;  // attempted and logged, outermost first
  };
  const Case cases[] = {
      {"", {}},
      {"C:", {}},
      {"C:\\", {}},                    // "C:\\" with its added backslash: 4 characters
      {"a\\b", {}},                    // 4 characters: not even "a\" is tried
      {"ab\\", {}},                    // 4 characters
      {"C:\\a", {"C:\\", "C:\\a\\"}},  // 5 characters: every level is tried
      {"ab\\c", {"ab\\", "ab\\c\\"}},
      {"D:\\Components\\lib", {"D:\\", "D:\\Components\\", "D:\\Components\\lib\\"}},
      // A share's levels start at its root: "\", "\\" and "\\srv\" name no folder.
      {"\\\\srv\\share\\KVL\\lib",
       {"\\\\srv\\share\\", "\\\\srv\\share\\KVL\\", "\\\\srv\\share\\KVL\\lib\\"}},
  };
  for (const Case& c : cases) {
    NoDirectories files;
    archive::InstallLog log;
    archive::CreateMissingDirectories(c.directory, files, log);
    EXPECT_EQ(files.attempts, c.levels) << c.directory;
    std::vector<std::string> logged;
    for (const std::string& level : c.levels) logged.push_back("dir," + level);
    EXPECT_EQ(log.Lines(), logged) << c.directory;
  }
}

}  // namespace

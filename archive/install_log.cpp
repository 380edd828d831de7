#include "archive/install_log.h"

#include "archive/data_file.h"
#include "archive/overloaded.h"

namespace archive {

const FileWritten* InstallLog::LastWriteOf(std::string_view path) const {
  const std::string key = LowerAscii(path);
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    const auto* file = std::get_if<FileWritten>(&*it);
    if (file != nullptr && LowerAscii(file->path) == key) return file;
  }
  return nullptr;
}

std::vector<std::string> InstallLog::Lines() const {
  std::vector<std::string> lines;
  for (const LogEntry& entry : entries_) {
    std::visit(Overloaded{
                   [&](const DirectoryCreated& dir) { lines.push_back(DirLogLine(dir.path)); },
                   [&](const FileWritten& file) {
                     if (file.Written()) lines.push_back(FileLogLine(file.path));
                   },
                   [&](const ide::SearchPathChange& change) {
                     lines.push_back(SearchPathLogLine(change));
                   },
                   [](const ide::PackageChange&) {},
               },
               entry);
  }
  return lines;
}

std::string DirLogLine(std::string_view directory) { return "dir," + std::string(directory); }
std::string FileLogLine(std::string_view destination) { return "file," + std::string(destination); }
std::string SearchPathLogLine(const ide::SearchPathChange& change) {
  return "registry," + change.key + "," + change.old_path + "," + change.new_path + "," +
         change.directory;
}

std::vector<std::uint8_t> InstallLogText(const InstallLog& log) {
  std::vector<std::uint8_t> text;
  for (const std::string& line : log.Lines()) {
    text.insert(text.end(), line.begin(), line.end());
    text.push_back('\r');
    text.push_back('\n');
  }
  return text;
}

void SaveInstallLog(const InstallLog& log, const std::string& install_dir,
                    platform::FileSystem& files) {
  files.WriteFile(install_dir + kInstallLogFileName, InstallLogText(log));
}

}  // namespace archive

/*
 * Collects the changes of an installation in order and renders them as the text of the log file.
 * Append stores an entry and indexes file writes by lower-cased path for LastWriteOf; Lines,
 * InstallLogText and SaveInstallLog build on one another to produce the file. The index holds
 * positions in entries_, so both are cleared together.
 */
#include "archive/install_log.h"

#include "archive/data_file.h"
#include "archive/overloaded.h"

namespace archive {

void InstallLog::Clear() {
  entries_.clear();
  last_write_.clear();
}

void InstallLog::Append(LogEntry entry) {
  if (const auto* file = std::get_if<FileWritten>(&entry)) {
    // Taken before the push, the size is the position the entry will get: 3 when three entries
    // exist. A repeated path overwrites its index, so the last write wins.
    last_write_[LowerAscii(file->path)] = entries_.size();
  }
  entries_.push_back(std::move(entry));
}

const FileWritten* InstallLog::LastWriteOf(std::string_view path) const {
  const auto found = last_write_.find(LowerAscii(path));
  if (found == last_write_.end()) return nullptr;
  // Points into the vector, so a later Append may move the entries and invalidate it.
  return &std::get<FileWritten>(entries_[found->second]);
}

std::vector<std::string> InstallLog::Lines() const {
  std::vector<std::string> lines;
  for (const LogEntry& entry : entries_) {
    std::visit(Overloaded{
                   [&](const DirectoryCreated& dir) { lines.push_back(DirLogLine(dir.path)); },
                   [&](const FileWritten& file) {
                     // The entry exists before its file is written; without a stamp the write did
                     // not complete.
                     if (file.Written()) lines.push_back(FileLogLine(file.path));
                   },
                   [&](const ide::SearchPathChange& change) {
                     // The line names no value: only the search path's
                     // changes are told there, as a reader of it expects.
                     if (IsSearchPathValue(change.value_name)) {
                       lines.push_back(SearchPathLogLine(change));
                     }
                   },
                   [](const ide::PackageChange&) {},
               },
               entry);
  }
  return lines;
}

bool IsSearchPathValue(std::string_view value_name) {
  return value_name == "Search Path" || value_name == "SearchPath";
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

/*
 * Keeps the log's lines in memory and, at each write, replaces the file with all of them instead
 * of appending. Start has to succeed first: it sets the file system pointer, and while that is
 * null Write returns before storing anything.
 */
#include "app/diagnostic_log.h"

#include <cstdio>

namespace app {
namespace {

std::string OneLine(std::string text) {
  for (char& c : text) {
    // Where char is signed, a byte such as 0xCF is -49 and would count as a control character; the
    // cast makes it 207, so letters above ASCII survive.
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  }
  return text;
}

}  // namespace

bool DiagnosticLog::Start(platform::FileSystem& files, const std::string& path) {
  try {
    files.WriteFile(path, {});
  } catch (const platform::FileError&) {
    return false;
  }
  // Reached only once the empty file was written, so a failed Start leaves the former state
  // untouched. The file system is held by pointer and must outlive the log.
  files_ = &files;
  path_ = path;
  lines_.clear();
  return true;
}

void DiagnosticLog::Write(const std::string& line) { Write(std::vector<std::string>{line}); }

void DiagnosticLog::Write(const std::vector<std::string>& lines) {
  if (!Active()) return;
  for (const std::string& line : lines) lines_.push_back(OneLine(line));
  Flush();
}

void DiagnosticLog::Flush() {
  try {
    files_->WriteFile(path_, DiagnosticLogText(lines_));
  } catch (const platform::FileError&) {
    // The log serves the installation, not the other way round.
  }
}

std::string DefaultLogPath(const std::string& temp_dir, const platform::LocalTime& now) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", now.year, now.month, now.day,
                now.hour, now.minute, now.second);
  std::string folder = temp_dir;
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder + "kvlsetup-" + stamp + ".log";
}

std::vector<std::uint8_t> DiagnosticLogText(const std::vector<std::string>& lines) {
  std::vector<std::uint8_t> text;
  for (const std::string& line : lines) {
    text.insert(text.end(), line.begin(), line.end());
    text.push_back('\r');
    text.push_back('\n');
  }
  return text;
}

}  // namespace app

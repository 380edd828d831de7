// The diagnostic log that /LOG asks for: CR LF text lines, written to its file
// as they come, so that what a run did is there even when it ends abruptly.
// Without /LOG the log is inactive and writes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/file_system.h"

namespace app {

class DiagnosticLog {
 public:
  // Inactive: every Write is dropped.
  DiagnosticLog() = default;

  // Starts the log at `path`, writing its file at once (empty). False, and the
  // log stays inactive, when the file cannot be written.
  bool Start(platform::FileSystem& files, const std::string& path);
  bool Active() const { return files_ != nullptr; }
  const std::string& Path() const { return path_; }

  // Appends lines and rewrites the file. A line break or other control
  // character inside a line becomes a blank, so one entry stays one line. A
  // file that can no longer be written is passed over: the log never stops
  // an installation.
  void Write(const std::string& line);
  void Write(const std::vector<std::string>& lines);

  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  void Flush();

  platform::FileSystem* files_ = nullptr;
  std::string path_;
  std::vector<std::string> lines_;
};

// "<temp dir>\kvlsetup-YYYYMMDD-HHMMSS.log".
std::string DefaultLogPath(const std::string& temp_dir, const platform::LocalTime& now);

// The bytes of the log: every line followed by CR LF.
std::vector<std::uint8_t> DiagnosticLogText(const std::vector<std::string>& lines);

}  // namespace app

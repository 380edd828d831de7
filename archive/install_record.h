// The install record: what an uninstall needs, saved beside `inst.log` in the
// install directory by every run that ends with its changes in place (a
// complete run, or one stopped by an unparseable line).
//
// `inst.rec` is 8-bit text, lines ending with CR LF, fields separated by TAB.
// In a field, '%' and every byte below 32 or equal to 127 are written as '%'
// and two upper-case hex digits. Lines:
// clang-format off
//   KVL install record<TAB>1
//   dir<TAB><path>
//   file<TAB><path><TAB><size><TAB><write time><TAB><kept original><TAB><original path>
//   searchpath<TAB><key><TAB><value name><TAB><had value 0|1><TAB><old><TAB><new>
//             <TAB><directory><TAB><stored 0|1>
//   package<TAB><key><TAB><value name><TAB><stored 0|1><TAB><replaced 0|1>
//          <TAB><replaced name><TAB><replaced data>[<TAB><created key>...]
//   end<TAB><number of entry lines>
// clang-format on
// The entry lines are the install log's entries in order; only written files
// are recorded. A file whose end line is missing or disagrees, an unknown
// version or kind, a wrong field count or a bad number is damaged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/install_log.h"
#include "platform/file_system.h"

namespace archive {

inline constexpr const char* kInstallRecordFileName = "inst.rec";

std::vector<std::uint8_t> InstallRecordText(const InstallLog& log);

// Writes `inst.rec` in the install directory (ending with a backslash);
// throws platform::FileError when it cannot be written.
void SaveInstallRecord(const InstallLog& log, const std::string& install_dir,
                       platform::FileSystem& files);

struct LoadedRecord {
  enum class Status { Loaded, Missing, Damaged };
  Status status = Status::Missing;
  InstallLog log;       // Loaded only
  std::string problem;  // Damaged: what is wrong, and on which line
};

// Parses the text of a record; never throws.
LoadedRecord ParseInstallRecord(const std::vector<std::uint8_t>& text);

// Loads `inst.rec` from the install directory: Missing when there is no such
// file, Damaged when it cannot be read or parsed.
LoadedRecord LoadInstallRecord(const std::string& install_dir, platform::FileSystem& files);

}  // namespace archive

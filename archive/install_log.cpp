#include "archive/install_log.h"

#include "archive/data_file.h"

namespace archive {
namespace {

bool SamePath(std::string_view a, std::string_view b) { return LowerAscii(a) == LowerAscii(b); }

// The rollback must reach the first line whatever a single step does.
template <typename Step>
void PassOverFailure(Step step) {
  try {
    step();
  } catch (...) {
  }
}

void UndoLine(const std::string& line, platform::FileSystem& files, const FileBackups* backups) {
  const std::string kind = LogLineKind(line);
  if (kind == "file") {
    const std::string path = LogLinePath(line);
    // A file whose former contents are already back is the user's again.
    if (backups != nullptr && backups->WasRestored(path)) return;
    PassOverFailure([&] { files.DeleteFile(path); });
  } else if (kind == "dir") {
    const std::string path = LogLinePath(line);
    PassOverFailure([&] { files.RemoveDirectory(path); });
  }
}

}  // namespace

std::string DirLogLine(std::string_view directory) { return "dir," + std::string(directory); }
std::string FileLogLine(std::string_view destination) { return "file," + std::string(destination); }

std::string LogLineKind(std::string_view line) { return CommaField(line, 1); }

std::string LogLinePath(std::string_view line) {
  const std::size_t comma = line.find(',');
  if (comma == std::string_view::npos) return {};
  std::string_view path = line.substr(comma + 1);
  while (!path.empty() && static_cast<unsigned char>(path.front()) < 33) path.remove_prefix(1);
  while (!path.empty() && static_cast<unsigned char>(path.back()) < 33) path.remove_suffix(1);
  return std::string(path);
}

std::vector<std::uint8_t> InstallLogText(const InstallLog& log) {
  std::vector<std::uint8_t> text;
  for (const std::string& line : log) {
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

void FileBackups::BeforeWrite(const std::string& destination, std::size_t log_size) {
  // A later entry may be written exactly where a kept copy lies: the copy
  // moves on, so that it is never overwritten nor taken for the entry.
  if (IsLiveCopy(destination)) MoveCopyOutOfTheWay(destination);

  const std::string key = LowerAscii(destination);
  for (const std::string& written : written_) {
    if (written == key) return;  // the first, original copy stays
  }
  if (files_.FileExists(destination)) {
    const std::string copy_path = FreeCopyName(destination);
    const std::vector<std::uint8_t> former = files_.LoadFile(destination);
    try {
      files_.WriteFile(copy_path, former);
    } catch (...) {
      files_.DeleteFile(copy_path);
      throw;
    }
    backups_.push_back(Backup{destination, copy_path, log_size, false});
  }
  written_.push_back(key);
}

void FileBackups::RestoreMadeAt(std::size_t log_size) {
  for (auto it = backups_.rbegin(); it != backups_.rend(); ++it) {
    if (it->made_at == log_size && !it->restored) Restore(*it);
  }
}

bool FileBackups::WasRestored(const std::string& destination) const {
  for (const Backup& backup : backups_) {
    if (backup.restored && SamePath(backup.destination, destination)) return true;
  }
  return false;
}

void FileBackups::DiscardAll() {
  for (const Backup& backup : backups_) {
    if (!backup.restored) PassOverFailure([&] { files_.DeleteFile(backup.copy_path); });
  }
  backups_.clear();
  written_.clear();
}

std::string FileBackups::FreeCopyName(const std::string& destination) const {
  const std::string base = destination + ".kvlbak";
  for (int n = 1; n <= 10000; ++n) {
    const std::string candidate = n == 1 ? base : base + std::to_string(n);
    if (!files_.FileExists(candidate) && !files_.DirectoryExists(candidate) &&
        !IsLiveCopy(candidate)) {
      return candidate;
    }
  }
  throw platform::FileError("no free name to keep " + destination);
}

bool FileBackups::IsLiveCopy(const std::string& path) const {
  for (const Backup& backup : backups_) {
    if (!backup.restored && SamePath(backup.copy_path, path)) return true;
  }
  return false;
}

void FileBackups::MoveCopyOutOfTheWay(const std::string& path) {
  for (Backup& backup : backups_) {
    if (backup.restored || !SamePath(backup.copy_path, path)) continue;
    const std::string moved = FreeCopyName(backup.destination);
    if (!files_.MoveFile(backup.copy_path, moved)) {
      throw platform::FileError("cannot move " + backup.copy_path + " aside");
    }
    backup.copy_path = moved;
    return;
  }
}

void FileBackups::Restore(Backup& backup) {
  PassOverFailure([&] {
    if (files_.MoveFile(backup.copy_path, backup.destination)) {
      backup.restored = true;
      return;
    }
    // The destination may still hold its former contents (the write that was
    // to replace it failed): then the copy is not needed. Otherwise the copy
    // stays where it is, so that the user's data is not lost.
    if (files_.FileExists(backup.destination) &&
        files_.LoadFile(backup.destination) == files_.LoadFile(backup.copy_path)) {
      files_.DeleteFile(backup.copy_path);
      backup.restored = true;
    }
  });
}

void Rollback(const InstallLog& log, platform::FileSystem& files, FileBackups* backups) {
  const auto restore_made_at = [&](std::size_t log_size) {
    if (backups != nullptr) backups->RestoreMadeAt(log_size);
  };
  restore_made_at(log.size());
  for (std::size_t i = log.size(); i-- > 0;) {
    UndoLine(log[i], files, backups);
    restore_made_at(i);
  }
}

}  // namespace archive

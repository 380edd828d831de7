#include "archive/rollback.h"

#include <map>
#include <variant>

#include "archive/data_file.h"

#include "archive/overloaded.h"

namespace archive {
namespace {

using Reason = StayedItem::Reason;

class Walk {
 public:
  Walk(platform::FileSystem& files, platform::Registry& registry, const UndoOptions& options)
      : files_(files), registry_(registry), options_(options) {}

  void Undo(std::size_t index, const LogEntry& entry) {
    entry_ = index;
    std::visit(Overloaded{
                   [&](const DirectoryCreated& dir) { UndoDirectory(dir); },
                   [&](const FileWritten& file) { UndoFile(file); },
                   [&](const ide::SearchPathChange& change) {
                     Note(change.key + "\\" + change.value_name,
                          ide::UndoSearchPathChange(registry_, change));
                   },
                   [&](const ide::PackageChange& change) {
                     Note(change.key + "\\" + change.value_name,
                          ide::UndoPackageChange(registry_, change));
                   },
               },
               entry);
  }

  UndoReport TakeReport() { return std::move(report_); }

 private:
  void UndoDirectory(const DirectoryCreated& dir) {
    // A directory that holds anything else is the user's too: it stays, and
    // that is no failure (a file that could not be deleted is reported itself).
    if (files_.DirectoryExists(dir.path) && files_.RemoveDirectory(dir.path)) {
      report_.removed.push_back(dir.path);
    }
  }

  void UndoFile(const FileWritten& file) {
    // The newest write of a path decides whether its file is kept; an older
    // write of the same path (walked later) puts back what it set aside. What
    // a newer write put back is the user's unless it is exactly as this older
    // write left it, so it is judged like any other file.
    const auto [decided, first_seen] = kept_.emplace(LowerAscii(file.path), false);
    if (!first_seen && decided->second) {
      if (file.KeptAnOriginal()) {
        Stay(file.kept_original, Reason::CannotPutBack,
             "the former " + file.original_path + " stays here, beside the changed file");
      }
      return;
    }
    if (file.Written() && options_.changed_since_installation &&
        options_.changed_since_installation(file)) {
      decided->second = true;
      Stay(file.path, Reason::ChangedSinceInstallation,
           "changed since the installation, so it was kept");
      if (file.KeptAnOriginal()) {
        Stay(file.kept_original, Reason::CannotPutBack,
             "the former " + file.original_path + " stays here, beside the changed file");
      }
      return;
    }
    // The file may be missing: a write that failed before creating it, or a
    // file the user has since deleted. Whatever stands there is this run's.
    if (files_.StatFile(file.path)) {
      if (files_.DeleteFile(file.path)) {
        report_.removed.push_back(file.path);
      } else {
        Stay(file.path, Reason::CannotDelete, "cannot be deleted (in use or read-only)");
        if (file.KeptAnOriginal()) {
          Stay(file.kept_original, Reason::CannotPutBack,
               "the former " + file.original_path + " stays here");
        }
        return;
      }
    }
    if (file.KeptAnOriginal() && !files_.MoveFile(file.kept_original, file.original_path)) {
      Stay(file.kept_original, Reason::CannotPutBack,
           "cannot be renamed back to " + file.original_path);
    }
  }

  void Note(const std::string& what, const std::optional<std::string>& problem) {
    if (problem) Stay(what, Reason::RegistryRefused, *problem);
  }

  void Stay(const std::string& what, Reason reason, std::string detail) {
    report_.stayed.push_back(StayedItem{what, reason, std::move(detail), entry_});
  }

  platform::FileSystem& files_;
  platform::Registry& registry_;
  const UndoOptions& options_;
  UndoReport report_;
  std::size_t entry_ = 0;             // the index of the entry being undone
  std::map<std::string, bool> kept_;  // lower-cased path: its changed file was kept
};

// The walk must reach the first entry whatever a single step throws.
template <typename Step>
void PassOverFailure(Step step, const std::string& what, std::size_t entry, UndoReport& report) {
  try {
    step();
  } catch (const std::exception& failure) {
    report.stayed.push_back(StayedItem{what, Reason::CannotDelete, failure.what(), entry});
  } catch (...) {
    report.stayed.push_back(StayedItem{what, Reason::CannotDelete, "unknown failure", entry});
  }
}

std::string WhatOf(const LogEntry& entry) {
  return std::visit(Overloaded{
                        [](const DirectoryCreated& dir) { return dir.path; },
                        [](const FileWritten& file) { return file.path; },
                        [](const ide::SearchPathChange& change) { return change.key; },
                        [](const ide::PackageChange& change) { return change.key; },
                    },
                    entry);
}

}  // namespace

UndoReport UndoLog(const InstallLog& log, platform::FileSystem& files, platform::Registry& registry,
                   const UndoOptions& options) {
  Walk walk(files, registry, options);
  UndoReport thrown;
  const std::vector<LogEntry>& entries = log.Entries();
  for (std::size_t i = entries.size(); i-- > 0;) {
    PassOverFailure([&] { walk.Undo(i, entries[i]); }, WhatOf(entries[i]), i, thrown);
    if (options.on_step) options.on_step(entries.size() - i, entries.size());
  }
  UndoReport report = walk.TakeReport();
  report.stayed.insert(report.stayed.end(), thrown.stayed.begin(), thrown.stayed.end());
  return report;
}

const StayedItem* UndoReport::StayedOf(std::size_t entry) const {
  for (const StayedItem& item : stayed) {
    if (item.entry == entry) return &item;
  }
  return nullptr;
}

std::string DescribeStayed(const UndoReport& report) {
  std::string text;
  for (const StayedItem& item : report.stayed) text += item.what + ": " + item.detail + "\n";
  return text;
}

}  // namespace archive

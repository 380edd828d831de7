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
  Walk(platform::FileSystem& files, platform::Registry& registry, const UndoOptions& options,
       std::size_t entries)
      : files_(files), registry_(registry), options_(options) {
    report_.entries.resize(entries);
  }

  void Undo(std::size_t index, const LogEntry& entry) {
    entry_ = index;
    result_ = EntryUndo{};
    std::visit(Overloaded{
                   [&](const DirectoryCreated& dir) { UndoDirectory(dir); },
                   [&](const FileWritten& file) { UndoFile(file); },
                   [&](const ide::SearchPathChange& change) {
                     Note(change.key + "\\" + change.value_name, change.stored,
                          ide::UndoSearchPathChange(registry_, change));
                   },
                   [&](const ide::PackageChange& change) {
                     Note(change.key + "\\" + change.value_name, true,
                          ide::UndoPackageChange(registry_, change));
                   },
               },
               entry);
    report_.entries[index] = result_;
  }

  UndoReport TakeReport() { return std::move(report_); }

 private:
  void UndoDirectory(const DirectoryCreated& dir) {
    // A directory that holds anything else is the user's too: it stays, and
    // that is no failure (a file that could not be deleted is reported itself).
    if (!files_.DirectoryExists(dir.path)) return Result(EntryUndo::Result::NotThere);
    if (!files_.RemoveDirectory(dir.path)) return Result(EntryUndo::Result::Kept);
    report_.removed.push_back(dir.path);
    Result(EntryUndo::Result::Undone);
  }

  void KeepBeside(const FileWritten& file) {
    Result(EntryUndo::Result::Kept);
    if (file.KeptAnOriginal()) {
      Stay(file.kept_original, Reason::KeptBesideChangedFile,
           "the former " + file.original_path + " stays here, beside the changed file");
    }
  }

  void UndoFile(const FileWritten& file) {
    // The newest write of a path decides whether its file is kept; an older
    // write of the same path (walked later) puts back what it set aside. What
    // a newer write put back is the user's unless it is exactly as this older
    // write left it, so it is judged like any other file.
    const auto [decided, first_seen] = kept_.emplace(LowerAscii(file.path), false);
    if (!first_seen && decided->second) return KeepBeside(file);
    if (file.Written() && options_.changed_since_installation &&
        options_.changed_since_installation(file)) {
      decided->second = true;
      Stay(file.path, Reason::ChangedSinceInstallation,
           "changed since the installation, so it was kept");
      return KeepBeside(file);
    }
    // The file may be missing: a write that failed before creating it, or a
    // file the user has since deleted. Whatever stands there is this run's.
    Result(EntryUndo::Result::NotThere);
    if (files_.StatFile(file.path)) {
      if (!files_.DeleteFile(file.path)) {
        Stay(file.path, Reason::CannotDelete, "cannot be deleted (in use or read-only)");
        if (file.KeptAnOriginal()) {
          Stay(file.kept_original, Reason::CannotPutBack,
               "the former " + file.original_path + " stays here");
        }
        return Result(EntryUndo::Result::Stayed);
      }
      report_.removed.push_back(file.path);
      Result(EntryUndo::Result::Undone);
    }
    if (!file.KeptAnOriginal()) return;
    if (files_.MoveFile(file.kept_original, file.original_path)) {
      result_.original_put_back = true;
    } else {
      Stay(file.kept_original, Reason::CannotPutBack,
           "cannot be renamed back to " + file.original_path);
      Result(EntryUndo::Result::Stayed);
    }
  }

  // A registry change: undone when it was stored and its undo went through.
  void Note(const std::string& what, bool stored, const std::optional<std::string>& problem) {
    if (problem) {
      Stay(what, Reason::RegistryRefused, *problem);
      return Result(EntryUndo::Result::Stayed);
    }
    Result(stored ? EntryUndo::Result::Undone : EntryUndo::Result::NotThere);
  }

  void Result(EntryUndo::Result result) { result_.result = result; }

  void Stay(const std::string& what, Reason reason, std::string detail) {
    report_.stayed.push_back(StayedItem{what, reason, std::move(detail), entry_});
  }

  platform::FileSystem& files_;
  platform::Registry& registry_;
  const UndoOptions& options_;
  UndoReport report_;
  std::size_t entry_ = 0;             // the index of the entry being undone
  EntryUndo result_;                  // what became of it so far
  std::map<std::string, bool> kept_;  // lower-cased path: its changed file was kept
};

// The walk must reach the first entry whatever a single step throws.
template <typename Step>
void PassOverFailure(Step step, const std::string& what, std::size_t entry, UndoReport& report) {
  try {
    step();
  } catch (const std::exception& failure) {
    report.stayed.push_back(StayedItem{what, Reason::StepFailed, failure.what(), entry});
  } catch (...) {
    report.stayed.push_back(StayedItem{what, Reason::StepFailed, "unknown failure", entry});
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
  const std::vector<LogEntry>& entries = log.Entries();
  Walk walk(files, registry, options, entries.size());
  UndoReport thrown;
  for (std::size_t i = entries.size(); i-- > 0;) {
    PassOverFailure([&] { walk.Undo(i, entries[i]); }, WhatOf(entries[i]), i, thrown);
    if (options.on_step) options.on_step(entries.size() - i, entries.size());
  }
  UndoReport report = walk.TakeReport();
  for (const StayedItem& item : thrown.stayed) {
    report.entries[*item.entry].result = EntryUndo::Result::Stayed;
    report.stayed.push_back(item);
  }
  return report;
}

const StayedItem* UndoReport::StayedOf(std::size_t entry) const {
  for (const StayedItem& item : stayed) {
    if (item.entry == entry) return &item;
  }
  return nullptr;
}

EntryUndo UndoReport::ResultOf(std::size_t entry) const {
  return entry < entries.size() ? entries[entry] : EntryUndo{};
}

std::string DescribeStayed(const UndoReport& report) {
  std::string text;
  for (const StayedItem& item : report.stayed) text += item.what + ": " + item.detail + "\n";
  return text;
}

}  // namespace archive

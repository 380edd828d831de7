/*
 * Announces each change to disk and registry as a journal line before it is made, and reads those
 * lines back to undo a run that was cut short. The two journaling wrappers hold the real file
 * system and registry and share one Journal: they record first, then pass the call on. The Journal
 * appends the line and renews the run's seal in the registry, and once it is settled it drops what
 * it is given. Recovery goes the other way: RecoverInterruptedRun holds the journal's text against
 * the seal, turns it into entries and has ReplayJournal walk them from last to first through
 * Replay.
 */
#include "archive/journal.h"

#include <algorithm>

#include "archive/overloaded.h"
#include "archive/runs_in_progress.h"
#include "platform/file_streams.h"
#include "platform/windows_path.h"

namespace archive {
namespace {

using platform::RootKey;

// The levels of `key` that do not exist yet, outermost first.
std::vector<std::string> MissingKeyLevels(platform::Registry& registry, RootKey root,
                                          const std::string& key) {
  // Tests each prefix that ends before a backslash, and the whole key at i == key.size(). For
  // "Software\A\B" with only "Software" there, the result is "Software\A" and "Software\A\B".
  std::vector<std::string> missing;
  for (std::size_t i = 1; i <= key.size(); ++i) {
    if (i < key.size() && key[i] != '\\') continue;
    const std::string level = key.substr(0, i);
    // A bare backslash names no level; it turns up when the key is nothing else or starts with two
    // of them.
    if (level.empty() || level == "\\") continue;
    // Below a missing level nothing can exist, so after the first one the registry is not asked
    // again.
    if (!missing.empty() || !registry.KeyExists(root, level)) missing.push_back(level);
  }
  return missing;
}

// Undoes single entries and gathers the outcome in one report. The steps count on being called
// from the last entry to the first: a new file must be gone before the file it replaced can be
// renamed back, and a directory's files before the directory. Exceptions from the file steps leave
// Undo and are caught by ReplayJournal.
class Replay {
 public:
  Replay(platform::FileSystem& files, platform::Registry& registry)
      : files_(files), registry_(registry) {}

  // Entry `index` of `entries`; the journal's last entry is the one whose
  // change the end of the process may have cut off half-way.
  void Undo(const std::vector<JournalEntry>& entries, std::size_t index) {
    // Measured against the whole list, not against what is left to undo, so a replay that resumes
    // further up does not take an earlier entry for the cut-off one.
    const bool last = index + 1 == entries.size();
    // The visit has to cover every kind of entry, or it does not compile. A dropped key needs no
    // more than CreateKey, because DeleteEmptyKey is the call that was announced; its former
    // values have entries of their own.
    std::visit(Overloaded{
                   [&](const MakingDirectory& e) { UndoDirectory(e.path); },
                   [&](const WritingNewFile& e) {
                     if (e.in_pieces) return UndoFileWrittenInPieces(entries, index);
                     UndoNewFile(e, last);
                   },
                   [&](const WroteFile&) {},  // its "new" entry undoes the file
                   [&](const CopiedAside& e) { UndoOverwrite(e.path, e.copy); },
                   [&](const Renaming& e) { UndoMove(e.from, e.to); },
                   [&](const MakingKey& e) { UndoKey(e.root, e.key); },
                   [&](const DroppingKey& e) { registry_.CreateKey(e.root, e.key); },
                   [&](const SettingValue& e) { UndoValue(e); },
                   [&](const UnreadableLine& e) {
                     // Nothing can be undone for such a line, so it is only reported and the
                     // replay goes on with the line before it.
                     Stay(JournalEntrySubject(e), StayedItem::Reason::UnreadableJournalLine,
                          "a journal line that cannot be understood");
                   },
               },
               entries[index]);
  }

  // Moves the report out, so it is called once, after the last Undo.
  UndoReport TakeReport() { return std::move(report_); }

 private:
  void UndoDirectory(const std::string& path) {
    // A directory that is already gone, or that cannot be removed, is passed over without an entry
    // in the report.
    if (files_.DirectoryExists(path) && files_.RemoveDirectory(path)) {
      report_.removed.push_back(path);
    }
  }

  // A file the run wrote goes only while it holds the run's bytes: after an
  // earlier recovery put an original back under its name, it is the user's.
  // A line of the form before the seal names no bytes: the file goes.
  void UndoNewFile(const WritingNewFile& file, bool last) {
    // No file means that the write was never made or has already been undone.
    const std::optional<platform::FileStatus> status = files_.StatFile(file.path);
    if (!status) return;
    if (file.content) {
      // Only the journal's last entry may excuse a short file. With 5000 bytes announced and 4096
      // found, the last entry's file counts as cut off and goes without a digest check; the same
      // 4096 bytes under an earlier entry are not the run's file, and stay.
      const bool cut_off = last && status->size < file.content->size;
      // The size is compared first, so the file is read and hashed only when its length already
      // matches.
      if (!cut_off &&
          (status->size != file.content->size || DigestOfFile(file.path) != file.content->sha256)) {
        return Stay(file.path, StayedItem::Reason::NotTheRunsFile,
                    "is not the file the run wrote, and stays");
      }
    }
    UndoNewFile(file.path);
  }

  // A file written in pieces: its "wrote" entry, when the write got that far,
  // gives the bytes it must hold; without one, the write was cut off.
  void UndoFileWrittenInPieces(const std::vector<JournalEntry>& entries, std::size_t index) {
    const std::string& path = std::get<WritingNewFile>(entries[index]).path;
    // Looks forward in the journal, because the "wrote" line is recorded at Close, with other
    // changes possibly in between.
    for (std::size_t later = index + 1; later < entries.size(); ++later) {
      if (const auto* wrote = std::get_if<WroteFile>(&entries[later]);
          wrote && wrote->path == path) {
        // Passes false for `last`: the write was completed, so a shorter file is not excused as
        // cut off and must match in size and digest.
        return UndoNewFile(WritingNewFile{path, wrote->content}, false);
      }
      // The same name written anew: this write never came to its end.
      if (const auto* again = std::get_if<WritingNewFile>(&entries[later]);
          again && again->path == path) {
        break;
      }
    }
    UndoNewFile(path);
  }

  // Reads piece by piece, so that a large file is never held in memory whole; a read of 0 bytes
  // ends the loop. If the file cannot be opened and OpenRead throws, nothing has been deleted yet
  // and ReplayJournal reports the step as failed.
  std::string DigestOfFile(const std::string& path) {
    const std::unique_ptr<platform::FileReader> reader = files_.OpenRead(path);
    std::vector<std::uint8_t> piece(platform::kStreamPiece);
    Sha256 digest;
    while (const std::size_t got = reader->Read(piece.data(), piece.size())) {
      digest.Update(piece.data(), got);
    }
    return Sha256Text(digest.Finish());
  }

  // The deletion itself, with no look at the content; callers that know the bytes have compared
  // them before.
  void UndoNewFile(const std::string& path) {
    if (!files_.StatFile(path)) return;
    // Windows refuses to delete a read-only file, so the attributes are cleared first. The result
    // is not looked at, as DeleteFile shows whether it worked.
    files_.SetAttributes(path, false, false);
    if (files_.DeleteFile(path)) {
      report_.removed.push_back(path);
    } else {
      Stay(path, StayedItem::Reason::CannotDelete, "cannot be deleted (in use or read-only)");
    }
  }

  // Renames the copy over the changed file. The copy has its own "new" entry further up in the
  // journal, which is undone next and then finds no file to delete.
  void UndoOverwrite(const std::string& path, const std::string& copy) {
    if (!files_.StatFile(copy)) return;  // the copy was not finished: the file was not touched
    if (!files_.MoveFile(copy, path)) {
      Stay(copy, StayedItem::Reason::CannotPutBack, "cannot be renamed back to " + path);
    }
  }

  // Acts only when the old name is free and the new one is taken. For a replaced file the new
  // content's entry has been undone just before, which frees the name; if that file had to stay,
  // the old name is still taken and the file set aside stays where it is.
  void UndoMove(const std::string& from, const std::string& to) {
    // Renaming is whole: either the file still has its old name (the rename
    // was never made) or it has the new one.
    if (files_.StatFile(from) || !files_.StatFile(to)) return;
    if (!files_.MoveFile(to, from)) {
      Stay(to, StayedItem::Reason::CannotPutBack, "cannot be renamed back to " + from);
    }
  }

  // CreateKey records the outermost level first, so the replay reaches the innermost one first and
  // each parent has lost its child by its turn.
  void UndoKey(RootKey root, const std::string& key) {
    if (registry_.KeyExists(root, key) && !registry_.DeleteEmptyKey(root, key)) {
      Stay(key, StayedItem::Reason::RegistryRefused, "the key holds something else and stays");
    }
  }

  void UndoValue(const SettingValue& value) {
    const std::string what = value.key + "\\" + value.name;
    try {
      // No old value means that the value did not exist before the run, so undoing it means
      // deleting it, if it is there at all.
      if (!value.old) {
        if (registry_.ReadValue(value.root, value.key, value.name).kind !=
            platform::RegistryValue::Kind::Missing) {
          registry_.DeleteValue(value.root, value.key, value.name);
        }
        return;
      }
      // The value needs its key to stand in, so a key that has gone since is made again.
      if (!registry_.KeyExists(value.root, value.key)) registry_.CreateKey(value.root, value.key);
      // Plain text goes back as a string; anything else goes back raw, so that it keeps its type
      // and its bytes.
      if (platform::IsPlainText(*value.old)) {
        registry_.WriteString(value.root, value.key, value.name, platform::ValueOf(value.old).text);
      } else {
        registry_.WriteRaw(value.root, value.key, value.name, *value.old);
      }
    } catch (const std::exception& failure) {
      // Caught here and not in ReplayJournal, so that the report carries the registry's refusal as
      // the reason, under the full name of key and value.
      Stay(what, StayedItem::Reason::RegistryRefused, failure.what());
    }
  }

  void Stay(const std::string& what, StayedItem::Reason reason, std::string detail) {
    report_.stayed.push_back(StayedItem{what, reason, std::move(detail)});
  }

  platform::FileSystem& files_;
  platform::Registry& registry_;
  UndoReport report_;
};

}  // namespace

// folder_ is cut from path_, which is declared before it and so is already set. The backslash
// stays: "C:\App\inst.jnl" gives "C:\App\", the form in which the run is listed and looked up
// again.
Journal::Journal(platform::FileSystem& files, std::string path, platform::Registry* runs)
    : files_(files),
      runs_(runs),
      path_(std::move(path)),
      folder_(path_.substr(0, path_.rfind('\\') + 1)) {}

// The seal vouches for what is on the disk now.
void Journal::Seal() {
  // Without a list, listed_ stays false, and that keeps Settle from using the null pointer.
  if (!runs_) return;
  // Finishing works on a copy, so written_digest_ can go on taking in later lines.
  Sha256 digest = written_digest_;
  EnterRunInProgress(*runs_, folder_, JournalSeal{written_, Sha256Text(digest.Finish()), 0});
  listed_ = true;
}

void Journal::Record(const JournalEntry& entry) {
  if (settled_) return;
  // The first seal covers 0 bytes and is entered before the journal's file is written, so a
  // process that ends in between leaves a listed run whose seal vouches for no line, and no change
  // has been made yet.
  if (!listed_) Seal();
  pending_ += JournalLineText(entry);
  Flush();
}

void Journal::Flush() {
  // While the folder is missing the lines stay in pending_; a later Record or Flush writes them
  // all at once.
  if (settled_ || pending_.empty() || !files_.DirectoryExists(folder_)) return;
  const std::vector<std::uint8_t> lines(pending_.begin(), pending_.end());
  // Whatever lay under the journal's name is not this run's.
  if (begun_) {
    files_.AppendFile(path_, lines);
  } else {
    files_.WriteFile(path_, lines);
  }
  // The state moves on only after the write has returned. If it throws, the lines are still
  // pending and the seal still describes the bytes counted before.
  begun_ = true;
  pending_.clear();
  written_ += lines.size();
  written_digest_.Update(lines.data(), lines.size());
  // Sealed after the append and before Record returns. If the process ends between the two, the
  // file is longer than the seal says and the extra line is ignored, which is right because its
  // change had not been made.
  Seal();
}

void Journal::Settle() {
  if (settled_) return;
  settled_ = true;
  // The file goes before the list entry. Ending in between leaves a listed name without a journal,
  // which the next recovery clears; the other order would leave a journal that no seal vouches
  // for.
  if (files_.FileExists(path_)) files_.DeleteFile(path_);
  if (listed_) LeaveRunInProgress(*runs_, folder_);
}

std::vector<std::uint8_t> JournalingFileSystem::LoadFile(const std::string& path) {
  return inner_.LoadFile(path);
}

std::string JournalingFileSystem::FreeAsideName(const std::string& path) {
  // For "a.txt" the names tried are "a.txt.kvljnl", "a.txt.kvljnl2", "a.txt.kvljnl3" and so on up
  // to 10000; a directory of that name counts as taken too.
  std::string name = path + kJournalCopySuffix;
  for (int n = 2; inner_.StatFile(name) || inner_.DirectoryExists(name); ++n) {
    if (n > 10000) throw platform::FileError("no free name to set aside " + path);
    name = path + kJournalCopySuffix + std::to_string(n);
  }
  return name;
}

// A file about to be appended to, or written over while it is read-only,
// hidden or a link (a write that the file system refuses in any case), is
// copied whole first.
void JournalingFileSystem::CopyAside(const std::string& path) {
  const std::string copy = FreeAsideName(path);
  const std::vector<std::uint8_t> bytes = inner_.LoadFile(path);
  // The copy is announced as a new file of its own, so that one cut off half-way is deleted by the
  // replay.
  RecordNew(copy, bytes);
  inner_.WriteFile(copy, bytes);
  // Recorded only once the copy is complete, since the replay puts the copy over the original on
  // the strength of this line.
  journal_.Record(CopiedAside{path, copy});
  copies_.push_back(copy);
}

void JournalingFileSystem::RecordNew(const std::string& path,
                                     const std::vector<std::uint8_t>& data) {
  // Size and digest are known before the write, and they let the replay tell the run's file from
  // one that came under the name later.
  journal_.Record(WritingNewFile{path, NewFileContent{data.size(), Sha256TextOf(data)}});
}

// A file about to be written over is renamed aside, so that its bytes,
// attributes and times come back whole; a write that fails puts it back.
void JournalingFileSystem::WriteFile(const std::string& path,
                                     const std::vector<std::uint8_t>& data) {
  // After settling, the status is left empty on purpose: the branch below then writes straight
  // through and makes no copy.
  const std::optional<platform::FileStatus> status =
      journal_.Settled() ? std::nullopt : inner_.StatFile(path);
  if (journal_.Settled() || (status && (status->read_only || status->hidden || status->link))) {
    if (status) CopyAside(path);
    return inner_.WriteFile(path, data);
  }
  if (!status) {
    RecordNew(path, data);
    return inner_.WriteFile(path, data);
  }
  const std::string aside = FreeAsideName(path);
  // Calls this class's MoveFile, not the inner one, so that the rename is in the journal before it
  // is made.
  if (!MoveFile(path, aside)) return inner_.WriteFile(path, data);  // and its own failure
  copies_.push_back(aside);
  // Comes after the rename's line, so the replay first deletes the new file and then renames the
  // old one back.
  RecordNew(path, data);
  try {
    inner_.WriteFile(path, data);
  } catch (...) {
    inner_.DeleteFile(path);
    // The name set aside is the last one pushed, so pop_back takes out exactly that one.
    if (inner_.MoveFile(aside, path)) copies_.pop_back();
    throw;
  }
}

void JournalingFileSystem::AppendFile(const std::string& path,
                                      const std::vector<std::uint8_t>& data) {
  if (!journal_.Settled()) {
    // An append changes the file in place, so an existing file is copied and not renamed. If a run
    // creates a file with A and then appends B, the replay first brings back the copy holding A,
    // which then matches the digest of the "new" line and is deleted.
    if (inner_.StatFile(path)) {
      CopyAside(path);
    } else {
      RecordNew(path, data);
    }
  }
  inner_.AppendFile(path, data);
}

// Hashes the bytes on their way, for the "wrote" line that completes the
// file's "new" line.
class JournalingFileSystem::Writer : public platform::FileWriter {
 public:
  Writer(JournalingFileSystem& owner, std::string path, std::unique_ptr<platform::FileWriter> inner,
         std::string aside)
      : owner_(owner), path_(std::move(path)), inner_(std::move(inner)), aside_(std::move(aside)) {}
  ~Writer() override {
    // With nothing set aside, a part-written file stays; its "new" line without a "wrote" line has
    // the replay delete it.
    if (closed_ || aside_.empty()) return;
    // Given up on: the file it was to replace comes back, as after a failed
    // WriteFile.
    inner_.reset();
    // The inner writer was released first, because Windows does not normally let a file go while
    // it is open for writing.
    owner_.inner_.DeleteFile(path_);
    if (owner_.inner_.MoveFile(aside_, path_)) {
      auto& copies = owner_.copies_;
      // Searched for by name: other files may have been set aside while this writer was open, so
      // it need not be the last.
      copies.erase(std::find(copies.begin(), copies.end(), aside_));
    }
  }
  void Write(const std::uint8_t* data, std::size_t size) override {
    // Hashed and counted only after the inner write has returned, so bytes that failed to be
    // written are not included.
    inner_->Write(data, size);
    digest_.Update(data, size);
    size_ += size;
  }
  void Close() override {
    // If this throws, closed_ is still false and the destructor brings the replaced file back. The
    // "wrote" line follows only a successful close, as it declares the content complete.
    inner_->Close();
    closed_ = true;
    owner_.journal_.Record(WroteFile{path_, NewFileContent{size_, Sha256Text(digest_.Finish())}});
  }

 private:
  JournalingFileSystem& owner_;
  std::string path_;
  std::unique_ptr<platform::FileWriter> inner_;
  std::string aside_;  // where the file it replaces waits; empty when none
  Sha256 digest_;
  std::uint64_t size_ = 0;
  bool closed_ = false;
};

std::unique_ptr<platform::FileReader> JournalingFileSystem::OpenRead(const std::string& path) {
  return inner_.OpenRead(path);
}

std::unique_ptr<platform::FileWriter> JournalingFileSystem::OpenWrite(const std::string& path) {
  const std::optional<platform::FileStatus> status =
      journal_.Settled() ? std::nullopt : inner_.StatFile(path);
  if (journal_.Settled() || (status && (status->read_only || status->hidden || status->link))) {
    if (status) CopyAside(path);
    return inner_.OpenWrite(path);
  }
  std::string aside;
  if (status) {
    aside = FreeAsideName(path);
    if (!MoveFile(path, aside)) return inner_.OpenWrite(path);  // fails as it always did
    copies_.push_back(aside);
  }
  // Size and digest cannot be known before the pieces arrive; the flag sends the replay looking
  // for the "wrote" line.
  journal_.Record(WritingNewFile{path, std::nullopt, true});
  std::unique_ptr<platform::FileWriter> inner;
  try {
    inner = inner_.OpenWrite(path);
  } catch (...) {
    if (!aside.empty()) {
      inner_.DeleteFile(path);
      if (inner_.MoveFile(aside, path)) copies_.pop_back();
    }
    throw;
  }
  // The writer keeps a reference to this file system and its journal, so both must outlive it.
  return std::make_unique<Writer>(*this, path, std::move(inner), aside);
}

bool JournalingFileSystem::DeleteFile(const std::string& path) { return inner_.DeleteFile(path); }

bool JournalingFileSystem::MoveFile(const std::string& from, const std::string& to) {
  // The file goes back under its name as stored, whatever letter case the
  // caller spelled it in.
  const std::optional<platform::FileStatus> status = inner_.StatFile(from);
  // For a file stored as "ReadMe.txt" and passed as "C:\App\README.TXT", the line names
  // "C:\App\ReadMe.txt". When the file is not found, the name is recorded as given.
  journal_.Record(
      Renaming{status ? from.substr(0, platform::NameStart(from)) + status->name : from, to});
  return inner_.MoveFile(from, to);
}

bool JournalingFileSystem::CreateDirectory(const std::string& path) {
  // A directory that was already there is not announced, otherwise the replay could remove one
  // that the run did not make.
  if (!inner_.DirectoryExists(path)) journal_.Record(MakingDirectory{path});
  const bool made = inner_.CreateDirectory(path);
  // The new directory may be the install directory that pending lines are waiting for.
  journal_.Flush();
  return made;
}

bool JournalingFileSystem::RemoveDirectory(const std::string& path) {
  return inner_.RemoveDirectory(path);
}
bool JournalingFileSystem::DirectoryExists(const std::string& path) {
  return inner_.DirectoryExists(path);
}
bool JournalingFileSystem::FileExists(const std::string& path) { return inner_.FileExists(path); }
std::optional<platform::FileStatus> JournalingFileSystem::StatFile(const std::string& path) {
  return inner_.StatFile(path);
}
bool JournalingFileSystem::SetAttributes(const std::string& path, bool read_only, bool hidden) {
  return inner_.SetAttributes(path, read_only, hidden);
}

void JournalingFileSystem::DeleteCopies() {
  // Until the journal is settled these copies are what a replay restores from, so they must not go
  // earlier.
  for (const std::string& copy : copies_) inner_.DeleteFile(copy);
  copies_.clear();
}

bool JournalingRegistry::KeyExists(RootKey root, const std::string& key) {
  return inner_.KeyExists(root, key);
}
bool JournalingRegistry::KeyOpensForWrite(RootKey root, const std::string& key) {
  return inner_.KeyOpensForWrite(root, key);
}
platform::RegistryValue JournalingRegistry::ReadValue(RootKey root, const std::string& key,
                                                      const std::string& name) {
  return inner_.ReadValue(root, key, name);
}
std::vector<std::string> JournalingRegistry::ValueNames(RootKey root, const std::string& key) {
  return inner_.ValueNames(root, key);
}
std::vector<std::string> JournalingRegistry::SubKeyNames(RootKey root, const std::string& key) {
  return inner_.SubKeyNames(root, key);
}
std::optional<std::uint32_t> JournalingRegistry::ReadDword(RootKey root, const std::string& key,
                                                           const std::string& name) {
  return inner_.ReadDword(root, key, name);
}

std::optional<platform::RawRegistryValue> JournalingRegistry::ReadRaw(RootKey root,
                                                                      const std::string& key,
                                                                      const std::string& name) {
  return inner_.ReadRaw(root, key, name);
}

void JournalingRegistry::RecordOldValue(RootKey root, const std::string& key,
                                        const std::string& name) {
  // Reads the raw form, which keeps type and bytes of any kind of value; a value that does not
  // exist is recorded as empty, and the replay then deletes what was written.
  journal_.Record(SettingValue{root, key, name, inner_.ReadRaw(root, key, name)});
}

bool JournalingRegistry::DeleteValue(RootKey root, const std::string& key,
                                     const std::string& name) {
  RecordOldValue(root, key, name);
  return inner_.DeleteValue(root, key, name);
}

bool JournalingRegistry::DeleteEmptyKey(RootKey root, const std::string& key) {
  // Only an existing key is announced, as the replay would otherwise create one that was never
  // there.
  if (inner_.KeyExists(root, key)) journal_.Record(DroppingKey{root, key});
  return inner_.DeleteEmptyKey(root, key);
}

void JournalingRegistry::CreateKey(RootKey root, const std::string& key) {
  // One line for each level that is missing, so that the replay removes the levels this call made
  // and leaves the parents that existed before.
  for (const std::string& level : MissingKeyLevels(inner_, root, key)) {
    journal_.Record(MakingKey{root, level});
  }
  inner_.CreateKey(root, key);
}

void JournalingRegistry::WriteString(RootKey root, const std::string& key, const std::string& name,
                                     const std::string& value) {
  RecordOldValue(root, key, name);
  inner_.WriteString(root, key, name, value);
}

void JournalingRegistry::WriteDword(RootKey root, const std::string& key, const std::string& name,
                                    std::uint32_t value) {
  RecordOldValue(root, key, name);
  inner_.WriteDword(root, key, name, value);
}

void JournalingRegistry::WriteRaw(RootKey root, const std::string& key, const std::string& name,
                                  const platform::RawRegistryValue& value) {
  RecordOldValue(root, key, name);
  inner_.WriteRaw(root, key, name, value);
}

UndoReport ReplayJournal(const std::vector<JournalEntry>& entries, platform::FileSystem& files,
                         platform::Registry& registry, std::size_t already_undone,
                         const std::function<void(std::size_t undone)>& on_undone) {
  Replay replay(files, registry);
  UndoReport thrown;
  // With 10 entries and 3 already undone, end is 7: the walk starts at index 6 and reports 4
  // undone. A count above the number of entries is capped, and nothing is left to do.
  const std::size_t end = entries.size() - std::min(already_undone, entries.size());
  for (std::size_t i = end; i-- > 0;) {
    try {
      replay.Undo(entries, i);
    } catch (const std::exception& failure) {
      // One failed step does not stop the others; it is noted apart from the replay's own report
      // and added at its end.
      thrown.stayed.push_back(StayedItem{JournalEntrySubject(entries[i]),
                                         StayedItem::Reason::StepFailed, failure.what()});
    }
    // Stands outside the try, so its exceptions reach the caller. It also counts a step that
    // failed, so a resumed recovery does not try that step again.
    if (on_undone) on_undone(entries.size() - i);
  }
  UndoReport report = replay.TakeReport();
  report.stayed.insert(report.stayed.end(), thrown.stayed.begin(), thrown.stayed.end());
  return report;
}

namespace {

// The part of the journal's text that the directory's entry on the list of
// runs in progress vouches for; nullopt when it vouches for none of it.
std::optional<std::vector<std::uint8_t>> VouchedText(const std::vector<std::uint8_t>& text,
                                                     const ListedRun& listed) {
  // The older form carries no seal to compare with, so the text is taken whole.
  if (listed.kind == ListedRun::Kind::OlderForm) return text;
  if (listed.kind != ListedRun::Kind::Sealed || listed.seal.size > text.size()) {
    return std::nullopt;
  }
  // Only the sealed length is hashed and returned. Bytes after it were appended without a seal, so
  // they are neither replayed nor held against the rest.
  std::vector<std::uint8_t> sealed(text.begin(),
                                   text.begin() + static_cast<std::ptrdiff_t>(listed.seal.size));
  if (Sha256TextOf(sealed) != listed.seal.digest) return std::nullopt;
  return sealed;
}

// Replays the lines, noting in the seal after each line how many are put
// back, so that a recovery ended from outside goes on where it stopped.
UndoReport ReplayRecordingProgress(const std::vector<JournalEntry>& lines, ListedRun listed,
                                   platform::FileSystem& files, platform::Registry& registry) {
  // Without a seal there is nowhere to keep the count, so the replay starts from the last line
  // each time.
  if (listed.kind != ListedRun::Kind::Sealed) return ReplayJournal(lines, files, registry);
  return ReplayJournal(lines, files, registry, static_cast<std::size_t>(listed.seal.undone),
                       [&](std::size_t undone) {
                         // Only the count changes; size and digest stay, so the next recovery
                         // vouches for the same text and goes on from this line.
                         listed.seal.undone = undone;
                         EnterRunInProgress(registry, listed.name, listed.seal);
                       });
}

}  // namespace

std::optional<UndoReport> RecoverInterruptedRun(const RecordFolders& folders,
                                                platform::FileSystem& files,
                                                platform::Registry& registry) {
  const std::string& install_dir = folders.install_dir;
  const std::string path = install_dir + kJournalFileName;
  if (!files.FileExists(path)) {
    // A recovery ended between deleting the journal and taking the name out.
    LeaveRunInProgress(registry, install_dir);
    return std::nullopt;
  }
  std::vector<std::uint8_t> text;
  try {
    text = files.LoadFile(path);
  } catch (const platform::FileError& error) {
    UndoReport report;
    // The journal and its place on the list are both kept, so that a later recovery can try again.
    report.stayed.push_back(StayedItem{path, StayedItem::Reason::JournalNotReplayed, error.what()});
    return report;
  }
  const ListedRun listed = ListedRunOf(registry, install_dir);
  const std::optional<std::vector<std::uint8_t>> vouched = VouchedText(text, listed);
  UndoReport report;
  if (!vouched) {
    // Not this user's run's: left as it is, for the user to look at.
    report.stayed.push_back(StayedItem{
        path, StayedItem::Reason::JournalNotReplayed,
        "damaged, not replayed: it is not the journal that an installation of yours wrote, so "
        "nothing of it was changed. Unless you know where it came from, delete it"});
    LeaveRunInProgress(registry, install_dir);
    return report;
  }
  const std::vector<JournalEntry> lines = JournalEntries(*vouched);
  // All lines are checked before the first is undone, so a journal that reaches too far changes
  // nothing.
  if (const std::optional<std::string> problem =
          JournalOutsideItsInstallation(lines, folders, registry)) {
    report.stayed.push_back(
        StayedItem{path, StayedItem::Reason::JournalNotReplayed, "not replayed: " + *problem});
  } else {
    report = ReplayRecordingProgress(lines, listed, files, registry);
  }
  // Deleted before the name leaves the list, as in Settle. If a sealed recovery ends just before
  // this, the seal already counts every line as put back, and the next one has only the clearing
  // up to do.
  files.DeleteFile(path);
  LeaveRunInProgress(registry, install_dir);
  return report;
}

}  // namespace archive

#include "archive/journal.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "archive/crc32.h"
#include "archive/field_escape.h"
#include "archive/runs_in_progress.h"
#include "platform/file_streams.h"
#include "platform/path_text.h"

namespace archive {
namespace {

using platform::RootKey;

std::string CheckOf(std::string_view text) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X",
                static_cast<unsigned>(
                    Crc32Of(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
  return hex;
}

std::string RootName(RootKey root) { return root == RootKey::CurrentUser ? "HKCU" : "HKLM"; }

std::optional<RootKey> RootOf(const std::string& name) {
  if (name == "HKCU") return RootKey::CurrentUser;
  if (name == "HKLM") return RootKey::LocalMachine;
  return std::nullopt;
}

// The levels of `key` that do not exist yet, outermost first.
std::vector<std::string> MissingKeyLevels(platform::Registry& registry, RootKey root,
                                          const std::string& key) {
  std::vector<std::string> missing;
  for (std::size_t i = 1; i <= key.size(); ++i) {
    if (i < key.size() && key[i] != '\\') continue;
    const std::string level = key.substr(0, i);
    if (level.empty() || level == "\\") continue;
    if (!missing.empty() || !registry.KeyExists(root, level)) missing.push_back(level);
  }
  return missing;
}

// A value about to be replaced, as its journal line keeps it: "-" when there
// is none, "s<text>" when WriteString stores it again byte for byte, else
// "r<type>:<bytes>".
std::string OldValueField(const std::optional<platform::RawRegistryValue>& old) {
  if (!old) return "-";
  if (platform::IsPlainText(*old)) return "s" + platform::ValueOf(old).text;
  return "r" + std::to_string(old->type) + ":" + std::string(old->bytes.begin(), old->bytes.end());
}

// "r<type>:<bytes>" back to the value; nullopt when it is damaged.
std::optional<platform::RawRegistryValue> RawOf(const std::string& field) {
  const std::size_t colon = field.find(':');
  if (colon == std::string::npos) return std::nullopt;
  platform::RawRegistryValue raw;
  const auto [end, error] = std::from_chars(field.data() + 1, field.data() + colon, raw.type);
  if (colon == 1 || error != std::errc() || end != field.data() + colon) return std::nullopt;
  raw.bytes.assign(field.begin() + static_cast<std::ptrdiff_t>(colon) + 1, field.end());
  return raw;
}

class Replay {
 public:
  Replay(platform::FileSystem& files, platform::Registry& registry)
      : files_(files), registry_(registry) {}

  // Line `index` of `lines`; the journal's last line is the one whose
  // change the end of the process may have cut off half-way.
  void Undo(const std::vector<std::vector<std::string>>& lines, std::size_t index) {
    const std::vector<std::string>& line = lines[index];
    const bool last = index + 1 == lines.size();
    const std::string& kind = line[0];
    if (kind == "mkdir" && line.size() == 2) return UndoDirectory(line[1]);
    if (kind == "new" && line.size() == 2) return UndoNewFile(line[1]);
    if (kind == "new" && line.size() == 4 && line[2] == "-" && line[3] == "-") {
      return UndoStreamedFile(lines, index);
    }
    if (kind == "new" && line.size() == 4) return UndoNewFile(line[1], line[2], line[3], last);
    if (kind == "wrote" && line.size() == 4) return;  // its "new" line undoes the file
    if (kind == "saved" && line.size() == 3) return UndoOverwrite(line[1], line[2]);
    if (kind == "move" && line.size() == 3) return UndoMove(line[1], line[2]);
    const std::optional<RootKey> root = line.size() >= 3 ? RootOf(line[1]) : std::nullopt;
    if (root && kind == "key" && line.size() == 3) return UndoKey(*root, line[2]);
    if (root && kind == "dropkey" && line.size() == 3) return registry_.CreateKey(*root, line[2]);
    if (root && kind == "value" && line.size() == 5) {
      return UndoValue(*root, line[2], line[3], line[4]);
    }
    Stay(kind, StayedItem::Reason::CannotDelete, "a journal line that cannot be understood");
  }

  UndoReport TakeReport() { return std::move(report_); }

 private:
  void UndoDirectory(const std::string& path) {
    if (files_.DirectoryExists(path) && files_.RemoveDirectory(path)) {
      report_.removed.push_back(path);
    }
  }

  // A file the run wrote goes only while it holds the run's bytes: after an
  // earlier recovery put an original back under its name, it is the user's.
  void UndoNewFile(const std::string& path, const std::string& size_field,
                   const std::string& digest, bool last) {
    const std::optional<platform::FileStatus> status = files_.StatFile(path);
    if (!status) return;
    std::uint64_t size = 0;
    const auto [end, error] =
        std::from_chars(size_field.data(), size_field.data() + size_field.size(), size);
    if (error != std::errc() || end != size_field.data() + size_field.size()) {
      return Stay(path, StayedItem::Reason::CannotDelete, "a damaged journal line");
    }
    const bool cut_off = last && status->size < size;
    if (!cut_off && (status->size != size || DigestOfFile(path) != digest)) {
      return Stay(path, StayedItem::Reason::CannotDelete,
                  "is not the file the run wrote, and stays");
    }
    UndoNewFile(path);
  }

  // A file written in pieces: its "wrote" line, when the write got that far,
  // gives the bytes it must hold; without one, the write was cut off.
  void UndoStreamedFile(const std::vector<std::vector<std::string>>& lines, std::size_t index) {
    const std::string& path = lines[index][1];
    for (std::size_t later = index + 1; later < lines.size(); ++later) {
      const std::vector<std::string>& line = lines[later];
      if (line.size() == 4 && line[0] == "wrote" && line[1] == path) {
        return UndoNewFile(path, line[2], line[3], false);
      }
      // The same name written anew: this write never came to its end.
      if (line.size() >= 2 && line[0] == "new" && line[1] == path) break;
    }
    UndoNewFile(path);
  }

  std::string DigestOfFile(const std::string& path) {
    const std::unique_ptr<platform::FileReader> reader = files_.OpenRead(path);
    std::vector<std::uint8_t> piece(platform::kStreamPiece);
    Sha256 digest;
    while (const std::size_t got = reader->Read(piece.data(), piece.size())) {
      digest.Update(piece.data(), got);
    }
    return Sha256Text(digest.Finish());
  }

  void UndoNewFile(const std::string& path) {
    if (!files_.StatFile(path)) return;
    files_.SetAttributes(path, false, false);
    if (files_.DeleteFile(path)) {
      report_.removed.push_back(path);
    } else {
      Stay(path, StayedItem::Reason::CannotDelete, "cannot be deleted (in use or read-only)");
    }
  }

  void UndoOverwrite(const std::string& path, const std::string& copy) {
    if (!files_.StatFile(copy)) return;  // the copy was not finished: the file was not touched
    if (!files_.MoveFile(copy, path)) {
      Stay(copy, StayedItem::Reason::CannotPutBack, "cannot be renamed back to " + path);
    }
  }

  void UndoMove(const std::string& from, const std::string& to) {
    // Renaming is whole: either the file still has its old name (the rename
    // was never made) or it has the new one.
    if (files_.StatFile(from) || !files_.StatFile(to)) return;
    if (!files_.MoveFile(to, from)) {
      Stay(to, StayedItem::Reason::CannotPutBack, "cannot be renamed back to " + from);
    }
  }

  void UndoKey(RootKey root, const std::string& key) {
    if (registry_.KeyExists(root, key) && !registry_.DeleteEmptyKey(root, key)) {
      Stay(key, StayedItem::Reason::RegistryRefused, "the key holds something else and stays");
    }
  }

  void UndoValue(RootKey root, const std::string& key, const std::string& name,
                 const std::string& old) {
    const std::string what = key + "\\" + name;
    try {
      if (old == "-") {
        if (registry_.ReadValue(root, key, name).kind != platform::RegistryValue::Kind::Missing) {
          registry_.DeleteValue(root, key, name);
        }
      } else if (!old.empty() && old[0] == 's') {
        if (!registry_.KeyExists(root, key)) registry_.CreateKey(root, key);
        registry_.WriteString(root, key, name, old.substr(1));
      } else if (!old.empty() && old[0] == 'r') {
        const std::optional<platform::RawRegistryValue> raw = RawOf(old);
        if (!raw) return Stay(what, StayedItem::Reason::RegistryRefused, "a damaged old value");
        if (!registry_.KeyExists(root, key)) registry_.CreateKey(root, key);
        registry_.WriteRaw(root, key, name, *raw);
      } else if (!old.empty() && old[0] == 'd') {
        std::uint32_t number = 0;
        const auto [end, error] = std::from_chars(old.data() + 1, old.data() + old.size(), number);
        if (error != std::errc() || end != old.data() + old.size()) {
          return Stay(what, StayedItem::Reason::RegistryRefused, "a damaged old value");
        }
        if (!registry_.KeyExists(root, key)) registry_.CreateKey(root, key);
        registry_.WriteDword(root, key, name, number);
      } else {
        Stay(what, StayedItem::Reason::RegistryRefused, "a damaged old value");
      }
    } catch (const std::exception& failure) {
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

Journal::Journal(platform::FileSystem& files, std::string path, platform::Registry* runs)
    : files_(files),
      runs_(runs),
      path_(std::move(path)),
      folder_(path_.substr(0, path_.rfind('\\') + 1)) {}

// The seal vouches for what is on the disk now.
void Journal::Seal() {
  if (!runs_) return;
  Sha256 digest = written_digest_;
  EnterRunInProgress(*runs_, folder_, JournalSeal{written_, Sha256Text(digest.Finish()), 0});
  listed_ = true;
}

void Journal::Record(const std::vector<std::string>& fields) {
  if (settled_) return;
  if (!listed_) Seal();
  std::string line;
  for (const std::string& field : fields) line += EscapeField(field) + '\t';
  line += CheckOf(line) + "\r\n";
  pending_ += line;
  Flush();
}

void Journal::Flush() {
  if (settled_ || pending_.empty() || !files_.DirectoryExists(folder_)) return;
  const std::vector<std::uint8_t> lines(pending_.begin(), pending_.end());
  // Whatever lay under the journal's name is not this run's.
  if (begun_) {
    files_.AppendFile(path_, lines);
  } else {
    files_.WriteFile(path_, lines);
  }
  begun_ = true;
  pending_.clear();
  written_ += lines.size();
  written_digest_.Update(lines.data(), lines.size());
  Seal();
}

void Journal::Settle() {
  if (settled_) return;
  settled_ = true;
  if (files_.FileExists(path_)) files_.DeleteFile(path_);
  if (listed_) LeaveRunInProgress(*runs_, folder_);
}

std::vector<std::uint8_t> JournalingFileSystem::LoadFile(const std::string& path) {
  return inner_.LoadFile(path);
}

std::string JournalingFileSystem::FreeAsideName(const std::string& path) {
  std::string name = path + kJournalCopySuffix;
  for (int n = 2; inner_.StatFile(name) || inner_.DirectoryExists(name); ++n) {
    if (n > 10000) throw platform::FileError("no free name to set aside " + path);
    name = path + kJournalCopySuffix + std::to_string(n);
  }
  return name;
}

// A file about to be appended to, or written over while it is read-only,
// hidden or a link (a write that the file system refuses, as before), is
// copied whole first.
void JournalingFileSystem::CopyAside(const std::string& path) {
  const std::string copy = FreeAsideName(path);
  const std::vector<std::uint8_t> bytes = inner_.LoadFile(path);
  RecordNew(copy, bytes);
  inner_.WriteFile(copy, bytes);
  journal_.Record({"saved", path, copy});
  copies_.push_back(copy);
}

void JournalingFileSystem::RecordNew(const std::string& path,
                                     const std::vector<std::uint8_t>& data) {
  journal_.Record({"new", path, std::to_string(data.size()), Sha256TextOf(data)});
}

// A file about to be written over is renamed aside, so that its bytes,
// attributes and times come back whole; a write that fails puts it back.
void JournalingFileSystem::WriteFile(const std::string& path,
                                     const std::vector<std::uint8_t>& data) {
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
  if (!MoveFile(path, aside)) return inner_.WriteFile(path, data);  // fails as it always did
  copies_.push_back(aside);
  RecordNew(path, data);
  try {
    inner_.WriteFile(path, data);
  } catch (...) {
    inner_.DeleteFile(path);
    if (inner_.MoveFile(aside, path)) copies_.pop_back();
    throw;
  }
}

void JournalingFileSystem::AppendFile(const std::string& path,
                                      const std::vector<std::uint8_t>& data) {
  if (!journal_.Settled()) {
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
    if (closed_ || aside_.empty()) return;
    // Given up on: the file it was to replace comes back, as after a failed
    // WriteFile.
    inner_.reset();
    owner_.inner_.DeleteFile(path_);
    if (owner_.inner_.MoveFile(aside_, path_)) {
      auto& copies = owner_.copies_;
      copies.erase(std::find(copies.begin(), copies.end(), aside_));
    }
  }
  void Write(const std::uint8_t* data, std::size_t size) override {
    inner_->Write(data, size);
    digest_.Update(data, size);
    size_ += size;
  }
  void Close() override {
    inner_->Close();
    closed_ = true;
    owner_.journal_.Record({"wrote", path_, std::to_string(size_), Sha256Text(digest_.Finish())});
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
  journal_.Record({"new", path, "-", "-"});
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
  return std::make_unique<Writer>(*this, path, std::move(inner), aside);
}

bool JournalingFileSystem::DeleteFile(const std::string& path) { return inner_.DeleteFile(path); }

bool JournalingFileSystem::MoveFile(const std::string& from, const std::string& to) {
  // The file goes back under its name as stored, whatever letter case the
  // caller spelled it in.
  const std::optional<platform::FileStatus> status = inner_.StatFile(from);
  journal_.Record(
      {"move", status ? from.substr(0, platform::NameStart(from)) + status->name : from, to});
  return inner_.MoveFile(from, to);
}

bool JournalingFileSystem::CreateDirectory(const std::string& path) {
  if (!inner_.DirectoryExists(path)) journal_.Record({"mkdir", path});
  const bool made = inner_.CreateDirectory(path);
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
  journal_.Record(
      {"value", RootName(root), key, name, OldValueField(inner_.ReadRaw(root, key, name))});
}

bool JournalingRegistry::DeleteValue(RootKey root, const std::string& key,
                                     const std::string& name) {
  RecordOldValue(root, key, name);
  return inner_.DeleteValue(root, key, name);
}

bool JournalingRegistry::DeleteEmptyKey(RootKey root, const std::string& key) {
  if (inner_.KeyExists(root, key)) journal_.Record({"dropkey", RootName(root), key});
  return inner_.DeleteEmptyKey(root, key);
}

void JournalingRegistry::CreateKey(RootKey root, const std::string& key) {
  for (const std::string& level : MissingKeyLevels(inner_, root, key)) {
    journal_.Record({"key", RootName(root), level});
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

std::vector<std::vector<std::string>> JournalLines(const std::vector<std::uint8_t>& text) {
  std::vector<std::vector<std::string>> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = start;
    while (end + 1 < text.size() && !(text[end] == '\r' && text[end + 1] == '\n')) ++end;
    if (end + 1 >= text.size()) break;  // cut off: the change was never made
    const std::string line(text.begin() + static_cast<std::ptrdiff_t>(start),
                           text.begin() + static_cast<std::ptrdiff_t>(end));
    start = end + 2;
    const std::size_t last_tab = line.rfind('\t');
    if (last_tab == std::string::npos ||
        line.substr(last_tab + 1) != CheckOf(std::string_view(line).substr(0, last_tab + 1))) {
      break;
    }
    std::vector<std::string> fields;
    std::size_t field_start = 0;
    bool sound = true;
    while (field_start < last_tab) {
      const std::size_t tab = line.find('\t', field_start);
      const std::optional<std::string> field =
          UnescapeField(std::string_view(line).substr(field_start, tab - field_start));
      sound = sound && field.has_value();
      if (field) fields.push_back(*field);
      field_start = tab + 1;
    }
    if (!sound || fields.empty()) break;
    lines.push_back(std::move(fields));
  }
  return lines;
}

UndoReport ReplayJournal(const std::vector<std::vector<std::string>>& lines,
                         platform::FileSystem& files, platform::Registry& registry,
                         std::size_t already_undone,
                         const std::function<void(std::size_t undone)>& on_undone) {
  Replay replay(files, registry);
  UndoReport thrown;
  const std::size_t end = lines.size() - std::min(already_undone, lines.size());
  for (std::size_t i = end; i-- > 0;) {
    try {
      replay.Undo(lines, i);
    } catch (const std::exception& failure) {
      thrown.stayed.push_back(StayedItem{lines[i].size() > 1 ? lines[i][1] : lines[i][0],
                                         StayedItem::Reason::CannotDelete, failure.what()});
    }
    if (on_undone) on_undone(lines.size() - i);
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
  if (listed.kind == ListedRun::Kind::OlderForm) return text;
  if (listed.kind != ListedRun::Kind::Sealed || listed.seal.size > text.size()) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> sealed(text.begin(),
                                   text.begin() + static_cast<std::ptrdiff_t>(listed.seal.size));
  if (Sha256TextOf(sealed) != listed.seal.digest) return std::nullopt;
  return sealed;
}

// Replays the lines, noting in the seal after each line how many are put
// back, so that a recovery ended from outside goes on where it stopped.
UndoReport ReplayRecordingProgress(const std::vector<std::vector<std::string>>& lines,
                                   ListedRun listed, platform::FileSystem& files,
                                   platform::Registry& registry) {
  if (listed.kind != ListedRun::Kind::Sealed) return ReplayJournal(lines, files, registry);
  return ReplayJournal(lines, files, registry, static_cast<std::size_t>(listed.seal.undone),
                       [&](std::size_t undone) {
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
    report.stayed.push_back(StayedItem{path, StayedItem::Reason::CannotDelete, error.what()});
    return report;
  }
  const ListedRun listed = ListedRunOf(registry, install_dir);
  const std::optional<std::vector<std::uint8_t>> vouched = VouchedText(text, listed);
  UndoReport report;
  if (!vouched) {
    // Not this user's run's: left as it is, for the user to look at.
    report.stayed.push_back(StayedItem{
        path, StayedItem::Reason::CannotPutBack,
        "damaged, not replayed: it is not the journal that an installation of yours wrote, so "
        "nothing of it was changed. Unless you know where it came from, delete it"});
    LeaveRunInProgress(registry, install_dir);
    return report;
  }
  const std::vector<std::vector<std::string>> lines = JournalLines(*vouched);
  if (const std::optional<std::string> problem =
          JournalOutsideItsInstallation(lines, folders, registry)) {
    report.stayed.push_back(
        StayedItem{path, StayedItem::Reason::CannotPutBack, "not replayed: " + *problem});
  } else {
    report = ReplayRecordingProgress(lines, listed, files, registry);
  }
  files.DeleteFile(path);
  LeaveRunInProgress(registry, install_dir);
  return report;
}

}  // namespace archive

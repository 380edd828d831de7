/*
 * Maps Windows path text onto entries under a host folder and runs file operations there with the
 * answers Windows would give. A path is first split into a root and levels, then each level is
 * matched to the name stored on disk, giving the host path that all later checks use. The locks,
 * denied folders, hidden marks and open readers are sets keyed by that host path, so a look-up
 * depends on the matching settling letter case the same way each time. Checks come before any
 * change on disk, and in the throwing calls their order decides which message the caller sees.
 * Calls that read or write contents throw FileError, while deleting, moving, directory and
 * attribute calls report failure in their result.
 */
#include "platform/inproc/dir_file_system.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/windows_path.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// The texts Windows gives for the failures that tests provoke, so that error
// messages read the same on both platforms.
constexpr const char* kFileNotFound = "The system cannot find the file specified.";
constexpr const char* kPathNotFound = "The system cannot find the path specified.";
constexpr const char* kAccessDenied = "Access is denied.";
constexpr const char* kSharingViolation =
    "The process cannot access the file because it is being used by another process.";
// Where shares live under the host root: a drive's folder is one letter.
constexpr const char* kSharesFolder = "UNC";
constexpr const char* kDiskFull = "There is not enough space on the disk.";
constexpr const char* kBadName =
    "The filename, directory name, or volume label syntax is incorrect.";

// The root's folder under the host root ("D", or "UNC/server/share") and the
// levels below the root.
struct WindowsPath {
  // One part for a drive, three for a share; HostPath takes the first part as it stands and
  // matches the others against the disk.
  std::vector<std::string> root;
  std::vector<std::string> levels;
};

// The path's root and its levels as Windows reads them (windows_path.h):
// '/' separates as '\' does, "." and ".." are resolved, a level's trailing
// dots and blanks are dropped, and ".." never climbs above the root.
std::optional<WindowsPath> ParseWindowsPath(const std::string& path) {
  // Separators are unified before the root is looked for, so "D:/lib" and "//srv/data/x" take the
  // same route as their backslash forms.
  std::string text = path;
  std::replace(text.begin(), text.end(), '/', '\\');
  // "D:" alone is the drive root; "D:name" (relative to the drive's current
  // folder) has no meaning here.
  if (text.size() == 2 && text[1] == ':') text += '\\';
  const std::optional<PathRoot> root = RootOf(text);
  // A path rooted without a drive ("\x") depends on a current drive, which this object does not
  // have, so it is refused like a path with no root.
  if (!root || root->kind == PathRoot::Kind::CurrentDrive) return std::nullopt;
  WindowsPath parsed;
  if (root->kind == PathRoot::Kind::Drive) {
    // Upper case matches the folder that AddDrive makes: "d:\x" and "D:\x" both give the root "D".
    parsed.root = {std::string(1, UpperAscii(text[0]))};
  } else {
    const std::string& share = root->text;  // "\\server\share\"
    // The search starts after the two leading backslashes. For "\\srv\data\" (11 characters)
    // server_end is 5, so the server is the 3 characters from 2 and the share the 11 - 5 - 2 = 4
    // characters from 6, without the closing backslash.
    const std::size_t server_end = share.find('\\', 2);
    parsed.root = {kSharesFolder, share.substr(2, server_end - 2),
                   share.substr(server_end + 1, share.size() - server_end - 2)};
    // Server and share become host folder names too, and the loop over the levels below never sees
    // them, so their characters are checked here.
    for (const std::string& name : parsed.root) {
      if (ForbiddenCharacterReason(name)) return std::nullopt;
    }
  }
  CanonicalLevels canonical = CanonicalLevelsOf(std::string_view(text).substr(root->size));
  for (std::string& level : canonical.levels) {
    // A ".." still present would step out of the root's folder once joined to the host path, so it
    // is dropped: no level that is handed on can climb.
    if (level == "..") continue;
    if (ForbiddenCharacterReason(level)) return std::nullopt;
    parsed.levels.push_back(std::move(level));
  }
  return parsed;
}

// The key under which names are compared. Tables must be filled and searched with this same
// folding, or entries would be missed.
std::string Folded(const std::string& name) { return UpperAscii(name); }

// The four-iterator form of std::equal also compares the lengths, so a drive (one part) never
// equals a share (three parts).
bool SameVolume(const WindowsPath& a, const WindowsPath& b) {
  return std::equal(
      a.root.begin(), a.root.end(), b.root.begin(), b.root.end(),
      [](const std::string& x, const std::string& y) { return Folded(x) == Folded(y); });
}

// Looks at the entry itself, not at what it points to. A missing or unreadable entry counts as no
// link.
bool IsLink(const fs::path& host) {
  std::error_code error;
  return fs::is_symlink(fs::symlink_status(host, error));
}

// A path that ends with a separator names a directory: never a file.
bool NamesDirectory(const std::string& path) {
  return !path.empty() && (path.back() == '\\' || path.back() == '/');
}

// Follows links, so a link to a folder counts as a directory here; callers that must tell the two
// apart ask IsLink as well.
bool IsDirectory(const fs::path& host) {
  std::error_code error;
  return fs::is_directory(host, error);
}

// A file, or a link (which counts as a file whatever it points to).
bool IsFile(const fs::path& host) {
  std::error_code error;
  const fs::file_status own = fs::symlink_status(host, error);
  if (error) return false;
  // A link to a folder is left to IsDirectory, which follows it. A link whose target is missing
  // still counts as a file, so it can be deleted or renamed.
  if (fs::is_symlink(own)) return !fs::is_directory(host, error);
  return fs::is_regular_file(own);
}

bool IsReadOnly(const fs::path& host) {
  std::error_code error;
  const fs::file_status own = fs::symlink_status(host, error);
  // A link has no read-only state of its own here, so a link to a read-only file can still be
  // deleted or replaced.
  if (error || fs::is_symlink(own)) return false;
  return (own.permissions() & fs::perms::owner_write) == fs::perms::none;
}

// The last level of a Windows path as written (its letter case kept).
std::string LastLevel(const std::string& path) {
  // Either separator ends the search: "D:\a/B.txt" gives "B.txt". A trailing separator would give
  // an empty name, so MoveFile refuses such paths before calling this.
  const std::size_t last = path.find_last_of("\\/");
  return last == std::string::npos ? path : path.substr(last + 1);
}

// The cause is picked by comparing pointers, not text: a caller must pass kAccessDenied itself,
// since a literal with the same words could end up as Cause::Other.
[[noreturn]] void Fail(const std::string& action, const std::string& path, const char* reason) {
  throw FileError(action + " \"" + path + "\": " + reason, reason == kAccessDenied
                                                               ? FileError::Cause::AccessDenied
                                                               : FileError::Cause::Other);
}

// What a failed write on the host means, in Windows' words.
const char* WriteFailure() { return errno == ENOSPC ? kDiskFull : kAccessDenied; }

}  // namespace

// An open file that keeps its host path in the owner's reading_ set for as long as it lives, which
// is what makes writes, deletes and moves of the file fail. It holds a reference to the owner, so
// it must be destroyed before the file system is.
class DirFileSystem::Reader : public FileReader {
 public:
  // Members are initialised in the order of their declaration, so host_ is filled before in_ opens
  // it; the parameter has been moved from by then.
  Reader(DirFileSystem& owner, fs::path host, std::string path, std::uint64_t size)
      : owner_(owner),
        host_(std::move(host)),
        path_(std::move(path)),
        size_(size),
        in_(host_, std::ios::binary) {
    if (!in_) Fail("Cannot open file", path_, kAccessDenied);
    // Registered only after the open succeeded. A constructor that throws never runs its
    // destructor, so an earlier entry would stay and block the file for good.
    owner_.reading_.insert(host_);
  }
  // Erasing through the iterator takes out one entry. Erasing by key would drop those of other
  // readers of the same file and let it be written while they are open.
  ~Reader() override { owner_.reading_.erase(owner_.reading_.find(host_)); }
  std::uint64_t Size() const override { return size_; }
  // Returns fewer bytes than asked at the end of the file, then 0: a 10-byte file read with a
  // capacity of 4 gives 4, 4, 2 and 0.
  std::size_t Read(std::uint8_t* buffer, std::size_t capacity) override {
    if (in_.eof()) return 0;
    in_.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(capacity));
    // Only bad() means failure here, because a short read at the end of the file sets failbit
    // along with eofbit.
    if (in_.bad()) Fail("Cannot read file", path_, kAccessDenied);
    return static_cast<std::size_t>(in_.gcount());
  }
  void Seek(std::uint64_t offset) override {
    // Reaching the end leaves state bits set that would make Read return 0 and the check below
    // fail, so they are cleared first.
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offset));
    if (!in_) Fail("Cannot read file", path_, kAccessDenied);
  }

 private:
  DirFileSystem& owner_;
  fs::path host_;
  std::string path_;
  std::uint64_t size_;
  std::ifstream in_;
};

// An output file that is emptied as soon as this is constructed, so CheckCreate must have passed
// before. The constructor does not throw when the open fails; OpenWrite asks IsOpen after it has
// updated the table of names.
class DirFileSystem::Writer : public FileWriter {
 public:
  Writer(const fs::path& host, std::string path)
      : path_(std::move(path)), out_(host, std::ios::binary | std::ios::trunc) {}
  bool IsOpen() const { return out_.is_open(); }
  void Write(const std::uint8_t* data, std::size_t size) override {
    // A successful call need not reset errno, so an ENOSPC left by earlier work could otherwise be
    // reported as a full disk.
    errno = 0;
    out_.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out_) Fail("Cannot write file", path_, WriteFailure());
  }
  void Close() override {
    errno = 0;
    // Closing pushes out the bytes still buffered, so a full disk may show only here. The stream's
    // destructor would close the file too, but without reporting a failure.
    out_.close();
    if (!out_) Fail("Cannot write file", path_, WriteFailure());
  }

 private:
  std::string path_;
  std::ofstream out_;
};

DirFileSystem::DirFileSystem(fs::path root) : root_(std::move(root)) {}

void DirFileSystem::AddShare(const std::string& server, const std::string& share) {
  // Makes the missing folders above the share as well, and leaves folders that already exist as
  // they are.
  fs::create_directories(root_ / kSharesFolder / server / share);
}

void DirFileSystem::AddDrive(char letter) {
  fs::create_directories(root_ / std::string(1, UpperAscii(letter)));
}

// The entry need not exist: a level without a match keeps the spelling it was given, which is how
// new names get their case. With lib/x.dcu on disk, "d:/LIB/X.DCU" gives <root>/D/lib/x.dcu.
std::optional<fs::path> DirFileSystem::HostPath(const std::string& path) const {
  const std::optional<WindowsPath> parsed = ParseWindowsPath(path);
  if (!parsed) return std::nullopt;
  fs::path host = root_ / parsed->root.front();
  for (std::size_t i = 1; i < parsed->root.size(); ++i) host /= MatchEntry(host, parsed->root[i]);
  // Covers a path that is only a root, for which the loop below never runs.
  if (IsLink(host)) return std::nullopt;
  for (const std::string& level : parsed->levels) {
    // Only the last level may be a link: the path must not run through one.
    if (IsLink(host)) return std::nullopt;
    host /= MatchEntry(host, level);
  }
  return host;
}

std::string DirFileSystem::MatchEntry(const fs::path& folder, const std::string& name) const {
  std::error_code error;
  // An exact match needs no table, and it wins where the host holds two names that differ only in
  // case. symlink_status lets a link with a missing target count as an entry.
  if (fs::exists(fs::symlink_status(folder / name, error))) return name;
  const fs::file_time_type stamp = fs::last_write_time(folder, error);
  // The folder is missing or cannot be examined, so there is nothing to match against.
  if (error) return name;
  const auto cached = folders_.find(folder);
  FolderNames* names = cached != folders_.end() ? &cached->second : nullptr;
  if (names == nullptr || names->stamp != stamp) {
    names = &folders_[folder];
    names->by_folded.clear();
    // The time is taken before the scan: a change during it shows as a
    // newer time at the next look-up.
    names->stamp = stamp;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      const std::string entry = it->path().filename().string();
      // emplace keeps the first of two names that fold alike, so the table holds just one of them;
      // NoteEntry allows for that when it removes a name.
      names->by_folded.emplace(Folded(entry), entry);
    }
  }
  const auto found = names->by_folded.find(Folded(name));
  return found != names->by_folded.end() ? found->second : name;
}

void DirFileSystem::NoteEntry(const fs::path& host, bool present) {
  const auto cached = folders_.find(host.parent_path());
  // No table has been read for this folder yet; MatchEntry builds one when it first needs it.
  if (cached == folders_.end()) return;
  FolderNames& names = cached->second;
  const std::string name = host.filename().string();
  if (present) {
    names.by_folded.emplace(Folded(name), name);
  } else {
    const auto found = names.by_folded.find(Folded(name));
    // The stored spelling must be the removed one: where "A.txt" and "a.txt" both exist on the
    // host, removing one must not take out the entry of the other.
    if (found != names.by_folded.end() && found->second == name) names.by_folded.erase(found);
  }
  std::error_code error;
  // The change just made has moved the folder's time. Taking over the new time keeps the table
  // valid; with the old one the next look-up would scan the folder again.
  names.stamp = fs::last_write_time(host.parent_path(), error);
  // Without a time the table cannot be checked for age, so it is dropped. This comes last because
  // names refers into it.
  if (error) folders_.erase(cached);
}

bool DirFileSystem::Locked(const fs::path& host) const { return locked_.count(host) != 0; }

bool DirFileSystem::Hidden(const fs::path& host) const { return hidden_.count(host) != 0; }

bool DirFileSystem::BeingRead(const fs::path& host) const { return reading_.count(host) != 0; }

void DirFileSystem::Lock(const std::string& path) {
  // A malformed path is ignored. The file need not exist, and the lock holds the host path as it
  // resolves now.
  if (auto host = HostPath(path)) locked_.insert(*host);
}

void DirFileSystem::Unlock(const std::string& path) {
  if (auto host = HostPath(path)) locked_.erase(*host);
}

void DirFileSystem::DenyWrites(const std::string& folder) {
  if (auto host = HostPath(folder)) denied_.insert(*host);
}

// Tests the folder and each one above it up to the root. Callers pass the parent of the entry they
// change, so the entry's own place in denied_ is not looked at.
bool DirFileSystem::Denied(const fs::path& host) const {
  for (fs::path level = host; !level.empty(); level = level.parent_path()) {
    if (denied_.count(level) != 0) return true;
    // The parent of a file system's top folder is that folder itself, so without the second test
    // the walk could go on for ever.
    if (level == root_ || level == level.parent_path()) break;
  }
  return false;
}

fs::path DirFileSystem::CheckOpen(const std::string& path) const {
  const std::optional<fs::path> host = HostPath(path);
  if (!host) Fail("Cannot open file", path, kBadName);
  // Comes before the test for a trailing separator: an existing folder "D:\lib\" gives access
  // denied, while "D:\x.txt\" gives the bad-name text.
  if (IsDirectory(*host)) Fail("Cannot open file", path, kAccessDenied);
  if (NamesDirectory(path)) Fail("Cannot open file", path, kBadName);
  if (!IsFile(*host))
    Fail("Cannot open file", path,
         IsDirectory(host->parent_path()) ? kFileNotFound : kPathNotFound);
  if (Locked(*host)) Fail("Cannot open file", path, kSharingViolation);
  if (IsLink(*host)) Fail("Cannot open file", path, kAccessDenied);  // never read through a link
  return *host;
}

std::vector<std::uint8_t> DirFileSystem::LoadFile(const std::string& path) {
  const fs::path host = CheckOpen(path);
  // Sized from the file's length, so that loading a large data file holds it
  // once rather than through a vector that doubles while it reads.
  std::error_code size_error;
  const std::uintmax_t size = fs::file_size(host, size_error);
  if (size_error) Fail("Cannot read file", path, kAccessDenied);
  std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
  std::ifstream in(host, std::ios::binary);
  in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
  // Asking for exactly the file's length does not run into its end, so a full read leaves the
  // stream good, also for an empty file. A file that shrank since its size was taken fails here.
  if (!in || in.gcount() != static_cast<std::streamsize>(data.size()))
    Fail("Cannot read file", path, kAccessDenied);
  return data;
}

std::unique_ptr<FileReader> DirFileSystem::OpenRead(const std::string& path) {
  const fs::path host = CheckOpen(path);
  std::error_code size_error;
  // Taken once, before the reader exists; Reader::Size keeps returning this value.
  const std::uintmax_t size = fs::file_size(host, size_error);
  if (size_error) Fail("Cannot read file", path, kAccessDenied);
  return std::make_unique<Reader>(*this, host, path, size);
}

// Changes nothing on disk, but the caller empties the file right after, so each reason to refuse
// has to be found here.
fs::path DirFileSystem::CheckCreate(const std::string& path) {
  const std::optional<fs::path> host = HostPath(path);
  if (!host) Fail("Cannot create file", path, kBadName);
  if (!IsDirectory(host->parent_path())) Fail("Cannot create file", path, kPathNotFound);
  if (Denied(host->parent_path())) Fail("Cannot create file", path, kAccessDenied);
  if (IsDirectory(*host)) Fail("Cannot create file", path, kAccessDenied);
  if (NamesDirectory(path)) Fail("Cannot create file", path, kBadName);
  // An open reader blocks writing just as a lock does, and both give the same sharing message.
  if (Locked(*host) || BeingRead(*host)) Fail("Cannot create file", path, kSharingViolation);
  // Windows refuses to recreate a read-only or a hidden file in place.
  if (IsFile(*host) && (IsReadOnly(*host) || Hidden(*host)))
    Fail("Cannot create file", path, kAccessDenied);
  // Also stops a link whose target is missing, through which the stream would create a file
  // elsewhere.
  if (IsLink(*host)) Fail("Cannot create file", path, kAccessDenied);  // never written through
  return *host;
}

std::unique_ptr<FileWriter> DirFileSystem::OpenWrite(const std::string& path) {
  const fs::path host = CheckCreate(path);
  auto writer = std::make_unique<Writer>(host, path);
  // Whether the file is there is read from the disk, not assumed, so the table is right also when
  // the open failed. This therefore comes before the throw.
  NoteEntry(host, IsFile(host));
  if (!writer->IsOpen()) Fail("Cannot create file", path, kAccessDenied);
  return writer;
}

void DirFileSystem::WriteFile(const std::string& path, const std::vector<std::uint8_t>& data) {
  const fs::path host = CheckCreate(path);
  std::ofstream out(host, std::ios::binary | std::ios::trunc);
  NoteEntry(host, IsFile(host));
  if (!out) Fail("Cannot create file", path, kAccessDenied);
  errno = 0;
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  // Closed before the check, so that a failure to write out buffered bytes is reported too.
  out.close();
  if (!out) Fail("Cannot write file", path, WriteFailure());
}

void DirFileSystem::AppendFile(const std::string& path, const std::vector<std::uint8_t>& data) {
  const std::optional<fs::path> host = HostPath(path);
  if (!host) Fail("Cannot create file", path, kBadName);
  if (!IsDirectory(host->parent_path())) Fail("Cannot create file", path, kPathNotFound);
  if (Denied(host->parent_path())) Fail("Cannot create file", path, kAccessDenied);
  if (IsDirectory(*host) || IsLink(*host)) Fail("Cannot create file", path, kAccessDenied);
  if (Locked(*host) || BeingRead(*host)) Fail("Cannot create file", path, kSharingViolation);
  // Unlike CheckCreate this lets a hidden file pass, as its contents are kept and added to.
  if (IsFile(*host) && IsReadOnly(*host)) Fail("Cannot create file", path, kAccessDenied);
  std::ofstream out(*host, std::ios::binary | std::ios::app);
  NoteEntry(*host, IsFile(*host));
  if (!out) Fail("Cannot create file", path, kAccessDenied);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  // The bytes leave the process before the change they announce is made.
  out.flush();
  if (!out) Fail("Cannot write file", path, kAccessDenied);
}

bool DirFileSystem::DeleteFile(const std::string& path) {
  const std::optional<fs::path> host = HostPath(path);
  if (!host || NamesDirectory(path) || !IsFile(*host) || Locked(*host) || BeingRead(*host) ||
      IsReadOnly(*host))
    return false;
  if (Denied(host->parent_path())) return false;
  std::error_code error;
  if (!fs::remove(*host, error)) return false;
  // Otherwise a new file created later under this name would start out hidden.
  hidden_.erase(*host);
  NoteEntry(*host, false);
  return true;
}

bool DirFileSystem::MoveFile(const std::string& from, const std::string& to) {
  const std::optional<fs::path> source = HostPath(from);
  const std::optional<fs::path> target = HostPath(to);
  if (!source || !target || NamesDirectory(from) || NamesDirectory(to)) return false;
  // Drives and shares are separate volumes: a rename cannot cross them.
  if (!SameVolume(*ParseWindowsPath(from), *ParseWindowsPath(to))) return false;
  if (!IsFile(*source) || Locked(*source) || Locked(*target)) return false;
  if (Denied(source->parent_path()) || Denied(target->parent_path())) return false;
  if (BeingRead(*source) || BeingRead(*target)) return false;
  if (IsDirectory(*target) || !IsDirectory(target->parent_path())) return false;
  // The last test lets a read-only file change the case of its own name, where source and target
  // are the same entry.
  if (IsFile(*target) && IsReadOnly(*target) && *target != *source) return false;
  // A target that names the source itself in other letters changes the case
  // of the stored name only.
  const fs::path renamed = *source == *target ? target->parent_path() / LastLevel(to) : *target;
  std::error_code error;
  // For "D:\a.txt" to "D:\A.TXT" both host paths resolve to a.txt, so renamed carries the new
  // spelling; otherwise the rename would do nothing.
  fs::rename(*source, renamed, error);
  if (error) return false;
  // The old name goes first: in a change of case both names fold to the same key, and adding the
  // new one would be ignored while the old is still there.
  NoteEntry(*source, false);
  NoteEntry(renamed, true);
  if (Hidden(*source)) {
    hidden_.erase(*source);
    hidden_.insert(renamed);
  }
  return true;
}

bool DirFileSystem::CreateDirectory(const std::string& path) {
  // A denied folder and any other failure both become false; callers that need the difference use
  // CreateDirectoryLevel.
  return CreateDirectoryLevel(path) == LevelCreation::Created;
}

LevelCreation DirFileSystem::CreateDirectoryLevel(const std::string& path) {
  const std::optional<fs::path> host = HostPath(path);
  if (!host || !IsDirectory(host->parent_path())) return LevelCreation::Failed;
  std::error_code error;
  // Checked before the denial, so AccessDenied is returned only for a name that was not found in
  // use.
  if (fs::exists(*host, error)) return LevelCreation::Failed;
  if (Denied(host->parent_path())) return LevelCreation::AccessDenied;
  const bool created = fs::create_directory(*host, error);
  if (created) NoteEntry(*host, true);
  return created ? LevelCreation::Created : LevelCreation::Failed;
}

bool DirFileSystem::RemoveDirectory(const std::string& path) {
  const std::optional<fs::path> host = HostPath(path);
  const std::optional<WindowsPath> parsed = ParseWindowsPath(path);
  // A drive root is no directory that can be removed.
  if (!host || parsed->levels.empty() || !IsDirectory(*host)) return false;
  if (Denied(host->parent_path())) return false;
  std::error_code error;
  // Only an empty folder is removed; one that cannot be read counts as not empty.
  if (!fs::is_empty(*host, error) || error) return false;
  const bool removed = fs::remove(*host, error);
  if (removed) NoteEntry(*host, false);
  return removed;
}

bool DirFileSystem::DirectoryExists(const std::string& path) {
  const std::optional<fs::path> host = HostPath(path);
  return host && IsDirectory(*host);
}

std::optional<FileStatus> DirFileSystem::StatFile(const std::string& path) {
  const std::optional<fs::path> host = HostPath(path);
  if (!host || NamesDirectory(path) || !IsFile(*host)) return std::nullopt;
  std::error_code error;
  FileStatus status;
  // The name as stored on disk, which may differ in case from the path asked for.
  status.name = host->filename().string();
  status.link = fs::is_symlink(fs::symlink_status(*host, error));
  // Size and time would be those of the link's target, so for a link they keep their initial
  // values.
  if (!status.link) {
    status.size = fs::file_size(*host, error);
    if (error) return std::nullopt;
    // A raw tick count of the host's file clock, whose unit and epoch depend on the library; it
    // serves for comparing with other times obtained the same way.
    status.write_time =
        static_cast<std::int64_t>(fs::last_write_time(*host, error).time_since_epoch().count());
    if (error) return std::nullopt;
  }
  status.read_only = IsReadOnly(*host);
  status.hidden = Hidden(*host);
  return status;
}

bool DirFileSystem::SetAttributes(const std::string& path, bool read_only, bool hidden) {
  const std::optional<fs::path> host = HostPath(path);
  if (!host || NamesDirectory(path) || !IsFile(*host) || Locked(*host)) return false;
  if (Denied(host->parent_path())) return false;
  std::error_code error;
  // Setting permissions would follow a link and change its target, so for a link read_only has no
  // effect and only the hidden mark is kept.
  if (!fs::is_symlink(fs::symlink_status(*host, error))) {
    const fs::perms write = fs::perms::owner_write | fs::perms::group_write;
    // Both write bits change together: mode 0664 becomes 0444, and clearing read-only turns 0444
    // back into 0664.
    fs::permissions(*host, write, read_only ? fs::perm_options::remove : fs::perm_options::add,
                    error);
    if (error) return false;
  }
  // The mark changes only once the mode has been set, so a failure above leaves both attributes as
  // they were.
  if (hidden) {
    hidden_.insert(*host);
  } else {
    hidden_.erase(*host);
  }
  return true;
}

bool DirFileSystem::FileExists(const std::string& path) {
  const std::optional<fs::path> host = HostPath(path);
  return host && !NamesDirectory(path) && IsFile(*host);
}

}  // namespace platform

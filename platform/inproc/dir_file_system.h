// Windows paths on a host folder, for native tests: each drive letter is a
// folder under the root ("D:\Components\lib\x.dcu" is <root>/D/Components/lib/x.dcu),
// and the files are real, so tests can look at them.
//
// It answers as the Windows file services answer: names match without regard to
// the case of ASCII letters (an existing entry is found whatever case the path
// uses; a new one gets the case given), '\' and '/' both separate, "." and ".."
// are resolved as text and never climb above the root, and a level's trailing
// dots and blanks are dropped (platform/windows_path.h). A root is a drive
// letter or a share ("\\server\share"): a path without one (relative, rooted
// "\x") or with a character that Windows forbids in names fails. A path that
// ends with a separator names a directory, never a file. A drive or a share
// exists when its folder does (AddDrive, AddShare).
//
// Read-only is the host file's lack of write permission (so a staging folder
// keeps it in its file modes); as on Windows, such a file cannot be written
// over or deleted, but it can be renamed. Hidden lives in this object only,
// and follows its file through a rename. A host symbolic link is a link: a
// rename or a delete acts on the link itself, and nothing is read or written
// through it. A path that runs through a link (a link as one of its folders,
// the drive's folder included) names nothing, as a malformed path does, so
// that every file operation stays inside the root.
//
// Finding an entry whatever its case looks the folder up in a table of its
// names, read once and kept while the folder's modification time stays what
// it was when the table was read or this object last changed the folder;
// folders of thousands of entries cost no scan per new name. An operation
// that adds or removes entries calls NoteEntry.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/file_system.h"

namespace platform {

class DirFileSystem : public FileSystem {
 public:
  // The root folder must exist; drives are added with AddDrive.
  explicit DirFileSystem(std::filesystem::path root);

  std::vector<std::uint8_t> LoadFile(const std::string& path) override;
  void WriteFile(const std::string& path, const std::vector<std::uint8_t>& data) override;
  void AppendFile(const std::string& path, const std::vector<std::uint8_t>& data) override;
  bool DeleteFile(const std::string& path) override;
  bool MoveFile(const std::string& from, const std::string& to) override;
  bool CreateDirectory(const std::string& path) override;
  LevelCreation CreateDirectoryLevel(const std::string& path) override;
  bool RemoveDirectory(const std::string& path) override;
  bool DirectoryExists(const std::string& path) override;
  bool FileExists(const std::string& path) override;
  std::optional<FileStatus> StatFile(const std::string& path) override;
  bool SetAttributes(const std::string& path, bool read_only, bool hidden) override;
  // While a reader is open its file cannot be written, deleted or moved, as
  // on Windows for a file opened without sharing writes.
  std::unique_ptr<FileReader> OpenRead(const std::string& path) override;
  std::unique_ptr<FileWriter> OpenWrite(const std::string& path) override;

  // Creates the folder of drive letter 'C'..'Z' (either case).
  void AddDrive(char letter);
  // Creates the folder of the share "\\server\share" (<root>/UNC/server/share).
  void AddShare(const std::string& server, const std::string& share);
  // The host path of a Windows path (existing entries matched without regard
  // to case); nullopt when the path has no drive or share or is malformed.
  std::optional<std::filesystem::path> HostPath(const std::string& path) const;
  // Makes the file behave as one held open by another program without sharing:
  // it cannot be read, written, deleted or moved, nor replaced by a move.
  void Lock(const std::string& path);
  void Unlock(const std::string& path);
  // Makes an existing folder refuse the current user, as Windows' own folders
  // refuse a user without administrator rights: nothing in it or below it can
  // be created, written, deleted, renamed or removed (access denied); reading
  // goes on.
  void DenyWrites(const std::string& folder);

  const std::filesystem::path& Root() const { return root_; }

 private:
  class Reader;
  class Writer;
  bool Locked(const std::filesystem::path& host) const;
  // Whether `host` is a folder that DenyWrites named or lies below one.
  bool Denied(const std::filesystem::path& host) const;
  // Held open by a reader: not to be written, deleted or moved.
  bool BeingRead(const std::filesystem::path& host) const;
  // The checks before a file is read; returns its host path.
  std::filesystem::path CheckOpen(const std::string& path) const;
  // The checks before a file is created or emptied; returns its host path.
  std::filesystem::path CheckCreate(const std::string& path);
  bool Hidden(const std::filesystem::path& host) const;
  // The entry of `folder` that `name` matches without regard to case, or
  // `name` itself when none does.
  std::string MatchEntry(const std::filesystem::path& folder, const std::string& name) const;
  // Keeps the table of names of the entry's folder current after this object
  // created (present) or removed (!present) the entry.
  void NoteEntry(const std::filesystem::path& host, bool present);

  struct FolderNames {
    std::filesystem::file_time_type stamp;
    std::unordered_map<std::string, std::string> by_folded;  // upper-cased name -> name
  };
  std::filesystem::path root_;
  std::set<std::filesystem::path> locked_;
  std::set<std::filesystem::path> denied_;
  std::multiset<std::filesystem::path> reading_;
  std::set<std::filesystem::path> hidden_;
  mutable std::map<std::filesystem::path, FolderNames> folders_;
};

}  // namespace platform

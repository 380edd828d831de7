// The journal of a run: every change to the disk or the registry is announced
// in `inst.jnl` in the install directory, appended and handed to the disk
// before the change is made. A run that ends by itself (complete, cancelled,
// failed and rolled back) deletes its journal once its outcome stands on disk
// (for a complete run: once `inst.rec` is written), so a journal that is found
// later belongs to a run that was ended from outside (the process killed, the
// power lost). Replaying it from its last line to its first puts every change
// back, the run's own rollback too if it was interrupted in the middle.
//
// `inst.jnl` is one line per change announced, each a JournalEntry in the
// encoding of archive/journal_entry.h (directories and files made, files
// copied or renamed aside, registry keys made or dropped, values with what
// they held before).
//
// A last line cut off by the end of the process (no CR LF, or a wrong check) is
// a change that was never made and is passed over; so is anything after it.
//
// Anyone who can write the install directory can put a file there, so a
// journal is believed only as far as the run's seal in the current user's
// list of runs in progress vouches for it (archive/runs_in_progress.h): its
// length and SHA-256 after each line. A run begins its journal afresh.
//
// Replaying is safe to repeat, as the recovery itself may be ended from
// outside: each step looks at what is there, a "new" file is deleted only
// while its bytes are the ones the run wrote (or, on the last line, fewer of
// them: the write the end of the process cut off; a file written in pieces
// without its "wrote" line was cut off, whatever its size), a renamed file goes back
// only while the name it had is free, and the seal counts the lines put back
// after each one, so that the next recovery goes on from there. A "new" line
// of the earlier form (no size, no digest) deletes the file unchecked.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive/journal_entry.h"
#include "archive/record_check.h"
#include "archive/rollback.h"
#include "archive/sha256.h"
#include "platform/file_system.h"
#include "platform/registry.h"

namespace archive {

inline constexpr const char* kJournalFileName = "inst.jnl";

// A file set aside (or copied) before a run writes over it: "<file>.kvljnl",
// or with a number after it when that name is taken. Deleted once the run's
// outcome stands.
inline constexpr const char* kJournalCopySuffix = ".kvljnl";

// The open journal of one run. Lines go through `files` (never a journaling
// file system). Once settled it records nothing more. A caller that wants
// every change covered makes the install directory before the run (the wizard
// and `kvlpack stage` do); until it exists, lines wait in memory. With
// `runs`, the run is on the machine's list of runs in progress
// (archive/runs_in_progress.h) from its first line until it is settled.
class Journal {
 public:
  Journal(platform::FileSystem& files, std::string path, platform::Registry* runs = nullptr);
  // Appends the entry's line and returns once it is on the disk; throws
  // FileError.
  void Record(const JournalEntry& entry);
  // Writes the lines that wait for the install directory, once it exists.
  void Flush();
  // The run's outcome stands: the journal goes.
  void Settle();
  bool Settled() const { return settled_; }
  const std::string& Path() const { return path_; }

 private:
  void Seal();
  platform::FileSystem& files_;
  platform::Registry* runs_;
  std::string path_;
  std::string folder_;
  // Lines recorded while the install directory does not exist yet: they are
  // written the moment it does.
  std::string pending_;
  bool begun_ = false;         // the journal's file holds this run's first lines
  std::uint64_t written_ = 0;  // bytes on the disk
  Sha256 written_digest_;      // of those bytes
  bool listed_ = false;        // on the list of runs in progress
  bool settled_ = false;
};

// The file system a run writes through: each change is recorded first.
class JournalingFileSystem : public platform::FileSystem {
 public:
  JournalingFileSystem(platform::FileSystem& inner, Journal& journal)
      : inner_(inner), journal_(journal) {}
  std::vector<std::uint8_t> LoadFile(const std::string& path) override;
  void WriteFile(const std::string& path, const std::vector<std::uint8_t>& data) override;
  void AppendFile(const std::string& path, const std::vector<std::uint8_t>& data) override;
  // Deleting, removing a directory and setting attributes are not recorded: a
  // run does them only to what it made itself, or after its outcome stands.
  bool DeleteFile(const std::string& path) override;
  bool MoveFile(const std::string& from, const std::string& to) override;
  bool CreateDirectory(const std::string& path) override;
  bool RemoveDirectory(const std::string& path) override;
  bool DirectoryExists(const std::string& path) override;
  bool FileExists(const std::string& path) override;
  std::optional<platform::FileStatus> StatFile(const std::string& path) override;
  bool SetAttributes(const std::string& path, bool read_only, bool hidden) override;
  std::unique_ptr<platform::FileReader> OpenRead(const std::string& path) override;
  // Recorded as WriteFile is, the bytes' count and digest once it is closed;
  // a writer destroyed without Close puts back the file it was set to replace.
  std::unique_ptr<platform::FileWriter> OpenWrite(const std::string& path) override;
  // After the journal is settled: the copies made for the run go.
  void DeleteCopies();

 private:
  class Writer;
  std::string FreeAsideName(const std::string& path);
  void CopyAside(const std::string& path);
  void RecordNew(const std::string& path, const std::vector<std::uint8_t>& data);
  platform::FileSystem& inner_;
  Journal& journal_;
  std::vector<std::string> copies_;
};

// The registry a run writes through: each change is recorded first, with the
// value it replaces.
class JournalingRegistry : public platform::Registry {
 public:
  JournalingRegistry(platform::Registry& inner, Journal& journal)
      : inner_(inner), journal_(journal) {}
  bool KeyExists(platform::RootKey root, const std::string& key) override;
  bool KeyOpensForWrite(platform::RootKey root, const std::string& key) override;
  platform::RegistryValue ReadValue(platform::RootKey root, const std::string& key,
                                    const std::string& name) override;
  std::vector<std::string> ValueNames(platform::RootKey root, const std::string& key) override;
  std::vector<std::string> SubKeyNames(platform::RootKey root, const std::string& key) override;
  bool DeleteValue(platform::RootKey root, const std::string& key,
                   const std::string& name) override;
  bool DeleteEmptyKey(platform::RootKey root, const std::string& key) override;
  void CreateKey(platform::RootKey root, const std::string& key) override;
  void WriteString(platform::RootKey root, const std::string& key, const std::string& name,
                   const std::string& value) override;
  std::optional<std::uint32_t> ReadDword(platform::RootKey root, const std::string& key,
                                         const std::string& name) override;
  void WriteDword(platform::RootKey root, const std::string& key, const std::string& name,
                  std::uint32_t value) override;
  std::optional<platform::RawRegistryValue> ReadRaw(platform::RootKey root, const std::string& key,
                                                    const std::string& name) override;
  void WriteRaw(platform::RootKey root, const std::string& key, const std::string& name,
                const platform::RawRegistryValue& value) override;

 private:
  void RecordOldValue(platform::RootKey root, const std::string& key, const std::string& name);
  platform::Registry& inner_;
  Journal& journal_;
};

// Undoes what the entries announce, from the last to the first, leaving out the
// last `already_undone` lines (put back by an earlier recovery). Each step
// looks at what is there, so a change that was announced but never made is
// left alone; what cannot be put back is reported. After each line,
// `on_undone` (when set) hears how many of the last lines are now put back.
// Never throws (an exception of on_undone's passes through).
// (JournalEntries reads them from a journal's text: the lines that stand
// whole.)
UndoReport ReplayJournal(const std::vector<JournalEntry>& entries, platform::FileSystem& files,
                         platform::Registry& registry, std::size_t already_undone = 0,
                         const std::function<void(std::size_t undone)>& on_undone = {});

// Looks for the journal of an interrupted run in folders.install_dir (ending
// with a backslash). nullopt when there is none; otherwise the run is put
// back, the journal deleted (also when something stayed: the report names
// it), the directory taken off the list of runs in progress, and the report
// returned. A journal that its seal does not vouch for is damaged: nothing
// of it is replayed, it stays where it is, and the report names it and says
// what to do. As a second line, a journal that reaches outside the folders
// and keys a run into that directory could have touched
// (archive/record_check.h) is not replayed either, and goes.
std::optional<UndoReport> RecoverInterruptedRun(const RecordFolders& folders,
                                                platform::FileSystem& files,
                                                platform::Registry& registry);

}  // namespace archive

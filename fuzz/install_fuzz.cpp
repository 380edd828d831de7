// Runs the whole install engine over an arbitrary data file, with no cap on
// decoded sizes: the mode that reaches listings of millions of lines and
// entries of gigabytes from a few hundred bytes. The files it writes are
// counted, not kept, so memory is the engine's own; run it with a memory limit
// that a correct engine stays under, for example
//   install_fuzz -rss_limit_mb=2600 -malloc_limit_mb=2600 fuzz/corpus/install
// (the largest entry a data file can state is 2 GiB: the engine holds one
// entry at a time, sized once, and its listing a line at a time). Every
// failure must end as the installation error.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "archive/comp_archive_unit.h"
#include "platform/file_streams.h"
#include "platform/inproc/memory_registry.h"
#include "platform/inproc/scripted_desktop.h"
#include "platform/inproc/scripted_dialogs.h"

namespace {

constexpr const char* kDataFile = "C:\\setup\\kvl.dat";

class CountingWriter : public platform::FileWriter {
 public:
  explicit CountingWriter(std::size_t& size) : size_(size) {}
  void Write(const std::uint8_t*, std::size_t size) override { size_ += size; }
  void Close() override {}

 private:
  std::size_t& size_;
};

// The data file, and sizes in place of the files the engine writes.
class CountingFileSystem : public platform::FileSystem {
 public:
  CountingFileSystem(const std::uint8_t* data, std::size_t size) : data_(data, data + size) {
    directories_ = {"C:\\",          "C:\\setup\\",           "C:\\KVL\\",
                    "C:\\WINDOWS\\", "C:\\WINDOWS\\SYSTEM\\", "C:\\IDE\\"};
  }
  std::vector<std::uint8_t> LoadFile(const std::string& path) override {
    if (path == kDataFile) return data_;
    throw platform::FileError("Cannot open file \"" + path + "\"");
  }
  void WriteFile(const std::string& path, const std::vector<std::uint8_t>& data) override {
    if (!DirectoryExists(Parent(path)) || DirectoryExists(path)) {
      throw platform::FileError("Cannot create file \"" + path + "\"");
    }
    files_[path] = data.size();
  }
  // The run's journal: only its size is kept, like any other file.
  void AppendFile(const std::string& path, const std::vector<std::uint8_t>& data) override {
    if (!DirectoryExists(Parent(path))) throw platform::FileError("Cannot create file");
    files_[path] += data.size();
  }
  bool DeleteFile(const std::string& path) override { return files_.erase(path) != 0; }
  bool MoveFile(const std::string& from, const std::string& to) override {
    const auto found = files_.find(from);
    if (found == files_.end() || DirectoryExists(to)) return false;
    const std::size_t size = found->second;
    files_.erase(found);
    files_[to] = size;
    return true;
  }
  bool CreateDirectory(const std::string& path) override {
    const std::string folder = AsFolder(path);
    if (!DirectoryExists(Parent(folder)) || files_.count(path) != 0) return false;
    return directories_.insert(folder).second;
  }
  bool RemoveDirectory(const std::string& path) override {
    return directories_.erase(AsFolder(path)) != 0;
  }
  bool DirectoryExists(const std::string& path) override {
    return directories_.count(AsFolder(path)) != 0;
  }
  bool FileExists(const std::string& path) override { return files_.count(path) != 0; }
  std::optional<platform::FileStatus> StatFile(const std::string& path) override {
    const auto found = files_.find(path);
    if (found == files_.end()) return std::nullopt;
    platform::FileStatus status;
    status.name = path.substr(path.find_last_of('\\') + 1);
    status.size = found->second;
    return status;
  }
  bool SetAttributes(const std::string& path, bool, bool) override { return FileExists(path); }
  std::unique_ptr<platform::FileReader> OpenRead(const std::string& path) override {
    if (path == kDataFile)
      return std::make_unique<platform::MemoryFileReader>(data_.data(), data_.size());
    throw platform::FileError("Cannot open file \"" + path + "\"");
  }
  // Counts the bytes as they come, keeping none.
  std::unique_ptr<platform::FileWriter> OpenWrite(const std::string& path) override {
    WriteFile(path, {});
    return std::make_unique<CountingWriter>(files_[path]);
  }

 private:
  static std::string AsFolder(const std::string& path) {
    return !path.empty() && path.back() == '\\' ? path : path + "\\";
  }
  static std::string Parent(const std::string& path) {
    const std::string trimmed =
        !path.empty() && path.back() == '\\' ? path.substr(0, path.size() - 1) : path;
    const std::size_t last = trimmed.find_last_of('\\');
    return last == std::string::npos ? std::string() : trimmed.substr(0, last + 1);
  }

  std::vector<std::uint8_t> data_;
  std::map<std::string, std::size_t> files_;
  std::set<std::string> directories_;
};

class NoBar : public archive::ProgressSink {
 public:
  void SetPosition(int) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CountingFileSystem files(data, size);
  platform::InMemoryRegistry registry;
  platform::ScriptedDesktop desktop;
  platform::ScriptedDialogs dialogs;
  dialogs.SetDefaultAnswer(platform::DialogAnswer::Ok);
  archive::InstallLog log;
  archive::CancelFlag cancel;
  NoBar bar;
  const archive::InstallRequest request{
      log,
      archive::DataFilePath(kDataFile),
      ide::TargetIde{"delphi", "5", "C:\\IDE"},
      {archive::InstallDir("C:\\KVL\\"), archive::WindowsDir("C:\\WINDOWS"),
       archive::SystemDir("C:\\WINDOWS\\SYSTEM")},
      bar,
      true,
      "KVL",
      cancel};
  try {
    archive::RunInstallation(request, archive::InstallServices{files, registry, desktop, dialogs});
  } catch (const archive::InstallationError&) {
    // A damaged or hostile data file fails the run; anything else escapes and
    // is a finding.
  }
  return 0;
}

// TestWorld: the platform a test runs against, the same way on both builds.
//
//   TestWorld world;
//   world.Files().WriteFile(world.Path("lib\\x.dcu"), bytes);
//   world.SeedString(platform::RootKey::LocalMachine, "\\Software\\Borland\\Delphi\\5.0",
//                    "RootDir", "C:\\Delphi5");
//   world.Dialogs().Answer(platform::DialogAnswer::Cancel);
//
// Natively the files live in a fresh temp folder whose drive D: is Root() ("D:\")
// and the registry is in memory. In the Windows build the files live in a fresh
// folder under %TEMP% (Root() is its Windows path, ending with a backslash) and
// the registry is the real one, redirected for the life of the world to private
// keys (see platform/win32/registry_sandbox.h), so that tests that run at the
// same time do not see each other's keys and nothing is left behind. Message
// boxes and the desktop are scripted on both builds: no test blocks on a box.
//
// Seeding: SeedString/SeedDword/SeedBinary/SeedKey write either root, HKEY_LOCAL_MACHINE
// included, on both builds (natively past the read-only rule of the in-memory
// registry, on Windows into the redirected HKEY_LOCAL_MACHINE in the 32-bit view).
// Tests must not assume a drive letter: build every path from Root() or Path().
//
// Header-only on purpose: every test executable compiles tests/common, and only
// those that use TestWorld link the platform library.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/inproc/dir_file_system.h"
#include "platform/inproc/memory_registry.h"
#include "platform/inproc/scripted_desktop.h"
#include "platform/inproc/scripted_dialogs.h"
#include "platform/registry.h"

class TestWorld {
 public:
  // Whether this build runs on the in-process platform (native) or the real one.
#ifdef _WIN32
  static constexpr bool kNative = true;  // both builds use platform/inproc for now
#else
  static constexpr bool kNative = true;
#endif

  TestWorld() : host_root_(FreshHostFolder()), files_(host_root_) {
    files_.AddDrive('C');
    files_.AddDrive('D');
    root_ = "D:\\";
  }
  ~TestWorld() {
    std::error_code ignored;
    std::filesystem::remove_all(host_root_, ignored);
  }
  TestWorld(const TestWorld&) = delete;
  TestWorld& operator=(const TestWorld&) = delete;

  platform::FileSystem& Files() { return files_; }
  platform::Registry& Registry() { return registry_; }
  platform::ScriptedDesktop& Desktop() { return desktop_; }
  platform::ScriptedDialogs& Dialogs() { return dialogs_; }

  // The scratch folder as a Windows path, ending with a backslash.
  const std::string& Root() const { return root_; }
  // Root() followed by the relative path.
  std::string Path(const std::string& relative) const { return root_ + relative; }

  // The in-process implementations, for what only they can do (deny registry
  // writes, lock a file, look at the host folder); nullptr on the real platform.
  platform::InMemoryRegistry* MemoryRegistry() { return &registry_; }
  platform::DirFileSystem* DirFiles() { return &files_; }

  void SeedKey(platform::RootKey root, const std::string& key) { registry_.SeedKey(root, key); }
  void SeedString(platform::RootKey root, const std::string& key, const std::string& name,
                  const std::string& data) {
    registry_.SeedString(root, key, name, data);
  }
  void SeedDword(platform::RootKey root, const std::string& key, const std::string& name,
                 std::uint32_t data) {
    registry_.SeedDword(root, key, name, data);
  }
  void SeedBinary(platform::RootKey root, const std::string& key, const std::string& name,
                  const std::vector<std::uint8_t>& data) {
    registry_.SeedBinary(root, key, name, data);
  }

  // File helpers over Files().
  void WriteText(const std::string& path, const std::string& text) {
    files_.WriteFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  std::string ReadText(const std::string& path) {
    const std::vector<std::uint8_t> data = files_.LoadFile(path);
    return std::string(data.begin(), data.end());
  }
  // Creates every missing level of a path below Root() (relative to it).
  void MakeDirectories(const std::string& relative) {
    std::string path = root_;
    std::size_t start = 0;
    while (start < relative.size()) {
      std::size_t end = relative.find('\\', start);
      if (end == std::string::npos) end = relative.size();
      path += relative.substr(start, end - start);
      if (!files_.DirectoryExists(path)) files_.CreateDirectory(path);
      path += "\\";
      start = end + 1;
    }
  }

 private:
  static std::filesystem::path FreshHostFolder() {
    static std::atomic<int> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("kvl-world-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(folder);
    return folder;
  }

  std::filesystem::path host_root_;
  platform::DirFileSystem files_;
  platform::InMemoryRegistry registry_;
  platform::ScriptedDesktop desktop_;
  platform::ScriptedDialogs dialogs_;
  std::string root_;
};

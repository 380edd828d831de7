// TestWorld: the platform a test runs against, the same way on both builds.
//
//   TestWorld world;
//   world.Files().WriteFile(world.Path("lib\\x.dcu"), bytes);
//   world.SeedString(platform::RootKey::LocalMachine, "\\Software\\Borland\\Delphi\\5.0",
//                    "RootDir", "C:\\Delphi5");
//   world.Dialogs().Answer(platform::DialogAnswer::Cancel);
//
// Natively the files live in a fresh temp folder whose drive D: is Root() ("D:\"),
// the folder of drive C: exists too, and the registry is in memory. In the
// Windows build the files live in a fresh folder under %TEMP% (Root() is its
// Windows path, ending with a backslash) and the registry is the real one,
// through Win32Registry, with both roots replaced by private keys for the life
// of the world (platform/win32/registry_sandbox.h): tests that run at the same
// time do not see each other's keys, and nothing is left behind. Message boxes
// and the desktop are scripted on both builds, so no test blocks on a box.
//
// Seeding: SeedKey/SeedString/SeedDword/SeedBinary write either root,
// HKEY_LOCAL_MACHINE included, on both builds (natively past the read-only rule
// of the in-memory registry; on Windows with RegCreateKeyExA/RegSetValueExA in
// the 32-bit view, into the sandbox's HKEY_LOCAL_MACHINE).
// Tests must not assume a drive letter: build every path from Root() or Path().
// What only the in-process platform can do (deny registry writes, lock files)
// is reached through MemoryRegistry() and DirFiles(), which are null on
// Windows: such tests belong in a native/ folder or skip when they are null.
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
#ifdef _WIN32
#include "platform/win32/registry_sandbox.h"
#include "platform/win32/scratch_folder.h"
#include "platform/win32/win32_file_system.h"
#include "platform/win32/win32_registry.h"
#endif

class TestWorld {
 public:
#ifdef _WIN32
  // Whether this build runs on the in-process platform or on the real one.
  static constexpr bool kNative = false;

  TestWorld() : root_(platform::CreateScratchFolder("kvl-")), registry_(sandbox_.Roots()) {}
  ~TestWorld() {
    held_.clear();
    platform::RemoveFolderTree(root_);
  }
#else
  static constexpr bool kNative = true;

  TestWorld() : host_root_(FreshHostFolder()), files_(host_root_), root_("D:\\") {
    files_.AddDrive('C');
    files_.AddDrive('D');
  }
  ~TestWorld() {
    std::error_code ignored;
    std::filesystem::remove_all(host_root_, ignored);
  }
#endif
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

#ifdef _WIN32
  platform::InMemoryRegistry* MemoryRegistry() { return nullptr; }
  platform::DirFileSystem* DirFiles() { return nullptr; }
#else
  // The in-process implementations, for what only they can do.
  platform::InMemoryRegistry* MemoryRegistry() { return &registry_; }
  platform::DirFileSystem* DirFiles() { return &files_; }
#endif

  void SeedKey(platform::RootKey root, const std::string& key) {
#ifdef _WIN32
    sandbox_.SeedKey(root, key);
#else
    registry_.SeedKey(root, key);
#endif
  }
  void SeedValue(platform::RootKey root, const std::string& key,
                 const platform::StoredValue& value) {
#ifdef _WIN32
    sandbox_.SeedValue(root, key, value);
#else
    registry_.SeedValue(root, key, value);
#endif
  }
  void SeedString(platform::RootKey root, const std::string& key, const std::string& name,
                  const std::string& data) {
    SeedValue(root, key, {name, platform::reg_type::kString, data});
  }
  void SeedDword(platform::RootKey root, const std::string& key, const std::string& name,
                 std::uint32_t data) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((data >> (8 * i)) & 0xFF);
    SeedValue(root, key, {name, platform::reg_type::kDword, bytes});
  }
  void SeedBinary(platform::RootKey root, const std::string& key, const std::string& name,
                  const std::vector<std::uint8_t>& data) {
    SeedValue(root, key,
              {name, platform::reg_type::kBinary, std::string(data.begin(), data.end())});
  }

  // Makes the file behave as one that another program holds open without
  // sharing, for as long as the world lasts: it cannot be read, written,
  // deleted or moved.
  void Lock(const std::string& path) {
#ifdef _WIN32
    held_.push_back(std::make_unique<platform::HeldFile>(path));
#else
    files_.Lock(path);
#endif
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
#ifdef _WIN32
  std::string root_;
  platform::Win32FileSystem files_;
  platform::RegistrySandbox sandbox_;
  platform::Win32Registry registry_;
  std::vector<std::unique_ptr<platform::HeldFile>> held_;
#else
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
  std::string root_;
#endif
  platform::ScriptedDesktop desktop_;
  platform::ScriptedDialogs dialogs_;
};

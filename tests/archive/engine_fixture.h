// A small installation set-up for the engine's tests: a world, a data file
// built from (field 2, contents) pairs, the install directory "D:\Components\"
// (or its Windows-build equivalent) made as the wizard makes it, and a progress
// bar that records every position it was set to.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/comp_archive_unit.h"
#include "archive/data_file.h"
#include "archive/record_check.h"
#include "lh5/lh5.h"
#include "tests/common/test_world.h"

namespace engine_test {

inline std::vector<std::uint8_t> Bytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

struct PlainEntry {
  std::string field2;
  std::string contents;
};

inline archive::DataFileEntry MakeEntry(const PlainEntry& plain) {
  return archive::DataFileEntry{plain.field2, lh5::Encode(Bytes(plain.contents))};
}

// A data file whose listing text and blocks are given as they are, for lines
// that BuildDataFile would not write (a bad field 1, a short block).
inline std::vector<std::uint8_t> RawDataFile(const std::string& listing,
                                             const std::vector<std::vector<std::uint8_t>>& blocks) {
  std::vector<std::uint8_t> file = {'K', 'V', 'L', '1', 0};
  const lh5::Bytes stream = lh5::Encode(Bytes(listing));
  const std::uint32_t length = static_cast<std::uint32_t>(stream.size());
  for (int shift = 0; shift < 32; shift += 8)
    file.push_back(static_cast<std::uint8_t>(length >> shift));
  file.insert(file.end(), stream.begin(), stream.end());
  for (const auto& block : blocks) file.insert(file.end(), block.begin(), block.end());
  return file;
}

class RecordingProgress : public archive::ProgressSink {
 public:
  void SetPosition(int position) override {
    positions.push_back(position);
    if (on_set) on_set(position);
  }
  std::vector<int> positions;
  std::function<void(int)> on_set;
};

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() {
    world.MakeDirectories("Components");
    world.MakeDirectories("WINDOWS\\SYSTEM");
    world.MakeDirectories("Delphi5");
  }

  std::string InstallDir() const { return world.Path("Components\\"); }
  std::string WindowsDir() const { return world.Path("WINDOWS"); }
  std::string SystemDir() const { return world.Path("WINDOWS\\SYSTEM"); }
  std::string RootDir() const { return world.Path("Delphi5"); }
  std::string DataFilePath() const { return world.Path("setup.dat"); }
  // The folders a run of Request() may write in, as the recovery of its
  // journal is given them.
  archive::RecordFolders Folders() const {
    return {InstallDir(), WindowsDir(), SystemDir(), {RootDir()}};
  }

  void WriteDataFile(const std::vector<PlainEntry>& plain_entries) {
    std::vector<archive::DataFileEntry> entries;
    for (const PlainEntry& plain : plain_entries) entries.push_back(MakeEntry(plain));
    world.Files().WriteFile(DataFilePath(), archive::BuildDataFile(entries));
  }
  void WriteDataFileBytes(const std::vector<std::uint8_t>& bytes) {
    world.Files().WriteFile(DataFilePath(), bytes);
  }

  archive::InstallRequest Request() {
    return archive::InstallRequest{
        log,
        archive::DataFilePath(DataFilePath()),
        ide::TargetIde{product_key, version_key, RootDir()},
        {archive::InstallDir(InstallDir()), archive::WindowsDir(WindowsDir()),
         archive::SystemDir(SystemDir())},
        progress,
        register_packages,
        "KVL Components 2.0",
        cancel};
  }
  archive::InstallServices Services() {
    return archive::InstallServices{world.Files(), world.Registry(), world.Desktop(),
                                    world.Dialogs()};
  }
  void Run() { archive::RunInstallation(Request(), Services()); }

  // Plays the user who presses Cancel in the pump after the nth installed entry.
  void CancelAfterEntry(int n) {
    world.Desktop().on_process_messages = [this, n] {
      if (static_cast<int>(progress.positions.size()) >= n) cancel.set = true;
    };
  }

  std::string SavedInstLog() { return world.ReadText(InstallDir() + "inst.log"); }
  bool InstLogExists() { return world.Files().FileExists(InstallDir() + "inst.log"); }

  TestWorld world;
  archive::InstallLog log;
  archive::CancelFlag cancel;
  RecordingProgress progress;
  std::string product_key = "delphi";
  std::string version_key = "5";
  bool register_packages = false;
};

// The lines of inst.log as the engine should have written them.
inline std::string CrLfJoined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace engine_test

// kvlpack stage: runs the install engine against a staging folder, so that a
// vendor sees what a data file installs without a Windows machine.
//
//   kvlpack stage DATA DIR --product P --version V [--install-dir D]
//                 [--root-dir R] [--windows-dir W] [--system-dir S]
//                 [--register-packages] [--package-description T] [--cancel-after N]
//                 [--end-after N]
//
// Each drive letter is a subfolder of DIR (D:\Components\ is DIR/D/Components/);
// the registry is DIR/registry.reg in the registry export format, read before
// the run when it exists and written back after it.
#pragma once

#include <filesystem>

#include "archive/record_check.h"
#include "platform/file_system.h"
#include "platform/inproc/dir_file_system.h"
#include "platform/inproc/memory_registry.h"
#include "platform/registry.h"

namespace kvlpack {

// A staging folder's registry.reg: read when it exists (a ToolError names the
// file and the line of a malformed one), written back in the export format.
void LoadStagingRegistry(const std::filesystem::path& registry_file,
                         platform::InMemoryRegistry& registry);
void SaveStagingRegistry(const platform::InMemoryRegistry& registry,
                         const std::filesystem::path& registry_file);

// A run of stage that was ended from outside left its journal in the install
// directory: its changes are put back, saying so on the error stream. False
// when there was no such run.
bool PutBackInterruptedRun(const archive::RecordFolders& folders, platform::FileSystem& files,
                           platform::Registry& registry);

// Every single-letter folder of the staging folder is a drive.
void AddStagingDrives(platform::DirFileSystem& files, const std::filesystem::path& staging_dir);

// Exit status: 0 when the run returned (complete, cancelled or stopped at an
// unparseable line), 1 after the installation error or when a cancel's
// rollback could not undo everything (what stayed is printed), 2 for a usage
// error.
int RunStage(int argc, char** argv);

}  // namespace kvlpack

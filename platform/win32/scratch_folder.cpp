/*
 * Gives tests a folder of their own, removes it again, and can block a file to provoke sharing
 * errors. CreateScratchFolder reports failure by throwing, while RemoveFolderTree ignores what it
 * cannot delete. HeldFile keeps its handle for as long as the object lives.
 */
#include "platform/win32/scratch_folder.h"

#include "platform/file_system.h"
#include "platform/win32/system_message.h"
#include "platform/win32/unique_handle.h"
#include "platform/win32/windows_api.h"

namespace platform {

std::string CreateScratchFolder(const std::string& prefix) {
  char temp[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathA(sizeof temp, temp);
  // GetTempPathA returns the size it needs when the buffer is too small, so a length above
  // MAX_PATH means that temp holds no path.
  if (length == 0 || length > MAX_PATH) throw FileError("Cannot find the temp folder");
  std::string base(temp, length);
  if (base.back() != '\\') base += '\\';
  const std::string stem = base + prefix + std::to_string(GetCurrentProcessId()) + "-";
  DWORD error = ERROR_SUCCESS;
  // A name already taken leads to another try with a higher number; any other error ends the loop
  // at once.
  for (DWORD attempt = 0; attempt < 1000; ++attempt) {
    const std::string folder = stem + std::to_string(GetTickCount() + attempt);
    if (CreateDirectoryA(folder.c_str(), nullptr)) return folder + "\\";
    error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS) break;
  }
  throw FileError("Cannot create a folder in \"" + base + "\": " + SystemMessage(error));
}

void RemoveFolderTree(const std::string& folder) {
  std::string base = folder;
  if (!base.empty() && base.back() != '\\') base += '\\';
  WIN32_FIND_DATAA entry;
  UniqueFindHandle search(FindFirstFileA((base + "*").c_str(), &entry));
  if (search.IsOpen()) {
    do {
      const std::string name = entry.cFileName;
      if (name == "." || name == "..") continue;
      const std::string path = base + name;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveFolderTree(path);
      } else {
        // DeleteFileA refuses a read-only file, so the attribute is cleared first.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
      }
    } while (FindNextFileA(search.Get(), &entry));
    search.Close();  // before the folder goes
  }
  SetFileAttributesA(base.c_str(), FILE_ATTRIBUTE_NORMAL);
  RemoveDirectoryA(base.c_str());
}

HeldFile::HeldFile(const std::string& path)
    : handle_(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr)) {
  if (handle_ == INVALID_HANDLE_VALUE)
    throw FileError("Cannot hold \"" + path + "\" open: " + SystemMessage(GetLastError()));
}

HeldFile::~HeldFile() { CloseHandle(handle_); }

}  // namespace platform

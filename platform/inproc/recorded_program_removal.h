// Program removal for the native tests: notes what the program arranged and,
// when the test says the program has ended, carries it out on the in-process
// file system.
#pragma once

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/program_removal.h"

namespace platform {

class RecordedProgramRemoval : public ProgramRemoval {
 public:
  struct Request {
    std::string program_path;
    std::string directory;
  };

  RemovalArranged RemoveAfterExit(const std::string& program_path,
                                  const std::string& directory) override {
    requests.push_back({program_path, directory});
    return answer;
  }

  // What the arrangement does once the program has ended: deletes each file,
  // then each directory that is empty.
  void ProgramEnded(FileSystem& files) const {
    for (const Request& request : requests) {
      files.DeleteFile(request.program_path);
      if (!request.directory.empty()) files.RemoveDirectory(request.directory);
    }
  }

  RemovalArranged answer = RemovalArranged::AfterExit;
  std::vector<Request> requests;
};

}  // namespace platform

// An output file of kvlpack, written beside its destination under a fresh
// name and renamed over the destination only when it is complete: a failed
// command leaves the destination as it was, and nothing placed beforehand at
// a name the tool writes (a symbolic link, say) is followed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kvlpack {

class OutputFile {
 public:
  // Creates the temporary file exclusively ("<destination>.kvlpack-tmp-<random>"
  // in the destination's folder); throws ToolError naming the destination.
  explicit OutputFile(std::string destination);
  // Removes the temporary file unless Commit() succeeded.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Write(const std::uint8_t* data, std::size_t size);
  // Closes the file and renames it over the destination.
  void Commit();

  const std::string& temporary_path() const { return temporary_; }

 private:
  void Close();
  std::string destination_;
  std::string temporary_;
  int descriptor_ = -1;
  bool committed_ = false;
};

// Creates a folder under a fresh name "<base>.kvlpack-tmp-<random>"
// exclusively and returns its path; throws ToolError naming `base`.
std::string CreateUniqueFolder(const std::string& base);

}  // namespace kvlpack

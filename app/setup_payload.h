// The installer run from a single setup program (archive/setup_file.h).
//
// At start-up the program reads its own file once into memory, through the
// handle it opened on the very file that runs (platform/program_file.h), and
// checks it before it uses anything of it: a file that carries a signature
// must pass the system's trust check, run on that handle before anything is
// read, and the payload's digests must hold. A sound payload then stands in
// for the installer's folder: the file system and environment that
// the windows get answer for the settings file, the files the settings name
// and the program itself from memory, and pass everything else to the real
// ones. Nothing is written to disk, so nothing can be swapped between the
// check and the use. A program without a payload gets the real services, and
// behaves exactly as a program in a folder always has.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_services.h"
#include "archive/program_role.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/program_file.h"

namespace app {

// The folder that a payload stands for: file paths (ASCII letter case
// ignored) and their bytes, and the settings file's path.
class PayloadFolder {
 public:
  // Reads the program file at `program_path` and its payload: through
  // `program_file` when there is one (the running program's own, opened at
  // start-up), else by its path. A file that cannot be read by its path or is
  // no program reads as Plain, as does one without a payload.
  static PayloadFolder Read(platform::FileSystem& files, const std::string& program_path,
                            platform::ProgramFile* program_file = nullptr);

  enum class Kind {
    Plain,
    Payload,
    Damaged,  // a payload that fails its digests or does not read
    Refused,  // the program's own file is not the one that runs, cannot be
              // read through its handle, or carries a signature that does not hold
  };
  Kind kind() const { return kind_; }
  bool Stops() const { return kind_ == Kind::Damaged || kind_ == Kind::Refused; }
  // Damaged, Refused: the message that says which file, what is wrong, and
  // what to do.
  const std::string& message() const { return message_; }
  // Damaged: which part and what is wrong.
  const std::string& damage() const { return damage_; }
  // What the diagnostic log says of the program's file: why it was refused,
  // and the trust check's verdict when the file carries a signature.
  const std::vector<std::string>& log_lines() const { return log_lines_; }
  // The part the program plays, from the mark in its own image.
  archive::ProgramRole role() const { return role_; }

  // The bytes of the file at the path, or nullptr when the payload has none.
  const std::vector<std::uint8_t>* File(const std::string& path) const;
  bool IsSettings(const std::string& path) const;
  const std::string& SettingsText() const { return settings_text_; }

 private:
  void Refuse(std::string message, std::string log_line);
  static std::vector<std::uint8_t> ReadProgram(platform::FileSystem& files,
                                               const std::string& program_path,
                                               platform::ProgramFile* program_file);
  void Take(const std::vector<std::uint8_t>& bytes, const std::string& program_path);

  Kind kind_ = Kind::Plain;
  std::string message_;
  std::string damage_;
  std::vector<std::string> log_lines_;
  archive::ProgramRole role_ = archive::ProgramRole::Installer;
  std::string settings_path_;  // letter case folded
  std::string settings_text_;
  std::map<std::string, std::vector<std::uint8_t>> files_;  // by folded path
};

// The real file system with the payload's folder laid over it: reads of the
// payload's files are answered from memory, everything else (writes and
// appends among them) passes through.
class PayloadFileSystem : public platform::ForwardingFileSystem {
 public:
  PayloadFileSystem(platform::FileSystem& real, const PayloadFolder& folder)
      : ForwardingFileSystem(real), folder_(folder) {}
  std::vector<std::uint8_t> LoadFile(const std::string& path) override;
  std::unique_ptr<platform::FileReader> OpenRead(const std::string& path) override;
  bool FileExists(const std::string& path) override;
  std::optional<platform::FileStatus> StatFile(const std::string& path) override;

 private:
  const PayloadFolder& folder_;
};

// The real environment, with the settings file read from the payload.
class PayloadEnvironment : public platform::Environment {
 public:
  PayloadEnvironment(platform::Environment& real, const PayloadFolder& folder)
      : real_(real), folder_(folder) {}
  std::string ProgramPath() override { return real_.ProgramPath(); }
  std::string WindowsDirectory() override { return real_.WindowsDirectory(); }
  std::string SystemDirectory() override { return real_.SystemDirectory(); }
  std::string ProfileString(const std::string& ini_path, const std::string& section,
                            const std::string& key) override;
  std::string TempDirectory() override { return real_.TempDirectory(); }
  std::string CurrentDirectory() override { return real_.CurrentDirectory(); }
  std::string PublicDocumentsDirectory() override { return real_.PublicDocumentsDirectory(); }
  std::string DocumentsDirectory() override { return real_.DocumentsDirectory(); }
  std::string ProgramFilesDirectory() override { return real_.ProgramFilesDirectory(); }
  platform::LocalTime Now() override { return real_.Now(); }

 private:
  platform::Environment& real_;
  const PayloadFolder& folder_;
};

// The services a run uses: the real ones, or for a program with a payload the
// ones that read from it. Keeps what it lays over them alive.
class SetupServices {
 public:
  explicit SetupServices(const AppServices& real);
  const PayloadFolder& folder() const { return folder_; }
  const AppServices& services() const { return *services_; }

 private:
  PayloadFolder folder_;
  std::unique_ptr<PayloadFileSystem> files_;
  std::unique_ptr<PayloadEnvironment> environment_;
  std::unique_ptr<AppServices> services_;
};

}  // namespace app

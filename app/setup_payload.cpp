/*
 * Lets a setup program that carries its files inside itself run as though they lay beside it.
 * PayloadFolder::Read checks the running file, loads it and has Take split it into members held in
 * memory under lowercased paths. PayloadFileSystem and PayloadEnvironment answer for those paths
 * first and pass other requests to the real services. SetupServices ties this together: it puts
 * the two in place only when a payload was found, and otherwise hands on the real services,
 * leaving a damaged or refused program to be recognised by the folder's kind.
 */
#include "app/setup_payload.h"

#include <stdexcept>

#include "app/settings.h"
#include "archive/pe_file.h"
#include "archive/setup_file.h"
#include "platform/file_streams.h"
#include "platform/profile_text.h"
#include "platform/windows_path.h"

namespace app {
namespace {

std::string DamagedMessage(const std::string& program_path) {
  return "The setup program \"" + program_path +
         "\" is damaged, so nothing was installed. Download it again, or ask its vendor for a "
         "new copy.";
}

std::string NotTheRunningFileMessage(const std::string& program_path) {
  return "The setup program \"" + program_path +
         "\" cannot be read as the program that is running, so nothing was installed. It may "
         "have been moved or replaced after it started: start it again, and leave it where it is "
         "until the installation has finished.";
}

std::string BrokenSignatureMessage(const std::string& program_path) {
  return "The setup program \"" + program_path +
         "\" carries a digital signature that does not hold: the file was changed after it was "
         "signed, so nothing was installed. Download it again, or ask its vendor for a new copy.";
}

// The most a program file may be to be read into memory whole.
constexpr std::uint64_t kMostProgramBytes = 0x7FFFFFFF;

bool CarriesCertificateTable(const std::vector<std::uint8_t>& bytes) {
  const auto layout = archive::ReadPeLayout(bytes.data(), bytes.size());
  // Either field being set counts, so a half-filled table still leads to the signature verdict.
  // Bytes without a readable PE layout count as unsigned.
  return layout && (layout->certificate_offset != 0 || layout->certificate_size != 0);
}

// The program part as the uninstaller copy: marked so that it only
// uninstalls. A program without the mark's resource stays as it is.
std::vector<std::uint8_t> UninstallerCopy(std::vector<std::uint8_t> program) {
  try {
    archive::MarkAsUninstaller(program);
  } catch (const std::invalid_argument&) {
  }
  return program;
}

}  // namespace

void PayloadFolder::Refuse(std::string message, std::string log_line) {
  kind_ = Kind::Refused;
  message_ = std::move(message);
  log_lines_.push_back(std::move(log_line));
}

std::vector<std::uint8_t> PayloadFolder::ReadProgram(platform::FileSystem& files,
                                                     const std::string& program_path,
                                                     platform::ProgramFile* program_file) {
  // With an open program file the bytes come from that file and not from the path, which may name
  // another file by now. Both ways report failure as platform::FileError, which Read turns into
  // its result.
  if (program_file == nullptr) return files.LoadFile(program_path);
  const std::uint64_t size = program_file->Size();
  if (size > kMostProgramBytes)
    throw platform::FileError("it is larger than the program can read (2 GiB)");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  program_file->Read(0, bytes.data(), bytes.size());
  return bytes;
}

PayloadFolder PayloadFolder::Read(platform::FileSystem& files, const std::string& program_path,
                                  platform::ProgramFile* program_file) {
  PayloadFolder folder;
  platform::SignatureCheck signature;
  if (program_file != nullptr) {
    const std::string failure = program_file->Failure();
    if (!failure.empty()) {
      folder.Refuse(NotTheRunningFileMessage(program_path),
                    "The setup program cannot be read as the program that runs: " + failure);
      return folder;
    }
    // The trust check runs on the open file before anything of it is read.
    signature = program_file->CheckSignature();
  }
  std::vector<std::uint8_t> bytes;
  try {
    bytes = ReadProgram(files, program_path, program_file);
  } catch (const platform::FileError& error) {
    // Without an open program file an unreadable program is no refusal: the folder stays without a
    // payload and the real services are used.
    if (program_file == nullptr) return folder;
    folder.Refuse(NotTheRunningFileMessage(program_path),
                  std::string("The setup program cannot be read: ") + error.what());
    return folder;
  }
  // Whether a signature matters is known only once the bytes are read, though the check itself has
  // already run. An unsigned program passes whatever the verdict says.
  const bool signed_file = CarriesCertificateTable(bytes);
  if (signed_file && program_file != nullptr)
    folder.log_lines_.push_back("Signature: " + signature.detail);
  folder.Take(bytes, program_path);
  // Damage is reported ahead of a broken signature, so a file with both gets the message about
  // damage.
  if (folder.kind_ == Kind::Damaged) return folder;
  // A certificate table that the trust check finds no signature in is as
  // broken as a signature that does not match.
  if (signed_file && program_file != nullptr &&
      signature.verdict != platform::SignatureVerdict::Holds) {
    // Starting from a new folder drops the members and settings that Take has just stored, so
    // nothing from the refused file can be served. The earlier log line goes too; the refusal
    // repeats its detail.
    folder = PayloadFolder();
    folder.Refuse(BrokenSignatureMessage(program_path),
                  "The setup program's signature does not hold: " + signature.detail);
  }
  return folder;
}

void PayloadFolder::Take(const std::vector<std::uint8_t>& bytes, const std::string& program_path) {
  // The role is set before the contents are judged, so it is known for plain and damaged programs
  // as well.
  role_ = archive::ReadProgramRole(bytes);
  const archive::SetupContents contents = archive::ReadSetupFile(bytes);
  switch (contents.kind) {
    case archive::SetupContents::Kind::Plain:
      return;
    case archive::SetupContents::Kind::Damaged:
      kind_ = Kind::Damaged;
      damage_ = contents.damage;
      message_ = DamagedMessage(program_path);
      log_lines_.push_back("The setup program is damaged: " + damage_);
      return;
    case archive::SetupContents::Kind::Payload:
      break;
  }
  kind_ = Kind::Payload;
  settings_path_ = platform::LowerAscii(SettingsFilePath(program_path));
  const std::string directory = ProgramDirectory(program_path);
  // Reading the program's own path gives this copy without the payload, so that CopyUninstaller,
  // working through PayloadFileSystem, does not put the whole setup into the install directory. It
  // is stored before the loop because a program member there must replace it, wherever it stands
  // in the order.
  files_[platform::LowerAscii(program_path)] =
      UninstallerCopy(archive::ProgramWithoutPayload(bytes, contents));
  for (const archive::PayloadMember& member : contents.members) {
    // Offset and size count from the start of the whole program file, and the range must lie
    // within it.
    const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(member.offset);
    std::vector<std::uint8_t> data(begin, begin + static_cast<std::ptrdiff_t>(member.size));
    const std::string name = platform::LowerAscii(member.name);
    // The name is already lowercased here, so the member constants must be lowercase to match.
    if (name == archive::kSetupSettingsMember) {
      settings_text_.assign(data.begin(), data.end());
    } else if (name == archive::kSetupProgramMember) {
      files_[platform::LowerAscii(program_path)] = std::move(data);
    } else {
      // The key is the joined text, not a canonical path, so a lookup must join directory and name
      // in the same way. For a program in "C:\" the text has two backslashes after the colon.
      files_[platform::LowerAscii(SettingPath(directory, member.name))] = std::move(data);
    }
  }
}

const std::vector<std::uint8_t>* PayloadFolder::File(const std::string& path) const {
  const auto found = files_.find(platform::LowerAscii(path));
  return found == files_.end() ? nullptr : &found->second;
}

bool PayloadFolder::IsSettings(const std::string& path) const {
  // Holds for any payload, even one without a settings member; a real .ini file beside the program
  // is then not consulted.
  return kind_ == Kind::Payload && platform::LowerAscii(path) == settings_path_;
}

std::vector<std::uint8_t> PayloadFileSystem::LoadFile(const std::string& path) {
  if (const auto* bytes = folder_.File(path)) return *bytes;
  if (folder_.IsSettings(path))
    return std::vector<std::uint8_t>(folder_.SettingsText().begin(), folder_.SettingsText().end());
  return inner().LoadFile(path);
}

std::unique_ptr<platform::FileReader> PayloadFileSystem::OpenRead(const std::string& path) {
  if (const auto* bytes = folder_.File(path)) {
    return std::make_unique<platform::MemoryFileReader>(bytes->data(), bytes->size());
  }
  // The settings are held as text and not among the files, so the reader gets a vector made for
  // it.
  if (folder_.IsSettings(path)) return std::make_unique<platform::MemoryFileReader>(LoadFile(path));
  return inner().OpenRead(path);
}

bool PayloadFileSystem::FileExists(const std::string& path) {
  return folder_.File(path) != nullptr || folder_.IsSettings(path) || inner().FileExists(path);
}

std::optional<platform::FileStatus> PayloadFileSystem::StatFile(const std::string& path) {
  const auto* bytes = folder_.File(path);
  if (bytes == nullptr) return inner().StatFile(path);
  platform::FileStatus status;
  // The name keeps the caller's letter case, since the stored keys are lowercased.
  status.name = path.substr(platform::NameStart(path));
  status.size = bytes->size();
  return status;
}

std::string PayloadEnvironment::ProfileString(const std::string& ini_path,
                                              const std::string& section, const std::string& key) {
  if (folder_.IsSettings(ini_path))
    return platform::FindProfileValue(folder_.SettingsText(), section, key);
  return real_.ProfileString(ini_path, section, key);
}

SetupServices::SetupServices(const AppServices& real)
    : folder_(PayloadFolder::Read(real.files, real.environment.ProgramPath(), real.program_file)) {
  // Plain, damaged and refused programs all get the real services unchanged.
  if (folder_.kind() != PayloadFolder::Kind::Payload) {
    services_ = std::make_unique<AppServices>(real);
    return;
  }
  // Both replacements must exist before the AppServices below is put together, because it is built
  // from what these pointers hold.
  files_ = std::make_unique<PayloadFileSystem>(real.files, folder_);
  environment_ = std::make_unique<PayloadEnvironment>(real.environment, folder_);
  services_ = std::make_unique<AppServices>(
      AppServices{*files_, real.registry, real.desktop, real.dialogs, *environment_,
                  real.program_removal, real.run_locks, real.program_file});
}

}  // namespace app

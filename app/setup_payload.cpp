#include "app/setup_payload.h"

#include "app/settings.h"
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

}  // namespace

PayloadFolder PayloadFolder::Read(platform::FileSystem& files, const std::string& program_path) {
  PayloadFolder folder;
  std::vector<std::uint8_t> bytes;
  try {
    bytes = files.LoadFile(program_path);
  } catch (const platform::FileError&) {
    return folder;
  }
  const archive::SetupContents contents = archive::ReadSetupFile(bytes);
  switch (contents.kind) {
    case archive::SetupContents::Kind::Plain:
      return folder;
    case archive::SetupContents::Kind::Damaged:
      folder.kind_ = Kind::Damaged;
      folder.damage_ = contents.damage;
      folder.message_ = DamagedMessage(program_path);
      return folder;
    case archive::SetupContents::Kind::Payload:
      break;
  }
  folder.kind_ = Kind::Payload;
  folder.settings_path_ = platform::LowerAscii(SettingsFilePath(program_path));
  const std::string directory = ProgramDirectory(program_path);
  folder.files_[platform::LowerAscii(program_path)] =
      archive::ProgramWithoutPayload(bytes, contents);
  for (const archive::PayloadMember& member : contents.members) {
    const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(member.offset);
    std::vector<std::uint8_t> data(begin, begin + static_cast<std::ptrdiff_t>(member.size));
    const std::string name = platform::LowerAscii(member.name);
    if (name == archive::kSetupSettingsMember) {
      folder.settings_text_.assign(data.begin(), data.end());
    } else if (name == archive::kSetupProgramMember) {
      folder.files_[platform::LowerAscii(program_path)] = std::move(data);
    } else {
      folder.files_[platform::LowerAscii(SettingPath(directory, member.name))] = std::move(data);
    }
  }
  return folder;
}

const std::vector<std::uint8_t>* PayloadFolder::File(const std::string& path) const {
  const auto found = files_.find(platform::LowerAscii(path));
  return found == files_.end() ? nullptr : &found->second;
}

bool PayloadFolder::IsSettings(const std::string& path) const {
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
    : folder_(PayloadFolder::Read(real.files, real.environment.ProgramPath())) {
  if (folder_.kind() != PayloadFolder::Kind::Payload) {
    services_ = std::make_unique<AppServices>(real);
    return;
  }
  files_ = std::make_unique<PayloadFileSystem>(real.files, folder_);
  environment_ = std::make_unique<PayloadEnvironment>(real.environment, folder_);
  services_ = std::make_unique<AppServices>(AppServices{
      *files_, real.registry, real.desktop, real.dialogs, *environment_, real.program_removal});
}

}  // namespace app

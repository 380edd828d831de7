#include "tools/kvlpack/setup_program.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "archive/pe_file.h"
#include "archive/program_role.h"
#include "archive/setup_file.h"
#include "archive/version_info.h"
#include "tools/kvlpack/output_file.h"
#include "tools/kvlpack/sign_command.h"

namespace kvlpack {
namespace {

namespace fs = std::filesystem;

// The most a signed program or setup read back may be: what the installer
// holds in memory.
constexpr std::size_t kMostSetupBytes = 0x7FFFFFFF;

// A folder of the tool's own beside the output, removed on every way out.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& beside) : path_(CreateUniqueFolder(beside)) {}
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  std::string File(const std::string& name) const { return (fs::path(path_) / name).string(); }

 private:
  std::string path_;
};

// What a signing command must leave: a certificate table at the end of the
// file, which the header's entry points to. A command that wrote its result
// elsewhere ("-out {file}.signed") leaves the file as it was, unsigned.
bool CarriesCertificateTable(const Bytes& file) {
  const auto layout = archive::ReadPeLayout(file.data(), file.size());
  return layout && layout->certificate_offset != 0 && layout->certificate_size != 0 &&
         std::uint64_t{layout->certificate_offset} + layout->certificate_size == file.size();
}

[[noreturn]] void ThrowUnsigned(const std::string& what) {
  throw ToolError("--sign-command: the command left " + what +
                  " without a signature (no certificate table): it must sign {file} in place, "
                  "not write the signed file elsewhere");
}

// The program copy that the installation leaves as the uninstaller, marked as
// one before it is signed, so that the signature covers the mark: the signed
// copy cannot be made to install anything.
Bytes SignedProgram(const ScratchFolder& scratch, const SetupProgram& setup, Bytes program) {
  try {
    archive::MarkAsUninstaller(program);
  } catch (const std::invalid_argument& error) {
    throw ToolError(setup.program_path + ": " + error.what() +
                    " (a program of an older build cannot make an uninstaller that only "
                    "uninstalls)");
  }
  const std::string path = scratch.File(archive::kSetupProgramMember);
  WriteFileAtomically(path, program);
  RunSignCommand(setup.sign_command, path);
  Bytes signed_program = ReadFileUpTo(path, kMostSetupBytes);
  if (!archive::ReadPeLayout(signed_program.data(), signed_program.size()) ||
      archive::ReadSetupFile(signed_program).kind != archive::SetupContents::Kind::Plain)
    throw ToolError("--sign-command: the signed program does not read as a sound program");
  if (!CarriesCertificateTable(signed_program)) ThrowUnsigned("the program copy");
  return signed_program;
}

}  // namespace

void FillVersionResource(Bytes& program, const SetupProgram& setup, const std::string& file_name) {
  auto info = archive::ReadVersionInfo(program);
  if (!info) throw ToolError(setup.program_path + ": has no version resource that reads");
  info->strings["ProductName"] = setup.title;
  info->strings["FileDescription"] = setup.title + " Setup";
  info->strings["OriginalFilename"] = file_name;
  info->strings.erase("CompanyName");
  info->strings.erase("ProductVersion");
  info->strings.erase("LegalCopyright");
  if (!setup.publisher.empty()) info->strings["CompanyName"] = setup.publisher;
  if (!setup.copyright.empty()) info->strings["LegalCopyright"] = setup.copyright;
  // The file is the product's setup: its file version is the product's,
  // not the installer's own build number.
  if (!setup.version.empty()) {
    info->strings["ProductVersion"] = setup.version;
    info->strings["FileVersion"] = setup.version;
    if (const auto numbers = archive::ParseVersionNumbers(setup.version)) {
      for (std::size_t i = 0; i < 4; ++i) {
        info->product_version[i] = i < numbers->size() ? (*numbers)[i] : 0;
        info->file_version[i] = info->product_version[i];
      }
    }
  }
  try {
    archive::WriteVersionInfo(program, *info);
  } catch (const std::invalid_argument& error) {
    throw ToolError(setup.program_path +
                    ": the version resource cannot be written: " + error.what());
  }
}

std::size_t WriteSetupProgram(const std::string& out_path, const SetupProgram& setup) {
  const std::string file_name = fs::path(out_path).filename().string();
  Bytes program = setup.program;
  FillVersionResource(program, setup, file_name);

  ScratchFolder scratch(out_path);
  Bytes signed_program;
  std::vector<archive::PayloadSource> members;
  for (const NamedFile& file : setup.files)
    members.push_back({file.name, file.bytes.data(), file.bytes.size()});
  if (!setup.sign_command.empty()) {
    signed_program = SignedProgram(scratch, setup, program);
    members.push_back({archive::kSetupProgramMember, signed_program.data(), signed_program.size()});
  }

  const std::string assembled = scratch.File(file_name);
  {
    OutputFile out(assembled);
    try {
      archive::WriteSetupFile(program, members, [&](const std::uint8_t* data, std::size_t size) {
        out.Write(data, size);
      });
    } catch (const std::invalid_argument& error) {
      throw ToolError(setup.program_path + ": " + error.what());
    }
    out.Commit();
  }
  if (!setup.sign_command.empty()) RunSignCommand(setup.sign_command, assembled);

  const Bytes written = ReadFileUpTo(assembled, kMostSetupBytes);
  const archive::SetupContents contents = archive::ReadSetupFile(written);
  if (contents.kind != archive::SetupContents::Kind::Payload)
    throw ToolError(out_path + ": the finished setup does not read back as sound" +
                    (contents.damage.empty() ? std::string() : ": " + contents.damage));
  // A sound setup's certificate table lies behind its trailer, so a table
  // there covers the payload.
  if (!setup.sign_command.empty() && !CarriesCertificateTable(written))
    ThrowUnsigned("the finished setup");
  std::error_code error;
  if (fs::exists(out_path, error)) throw ToolError(out_path + ": exists; it is left as it is");
  fs::rename(assembled, out_path, error);
  if (error) throw ToolError(out_path + ": cannot put the setup in place: " + error.message());
  return written.size();
}

}  // namespace kvlpack

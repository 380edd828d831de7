// Reads arbitrary bytes as a setup program, the way the installer reads its
// own file at start-up. Half the inputs (by the first byte) first get the
// digests their trailer states put right, as someone who edits a setup and
// recomputes them would: the reader then goes past the digests into the
// payload's list. No read may leave the buffer (AddressSanitizer watches), no
// number may wrap (UndefinedBehaviorSanitizer checks the narrowing), and what
// the reader reports must lie within the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "archive/pe_file.h"
#include "archive/program_role.h"
#include "archive/setup_file.h"
#include "archive/sha256.h"

namespace {

void Require(bool holds) {
  if (!holds) std::abort();
}

// Puts the digests right for what the trailer at the end (before a
// certificate table and a signing tool's zeros) states, where that lies
// within the file.
void RecomputeDigests(std::vector<std::uint8_t>& file) {
  const auto layout = archive::ReadPeLayout(file.data(), file.size());
  if (!layout) return;
  std::uint64_t end = file.size();
  if (layout->certificate_offset != 0 &&
      std::uint64_t{layout->certificate_offset} + layout->certificate_size == file.size())
    end = layout->certificate_offset;
  for (int zeros = 0; zeros < 7 && end > layout->image_end && file[end - 1] == 0; ++zeros) --end;
  if (end < layout->image_end + archive::kSetupTrailerSize) return;
  std::uint8_t* trailer = &file[end - archive::kSetupTrailerSize];
  const std::uint64_t offset = archive::ReadLe64(trailer + 16);
  const std::uint64_t size = archive::ReadLe64(trailer + 24);
  const std::uint64_t trailer_start = end - archive::kSetupTrailerSize;
  const archive::Sha256Digest program = archive::SetupProgramDigest(file.data(), *layout);
  std::memcpy(trailer + 32, program.data(), program.size());
  if (offset > trailer_start || size > trailer_start - offset) return;
  const archive::Sha256Digest payload = archive::Sha256Of(
      file.data() + static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
  std::memcpy(trailer + 64, payload.data(), payload.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::vector<std::uint8_t> file(data + 1, data + size);
  if (data[0] & 1) RecomputeDigests(file);
  // The role mark, read and written as the installer and kvlpack do: a mark
  // written reads back.
  archive::ReadProgramRole(file);
  std::vector<std::uint8_t> marked = file;
  try {
    archive::MarkAsUninstaller(marked);
    Require(archive::ReadProgramRole(marked) == archive::ProgramRole::Uninstaller);
    Require(marked.size() == file.size());
  } catch (const std::invalid_argument&) {
    Require(marked == file);
  }
  const archive::SetupContents contents = archive::ReadSetupFile(file);
  if (contents.kind != archive::SetupContents::Kind::Payload) {
    Require(contents.members.empty());
    return 0;
  }
  Require(contents.program_size <= file.size());
  for (const archive::PayloadMember& member : contents.members) {
    Require(member.offset >= contents.program_size && member.offset <= file.size());
    Require(member.size <= file.size() - member.offset);
    Require(archive::FindPayloadMember(contents, member.name) != nullptr);
  }
  Require(archive::ProgramWithoutPayload(file, contents).size() == contents.program_size);
  return 0;
}

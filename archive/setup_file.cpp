/*
 * Appends a payload of named members to a PE program and reads such a file back. Writing streams
 * the program, then the payload while its hash and length accumulate, and last a trailer that
 * records both, so the whole payload is never gathered in memory. Reading goes the other way: it
 * locates the trailer from the end, checks its fields against the image end, compares both digests
 * and only then parses the member list. Members come back as offsets into the file buffer, so that
 * buffer is needed to get at their bytes. Both directions share the magics, the padding rule and
 * the program digest, which have to change together.
 */
#include "archive/setup_file.h"

#include <cstring>
#include <optional>
#include <stdexcept>

#include "archive/pe_file.h"
#include "archive/sha256.h"
#include "platform/windows_path.h"

namespace archive {
namespace {

constexpr char kPayloadMagic[] = "KVLPAYL1";
constexpr char kTrailerMagic[] = "KVLSETUP";
constexpr char kTrailerEnd[] = "KVLTRAIL";
// The arrays above hold nine chars each; a size of 8 leaves the terminating NUL out of what is
// written and compared.
constexpr std::size_t kMagicSize = 8;
constexpr std::uint32_t kFormat = 1;
constexpr std::size_t kAlignment = 8;

// Zero bytes needed to bring `end` up to a multiple of 8. For 13 that is (8 - 5) % 8 = 3; for 16
// the outer remainder turns 8 into 0.
std::size_t Padding(std::size_t end) { return (kAlignment - end % kAlignment) % kAlignment; }

Sha256Digest ProgramDigest(const std::uint8_t* data, std::size_t size, const PeLayout& layout) {
  Sha256 hash;
  const std::uint8_t zeros[8] = {};
  std::size_t at = 0;
  // Hashes the bytes up to a field, then zeros in its place, so the digest keeps its length and
  // positions. Fields must be given in ascending order, since `offset - at` is unsigned, and may
  // be at most 8 bytes long, the size of `zeros`.
  const auto skip = [&](std::size_t offset, std::size_t length) {
    hash.Update(data + at, offset - at);
    hash.Update(zeros, length);
    at = offset + length;
  };
  skip(layout.checksum_offset, 4);
  skip(layout.certificate_entry_offset, 8);
  hash.Update(data + at, size - at);
  return hash.Finish();
}

void Append(std::vector<std::uint8_t>& out, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out.insert(out.end(), bytes, bytes + size);
}

// Lowest byte first: 0x0102 with size 4 gives 02 01 00 00. Bytes of `value` beyond `size` are
// dropped, and `size` may not exceed 8, the width of the shifted value.
void AppendLe(std::vector<std::uint8_t>& out, std::uint64_t value, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(value >> 8 * i));
}

SetupContents Damaged(std::string damage) {
  SetupContents contents;
  contents.kind = SetupContents::Kind::Damaged;
  contents.damage = std::move(damage);
  return contents;
}

// The members listed in payload[0, size); nullopt when the list is malformed.
// `at` never passes `size`, and each length the list states is compared with
// what is left (size - at) in 64 bits before `at` moves past it: no sum of a
// stated length can wrap, whatever the width of size_t.
std::optional<std::vector<PayloadMember>> ParseMembers(const std::uint8_t* file, std::size_t offset,
                                                       std::size_t size) {
  const std::uint8_t* payload = file + offset;
  if (size < kMagicSize + 4 || std::memcmp(payload, kPayloadMagic, kMagicSize) != 0)
    return std::nullopt;
  // The count is only a claim of the file, so nothing is reserved from it. Each member takes at
  // least 12 bytes (two length fields), so an excessive count ends in nullopt once the bytes run
  // out.
  const std::uint32_t count = ReadLe32(payload + kMagicSize);
  std::size_t at = kMagicSize + 4;
  std::vector<PayloadMember> members;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (size - at < 4) return std::nullopt;
    const std::uint32_t name_size = ReadLe32(payload + at);
    at += 4;
    if (std::uint64_t{size - at} < name_size) return std::nullopt;
    PayloadMember member;
    member.name.assign(reinterpret_cast<const char*>(payload + at), name_size);
    at += name_size;
    if (size - at < 8) return std::nullopt;
    const std::uint64_t member_size = ReadLe64(payload + at);
    at += 8;
    if (std::uint64_t{size - at} < member_size) return std::nullopt;
    // Counted from the start of the file, not of the payload, as callers index the file buffer.
    member.offset = offset + at;
    member.size = static_cast<std::size_t>(member_size);
    at += member.size;
    members.push_back(std::move(member));
  }
  // Bytes left over after the last member make the list malformed too.
  if (at != size) return std::nullopt;
  return members;
}

}  // namespace

Sha256Digest SetupProgramDigest(const std::uint8_t* file, const PeLayout& layout) {
  return ProgramDigest(file, layout.image_end, layout);
}

void WriteSetupFile(const std::vector<std::uint8_t>& program,
                    const std::vector<PayloadSource>& members, const SetupSink& out) {
  const auto layout = ReadPeLayout(program.data(), program.size());
  if (!layout) throw std::invalid_argument("the program is not a Windows program");
  // The reader expects the payload exactly at the image's end, so nothing may already stand there.
  if (layout->image_end != program.size() || layout->certificate_offset != 0)
    throw std::invalid_argument(
        "the program carries data behind its image (a signature or a payload)");

  std::vector<std::uint8_t> head;
  Append(head, kPayloadMagic, kMagicSize);
  AppendLe(head, members.size(), 4);
  Sha256 payload_hash;
  std::uint64_t payload_size = 0;
  // Everything that belongs to the payload goes through here, which keeps the digest and the size
  // in step with the bytes sent. The program and the trailer go to `out` directly and count
  // towards neither.
  const auto emit = [&](const std::uint8_t* data, std::size_t size) {
    payload_hash.Update(data, size);
    payload_size += size;
    out(data, size);
  };
  out(program.data(), program.size());
  for (const PayloadSource& member : members) {
    AppendLe(head, member.name.size(), 4);
    Append(head, member.name.data(), member.name.size());
    AppendLe(head, member.size, 8);
    emit(head.data(), head.size());
    head.clear();
    emit(member.data, member.size);
  }
  // With no members, the magic and the count are still waiting in `head` and go out here;
  // otherwise it is already empty.
  emit(head.data(), head.size());

  // The padding leads the trailer's buffer, so it is in neither the payload's size nor its digest.
  std::vector<std::uint8_t> trailer(Padding(program.size() + payload_size), 0);
  Append(trailer, kTrailerMagic, kMagicSize);
  AppendLe(trailer, kFormat, 4);
  AppendLe(trailer, 0, 4);
  AppendLe(trailer, program.size(), 8);
  AppendLe(trailer, payload_size, 8);
  const Sha256Digest program_digest = ProgramDigest(program.data(), program.size(), *layout);
  const Sha256Digest payload_digest = payload_hash.Finish();
  Append(trailer, program_digest.data(), program_digest.size());
  Append(trailer, payload_digest.data(), payload_digest.size());
  Append(trailer, kTrailerEnd, kMagicSize);
  out(trailer.data(), trailer.size());
}

SetupContents ReadSetupFile(const std::vector<std::uint8_t>& file) {
  const auto layout = ReadPeLayout(file.data(), file.size());
  if (!layout) return {};
  // Where the file's own bytes end: before the signature, when there is one.
  // The entry's offset plus size is summed in 64 bits: in 32 bits an entry
  // could wrap round to the file's size and place the end past the buffer.
  std::size_t end = file.size();
  if (layout->certificate_offset != 0 || layout->certificate_size != 0) {
    // Once this holds, the signature's start lies between the image's end and the file's end, so
    // `end` can index the buffer.
    if (layout->certificate_offset < layout->image_end ||
        std::uint64_t{layout->certificate_offset} + layout->certificate_size != file.size())
      return Damaged("the program's header places its signature where it is not");
    end = layout->certificate_offset;
  }
  // A signing tool pads the file with zeros to a multiple of 8 before its
  // table; a trailer ends in letters.
  const std::size_t unpadded = end;
  while (end > layout->image_end && unpadded - end < kAlignment - 1 && file[end - 1] == 0) --end;
  // Nothing but padding behind the image: a plain program, signed or not.
  if (end <= layout->image_end) return {};
  // The length test comes first because the two comparisons after it index back from `end`.
  if (end - layout->image_end < kSetupTrailerSize ||
      std::memcmp(&file[end - kMagicSize], kTrailerEnd, kMagicSize) != 0 ||
      std::memcmp(&file[end - kSetupTrailerSize], kTrailerMagic, kMagicSize) != 0)
    return Damaged("data follows the program, but its trailer is missing or damaged");
  const std::uint8_t* trailer = &file[end - kSetupTrailerSize];
  if (ReadLe32(trailer + 8) != kFormat || ReadLe32(trailer + 12) != 0)
    return Damaged("the trailer is of a format this program does not know");
  // The trailer's two fields are compared in 64 bits with what lies between
  // the image's end and the trailer, and narrowed only once they fit there.
  const std::uint64_t stated_offset = ReadLe64(trailer + 16);
  const std::uint64_t stated_size = ReadLe64(trailer + 24);
  const std::size_t trailer_start = end - kSetupTrailerSize;
  const std::uint64_t room = trailer_start - layout->image_end;
  // `stated_size > room` is tested before the subtraction, which would otherwise wrap. Example: an
  // image of 1000 bytes and a payload of 21 end at 1021, the trailer starts at 1024, room is 24,
  // and 24 - 21 equals Padding(1021) = 3.
  if (stated_offset != layout->image_end || stated_size > room ||
      room - stated_size != Padding(static_cast<std::size_t>(stated_offset + stated_size)))
    return Damaged("the trailer does not fit the program and its payload");
  const std::size_t offset = layout->image_end;
  const auto size = static_cast<std::size_t>(stated_size);
  // No digest covers the padding, so its bytes are checked here.
  for (std::size_t i = offset + size; i < trailer_start; ++i) {
    if (file[i] != 0) return Damaged("the trailer does not fit the program and its payload");
  }

  const Sha256Digest program_digest = ProgramDigest(file.data(), layout->image_end, *layout);
  if (std::memcmp(program_digest.data(), trailer + 32, program_digest.size()) != 0)
    return Damaged("the program part does not match its SHA-256 digest");
  const Sha256Digest payload_digest = Sha256Of(file.data() + offset, size);
  if (std::memcmp(payload_digest.data(), trailer + 64, payload_digest.size()) != 0)
    return Damaged("the payload does not match its SHA-256 digest");
  auto members = ParseMembers(file.data(), offset, size);
  if (!members) return Damaged("the payload's list of files is malformed");

  SetupContents contents;
  contents.kind = SetupContents::Kind::Payload;
  contents.program_size = layout->image_end;
  contents.members = std::move(*members);
  return contents;
}

// The first match wins when names differ only in case. The pointer leads into `contents.members`
// and lasts only as long as that vector is left unchanged.
const PayloadMember* FindPayloadMember(const SetupContents& contents, const std::string& name) {
  for (const PayloadMember& member : contents.members) {
    if (platform::LowerAscii(member.name) == platform::LowerAscii(name)) return &member;
  }
  return nullptr;
}

// `contents` must come from reading this same `file`. Only the Payload kind sets `program_size`;
// for the others it is 0 and the copy is empty.
std::vector<std::uint8_t> ProgramWithoutPayload(const std::vector<std::uint8_t>& file,
                                                const SetupContents& contents) {
  std::vector<std::uint8_t> program(file.begin(), file.begin() + contents.program_size);
  if (const auto layout = ReadPeLayout(program.data(), program.size()))
    std::memset(&program[layout->certificate_entry_offset], 0, 8);
  return program;
}

}  // namespace archive

#include "tests/common/lha_write.h"

#include <stdexcept>

namespace kvl_test {
namespace {

// A fixed time stamp keeps archives reproducible: 2001-02-03 04:05:06, as an
// MS-DOS date and time (level 0) and as Unix seconds (level 2).
constexpr std::uint32_t kDosTime =
    (21u << 25) | (2u << 21) | (3u << 16) | (4u << 11) | (5u << 5) | (6u >> 1);
constexpr std::uint32_t kUnixTime = 981173106u;

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

void Set16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Method, sizes and time: the fields every header level starts with (after
// its first two bytes).
void PutCommonFields(std::vector<std::uint8_t>& out, std::size_t bits_size,
                     std::size_t original_size, std::uint32_t time) {
  for (char c : std::string("-lh5-")) out.push_back(static_cast<std::uint8_t>(c));
  Put32(out, static_cast<std::uint32_t>(bits_size));
  Put32(out, static_cast<std::uint32_t>(original_size));
  Put32(out, time);
}

std::vector<std::uint8_t> Level0Header(std::size_t bits_size, std::size_t original_size,
                                       std::uint16_t crc, const std::string& name) {
  if (name.size() > 200) throw std::invalid_argument("level 0 name too long");
  std::vector<std::uint8_t> h = {0, 0};  // header size and checksum, set below
  PutCommonFields(h, bits_size, original_size, kDosTime);
  h.push_back(0x20);  // MS-DOS attribute: archive
  h.push_back(0);     // header level
  h.push_back(static_cast<std::uint8_t>(name.size()));
  for (char c : name) h.push_back(static_cast<std::uint8_t>(c));
  Put16(h, crc);
  // The size byte counts the header less its first two bytes; the checksum
  // is the byte sum of those same bytes.
  h[0] = static_cast<std::uint8_t>(h.size() - 2);
  std::uint8_t sum = 0;
  for (std::size_t i = 2; i < h.size(); ++i) sum = static_cast<std::uint8_t>(sum + h[i]);
  h[1] = sum;
  return h;
}

std::vector<std::uint8_t> Level2Header(std::size_t bits_size, std::size_t original_size,
                                       std::uint16_t crc, const std::string& name) {
  std::vector<std::uint8_t> h = {0, 0};  // total header size, set below
  PutCommonFields(h, bits_size, original_size, kUnixTime);
  h.push_back(0x20);  // reserved
  h.push_back(2);     // header level
  Put16(h, crc);
  h.push_back('U');  // operating system
  // Extended headers, each preceded by its size (which counts the type byte,
  // the data and the next size field): the common header with the header's
  // own CRC-16, then the file name; a size of 0 ends them.
  Put16(h, 5);
  h.push_back(0x00);
  const std::size_t header_crc_at = h.size();
  Put16(h, 0);
  Put16(h, static_cast<std::uint32_t>(3 + name.size()));
  h.push_back(0x01);
  for (char c : name) h.push_back(static_cast<std::uint8_t>(c));
  Put16(h, 0);
  Set16(h, 0, static_cast<std::uint32_t>(h.size()));
  Set16(h, header_crc_at, LhaCrc16(h.data(), h.size()));
  return h;
}

}  // namespace

std::uint16_t LhaCrc16(const std::uint8_t* data, std::size_t size) {
  std::uint16_t crc = 0;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int b = 0; b < 8; ++b)
      crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

std::vector<std::uint8_t> WrapLh5Member(const std::uint8_t* bits, std::size_t bits_size,
                                        const std::uint8_t* original, std::size_t original_size,
                                        const std::string& name, LhaHeaderLevel level) {
  const std::uint16_t crc = LhaCrc16(original, original_size);
  std::vector<std::uint8_t> archive = level == LhaHeaderLevel::kLevel0
                                          ? Level0Header(bits_size, original_size, crc, name)
                                          : Level2Header(bits_size, original_size, crc, name);
  archive.insert(archive.end(), bits, bits + bits_size);
  archive.push_back(0);  // end of archive
  return archive;
}

std::vector<std::uint8_t> WrapLh5Stream(const std::vector<std::uint8_t>& stream,
                                        const std::vector<std::uint8_t>& original,
                                        const std::string& name, LhaHeaderLevel level) {
  if (stream.size() < 4) throw std::invalid_argument("LH5 stream shorter than its size field");
  return WrapLh5Member(stream.data() + 4, stream.size() - 4, original.data(), original.size(), name,
                       level);
}

}  // namespace kvl_test

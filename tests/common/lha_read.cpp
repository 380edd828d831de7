/*
 * Turns the bytes of an LHA archive into a list of members, and a member into a size-prefixed
 * stream. ReadLhaArchive moves one offset from header to header; the level byte selects how name,
 * CRC-16 and data start are found. Archive bytes are fetched through Reader, whose bounds check
 * turns a false size or offset into an exception instead of a read past the end.
 */
#include "tests/common/lha_read.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace kvl_test {
namespace {

// Bounds-checked little-endian access to one archive.
class Reader {
 public:
  // Keeps a reference, not a copy, so the vector must outlive the Reader.
  explicit Reader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

  void Need(std::size_t pos, std::size_t n) const {
    // Testing pos first keeps the subtraction from wrapping, and pos + n is never formed, so a
    // huge n cannot overflow. With 10 bytes, pos 8 and n 3, 3 > 2 throws.
    if (pos > bytes_.size() || n > bytes_.size() - pos) {
      throw std::runtime_error("LHA header cut short at offset " + std::to_string(pos));
    }
  }
  std::uint8_t U8(std::size_t pos) const {
    Need(pos, 1);
    return bytes_[pos];
  }
  std::uint16_t U16(std::size_t pos) const {
    Need(pos, 2);
    return static_cast<std::uint16_t>(bytes_[pos] | bytes_[pos + 1] << 8);
  }
  std::uint32_t U32(std::size_t pos) const {
    return static_cast<std::uint32_t>(U16(pos)) | static_cast<std::uint32_t>(U16(pos + 2)) << 16;
  }
  std::string Text(std::size_t pos, std::size_t n) const {
    Need(pos, n);
    return std::string(bytes_.begin() + static_cast<std::ptrdiff_t>(pos),
                       bytes_.begin() + static_cast<std::ptrdiff_t>(pos + n));
  }
  std::vector<std::uint8_t> Slice(std::size_t pos, std::size_t n) const {
    Need(pos, n);
    return std::vector<std::uint8_t>(bytes_.begin() + static_cast<std::ptrdiff_t>(pos),
                                     bytes_.begin() + static_cast<std::ptrdiff_t>(pos + n));
  }
  std::size_t size() const { return bytes_.size(); }

 private:
  const std::vector<std::uint8_t>& bytes_;
};

constexpr std::uint8_t kFileNameHeader = 0x01;

// Walks a chain of extended headers starting at pos, whose first size is
// first_size. Each header is: type (1 byte), data, size of the next (2 bytes),
// its size counting all three. Returns the total size; takes a file name.
std::size_t WalkExtendedHeaders(const Reader& r, std::size_t pos, std::uint16_t first_size,
                                LhaMember& member) {
  std::size_t total = 0;
  for (std::uint16_t size = first_size; size != 0;) {
    // Type byte and next-size field already take 3 bytes; a smaller size would make size - 3u
    // below wrap around.
    if (size < 3)
      throw std::runtime_error("LHA extended header of " + std::to_string(size) + " bytes");
    r.Need(pos, size);
    if (r.U8(pos) == kFileNameHeader) member.name = r.Text(pos + 1, size - 3u);
    total += size;
    pos += size;
    // pos is now past this header, so its last two bytes, just behind pos, give the next size.
    // Sizes 5, 8, 0 make a total of 13.
    size = r.U16(pos - 2);
  }
  return total;
}

}  // namespace

std::vector<LhaMember> ReadLhaArchive(const std::vector<std::uint8_t>& archive) {
  const Reader r(archive);
  std::vector<LhaMember> members;
  std::size_t pos = 0;
  // Running out of bytes exactly after a member also ends the loop, so the end byte is optional
  // and an empty archive gives an empty list.
  while (pos < r.size() && r.U8(pos) != 0) {  // a zero byte ends the archive
    LhaMember m;
    m.method = r.Text(pos + 2, 5);
    std::uint32_t packed_size = r.U32(pos + 7);
    m.original_size = r.U32(pos + 11);
    m.header_level = r.U8(pos + 20);
    std::size_t data_pos = 0;
    switch (m.header_level) {
      case 0:
      case 1: {
        // The size byte leaves out itself and the checksum byte. A level 0 header ending after the
        // CRC of "a.txt" is 22 + 5 + 2 = 29 bytes long and stores 27.
        const std::size_t header_size = r.U8(pos) + 2u;
        const std::size_t name_length = r.U8(pos + 21);
        m.name = r.Text(pos + 22, name_length);
        m.crc16 = r.U16(pos + 22 + name_length);
        data_pos = pos + header_size;
        if (m.header_level == 1) {
          // The packed size of level 1 counts the extended headers too.
          const std::size_t extended = WalkExtendedHeaders(r, data_pos, r.U16(data_pos - 2), m);
          // Must precede the unsigned subtraction, which would wrap. A packed size of 100 with 13
          // bytes of extended headers leaves 87 bytes of data.
          if (extended > packed_size) throw std::runtime_error("LHA level-1 sizes disagree");
          data_pos += extended;
          packed_size -= static_cast<std::uint32_t>(extended);
        }
        break;
      }
      case 2: {
        // This size covers the extended headers as well, so the walk is made only for the name and
        // its total is dropped.
        const std::size_t header_size = r.U16(pos);
        m.crc16 = r.U16(pos + 21);
        WalkExtendedHeaders(r, pos + 26, r.U16(pos + 24), m);
        data_pos = pos + header_size;
        break;
      }
      default:
        throw std::runtime_error("LHA header level " + std::to_string(m.header_level) +
                                 " is not understood");
    }
    m.packed = r.Slice(data_pos, packed_size);
    pos = data_pos + packed_size;
    members.push_back(std::move(m));
  }
  return members;
}

std::vector<std::uint8_t> ToLh5Stream(const LhaMember& member) {
  std::vector<std::uint8_t> stream;
  stream.reserve(4 + member.packed.size());
  for (int shift = 0; shift < 32; shift += 8) {
    stream.push_back(static_cast<std::uint8_t>(member.original_size >> shift));
  }
  stream.insert(stream.end(), member.packed.begin(), member.packed.end());
  return stream;
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                       &std::fclose);
  if (!file) throw std::runtime_error("cannot open " + path);
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[65536];
  std::size_t n;
  // fread returns 0 both at the end and on an error; ferror afterwards tells them apart. An empty
  // file gives an empty vector.
  while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  if (std::ferror(file.get())) throw std::runtime_error("cannot read " + path);
  return bytes;
}

}  // namespace kvl_test

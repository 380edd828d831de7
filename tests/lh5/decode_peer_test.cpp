// The LH5 decoder on streams made by a real LHA archiver (jlha-utils, method
// -lh5-, header levels 0 to 2): each member's bits must decode to exactly its
// original size and CRC-16, as recorded in its archive header and here.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lh5/lh5.h"
#include "tests/common/lha_read.h"
#include "tests/common/lha_write.h"

namespace {

struct PeerVector {
  const char* file;  // under tests/data/lha
  int header_level;
  std::uint32_t length;
  std::uint16_t crc16;
};

// The lengths and CRCs are those the archiver's own listing shows.
const PeerVector kPeerVectors[] = {
    {"text-l0.lzh", 0, 35149, 0x7065},  // an English licence text
    {"text-l1.lzh", 1, 35149, 0x7065},    {"text-l2.lzh", 2, 35149, 0x7065},
    {"object-l1.lzh", 1, 505320, 0x316f},  // an x86-64 object file, 11 blocks
    {"runs-l2.lzh", 2, 100240, 0x9381},    // long runs: matches of 256 at position 0
    {"letters-l2.lzh", 2, 50000, 0x7d74},  // random letters: mostly literals
    {"spaces-l1.lzh", 1, 111, 0xee71},     // starts with spaces
    {"tiny-l0.lzh", 0, 24, 0xd8b2},
};

kvl_test::LhaMember LoadMember(const std::string& file) {
  const auto archive = kvl_test::ReadFileBytes(std::string(KVL_TEST_DATA_DIR) + "/lha/" + file);
  auto members = kvl_test::ReadLhaArchive(archive);
  if (members.size() != 1) throw std::runtime_error(file + ": expected one member");
  return members.front();
}

TEST(Lh5DecodePeer, ArchiverStreamsDecodeToTheirLengthAndCrc) {
  for (const PeerVector& v : kPeerVectors) {
    SCOPED_TRACE(v.file);
    const kvl_test::LhaMember member = LoadMember(v.file);
    ASSERT_EQ(member.method, "-lh5-");
    EXPECT_EQ(member.header_level, v.header_level);
    ASSERT_EQ(member.original_size, v.length);
    ASSERT_EQ(member.crc16, v.crc16);

    const lh5::Bytes out = lh5::Decode(kvl_test::ToLh5Stream(member));
    EXPECT_EQ(out.size(), v.length);
    EXPECT_EQ(kvl_test::LhaCrc16(out.data(), out.size()), v.crc16);
  }
}

TEST(Lh5DecodePeer, BytesAfterTheBitDataNeverChangeTheOutput) {
  for (const char* file : {"text-l0.lzh", "tiny-l0.lzh", "runs-l2.lzh"}) {
    SCOPED_TRACE(file);
    const lh5::Bytes stream = kvl_test::ToLh5Stream(LoadMember(file));
    const lh5::Bytes plain = lh5::Decode(stream);
    for (std::uint8_t fill : {0x00, 0x5a, 0xff}) {
      lh5::Bytes longer = stream;
      longer.insert(longer.end(), 300, fill);
      EXPECT_EQ(lh5::Decode(longer), plain);
    }
  }
}

TEST(Lh5DecodePeer, CutStreamsFailAndKeepACorrectPrefix) {
  for (const char* file : {"text-l2.lzh", "object-l1.lzh", "tiny-l0.lzh"}) {
    SCOPED_TRACE(file);
    const lh5::Bytes stream = kvl_test::ToLh5Stream(LoadMember(file));
    const lh5::Bytes full = lh5::Decode(stream);
    std::vector<std::size_t> cuts = {4, 5, 6, 10, stream.size() / 2, stream.size() - 1};
    for (std::size_t cut : cuts) {
      if (cut >= stream.size()) continue;
      SCOPED_TRACE(cut);
      lh5::Bytes out;
      EXPECT_THROW(lh5::Decode(stream.data(), cut, out), lh5::DecodeError);
      ASSERT_LE(out.size(), full.size());
      EXPECT_TRUE(std::equal(out.begin(), out.end(), full.begin()));
    }
  }
}

TEST(Lh5DecodePeer, DecodesAppendToWhatTheOutputHolds) {
  const lh5::Bytes a = kvl_test::ToLh5Stream(LoadMember("spaces-l1.lzh"));
  const lh5::Bytes b = kvl_test::ToLh5Stream(LoadMember("text-l0.lzh"));
  lh5::Bytes out;
  lh5::Decode(a.data(), a.size(), out);
  lh5::Decode(b.data(), b.size(), out);
  lh5::Decode(a.data(), a.size(), out);
  lh5::Bytes expected = lh5::Decode(a);
  const lh5::Bytes text = lh5::Decode(b);
  expected.insert(expected.end(), text.begin(), text.end());
  const lh5::Bytes again = lh5::Decode(a);
  expected.insert(expected.end(), again.begin(), again.end());
  EXPECT_EQ(out, expected);
}

}  // namespace

// The streaming decoder against the whole-buffer one: for every stream, read
// in pieces of any size, it hands on exactly the bytes Decode produces (the
// original data where there is one), and on a fault the same error after the
// same prefix. The cases reach past the streaming buffers (window slides,
// input refills) and through the short-period runs that the per-symbol path
// copies in bulk.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "lh5/lh5.h"
#include "tests/common/lha_read.h"
#include "tests/lh5/encode_samples.h"

namespace {

using lh5::Bytes;
namespace samples = encode_samples;

// Yields a stream in reads of at most `piece` bytes.
class PieceSource : public lh5::ByteSource {
 public:
  PieceSource(const Bytes& stream, std::size_t piece) : stream_(stream), piece_(piece) {}
  std::size_t Read(std::uint8_t* buffer, std::size_t capacity) override {
    const std::size_t n = std::min({capacity, piece_, stream_.size() - at_});
    std::copy(stream_.begin() + static_cast<std::ptrdiff_t>(at_),
              stream_.begin() + static_cast<std::ptrdiff_t>(at_ + n), buffer);
    at_ += n;
    return n;
  }

 private:
  const Bytes& stream_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

class CollectingSink : public lh5::ByteSink {
 public:
  void Write(const std::uint8_t* data, std::size_t size) override {
    EXPECT_GT(size, 0u) << "no empty pieces";
    bytes.insert(bytes.end(), data, data + size);
  }
  Bytes bytes;
};

struct Outcome {
  Bytes bytes;
  std::string error;  // empty: decoded whole
};

Outcome DecodeWhole(const Bytes& stream) {
  Outcome outcome;
  try {
    lh5::Decode(stream.data(), stream.size(), outcome.bytes);
  } catch (const lh5::DecodeError& error) {
    outcome.error = error.what();
  }
  return outcome;
}

Outcome DecodeInPieces(const Bytes& stream, std::size_t piece) {
  PieceSource source(stream, piece);
  CollectingSink sink;
  Outcome outcome;
  try {
    lh5::DecodeStream(source, sink);
  } catch (const lh5::DecodeError& error) {
    outcome.error = error.what();
  }
  outcome.bytes = std::move(sink.bytes);
  return outcome;
}

// Bytes repeating with the given period, long enough for many full matches.
Bytes Periodic(std::size_t period, std::size_t size) {
  Bytes out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>('a' + i % period);
  return out;
}

struct Case {
  std::string name;
  Bytes stream;
  Bytes original;  // empty when only the whole decode tells what is right
};

std::vector<Case> EncodedCases() {
  std::vector<Case> cases;
  const auto add = [&](std::string name, Bytes data) {
    Bytes stream = lh5::Encode(data);
    cases.push_back({std::move(name), std::move(stream), std::move(data)});
  };
  add("text", samples::Text(700000, 41));
  add("binary", samples::Binary(400000, 42));
  add("random", samples::Random(300000, 43));
  add("one byte 1 MiB", Bytes(std::size_t{1} << 20, 'x'));
  for (std::size_t period = 2; period <= 9; ++period) {
    add("period " + std::to_string(period), Periodic(period, 300000 + period));
  }
  add("one byte", Bytes{0x41});
  return cases;
}

std::vector<Case> PeerCases() {
  std::vector<Case> cases;
  for (const char* file : {"text-l0.lzh", "object-l1.lzh", "runs-l2.lzh", "spaces-l1.lzh"}) {
    const auto archive = kvl_test::ReadFileBytes(std::string(KVL_TEST_DATA_DIR) + "/lha/" + file);
    const auto members = kvl_test::ReadLhaArchive(archive);
    if (members.size() != 1) throw std::runtime_error(std::string(file) + ": one member expected");
    cases.push_back({file, kvl_test::ToLh5Stream(members.front()), {}});
  }
  return cases;
}

const std::size_t kPieces[] = {1, 3, 4, 4096, std::size_t{1} << 24};

TEST(Lh5DecodeStream, GivesWhatTheWholeDecodeGivesInReadsOfAnySize) {
  std::vector<Case> cases = EncodedCases();
  for (Case& peer : PeerCases()) cases.push_back(std::move(peer));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome whole = DecodeWhole(c.stream);
    ASSERT_EQ(whole.error, "");
    if (!c.original.empty()) {
      ASSERT_EQ(whole.bytes, c.original);
    }
    for (std::size_t piece : kPieces) {
      SCOPED_TRACE("reads of " + std::to_string(piece));
      const Outcome streamed = DecodeInPieces(c.stream, piece);
      EXPECT_EQ(streamed.error, "");
      EXPECT_TRUE(streamed.bytes == whole.bytes)
          << streamed.bytes.size() << " bytes against " << whole.bytes.size();
    }
  }
}

TEST(Lh5DecodeStream, FaultsGiveTheSameErrorAfterTheSamePrefix) {
  const Bytes text = lh5::Encode(samples::Text(300000, 44));
  const Bytes runs = lh5::Encode(Periodic(3, 400000));
  struct Cut {
    const char* name;
    Bytes stream;
  };
  std::vector<Cut> cuts;
  for (std::size_t keep : {std::size_t{0}, std::size_t{3}, std::size_t{5}, std::size_t{40},
                           text.size() / 2, text.size() - 3}) {
    cuts.push_back({"text cut", Bytes(text.begin(), text.begin() + static_cast<long>(keep))});
  }
  cuts.push_back({"runs cut", Bytes(runs.begin(), runs.end() - 4)});
  Bytes bad_table = text;
  for (std::size_t i = text.size() / 2; i < text.size() / 2 + 64; ++i) bad_table[i] = 0xff;
  cuts.push_back({"damaged in the middle", bad_table});
  Bytes forged = text;
  forged[3] = 0x10;  // a decoded size far past what the bits hold
  cuts.push_back({"forged size", forged});
  Bytes negative = text;
  negative[3] = 0x80;  // a size below 0 decodes nothing
  cuts.push_back({"negative size", negative});

  for (const Cut& cut : cuts) {
    SCOPED_TRACE(std::string(cut.name) + ", " + std::to_string(cut.stream.size()) + " bytes");
    const Outcome whole = DecodeWhole(cut.stream);
    for (std::size_t piece : kPieces) {
      SCOPED_TRACE("reads of " + std::to_string(piece));
      const Outcome streamed = DecodeInPieces(cut.stream, piece);
      EXPECT_EQ(streamed.error, whole.error);
      EXPECT_TRUE(streamed.bytes == whole.bytes)
          << streamed.bytes.size() << " bytes against " << whole.bytes.size();
    }
  }
}

// The sink's failure ends the decode and reaches the caller as it is.
TEST(Lh5DecodeStream, ASinkFailurePassesThrough) {
  struct FullDisk : lh5::ByteSink {
    void Write(const std::uint8_t*, std::size_t) override { throw std::runtime_error("disk full"); }
  } sink;
  const Bytes stream = lh5::Encode(samples::Text(300000, 45));
  PieceSource source(stream, 4096);
  try {
    lh5::DecodeStream(source, sink);
    ADD_FAILURE() << "no exception";
  } catch (const lh5::DecodeError&) {
    ADD_FAILURE() << "a decode error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "disk full");
  }
}

}  // namespace

// Match finder of the -lh5- encoder: hash chains of 4-byte strings over the
// 8192-byte window, and the newest position of each 3-byte string for the
// shortest matches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lh5 {
namespace detail {

constexpr int kWindowSize = 8192;
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 256;

struct MatchCandidate {
  std::uint16_t length;    // kMinMatch to kMaxMatch
  std::uint16_t distance;  // 1 to kWindowSize: the match copies from this many bytes back
};

// Finds earlier occurrences of the bytes at a position. Positions are fed in
// increasing order, each once, through Find or Skip. A match never reaches
// back before data[0] nor further than the window, so a stream needs no preset
// dictionary.
class MatchFinder {
 public:
  // max_chain bounds the candidates tried per position; a match of nice_length
  // or more ends the search at once.
  MatchFinder(const std::uint8_t* data, std::size_t size, int max_chain, int nice_length);

  // The most matches that one Find reports.
  int MaxMatchesPerFind() const { return max_chain_ + 1; }

  // Stores at out the matches at pos that are each longer and further back
  // than the one before (so each is the nearest of its length), none longer
  // than max_length, and records pos. Returns the number stored, at most
  // MaxMatchesPerFind().
  int Find(std::size_t pos, std::size_t max_length, MatchCandidate* out);

  // Records pos without searching.
  void Skip(std::size_t pos) { Insert(pos); }

 private:
  static constexpr int kHash3Bits = 14;
  static constexpr int kHash4Bits = 15;

  static std::uint32_t Hash3(std::uint32_t bytes) {
    return ((bytes & 0xFFFFFF) * 2654435761u) >> (32 - kHash3Bits);
  }
  static std::uint32_t Hash4(std::uint32_t bytes) {
    return (bytes * 2654435761u) >> (32 - kHash4Bits);
  }
  void Insert(std::size_t pos);

  const std::uint8_t* data_;
  std::size_t size_;
  int max_chain_;
  int nice_length_;
  std::vector<std::int32_t> head3_;  // newest position of each 3-byte hash, -1 if none
  std::vector<std::int32_t> head4_;  // newest position of each 4-byte hash, -1 if none
  std::vector<std::int32_t> prev_;   // per window slot: the older position of the same 4-byte hash
};

}  // namespace detail
}  // namespace lh5

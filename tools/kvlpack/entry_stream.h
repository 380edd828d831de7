// Decoding an entry block of a data file held in memory a piece at a time, so
// that checking or writing out an entry holds a few hundred kilobytes of it,
// not all of its decoded size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace kvlpack {

using PieceSink = std::function<void(const std::uint8_t* data, std::size_t size)>;

// Decodes block[0, size) and gives `sink` the decoded bytes in order; returns
// how many there were. Throws lh5::DecodeError; the pieces given before the
// fault stay given.
std::size_t DecodeInPieces(const std::uint8_t* block, std::size_t size, const PieceSink& sink);

}  // namespace kvlpack

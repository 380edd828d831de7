// Inputs for the encoder's tests: kinds of data that exercise its parse, its
// codes and its block borders differently. All are deterministic.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "lh5/lh5.h"

namespace encode_samples {

using lh5::Bytes;

// Every effort of the encoder, with the name a test reports it by.
struct NamedEffort {
  const char* name;
  lh5::Effort effort;
};
inline constexpr NamedEffort kEfforts[] = {{"default", lh5::Effort::kDefault},
                                           {"best", lh5::Effort::kBest}};
inline void PrintTo(const NamedEffort& effort, std::ostream* os) { *os << effort.name; }

inline Bytes Random(std::size_t size, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(size);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng() >> 24);
  return out;
}

// Words of a small vocabulary, the frequent ones far more often, with
// punctuation and line breaks: compresses like prose.
inline Bytes Text(std::size_t size, std::uint32_t seed) {
  static const char* const kWords[] = {
      "the",     "of",      "and",        "to",         "a",          "in",         "software",
      "license", "is",      "that",       "for",        "you",        "with",       "or",
      "this",    "as",      "program",    "be",         "by",         "any",        "copy",
      "work",    "under",   "terms",      "may",        "not",        "source",     "code",
      "modify",  "rights",  "conditions", "without",    "warranty",   "distribute", "public",
      "general", "version", "free",       "foundation", "permission", "notice",     "library"};
  constexpr int kCount = sizeof(kWords) / sizeof(kWords[0]);
  std::mt19937 rng(seed);
  std::string text;
  std::size_t line = 0;
  while (text.size() < size) {
    // Squaring a uniform draw favours the first words of the list.
    const double u = (rng() & 0xFFFF) / 65536.0;
    const std::string word = kWords[static_cast<int>(u * u * kCount)];
    text += word;
    line += word.size() + 1;
    const unsigned r = rng() % 23;
    text += r == 0 ? ", " : r == 1 ? ". " : " ";
    if (line > 70) {
      text += "\n";
      line = 0;
    }
  }
  text.resize(size);
  return Bytes(text.begin(), text.end());
}

// Like an executable: tables of growing little-endian numbers, zero padding,
// copies of earlier stretches with a few bytes changed, and some noise.
inline Bytes Binary(std::size_t size, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out;
  std::uint32_t counter = rng();
  while (out.size() < size) {
    switch (rng() % 4) {
      case 0:
        for (int i = 0; i < 64; ++i) {
          counter += rng() % 16;
          for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(counter >> (8 * k)));
        }
        break;
      case 1:
        out.insert(out.end(), rng() % 300, 0);
        break;
      case 2:
        if (out.size() > 1000) {
          const std::size_t back = 1 + rng() % std::min<std::size_t>(out.size() - 1, 20000);
          const std::size_t from = out.size() - back;
          const std::size_t len = 8 + rng() % 400;
          for (std::size_t i = 0; i < len; ++i) {
            const std::uint8_t b = out[from + i];  // may overlap what it appends
            out.push_back(rng() % 50 == 0 ? static_cast<std::uint8_t>(rng()) : b);
          }
        }
        break;
      default:
        for (int i = 0, n = static_cast<int>(rng() % 200); i < n; ++i) {
          out.push_back(static_cast<std::uint8_t>(rng()));
        }
    }
  }
  out.resize(size);
  return out;
}

// Byte k (k = 0, 1, ...) occurs about Fibonacci(k + 1) times, in shuffled
// order: an optimal code for it is far deeper than 16 bits.
inline Bytes Fibonacci(int symbols, std::uint32_t seed) {
  Bytes out;
  std::uint64_t a = 1, b = 1;
  for (int k = 0; k < symbols; ++k) {
    out.insert(out.end(), a, static_cast<std::uint8_t>(k));
    const std::uint64_t next = a + b;
    a = b;
    b = next;
  }
  std::mt19937 rng(seed);
  std::shuffle(out.begin(), out.end(), rng);
  return out;
}

}  // namespace encode_samples

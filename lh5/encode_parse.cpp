/*
 * Turns a stretch of input into tokens in two ways, both fed by one table of matches. FindMatches
 * fills the table; LazyParse needs nothing else and can give a first set of tokens, while
 * OptimalParse also needs prices, which CostsOf derives from a planned block. Table indices and
 * model ends count from the start of the stretch, so the data pointer given to a parse must point
 * there too.
 */
#include "lh5/encode_parse.h"

#include <algorithm>
#include <limits>

namespace lh5 {
namespace detail {

void FindMatches(MatchFinder& finder, std::size_t begin, std::size_t end, int nice_length,
                 int max_per_position, MatchTable& table) {
  // One entry more than there are positions, so that first[i + 1] also exists for the last
  // position.
  table.first.resize(end - begin + 1);
  const std::size_t room = static_cast<std::size_t>(finder.MaxMatchesPerFind());
  if (table.list.size() < room) table.list.resize(room);
  std::size_t used = 0;
  std::size_t covered_until = begin;
  for (std::size_t pos = begin; pos < end; ++pos) {
    table.first[pos - begin] = static_cast<std::uint32_t>(used);
    if (pos < covered_until) {
      // Covered positions still enter the finder, so that later searches can match against them.
      finder.Skip(pos);
      continue;
    }
    // Find writes straight into the list, so a full result must fit beforehand. The list holds at
    // least room entries, so doubling is enough, and the pointer is taken afterwards because
    // resizing can move the storage.
    if (table.list.size() - used < room) table.list.resize(2 * table.list.size());
    MatchCandidate* const found_at = table.list.data() + used;
    int found = finder.Find(pos, end - pos, found_at);
    if (found > max_per_position) {
      // Matches come in increasing length, so the longest ones are at the end and move down over
      // the dropped ones.
      std::copy(found_at + (found - max_per_position), found_at + found, found_at);
      found = max_per_position;
    }
    used += static_cast<std::size_t>(found);
    if (found > 0 && table.list[used - 1].length >= nice_length) {
      covered_until = pos + table.list[used - 1].length;
    }
  }
  table.first[end - begin] = static_cast<std::uint32_t>(used);
}

void LazyParse(const std::uint8_t* data, std::size_t size, const MatchTable& table,
               std::vector<Token>& tokens) {
  tokens.clear();
  auto longest = [&](std::size_t i) -> const MatchCandidate* {
    if (i >= size || table.first[i] == table.first[i + 1]) return nullptr;
    return &table.list[table.first[i + 1] - 1];
  };
  for (std::size_t i = 0; i < size;) {
    const MatchCandidate* m = longest(i);
    if (m != nullptr) {
      const MatchCandidate* next = longest(i + 1);
      // With longest matches of 4, 5 and 5 at successive positions, the first byte becomes a
      // literal and the second position's match is taken, as a tie does not defer.
      if (next == nullptr || next->length <= m->length) {
        tokens.push_back(Token::Match(m->length, m->distance));
        i += m->length;
        continue;
      }
    }
    tokens.push_back(Token::Literal(data[i]));
    ++i;
  }
}

CostModel CostsOf(const BlockPlan& plan) {
  CostModel model;
  // A symbol without a word in this block would need a new code; price it a
  // little above the dearest word so that the parse uses it only for a gain.
  auto fill = [](const Code& code, int n, std::uint32_t* costs) {
    if (code.single >= 0) {
      // The lone symbol is free, as in the block itself, and any other gets a flat price of 8
      // bits.
      for (int s = 0; s < n; ++s) costs[s] = s == code.single ? 0 : 8;
      return;
    }
    std::uint32_t longest = 0;
    for (int s = 0; s < n; ++s) longest = std::max<std::uint32_t>(longest, code.lengths[s]);
    for (int s = 0; s < n; ++s) costs[s] = code.lengths[s] ? code.lengths[s] : longest + 2;
  };
  fill(plan.litlen, kLitLenSymbols, model.litlen);
  fill(plan.position, kPositionSymbols, model.position);
  for (int s = 2; s < kPositionSymbols; ++s) model.position[s] += s - 1;
  return model;
}

void OptimalParse(const std::uint8_t* data, std::size_t size, const MatchTable& table,
                  const std::vector<CostModel>& models, const std::vector<std::size_t>& model_ends,
                  ParseScratch& scratch, std::vector<Token>& tokens) {
  constexpr std::uint32_t kUnreached = std::numeric_limits<std::uint32_t>::max();
  scratch.resize(size + 1);
  ParseStep* step = scratch.data();
  for (std::size_t i = 0; i <= size; ++i) step[i].price = kUnreached;
  step[0].price = 0;
  std::size_t model = 0;
  for (std::size_t i = 0; i < size; ++i) {
    while (model_ends[model] <= i) ++model;
    const CostModel& costs = models[model];
    // Always a reached price: the literal step from each position reaches the next, so kUnreached
    // is never added to.
    const std::uint32_t base = step[i].price;
    const std::uint32_t literal = base + costs.litlen[data[i]];
    if (literal < step[i + 1].price) step[i + 1] = ParseStep{literal, Token::Literal(data[i])};
    int done = kMinMatch - 1;
    for (std::uint32_t k = table.first[i]; k < table.first[i + 1]; ++k) {
      const MatchCandidate m = table.list[k];
      const std::uint32_t at = base + costs.position[PositionSymbol(m.distance - 1u)];
      // Each length is priced with the first listed match that reaches it. Matches of 5 and 9
      // bytes serve lengths 3 to 5 and 6 to 9.
      for (int len = done + 1; len <= m.length; ++len) {
        const std::uint32_t p = at + costs.litlen[len + 253];
        if (p < step[i + len].price) step[i + len] = ParseStep{p, Token::Match(len, m.distance)};
      }
      done = m.length;
    }
  }
  tokens.clear();
  // Each step holds only the token that ends there, so the path is followed back from the end and
  // then reversed.
  for (std::size_t i = size; i > 0; i -= step[i].last.Length()) tokens.push_back(step[i].last);
  std::reverse(tokens.begin(), tokens.end());
}

}  // namespace detail
}  // namespace lh5

#include "lh5/encode_parse.h"

#include <algorithm>
#include <limits>

namespace lh5 {
namespace detail {

void FindMatches(MatchFinder& finder, std::size_t begin, std::size_t end, int nice_length,
                 MatchTable& table) {
  table.first.assign(1, 0);
  table.list.clear();
  std::size_t covered_until = begin;
  for (std::size_t pos = begin; pos < end; ++pos) {
    if (pos < covered_until) {
      finder.Skip(pos);
    } else {
      const int found = finder.Find(pos, end - pos, table.list);
      if (found > 0 && table.list.back().length >= nice_length) {
        covered_until = pos + table.list.back().length;
      }
    }
    table.first.push_back(static_cast<std::uint32_t>(table.list.size()));
  }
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
                  std::vector<Token>& tokens) {
  constexpr std::uint32_t kUnreached = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> price(size + 1, kUnreached);
  std::vector<Token> last(size + 1);  // the token that ends the cheapest path to i
  price[0] = 0;
  std::size_t model = 0;
  for (std::size_t i = 0; i < size; ++i) {
    while (model_ends[model] <= i) ++model;
    const CostModel& costs = models[model];
    const std::uint32_t base = price[i];
    const std::uint32_t literal = base + costs.litlen[data[i]];
    if (literal < price[i + 1]) {
      price[i + 1] = literal;
      last[i + 1] = Token::Literal(data[i]);
    }
    int done = kMinMatch - 1;
    for (std::uint32_t k = table.first[i]; k < table.first[i + 1]; ++k) {
      const MatchCandidate m = table.list[k];
      const std::uint32_t at = base + costs.position[PositionSymbol(m.distance - 1u)];
      for (int len = done + 1; len <= m.length; ++len) {
        const std::uint32_t p = at + costs.litlen[len + 253];
        if (p < price[i + len]) {
          price[i + len] = p;
          last[i + len] = Token::Match(len, m.distance);
        }
      }
      done = m.length;
    }
  }
  tokens.clear();
  for (std::size_t i = size; i > 0; i -= last[i].Length()) tokens.push_back(last[i]);
  std::reverse(tokens.begin(), tokens.end());
}

}  // namespace detail
}  // namespace lh5

#include "lh5/encode_huffman.h"

#include <algorithm>
#include <vector>

namespace lh5 {
namespace detail {
namespace {

// One entry of a package-merge list: a leaf (a symbol) or a package of two
// entries of the list one level below.
struct Item {
  std::uint64_t weight;
  int leaf;         // symbol, or -1 for a package
  int left, right;  // indices into the previous list (packages only)
};

void CountLeaves(const std::vector<std::vector<Item>>& lists, int level, int index,
                 std::uint8_t* lengths) {
  const Item& item = lists[level][index];
  if (item.leaf >= 0) {
    ++lengths[item.leaf];
    return;
  }
  CountLeaves(lists, level - 1, item.left, lengths);
  CountLeaves(lists, level - 1, item.right, lengths);
}

}  // namespace

void LimitedCodeLengths(const std::uint32_t* freq, int n, int max_bits, std::uint8_t* lengths) {
  std::fill(lengths, lengths + n, 0);
  std::vector<Item> leaves;
  for (int s = 0; s < n; ++s) {
    if (freq[s] != 0) leaves.push_back(Item{freq[s], s, -1, -1});
  }
  const int used = static_cast<int>(leaves.size());
  if (used < 2) return;
  std::stable_sort(leaves.begin(), leaves.end(),
                   [](const Item& a, const Item& b) { return a.weight < b.weight; });

  // lists[0] is the deepest level; each further list merges the leaves with
  // the pairs of the list before it.
  std::vector<std::vector<Item>> lists(max_bits);
  lists[0] = leaves;
  for (int level = 1; level < max_bits; ++level) {
    const std::vector<Item>& below = lists[level - 1];
    std::vector<Item>& merged = lists[level];
    merged.reserve(leaves.size() + below.size() / 2);
    std::size_t li = 0, pi = 0;
    const std::size_t packages = below.size() / 2;
    while (li < leaves.size() || pi < packages) {
      const bool take_leaf =
          pi >= packages || (li < leaves.size() &&
                             leaves[li].weight <= below[2 * pi].weight + below[2 * pi + 1].weight);
      if (take_leaf) {
        merged.push_back(leaves[li++]);
      } else {
        const int a = static_cast<int>(2 * pi);
        merged.push_back(Item{below[a].weight + below[a + 1].weight, -1, a, a + 1});
        ++pi;
      }
    }
  }
  // The cheapest 2(used - 1) entries of the top list give every symbol's length.
  for (int i = 0; i < 2 * (used - 1); ++i) CountLeaves(lists, max_bits - 1, i, lengths);
}

void CanonicalCodes(const std::uint8_t* lengths, int n, std::uint16_t* codes) {
  int count[18] = {};
  for (int s = 0; s < n; ++s) ++count[lengths[s]];
  count[0] = 0;
  std::uint32_t next[18] = {};
  std::uint32_t code = 0;
  for (int k = 1; k <= 16; ++k) {
    code = (code + count[k - 1]) << 1;
    next[k] = code;
  }
  for (int s = 0; s < n; ++s) {
    codes[s] = lengths[s] ? static_cast<std::uint16_t>(next[lengths[s]]++) : 0;
  }
}

}  // namespace detail
}  // namespace lh5

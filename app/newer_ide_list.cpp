/*
 * Keeps the drop-down box and listed_ in step: the item at position n stands for the IDE whose
 * table index is listed_[n]. Offer rebuilds both, and Chosen and Choose translate between the two
 * numberings.
 */
#include "app/newer_ide_list.h"

#include <algorithm>
#include <string>

#include "ide/products.h"

namespace app {

std::string NeverStartedCaption(const std::string& ide_caption) {
  return ide_caption + " (start it once first)";
}

bool NewerIdeList::Lists(std::size_t product) {
  // The range is tested first, so an index past the table gives false instead of reading beyond
  // it.
  return product < ide::kProducts.size() && *ide::kProducts[product].choice == '\0';
}

void NewerIdeList::Offer(const std::vector<bool>& offered) {
  // Must be read before listed_ is cleared, since Chosen looks it up there. With 7 and 9 listed
  // and 9 chosen, dropping 7 moves the choice from position 1 to 0.
  const std::optional<std::size_t> chosen = Chosen();
  listed_.clear();
  std::vector<std::string> captions;
  for (std::size_t i = 0; i < ide::kProducts.size() && i < offered.size(); ++i) {
    if (Lists(i) && offered[i]) {
      listed_.push_back(i);
      const bool first_start = i < never_started_.size() && never_started_[i];
      captions.push_back(first_start ? NeverStartedCaption(ide::kProducts[i].caption)
                                     : std::string(ide::kProducts[i].caption));
    }
  }
  box_.SetItems(std::move(captions));
  box_.SetItemIndex(-1);
  if (chosen) Choose(*chosen);
  box_.SetVisible(!listed_.empty());
}

bool NewerIdeList::Listed(std::size_t product) const {
  return std::find(listed_.begin(), listed_.end(), product) != listed_.end();
}

std::optional<std::size_t> NewerIdeList::Chosen() const {
  const int index = box_.ItemIndex();
  if (index < 0 || index >= static_cast<int>(listed_.size())) return std::nullopt;
  return listed_[index];
}

bool NewerIdeList::Choose(std::size_t product) {
  const auto found = std::find(listed_.begin(), listed_.end(), product);
  if (found == listed_.end()) return false;
  box_.SetItemIndex(static_cast<int>(found - listed_.begin()));
  return true;
}

}  // namespace app

// The product page's drop-down list of the IDEs that the radio group does not
// hold (the BDS family), newest first as the table of IDEs lists them. It
// shows only while it lists something, so that a machine with none of them
// sees the page as it always was.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/ui.h"

namespace app {

// The caption the product page gives an IDE that must be started once first:
// "Delphi 12 Athens (start it once first)".
std::string NeverStartedCaption(const std::string& ide_caption);

class NewerIdeList {
 public:
  explicit NewerIdeList(ui::ComboBox& box) : box_(box) {}

  // Whether an IDE of the table belongs in this list rather than the group.
  static bool Lists(std::size_t product);

  // The IDEs (one flag per IDE of the table) whose item says that they must be
  // started once first; takes effect at the next Offer.
  void MarkNeverStarted(std::vector<bool> never_started) {
    never_started_ = std::move(never_started);
  }

  // Lists the IDEs of the list's kind that `offered` marks (one flag per IDE
  // of the table). The choice stays when its IDE is still listed.
  void Offer(const std::vector<bool>& offered);
  bool Listed(std::size_t product) const;

  // The chosen IDE, as an index into the table; nullopt when none is chosen.
  std::optional<std::size_t> Chosen() const;
  // Chooses a listed IDE (without running the box's on_change); false when it
  // is not listed.
  bool Choose(std::size_t product);
  void ClearChoice() { box_.SetItemIndex(-1); }

 private:
  ui::ComboBox& box_;
  std::vector<std::size_t> listed_;  // the table's index of each item
  std::vector<bool> never_started_;
};

}  // namespace app

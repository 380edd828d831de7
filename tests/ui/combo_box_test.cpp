// The drop-down list's state: its items, the choice, and what a user's choice runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/ui.h"

namespace {

TEST(ComboBox, AUsersChoiceRunsOnChangeOnlyWhenItChangesSomething) {
  ui::ComboBox box(nullptr, "box");
  int changes = 0;
  box.on_change = [&] { ++changes; };
  box.SetItems({"Delphi 13 Florence", "Delphi 12 Athens"});
  EXPECT_EQ(box.ItemIndex(), -1);

  box.Select(1);
  EXPECT_EQ(box.ItemIndex(), 1);
  EXPECT_EQ(changes, 1);
  box.Select(1);  // the same item again
  EXPECT_EQ(changes, 1);
  box.SetItemIndex(0);  // the program's choice runs nothing
  EXPECT_EQ(changes, 1);
  box.SetItemIndex(7);  // out of range: nothing chosen
  EXPECT_EQ(box.ItemIndex(), -1);

  box.SetEnabled(false);
  box.Select(0);
  EXPECT_EQ(box.ItemIndex(), -1);
  EXPECT_EQ(changes, 1);
}

TEST(ComboBox, NewItemsKeepTheChoiceWhereItsTextIsStillListed) {
  ui::ComboBox box(nullptr, "box");
  box.SetItems({"A", "B", "C"});
  box.SetItemIndex(1);
  box.SetItems({"X", "A", "B"});
  EXPECT_EQ(box.ItemIndex(), 2);
  box.SetItems({"X", "Y"});
  EXPECT_EQ(box.ItemIndex(), -1);
  EXPECT_EQ(box.Items(), (std::vector<std::string>{"X", "Y"}));
}

}  // namespace

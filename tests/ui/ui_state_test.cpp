// The form toolkit's state, driven without windows: the same rules hold when a
// backend mirrors the controls, since the backend only reads this state.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/ui/recording_dialogs.h"
#include "ui/ui.h"

namespace {

using kvl_test::RecordingDialogs;

// Counts the state changes that a backend would be told of.
class CountingPeer : public ui::Peer {
 public:
  // The counter stays with the test because the peer itself is handed to the control as a
  // unique_ptr; the test reads the count through its own variable.
  explicit CountingPeer(int* count) : count_(count) {}
  void StateChanged() override { ++*count_; }

 private:
  int* count_;
};

// The application has a null backend, so no window is created and every effect must show in the
// controls' own state or in the recorded boxes. Each test gets a fresh fixture, and so starts with
// a form that has no children.
class UiState : public ::testing::Test {
 protected:
  // The order of these three members matters: the application is built on the dialogs and the form
  // on the application, and destruction runs the other way round.
  RecordingDialogs dialogs;
  ui::Application app{nullptr, dialogs};
  ui::Form form{app, "frmTest"};
};

TEST_F(UiState, ChildrenRegisterWithTheirParentInCreationOrder) {
  ui::Panel panel(&form, "pnl");
  ui::Button first(&panel, "btn1");
  ui::Button second(&panel, "btn2");
  // Only the panel counts here: the two buttons register with the panel, their direct parent, and
  // not with the form above it.
  ASSERT_EQ(form.Children().size(), 1u);
  EXPECT_EQ(form.Children()[0], &panel);
  EXPECT_EQ(panel.Children(), (std::vector<ui::Control*>{&first, &second}));
  EXPECT_EQ(second.Parent(), &panel);
  EXPECT_EQ(second.OwnerForm(), &form);
}

TEST_F(UiState, ChildrenAndParentsMayBeDestroyedInEitherOrder) {
  // Held by unique_ptr so that the test, not scope order, decides which of the two dies first.
  auto panel = std::make_unique<ui::Panel>(&form, "pnl");
  auto button = std::make_unique<ui::Button>(panel.get(), "btn");
  { ui::Label gone(panel.get(), "lbl"); }
  // The label took itself off the panel's list when its scope ended, which leaves the button
  // alone.
  EXPECT_EQ(panel->Children().size(), 1u);
  panel.reset();  // the parent first: the child must not point at it any more
  EXPECT_EQ(button->Parent(), nullptr);
  EXPECT_TRUE(form.Children().empty());
  button->SetCaption("still usable");
  button.reset();
}

TEST_F(UiState, SettersTellThePeerOnlyOfRealChanges) {
  ui::Button button(&form, "btn");
  int changes = 0;
  button.SetPeer(std::make_unique<CountingPeer>(&changes));
  button.SetCaption("&Next >>");
  button.SetCaption("&Next >>");
  button.SetEnabled(false);
  button.SetEnabled(false);
  button.SetVisible(false);
  // Five calls make three changes: the second identical caption and the second disabling are not
  // reported.
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(button.Caption(), "&Next >>");
  EXPECT_FALSE(button.Enabled());
  EXPECT_FALSE(button.Visible());
  button.SetBounds({82, 9, 95, 25});
  button.SetFont(ui::Font{"Tahoma", 13});
  button.SetColor(ui::kColorNavy);
  // Bounds, font and colour add one notification each to the three above.
  EXPECT_EQ(changes, 6);
  EXPECT_EQ(button.Bounds().left, 82);
}

TEST_F(UiState, ControlsUseTheirParentsFontUntilGivenTheirOwn) {
  ui::Panel panel(&form, "pnl");
  ui::Label label(&panel, "lbl");
  ui::Button own(&panel, "btn");
  // Set before the form's font changes, so that the later checks show the button's own font
  // surviving that change.
  own.SetFont(ui::Font{"Tahoma", 13, true});
  int label_changes = 0;
  label.SetPeer(std::make_unique<CountingPeer>(&label_changes));
  // Neither the label nor its panel has a font yet, so the label's lookup passes through the panel
  // up to the form.
  form.SetFont(ui::Font{"Tahoma", 15, false, false, ui::kRussianCharset});
  EXPECT_EQ(label.GetFont().height, 15);
  EXPECT_EQ(label.GetFont().charset, ui::kRussianCharset);
  EXPECT_EQ(label_changes, 1) << "a label that shows the form's font is told when it changes";
  EXPECT_EQ(own.GetFont().height, 13);
  EXPECT_TRUE(own.GetFont().bold);
  panel.SetFont(ui::Font{"Arial", 11});
  EXPECT_EQ(label.GetFont().name, "Arial");
  form.SetFont(ui::Font{"Tahoma", 20});
  EXPECT_EQ(label.GetFont().height, 11) << "the nearer parent's own font wins";
  // One notice came from the form's first font and one from the panel's. The form's second font
  // adds none, because the panel's font now hides it from the label.
  EXPECT_EQ(label_changes, 2);
}

TEST_F(UiState, ButtonClickRunsTheHandlerOnlyWhenAUserCouldClick) {
  ui::Button button(&form, "btn");
  int clicks = 0;
  button.on_click = [&] { ++clicks; };
  button.Click();
  button.SetEnabled(false);
  button.Click();
  button.SetEnabled(true);
  button.SetVisible(false);
  button.Click();
  // Of the three clicks only the first counts; the second met a disabled button and the third a
  // hidden one.
  EXPECT_EQ(clicks, 1);
  ui::Button no_handler(&form, "btn2");
  no_handler.Click();  // no handler: nothing happens
}

TEST_F(UiState, CheckBoxClickTogglesBeforeTheHandlerRuns) {
  ui::CheckBox box(&form, "cb_agree");
  std::vector<bool> seen;
  // Records the state as the handler sees it: a toggle made after the handler would log false,
  // then true.
  box.on_click = [&] { seen.push_back(box.Checked()); };
  box.Click();
  box.Click();
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
  // Leaves the box checked, so a toggle by the disabled click below would show as unchecked.
  box.SetChecked(true);  // from code: no handler
  EXPECT_EQ(seen.size(), 2u);
  box.SetEnabled(false);
  box.Click();
  EXPECT_TRUE(box.Checked());
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(UiState, RadioButtonsWithOneParentFormOneGroup) {
  ui::GroupBox group(&form, "GroupBox3");
  ui::RadioButton a(&group, "rdbA"), b(&group, "rdbB"), c(&group, "rdbC");
  // A sibling of another kind in the same parent, so the group's search has to pass over controls
  // that are not radio buttons.
  ui::Button not_a_radio(&group, "btn");
  ui::Panel other_parent(&form, "pnl");
  ui::RadioButton elsewhere(&other_parent, "rdbElsewhere");
  // Checked before the other group is touched, so a group that wrongly spanned parents would clear
  // it.
  elsewhere.SetChecked(true);

  a.SetChecked(true);
  b.SetChecked(true);
  EXPECT_FALSE(a.Checked());
  EXPECT_TRUE(b.Checked());
  EXPECT_FALSE(c.Checked());
  EXPECT_TRUE(elsewhere.Checked()) << "another parent is another group";

  b.SetChecked(false);  // unchecking leaves the group with none checked
  EXPECT_FALSE(a.Checked() || b.Checked() || c.Checked());
}

TEST_F(UiState, RadioButtonClickChecksAndRunsTheHandlerOnChangeOnly) {
  ui::GroupBox group(&form, "GroupBox3");
  ui::RadioButton a(&group, "rdbA"), b(&group, "rdbB");
  std::vector<std::string> log;
  // Logs its own state as well, which shows that the button is already checked when its handler
  // runs.
  a.on_click = [&] { log.push_back(std::string("a:") + (a.Checked() ? "1" : "0")); };
  b.on_click = [&] { log.push_back("b"); };
  a.Click();
  a.Click();  // already checked
  b.Click();
  // Clicking b unchecks a without running a's handler, otherwise a third entry "a:0" would follow.
  EXPECT_EQ(log, (std::vector<std::string>{"a:1", "b"}));
  EXPECT_FALSE(a.Checked());

  b.SetEnabled(false);
  a.SetEnabled(false);
  a.Click();  // a disabled choice cannot be picked
  EXPECT_FALSE(a.Checked());
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(UiState, ProgressBarPositionIsClampedToItsRange) {
  ui::ProgressBar bar(&form, "inst_progress_bar");
  // Values outside 0 to 100 move to the nearer end. The last case is the smallest int, written as
  // a subtraction because the literal 2147483648 does not fit an int.
  const std::pair<int, int> cases[] = {{0, 0},  {37, 37},       {100, 100},          {101, 100},
                                       {-1, 0}, {1000000, 100}, {-2147483647 - 1, 0}};
  for (auto [given, expected] : cases) {
    bar.SetPosition(given);
    EXPECT_EQ(bar.Position(), expected) << "given " << given;
  }
}

TEST_F(UiState, DirectoryEditTakesTheNameOnlyWhenTheHandlerLeavesActionTrue) {
  ui::DirectoryEdit edit(&form, "de_install_dir");
  edit.SetText("C:\\old");
  // Both arguments are references: action comes in as the dialog's result and goes out as the
  // decision, and name may be rewritten on the way. An accepted "D:\Tools" is therefore stored as
  // "D:\Tools\Lib\".
  edit.on_after_dialog = [](std::string& name, bool& action) {
    if (action) name += "\\Lib\\";
  };
  edit.DialogClosed("D:\\Tools", false);
  EXPECT_EQ(edit.Text(), "C:\\old");
  edit.DialogClosed("D:\\Tools", true);
  EXPECT_EQ(edit.Text(), "D:\\Tools\\Lib\\");

  // Turns an accepted dialog into a refusal, so the text from the previous step must stay.
  edit.on_after_dialog = [](std::string&, bool& action) { action = false; };
  edit.DialogClosed("E:\\Refused", true);
  EXPECT_EQ(edit.Text(), "D:\\Tools\\Lib\\");

  edit.on_after_dialog = nullptr;  // no handler: the dialog's answer stands
  edit.DialogClosed("F:\\Plain", true);
  EXPECT_EQ(edit.Text(), "F:\\Plain");
}

TEST_F(UiState, RichEditTellsRtfFromPlainTextByItsSignature) {
  ui::RichEdit edit(&form, "rtfLicense");
  // The signature must stand at the very first byte and be complete: a cut-off "{\rt" and a
  // leading blank both make plain text. The last case passes its length explicitly, since
  // construction from a plain literal would stop at the zero byte.
  const std::pair<std::string, bool> cases[] = {
      {"{\\rtf1\\ansi Licence \\par}", true},
      {"Plain licence text\r\nsecond line", false},
      {"{\\rt", false},
      {" {\\rtf1 leading blank}", false},
      {"", false},
      {std::string("{\\rtf1 \0 after a zero}", 21), true},
  };
  for (const auto& [bytes, rtf] : cases) {
    edit.SetDocument(bytes);
    // The text comes back byte for byte, including what follows an embedded zero.
    EXPECT_EQ(edit.Text(), bytes);
    EXPECT_EQ(edit.IsRtf(), rtf) << bytes;
  }
}

// Tab stops at one button of a group: the checked one, or while none is
// checked the first usable one in tab order (creation order where none is set).
TEST_F(UiState, ARadioGroupIsOneTabStop) {
  struct Case {
    const char* name;
    int checked;                 // index of the checked button, -1 for none
    std::vector<int> disabled;   // indexes
    std::vector<int> tab_order;  // per button; -1 keeps creation order
    int stop;                    // the one tab stop, -1 for none
  };
  // With tab order {2, 0, 1} the second button holds the lowest value, 0, and so is the stop while
  // none is checked. Once button 0 is checked it becomes the stop, although its value 2 puts it
  // last.
  const Case cases[] = {
      {"checked_one", 2, {}, {-1, -1, -1}, 2},
      {"none_checked_the_first", -1, {}, {-1, -1, -1}, 0},
      {"first_disabled_the_next", -1, {0}, {-1, -1, -1}, 1},
      {"all_disabled_none", -1, {0, 1, 2}, {-1, -1, -1}, -1},
      {"first_by_tab_order", -1, {}, {2, 0, 1}, 1},
      {"checked_wins_over_tab_order", 0, {}, {2, 0, 1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so no check, disabling or tab order carries over from the one
    // before.
    ui::GroupBox group(&form, "GroupBox3");
    ui::RadioButton a(&group, "rdbA"), b(&group, "rdbB"), d(&group, "rdbD");
    ui::Button not_a_radio(&group, "btn");
    ui::RadioButton* buttons[] = {&a, &b, &d};
    for (int i = 0; i < 3; ++i) buttons[i]->SetTabOrder(c.tab_order[i]);
    for (int i : c.disabled) buttons[i]->SetEnabled(false);
    if (c.checked >= 0) buttons[c.checked]->SetChecked(true);
    // Asks every button, not just the expected one, so a second stop in the group fails too; a
    // stop of -1 matches no index and demands that none is a stop.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(buttons[i]->IsGroupTabStop(), i == c.stop) << i;
  }
}

TEST_F(UiState, TheTabStopFollowsTheChoiceAndHiddenButtonsAreSkipped) {
  ui::GroupBox group(&form, "GroupBox3");
  ui::RadioButton a(&group, "rdbA"), b(&group, "rdbB");
  a.SetVisible(false);
  EXPECT_FALSE(a.IsGroupTabStop());
  EXPECT_TRUE(b.IsGroupTabStop());
  a.SetVisible(true);
  b.SetChecked(true);
  EXPECT_FALSE(a.IsGroupTabStop());
  EXPECT_TRUE(b.IsGroupTabStop());
  // With nothing checked the choice falls back to the first usable button, which is a again now
  // that it is visible.
  b.SetChecked(false);
  EXPECT_TRUE(a.IsGroupTabStop());
}

// Alt+F4 and Esc reach the form as a request: its handler decides.
TEST_F(UiState, ARequestToCloseGoesToTheHandlerWhenThereIsOne) {
  form.RequestClose();
  EXPECT_TRUE(form.CloseRequested()) << "without a handler the form closes";
  // The request stays set until cleared; left standing, it would spoil the check below that a
  // refusing handler keeps the form open.
  form.ClearCloseRequest();

  int asked = 0;
  bool agree = false;
  // A handler refuses simply by not calling Close; the request alone sets nothing once a handler
  // is there.
  form.on_close_query = [&] {
    ++asked;
    if (agree) form.Close();
  };
  form.RequestClose();
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(form.CloseRequested());
  agree = true;
  form.RequestClose();
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(form.CloseRequested());
}

TEST_F(UiState, FormWithoutABackendNeverShowsAndRecordsTheCloseRequest) {
  // With no backend to run a modal loop the call returns at once, and returning does not itself
  // count as a request to close.
  EXPECT_EQ(form.ShowModal(), ui::ModalResult::None);
  EXPECT_FALSE(form.Showing());
  EXPECT_FALSE(form.CloseRequested());
  form.Close();
  EXPECT_TRUE(form.CloseRequested());
  form.ClearCloseRequest();
  EXPECT_FALSE(form.CloseRequested());
}

TEST_F(UiState, RunWithoutABackendActivatesTheMainFormOnce) {
  int activations = 0;
  ui::Form wizard(app, "frm_wizard");
  form.on_activate = [&] {
    ++activations;
    // A modal form opened from inside the running main form must also return at once, or Run would
    // never get back to the test.
    EXPECT_EQ(wizard.ShowModal(), ui::ModalResult::None);
    form.Close();
  };
  app.Run(form);
  EXPECT_EQ(activations, 1);
  EXPECT_TRUE(form.CloseRequested());
  app.ProcessMessages();  // nothing to process, nothing to fail
}

TEST_F(UiState, ShowExceptionShowsTheFailureBoxWithTheMessage) {
  app.ShowException(std::runtime_error("Archive file UnPack error."));
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].kind, platform::DialogKind::Failure);
  EXPECT_EQ(dialogs.boxes[0].text, "Archive file UnPack error.");
  EXPECT_EQ(dialogs.boxes[0].buttons, platform::DialogButtons::Ok);
}

TEST_F(UiState, TimerTicksOnlyWhileEnabled) {
  ui::Timer timer;
  int ticks = 0;
  // The test calls Tick by hand, so no real time passes; the interval checked at the end is just
  // the default.
  timer.Tick();  // no handler
  timer.on_timer = [&] { ++ticks; };
  timer.Tick();
  timer.enabled = false;
  timer.Tick();
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(timer.interval_ms, 1000);
}

TEST_F(UiState, FocusIsRememberedByTheFormAndRefusedByUnusableControls) {
  ui::Button next(&form, "btn_next"), back(&form, "btn_back");
  next.SetFocus();
  EXPECT_TRUE(next.Focused());
  EXPECT_EQ(form.FocusedControl(), &next);
  back.SetEnabled(false);
  back.SetFocus();
  // A refused request leaves the focus where it was instead of clearing it.
  EXPECT_TRUE(next.Focused());
  EXPECT_FALSE(back.Focused());
  {
    ui::Button temporary(&form, "tmp");
    temporary.SetFocus();
  }
  EXPECT_EQ(form.FocusedControl(), nullptr) << "a destroyed control is not left focused";
  // Without a parent there is no form to remember the focus, so the request has no effect.
  ui::Button orphan(nullptr, "orphan");
  orphan.SetFocus();
  EXPECT_FALSE(orphan.Focused());
}

// The wizard's frame: a panel with two bevels, aligned pages and a bottom strip.
TEST_F(UiState, AlignedChildrenShareTheClientAreaLeftByTheEdges) {
  form.client_width = 475;
  form.client_height = 342;
  ui::Image logo(&form, "imgLogo");
  logo.SetBounds({0, 0, 78, 342});
  logo.SetAlign(ui::Align::Left);
  ui::Panel main(&form, "pnlMain");
  main.bevel_inner = ui::BevelStyle::Raised;
  main.bevel_outer = ui::BevelStyle::Lowered;
  main.SetAlign(ui::Align::Client);
  ui::Bevel line(&main, "Bevel1");
  line.SetBounds({0, 290, 100, 9});
  line.SetAlign(ui::Align::Bottom);
  ui::Panel buttons(&main, "pnl_buttons");
  // Both strips start 100 wide, and alignment replaces that width. This strip ends up below the
  // line although it was created later.
  buttons.SetBounds({0, 299, 100, 43});
  buttons.SetAlign(ui::Align::Bottom);
  ui::Panel page0(&main, "pnl_agreement"), page1(&main, "pnl_install_dir");
  page0.bevel_outer = ui::BevelStyle::None;
  page0.SetAlign(ui::Align::Client);
  page1.SetAlign(ui::Align::Client);
  page1.SetVisible(false);
  ui::Button fixed(&buttons, "btnCancel");
  fixed.SetBounds({305, 9, 75, 25});
  form.Realign();

  // Compares field by field; positions are relative to the parent, so children of the main panel
  // count from its corner, not the form's.
  auto same = [](const ui::Rect& r, ui::Rect e) {
    return r.left == e.left && r.top == e.top && r.width == e.width && r.height == e.height;
  };
  EXPECT_TRUE(same(logo.Bounds(), {0, 0, 78, 342}));
  // The logo takes 78 of the 475 on the left, which leaves 397.
  EXPECT_TRUE(same(main.Bounds(), {78, 0, 397, 342}));
  // Two bevels of width 1 inset the panel's client area by 2 on each side.
  EXPECT_TRUE(same(buttons.Bounds(), {2, 297, 393, 43}));
  // Working up from the inset bottom edge at 340, the strip's 43 put its top at 297 and the line's
  // 9 put its top at 288. The pages fill what remains from 2 to 288, a height of 286.
  EXPECT_TRUE(same(line.Bounds(), {2, 288, 393, 9}));
  EXPECT_TRUE(same(page0.Bounds(), {2, 2, 393, 286}));
  EXPECT_TRUE(same(page1.Bounds(), page0.Bounds())) << "a hidden page is laid out too";
  // A control without an alignment keeps the bounds it was given.
  EXPECT_TRUE(same(fixed.Bounds(), {305, 9, 75, 25}));

  // Hiding the bottom strip gives its room to the pages.
  buttons.SetVisible(false);
  // Hiding is enough to lay the panel out again, with no call to Realign: the line drops to 340 -
  // 9 = 331 and the page grows to 331 - 2 = 329.
  EXPECT_TRUE(same(line.Bounds(), {2, 331, 393, 9}));
  EXPECT_TRUE(same(page0.Bounds(), {2, 2, 393, 329}));
}

}  // namespace

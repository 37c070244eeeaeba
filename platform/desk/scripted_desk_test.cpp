/*
 * Tests the scripted desk: a test builds a form, queues user actions on the desk, then calls
 * ShowModal, which plays the queued steps against that form until it has a modal result, and the
 * test checks the result and what the desk recorded. The fixture makes the desk current for the
 * whole test through ScopedDesk, so forms made inside the test reach it. Further tests cover
 * fixed-pitch text measurement, window enumeration, keyboard state and the current-desk scope on
 * its own.
 */
#include "platform/desk/scripted_desk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/error.h"

namespace evidor::desk {
namespace {

class ScriptedDeskTest : public ::testing::Test {
 protected:
  // Declared before scope_ because members are built in declaration order and destroyed in
  // reverse, so the desk outlives the scope that refers to it.
  ScriptedDesk desk_;
  ScopedDesk scope_{desk_};
};

// A form with OK (default) and Storno (cancel) buttons.
struct OkCancelForm : Form {
  OkCancelForm() : Form("TestDlg") {
    caption = "Test";
    SetBounds(10, 20, 200, 100);
    auto& ok = Add<Button>("OKBtn");
    ok.caption = "OK";
    ok.modal_result = mrOk;
    // is_default is what PressEnter looks for; is_cancel below is what PressEscape looks for.
    ok.is_default = true;
    auto& cancel = Add<Button>("CancelBtn");
    cancel.caption = "Storno";
    cancel.modal_result = mrCancel;
    cancel.is_cancel = true;
  }
};

// Each case queues one step on a fresh form; after ShowModal the form is hidden again, the script
// is used up and the latest recorded showing carries the same result.
TEST_F(ScriptedDeskTest, ModalResultFollowsTheUsersAction) {
  struct Case {
    const char* what;
    std::function<void(ScriptedDesk&)> script;
    int result;
  };
  const std::vector<Case> cases = {
      {"Enter presses the default button", [](ScriptedDesk& d) { d.PressEnter(); }, mrOk},
      {"Esc presses the cancel button", [](ScriptedDesk& d) { d.PressEscape(); }, mrCancel},
      {"close box gives Cancel", [](ScriptedDesk& d) { d.CloseWindow(); }, mrCancel},
      {"click by name", [](ScriptedDesk& d) { d.ClickButton("OKBtn"); }, mrOk},
      {"click by result", [](ScriptedDesk& d) { d.Answer(mrCancel); }, mrCancel},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new form per case keeps one case's result from carrying over, while shown() keeps growing
    // across cases, hence back() rather than a fixed index.
    OkCancelForm form;
    c.script(desk_);
    EXPECT_EQ(form.ShowModal(), c.result);
    EXPECT_FALSE(form.visible);
    EXPECT_TRUE(desk_.ScriptDone());
    EXPECT_EQ(desk_.shown().back().result, c.result);
  }
}

TEST_F(ScriptedDeskTest, DisabledDefaultButtonIgnoresEnter) {
  OkCancelForm form;
  form.FindAs<Button>("OKBtn")->enabled = false;
  // Enter on the disabled default button closes nothing, so the Escape step is played next and
  // gives Cancel; with Enter alone ShowModal would throw for an empty script.
  desk_.PressEnter().PressEscape();
  EXPECT_EQ(form.ShowModal(), mrCancel);
}

TEST_F(ScriptedDeskTest, RecordsTheFormAsShown) {
  OkCancelForm form;
  form.position = Position::ScreenCenter;
  form.on_show = [](Form& f) { f.caption += " shown"; };
  desk_.PressEnter();
  form.ShowModal();
  // at_show is taken after on_show ran, which is why the caption already ends in " shown".
  const FormSnapshot& s = desk_.shown().at(0).at_show;
  EXPECT_EQ(s.name, "TestDlg");
  EXPECT_EQ(s.class_name, "TTestDlg");
  EXPECT_EQ(s.caption, "Test shown");
  // Centred on the 1024 x 768 screen.
  EXPECT_EQ(s.bounds, (Rect{412, 334, 612, 434}));
  ASSERT_EQ(s.OfKind(ControlKind::Button).size(), 2U);
  EXPECT_TRUE(s.Find("OKBtn")->is_default);
  EXPECT_TRUE(s.Find("CancelBtn")->is_cancel);
  EXPECT_EQ(s.Find("CancelBtn")->caption, "Storno");
}

TEST_F(ScriptedDeskTest, ScriptErrorsNeverHang) {
  OkCancelForm form;
  // ShowModal throws instead of waiting, and the form is hidden again after the throw.
  EXPECT_THROW(form.ShowModal(), Error);  // nothing scripted
  EXPECT_FALSE(form.visible);
  desk_.PressEnter("OtherDlg");
  EXPECT_THROW(form.ShowModal(), Error);  // aimed at another form
  desk_.ClickButton("Missing");
  // No button on the form is named "Missing", so playing the click fails.
  EXPECT_THROW(form.ShowModal(), Error);
}

TEST_F(ScriptedDeskTest, EventErrorsGoToTheApplicationHandlerAndTheWindowStaysOpen) {
  OkCancelForm form;
  std::vector<std::string> handled;
  desk_.application().on_exception = [&](const std::exception& e) {
    handled.push_back(e.what());
  };
  // The throw goes to the application's on_exception rather than out of ShowModal; OK's modal
  // result does not close the form, so the Escape step still runs and the result is Cancel.
  form.FindAs<Button>("OKBtn")->on_click = [](Button&) { throw Error("Chyba v události"); };
  desk_.ClickButton("OKBtn").PressEscape();
  EXPECT_EQ(form.ShowModal(), mrCancel);
  EXPECT_EQ(handled, std::vector<std::string>{"Chyba v události"});
}

TEST_F(ScriptedDeskTest, NestedModalFormsTakeTheirTurnInTheScript) {
  OkCancelForm outer;
  outer.FindAs<Button>("OKBtn")->on_click = [](Button&) {
    Form inner("Inner");
    auto& b = inner.Add<Button>("Yes");
    b.modal_result = mrYes;
    EXPECT_EQ(inner.ShowModal(), mrYes);
  };
  // Each step names the form it is meant for: the click goes to the outer form, whose click
  // handler opens the inner one, and the inner ShowModal takes the next step while the outer one
  // is still waiting.
  desk_.ClickButton("OKBtn", "TestDlg").Answer(mrYes, "Inner");
  EXPECT_EQ(outer.ShowModal(), mrOk);
  // Showings are recorded in the order the forms appeared, outer first, although the inner one
  // closed first.
  ASSERT_EQ(desk_.shown().size(), 2U);
  EXPECT_EQ(desk_.shown()[0].at_show.name, "TestDlg");
  EXPECT_EQ(desk_.shown()[1].at_show.name, "Inner");
}

TEST_F(ScriptedDeskTest, WindowMovesObeyTheTrackingLimits) {
  struct Limited : Form {
    Limited() : Form("Limited") { SetBounds(0, 0, 300, 200); }
    void OnGetMinMaxInfo(MinMaxInfo& info) override {
      info.min_track = Size{300, 200};
      info.max_track.width = 300;
    }
  } form;
  // The requested 500 x 100 is clamped by the form's limits: width by max_track to 300, height by
  // min_track to 200; the position 5, 6 is kept, so the rect ends at 305, 206. CloseWindow ends
  // the modal loop and the maximized state stays.
  desk_.MoveWindow(5, 6, 500, 100).SetWindowState(WindowState::Maximized).CloseWindow();
  form.ShowModal();
  EXPECT_EQ(form.BoundsRect(), (Rect{5, 6, 305, 206}));
  EXPECT_EQ(form.window_state, WindowState::Maximized);
}

TEST_F(ScriptedDeskTest, CheckBoxesAndCheckLists) {
  Form form("Lists");
  auto& box = form.Add<CheckBox>("Box");
  auto& list = form.Add<CheckListBox>("List");
  list.SetBounds(0, 0, 100, 200);
  for (const char* t : {"a", "b", "c", "d", "e"}) list.Append(t);
  int checks = 0;
  list.on_click_check = [&](CheckListBox&) { ++checks; };
  list.on_drag_over = [](CheckListBox& l, Point p, DragState, bool& accept) {
    int target = l.ItemAtPos(p);
    accept = target >= 0 && l.item_index >= 0 && target != l.item_index;
  };
  list.on_drag_drop = [](CheckListBox& l, Point p) {
    int target = l.ItemAtPos(p);
    l.Move(l.item_index, target);
    l.item_index = target;
  };
  // Checking item 0 fires on_click_check once; dragging "a" onto item 3 is accepted and moved,
  // giving b c d a e with item_index 3; the drop below the last item is refused by the drag-over
  // handler, which wants an item as its target, so nothing moves.
  desk_.ClickCheckBox("Box")
      .ClickItemCheck("List", 0)
      .DragItem("List", 0, 3)
      .DragItem("List", 3, -1)  // below the last item: refused
      .CloseWindow();
  form.ShowModal();
  EXPECT_TRUE(box.checked);
  EXPECT_EQ(checks, 1);
  std::vector<CheckListBox::Item> expected = {
      {"b", false}, {"c", false}, {"d", false}, {"a", true}, {"e", false}};
  EXPECT_EQ(list.items, expected);
  EXPECT_EQ(list.item_index, 3);
}

TEST_F(ScriptedDeskTest, WrappedTextMeasure) {
  desk_.SetCharSize(6, 13);
  struct Case {
    std::string text;
    int max_width;
    Size extent;
  };
  // Examples: empty text is still one line high; for 60 pixels "aaaa bbbb" is 9 characters, 54
  // pixels, and "cccc" starts a second line; "\tx" is 8 + 1 = 9 characters, 54 pixels;
  // "a\r\nbb\ncc" treats both kinds of break alike, widest line "bb" at 12, three lines at 39.
  const std::vector<Case> cases = {
      {"", 100, {0, 13}},
      {"abc", 100, {18, 13}},
      {"aaaa bbbb cccc", 60, {54, 26}},   // "aaaa bbbb" fits 54 <= 60
      {"aaaa bbbb cccc", 50, {24, 39}},   // one word a line
      {"a\r\nbb\ncc", 100, {12, 39}},     // line breaks kept
      {"\tx", 200, {54, 13}},             // tab to column 8
      {"looooooooong a", 30, {72, 26}},   // a long word overflows
      {"Žluťoučký kůň", 1000, {78, 13}},  // characters, not bytes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(desk_.WrappedTextExtent(desk_.MessageFont(), c.text, c.max_width), c.extent);
  }
}

TEST_F(ScriptedDeskTest, WindowEnumerationListsForeignWindowsAndLiveForms) {
  WindowHandle app = desk_.AddWindow("TApplication", "Tervan");
  WindowHandle main = desk_.AddWindow("TTervanMainForm", "Tervan 7 - Obce", app);
  Form form("Mine");
  form.caption = "Moje";
  // The foreign windows come first in the order they were added, and the live form follows among
  // them, hence at least three.
  std::vector<WindowInfo> windows = desk_.EnumerateWindows();
  ASSERT_GE(windows.size(), 3U);
  EXPECT_EQ(windows[0].handle, app);
  EXPECT_EQ(windows[1].class_name, "TTervanMainForm");
  EXPECT_EQ(windows[1].title, "Tervan 7 - Obce");
  EXPECT_EQ(windows[1].owner, app);
  // A form's class name is "T" followed by its name, as with "TTestDlg" above.
  EXPECT_EQ(desk_.WindowClassName(form.handle()), "TMine");
  EXPECT_EQ(desk_.WindowTitle(form.handle()), "Moje");
  desk_.RemoveWindow(main);
  // Once removed, its handle yields an empty class name.
  EXPECT_EQ(desk_.WindowClassName(main), "");
}

TEST_F(ScriptedDeskTest, FormsAreOwnedByTheApplicationWindow) {
  desk_.application().handle = 4711;
  Form form("Owned");
  // A form takes the application window's handle as its owner when it is made.
  EXPECT_EQ(form.owner, 4711U);
}

TEST_F(ScriptedDeskTest, KeyboardState) {
  EXPECT_FALSE(desk_.IsKeyDown(Key::Escape));
  desk_.SetEscapeDown(true);
  desk_.AddPendingKeys(3);
  EXPECT_TRUE(desk_.IsKeyDown(Key::Escape));
  desk_.WaitKeyReleased(Key::Escape);
  // WaitKeyReleased clears the Escape state and is logged as a key call; DiscardPendingKeys below
  // zeroes the pending count.
  EXPECT_FALSE(desk_.IsKeyDown(Key::Escape));
  desk_.DiscardPendingKeys();
  EXPECT_EQ(desk_.pending_keys(), 0);
  // Every IsKeyDown call is counted as a poll, including the one made before Escape was set down,
  // so three in all.
  EXPECT_EQ(desk_.escape_polls(), 3);
  EXPECT_EQ(desk_.key_calls(), (std::vector<std::string>{"wait-released:escape", "discard-keys"}));
}

TEST(DeskCurrent, NoDeskIsAnError) {
  // Outside any ScopedDesk there is no current desk, and Current throws; leaving the block below
  // takes d away again.
  EXPECT_FALSE(HasCurrent());
  EXPECT_THROW(Current(), Error);
  {
    ScriptedDesk d;
    ScopedDesk scope(d);
    EXPECT_EQ(&Current(), &d);
  }
  EXPECT_FALSE(HasCurrent());
}

TEST(DeskCurrent, ClientSizeUsesTheDesksFrame) {
  ScriptedDesk d;
  ScopedDesk scope(d);
  d.SetFrameExtent(BorderStyle::Dialog, Size{6, 25});
  Form form("F");
  form.border_style = BorderStyle::Dialog;
  form.SetClientSize(371, 71);
  // Client size plus the Dialog frame: 371 + 6 = 377 wide and 71 + 25 = 96 high; ClientWidth and
  // ClientHeight subtract the same frame back.
  EXPECT_EQ(form.width, 377);
  EXPECT_EQ(form.height, 96);
  EXPECT_EQ(form.ClientWidth(), 371);
  EXPECT_EQ(form.ClientHeight(), 71);
}

}  // namespace
}  // namespace evidor::desk

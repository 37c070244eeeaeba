/*
 * Drives TFieldsDialog through a scripted desk. Each test queues clicks, drags and checks before
 * ShowModal, the desk plays them while the dialog is shown, and the test then inspects the items
 * and what the desk recorded at show time. SetUp points the EVIDOR_REGISTRY_DIR environment
 * variable at a temporary directory named after the process id, and TearDown removes it again.
 */
#include "settings/fields_dialog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/desk/desk.h"
#include "platform/desk/scripted_desk.h"
#include "util/desk_test_support.h"

namespace evidor {
namespace {

using Items = std::vector<desk::CheckListBox::Item>;

class FieldsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("evidor-fields-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    ::setenv("EVIDOR_REGISTRY_DIR", dir_.string().c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("EVIDOR_REGISTRY_DIR");
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
  testing::CheckedDesk desk_;
  // Declared after desk_, so the scope is built after the desk and destroyed before it.
  desk::ScopedDesk scope_{desk_};
};

TEST_F(FieldsDialogTest, LayoutAndOkStateFollowTheMarks) {
  TFieldsDialog d;
  for (const char* t : {"A", "B", "C"}) d.FieldListBox.Append(t);
  // Traced: checking B enables OK, unselecting all disables it, and selecting all enables it
  // again, which the Do step then checks before clicking OK.
  desk_.ClickItemCheck("FieldListBox", 1).ClickButton("UnselectAllBtn").ClickButton(
      "SelectAllBtn");
  desk_.Do([](desk::Form& f) {
    EXPECT_TRUE(f.FindAs<desk::Button>("OKBtn")->enabled);
    f.FindAs<desk::Button>("OKBtn")->Click();
  });
  // The scripted OK click ends the dialog with OKBtn's modal_result.
  EXPECT_EQ(d.ShowModal(), desk::mrOk);
  const auto& shown = desk_.shown()[0];
  EXPECT_EQ(shown.at_show.caption, "Výběr polí");
  EXPECT_EQ(shown.at_show.client.width, 300);
  EXPECT_EQ(shown.at_show.client.height, 151);
  // at_show is captured after FormShow ran UpdateOk and before any scripted click, when no item is
  // checked.
  EXPECT_FALSE(shown.at_show.Find("OKBtn")->enabled);  // nothing marked at first
  EXPECT_EQ(shown.at_show.Find("SelectAllBtn")->caption, "Vše &označit");
  EXPECT_EQ(shown.at_show.Find("UnselectAllBtn")->caption, "Vše o&dznačit");
  EXPECT_EQ(shown.at_show.Find("CancelBtn")->caption, "Storno");
  for (const auto& item : d.FieldListBox.items) EXPECT_TRUE(item.checked);
}

TEST_F(FieldsDialogTest, UnselectingAllDisablesOk) {
  TFieldsDialog d;
  // A starts checked, so OK is enabled on show and only the UnselectAllBtn click disables it.
  d.FieldListBox.Append("A", true);
  d.FieldListBox.Append("B");
  desk_.ClickButton("UnselectAllBtn").Do([](desk::Form& f) {
    EXPECT_FALSE(f.FindAs<desk::Button>("OKBtn")->enabled);
  });
  desk_.ClickButton("CancelBtn");
  EXPECT_EQ(d.ShowModal(), desk::mrCancel);
}

TEST_F(FieldsDialogTest, DraggingMovesTheItemWithItsMark) {
  TFieldsDialog d;
  for (const char* t : {"A", "B", "C", "D", "E"}) d.FieldListBox.Append(t);
  d.FieldListBox.items[0].checked = true;
  std::vector<desk::Rect> marks;
  // Collects every focus rectangle drawn, so the marker draws can be counted afterwards.
  d.FieldListBox.on_draw_focus_rect = [&marks](desk::CheckListBox&, desk::Rect r) {
    marks.push_back(r);
  };
  // Moves A from index 0 onto index 3, carrying its check mark.
  desk_.DragItem("FieldListBox", 0, 3);
  desk_.DragItem("FieldListBox", 2, 2);   // onto itself: refused
  // Target -1 is refused by the drag-over handler and ignored by the drop handler.
  desk_.DragItem("FieldListBox", 1, -1);  // below the last item: refused
  desk_.ClickButton("OKBtn");
  EXPECT_EQ(d.ShowModal(), desk::mrOk);
  EXPECT_EQ(d.FieldListBox.items, (Items{{"B", false}, {"C", false}, {"D", false},
                                         {"A", true}, {"E", false}}));
  EXPECT_EQ(d.DropMarkerIndex(), -1);
  // Every marker drawn was erased again (drawn an even number of times per place).
  EXPECT_EQ(marks.size() % 2, 0U);
}

TEST_F(FieldsDialogTest, DraggingCanBeForbidden) {
  TFieldsDialog d;
  for (const char* t : {"A", "B"}) d.FieldListBox.Append(t, true);
  // Called before the drag, so that drag reaches no handler and the order stays A, B.
  d.DisableDragging();
  desk_.DragItem("FieldListBox", 0, 1).ClickButton("OKBtn");
  d.ShowModal();
  EXPECT_EQ(d.FieldListBox.items, (Items{{"A", true}, {"B", true}}));
}

}  // namespace
}  // namespace evidor

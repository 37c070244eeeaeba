/*
 * Tests that form placement is saved to and restored from a registry value
 * "left,top,width,height,state", using a registry store and a scripted desk of their own for each
 * test. Restoring parses that text leniently and overwrites the bounds. With no value saved, the
 * form is centred and the key is created. Other cases keep a form inside the work area, centre it
 * over an owner, and check a resize form that pins its width, keeps a minimum height and reopens
 * where it was closed. A stored value of another registry type makes every entry point throw.
 */
#include "util/window_placement.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/desk/scripted_desk.h"
#include "platform/registry/registry.h"
#include "util/desk_test_support.h"

namespace evidor {
namespace {

using desk::Position;
using desk::Rect;
using desk::WindowState;
namespace reg = evidor::registry;

// Every test gets its own registry store and a scripted desk: screen 1024 x 768, work
// area without a 30-pixel task bar at the bottom, sizeable frame 16 x 38.
class PlacementTest : public ::testing::Test {
 protected:
  // The mkdtemp template gives each test a unique directory, so values saved by one test are never
  // read by the next; a failed mkdtemp throws before any placement call runs.
  PlacementTest() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "evidor-placement-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    // The overwrite flag 1 replaces the directory that an earlier test exported.
    setenv("EVIDOR_REGISTRY_DIR", dir_.c_str(), 1);
    desk_.SetScreen({1024, 768}, {0, 0, 1024, 738});
    desk_.SetFrameExtent(desk::BorderStyle::Sizeable, {16, 38});
  }
  ~PlacementTest() override {
    unsetenv("EVIDOR_REGISTRY_DIR");
    // The error_code overload keeps remove_all from throwing inside the destructor, where an
    // exception would terminate the run.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Create is used for writing, while Saved uses Open, so a test can tell a missing key (nullopt)
  // from a stored value.
  static void Save(const std::string& name, const std::string& value) {
    reg::Key::Create(reg::Root::CurrentUser, kWindowPosKey).WriteString(name, value);
  }
  static std::optional<std::string> Saved(const std::string& name) {
    auto key = reg::Key::Open(reg::Root::CurrentUser, kWindowPosKey);
    if (!key) return std::nullopt;
    return key->ReadString(name);
  }

  std::string dir_;
  testing::CheckedDesk desk_;
  // Declared after desk_, so it is built after the desk it scopes and destroyed before it.
  desk::ScopedDesk scope_{desk_};
};

TEST_F(PlacementTest, SaveWritesTheNormalRectangleAndState) {
  desk::Form form("HtmlForm");
  struct Case {
    WindowState state;
    std::string value;
  };
  // The saved rectangle is the same in every state; only the last number changes (0, 1, 2), and a
  // negative top is written as it is.
  for (const Case& c : std::vector<Case>{{WindowState::Normal, "100,-5,400,300,0"},
                                         {WindowState::Minimized, "100,-5,400,300,1"},
                                         {WindowState::Maximized, "100,-5,400,300,2"}}) {
    form.SetBounds(100, -5, 400, 300);
    form.window_state = c.state;
    SaveFormPlacement(form);
    EXPECT_EQ(Saved("HtmlForm"), c.value);
  }
}

TEST_F(PlacementTest, RestoreReadsTheSavedNumbers) {
  struct Case {
    const char* value;
    Rect bounds;
  };
  // Rect holds right and bottom, so "100,50,400,300" gives right 100 + 400 = 500 and bottom 50 +
  // 300 = 350; in the "+5,1e3,..." case only the sign-prefixed 5 parses, so width 0 gives right 5.
  const std::vector<Case> cases = {
      {"100,50,400,300,0", {100, 50, 500, 350}},
      {"100,50,400,300,2", {100, 50, 500, 350}},  // state is not applied
      {" -20 ; 7 ,300,200", {-20, 7, 280, 207}},  // standard delimiters, blanks trimmed
      {"x,20,,40,1", {0, 20, 0, 60}},             // non-numeric and missing count as 0
      {"+5,1e3,12abc,99999999999", {5, 0, 5, 0}},
      {"", {0, 0, 0, 0}},                         // found, all zero
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    Save("HtmlForm", c.value);
    desk::Form form("HtmlForm");
    // Starting from odd bounds, maximized and screen-centred, each expectation shows that restore
    // overwrote that field.
    form.SetBounds(1, 2, 3, 4);
    form.position = Position::ScreenCenter;
    form.window_state = WindowState::Maximized;
    EXPECT_TRUE(RestoreFormPlacement(form));
    EXPECT_EQ(form.BoundsRect(), c.bounds);
    EXPECT_EQ(form.window_state, WindowState::Normal);
    EXPECT_EQ(form.position, Position::Designed);
  }
}

TEST_F(PlacementTest, RestoreOnAVisibleFormKeepsItsPositionPolicy) {
  Save("HtmlForm", "100,50,400,300,0");
  desk::Form form("HtmlForm");
  // Only an invisible form is switched to Designed; the bounds are still applied.
  form.visible = true;
  form.position = Position::ScreenCenter;
  EXPECT_TRUE(RestoreFormPlacement(form));
  EXPECT_EQ(form.position, Position::ScreenCenter);
  EXPECT_EQ(form.BoundsRect(), (Rect{100, 50, 500, 350}));
}

TEST_F(PlacementTest, WithoutASavedValueTheFormIsCentredAndTheKeyCreated) {
  EXPECT_FALSE(reg::KeyExists(reg::Root::CurrentUser, kWindowPosKey));
  struct Case {
    int width;
    int height;
    Rect bounds;
  };
  // Centring uses the full screen height: (1024 - 400) / 2 = 312 and (768 - 300) / 2 = 234; for
  // 300 x 760, a top of 4 would end at 764, past the work area's bottom at 738, and the top edge
  // is kept at 0.
  const std::vector<Case> cases = {
      {400, 300, {312, 234, 712, 534}},
      {401, 301, {311, 233, 712, 534}},    // halves toward zero
      {1100, 800, {0, 0, 1100, 800}},      // larger than the work area: top-left wins
      {300, 760, {362, 0, 662, 760}},
  };
  for (const auto& c : cases) {
    desk::Form form("HtmlForm");
    form.SetBounds(5, 5, c.width, c.height);
    form.position = Position::ScreenCenter;
    // False means that nothing was saved, yet the form is still placed and the key is created
    // (checked after the loop).
    EXPECT_FALSE(RestoreFormPlacement(form));
    EXPECT_EQ(form.BoundsRect(), c.bounds);
    EXPECT_EQ(form.position, Position::Designed);
  }
  EXPECT_TRUE(reg::KeyExists(reg::Root::CurrentUser, kWindowPosKey));
}

TEST_F(PlacementTest, AValueOfAnotherTypeIsARegistryError) {
  // A DWORD under the form's name is not treated as missing: all four entry points throw.
  reg::Key::Create(reg::Root::CurrentUser, kWindowPosKey).WriteDword("HtmlForm", 5);
  desk::Form form("HtmlForm");
  form.SetBounds(1, 2, 3, 4);
  EXPECT_THROW(RestoreFormPlacement(form), reg::RegistryError);
  EXPECT_THROW(RestoreDialogPosition(form), reg::RegistryError);
  EXPECT_THROW(CenterForm(nullptr, form), reg::RegistryError);
  int left = 0;
  int top = 0;
  EXPECT_THROW(LoadWindowPosition("HtmlForm", left, top), reg::RegistryError);
}

TEST_F(PlacementTest, LoadWindowPosition) {
  int left = -1;
  int top = -1;
  // When nothing is saved the outputs are left untouched, so left keeps -1.
  EXPECT_FALSE(LoadWindowPosition("FieldsDialog", left, top));
  EXPECT_EQ(left, -1);
  Save("FieldsDialog", "30,40,500,600,2");
  EXPECT_TRUE(LoadWindowPosition("FieldsDialog", left, top));
  EXPECT_EQ(left, 30);
  EXPECT_EQ(top, 40);
}

TEST_F(PlacementTest, RestoreDialogPositionKeepsTheSize) {
  Save("FieldsDialog", "30,40,500,600,2");
  desk::Form form("FieldsDialog");
  form.SetBounds(1, 2, 316, 189);
  RestoreDialogPosition(form);
  // Only the saved corner 30,40 is used; the size stays 316 x 189, giving 346 and 229.
  EXPECT_EQ(form.BoundsRect(), (Rect{30, 40, 346, 229}));
  EXPECT_EQ(form.position, Position::Designed);

  desk::Form other("Other");
  other.SetBounds(1, 2, 200, 100);
  RestoreDialogPosition(other);
  // With no saved value the dialog is centred on the screen: (1024 - 200) / 2 = 412 and (768 -
  // 100) / 2 = 334.
  EXPECT_EQ(other.BoundsRect(), (Rect{412, 334, 612, 434}));
}

TEST_F(PlacementTest, MoveInsideWorkArea) {
  // Over the right edge: 900 + 200 exceeds 1024, so left becomes 1024 - 200 = 824; an oversized
  // form falls back to the work area's top-left corner 50,30.
  desk_.SetScreen({1024, 768}, {50, 30, 1024, 738});  // task bars left and top too
  struct Case {
    const char* what;
    int x, y, width, height;
    int left, top;
  };
  const std::vector<Case> cases = {
      {"inside", 100, 100, 200, 100, 100, 100},
      {"over the right edge", 900, 100, 200, 100, 824, 100},
      {"over the bottom", 100, 700, 200, 100, 100, 638},
      {"left of the work area", 10, 10, 200, 100, 50, 30},
      {"exactly at the right edge", 824, 638, 200, 100, 824, 638},
      {"larger than the work area", 0, 0, 2000, 1000, 50, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    desk::Form form("F");
    form.SetBounds(0, 0, c.width, c.height);
    form.position = Position::ScreenCenter;
    MoveInsideWorkArea(form, c.x, c.y);
    EXPECT_EQ(form.BoundsRect(), (Rect{c.left, c.top, c.left + c.width, c.top + c.height}));
    EXPECT_EQ(form.position, Position::Designed);
  }
  desk::Form shown("F");
  shown.visible = true;
  shown.position = Position::ScreenCenter;
  // A visible form is moved but keeps its position policy.
  MoveInsideWorkArea(shown, 10, 10);
  EXPECT_EQ(shown.position, Position::ScreenCenter);
}

TEST_F(PlacementTest, CenterFormOverItsOwner) {
  struct Case {
    const char* what;
    Rect owner;
    int width, height;
    int left, top;
  };
  // Above the task bar: the top 600 + (100 - 300) / 2 = 500 would end at 800, past 738, so it
  // becomes 738 - 300 = 438.
  const std::vector<Case> cases = {
      // 10 + (300 - 500) / 2 = -90, raised to the work area's left edge.
      {"wider than the owner", {10, 100, 310, 300}, 500, 100, 0, 150},
      {"inside the owner", {200, 100, 600, 500}, 200, 100, 300, 250},
      // (301 - 500) / 2 is -99, toward zero: 400 - 99.
      {"halves toward zero", {400, 100, 701, 300}, 500, 100, 301, 150},
      {"kept above the task bar", {600, 600, 900, 700}, 100, 300, 700, 438},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    desk::Form owner("Owner");
    owner.SetBounds(c.owner.left, c.owner.top, c.owner.Width(), c.owner.Height());
    desk::Form form("FieldsDialog");
    form.SetBounds(0, 0, c.width, c.height);
    // The value is written on every pass to show it is ignored whenever an owner is given.
    Save("FieldsDialog", "1,2,3,4,0");  // a saved position does not count over an owner
    CenterForm(&owner, form);
    EXPECT_EQ(form.left, c.left);
    EXPECT_EQ(form.top, c.top);
    EXPECT_EQ(form.width, c.width);
  }
}

TEST_F(PlacementTest, CenterFormOverAnOwnerInsideAParent) {
  desk::Form frame("Frame");
  frame.SetBounds(200, 100, 800, 600);  // client area starts at 208, 130
  desk::Form owner("Owner");
  owner.parent = &frame;
  // The owner's left and top are relative to the frame's client area, giving screen 218,150;
  // centring adds (300 - 100) / 2 and (200 - 50) / 2.
  owner.SetBounds(10, 20, 300, 200);
  desk::Form form("Dlg");
  form.SetBounds(0, 0, 100, 50);
  CenterForm(&owner, form);
  EXPECT_EQ(form.left, 218 + 100);
  EXPECT_EQ(form.top, 150 + 75);
}

TEST_F(PlacementTest, CenterFormWithoutOwner) {
  desk::Form form("FieldsDialog");
  form.SetBounds(0, 0, 200, 100);
  CenterForm(nullptr, form);
  EXPECT_EQ(form.BoundsRect(), (Rect{412, 334, 612, 434}));

  Save("FieldsDialog", "100,50,400,300,0");
  CenterForm(nullptr, form);
  EXPECT_EQ(form.BoundsRect(), (Rect{100, 50, 300, 150}));  // saved corner, own size
}

// The field dialog's shape: client 300 x 151, sizeable frame 16 x 38 = 316 x 189.
struct Dialog : TResizeForm {
  // The 300 x 151 client plus the sizeable frame's 16 x 38 gives the limits 316 x 189.
  Dialog() : TResizeForm("FieldsDialog", 300, 151) {
    // A default button with mrOk lets the scripted Enter end ShowModal.
    auto& ok = Add<desk::Button>("OKBtn");
    ok.modal_result = desk::mrOk;
    ok.is_default = true;
  }
};

TEST_F(PlacementTest, ResizeFormKeepsItsWidthAndMinimumHeight) {
  Dialog dialog;
  EXPECT_EQ(dialog.LimitWidth, 316);
  EXPECT_EQ(dialog.LimitHeight, 189);
  struct Case {
    int width, height;
    int got_width, got_height;
  };
  const std::vector<Case> cases = {
      {316, 400, 316, 400},  // taller
      {600, 400, 316, 400},  // not wider
      {200, 400, 316, 400},  // not narrower
      {316, 100, 316, 189},  // not shorter
      {316, 2000, 316, 780},  // the desk's own maximum stays
  };
  for (const auto& c : cases) {
    // Scripts the user's resize and the Enter that closes the dialog; ShowModal then applies the
    // limits to the requested size.
    desk_.MoveWindow(10, 10, c.width, c.height).PressEnter();
    dialog.ShowModal();
    EXPECT_EQ(dialog.width, c.got_width);
    EXPECT_EQ(dialog.height, c.got_height);
  }
}

TEST_F(PlacementTest, ResizeFormWithoutLimitsLeavesTheQueryAlone) {
  Dialog dialog;
  // A zero LimitWidth disables the limits, so the min/max query must come back exactly as the desk
  // filled it.
  dialog.LimitWidth = 0;
  desk::MinMaxInfo info = desk_.DefaultMinMaxInfo(dialog);
  desk::MinMaxInfo before = info;
  dialog.OnGetMinMaxInfo(info);
  EXPECT_EQ(info.min_track, before.min_track);
  EXPECT_EQ(info.max_track, before.max_track);
}

TEST_F(PlacementTest, ResizeFormComesBackWhereItWasLeft) {
  {
    Dialog first;
    // Centred at first: (1024 - 316) / 2, (768 - 189) / 2.
    EXPECT_EQ(first.BoundsRect(), (Rect{354, 289, 670, 478}));
    // Moved, then maximized, then closed: the saved value must hold the normal rectangle together
    // with state 2.
    desk_.MoveWindow(100, 50, 316, 300).SetWindowState(WindowState::Maximized).CloseWindow();
    first.ShowModal();
  }
  // Closed maximized: saved with state 2 and its normal rectangle.
  EXPECT_EQ(Saved("FieldsDialog"), "100,50,316,300,2");
  Dialog second;
  // The reopened dialog takes 100,50 with size 316 x 300 and comes back in the normal state, not
  // maximized.
  EXPECT_EQ(second.BoundsRect(), (Rect{100, 50, 416, 350}));
  EXPECT_EQ(second.window_state, WindowState::Normal);
  EXPECT_EQ(second.position, Position::Designed);
}

TEST_F(PlacementTest, ResizeFormShowsARegistryErrorAndKeepsItsDesignedPlace) {
  reg::Key::Create(reg::Root::CurrentUser, kWindowPosKey).WriteDword("FieldsDialog", 1);
  // The Enter is scripted before construction because the error box appears while the dialog is
  // being built.
  desk_.PressEnter();  // the error box
  // An optional lets the test destroy the dialog at a chosen point and check what destruction
  // wrote.
  std::optional<Dialog> dialog;
  dialog.emplace();
  ASSERT_EQ(desk_.shown().size(), 1U);
  EXPECT_EQ(desk_.shown()[0].at_show.caption, "Chyba");
  std::string text = desk_.shown()[0].at_show.Find("Message")->caption;
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '.');
  EXPECT_EQ(desk_.sounds(), std::vector<desk::Sound>{desk::Sound::Hand});
  // The failed restore leaves the designed place 0,0 and the size that comes from the limits.
  EXPECT_EQ(dialog->BoundsRect(), (Rect{0, 0, 316, 189}));
  EXPECT_EQ(dialog->LimitWidth, 316);
  // Destruction writes a text value in its place.
  dialog.reset();
  EXPECT_EQ(Saved("FieldsDialog"), "0,0,316,189,0");
  EXPECT_EQ(desk_.shown().size(), 1U);
}

}  // namespace
}  // namespace evidor

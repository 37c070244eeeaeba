/*
 * Checks CreateMessageForm's layout, captions, icons and buttons, and MessageDialog's results,
 * against a scripted desk with a fixed character size, so every measure can be worked out by hand.
 * Each test gets a fresh CheckedDesk installed through ScopedDesk. Answers are queued on the desk
 * before the dialog is shown and play once it is open, and CheckedDesk fails the test if any
 * queued step is left. Layout checks build forms without showing them and read snapshots. Result
 * checks run MessageDialog and compare the returned modal result.
 */
#include "util/message_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/desk/scripted_desk.h"
#include "util/desk_test_support.h"
#include "util/resource_texts.h"

namespace evidor {
namespace {

using desk::ControlKind;
using desk::FormSnapshot;
using desk::Rect;
using desk::StandardIcon;

// Scripted desk: 1024 x 768 screen, every character 6 x 13, dialog frame 6 x 25. So
// cx 6, cy 13; margins 12 and 13, spacings 15 and 16, buttons 75 x 22, 6 apart.
class MessageDialogTest : public ::testing::Test {
 protected:
  // With the 6-by-25 dialog frame, a 221-by-96 client area becomes a 227-by-121 window.
  MessageDialogTest() {
    desk_.SetScreen({1024, 768}, {0, 0, 1024, 738});
    desk_.SetCharSize(6, 13);
    desk_.SetFrameExtent(desk::BorderStyle::Dialog, {6, 25});
  }
  // The snapshot taken when the i-th form was shown.
  const FormSnapshot& Shown(std::size_t i = 0) { return desk_.shown().at(i).at_show; }

  // desk_ is declared before scope_, so it is built first and outlives the scope that installs it.
  testing::CheckedDesk desk_;
  desk::ScopedDesk scope_{desk_};
};

TEST_F(MessageDialogTest, LayoutFromTheFontMeasures) {
  struct Case {
    const char* what;
    std::string text;
    TMsgDlgType type;
    TMsgDlgButtons buttons;
    Rect image;  // empty: no icon
    Rect message;
    std::vector<std::string> buttons_in_order;
    std::vector<int> button_lefts;
    int client_width;
    int client_height;
  };
  // Thirty five-letter words with 29 spaces make 179 characters.
  const std::string long_text = [] {
    std::string t;
    for (int i = 0; i < 30; ++i) t += i == 0 ? "slovo" : " slovo";
    return t;
  }();
  // Rects are left, top, right, bottom. In the long case, three 13-pixel lines are 39 high: width
  // 498 + 47 + 24 = 569, height 39 + 22 + 16 + 26 = 103. In the custom case, "Ahoj" is 24 wide
  // with no icon: width max(24, 75) + 24 = 99, height 13 + 22 + 16 + 26 = 77.
  const std::vector<Case> cases = {
      // Text 25 characters = 150 wide; with the icon 150 + 32 + 15 = 197.
      {"error with OK", "Nenalezen alias \"Evidor\".", mtError, kButtonsOK,
       {12, 13, 44, 45}, {59, 13, 209, 26}, {"OK"}, {73}, 221, 96},
      // Two buttons 156 wide stay inside the 191 wide text block.
      {"question Yes/No", "Chcete přerušit operaci?", mtConfirmation, kButtonsYesNo,
       {12, 13, 44, 45}, {59, 13, 203, 26}, {"Yes", "No"}, {29, 110}, 215, 96},
      // Three buttons 237 wide are wider than the text block.
      {"question Yes/No/Cancel", "Chcete přerušit operaci?", mtConfirmation,
       kButtonsYesNoCancel, {12, 13, 44, 45}, {59, 13, 203, 26},
       {"Yes", "No", "Cancel"}, {12, 93, 174}, 261, 96},
      // Wrapped at half the screen (512): 14 words a line, three lines 498 wide.
      {"long text wraps", long_text, mtInformation, kButtonsOK,
       {12, 13, 44, 45}, {59, 13, 557, 52}, {"OK"}, {247}, 569, 103},
      // No icon: the text starts at the margin and the block keeps its own height.
      {"custom kind", "Ahoj", mtCustom, kButtonsOK,
       {}, {12, 13, 36, 26}, {"OK"}, {12}, 99, 77},
      // No buttons at all: the row keeps its height.
      {"no buttons", "Ahoj", mtWarning, 0,
       {12, 13, 44, 45}, {59, 13, 83, 26}, {}, {}, 95, 96},
  };
  // Only the mtCustom caption uses the title; the layout does not.
  desk_.application().title = "Tervan 7";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto form = CreateMessageForm(c.text, c.type, c.buttons);
    FormSnapshot s = desk::ScriptedDesk::Snapshot(*form);
    EXPECT_EQ(s.client, (desk::Size{c.client_width, c.client_height}));
    const auto* image = s.Find("Image");
    if (c.image == Rect{}) {
      EXPECT_EQ(image, nullptr);
    } else {
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(image->bounds, c.image);
    }
    const auto* message = s.Find("Message");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->bounds, c.message);
    EXPECT_EQ(message->caption, c.text);
    EXPECT_TRUE(message->word_wrap);
    auto buttons = s.OfKind(ControlKind::Button);
    ASSERT_EQ(buttons.size(), c.buttons_in_order.size());
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      EXPECT_EQ(buttons[i]->name, c.buttons_in_order[i]);
      EXPECT_EQ(buttons[i]->bounds.left, c.button_lefts[i]);
      EXPECT_EQ(buttons[i]->bounds.Width(), 75);
      EXPECT_EQ(buttons[i]->bounds.Height(), 22);
      // Button tops equal the text block plus the vertical margin 13 and the vertical spacing 16.
      int block = c.image == Rect{} ? message->bounds.Height()
                                    : std::max(32, message->bounds.Height());
      EXPECT_EQ(buttons[i]->bounds.top, block + 13 + 16);
    }
    // Half the screen less half the window, each halved on its own.
    EXPECT_EQ(form->left, 512 - form->width / 2);
    EXPECT_EQ(form->top, 384 - form->height / 2);
    EXPECT_EQ(form->border_style, desk::BorderStyle::Dialog);
    EXPECT_EQ(form->font, desk_.MessageFont());
  }
}

TEST_F(MessageDialogTest, CaptionsAndIconsByKind) {
  desk_.application().title = "Tervan 7";
  struct Case {
    TMsgDlgType type;
    std::string caption;
    StandardIcon icon;
  };
  const std::vector<Case> cases = {
      {mtWarning, "Upozornění", StandardIcon::Exclamation},
      {mtError, "Chyba", StandardIcon::Hand},
      {mtInformation, "Informace", StandardIcon::Asterisk},
      {mtConfirmation, "Potvrzení", StandardIcon::Question},
      {mtCustom, "Tervan 7", StandardIcon::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    auto form = CreateMessageForm("x", c.type, kButtonsOK);
    EXPECT_EQ(form->caption, c.caption);
    auto* image = form->FindAs<desk::Image>("Image");
    EXPECT_EQ(image == nullptr ? StandardIcon::None : image->icon, c.icon);
  }
}

// The results appear as plain numbers: OK 1, Cancel 2, Abort 3, Retry 4, Ignore 5, Yes 6, No 7,
// All 8, NoToAll 9, YesToAll 10, and Help 0.
TEST_F(MessageDialogTest, ButtonsCaptionsResultsDefaultAndCancel) {
  struct Expect {
    std::string name;
    std::string caption;
    int result;
    bool is_default;
    bool is_cancel;
  };
  struct Case {
    const char* what;
    TMsgDlgButtons buttons;
    std::vector<Expect> expected;
  };
  // OK alone is both the default and the cancel button.
  const std::vector<Case> cases = {
      {"OK", kButtonsOK, {{"OK", "OK", 1, true, true}}},
      {"Yes/No", kButtonsYesNo,
       {{"Yes", "&Ano", 6, true, false}, {"No", "&Ne", 7, false, true}}},
      {"Yes/No/Cancel", kButtonsYesNoCancel,
       {{"Yes", "&Ano", 6, true, false},
        {"No", "&Ne", 7, false, false},
        {"Cancel", "Storno", 2, false, true}}},
      {"Abort/Retry/Ignore: Retry is default, nothing cancels",
       ButtonBit(mbAbort) | ButtonBit(mbRetry) | ButtonBit(mbIgnore),
       {{"Abort", "&Přerušit", 3, false, false},
        {"Retry", "&Znovu", 4, true, false},
        {"Ignore", "&Ignorovat", 5, false, false}}},
      {"the rest, left to right",
       ButtonBit(mbAll) | ButtonBit(mbNoToAll) | ButtonBit(mbYesToAll) | ButtonBit(mbHelp),
       {{"All", "&Všechno", 8, false, false},
        {"NoToAll", "Ne &všem", 9, false, false},
        {"YesToAll", "Ano &všem", 10, false, false},
        {"Help", "Nápo&věda", 0, false, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto form = CreateMessageForm("x", mtConfirmation, c.buttons);
    FormSnapshot snapshot = desk::ScriptedDesk::Snapshot(*form);
    auto buttons = snapshot.OfKind(ControlKind::Button);
    ASSERT_EQ(buttons.size(), c.expected.size());
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      SCOPED_TRACE(c.expected[i].name);
      EXPECT_EQ(buttons[i]->name, c.expected[i].name);
      EXPECT_EQ(buttons[i]->caption, c.expected[i].caption);
      EXPECT_EQ(buttons[i]->modal_result, c.expected[i].result);
      EXPECT_EQ(buttons[i]->is_default, c.expected[i].is_default);
      EXPECT_EQ(buttons[i]->is_cancel, c.expected[i].is_cancel);
    }
  }
}

// At 6 pixels, "Storno" is 36 + 8 = 44, below the 75 minimum.
TEST_F(MessageDialogTest, ButtonWidthFollowsTheWidestCaption) {
  // Measured once with the 6-pixel font ("Storno" 44)...
  EXPECT_EQ(CreateMessageForm("x", mtConfirmation, kButtonsYesNoCancel)->metrics().button_width,
            75);
  // ...and again with a 1-pixel font, where the minimum is 50 / 4 = 12, so captions
  // decide. The access mark "&" is not drawn and not measured.
  desk_.SetCharSize(1, 13);
  struct Case {
    TMsgDlgButtons buttons;
    int width;
  };
  // "Nápo&věda" has nine characters with its access mark but eight without it.
  const std::vector<Case> cases = {
      {kButtonsYesNo, 12},                      // "Ano" 3 + 8 = 11 is below the minimum
      {kButtonsYesNoCancel, 14},                // "Storno" 6 + 8
      {ButtonBit(mbOK) | ButtonBit(mbHelp), 16},  // "Nápověda" 8 + 8, not 17
  };
  for (const auto& c : cases) {
    auto form = CreateMessageForm("x", mtConfirmation, c.buttons);
    EXPECT_EQ(form->metrics().button_width, c.width);
  }
}

TEST_F(MessageDialogTest, RightToLeftMirrorsTheText) {
  desk_.application().right_to_left = true;
  auto form = CreateMessageForm("Nenalezen alias \"Evidor\".", mtError, kButtonsOK);
  auto* message = form->FindAs<desk::Label>("Message");
  // Client width 221 minus the label left 59 minus the text width 150.
  EXPECT_EQ(message->left, 221 - 59 - 150);
  EXPECT_TRUE(form->right_to_left);
}

// Each case queues its steps on the shared desk before the dialog opens. ScriptDone then confirms
// the dialog consumed them all.
TEST_F(MessageDialogTest, ResultsOfTheUsersAnswers) {
  struct Case {
    const char* what;
    TMsgDlgButtons buttons;
    std::function<void(desk::ScriptedDesk&)> script;
    int result;
  };
  // The close box gives 2, Cancel. With Abort/Retry/Ignore there is no cancel button, so Esc
  // changes nothing and only the close box ends the dialog.
  const std::vector<Case> cases = {
      {"Yes/No, Esc", kButtonsYesNo, [](auto& d) { d.PressEscape(); }, 7},
      {"Yes/No, Enter", kButtonsYesNo, [](auto& d) { d.PressEnter(); }, 6},
      {"Yes/No, close box", kButtonsYesNo, [](auto& d) { d.CloseWindow(); }, 2},
      {"Yes/No/Cancel, Esc", kButtonsYesNoCancel, [](auto& d) { d.PressEscape(); }, 2},
      {"Yes/No/Cancel, No", kButtonsYesNoCancel, [](auto& d) { d.ClickButton("No"); }, 7},
      {"OK, Esc", kButtonsOK, [](auto& d) { d.PressEscape(); }, 1},
      {"Abort/Retry/Ignore, Esc does nothing",
       ButtonBit(mbAbort) | ButtonBit(mbRetry) | ButtonBit(mbIgnore),
       [](auto& d) { d.PressEscape().CloseWindow(); }, 2},
      {"Abort/Retry/Ignore, Enter", ButtonBit(mbAbort) | ButtonBit(mbRetry) | ButtonBit(mbIgnore),
       [](auto& d) { d.PressEnter(); }, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.script(desk_);
    EXPECT_EQ(MessageDialog("Otázka?", mtConfirmation, c.buttons, 0), c.result);
    EXPECT_TRUE(desk_.ScriptDone());
  }
}

TEST_F(MessageDialogTest, MessageDialogCentresAndOwnsTheForm) {
  desk_.application().handle = 77;
  desk_.PressEnter();
  MessageDialog("Nenalezen alias \"Evidor\".", mtError, kButtonsOK, 5);
  const auto& s = Shown();
  // Centred by the desk: (1024 - 227) / 2, (768 - 121) / 2.
  EXPECT_EQ(s.bounds, (Rect{398, 323, 625, 444}));
  EXPECT_EQ(s.owner, 77U);
  EXPECT_EQ(s.help_context, 5);
  EXPECT_EQ(desk_.shown().size(), 1U);
}

TEST_F(MessageDialogTest, HelpButtonOpensHelpAndStaysOpen) {
  desk_.application().help_file = "/opt/tervan/Tervan.hlp";
  // The Help click leaves the dialog open, and the Enter that follows presses the default OK.
  desk_.ClickButton("Help").PressEnter();
  EXPECT_EQ(MessageDialog("x", mtInformation, ButtonBit(mbOK) | ButtonBit(mbHelp), 42), mrOk);
  EXPECT_EQ(desk_.help_requests(), std::vector<std::string>{"/opt/tervan/Tervan.hlp#42"});
}

TEST_F(MessageDialogTest, ShowErrorAndShowInformation) {
  struct Case {
    const char* what;
    bool error;
    std::string text;
    std::string shown;
    bool beeps;
  };
  const std::string no_point(res::kNoPointFound);
  const std::vector<Case> cases = {
      {"error gains a final period", true, "Nenalezen alias \"Evidor\"",
       "Nenalezen alias \"Evidor\".", true},
      {"error keeps its one period", true, "Hotovo.", "Hotovo.", true},
      {"empty error stays empty", true, "", "", true},
      {"no point found beeps", false, no_point, no_point + ".", true},
      {"no point found with period is another text", false, no_point + ".", no_point + ".",
       false},
      {"other information is silent", false, "Uloženo", "Uloženo.", false},
      {"empty information", false, "", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A desk of its own for each case, so the sounds and shown forms of one case do not carry into
    // the next.
    testing::CheckedDesk d;
    desk::ScopedDesk scope(d);
    std::size_t sounds_when_shown = 99;
    // Records the number of sounds at the moment the form appears. The 99 stays if no form is ever
    // shown.
    d.Do([&](desk::Form&) { sounds_when_shown = d.sounds().size(); }).PressEnter();
    if (c.error) ShowError(c.text);
    else ShowInformation(c.text);
    ASSERT_EQ(d.shown().size(), 1U);
    const auto& s = d.shown()[0].at_show;
    EXPECT_EQ(s.caption, c.error ? "Chyba" : "Informace");
    EXPECT_EQ(s.Find("Message")->caption, c.shown);
    // Both kinds have an icon, so Find does not return null here.
    EXPECT_EQ(s.Find("Image")->icon, c.error ? StandardIcon::Hand : StandardIcon::Asterisk);
    auto buttons = s.OfKind(ControlKind::Button);
    ASSERT_EQ(buttons.size(), 1U);
    EXPECT_EQ(buttons[0]->caption, "OK");
    std::vector<desk::Sound> expected_sounds;
    if (c.beeps) expected_sounds.push_back(desk::Sound::Hand);
    EXPECT_EQ(d.sounds(), expected_sounds);
    // The sound plays before the box appears.
    EXPECT_EQ(sounds_when_shown, expected_sounds.size());
  }
}

}  // namespace
}  // namespace evidor

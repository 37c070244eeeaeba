// Without a screen, windows are told on standard error and answered at once.
#include "platform/desk/console_desk.h"

#include <sstream>

#include <gtest/gtest.h>

#include "platform/desk/open_dialog.h"

namespace evidor::desk {
namespace {

// Builds a confirmation form with one label and one button per (caption, modal result) pair. The
// button at cancel_index becomes the cancel button, and -1 leaves none.
struct Box {
  Form form{"MessageForm"};
  explicit Box(const std::vector<std::pair<std::string, int>>& buttons, int cancel_index) {
    form.caption = "Potvrzení";
    form.Add<Label>("Message").caption = "Smazat záznam?";
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      auto& b = form.Add<Button>(buttons[i].first);
      b.caption = buttons[i].first;
      b.modal_result = buttons[i].second;
      b.is_cancel = static_cast<int>(i) == cancel_index;
    }
  }
};

TEST(ConsoleDesk, AWindowIsPrintedAndAnsweredWithItsCancelButton) {
  struct Case {
    std::vector<std::pair<std::string, int>> buttons;
    int cancel_index;
    int result;
    std::string line;
  };
  // Each case lists the buttons, the cancel index, the expected result and the expected printed
  // line. With no cancel button, the form is settled by its close box, and the test expects
  // mrCancel and "[zavřeno]".
  for (const Case& c : std::vector<Case>{
           {{{"&Ano", mrYes}, {"&Ne", mrNo}}, 1, mrNo, "Potvrzení: Smazat záznam? [Ne]\n"},
           {{{"&Ano", mrYes}, {"&Ne", mrNo}, {"Storno", mrCancel}}, 2, mrCancel,
            "Potvrzení: Smazat záznam? [Storno]\n"},
           {{{"OK", mrOk}}, 0, mrOk, "Potvrzení: Smazat záznam? [OK]\n"},
           {{{"&Ano", mrYes}}, -1, mrCancel, "Potvrzení: Smazat záznam? [zavřeno]\n"},
       }) {
    std::ostringstream out;
    ConsoleDesk desk(out);
    Box box(c.buttons, c.cancel_index);
    bool shown = false;
    bool closed = false;
    box.form.on_show = [&](Form&) { shown = true; };
    box.form.on_close = [&](Form&) { closed = true; };
    EXPECT_EQ(desk.ShowModal(box.form), c.result);
    EXPECT_EQ(out.str(), c.line);
    EXPECT_TRUE(shown && closed);
    // ShowModal's scope guard has already reset visibility on return.
    EXPECT_FALSE(box.form.visible);
  }
}

TEST(ConsoleDesk, TheFileDialogChoosesNothingAndKeysAreUp) {
  std::ostringstream out;
  ConsoleDesk desk(out);
  OpenDialog dialog;
  EXPECT_FALSE(desk.ExecuteOpenDialog(dialog));
  // The console dialog only prints its title, here the default "Otevřít", so file_name stays as it
  // was.
  EXPECT_TRUE(dialog.file_name.empty());
  EXPECT_FALSE(desk.IsKeyDown(Key::Escape));
}

}  // namespace
}  // namespace evidor::desk

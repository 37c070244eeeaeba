#include "util/desk_test_support.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "util/message_dialog.h"

namespace evidor {
namespace {

// A script cut short by a dialog that closed early fails the test, naming the steps
// that never ran; a script played whole, or none at all, passes.
TEST(CheckedDesk, StepsLeftWhenTheDeskGoesAwayFailTheTest) {
  EXPECT_NONFATAL_FAILURE(
      {
        testing::CheckedDesk d;
        desk::ScopedDesk scope(d);
        d.PressEnter().ClickButton("Uložit", "HtmlForm");
        ShowInformation("Hotovo");  // takes only the first step
      },
      "HtmlForm: klik na Uložit");
  {
    testing::CheckedDesk d;
    desk::ScopedDesk scope(d);
    d.PressEnter();
    ShowInformation("Hotovo");
  }
  { testing::CheckedDesk idle; }
}

}  // namespace
}  // namespace evidor

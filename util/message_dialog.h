#pragma once
// The module's message dialog: an icon for the kind of message, the text, and a row of
// buttons, laid out from the measures of the desk's message font.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/desk/form.h"

namespace evidor {

// Modal results of the buttons (callers compare MessageDialog's result with them).
using desk::mrAbort;
using desk::mrAll;
using desk::mrCancel;
using desk::mrIgnore;
using desk::mrNo;
using desk::mrNone;
using desk::mrNoToAll;
using desk::mrOk;
using desk::mrRetry;
using desk::mrYes;
using desk::mrYesToAll;

enum TMsgDlgType { mtWarning = 0, mtError = 1, mtInformation = 2, mtConfirmation = 3, mtCustom = 4 };

// Button numbers, in their order from left to right.
enum TMsgDlgBtn {
  mbYes = 0,
  mbNo = 1,
  mbOK = 2,
  mbCancel = 3,
  mbAbort = 4,
  mbRetry = 5,
  mbIgnore = 6,
  mbAll = 7,
  mbNoToAll = 8,
  mbYesToAll = 9,
  mbHelp = 10,
};

// A button set: bit n for button number n.
using TMsgDlgButtons = std::uint16_t;
constexpr TMsgDlgButtons ButtonBit(TMsgDlgBtn b) {
  return static_cast<TMsgDlgButtons>(1U << static_cast<unsigned>(b));
}
inline constexpr TMsgDlgButtons kButtonsOK = 4;
inline constexpr TMsgDlgButtons kButtonsYesNo = 3;
inline constexpr TMsgDlgButtons kButtonsYesNoCancel = 11;

// The dialog form. Its layout metrics are kept for whoever needs them (tests do).
class TMessageForm : public desk::Form {
 public:
  TMessageForm();

  struct Metrics {
    int cx = 0;  // average character width and height of the message font
    int cy = 0;
    int horz_margin = 0;
    int vert_margin = 0;
    int horz_spacing = 0;
    int vert_spacing = 0;
    int button_width = 0;
    int button_height = 0;
    int button_spacing = 0;
    int text_width = 0;  // the wrapped text alone
    int text_height = 0;
    int icon_text_width = 0;  // the text block, with the icon when there is one
    int icon_text_height = 0;
    int buttons_width = 0;
  };
  const Metrics& metrics() const { return metrics_; }

  // The Help button: the application's help at the form's help context.
  void HelpButtonClick();

 private:
  friend std::unique_ptr<TMessageForm> CreateMessageForm(const std::string&, TMsgDlgType,
                                                         TMsgDlgButtons);
  Metrics metrics_;
};

// A new message form, not shown.
std::unique_ptr<TMessageForm> CreateMessageForm(const std::string& text, TMsgDlgType type,
                                                TMsgDlgButtons buttons);
// Shows the message centred on the screen and returns the result of the button pressed
// (mrCancel when the window was closed from its system menu).
int MessageDialog(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                  int help_context);
// Information with OK; "Žádný bod nebyl nalezen" also beeps. A final "." is added.
void ShowInformation(const std::string& text);
// Error with OK and the error sound. A final "." is added.
void ShowError(const std::string& text);

}  // namespace evidor

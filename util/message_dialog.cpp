/*
 * Builds and shows the module's message dialog. CreateMessageForm measures the desk's message font
 * and derives margins, spacings and the button size from the average character cell. It then sizes
 * the client area to fit the icon, the wrapped text and the button row, and adds the controls.
 * MessageDialog sets the help context and shows the form modally. Buttons() is indexed by the
 * TMsgDlgBtn value, giving each button's control name, caption and modal result in left-to-right
 * order. Caption widths go into one process-wide cache guarded by a mutex, which is emptied
 * whenever the desk, font or average size changes.
 */
#include "util/message_dialog.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "platform/desk/desk.h"
#include "util/resource_texts.h"

namespace evidor {

namespace {

// Equals the number of TMsgDlgBtn values, mbYes = 0 through mbHelp = 10. It also sizes the table
// and the width cache.
constexpr int kButtonCount = 11;

struct ButtonDef {
  const char* name;
  std::string_view caption;
  int result;
};

// Entries must stay in enum order, because the button number is used as the index. Help has
// mrNone, so pressing it does not end the modal loop; its click handler opens the help instead.
const std::array<ButtonDef, kButtonCount>& Buttons() {
  static const std::array<ButtonDef, kButtonCount> defs{{
      {"Yes", res::kButtonYes, mrYes},
      {"No", res::kButtonNo, mrNo},
      {"OK", res::kButtonOK, mrOk},
      {"Cancel", res::kButtonCancel, mrCancel},
      {"Abort", res::kButtonAbort, mrAbort},
      {"Retry", res::kButtonRetry, mrRetry},
      {"Ignore", res::kButtonIgnore, mrIgnore},
      {"All", res::kButtonAll, mrAll},
      {"NoToAll", res::kButtonNoToAll, mrNoToAll},
      {"YesToAll", res::kButtonYesToAll, mrYesToAll},
      {"Help", res::kButtonHelp, mrNone},
  }};
  return defs;
}

// Caption widths are measured once per button. The cache belongs to one desk and one
// font: a test that swaps the desk or its font measures again.
struct WidthCache {
  // Guards every field below, since callers share the one cache.
  std::mutex mutex;
  // 0 until the first measurement, so the first call always resets the cache.
  std::uint64_t desk = 0;
  desk::Font font;
  desk::Size average;
  // 0 means the button has not been measured under the current desk and font.
  std::array<int, kButtonCount> widths{};
};

WidthCache& Cache() {
  static WidthCache cache;
  return cache;
}

// What a single-line caption shows: "&" marks the access key and is not drawn, "&&"
// draws one "&".
std::string WithoutAccessMark(std::string_view caption) {
  // For example, "Nápo&věda" gives "Nápověda", "A&&B" gives "A&B", and a trailing "&" is dropped.
  std::string out;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      if (i + 1 < caption.size() && caption[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += caption[i];
  }
  return out;
}

// The visible caption's width plus 8. With 1-pixel characters, "Storno" gives 6 + 8 = 14.
int CaptionWidth(const desk::Desk& d, const desk::Font& font, desk::Size average, int button) {
  WidthCache& cache = Cache();
  std::lock_guard lock(cache.mutex);
  // Any change of desk serial, font or average size empties all entries, so a test that changes
  // the character size measures again.
  if (cache.desk != d.serial() || !(cache.font == font) || !(cache.average == average)) {
    cache.desk = d.serial();
    cache.font = font;
    cache.average = average;
    cache.widths.fill(0);
  }
  auto& w = cache.widths[static_cast<std::size_t>(button)];
  // A measured width is at least 8 because of the added padding, so 0 safely marks an empty slot.
  if (w == 0) {
    w = d.TextExtent(font, WithoutAccessMark(Buttons()[static_cast<std::size_t>(button)].caption))
            .width +
        8;
  }
  return w;
}

bool Has(TMsgDlgButtons set, TMsgDlgBtn b) { return (set & ButtonBit(b)) != 0; }

// mtCustom, or any value outside the enum, falls through to the application's title.
std::string Caption(TMsgDlgType type) {
  switch (type) {
    case mtWarning: return std::string(res::kCaptionWarning);
    case mtError: return std::string(res::kCaptionError);
    case mtInformation: return std::string(res::kCaptionInformation);
    case mtConfirmation: return std::string(res::kCaptionConfirmation);
    case mtCustom: break;
  }
  return desk::Current().application().title;
}

desk::StandardIcon Icon(TMsgDlgType type) {
  switch (type) {
    case mtWarning: return desk::StandardIcon::Exclamation;
    case mtError: return desk::StandardIcon::Hand;
    case mtInformation: return desk::StandardIcon::Asterisk;
    case mtConfirmation: return desk::StandardIcon::Question;
    case mtCustom: break;
  }
  return desk::StandardIcon::None;
}

// An empty text stays empty. Only the last character is checked, so "Hotovo." is left as it is.
std::string WithFinalPeriod(std::string text) {
  if (!text.empty() && text.back() != '.') text += '.';
  return text;
}

}  // namespace

TMessageForm::TMessageForm() : desk::Form("MessageForm", "TMessageForm") {}

void TMessageForm::HelpButtonClick() {
  desk::Desk& d = desk::Current();
  d.ShowHelp(d.application().help_file, help_context);
}

std::unique_ptr<TMessageForm> CreateMessageForm(const std::string& text, TMsgDlgType type,
                                                TMsgDlgButtons buttons) {
  desk::Desk& d = desk::Current();
  const desk::Application& app = d.application();
  auto form = std::make_unique<TMessageForm>();
  form->border_style = desk::BorderStyle::Dialog;
  form->owner = app.handle;
  form->font = d.MessageFont();
  form->right_to_left = app.right_to_left;

  TMessageForm::Metrics& m = form->metrics_;
  // The average cell comes from 52 letters. With 6-pixel characters the width is 312, so cx = 312
  // / 52 = 6.
  desk::Size average = d.TextExtent(form->font,
                                    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  m.cx = average.width / 52;
  m.cy = average.height;
  // Horizontal measures are in quarters of cx and vertical ones in eighths of cy. With cx 6 and cy
  // 13 this gives margins 12 and 13, spacings 15 and 16, buttons 75 by 22 (182 / 8 truncates to
  // 22), and 6 between buttons.
  m.horz_margin = 8 * m.cx / 4;
  m.vert_margin = 8 * m.cy / 8;
  m.horz_spacing = 10 * m.cx / 4;
  m.vert_spacing = 10 * m.cy / 8;
  m.button_width = 50 * m.cx / 4;
  // Only buttons in the set can widen the minimum of 50 quarters.
  for (int b = 0; b < kButtonCount; ++b) {
    if (Has(buttons, static_cast<TMsgDlgBtn>(b))) {
      m.button_width = std::max(m.button_width, CaptionWidth(d, form->font, average, b));
    }
  }
  m.button_height = 14 * m.cy / 8;
  m.button_spacing = 4 * m.cx / 4;

  desk::Size screen = d.ScreenSize();
  // Text wraps at half the screen width, 512 on a 1024-pixel screen.
  desk::Size text_block = d.WrappedTextExtent(form->font, text, screen.width / 2);
  m.text_width = text_block.width;
  m.text_height = text_block.height;
  desk::StandardIcon icon = Icon(type);
  m.icon_text_width = m.text_width;
  m.icon_text_height = m.text_height;
  // The 32-by-32 icon and one horizontal spacing stand left of the text, and the block is at least
  // as tall as the icon.
  if (icon != desk::StandardIcon::None) {
    m.icon_text_width += 32 + m.horz_spacing;
    m.icon_text_height = std::max(m.icon_text_height, 32);
  }

  int count = 0;
  for (int b = 0; b < kButtonCount; ++b) {
    if (Has(buttons, static_cast<TMsgDlgBtn>(b))) ++count;
  }
  // Three 75-pixel buttons take 3 × 75 + 2 × 6 = 237. An empty set takes 0, so the row still keeps
  // its height below.
  m.buttons_width = count == 0 ? 0 : count * m.button_width + (count - 1) * m.button_spacing;

  // For a 150-pixel text with an icon and OK: width max(197, 75) + 24 = 221, height max(13, 32) +
  // 22 + 16 + 26 = 96.
  form->SetClientSize(std::max(m.icon_text_width, m.buttons_width) + 2 * m.horz_margin,
                      m.icon_text_height + m.button_height + m.vert_spacing + 2 * m.vert_margin);
  // Each half is truncated on its own before subtracting.
  form->left = screen.width / 2 - form->width / 2;
  form->top = screen.height / 2 - form->height / 2;
  form->caption = Caption(type);

  if (icon != desk::StandardIcon::None) {
    auto& image = form->Add<desk::Image>("Image");
    image.icon = icon;
    image.SetBounds(m.horz_margin, m.vert_margin, 32, 32);
  }

  auto& message = form->Add<desk::Label>("Message");
  message.word_wrap = true;
  message.caption = text;
  // 32 + 15 + 12 = 59 with an icon, just the margin without one. Right to left mirrors the
  // position in the client width, for example 221 − 59 − 150 = 12.
  int label_left = m.icon_text_width - m.text_width + m.horz_margin;
  if (form->right_to_left) {
    label_left = form->ClientWidth() - label_left - m.text_width;
    message.alignment = desk::TextAlign::Right;
  }
  message.SetBounds(label_left, m.vert_margin, m.text_width, m.text_height);

  // The fallbacks may name a button that is not in the set, and then no button gets the flag. With
  // Abort/Retry/Ignore, the cancel choice falls to OK, which is absent, so Esc closes nothing.
  TMsgDlgBtn default_button = Has(buttons, mbOK) ? mbOK : Has(buttons, mbYes) ? mbYes : mbRetry;
  TMsgDlgBtn cancel_button =
      Has(buttons, mbCancel) ? mbCancel : Has(buttons, mbNo) ? mbNo : mbOK;
  // Centres the row. For example, (221 − 75) / 2 = 73, or 12 when three buttons set the client
  // width.
  int x = (form->ClientWidth() - m.buttons_width) / 2;
  int y = m.icon_text_height + m.vert_margin + m.vert_spacing;
  TMessageForm* self = form.get();
  for (int b = 0; b < kButtonCount; ++b) {
    auto which = static_cast<TMsgDlgBtn>(b);
    if (!Has(buttons, which)) continue;
    const ButtonDef& def = Buttons()[static_cast<std::size_t>(b)];
    auto& button = form->Add<desk::Button>(def.name);
    button.caption = std::string(def.caption);
    button.modal_result = def.result;
    button.is_default = which == default_button;
    button.is_cancel = which == cancel_button;
    button.SetBounds(x, y, m.button_width, m.button_height);
    x += m.button_width + m.button_spacing;
    // The handler reaches the form through the captured raw pointer.
    if (which == mbHelp) button.on_click = [self](desk::Button&) { self->HelpButtonClick(); };
  }
  return form;
}

// ScreenCenter has the desk centre the whole window, frame included, in place of the left and top
// that CreateMessageForm computed from the client size.
int MessageDialog(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                  int help_context) {
  auto form = CreateMessageForm(text, type, buttons);
  form->help_context = help_context;
  form->position = desk::Position::ScreenCenter;
  return form->ShowModal();
}

void ShowInformation(const std::string& text) {
  // The comparison uses the text before the period is added, so a text that already ends with "."
  // does not beep.
  if (text == res::kNoPointFound) desk::Current().PlaySound(desk::Sound::Hand);
  MessageDialog(WithFinalPeriod(text), mtInformation, kButtonsOK, 0);
}

void ShowError(const std::string& text) {
  // The sound plays before ShowModal, so it is heard before the box appears.
  std::string shown = WithFinalPeriod(text);
  desk::Current().PlaySound(desk::Sound::Hand);
  MessageDialog(shown, mtError, kButtonsOK, 0);
}

}  // namespace evidor

/*
 * Stores each form's placement as one text value "left,top,width,height,state" under
 * kWindowPosKey, named by the form, and reads it back with GetToken and ToInt. Restoring applies a
 * saved value or falls back to centring, setting a not yet visible form to the designed position
 * first. TResizeForm restores in FormCreate from its constructor, saves in FormDestroy from its
 * destructor, and fixes its width to the created size.
 */
#include "util/window_placement.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <exception>
#include <optional>

#include "platform/desk/desk.h"
#include "platform/registry/registry.h"
#include "util/message_dialog.h"
#include "util/string_helpers.h"

namespace evidor {

namespace {

// A token as an integer; anything that is not one counts as 0.
int ToInt(const std::string& token) {
  std::string_view s = token;
  // std::from_chars rejects a leading "+", so it is stripped; "+5" gives 5, while "", "12x" and an
  // out-of-range number give 0.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  int value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return 0;
  return value;
}

// The saved numbers of a form, or nothing. The key is created when missing, also when
// only reading.
std::optional<std::array<int, 5>> ReadPlacement(const std::string& form_name) {
  auto key = registry::Key::Create(registry::Root::CurrentUser, kWindowPosKey);
  std::optional<std::string> value = key.ReadString(form_name);
  if (!value) return std::nullopt;
  std::array<int, 5> numbers{};
  // Missing tokens read as 0: a value "10,20" gives 10,20,0,0,0.
  for (int i = 0; i < 5; ++i) numbers[static_cast<std::size_t>(i)] = ToInt(GetToken(*value, i + 1));
  return numbers;
}

void CenterOnScreen(desk::Form& form) {
  desk::Size screen = desk::Current().ScreenSize();
  MoveInsideWorkArea(form, (screen.width - form.width) / 2, (screen.height - form.height) / 2);
}

}  // namespace

void SaveFormPlacement(const desk::Form& form) {
  // Five ints of at most 11 characters each plus four commas need 59 characters, so 80 is enough.
  char text[80];
  std::snprintf(text, sizeof text, "%d,%d,%d,%d,%d", form.left, form.top, form.width,
                form.height, static_cast<int>(form.window_state));
  auto key = registry::Key::Create(registry::Root::CurrentUser, kWindowPosKey);
  key.WriteString(form.name(), text);
}

bool RestoreFormPlacement(desk::Form& form) {
  if (auto saved = ReadPlacement(form.name())) {
    // Designed position, or the desk would centre the form again when showing it.
    if (!form.visible) form.position = desk::Position::Designed;
    const auto& n = *saved;
    form.SetBounds(n[0], n[1], n[2], n[3]);
    form.window_state = desk::WindowState::Normal;
    return true;
  }
  CenterOnScreen(form);
  return false;
}

bool LoadWindowPosition(const std::string& form_name, int& left, int& top) {
  auto saved = ReadPlacement(form_name);
  if (!saved) return false;
  left = (*saved)[0];
  top = (*saved)[1];
  return true;
}

void RestoreDialogPosition(desk::Form& form) {
  int left = 0;
  int top = 0;
  if (LoadWindowPosition(form.name(), left, top)) {
    if (!form.visible) form.position = desk::Position::Designed;
    form.left = left;
    form.top = top;
  } else {
    CenterOnScreen(form);
  }
}

void MoveInsideWorkArea(desk::Form& form, int x, int y) {
  desk::Rect work = desk::Current().WorkArea();
  // Right and bottom are clamped before left and top, so a form larger than the work area keeps
  // its top-left inside: width 1200, x 100 and a work area 0 to 1000 give -200, then 0.
  if (x + form.width > work.right) x = work.right - form.width;
  if (y + form.height > work.bottom) y = work.bottom - form.height;
  if (x < work.left) x = work.left;
  if (y < work.top) y = work.top;
  if (!form.visible) form.position = desk::Position::Designed;
  form.SetBounds(x, y, form.width, form.height);
}

void CenterForm(const desk::Form* owner, desk::Form& form) {
  if (owner != nullptr) {
    desk::Point origin{owner->left, owner->top};
    // An owner with a parent has its left and top in the parent's client coordinates, so they are
    // turned into screen points first.
    if (owner->parent != nullptr) origin = owner->parent->ClientToScreen(origin);
    MoveInsideWorkArea(form, origin.x + (owner->width - form.width) / 2,
                       origin.y + (owner->height - form.height) / 2);
  } else {
    // Centring first leaves a form without a saved position centred; a saved left and top then
    // replace it.
    CenterOnScreen(form);
    RestoreDialogPosition(form);
  }
}

TResizeForm::TResizeForm(std::string name, int client_width, int client_height,
                         desk::BorderStyle border)
    : desk::Form(std::move(name)) {
  border_style = border;
  SetClientSize(client_width, client_height);
  FormCreate();
}

TResizeForm::~TResizeForm() {
  try {
    FormDestroy();
  } catch (const std::exception& e) {
    try {
      ShowError(e.what());
    } catch (...) {
      // Nothing can be shown without a desk; the placement is simply not saved.
    }
  }
}

void TResizeForm::FormCreate() {
  // Taken before the saved placement is applied, so the limits are the designed size, not the
  // restored one.
  LimitWidth = width;
  LimitHeight = height;
  try {
    RestoreFormPlacement(*this);
  } catch (const std::exception& e) {
    // The form is still created, at its designed place and size.
    ShowError(e.what());
  }
}

void TResizeForm::FormDestroy() { SaveFormPlacement(*this); }

void TResizeForm::WMGetMinMaxInfo(desk::MinMaxInfo& info) const {
  // LimitWidth 0 means FormCreate has not run yet, and no limits are set; the maximum height is
  // never limited.
  if (LimitWidth != 0) {
    info.min_track.width = LimitWidth;
    info.max_track.width = LimitWidth;
    info.min_track.height = LimitHeight;
  }
}

void TResizeForm::OnGetMinMaxInfo(desk::MinMaxInfo& info) { WMGetMinMaxInfo(info); }

}  // namespace evidor

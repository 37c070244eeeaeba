/*
 * Implements the desk for a process with no screen. No form is drawn; ShowModal prints a form's
 * caption and visible label texts as one line on the chosen stream, then settles the form at once
 * through its own Escape or close-box handling. Screen queries report a fixed 1280 by 800 screen,
 * and text measurement uses the shared metrics functions. Key state, sound and the file dialog
 * report nothing pressed or chosen, and window queries look up the live forms.
 */
#include "platform/desk/console_desk.h"

#include <iostream>

#include "platform/desk/desk_metrics.h"
#include "platform/desk/open_dialog.h"

namespace evidor::desk {

namespace {

// A caption without its access mark: "&Ano" reads "Ano", "&&" is one "&".
std::string PlainCaption(const std::string& caption) {
  std::string out;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    // Skips the '&' and keeps the character after it, so "&Ano" gives "Ano" and "&&" gives "&". A
    // trailing lone '&' has no successor and is kept.
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;
    out += caption[i];
  }
  return out;
}

}  // namespace

ConsoleDesk::ConsoleDesk() : out_(std::cerr) {}

ConsoleDesk::ConsoleDesk(std::ostream& out) : out_(out) {}

ConsoleDesk::~ConsoleDesk() = default;

int ConsoleDesk::ShowModal(Form& form) {
  form.modal_result = mrNone;
  form.visible = true;
  // Resets visibility on every way out of ShowModal, including an exception from on_show. It runs
  // after on_close, so on_close still sees the form visible.
  struct Hide {
    Form& f;
    ~Hide() { f.visible = false; }
  } hide{form};
  if (form.on_show) form.on_show(form);
  // The texts of the window, then the answer nobody can give here.
  out_ << form.caption << ":";
  for (const auto& c : form.controls()) {
    if (c->kind() == ControlKind::Label && c->visible) {
      out_ << " " << static_cast<const Label&>(*c).caption;
    }
  }
  std::string answer;
  // The last enabled, visible cancel button wins. Its caption only labels the printed answer; the
  // returned result comes from the form's own handlers.
  for (const auto& c : form.controls()) {
    if (c->kind() != ControlKind::Button) continue;
    const auto& b = static_cast<const Button&>(*c);
    if (b.is_cancel && b.enabled && b.visible) answer = PlainCaption(b.caption);
  }
  try {
    // If Escape is not taken, the close box is used. If modal_result is still mrNone after either
    // path, the close box is pressed once more.
    if (!form.PressEscape()) form.CloseBox();
    if (form.modal_result == mrNone) form.CloseBox();
  } catch (const std::exception& e) {
    // An error from the form's handlers goes to the application's handler, and the form is then
    // closed by its close box rather than left open.
    application().HandleException(e);
    form.CloseBox();
  }
  // Without a usable cancel button, the bracket reads "zavřeno".
  out_ << " [" << (answer.empty() ? "zavřeno" : answer) << "]" << std::endl;
  if (form.on_close) form.on_close(form);
  return form.modal_result;
}

void ConsoleDesk::Show(Form& form) {
  form.visible = true;
  if (form.on_show) form.on_show(form);
}

void ConsoleDesk::Hide(Form& form) { form.visible = false; }

Size ConsoleDesk::FrameExtent(BorderStyle style) const { return metrics::FrameExtent(style); }

MinMaxInfo ConsoleDesk::DefaultMinMaxInfo(const Form&) const {
  MinMaxInfo info;
  Rect work = WorkArea();
  info.max_size = Size{work.Width(), work.Height()};
  info.max_position = Point{work.left, work.top};
  info.min_track = Size{112, 27};
  Size screen = ScreenSize();
  // With the fixed 1280x800 screen, this is 1292x812.
  info.max_track = Size{screen.width + 12, screen.height + 12};
  return info;
}

Font ConsoleDesk::MessageFont() const { return Font{"Tahoma", 8}; }

Size ConsoleDesk::TextExtent(const Font& font, const std::string& text) const {
  return metrics::TextExtent(font, text);
}

Size ConsoleDesk::WrappedTextExtent(const Font& font, const std::string& text,
                                    int max_width) const {
  return metrics::WrappedTextExtent(font, text, max_width);
}

Size ConsoleDesk::ScreenSize() const { return Size{1280, 800}; }

Rect ConsoleDesk::WorkArea() const { return Rect{0, 0, 1280, 800}; }

void ConsoleDesk::PlaySound(Sound) {}

void ConsoleDesk::SetCursor(Cursor cursor) { cursor_ = cursor; }

Cursor ConsoleDesk::GetCursor() const { return cursor_; }

void ConsoleDesk::RefreshCursorUnderPointer() {}

void ConsoleDesk::ShowHelp(const std::string& help_file, int context) {
  out_ << "Nápověda: " << help_file << " #" << context << std::endl;
}

bool ConsoleDesk::ExecuteOpenDialog(OpenDialog& dialog) {
  out_ << (dialog.title.empty() ? std::string("Otevřít") : dialog.title) << ": [Storno]"
       << std::endl;
  return false;
}

bool ConsoleDesk::IsKeyDown(Key) { return false; }

void ConsoleDesk::WaitKeyReleased(Key) {}

void ConsoleDesk::DiscardPendingKeys() {}

std::vector<WindowHandle> ConsoleDesk::TopLevelWindows() const {
  std::vector<WindowHandle> result;
  for (Form* f : LiveForms()) {
    // Only forms without a parent count as top-level windows.
    if (f->parent == nullptr) result.push_back(f->handle());
  }
  return result;
}

std::string ConsoleDesk::WindowClassName(WindowHandle handle) const {
  Form* f = FormByHandle(handle);
  // An unknown handle gives "" here, and 0 in WindowOwner.
  return f != nullptr ? f->class_name() : "";
}

std::string ConsoleDesk::WindowTitle(WindowHandle handle) const {
  Form* f = FormByHandle(handle);
  return f != nullptr ? f->caption : "";
}

WindowHandle ConsoleDesk::WindowOwner(WindowHandle handle) const {
  Form* f = FormByHandle(handle);
  return f != nullptr ? f->owner : 0;
}

}  // namespace evidor::desk

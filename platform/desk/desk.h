#pragma once
// The desk: what the windowing system gives a program — showing forms, fonts and text
// measurement, the screen, sounds, the cursor, the keyboard state, top-level windows and
// the application object. Module code reaches it through the process-wide current desk.
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "platform/desk/form.h"
#include "platform/desk/geometry.h"

namespace evidor::desk {

struct OpenDialog;

enum class Sound { Default, Hand, Asterisk, Exclamation, Question };

enum class Cursor { Default, HourGlass };

enum class Key { Escape, Enter };

struct WindowInfo {
  WindowHandle handle = 0;
  std::string class_name;
  std::string title;
  WindowHandle owner = 0;
};

// The GUI application object of the module: owner window of its forms and message
// boxes, title, help file and the handler of errors nobody else handled.
class Application {
 public:
  WindowHandle handle = 0;
  std::string title;
  std::string help_file;
  bool right_to_left = false;
  std::function<void(const std::exception&)> on_exception;

  // Hands the error to the installed handler; without one, nothing is shown.
  void HandleException(const std::exception& error) const;
};

class Desk {
 public:
  Desk();
  virtual ~Desk();
  Desk(const Desk&) = delete;
  Desk& operator=(const Desk&) = delete;

  // Distinct for every desk object of the process (caches keyed by desk use it).
  std::uint64_t serial() const { return serial_; }

  // Forms. ShowModal places the form by its position policy, makes it visible, runs
  // on_show, relays the user's actions (Form::PressEnter, PressEscape, CloseBox, control
  // clicks, moves that obey OnGetMinMaxInfo) until modal_result is set, runs on_close,
  // hides the form and returns modal_result. Errors raised by the form's events go to
  // application().HandleException and the form stays open.
  virtual int ShowModal(Form& form) = 0;
  virtual void Show(Form& form) = 0;
  virtual void Hide(Form& form) = 0;
  // Width and height the frame of a window with this border adds to its client area.
  virtual Size FrameExtent(BorderStyle style) const = 0;
  // The desk's own answer to the tracking size query, before the form's.
  virtual MinMaxInfo DefaultMinMaxInfo(const Form& form) const = 0;

  // Fonts and text.
  virtual Font MessageFont() const = 0;
  // Extent of a single line of text.
  virtual Size TextExtent(const Font& font, const std::string& text) const = 0;
  // Extent of text word-wrapped into max_width (tabs expanded, line breaks kept).
  virtual Size WrappedTextExtent(const Font& font, const std::string& text,
                                 int max_width) const = 0;

  // Screen.
  virtual Size ScreenSize() const = 0;
  virtual Rect WorkArea() const = 0;  // the screen without task bars

  // Feedback.
  virtual void PlaySound(Sound sound) = 0;
  virtual void SetCursor(Cursor cursor) = 0;  // application-wide cursor
  virtual Cursor GetCursor() const = 0;
  // Makes the window under the pointer redraw its cursor now, if it is ours.
  virtual void RefreshCursorUnderPointer() = 0;
  virtual void ShowHelp(const std::string& help_file, int context) = 0;
  // The look of every window from now on (theme names of the host); desks that draw no
  // themes ignore it.
  virtual void SetTheme(const std::string& /*theme*/) {}
  // The file-open dialog (open_dialog.h): true with dialog.file_name set when the user
  // chose a file. Desks without one raise evidor::Error.
  virtual bool ExecuteOpenDialog(OpenDialog& dialog);

  // Keyboard.
  virtual bool IsKeyDown(Key key) = 0;  // the key's state at this moment
  virtual void WaitKeyReleased(Key key) = 0;
  virtual void DiscardPendingKeys() = 0;

  // Top-level windows, in enumeration order; queries on one window ("" / 0 when gone).
  virtual std::vector<WindowHandle> TopLevelWindows() const = 0;
  virtual std::string WindowClassName(WindowHandle handle) const = 0;
  virtual std::string WindowTitle(WindowHandle handle) const = 0;
  virtual WindowHandle WindowOwner(WindowHandle handle) const = 0;
  // Convenience over the four above.
  std::vector<WindowInfo> EnumerateWindows() const;

  Application& application() { return application_; }
  const Application& application() const { return application_; }

 private:
  Application application_;
  std::uint64_t serial_;
};

// The process-wide current desk. Current() raises evidor::Error when none is set.
void SetCurrent(Desk* desk);
Desk& Current();
bool HasCurrent();

// Makes a desk current for a scope and restores the previous one.
class ScopedDesk {
 public:
  explicit ScopedDesk(Desk& desk);
  ~ScopedDesk();
  ScopedDesk(const ScopedDesk&) = delete;
  ScopedDesk& operator=(const ScopedDesk&) = delete;

 private:
  Desk* previous_;
};

}  // namespace evidor::desk

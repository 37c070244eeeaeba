#pragma once
// The desk in memory, for tests: it records what was shown (forms with their controls,
// sounds, cursors, help, keyboard calls) and plays a script of user answers. A form shown
// modally takes actions from the front of the script until its modal result is set; an
// action aimed at another form, or an empty script while a form waits, raises an error so
// a test never hangs.
//
// Text measurement is a fixed-pitch model: every character (code point) is char_width
// wide and line_height high, a tab advances to the next multiple of eight characters.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/desk/desk.h"

namespace evidor::desk {

struct ControlSnapshot {
  ControlKind kind = ControlKind::Label;
  std::string name;
  std::string caption;
  Rect bounds;  // within the client area (or the parent panel)
  std::string parent;
  bool visible = true;
  bool enabled = true;
  // Buttons.
  int modal_result = mrNone;
  bool is_default = false;
  bool is_cancel = false;
  // Check boxes.
  bool checked = false;
  // Labels.
  bool word_wrap = false;
  TextAlign alignment = TextAlign::Left;
  // Images.
  StandardIcon icon = StandardIcon::None;
  // Check-list boxes.
  std::vector<CheckListBox::Item> items;
};

struct FormSnapshot {
  std::string name;
  std::string class_name;
  std::string caption;
  Rect bounds;
  Size client;
  WindowState window_state = WindowState::Normal;
  BorderStyle border_style = BorderStyle::Sizeable;
  Font font;
  int help_context = 0;
  WindowHandle owner = 0;
  std::vector<ControlSnapshot> controls;

  const ControlSnapshot* Find(const std::string& control_name) const;
  // Controls of one kind in their order on the form (pointers into this snapshot).
  std::vector<const ControlSnapshot*> OfKind(ControlKind kind) const;
};

// One modal showing: the form as it appeared (after its show handler) and its result.
struct ShownForm {
  FormSnapshot at_show;
  FormSnapshot at_close;
  int result = mrNone;
};

class ScriptedDesk : public Desk {
 public:
  ScriptedDesk();
  ~ScriptedDesk() override;

  // --- Script of user actions (each may name the form it expects, "" for any). ---
  ScriptedDesk& ClickButton(const std::string& button, const std::string& form = "");
  // Clicks the button whose modal result is `result`.
  ScriptedDesk& Answer(int result, const std::string& form = "");
  ScriptedDesk& PressEnter(const std::string& form = "");
  ScriptedDesk& PressEscape(const std::string& form = "");
  ScriptedDesk& CloseWindow(const std::string& form = "");
  ScriptedDesk& ClickCheckBox(const std::string& check_box, const std::string& form = "");
  ScriptedDesk& ClickItemCheck(const std::string& list, int index,
                               const std::string& form = "");
  // Drags item `from` and drops it on item `to` (-1: below the last item); the drop
  // happens only when the list's drag-over handler accepts.
  ScriptedDesk& DragItem(const std::string& list, int from, int to,
                         const std::string& form = "");
  // The user moves or resizes the window; the size obeys the tracking limits.
  ScriptedDesk& MoveWindow(int left, int top, int width, int height,
                           const std::string& form = "");
  ScriptedDesk& SetWindowState(WindowState state, const std::string& form = "");
  // Anything else, run on the shown form.
  ScriptedDesk& Do(std::function<void(Form&)> action, const std::string& form = "");
  bool ScriptDone() const { return script_.empty(); }
  // The steps not yet played, as "form: action" (for a test's failure message).
  std::vector<std::string> PendingSteps() const;

  // --- Keyboard. ---
  void SetEscapeDown(bool down) { escape_down_ = down; }
  void AddPendingKeys(int count) { pending_keys_ += count; }
  int pending_keys() const { return pending_keys_; }

  // --- Screen, fonts and windows. ---
  void SetScreen(Size screen, Rect work_area);
  void SetCharSize(int char_width, int line_height);
  void SetMessageFont(const Font& font) { message_font_ = font; }
  void SetFrameExtent(BorderStyle style, Size extent);
  WindowHandle AddWindow(const std::string& class_name, const std::string& title,
                         WindowHandle owner = 0);
  void RemoveWindow(WindowHandle handle);

  // --- What was recorded. ---
  const std::vector<ShownForm>& shown() const { return shown_; }
  const std::vector<Sound>& sounds() const { return sounds_; }
  const std::vector<Cursor>& cursor_changes() const { return cursor_changes_; }
  int cursor_refreshes() const { return cursor_refreshes_; }
  // Help requests as "file#context".
  const std::vector<std::string>& help_requests() const { return help_requests_; }
  // Keyboard calls in order: "wait-released:escape", "discard-keys".
  const std::vector<std::string>& key_calls() const { return key_calls_; }
  int escape_polls() const { return escape_polls_; }
  // Non-modal shows and hides by form name: "show:Name", "hide:Name".
  const std::vector<std::string>& window_events() const { return window_events_; }

  // --- Desk. ---
  int ShowModal(Form& form) override;
  void Show(Form& form) override;
  void Hide(Form& form) override;
  Size FrameExtent(BorderStyle style) const override;
  MinMaxInfo DefaultMinMaxInfo(const Form& form) const override;
  Font MessageFont() const override { return message_font_; }
  Size TextExtent(const Font& font, const std::string& text) const override;
  Size WrappedTextExtent(const Font& font, const std::string& text,
                         int max_width) const override;
  Size ScreenSize() const override { return screen_; }
  Rect WorkArea() const override { return work_area_; }
  void PlaySound(Sound sound) override { sounds_.push_back(sound); }
  void SetCursor(Cursor cursor) override;
  Cursor GetCursor() const override { return cursor_; }
  void RefreshCursorUnderPointer() override { ++cursor_refreshes_; }
  void ShowHelp(const std::string& help_file, int context) override;
  bool IsKeyDown(Key key) override;
  void WaitKeyReleased(Key key) override;
  void DiscardPendingKeys() override;
  std::vector<WindowHandle> TopLevelWindows() const override;
  std::string WindowClassName(WindowHandle handle) const override;
  std::string WindowTitle(WindowHandle handle) const override;
  WindowHandle WindowOwner(WindowHandle handle) const override;

  static FormSnapshot Snapshot(const Form& form);

 private:
  struct Action {
    std::string form;
    std::string description;
    std::function<void(Form&)> run;
  };
  ScriptedDesk& Push(const std::string& form, std::string description,
                     std::function<void(Form&)> run);
  void PlaceOnShow(Form& form) const;

  std::deque<Action> script_;
  std::vector<ShownForm> shown_;
  std::vector<Sound> sounds_;
  std::vector<Cursor> cursor_changes_;
  int cursor_refreshes_ = 0;
  Cursor cursor_ = Cursor::Default;
  std::vector<std::string> help_requests_;
  std::vector<std::string> key_calls_;
  std::vector<std::string> window_events_;
  bool escape_down_ = false;
  int escape_polls_ = 0;
  int pending_keys_ = 0;
  Size screen_{1024, 768};
  Rect work_area_{0, 0, 1024, 738};
  int char_width_ = 6;
  int line_height_ = 13;
  Font message_font_{"Tahoma", 8};
  Size frame_sizeable_{16, 38};
  Size frame_dialog_{6, 25};
  Size frame_single_{6, 25};
  Size frame_tool_{6, 21};
  struct ForeignWindow {
    WindowHandle handle;
    std::string class_name;
    std::string title;
    WindowHandle owner;
  };
  std::vector<ForeignWindow> windows_;
};

}  // namespace evidor::desk

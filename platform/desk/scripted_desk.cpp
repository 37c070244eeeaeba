/*
 * Stands in for the desk's windowing system in tests. It replays a queue of scripted actions
 * against modal forms, measures text in fixed character cells, and records windows shown, cursor
 * changes, help requests and key calls for tests to inspect. Builder methods push an Action (form
 * name, description, closure) onto script_. ShowModal pops these in order and runs each against
 * the shown form until the form has a modal result, failing when the script runs out or names
 * another form. Snapshots of each modal form at show and at close go into shown_. Foreign windows
 * added by a test are reported alongside live forms by the window queries.
 */
#include "platform/desk/scripted_desk.h"

#include <algorithm>
#include <utility>

#include "platform/desk/desk_metrics.h"
#include "platform/error.h"

namespace evidor::desk {

namespace {

// Code points of a UTF-8 text (continuation bytes are not counted).
int CodePoints(const std::string& s) {
  int n = 0;
  for (unsigned char c : s) {
    // Counts every byte not of the form 10xxxxxx, so "é" (C3 A9) counts as one.
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

// Tab stops fall every 8 columns: "ab\tc" becomes "ab", six spaces and "c". Continuation bytes do
// not advance the column.
std::string ExpandTabs(const std::string& line) {
  std::string out;
  int column = 0;
  for (char c : line) {
    if (c == '\t') {
      do {
        out += ' ';
        ++column;
      } while (column % 8 != 0);
    } else {
      out += c;
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++column;
    }
  }
  return out;
}

// Only ASCII spaces are trimmed, not tabs or other blanks.
std::string TrimRightSpaces(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

const ControlSnapshot* FormSnapshot::Find(const std::string& control_name) const {
  for (const auto& c : controls) {
    // Returns the first control with that name; the pointer points into controls and stays valid
    // only while the snapshot's vector is unchanged.
    if (c.name == control_name) return &c;
  }
  return nullptr;
}

std::vector<const ControlSnapshot*> FormSnapshot::OfKind(ControlKind kind) const {
  std::vector<const ControlSnapshot*> result;
  for (const auto& c : controls) {
    if (c.kind == kind) result.push_back(&c);
  }
  return result;
}

ScriptedDesk::ScriptedDesk() = default;

ScriptedDesk::~ScriptedDesk() = default;

std::vector<std::string> ScriptedDesk::PendingSteps() const {
  std::vector<std::string> steps;
  for (const Action& a : script_) {
    // "*" marks an action that runs against whichever form is shown.
    steps.push_back((a.form.empty() ? "*" : a.form) + ": " + a.description);
  }
  return steps;
}

ScriptedDesk& ScriptedDesk::Push(const std::string& form, std::string description,
                                 std::function<void(Form&)> run) {
  // An empty form name matches any form; ShowModal checks a non-empty one against the shown form.
  script_.push_back(Action{form, std::move(description), std::move(run)});
  return *this;
}

ScriptedDesk& ScriptedDesk::ClickButton(const std::string& button, const std::string& form) {
  return Push(form, "klik na " + button, [button](Form& f) {
    // The control is looked up only when the action runs, so a missing one throws inside
    // ShowModal, which routes the error.
    auto* b = f.FindAs<Button>(button);
    if (b == nullptr) throw Error("Okno " + f.name() + " nemá tlačítko " + button);
    b->Click();
  });
}

ScriptedDesk& ScriptedDesk::Answer(int result, const std::string& form) {
  return Push(form, "odpověď " + std::to_string(result), [result](Form& f) {
    // The first button in control order whose modal_result equals `result` is clicked.
    for (const auto& c : f.controls()) {
      if (c->kind() != ControlKind::Button) continue;
      auto& b = static_cast<Button&>(*c);
      if (b.modal_result == result) {
        b.Click();
        return;
      }
    }
    throw Error("Okno " + f.name() + " nemá tlačítko s výsledkem " + std::to_string(result));
  });
}

ScriptedDesk& ScriptedDesk::PressEnter(const std::string& form) {
  return Push(form, "Enter", [](Form& f) { f.PressEnter(); });
}

ScriptedDesk& ScriptedDesk::PressEscape(const std::string& form) {
  return Push(form, "Esc", [](Form& f) { f.PressEscape(); });
}

ScriptedDesk& ScriptedDesk::CloseWindow(const std::string& form) {
  return Push(form, "zavření okna", [](Form& f) { f.CloseBox(); });
}

ScriptedDesk& ScriptedDesk::ClickCheckBox(const std::string& check_box,
                                          const std::string& form) {
  return Push(form, "klik na " + check_box, [check_box](Form& f) {
    auto* c = f.FindAs<CheckBox>(check_box);
    if (c == nullptr) throw Error("Okno " + f.name() + " nemá zaškrtávací pole " + check_box);
    c->Click();
  });
}

ScriptedDesk& ScriptedDesk::ClickItemCheck(const std::string& list, int index,
                                           const std::string& form) {
  return Push(form, "zaškrtnutí položky " + std::to_string(index), [list, index](Form& f) {
    auto* l = f.FindAs<CheckListBox>(list);
    if (l == nullptr) throw Error("Okno " + f.name() + " nemá seznam " + list);
    // item_index is set first, so the check handler sees the clicked item as the current one.
    l->item_index = index;
    l->ClickCheck(index);
  });
}

ScriptedDesk& ScriptedDesk::DragItem(const std::string& list, int from, int to,
                                     const std::string& form) {
  return Push(form, "přetažení položky", [list, from, to](Form& f) {
    auto* l = f.FindAs<CheckListBox>(list);
    if (l == nullptr) throw Error("Okno " + f.name() + " nemá seznam " + list);
    l->item_index = from;
    // The drop point is the middle of the target row; a negative `to` drops just below the last
    // item. With item_height 20, `to` 2 gives y 50, and with 5 items a negative `to` gives y 101.
    Point p = to >= 0 ? Point{l->width / 2, to * l->item_height + l->item_height / 2}
                      : Point{l->width / 2, l->Count() * l->item_height + 1};
    // Without an on_drag_over handler, accept stays false and no drop happens.
    bool accept = false;
    if (l->on_drag_over) {
      // accept is reset to true before Enter and again before Move, so each handler call may
      // refuse; only the Move answer decides the drop, and the Leave answer is ignored.
      accept = true;
      l->on_drag_over(*l, p, DragState::Enter, accept);
      accept = true;
      l->on_drag_over(*l, p, DragState::Move, accept);
      bool leave_accept = accept;
      l->on_drag_over(*l, p, DragState::Leave, leave_accept);
    }
    if (accept && l->on_drag_drop) l->on_drag_drop(*l, p);
  });
}

ScriptedDesk& ScriptedDesk::MoveWindow(int left, int top, int width, int height,
                                       const std::string& form) {
  // The closure captures this, so the desk must outlive the run of this step.
  return Push(form, "posun okna", [this, left, top, width, height](Form& f) {
    MinMaxInfo info = DefaultMinMaxInfo(f);
    f.OnGetMinMaxInfo(info);
    f.left = left;
    f.top = top;
    // The upper bound is at least the minimum, so clamp never gets hi below lo: with min 112 and
    // max 100, every width becomes 112.
    f.width = std::clamp(width, info.min_track.width,
                         std::max(info.min_track.width, info.max_track.width));
    f.height = std::clamp(height, info.min_track.height,
                          std::max(info.min_track.height, info.max_track.height));
  });
}

ScriptedDesk& ScriptedDesk::SetWindowState(WindowState state, const std::string& form) {
  return Push(form, "stav okna", [state](Form& f) { f.window_state = state; });
}

ScriptedDesk& ScriptedDesk::Do(std::function<void(Form&)> action, const std::string& form) {
  return Push(form, "akce", std::move(action));
}

void ScriptedDesk::SetScreen(Size screen, Rect work_area) {
  screen_ = screen;
  work_area_ = work_area;
}

void ScriptedDesk::SetCharSize(int char_width, int line_height) {
  char_width_ = char_width;
  line_height_ = line_height;
}

void ScriptedDesk::SetFrameExtent(BorderStyle style, Size extent) {
  switch (style) {
    case BorderStyle::Sizeable: frame_sizeable_ = extent; break;
    case BorderStyle::Dialog: frame_dialog_ = extent; break;
    case BorderStyle::Single: frame_single_ = extent; break;
    case BorderStyle::ToolWindow: frame_tool_ = extent; break;
    case BorderStyle::None: break;
  }
}

WindowHandle ScriptedDesk::AddWindow(const std::string& class_name, const std::string& title,
                                     WindowHandle owner) {
  // The new handle is at least 100 plus the count and greater than every handle still listed.
  WindowHandle handle = 100 + static_cast<WindowHandle>(windows_.size());
  for (const auto& w : windows_) handle = std::max(handle, w.handle + 1);
  windows_.push_back(ForeignWindow{handle, class_name, title, owner});
  return handle;
}

void ScriptedDesk::RemoveWindow(WindowHandle handle) {
  std::erase_if(windows_, [handle](const ForeignWindow& w) { return w.handle == handle; });
}

FormSnapshot ScriptedDesk::Snapshot(const Form& form) {
  FormSnapshot s;
  s.name = form.name();
  s.class_name = form.class_name();
  s.caption = form.caption;
  s.bounds = form.BoundsRect();
  s.client = Size{form.ClientWidth(), form.ClientHeight()};
  s.window_state = form.window_state;
  s.border_style = form.border_style;
  s.font = form.font;
  s.help_context = form.help_context;
  s.owner = form.owner;
  for (const auto& c : form.controls()) {
    ControlSnapshot cs;
    cs.kind = c->kind();
    cs.name = c->name();
    cs.bounds = c->BoundsRect();
    // A control with no parent records an empty parent name.
    cs.parent = c->parent() != nullptr ? c->parent()->name() : "";
    cs.visible = c->visible;
    cs.enabled = c->enabled;
    switch (c->kind()) {
      case ControlKind::Button: {
        const auto& b = static_cast<const Button&>(*c);
        cs.caption = b.caption;
        cs.modal_result = b.modal_result;
        cs.is_default = b.is_default;
        cs.is_cancel = b.is_cancel;
        break;
      }
      case ControlKind::Label: {
        const auto& l = static_cast<const Label&>(*c);
        cs.caption = l.caption;
        cs.word_wrap = l.word_wrap;
        cs.alignment = l.alignment;
        break;
      }
      case ControlKind::Image:
        cs.icon = static_cast<const Image&>(*c).icon;
        break;
      case ControlKind::CheckBox: {
        const auto& cb = static_cast<const CheckBox&>(*c);
        cs.caption = cb.caption;
        cs.checked = cb.checked;
        break;
      }
      case ControlKind::CheckListBox:
        cs.items = static_cast<const CheckListBox&>(*c).items;
        break;
      case ControlKind::Panel:
        cs.caption = static_cast<const Panel&>(*c).caption;
        break;
      case ControlKind::Browser:
        break;
    }
    s.controls.push_back(std::move(cs));
  }
  return s;
}

void ScriptedDesk::PlaceOnShow(Form& form) const { PlaceForShowing(form, screen_); }

int ScriptedDesk::ShowModal(Form& form) {
  // A form already visible cannot be shown modally a second time.
  if (form.visible) throw Error("Okno " + form.name() + " je už zobrazeno");
  PlaceOnShow(form);
  form.modal_result = mrNone;
  form.visible = true;
  if (form.on_show) form.on_show(form);
  // An index is kept rather than a reference, because a nested ShowModal run from an action may
  // grow shown_ and move its elements.
  std::size_t index = shown_.size();
  shown_.push_back(ShownForm{Snapshot(form), {}, mrNone});

  // finish runs on every exit, including errors, so shown_ always gets the closing snapshot and
  // result.
  auto finish = [&] {
    form.visible = false;
    shown_[index].at_close = Snapshot(form);
    shown_[index].result = form.modal_result;
  };

  // Each action is one step; an action that leaves no modal result is followed by the next one.
  while (form.modal_result == mrNone) {
    if (script_.empty()) {
      finish();
      throw Error("Skript pracovní plochy nemá odpověď pro okno " + form.name() + " (" +
                  form.caption + ")");
    }
    Action action = std::move(script_.front());
    script_.pop_front();
    // The mismatching action has already been popped and is lost from the script.
    if (!action.form.empty() && action.form != form.name()) {
      finish();
      throw Error("Skript pracovní plochy čeká okno " + action.form + " (" +
                  action.description + "), ukázáno je " + form.name());
    }
    try {
      action.run(form);
    } catch (const std::exception& e) {
      // Errors raised in a window's events go to the application's handler and the
      // window stays open; without a handler the test sees the error itself.
      if (!application().on_exception) {
        finish();
        throw;
      }
      application().HandleException(e);
    }
  }
  // on_close runs only when a modal result ends the loop, not on the error exits.
  if (form.on_close) form.on_close(form);
  finish();
  return form.modal_result;
}

void ScriptedDesk::Show(Form& form) {
  // Modeless shows are logged in window_events_ and not recorded in shown_.
  PlaceOnShow(form);
  form.visible = true;
  window_events_.push_back("show:" + form.name());
  if (form.on_show) form.on_show(form);
}

void ScriptedDesk::Hide(Form& form) {
  form.visible = false;
  window_events_.push_back("hide:" + form.name());
}

Size ScriptedDesk::FrameExtent(BorderStyle style) const {
  switch (style) {
    case BorderStyle::Sizeable: return frame_sizeable_;
    case BorderStyle::Dialog: return frame_dialog_;
    case BorderStyle::Single: return frame_single_;
    case BorderStyle::ToolWindow: return frame_tool_;
    case BorderStyle::None: return Size{};
  }
  return Size{};
}

MinMaxInfo ScriptedDesk::DefaultMinMaxInfo(const Form&) const {
  MinMaxInfo info;
  info.max_size = Size{work_area_.Width(), work_area_.Height()};
  info.max_position = Point{work_area_.left, work_area_.top};
  info.min_track = Size{112, 27};
  // The largest track size is the screen plus 12 in each direction.
  info.max_track = Size{screen_.width + 12, screen_.height + 12};
  return info;
}

Size ScriptedDesk::TextExtent(const Font&, const std::string& text) const {
  // With char_width 8, "Ano" measures 24 wide and one line_height tall.
  return Size{CodePoints(text) * char_width_, line_height_};
}

Size ScriptedDesk::WrappedTextExtent(const Font&, const std::string& text,
                                     int max_width) const {
  // With char_width 10 and max_width 50, "ab cd ef" keeps "ab cd" (width 50, not over) and breaks
  // before " ef", giving two lines and widest 50.
  int widest = 0;
  int lines = 0;
  for (const std::string& raw : metrics::SplitLines(text)) {
    std::string paragraph = ExpandTabs(raw);
    // Greedy word wrap at spaces; a word wider than the line stands alone and overflows.
    // Each chunk is a word with the blanks before it; blanks at a break are dropped.
    std::string line;
    auto emit = [&](const std::string& l) {
      widest = std::max(widest, CodePoints(TrimRightSpaces(l)) * char_width_);
      ++lines;
    };
    bool emitted_any = false;
    std::size_t pos = 0;
    while (pos < paragraph.size()) {
      std::size_t word_start = paragraph.find_first_not_of(' ', pos);
      if (word_start == std::string::npos) word_start = paragraph.size();
      std::size_t word_end = paragraph.find(' ', word_start);
      if (word_end == std::string::npos) word_end = paragraph.size();
      std::string chunk = paragraph.substr(pos, word_end - pos);
      std::string word = paragraph.substr(word_start, word_end - word_start);
      std::string candidate = line + chunk;
      // A line holding only blanks never breaks, so the first word always lands on some line, even
      // when it overflows.
      bool line_has_text = line.find_first_not_of(' ') != std::string::npos;
      if (line_has_text && CodePoints(TrimRightSpaces(candidate)) * char_width_ > max_width) {
        emit(line);
        emitted_any = true;
        line = word;
      } else {
        line = candidate;
      }
      pos = word_end;
    }
    // An empty paragraph still counts as one line of width 0.
    if (!line.empty() || !emitted_any) emit(line);
  }
  return Size{widest, lines * line_height_};
}

void ScriptedDesk::SetCursor(Cursor cursor) {
  cursor_ = cursor;
  cursor_changes_.push_back(cursor);
}

void ScriptedDesk::ShowHelp(const std::string& help_file, int context) {
  help_requests_.push_back(help_file + "#" + std::to_string(context));
}

bool ScriptedDesk::IsKeyDown(Key key) {
  // Only Escape is tracked, and every poll of it is counted.
  if (key != Key::Escape) return false;
  ++escape_polls_;
  return escape_down_;
}

void ScriptedDesk::WaitKeyReleased(Key key) {
  // Any key other than Escape is logged as enter.
  key_calls_.push_back(key == Key::Escape ? "wait-released:escape" : "wait-released:enter");
  if (key == Key::Escape) escape_down_ = false;
}

void ScriptedDesk::DiscardPendingKeys() {
  key_calls_.push_back("discard-keys");
  pending_keys_ = 0;
}

std::vector<WindowHandle> ScriptedDesk::TopLevelWindows() const {
  std::vector<WindowHandle> result;
  // Foreign windows come first, then the live forms without a parent.
  for (const auto& w : windows_) result.push_back(w.handle);
  for (Form* f : LiveForms()) {
    if (f->parent == nullptr) result.push_back(f->handle());
  }
  return result;
}

std::string ScriptedDesk::WindowClassName(WindowHandle handle) const {
  // Foreign windows are searched before forms; an unknown handle gives "" here and 0 from
  // WindowOwner.
  for (const auto& w : windows_) {
    if (w.handle == handle) return w.class_name;
  }
  if (Form* f = FormByHandle(handle)) return f->class_name();
  return "";
}

std::string ScriptedDesk::WindowTitle(WindowHandle handle) const {
  for (const auto& w : windows_) {
    if (w.handle == handle) return w.title;
  }
  if (Form* f = FormByHandle(handle)) return f->caption;
  return "";
}

WindowHandle ScriptedDesk::WindowOwner(WindowHandle handle) const {
  for (const auto& w : windows_) {
    if (w.handle == handle) return w.owner;
  }
  if (Form* f = FormByHandle(handle)) return f->owner;
  return 0;
}

}  // namespace evidor::desk

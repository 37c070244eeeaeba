#pragma once
// Windows of the desk: a form with its controls at designed places and sizes. A form is
// plain data plus event hooks; the current desk (desk.h) shows it, draws it and feeds the
// user's actions back through the operations below, so every desk behaves the same way
// on Enter, Esc, the close box and button clicks.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/desk/geometry.h"

namespace evidor::desk {

// Handle of a top-level window; 0 is "none".
using WindowHandle = std::uint64_t;

// Modal results (the value a modal form ends with).
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrAbort = 3;
constexpr int mrRetry = 4;
constexpr int mrIgnore = 5;
constexpr int mrYes = 6;
constexpr int mrNo = 7;
constexpr int mrAll = 8;
constexpr int mrNoToAll = 9;
constexpr int mrYesToAll = 10;

enum class WindowState { Normal = 0, Minimized = 1, Maximized = 2 };

// Where the desk puts a form when it is shown.
enum class Position { Designed, Default, ScreenCenter, OwnerFormCenter };

enum class BorderStyle { Sizeable, Dialog, Single, ToolWindow, None };

enum class StandardIcon { None, Exclamation, Hand, Asterisk, Question };

// Browser: the web-browser control of web_browser.h.
enum class ControlKind { Button, Label, Image, CheckBox, CheckListBox, Panel, Browser };

enum class Align { None, Top, Bottom, Left, Right, Client };

enum class TextAlign { Left, Right, Center };

struct Font {
  std::string name = "Tahoma";
  int size = 8;  // points
  bool operator==(const Font&) const = default;
};

// The answer to the minimum/maximum tracking size query (sizes of the whole window).
struct MinMaxInfo {
  Size max_size;
  Point max_position;
  Size min_track;
  Size max_track;
};

class Form;

class Control {
 public:
  Control(ControlKind kind, std::string name);
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  ControlKind kind() const { return kind_; }
  const std::string& name() const { return name_; }
  Form* form() const { return form_; }
  Control* parent() const { return parent_; }  // the panel it sits in, or none

  void SetBounds(int l, int t, int w, int h) {
    left = l;
    top = t;
    width = w;
    height = h;
  }
  Rect BoundsRect() const { return Rect{left, top, left + width, top + height}; }

  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool visible = true;
  bool enabled = true;
  Align align = Align::None;
  int tab_order = 0;  // set in order of adding

 private:
  friend class Form;
  ControlKind kind_;
  std::string name_;
  Form* form_ = nullptr;
  Control* parent_ = nullptr;
};

class Button : public Control {
 public:
  explicit Button(std::string name) : Control(ControlKind::Button, std::move(name)) {}
  // Runs the click handler; a nonzero modal result then ends the form's modal showing.
  void Click();

  std::string caption;
  int modal_result = mrNone;
  bool is_default = false;  // pressed by Enter
  bool is_cancel = false;   // pressed by Esc
  std::function<void(Button&)> on_click;
};

class Label : public Control {
 public:
  explicit Label(std::string name) : Control(ControlKind::Label, std::move(name)) {}
  std::string caption;
  bool word_wrap = false;
  TextAlign alignment = TextAlign::Left;
};

class Image : public Control {
 public:
  explicit Image(std::string name) : Control(ControlKind::Image, std::move(name)) {}
  StandardIcon icon = StandardIcon::None;
  std::string picture;  // image file, when not a standard icon
};

class CheckBox : public Control {
 public:
  explicit CheckBox(std::string name) : Control(ControlKind::CheckBox, std::move(name)) {}
  // What a user's click does: toggles the mark, then runs the click handler.
  void Click();

  std::string caption;
  bool checked = false;
  std::function<void(CheckBox&)> on_click;
};

enum class DragState { Enter, Move, Leave };

class CheckListBox : public Control {
 public:
  struct Item {
    std::string text;
    bool checked = false;
    bool operator==(const Item&) const = default;
  };

  explicit CheckListBox(std::string name)
      : Control(ControlKind::CheckListBox, std::move(name)) {}

  int Count() const { return static_cast<int>(items.size()); }
  void Append(std::string text, bool checked = false) {
    items.push_back(Item{std::move(text), checked});
  }
  // Item under a point of the list's client area, -1 below the last item.
  int ItemAtPos(Point p) const;
  // Client rectangle of an item (scrolling is not modelled: item 0 is at the top).
  Rect ItemRect(int index) const;
  // Moves the item at `from` to index `to`, the items between shift by one.
  void Move(int from, int to);
  // What a user's click on an item's check box does: toggles it, then on_click_check.
  void ClickCheck(int index);

  std::vector<Item> items;
  int item_index = -1;  // current item
  int item_height = 13;
  bool auto_drag = false;  // dragging starts by itself
  bool focused = false;
  std::function<void(CheckListBox&)> on_click_check;
  // Drag over (point in client coordinates, state, accept in/out). No handler: refused.
  std::function<void(CheckListBox&, Point, DragState, bool& accept)> on_drag_over;
  std::function<void(CheckListBox&, Point)> on_drag_drop;
  // Drawing of the drop marker (an inverting focus rectangle) over an item's rectangle;
  // the desk records or paints it.
  std::function<void(CheckListBox&, Rect)> on_draw_focus_rect;
  void DrawFocusRect(Rect r);
};

class Panel : public Control {
 public:
  explicit Panel(std::string name) : Control(ControlKind::Panel, std::move(name)) {}
  std::string caption;
  int padding = 0;  // inner padding on every side
  bool bevel = true;
};

// A top-level (or embedded) window. Left, top, width and height are the window's normal
// placement, the rectangle it has when neither minimized nor maximized.
class Form {
 public:
  explicit Form(std::string name, std::string class_name = "");
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  const std::string& name() const { return name_; }
  const std::string& class_name() const { return class_name_; }
  WindowHandle handle() const { return handle_; }

  // Adds a control; with a parent panel it sits inside that panel.
  template <class T>
  T& Add(std::string control_name, Control* parent_panel = nullptr) {
    auto owned = std::make_unique<T>(std::move(control_name));
    T& ref = *owned;
    Adopt(std::move(owned), parent_panel);
    return ref;
  }
  Control* Find(const std::string& control_name) const;
  template <class T>
  T* FindAs(const std::string& control_name) const {
    return dynamic_cast<T*>(Find(control_name));
  }
  const std::vector<std::unique_ptr<Control>>& controls() const { return controls_; }

  void SetBounds(int l, int t, int w, int h) {
    left = l;
    top = t;
    width = w;
    height = h;
  }
  Rect BoundsRect() const { return Rect{left, top, left + width, top + height}; }
  // The client area is the window less its frame; the current desk tells the frame.
  int ClientWidth() const;
  int ClientHeight() const;
  void SetClientSize(int client_width, int client_height);
  // Screen coordinates of a point of the client area (embedded forms add their parent's).
  Point ClientToScreen(Point p) const;

  // Shows the form modally on the current desk and returns its modal result.
  int ShowModal();
  // Shows or hides it without waiting (the host's own windows).
  void Show();
  void Hide();

  // User actions any desk relays (true when something was done).
  bool PressEnter();   // clicks the enabled default button
  bool PressEscape();  // clicks the enabled cancel button
  void CloseBox();     // the close box or system menu: modal result Cancel

  // The platform's minimum/maximum tracking size query; `info` comes filled with the
  // desk's own answer, a form may narrow it.
  virtual void OnGetMinMaxInfo(MinMaxInfo& info);

  std::string caption;
  Font font;
  BorderStyle border_style = BorderStyle::Sizeable;
  bool system_menu_only = false;  // border icons: only the system menu
  Position position = Position::Designed;
  WindowState window_state = WindowState::Normal;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool visible = false;
  int modal_result = mrNone;
  int help_context = 0;
  bool right_to_left = false;
  WindowHandle owner = 0;        // owner window (the application's by default)
  Form* owner_form = nullptr;    // the owner when it is one of our forms
  Form* parent = nullptr;        // the form it is embedded in, if any

  std::function<void(Form&)> on_show;
  std::function<void(Form&)> on_close;
  // Runs when the desk is about to show the form as it stands (after an event, before
  // the user sees its result): a window that put off drawing while the program was busy
  // draws now, once.
  std::function<void(Form&)> on_paint;

 private:
  void Adopt(std::unique_ptr<Control> control, Control* parent_panel);

  std::string name_;
  std::string class_name_;
  WindowHandle handle_;
  std::vector<std::unique_ptr<Control>> controls_;
};

// Every live form, in creation order (window enumeration reports them).
std::vector<Form*> LiveForms();
// The live form with this handle, or none.
Form* FormByHandle(WindowHandle handle);

// Sets the place of a form about to be shown from its position policy: centred on a
// screen of size `screen` or over its owner form; designed places stay.
void PlaceForShowing(Form& form, Size screen);

}  // namespace evidor::desk

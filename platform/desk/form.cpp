/*
 * Implements forms and their controls. Each Form owns its controls and registers itself, under a
 * mutex, in a process-wide list used for lookup by handle. It measures its client area and screen
 * position from the current desk's frame extents when a desk exists. Buttons, check boxes and
 * check-list boxes act only when enabled and report through optional callbacks, and a button with
 * a modal result writes it into its form. Showing and hiding go to the current desk, and
 * PlaceForShowing centres a form on its owner or on the screen.
 */
#include "platform/desk/form.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/desk/desk.h"
#include "platform/error.h"

namespace evidor::desk {

namespace {

std::mutex& RegistryMutex() {
  static std::mutex m;
  return m;
}

std::vector<Form*>& Registry() {
  static std::vector<Form*> forms;
  return forms;
}

WindowHandle NextHandle() {
  // Handles of our own forms start high so they never meet those a desk invents.
  static std::atomic<WindowHandle> next{0x10000};
  // The atomic post-increment gives each form a distinct handle even when forms are built on
  // several threads.
  return next++;
}

}  // namespace

Control::Control(ControlKind kind, std::string name) : kind_(kind), name_(std::move(name)) {}

Control::~Control() = default;

void Button::Click() {
  if (!enabled) return;
  if (on_click) on_click(*this);
  // This runs after the callback, so it overrides any modal_result the callback set. A button
  // outside a form sets nothing.
  if (modal_result != mrNone && form() != nullptr) form()->modal_result = modal_result;
}

void CheckBox::Click() {
  if (!enabled) return;
  checked = !checked;
  if (on_click) on_click(*this);
}

int CheckListBox::ItemAtPos(Point p) const {
  // Rows start at y 0 and are item_height tall. With item_height 16, y 40 gives row 2 when there
  // are at least three items. A point beside the list, or a list whose rows have no height, gives
  // -1.
  if (item_height <= 0 || p.y < 0 || p.x < 0 || p.x >= width) return -1;
  int index = p.y / item_height;
  return index < Count() ? index : -1;
}

Rect CheckListBox::ItemRect(int index) const {
  return Rect{0, index * item_height, width, (index + 1) * item_height};
}

void CheckListBox::Move(int from, int to) {
  // Move removes first and then inserts, so `to` is the item's final index: moving 0 to 2 in a, b,
  // c gives b, c, a.
  if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to) return;
  Item moved = items[static_cast<std::size_t>(from)];
  items.erase(items.begin() + from);
  items.insert(items.begin() + to, std::move(moved));
}

void CheckListBox::ClickCheck(int index) {
  if (!enabled || index < 0 || index >= Count()) return;
  auto& item = items[static_cast<std::size_t>(index)];
  // The item is toggled before the callback, so the callback sees the new state.
  item.checked = !item.checked;
  if (on_click_check) on_click_check(*this);
}

void CheckListBox::DrawFocusRect(Rect r) {
  if (on_draw_focus_rect) on_draw_focus_rect(*this, r);
}

Form::Form(std::string name, std::string class_name)
    : name_(std::move(name)), class_name_(std::move(class_name)), handle_(NextHandle()) {
  // An empty class name becomes "T" plus the form's name, so "Main" gives "TMain".
  if (class_name_.empty()) class_name_ = "T" + name_;
  if (HasCurrent()) owner = Current().application().handle;
  std::lock_guard lock(RegistryMutex());
  Registry().push_back(this);
}

Form::~Form() {
  std::lock_guard lock(RegistryMutex());
  auto& forms = Registry();
  // Removal on destruction keeps LiveForms and FormByHandle from returning a destroyed form.
  forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
}

void Form::Adopt(std::unique_ptr<Control> control, Control* parent_panel) {
  control->form_ = this;
  control->parent_ = parent_panel;
  // Tab order follows the order of adoption: the first control gets 0.
  control->tab_order = static_cast<int>(controls_.size());
  controls_.push_back(std::move(control));
}

Control* Form::Find(const std::string& control_name) const {
  for (const auto& c : controls_) {
    if (c->name() == control_name) return c.get();
  }
  return nullptr;
}

int Form::ClientWidth() const {
  // Without a desk the frame counts as zero, so the client width equals the outer width.
  int frame = HasCurrent() ? Current().FrameExtent(border_style).width : 0;
  return width - frame;
}

int Form::ClientHeight() const {
  int frame = HasCurrent() ? Current().FrameExtent(border_style).height : 0;
  return height - frame;
}

void Form::SetClientSize(int client_width, int client_height) {
  Size frame = HasCurrent() ? Current().FrameExtent(border_style) : Size{};
  width = client_width + frame.width;
  height = client_height + frame.height;
}

Point Form::ClientToScreen(Point p) const {
  // The client area starts after the left frame and the caption: half the frame width,
  // and the frame height less half the frame width.
  Size frame = HasCurrent() ? Current().FrameExtent(border_style) : Size{};
  int side = frame.width / 2;
  // A frame of 8 by 30 gives a side of 4 and puts the client origin at left + 4, top + 26.
  Point origin{left + side, top + frame.height - side};
  if (parent != nullptr) origin = parent->ClientToScreen(origin);
  return Point{origin.x + p.x, origin.y + p.y};
}

int Form::ShowModal() { return Current().ShowModal(*this); }

void Form::Show() { Current().Show(*this); }

void Form::Hide() { Current().Hide(*this); }

bool Form::PressEnter() {
  for (const auto& c : controls_) {
    if (c->kind() != ControlKind::Button) continue;
    auto& b = static_cast<Button&>(*c);
    // Only the first enabled, visible default button in adoption order is clicked. When there is
    // none, false lets the caller handle Enter otherwise.
    if (b.is_default && b.enabled && b.visible) {
      b.Click();
      return true;
    }
  }
  return false;
}

bool Form::PressEscape() {
  for (const auto& c : controls_) {
    if (c->kind() != ControlKind::Button) continue;
    auto& b = static_cast<Button&>(*c);
    if (b.is_cancel && b.enabled && b.visible) {
      b.Click();
      return true;
    }
  }
  return false;
}

// The close box acts like cancelling the form.
void Form::CloseBox() { modal_result = mrCancel; }

void Form::OnGetMinMaxInfo(MinMaxInfo&) {}

std::vector<Form*> LiveForms() {
  std::lock_guard lock(RegistryMutex());
  // The registry is returned as a copy, so the lock is held only while it is copied.
  return Registry();
}

Form* FormByHandle(WindowHandle handle) {
  std::lock_guard lock(RegistryMutex());
  for (Form* f : Registry()) {
    if (f->handle() == handle) return f;
  }
  return nullptr;
}

void PlaceForShowing(Form& form, Size screen) {
  // The owner is used only with OwnerFormCenter. ScreenCenter, or OwnerFormCenter without an
  // owner_form, centres on the screen: a screen of 1024 by 768 and a form of 400 by 300 give left
  // 312, top 234.
  const Form* over = form.position == Position::OwnerFormCenter ? form.owner_form : nullptr;
  switch (form.position) {
    case Position::ScreenCenter:
    case Position::OwnerFormCenter:
      if (over != nullptr) {
        form.left = over->left + (over->width - form.width) / 2;
        form.top = over->top + (over->height - form.height) / 2;
      } else {
        form.left = (screen.width - form.width) / 2;
        form.top = (screen.height - form.height) / 2;
      }
      break;
    case Position::Designed:
    case Position::Default:
      break;
  }
}

}  // namespace evidor::desk

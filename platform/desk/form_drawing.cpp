/*
 * Builds the JSON the browser desk draws for one form. Draw runs the form's paint hook, derives
 * the client size from the frame extent, lays out aligned controls with Align (which recurses into
 * panels), asks Limits for the tracking sizes, then writes the form's fields followed by one
 * object per control from ControlJson. Layout runs before any field is written, so the bounds in
 * the JSON are the laid-out ones. ControlJson also fills the DrawnForm with each browser control's
 * page and allowed directories, and records check-list drop markers in markers_ between draws.
 */
#include "platform/desk/form_drawing.h"

#include <algorithm>

#include "platform/desk/desk_metrics.h"
#include "platform/desk/json.h"
#include "platform/desk/web_browser.h"

namespace evidor::desk {

namespace {

// Border names as they appear in the JSON; the return after the switch covers a value outside the
// enum.
std::string BorderName(BorderStyle b) {
  switch (b) {
    case BorderStyle::Sizeable: return "sizeable";
    case BorderStyle::Dialog: return "dialog";
    case BorderStyle::Single: return "single";
    case BorderStyle::ToolWindow: return "tool";
    case BorderStyle::None: return "none";
  }
  return "none";
}

// StandardIcon::None, and any value outside the enum, give an empty icon name.
std::string IconName(StandardIcon i) {
  switch (i) {
    case StandardIcon::Exclamation: return "exclamation";
    case StandardIcon::Hand: return "hand";
    case StandardIcon::Asterisk: return "asterisk";
    case StandardIcon::Question: return "question";
    case StandardIcon::None: return "";
  }
  return "";
}

// Helpers that write JSON literals: B writes true or false, N writes a decimal number.
std::string B(bool b) { return b ? "true" : "false"; }
std::string N(long long n) { return std::to_string(n); }
using json::Quote;

}  // namespace

FormDrawing::FormDrawing(const Desk& desk) : desk_(desk) {}

// Starts from the desk's default answer, then lets the form's override narrow it.
MinMaxInfo FormDrawing::Limits(Form& form) const {
  MinMaxInfo info = desk_.DefaultMinMaxInfo(form);
  form.OnGetMinMaxInfo(info);
  return info;
}

// Lays out the aligned controls of one container, the way the forms expect.
void FormDrawing::Align(Form& form, Control* parent, Rect area) {
  // `rest` is the space still free, and each edge-aligned control takes a strip from it. Example:
  // area {0,0,200,100}; a Top control 20 high gets 0,0,200,20 and rest.top becomes 20; a Left
  // control 50 wide then gets 0,20,50,80 and rest.left becomes 50; a Client control gets
  // 50,20,150,80.
  Rect rest = area;
  std::vector<Control*> children;
  for (const auto& c : form.controls()) {
    if (c->parent() == parent) children.push_back(c.get());
  }
  // Children are handled in the order they were added, so an earlier Top control sits above a
  // later one. Hidden controls take no space.
  for (Control* c : children) {
    if (!c->visible) continue;
    switch (c->align) {
      case desk::Align::Top:
        c->SetBounds(rest.left, rest.top, rest.Width(), c->height);
        rest.top += c->height;
        break;
      case desk::Align::Bottom:
        c->SetBounds(rest.left, rest.bottom - c->height, rest.Width(), c->height);
        rest.bottom -= c->height;
        break;
      case desk::Align::Left:
        c->SetBounds(rest.left, rest.top, c->width, rest.Height());
        rest.left += c->width;
        break;
      case desk::Align::Right:
        c->SetBounds(rest.right - c->width, rest.top, c->width, rest.Height());
        rest.right -= c->width;
        break;
      case desk::Align::None:
      case desk::Align::Client:
        break;
    }
  }
  // Client controls are placed only after every edge strip is taken, so they fill what is left
  // whatever their order. Several Client controls all get the same rectangle. The clamps stop
  // strips wider than the area from giving negative sizes.
  for (Control* c : children) {
    if (c->visible && c->align == desk::Align::Client) {
      c->SetBounds(rest.left, rest.top, std::max(0, rest.Width()), std::max(0, rest.Height()));
    }
  }
  // Each panel's children are laid out in the panel's own coordinates, inset by its padding.
  // Padding 4 on a 100×50 panel gives {4,4,96,46}.
  for (Control* c : children) {
    if (c->kind() == ControlKind::Panel) {
      int pad = static_cast<Panel*>(c)->padding;
      Align(form, c, Rect{pad, pad, c->width - pad, c->height - pad});
    }
  }
}

DrawnForm FormDrawing::Draw(Form& form) {
  // The paint hook runs before layout and writing, so whatever it changes shows in this drawing.
  if (form.on_paint) form.on_paint(form);
  DrawnForm entry;
  // The client size is the window size less the frame extent, floored at 0. A window 300 wide with
  // a frame 16 wide gives cw 284.
  Size frame = metrics::FrameExtent(form.border_style);
  int cw = std::max(0, form.width - frame.width);
  int ch = std::max(0, form.height - frame.height);
  Align(form, nullptr, Rect{0, 0, cw, ch});
  MinMaxInfo info = Limits(form);
  // fpx is the font's pixel size times 100, cut to an integer, so two decimals survive as a JSON
  // integer.
  std::string s = "{\"h\":" + N(static_cast<long long>(form.handle())) +
                  ",\"cls\":" + Quote(form.class_name()) + ",\"cap\":" + Quote(form.caption) +
                  ",\"l\":" + N(form.left) + ",\"t\":" + N(form.top) + ",\"w\":" +
                  N(form.width) + ",\"ht\":" + N(form.height) + ",\"cw\":" + N(cw) +
                  ",\"ch\":" + N(ch) + ",\"b\":" + Quote(BorderName(form.border_style)) +
                  ",\"bw\":" + N(metrics::BorderWidth(form.border_style)) + ",\"caph\":" +
                  N(metrics::CaptionHeight(form.border_style)) + ",\"sysonly\":" +
                  B(form.system_menu_only) + ",\"st\":" +
                  N(static_cast<int>(form.window_state)) + ",\"fpx\":" +
                  N(static_cast<long long>(metrics::FontPixels(form.font) * 100)) +
                  ",\"lh\":" + N(metrics::LineHeight(form.font)) + ",\"min\":[" +
                  N(info.min_track.width) + "," + N(info.min_track.height) + "],\"max\":[" +
                  N(info.max_track.width) + "," + N(info.max_track.height) +
                  "],\"owner\":" + N(static_cast<long long>(form.owner)) + ",\"rtl\":" +
                  B(form.right_to_left) + ",\"ctl\":[";
  // Every control is listed flat in adding order; its "p" field names its parent panel, which lets
  // the page nest it.
  bool first = true;
  for (const auto& c : form.controls()) {
    if (!first) s += ",";
    first = false;
    s += ControlJson(form, *c, entry);
  }
  entry.json = s + "]}";
  return entry;
}

std::string FormDrawing::ControlJson(Form& form, Control& c, DrawnForm& entry) {
  std::string s = "{\"n\":" + Quote(c.name()) + ",\"p\":" +
                  Quote(c.parent() != nullptr ? c.parent()->name() : "") + ",\"l\":" +
                  N(c.left) + ",\"t\":" + N(c.top) + ",\"w\":" + N(c.width) + ",\"h\":" +
                  N(c.height) + ",\"vis\":" + B(c.visible) + ",\"en\":" + B(c.enabled) +
                  ",\"tab\":" + N(c.tab_order);
  switch (c.kind()) {
    case ControlKind::Button: {
      auto& b = static_cast<Button&>(c);
      s += ",\"k\":\"button\",\"cap\":" + Quote(b.caption) + ",\"def\":" + B(b.is_default) +
           ",\"cnl\":" + B(b.is_cancel);
      break;
    }
    case ControlKind::Label: {
      auto& l = static_cast<Label&>(c);
      s += ",\"k\":\"label\",\"cap\":" + Quote(l.caption) + ",\"wrap\":" + B(l.word_wrap) +
           ",\"al\":" +
           Quote(l.alignment == TextAlign::Right    ? "right"
                 : l.alignment == TextAlign::Center ? "center"
                                                    : "left");
      break;
    }
    case ControlKind::Image:
      s += ",\"k\":\"image\",\"icon\":" + Quote(IconName(static_cast<Image&>(c).icon));
      break;
    case ControlKind::CheckBox: {
      auto& b = static_cast<CheckBox&>(c);
      s += ",\"k\":\"check\",\"cap\":" + Quote(b.caption) + ",\"chk\":" + B(b.checked);
      break;
    }
    case ControlKind::CheckListBox: {
      auto& l = static_cast<CheckListBox&>(c);
      // The key is the same one markers_ is indexed by: window handle plus control name.
      auto key = std::make_pair(form.handle(), l.name());
      // A hook is installed only when the form has none. With the form's own hook nothing is
      // recorded here, and "marks" stays empty.
      if (!l.on_draw_focus_rect) {
        l.on_draw_focus_rect = [this, key](CheckListBox&, Rect r) {
          auto& marks = markers_[key];
          // The marker inverts, so drawing the same rectangle again wipes it. Drawing
          // {0,13,100,26} adds it; drawing it again removes it.
          auto it = std::find(marks.begin(), marks.end(), r);
          if (it != marks.end()) marks.erase(it);  // drawn twice: gone
          else marks.push_back(r);
        };
      }
      s += ",\"k\":\"list\",\"ih\":" + N(l.item_height) + ",\"idx\":" + N(l.item_index) +
           ",\"drag\":" + B(l.auto_drag) + ",\"items\":[";
      for (std::size_t i = 0; i < l.items.size(); ++i) {
        if (i > 0) s += ",";
        s += "[" + Quote(l.items[i].text) + "," + B(l.items[i].checked) + "]";
      }
      s += "],\"marks\":[";
      bool first = true;
      // Only markers drawn an odd number of times are left to emit. operator[] creates an empty
      // list for a box that never drew one.
      for (const Rect& r : markers_[key]) {
        if (!first) s += ",";
        first = false;
        s += "[" + N(r.left) + "," + N(r.top) + "," + N(r.right) + "," + N(r.bottom) + "]";
      }
      s += "]";
      break;
    }
    case ControlKind::Panel: {
      auto& p = static_cast<Panel&>(c);
      s += ",\"k\":\"panel\",\"cap\":" + Quote(p.caption) + ",\"pad\":" + N(p.padding) +
           ",\"bevel\":" + B(p.bevel);
      break;
    }
    case ControlKind::Browser: {
      auto& b = static_cast<WebBrowser&>(c);
      std::string url;
      // A browser with neither content nor a stream gets an empty url and no page entry.
      if (b.page() || b.stream()) {
        // The version in the address lets FramePages match the frame's request to this exact page.
        url = FramePages::Url(b.location(), b.page_version());
        entry.pages.push_back(DrawnPage{
            b.name(), FramePages::Page{b.location(), b.page(), b.page_version(), b.stream()}});
      }
      // Directories are added for every browser, with or without a page; duplicates across
      // browsers are kept.
      entry.dirs.insert(entry.dirs.end(), b.allowed_dirs.begin(), b.allowed_dirs.end());
      s += ",\"k\":\"browser\",\"url\":" + Quote(url);
      break;
    }
  }
  return s + "}";
}

}  // namespace evidor::desk

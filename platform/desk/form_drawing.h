#pragma once
// How the browser desk draws a form: the aligned controls laid out the way the forms
// expect, and the whole form as the JSON the desk page draws, with the pages of its
// web-browser controls and the directories they may show files from. Module thread only.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/desk/desk.h"
#include "platform/desk/frame_pages.h"

namespace evidor::desk {

struct DrawnPage {
  std::string control;
  FramePages::Page page;
};

struct DrawnForm {
  std::string json;
  std::vector<DrawnPage> pages;
  std::vector<std::string> dirs;
};

class FormDrawing {
 public:
  explicit FormDrawing(const Desk& desk);

  // The form's paint handler runs first (form.h, on_paint).
  DrawnForm Draw(Form& form);
  // The tracking limits: the desk's answer narrowed by the form's.
  MinMaxInfo Limits(Form& form) const;

 private:
  void Align(Form& form, Control* parent, Rect area);
  std::string ControlJson(Form& form, Control& c, DrawnForm& entry);

  const Desk& desk_;
  // Drop markers a check-list box drew and has not wiped yet.
  std::map<std::pair<WindowHandle, std::string>, std::vector<Rect>> markers_;
};

}  // namespace evidor::desk

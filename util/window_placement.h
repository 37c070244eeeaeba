#pragma once
// Window placement: forms save their position, size and state in the registry and come
// back where the user left them; dialogs are centred over their owner or on the screen
// and kept inside the work area. TResizeForm may grow taller but keeps its width and
// never gets shorter than designed.
#include <string>

#include "platform/desk/form.h"

namespace evidor {

// Under HKEY_CURRENT_USER; one text value "left,top,width,height,state" per form name.
inline constexpr const char* kWindowPosKey = "\\Software\\MERSONA\\TERVAN\\7.0\\History\\WindowPos";

// Writes the form's normal rectangle and its current window state under its name.
void SaveFormPlacement(const desk::Form& form);
// Applies a saved rectangle (the state becomes normal) and returns true; without a
// saved value centres the form on the screen inside the work area and returns false.
// A saved value of another type raises registry::RegistryError.
bool RestoreFormPlacement(desk::Form& form);
// Left and top saved under the form name; false when there is none.
bool LoadWindowPosition(const std::string& form_name, int& left, int& top);
// Moves the form to its saved left and top (size kept), or centres it on the screen.
void RestoreDialogPosition(desk::Form& form);
// Puts the form at x, y, moved so it lies inside the work area (top-left wins).
void MoveInsideWorkArea(desk::Form& form, int x, int y);
// Centres the form over its owner, or on the screen when a saved position is missing.
void CenterForm(const desk::Form* owner, desk::Form& form);

class TResizeForm : public desk::Form {
 public:
  // Gives the form its designed client size, then runs FormCreate.
  TResizeForm(std::string name, int client_width, int client_height,
              desk::BorderStyle border = desk::BorderStyle::Sizeable);
  // Runs FormDestroy (errors are shown, never thrown).
  ~TResizeForm() override;

  // Limits from the created size; then the saved placement (an error is shown and the
  // form keeps its designed place).
  void FormCreate();
  void FormDestroy();
  // Width fixed at the limit, height at least the limit.
  void WMGetMinMaxInfo(desk::MinMaxInfo& info) const;
  void OnGetMinMaxInfo(desk::MinMaxInfo& info) override;

  int LimitWidth = 0;
  int LimitHeight = 0;
};

}  // namespace evidor

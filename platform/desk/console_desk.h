#pragma once
// The desk of a process without a screen (tools, batch runs): nothing is drawn, a form
// shown modally prints its caption and texts to standard error and is answered at once
// with its cancel button (as by Esc), or as closed by its close box when it has none.
// Nothing ever waits for a user.
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/desk/desk.h"

namespace evidor::desk {

class ConsoleDesk : public Desk {
 public:
  // Messages go to `out` (standard error by default).
  ConsoleDesk();
  explicit ConsoleDesk(std::ostream& out);
  ~ConsoleDesk() override;

  int ShowModal(Form& form) override;
  void Show(Form& form) override;
  void Hide(Form& form) override;
  Size FrameExtent(BorderStyle style) const override;
  MinMaxInfo DefaultMinMaxInfo(const Form& form) const override;
  Font MessageFont() const override;
  Size TextExtent(const Font& font, const std::string& text) const override;
  Size WrappedTextExtent(const Font& font, const std::string& text,
                         int max_width) const override;
  Size ScreenSize() const override;
  Rect WorkArea() const override;
  void PlaySound(Sound sound) override;
  void SetCursor(Cursor cursor) override;
  Cursor GetCursor() const override;
  void RefreshCursorUnderPointer() override;
  void ShowHelp(const std::string& help_file, int context) override;
  bool ExecuteOpenDialog(OpenDialog& dialog) override;
  bool IsKeyDown(Key key) override;
  void WaitKeyReleased(Key key) override;
  void DiscardPendingKeys() override;
  std::vector<WindowHandle> TopLevelWindows() const override;
  std::string WindowClassName(WindowHandle handle) const override;
  std::string WindowTitle(WindowHandle handle) const override;
  WindowHandle WindowOwner(WindowHandle handle) const override;

 private:
  std::ostream& out_;
  Cursor cursor_ = Cursor::Default;
};

}  // namespace evidor::desk

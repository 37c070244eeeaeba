#pragma once
// The desk in a browser tab. An HTTP server inside the process, on 127.0.0.1 only, draws
// every shown form as a panel of one page and relays what the user does there back to
// the form's events; a web-browser control (web_browser.h) shows its page in a frame of
// its panel, with a script the desk adds to the page (never to the page file) that
// reports clicks on links and form submissions.
//
// Access (desk_access.h): StartAddress() carries a random one-time token; the request
// with it gets a separate random session cookie (HttpOnly, SameSite=Strict) and the
// token is spent. The server listens on a random address of 127.0.0.0/8. Any request
// without a session cookie, or whose Host header is not the server's own address, gets
// 403 before its body is read; no answer may be framed by another origin.
//
// ShowModal blocks the calling thread and runs the form's events on it until the form
// closes. When the tab is closed (its long poll dropped and was not renewed within about
// two seconds) every modal form returns as closed by its close box, and a form shown
// while no tab is open after that returns so at once.
//
// Pages (frame_pages.h): a frame shows only its control's current page. The answer to a
// click is sent after the pages it names are published; a page that loads reports its
// version and is replaced at once when it is not the current one; a click from an old
// page runs nothing and its frame is shown the current page.
//
// Keys: Esc that a window receives while the program waits for the user is that
// window's; only a press while the program is busy counts for IsKeyDown (escape_key.h).
// A page window closed by a link stays drawn, inactive, under the dialogs its flow shows
// next, until the next page window takes its place or the flow ends.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/desk/desk.h"
#include "platform/desk/web_browser.h"

namespace evidor::desk {

struct BrowserDeskOptions {
  int port = 0;              // 0: an ephemeral port
  std::string address;       // empty: a random address of 127.0.0.0/8
  std::string token;         // the first start token; empty: a random one
  std::string theme = "Default";
};

namespace json {
class Value;
}  // namespace json

// The form elements and the submit button of a page's click or submit message.
PageDocument PageDocumentFromMessage(const json::Value& message);

class BrowserDesk : public Desk {
 public:
  explicit BrowserDesk(BrowserDeskOptions options = {});
  ~BrowserDesk() override;

  // "http://<address>:<port>/" followed by the token request; open it in a browser.
  // It lets one browser in, once.
  std::string StartAddress() const;
  // A start address with a fresh token, for another browser; the previous address
  // stops working if it was not used yet. Callable from any thread.
  std::string NewStartAddress();
  int port() const;
  // Waits until a tab is connected; false when none came within the time.
  bool WaitForClient(std::chrono::milliseconds timeout);
  bool HasClient() const;
  // Runs pending events of forms shown without ShowModal, waiting up to `wait` for one;
  // a program whose main window is not modal calls it in its loop.
  void ProcessMessages(std::chrono::milliseconds wait);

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
  void SetTheme(const std::string& theme) override;
  bool ExecuteOpenDialog(OpenDialog& dialog) override;
  bool IsKeyDown(Key key) override;
  void WaitKeyReleased(Key key) override;
  void DiscardPendingKeys() override;
  std::vector<WindowHandle> TopLevelWindows() const override;
  std::string WindowClassName(WindowHandle handle) const override;
  std::string WindowTitle(WindowHandle handle) const override;
  WindowHandle WindowOwner(WindowHandle handle) const override;

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The look a theme name selects ("classic", "office", "graphite", "blue"); empty for a
// name the desk does not know.
std::string ThemeLook(const std::string& theme);

}  // namespace evidor::desk

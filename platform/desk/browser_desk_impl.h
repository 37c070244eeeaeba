#pragma once
// The state of a browser desk and its member functions: browser_desk.cpp holds what the
// program calls (windows shown, modal loops, waiting for events), desk_requests.cpp what
// answers the page's requests and runs the events it reports. Internal to the desk.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/desk/browser_desk.h"
#include "platform/desk/desk_access.h"
#include "platform/desk/escape_key.h"
#include "platform/desk/form_drawing.h"
#include "platform/desk/frame_pages.h"
#include "platform/desk/http_server.h"
#include "platform/desk/json.h"
#include "platform/desk/open_dialog.h"
#include "platform/desk/web_browser.h"

namespace evidor::desk {

using Clock = std::chrono::steady_clock;

inline constexpr const char* kPrefix = "/__desk/";
// A tab whose poll dropped and did not come back within this time was closed.
inline constexpr auto kCloseGrace = std::chrono::milliseconds{2000};
// A living page renews an answered poll at once; one that does not within this time
// (a busy machine may be slow) is gone as well.
inline constexpr auto kRenewGrace = std::chrono::milliseconds{10000};
// How long the page is not told that a page window closed, waiting for the next one.
inline constexpr auto kClosingNotice = std::chrono::milliseconds{40};

inline std::string N(long long n) { return std::to_string(n); }
using json::Quote;

struct Event {
  std::string type;
  WindowHandle window = 0;
  json::Value msg;
  std::string file;  // an uploaded file
  http::ExchangePtr reply;
};

struct PanelEntry {
  std::string key;
  WindowHandle handle = 0;
  std::string json;  // the form as drawn
  bool modal = false;
  bool closing = false;
  // A closing page window stays under the dialogs of its flow: until the program waits
  // for events with fewer modal windows than this, or the next page window takes it.
  std::size_t depth = 0;
  std::vector<std::string> dirs;
  std::vector<DrawnPage> pages;
};

inline http::Response Status(int status) {
  http::Response r;
  r.status = status;
  r.headers = {{"Cache-Control", "no-store"}};
  return r;
}

inline http::Response Json(std::string body) {
  http::Response r;
  r.headers = {{"Content-Type", "application/json; charset=utf-8"},
               {"Cache-Control", "no-store"}};
  r.body = std::move(body);
  return r;
}

enum class Waited { Event, Disconnected, Timeout };

class BrowserDesk::Impl {
 public:
  Impl(BrowserDesk& owner, BrowserDeskOptions opts);
  ~Impl();

  // ---------------------------------------------------------------- I/O thread

  std::unique_ptr<http::Server> StartServer(http::Hooks hooks);
  bool Authorized(const http::Request& r) const;
  bool MayRead(const http::Request& r) const;
  std::string UploadFile(const http::Request& r);
  void Handle(http::Request r, http::ExchangePtr ex);
  void ServePath(const http::Request& r, http::Exchange& ex);
  void HandlePoll(const http::Request& r, http::ExchangePtr ex);
  void HandleEvent(const http::Request& r, http::ExchangePtr ex);
  void Push(Event e);
  void ArmCloseCheck(std::chrono::milliseconds grace = kCloseGrace);
  void AnswerPolls();
  std::string StateJson() const;

  // ---------------------------------------------------------------- module thread

  void Publish();
  void RegisterPages();
  void DropClosingPanels(std::size_t depth);
  void PublishState();
  std::string KeyOf(const Form& f);
  MinMaxInfo Limits(Form& form) const;
  void Place(Form& form);
  void ApplyPlacement(Form& form, const json::Value& m);
  Waited NextEvent(Event& out, std::uint64_t seen,
                   std::optional<Clock::time_point> deadline = std::nullopt);
  void ReportError(const std::exception& error);
  void Dispatch(Event& e, Form* modal, bool& closed_by_box);
  void Refuse(Event& e);
  void ConsumeEscape();
  static std::string BrowserReply(Form& form, WebBrowser* b, std::uint64_t version);
  void DragEvent(Form& form, Event& e);
  void TakeOverPanel(Form& form);
  void ClosePanel(Form& form, bool handover);
  int ShowModal(Form& form);
  bool OpenDialogModal(OpenDialog& dialog);
  void ProcessMessages(std::chrono::milliseconds wait);

  BrowserDesk& desk;
  BrowserDeskOptions options;
  access::Gate gate;
  std::string address;
  std::string temp_dir;

  mutable std::mutex mu;
  std::condition_variable cv;
  // Guarded by mu.
  bool stopping = false;
  std::deque<Event> events;
  std::uint64_t version = 1;
  std::vector<PanelEntry> panels;
  std::string look = "classic";
  Cursor cursor = Cursor::Default;
  std::uint64_t sound_serial = 0;
  std::string sound_kind;
  std::string dialog_json;
  std::uint64_t dialog_id = 0;
  std::uint64_t upload_serial = 0;
  Size screen{1280, 800};
  EscapeKey escape;
  // The module thread is waiting for events (not busy with an operation).
  bool program_waiting = false;
  FramePages frame_pages;
  // Parked polls with the version their page has.
  std::vector<std::pair<http::ExchangePtr, std::uint64_t>> polls;
  Clock::time_point last_poll;
  bool ever_connected = false;
  bool connected = false;
  std::uint64_t disconnects = 0;
  // The module thread's own.
  std::vector<Form*> modal_stack;
  std::map<WindowHandle, std::string> keys;
  std::map<std::pair<WindowHandle, std::string>, bool> drag_accept;
  FormDrawing drawing{desk};

  std::unique_ptr<http::Server> server;
};

}  // namespace evidor::desk

// The desk's side that answers the browser: the start address, the desk page, polls,
// reported events (clicks and submissions among them), and the pages and files the
// frames load.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "platform/desk/browser_desk_impl.h"
#include "platform/desk/desk_page.h"
#include "platform/desk/file_paths.h"
#include "platform/desk/page_body.h"
#include "platform/error.h"

namespace evidor::desk {

using namespace std::chrono_literals;

namespace {

std::string LowerAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::string ContentType(const std::string& path) {
  std::size_t dot = path.rfind('.');
  std::size_t slash = path.rfind('/');
  std::string ext =
      dot == std::string::npos || (slash != std::string::npos && dot < slash)
          ? ""
          : LowerAscii(path.substr(dot + 1));
  static const std::map<std::string, std::string> types = {
      {"gif", "image/gif"},       {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"},
      {"png", "image/png"},       {"bmp", "image/bmp"},       {"tif", "image/tiff"},
      {"tiff", "image/tiff"},     {"svg", "image/svg+xml"},   {"ico", "image/x-icon"},
      {"webp", "image/webp"},     {"css", "text/css"},        {"txt", "text/plain"},
      {"pdf", "application/pdf"},
  };
  auto it = types.find(ext);
  return it == types.end() ? "application/octet-stream" : it->second;
}

std::string B(bool b) { return b ? "true" : "false"; }

// A file name the user chose, as the last part of a path of ours.
std::string SafeFileName(const std::string& name) {
  std::string base = name.substr(name.find_last_of("/\\") == std::string::npos
                                     ? 0
                                     : name.find_last_of("/\\") + 1);
  std::string out;
  for (char c : base) {
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
  }
  if (out.empty() || out == "." || out == "..") out = "soubor";
  if (out.size() > 200) out = out.substr(out.size() - 200);
  return out;
}

}  // namespace

PageDocument PageDocumentFromMessage(const json::Value& m) {
  PageDocument doc;
  for (const auto& el : m["doc"].Items()) {
    PageElement p;
    p.name = el["n"].String();
    p.id = el["i"].String();
    p.kind = el["k"].String();
    p.value = el["v"].String();
    p.checked = el["c"].Bool();
    doc.elements.push_back(std::move(p));
  }
  doc.submitter = m["sub"].String();
  return doc;
}

BrowserDesk::Impl::Impl(BrowserDesk& owner, BrowserDeskOptions opts)
    : desk(owner), options(std::move(opts)), gate(options.token) {
  std::string look_name = ThemeLook(options.theme);
  if (!look_name.empty()) look = look_name;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                        "/evidor-desk-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw Error("Nelze vytvořit dočasnou složku pracovní plochy " + pattern);
  }
  temp_dir = pattern;
  http::Hooks hooks;
  hooks.authorize = [this](const http::Request& r) { return MayRead(r); };
  hooks.body_file = [this](const http::Request& r) { return UploadFile(r); };
  hooks.handle = [this](http::Request r, http::ExchangePtr ex) {
    Handle(std::move(r), std::move(ex));
  };
  server = StartServer(std::move(hooks));
  gate.SetHost(address + ":" + std::to_string(server->port()));
}

BrowserDesk::Impl::~Impl() {
  {
    std::lock_guard lock(mu);
    stopping = true;
    events.clear();
    polls.clear();
  }
  server.reset();
  std::error_code ignored;
  std::filesystem::remove_all(temp_dir, ignored);
}

// A random address of 127.0.0.0/8 unless one was asked for; 127.0.0.1 where the
// loopback device offers no other.
std::unique_ptr<http::Server> BrowserDesk::Impl::StartServer(http::Hooks hooks) {
  if (!options.address.empty()) {
    address = options.address;
    return std::make_unique<http::Server>(address, options.port, std::move(hooks));
  }
  for (int attempt = 0; attempt < 3; ++attempt) {
    address = access::RandomLoopbackAddress();
    try {
      return std::make_unique<http::Server>(address, options.port, hooks);
    } catch (const Error&) {
    }
  }
  address = "127.0.0.1";
  return std::make_unique<http::Server>(address, options.port, std::move(hooks));
}

bool BrowserDesk::Impl::Authorized(const http::Request& r) const {
  return gate.Authorized(r.Header("host"), r.Header("cookie"), r.Header("origin"));
}

// Decided from the header alone, before any body is read.
bool BrowserDesk::Impl::MayRead(const http::Request& r) const {
  if (r.path == std::string(kPrefix) + "start") {
    return r.method == "GET" && gate.OwnHost(r.Header("host"));
  }
  return Authorized(r);
}

std::string BrowserDesk::Impl::UploadFile(const http::Request& r) {
  if (r.method != "POST" || r.path != std::string(kPrefix) + "upload" || !Authorized(r)) {
    return "";
  }
  std::lock_guard lock(mu);
  if (dialog_json.empty() || r.Query("d") != std::to_string(dialog_id)) return "";
  std::string dir = temp_dir + "/" + std::to_string(++upload_serial);
  if (::mkdir(dir.c_str(), 0700) != 0) return "";
  return dir + "/" + SafeFileName(r.Query("name"));
}

void BrowserDesk::Impl::Handle(http::Request r, http::ExchangePtr ex) {
  if (!gate.OwnHost(r.Header("host"))) return ex->Respond(Status(403));
  const std::string prefix = kPrefix;
  if (r.path == prefix + "start") {
    // The token works once; the browser keeps a session cookie of its own instead.
    std::optional<std::string> cookie;
    if (r.method == "GET") cookie = gate.Redeem(r.Query("token"));
    if (!cookie) return ex->Respond(Status(403));
    // The page moves on by itself rather than by a redirect: the browser may have come
    // from a page of another site (the start page in a file), and a SameSite=Strict
    // cookie goes only with a navigation the desk's own page starts.
    http::Response res;
    res.headers = {{"Content-Type", "text/html; charset=utf-8"},
                   {"Set-Cookie", *cookie},
                   {"Cache-Control", "no-store"},
                   {"Referrer-Policy", "no-referrer"},
                   {"X-Content-Type-Options", "nosniff"}};
    res.body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta http-equiv=\"refresh\" "
               "content=\"0;url=" + prefix + "\"><title>Evidor</title></head><body><p><a href=\"" +
               prefix + "\">Evidor</a></p></body></html>";
    return ex->Respond(std::move(res));
  }
  if (!Authorized(r)) return ex->Respond(Status(403));
  {
    std::lock_guard lock(mu);
    if (stopping) return ex->Respond(Status(503));
  }
  if (r.path == prefix) {
    if (r.method != "GET") return ex->Respond(Status(405));
    http::Response res;
    res.headers = {{"Content-Type", "text/html; charset=utf-8"},
                   {"Cache-Control", "no-store"},
                   {"X-Content-Type-Options", "nosniff"}};
    res.body = page::DeskPage();
    return ex->Respond(std::move(res));
  }
  if (r.path == prefix + "poll") return HandlePoll(r, std::move(ex));
  if (r.path == prefix + "event" && r.method == "POST") return HandleEvent(r, std::move(ex));
  if (r.path == prefix + "bye") {
    ArmCloseCheck();
    return ex->Respond(Status(204));
  }
  if (r.path == prefix + "upload" && r.method == "POST") {
    if (r.body_file.empty()) return ex->Respond(Status(403));
    Event e;
    e.type = "file";
    e.file = r.body_file;
    e.msg = json::Value::Parse("{\"d\":" + N(std::atoll(r.Query("d").c_str())) + "}");
    Push(std::move(e));
    return ex->Respond(Json("{\"ok\":true}"));
  }
  if (r.path.rfind(prefix, 0) == 0) return ex->Respond(Status(404));
  if (r.method != "GET") return ex->Respond(Status(405));
  ServePath(r, *ex);
}

void BrowserDesk::Impl::ServePath(const http::Request& r, http::Exchange& ex) {
  Clock::time_point start = Clock::now();
  std::string dest = r.Header("sec-fetch-dest");
  bool navigation = dest == "document" || dest == "iframe" || dest == "frame";
  std::string path = paths::FileOfAddressPath(http::PercentDecode(r.path));
  if (path.find('\0') != std::string::npos) return ex.Respond(Status(navigation ? 204 : 404));
  std::string version_text = r.Query("evidor");
  if (!version_text.empty()) {
    std::uint64_t version = std::strtoull(version_text.c_str(), nullptr, 10);
    std::optional<FramePages::Found> found;
    {
      std::lock_guard lock(mu);
      found = frame_pages.Find(version, path);
    }
    if (!found) {
      if (!navigation) return ex.Respond(Status(404));
      // A frame on its way to a page that is no longer its control's: the answer makes
      // the desk page show the current one, so the frame never stays on an old page.
      http::Response res;
      res.body = page::StalePage();
      res.headers = {{"Content-Type", "text/html; charset=utf-8"},
                     {"Cache-Control", "no-store"},
                     {"X-Content-Type-Options", "nosniff"}};
      return ex.Respond(std::move(res));
    }
    // The page goes out piece by piece as it is converted (and, while it is being
    // written, as it is written), so the frame paints its first rows at once.
    std::shared_ptr<PageStream> stream =
        found->stream ? found->stream : std::make_shared<PageStream>(path, found->content);
    http::Response res;
    res.source = std::make_shared<page::PageBody>(
        std::move(stream), page::BridgeElement(found->window, found->control, version));
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    res.headers = {{"Content-Type", "text/html; charset=windows-1250"},
                   {"Cache-Control", "no-store"},
                   {"X-Content-Type-Options", "nosniff"},
                   {"Server-Timing", "desk;dur=" + std::to_string(ms)}};
    return ex.Respond(std::move(res));
  }
  // Whatever navigation the bridge did not catch leaves the page as it is.
  if (navigation) return ex.Respond(Status(204));
  std::vector<std::string> dirs;
  {
    std::lock_guard lock(mu);
    for (const auto& p : panels) dirs.insert(dirs.end(), p.dirs.begin(), p.dirs.end());
  }
  std::string real;
  if (!InsideAllowedDirs(path, dirs, &real)) return ex.Respond(Status(404));
  std::ifstream in(real, std::ios::binary);
  std::ostringstream body;
  body << in.rdbuf();
  if (!in && !in.eof()) return ex.Respond(Status(404));
  http::Response res;
  res.headers = {{"Content-Type", ContentType(real)},
                 {"Cache-Control", "no-cache"},
                 {"X-Content-Type-Options", "nosniff"},
                 {"Content-Security-Policy", "sandbox"}};
  res.body = std::move(body).str();
  ex.Respond(std::move(res));
}

void BrowserDesk::Impl::HandlePoll(const http::Request& r, http::ExchangePtr ex) {
  long long w = std::atoll(r.Query("w").c_str());
  long long h = std::atoll(r.Query("h").c_str());
  std::uint64_t since = std::strtoull(r.Query("since").c_str(), nullptr, 10);
  std::unique_lock lock(mu);
  if (stopping) {
    lock.unlock();
    return ex->Respond(Status(503));
  }
  if (w > 0 && h > 0 && w < 100000 && h < 100000) {
    screen = Size{static_cast<int>(w), static_cast<int>(h)};
  }
  last_poll = Clock::now();
  ever_connected = true;
  connected = true;
  cv.notify_all();
  if (version > since) {
    std::string state = StateJson();
    lock.unlock();
    ex->Respond(Json(std::move(state)));
    ArmCloseCheck(kRenewGrace);
    return;
  }
  http::Exchange* raw = ex.get();
  polls.emplace_back(ex, since);
  lock.unlock();
  ex->OnDrop([this, raw] {
    {
      std::lock_guard l(mu);
      std::erase_if(polls, [raw](const auto& p) { return p.first.get() == raw; });
    }
    ArmCloseCheck();
  });
}

void BrowserDesk::Impl::HandleEvent(const http::Request& r, http::ExchangePtr ex) {
  json::Value msg;
  try {
    msg = json::Value::Parse(r.body);
  } catch (const Error&) {
    return ex->Respond(Status(400));
  }
  std::string type = msg["t"].String();
  if (type == "key") {
    if (msg["key"].String() != "Escape") return ex->Respond(Status(204));
    bool down = msg["down"].Bool();
    WindowHandle target = static_cast<WindowHandle>(msg["w"].Int());
    {
      std::lock_guard lock(mu);
      // Handled here, never behind the program's work: a long operation reads it.
      if (down) {
        escape.Press(program_waiting);
      } else {
        escape.Release();
      }
    }
    cv.notify_all();
    ex->Respond(Status(204));
    if (down && target != 0) {
      // The same press, in order with the other reports, for the window it went to.
      Event e;
      e.type = "escape";
      e.window = target;
      Push(std::move(e));
    }
    return;
  }
  if (type == "shown") {
    // A frame loaded a page: the answer names the page it must show when that differs.
    std::string url;
    {
      std::lock_guard lock(mu);
      url = frame_pages.Loaded(static_cast<WindowHandle>(msg["w"].Int()), msg["c"].String(),
                               static_cast<std::uint64_t>(msg["v"].Int()));
    }
    if (url.empty()) return ex->Respond(Json("{\"a\":\"ok\"}"));
    return ex->Respond(Json("{\"a\":\"page\",\"url\":" + Quote(url) + "}"));
  }
  if (type == "screen") {
    std::lock_guard lock(mu);
    long long w = msg["w"].Int();
    long long h = msg["h"].Int();
    if (w > 0 && h > 0 && w < 100000 && h < 100000) {
      screen = Size{static_cast<int>(w), static_cast<int>(h)};
    }
    return ex->Respond(Status(204));
  }
  Event e;
  e.type = type;
  e.window = static_cast<WindowHandle>(msg["w"].Int());
  e.msg = std::move(msg);
  if (type == "click" || type == "submit") {
    e.reply = std::move(ex);
  } else {
    ex->Respond(Status(204));
  }
  Push(std::move(e));
}

void BrowserDesk::Impl::Push(Event e) {
  {
    std::lock_guard lock(mu);
    if (stopping) return;
    events.push_back(std::move(e));
  }
  cv.notify_all();
}

void BrowserDesk::Impl::ArmCloseCheck(std::chrono::milliseconds grace) {
  Clock::time_point armed = Clock::now();
  server->After(grace + 10ms, [this, armed] {
    {
      std::lock_guard lock(mu);
      if (!polls.empty() || last_poll > armed || !connected) return;
      connected = false;
      ++disconnects;
    }
    cv.notify_all();
  });
}

// Answers every parked poll whose page is behind the current state.
void BrowserDesk::Impl::AnswerPolls() {
  std::vector<http::ExchangePtr> waiting;
  std::string state;
  {
    std::lock_guard lock(mu);
    for (auto it = polls.begin(); it != polls.end();) {
      if (it->second < version) {
        waiting.push_back(std::move(it->first));
        it = polls.erase(it);
      } else {
        ++it;
      }
    }
    if (waiting.empty()) return;
    state = StateJson();
  }
  for (auto& p : waiting) p->Respond(Json(state));
  ArmCloseCheck(kRenewGrace);
}

// Under mu.
std::string BrowserDesk::Impl::StateJson() const {
  WindowHandle top = 0;
  for (const auto& p : panels) {
    if (p.modal && !p.closing) top = p.handle;
  }
  std::string s = "{\"v\":" + N(static_cast<long long>(version)) + ",\"look\":" +
                  Quote(look) + ",\"cursor\":" +
                  Quote(cursor == Cursor::HourGlass ? "wait" : "default") +
                  ",\"sound\":[" + N(static_cast<long long>(sound_serial)) + "," +
                  Quote(sound_kind) + "],\"top\":" + N(static_cast<long long>(top)) +
                  ",\"win\":[";
  bool first = true;
  for (const auto& p : panels) {
    if (!first) s += ",";
    first = false;
    s += "{\"key\":" + Quote(p.key) + ",\"closing\":" + B(p.closing) + ",\"modal\":" +
         B(p.modal) + ",\"f\":" + p.json + "}";
  }
  s += "],\"dlg\":" + (dialog_json.empty() ? std::string("null") : dialog_json) + "}";
  return s;
}

// ---------------------------------------------------------------- reported events
// Run on the module thread, from the loop that waits for them.

void BrowserDesk::Impl::ApplyPlacement(Form& form, const json::Value& m) {
  MinMaxInfo info = Limits(form);
  form.left = static_cast<int>(m["l"].Int(form.left));
  form.top = static_cast<int>(m["tp"].Int(form.top));
  int w = static_cast<int>(m["wd"].Int(form.width));
  int h = static_cast<int>(m["ht"].Int(form.height));
  form.width = std::clamp(w, info.min_track.width,
                          std::max(info.min_track.width, info.max_track.width));
  form.height = std::clamp(h, info.min_track.height,
                           std::max(info.min_track.height, info.max_track.height));
  long long st = m["st"].Int(0);
  form.window_state = st == 2   ? WindowState::Maximized
                      : st == 1 ? WindowState::Minimized
                                : WindowState::Normal;
}

// Runs one event on the module thread. `modal` is the form whose loop runs it (none
// for ProcessMessages).
// Runs one event and publishes what it changed; an answer to a page is sent only then,
// so every page it names is one the desk serves already.
void BrowserDesk::Impl::Dispatch(Event& e, Form* modal, bool& closed_by_box) {
  Form* target = FormByHandle(e.window);
  if (e.type == "place") {
    if (target != nullptr && target->visible) ApplyPlacement(*target, e.msg);
    Publish();
    return;
  }
  bool is_modal = target != nullptr && std::find(modal_stack.begin(), modal_stack.end(),
                                                 target) != modal_stack.end();
  bool allowed = target != nullptr && target->visible &&
                 (modal != nullptr ? target == modal : !is_modal);
  if (!allowed) {
    Publish();
    return Refuse(e);
  }
  Form& form = *target;
  std::string name = e.msg["c"].String();
  WebBrowser* browser = nullptr;
  std::uint64_t version = 0;
  bool stale = false;
  try {
    if (e.type == "button") {
      auto* b = form.FindAs<Button>(name);
      if (b != nullptr && b->visible) b->Click();
    } else if (e.type == "check") {
      auto* b = form.FindAs<CheckBox>(name);
      if (b != nullptr && b->visible) b->Click();
    } else if (e.type == "item-check" || e.type == "item-select") {
      auto* l = form.FindAs<CheckListBox>(name);
      int i = static_cast<int>(e.msg["i"].Int(-1));
      if (l != nullptr && l->enabled && i >= 0 && i < l->Count()) {
        l->item_index = i;
        if (e.type == "item-check") l->ClickCheck(i);
      }
    } else if (e.type == "drag-over" || e.type == "drag-drop") {
      DragEvent(form, e);
    } else if (e.type == "enter") {
      form.PressEnter();
    } else if (e.type == "escape") {
      // Esc that a window used is not the interruption of an operation as well.
      if (form.PressEscape()) ConsumeEscape();
    } else if (e.type == "close") {
      form.CloseBox();
      closed_by_box = true;
      if (modal == nullptr) {
        // A window shown without ShowModal simply goes away.
        if (form.on_close) form.on_close(form);
        form.visible = false;
      }
    } else if (e.type == "click" || e.type == "submit") {
      browser = form.FindAs<WebBrowser>(name);
      version = static_cast<std::uint64_t>(e.msg["v"].Int());
      // A report from a page that is no longer shown changes nothing; the page is
      // refreshed, so the user sees the click refused and can click again.
      if (browser != nullptr && browser->page_version() == version) {
        PageDocument doc = PageDocumentFromMessage(e.msg);
        if (e.type == "click") {
          browser->ClickLink(e.msg["href"].String(), std::move(doc));
        } else {
          browser->SubmitForm(std::move(doc));
        }
      } else {
        stale = browser != nullptr;
        browser = nullptr;
      }
    }
  } catch (const std::exception& error) {
    ReportError(error);
  }
  Publish();
  if (!e.reply) return;
  if (stale) return Refuse(e);
  e.reply->Respond(Json(BrowserReply(form, browser, version)));
}

// The answer to a click or submission that is not run: the page of its control is
// shown again (its current version), or nothing when the control has none.
void BrowserDesk::Impl::Refuse(Event& e) {
  if (!e.reply) return;
  std::string url;
  {
    std::lock_guard lock(mu);
    url = frame_pages.CurrentUrl(e.window, e.msg["c"].String());
  }
  if (url.empty()) return e.reply->Respond(Json("{\"a\":\"stay\"}"));
  e.reply->Respond(Json("{\"a\":\"page\",\"refresh\":true,\"url\":" + Quote(url) + "}"));
}

void BrowserDesk::Impl::ConsumeEscape() {
  std::lock_guard lock(mu);
  escape.Consume();
}

std::string BrowserDesk::Impl::BrowserReply(Form& form, WebBrowser* b,
                                            std::uint64_t version) {
  if (b == nullptr) return "{\"a\":\"stay\"}";
  auto updates = b->TakeElementUpdates();
  if (form.modal_result != mrNone || !form.visible) return "{\"a\":\"close\"}";
  if (b->page_version() != version) {
    return "{\"a\":\"page\",\"url\":" +
           Quote(FramePages::Url(b->location(), b->page_version())) + "}";
  }
  std::string s = "{\"a\":\"stay\",\"set\":[";
  for (std::size_t i = 0; i < updates.size(); ++i) {
    if (i > 0) s += ",";
    s += "[" + Quote(updates[i].first) + "," + Quote(updates[i].second) + "]";
  }
  return s + "]}";
}

void BrowserDesk::Impl::DragEvent(Form& form, Event& e) {
  auto* l = form.FindAs<CheckListBox>(e.msg["c"].String());
  if (l == nullptr || !l->enabled || !l->auto_drag) return;
  auto key = std::make_pair(form.handle(), l->name());
  Point p{static_cast<int>(e.msg["x"].Int()), static_cast<int>(e.msg["y"].Int())};
  if (e.type == "drag-over") {
    int from = static_cast<int>(e.msg["from"].Int(-1));
    if (from >= 0 && from < l->Count()) l->item_index = from;
    std::string s = e.msg["s"].String();
    DragState state = s == "enter" ? DragState::Enter
                      : s == "leave" ? DragState::Leave
                                     : DragState::Move;
    bool accept = false;
    if (l->on_drag_over) {
      accept = true;
      l->on_drag_over(*l, p, state, accept);
    }
    drag_accept[key] = accept && state != DragState::Leave;
  } else {
    bool accept = drag_accept[key];
    drag_accept.erase(key);
    if (accept && l->on_drag_drop) l->on_drag_drop(*l, p);
  }
}

}  // namespace evidor::desk

/*
 * Runs the desk in a browser page: windows are drawn as JSON panels, published under mu by bumping
 * `version` and posting AnswerPolls to the server thread so waiting page polls receive the new
 * state. Events from the page queue up and are taken by NextEvent, which ShowModal,
 * OpenDialogModal and ProcessMessages loop on. Each of them ends its wait when the disconnect
 * counter moves past the value it saw on entry. A closing page window keeps its panel, marked
 * closing, so the next page window can take it over and the page shows one window whose content
 * changes. Public BrowserDesk methods forward to Impl, or set shared state under mu and then call
 * PublishState.
 */
#include "platform/desk/browser_desk.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <set>

#include "platform/desk/browser_desk_impl.h"
#include "platform/desk/desk_metrics.h"
#include "platform/error.h"

namespace evidor::desk {

using namespace std::chrono_literals;

namespace {

std::string SoundName(Sound s) {
  switch (s) {
    case Sound::Hand: return "hand";
    case Sound::Asterisk: return "asterisk";
    case Sound::Exclamation: return "exclamation";
    case Sound::Question: return "question";
    case Sound::Default: return "default";
  }
  return "default";
}

bool HasBrowser(const Form& form) {
  for (const auto& c : form.controls()) {
    if (c->kind() == ControlKind::Browser) return true;
  }
  return false;
}

// The texts of a window for a log line: caption and labels.
std::string FormText(const Form& form) {
  std::string text = form.caption + ":";
  for (const auto& c : form.controls()) {
    if (c->kind() == ControlKind::Label && c->visible) {
      text += " " + static_cast<const Label&>(*c).caption;
    }
  }
  return text;
}

}  // namespace

// An unknown theme gives an empty look, which SetTheme ignores.
std::string ThemeLook(const std::string& theme) {
  static const std::map<std::string, std::string> looks = {
      {"Default", "classic"},        {"OfficeXP", "office"},   {"Office11XP", "office"},
      {"Office11Adaptive", "office"}, {"OfficeC", "office"},    {"OfficeK", "office"},
      {"NexosX", "graphite"},        {"Nexos2", "graphite"},   {"NewOffice", "office"},
      {"NewOfficeAdaptive", "office"}, {"SentimoX", "blue"},   {"Xito", "graphite"},
      {"Athen", "graphite"},         {"Tristan", "blue"},      {"Tristan2", "blue"},
      {"Monai", "blue"},             {"MonaiXP", "blue"},      {"Zezio", "blue"},
  };
  auto it = looks.find(theme);
  return it == looks.end() ? "" : it->second;
}

void BrowserDesk::Impl::Publish() {
  std::vector<PanelEntry> fresh;
  std::vector<Form*> shown;
  // Visible top-level windows that are not modal come first, in LiveForms order, followed by the
  // modal stack from bottom to top, so modal panels lie above the rest.
  for (Form* f : LiveForms()) {
    if (f->visible && f->parent == nullptr &&
        std::find(modal_stack.begin(), modal_stack.end(), f) == modal_stack.end()) {
      shown.push_back(f);
    }
  }
  std::size_t first_modal = shown.size();
  shown.insert(shown.end(), modal_stack.begin(), modal_stack.end());
  for (Form* f : shown) {
    PanelEntry p;
    p.key = KeyOf(*f);
    p.handle = f->handle();
    p.modal = std::find(modal_stack.begin(), modal_stack.end(), f) != modal_stack.end();
    // Drawing happens before mu is taken, so page polls are not held up while windows are drawn.
    DrawnForm drawn = drawing.Draw(*f);
    p.json = std::move(drawn.json);
    p.pages = std::move(drawn.pages);
    p.dirs = std::move(drawn.dirs);
    fresh.push_back(std::move(p));
  }
  {
    std::lock_guard lock(mu);
    // A closing page window lies right under the modal windows its flow shows after
    // it, above the windows it was shown over: a question about its record appears
    // over that record.
    std::vector<PanelEntry> ordered;
    std::vector<PanelEntry> closing;
    // Only closing panels carry over from the previous list; every other panel is replaced by the
    // fresh drawing.
    for (auto& p : panels) {
      if (p.closing) closing.push_back(std::move(p));
    }
    for (std::size_t i = 0; i <= fresh.size(); ++i) {
      for (auto& c : closing) {
        // A closing panel of depth d goes just before fresh entry first_modal + d - 1, clamped to
        // the end. With two plain windows (first_modal 2), a closing panel of depth 1 sits at
        // index 2, above them and below every modal. Panels that share a slot keep their order,
        // and the clamp places every one.
        std::size_t at = std::min(first_modal + c.depth - 1, fresh.size());
        if (at == i) ordered.push_back(std::move(c));
      }
      if (i < fresh.size()) ordered.push_back(std::move(fresh[i]));
    }
    panels = std::move(ordered);
    RegisterPages();
    ++version;
  }
  server->Post([this] { AnswerPolls(); });
}

// Under mu: the pages of the drawn windows become what their frames must show.
void BrowserDesk::Impl::RegisterPages() {
  // Each drawn window's pages are recorded per control, and pages of handles no longer among the
  // panels are forgotten.
  std::set<WindowHandle> alive;
  for (const auto& p : panels) {
    alive.insert(p.handle);
    for (const auto& page : p.pages) frame_pages.Set(p.handle, page.control, page.page);
  }
  frame_pages.Retain(alive);
}

// Module thread, waiting for events with `depth` modal windows: the closing page
// windows of flows that ended go.
void BrowserDesk::Impl::DropClosingPanels(std::size_t depth) {
  bool changed = false;
  {
    std::lock_guard lock(mu);
    // A panel closed at depth d stays while at least d modals are open and goes once the program
    // waits with fewer. For example, one closed above a single modal has depth 2 and is removed
    // when only that modal is left.
    changed = std::erase_if(panels, [depth](const PanelEntry& p) {
                return p.closing && p.depth > depth;
              }) > 0;
    if (changed) {
      RegisterPages();
      ++version;
    }
  }
  if (changed) server->Post([this] { AnswerPolls(); });
}

void BrowserDesk::Impl::PublishState() {
  {
    std::lock_guard lock(mu);
    ++version;
  }
  server->Post([this] { AnswerPolls(); });
}

std::string BrowserDesk::Impl::KeyOf(const Form& f) {
  // A key is made once per handle as "w" plus the handle, unless TakeOverPanel has already given
  // the handle an earlier panel's key.
  auto it = keys.find(f.handle());
  if (it != keys.end()) return it->second;
  return keys[f.handle()] = "w" + std::to_string(f.handle());
}

MinMaxInfo BrowserDesk::Impl::Limits(Form& form) const { return drawing.Limits(form); }

void BrowserDesk::Impl::Place(Form& form) { PlaceForShowing(form, desk.ScreenSize()); }

Waited BrowserDesk::Impl::NextEvent(Event& out, std::uint64_t seen,
                                    std::optional<Clock::time_point> deadline) {
  // Runs before mu is taken, because DropClosingPanels locks mu itself.
  DropClosingPanels(modal_stack.size());
  std::unique_lock lock(mu);
  auto ready = [&] { return !events.empty() || disconnects != seen; };
  // While the program waits here a key press is meant for a window, not for an
  // operation in progress.
  program_waiting = true;
  bool got = true;
  if (deadline) {
    got = cv.wait_until(lock, *deadline, ready);
  } else {
    cv.wait(lock, ready);
  }
  program_waiting = false;
  if (!got) return Waited::Timeout;
  // A moved disconnect counter wins over queued events, so callers stop even while events are
  // waiting.
  if (disconnects != seen) return Waited::Disconnected;
  out = std::move(events.front());
  events.pop_front();
  return Waited::Event;
}

void BrowserDesk::Impl::ReportError(const std::exception& error) {
  // The application's exception handler, when set, takes the error instead of the box.
  if (desk.application().on_exception) {
    desk.application().HandleException(error);
    return;
  }
  std::cerr << "Chyba: " << error.what() << std::endl;
  try {
    Form box("EvidorDeskError");
    box.caption = "Chyba";
    box.border_style = BorderStyle::Dialog;
    box.position = Position::ScreenCenter;
    Font font = desk.MessageFont();
    box.font = font;
    Size text = metrics::WrappedTextExtent(font, error.what(), 400);
    auto& label = box.Add<Label>("Message");
    label.caption = error.what();
    label.word_wrap = true;
    label.SetBounds(12, 12, text.width, text.height);
    // The box is at least 120 wide: with 200-pixel text, cw is 224 and the 75-wide button starts
    // at (224 - 75) / 2 = 74.
    int cw = std::max(text.width + 24, 120);
    auto& ok = box.Add<Button>("OK");
    ok.caption = "OK";
    ok.modal_result = mrOk;
    ok.is_default = ok.is_cancel = true;
    ok.SetBounds((cw - 75) / 2, text.height + 24, 75, 25);
    Size frame = metrics::FrameExtent(box.border_style);
    box.width = cw + frame.width;
    box.height = text.height + 24 + 25 + 12 + frame.height;
    ShowModal(box);
  } catch (const std::exception&) {
    // The message is on standard error already.
  }
}

// A page window shown while the page window before it is closing takes its panel, so
// the user sees one window whose page changes. The latest closing one is taken.
void BrowserDesk::Impl::TakeOverPanel(Form& form) {
  // Only windows with a browser control take over a panel. Iterating from the back picks the most
  // recently closed one. The erased panel's key passes to the new window, so its next drawing
  // replaces that panel on the page.
  if (!HasBrowser(form)) return;
  std::lock_guard lock(mu);
  for (auto it = panels.rbegin(); it != panels.rend(); ++it) {
    if (it->closing) {
      keys[form.handle()] = it->key;
      panels.erase(std::next(it).base());
      RegisterPages();
      return;
    }
  }
}

void BrowserDesk::Impl::ClosePanel(Form& form, bool handover) {
  // The key is dropped in every case. Without handover the window is no longer visible, so the
  // next Publish leaves its panel out.
  std::string key = KeyOf(form);
  keys.erase(form.handle());
  if (!handover) return;
  {
    std::lock_guard lock(mu);
    for (auto& p : panels) {
      if (p.handle == form.handle() && !p.closing) {
        p.closing = true;
        p.modal = false;
        // Called after the form has left modal_stack, so the depth is one more than the number of
        // modals still open.
        p.depth = modal_stack.size() + 1;
      }
    }
  }
}

int BrowserDesk::Impl::ShowModal(Form& form) {
  // A window already shown cannot be shown again, because it would appear twice in modal_stack.
  if (form.visible) throw Error("Okno " + form.name() + " je už zobrazeno");
  Place(form);
  form.modal_result = mrNone;
  form.visible = true;
  modal_stack.push_back(&form);
  TakeOverPanel(form);
  std::uint64_t seen;
  bool gone;
  {
    std::lock_guard lock(mu);
    // The disconnect count is read before on_show runs, so a disconnect during on_show or the
    // first Publish still ends the loop.
    seen = disconnects;
    gone = ever_connected && !connected;
  }
  bool closed_by_box = false;
  auto finish = [&] {
    form.visible = false;
    std::erase(modal_stack, &form);
  };
  try {
    if (form.on_show) form.on_show(form);
    Publish();
    if (gone) {
      // Nobody can answer any more: the tab was closed.
      std::cerr << FormText(form) << " [zavřeno]" << std::endl;
      form.CloseBox();
      closed_by_box = true;
    }
    // Dispatch may set closed_by_box, which then keeps the panel from being handed over.
    while (form.modal_result == mrNone) {
      Event e;
      if (NextEvent(e, seen) == Waited::Disconnected) {
        form.CloseBox();
        closed_by_box = true;
        break;
      }
      Dispatch(e, &form, closed_by_box);
    }
    if (form.on_close) form.on_close(form);
  } catch (...) {
    // On an exception the panel is not handed over: the key goes and the window disappears at
    // once.
    finish();
    keys.erase(form.handle());
    Publish();
    throw;
  }
  finish();
  // Handover happens only when the window ended itself and shows a page; a window closed by its
  // box or by a disconnect simply vanishes.
  bool handover = !closed_by_box && HasBrowser(form);
  ClosePanel(form, handover);
  if (handover) {
    // The next page window usually follows within milliseconds and takes the panel
    // over; telling the page about the closing first would only cost a round trip.
    {
      std::lock_guard lock(mu);
      ++version;
    }
    // The page is told after kClosingNotice, giving a following page window time to take the panel
    // over.
    server->After(kClosingNotice, [this] { AnswerPolls(); });
  } else {
    Publish();
  }
  return form.modal_result;
}

bool BrowserDesk::Impl::OpenDialogModal(OpenDialog& dialog) {
  std::uint64_t id;
  std::uint64_t seen;
  {
    std::lock_guard lock(mu);
    id = ++dialog_id;
    // Filters become [[text,[pattern,...]],...] for the page.
    std::string filters = "[";
    bool first = true;
    for (const auto& [text, patterns] : dialog.Filters()) {
      if (!first) filters += ",";
      first = false;
      filters += "[" + Quote(text) + ",[";
      for (std::size_t i = 0; i < patterns.size(); ++i) {
        if (i > 0) filters += ",";
        filters += Quote(patterns[i]);
      }
      filters += "]]";
    }
    filters += "]";
    dialog_json = "{\"id\":" + N(static_cast<long long>(id)) + ",\"cap\":" +
                  Quote(dialog.title.empty() ? "Otevřít" : dialog.title) +
                  ",\"filters\":" + filters + ",\"index\":" + N(dialog.filter_index) + "}";
    seen = disconnects;
    // With the page gone, the dialog cannot be answered, so it returns false without publishing
    // anything.
    if (ever_connected && !connected) {
      dialog_json.clear();
      return false;
    }
    ++version;
  }
  server->Post([this] { AnswerPolls(); });
  bool chosen = false;
  while (true) {
    Event e;
    if (NextEvent(e, seen) == Waited::Disconnected) break;
    if (e.type == "file" || e.type == "file-cancel") {
      // Answers meant for an earlier dialog carry another id and are skipped.
      if (static_cast<std::uint64_t>(e.msg["d"].Int()) != id) continue;
      if (e.type == "file") {
        dialog.file_name = e.file;
        chosen = true;
      }
      break;
    }
    // Only "place" events are dispatched while the dialog is open; every other event is refused.
    if (e.type == "place") {
      bool ignored = false;
      Dispatch(e, nullptr, ignored);
    } else {
      Refuse(e);
    }
  }
  {
    // The dialog is withdrawn on every exit, including a disconnect.
    std::lock_guard lock(mu);
    dialog_json.clear();
    ++version;
  }
  server->Post([this] { AnswerPolls(); });
  return chosen;
}

void BrowserDesk::Impl::ProcessMessages(std::chrono::milliseconds wait) {
  std::uint64_t seen;
  {
    std::lock_guard lock(mu);
    seen = disconnects;
  }
  Clock::time_point deadline = Clock::now() + wait;
  Event e;
  // Only the first wait lasts up to `wait`; later calls only drain what is already queued. The
  // loop returns at the first timeout or disconnect.
  while (NextEvent(e, seen, deadline) == Waited::Event) {
    bool ignored = false;
    Dispatch(e, nullptr, ignored);
    deadline = Clock::now();  // the rest without waiting
  }
}

BrowserDesk::BrowserDesk(BrowserDeskOptions options)
    : impl_(std::make_unique<Impl>(*this, std::move(options))) {}

BrowserDesk::~BrowserDesk() = default;

std::string BrowserDesk::StartAddress() const {
  // Uses the pending token; NewStartAddress makes a new one.
  return "http://" + impl_->gate.host() + kPrefix + "start?token=" + impl_->gate.PendingToken();
}

std::string BrowserDesk::NewStartAddress() {
  return "http://" + impl_->gate.host() + kPrefix + "start?token=" + impl_->gate.NewToken();
}

int BrowserDesk::port() const { return impl_->server->port(); }

bool BrowserDesk::WaitForClient(std::chrono::milliseconds timeout) {
  std::unique_lock lock(impl_->mu);
  return impl_->cv.wait_for(lock, timeout, [this] { return impl_->connected; });
}

bool BrowserDesk::HasClient() const {
  std::lock_guard lock(impl_->mu);
  return impl_->connected;
}

void BrowserDesk::ProcessMessages(std::chrono::milliseconds wait) {
  impl_->ProcessMessages(wait);
}

int BrowserDesk::ShowModal(Form& form) { return impl_->ShowModal(form); }

void BrowserDesk::Show(Form& form) {
  impl_->Place(form);
  form.visible = true;
  // A page window shown while its page is written takes over the panel of the page
  // window just closed, as a modal one does.
  impl_->TakeOverPanel(form);
  if (form.on_show) form.on_show(form);
  impl_->Publish();
}

void BrowserDesk::Hide(Form& form) {
  form.visible = false;
  impl_->Publish();
}

Size BrowserDesk::FrameExtent(BorderStyle style) const { return metrics::FrameExtent(style); }

MinMaxInfo BrowserDesk::DefaultMinMaxInfo(const Form&) const {
  MinMaxInfo info;
  Rect work = WorkArea();
  Size screen = ScreenSize();
  info.max_size = Size{work.Width(), work.Height()};
  info.max_position = Point{work.left, work.top};
  info.min_track = Size{112, 27};
  info.max_track = Size{screen.width + 12, screen.height + 12};
  return info;
}

Font BrowserDesk::MessageFont() const { return Font{"Tahoma", 8}; }

Size BrowserDesk::TextExtent(const Font& font, const std::string& text) const {
  return metrics::TextExtent(font, text);
}

Size BrowserDesk::WrappedTextExtent(const Font& font, const std::string& text,
                                    int max_width) const {
  return metrics::WrappedTextExtent(font, text, max_width);
}

Size BrowserDesk::ScreenSize() const {
  std::lock_guard lock(impl_->mu);
  return impl_->screen;
}

Rect BrowserDesk::WorkArea() const {
  Size s = ScreenSize();
  return Rect{0, 0, s.width, s.height};
}

void BrowserDesk::PlaySound(Sound sound) {
  {
    std::lock_guard lock(impl_->mu);
    // The serial grows on every call, so playing the same sound twice still changes the published
    // state.
    ++impl_->sound_serial;
    impl_->sound_kind = SoundName(sound);
  }
  impl_->PublishState();
}

void BrowserDesk::SetCursor(Cursor cursor) {
  {
    std::lock_guard lock(impl_->mu);
    // An unchanged cursor publishes nothing.
    if (impl_->cursor == cursor) return;
    impl_->cursor = cursor;
  }
  impl_->PublishState();
}

Cursor BrowserDesk::GetCursor() const {
  std::lock_guard lock(impl_->mu);
  return impl_->cursor;
}

void BrowserDesk::RefreshCursorUnderPointer() { impl_->PublishState(); }

void BrowserDesk::ShowHelp(const std::string& help_file, int context) {
  std::cerr << "Nápověda: " << help_file << " #" << context << std::endl;
}

void BrowserDesk::SetTheme(const std::string& theme) {
  std::string look = ThemeLook(theme);
  if (look.empty()) return;
  {
    std::lock_guard lock(impl_->mu);
    impl_->look = look;
  }
  impl_->PublishState();
}

bool BrowserDesk::ExecuteOpenDialog(OpenDialog& dialog) { return impl_->OpenDialogModal(dialog); }

bool BrowserDesk::IsKeyDown(Key key) {
  // Only Escape is tracked; every other key reads as not pressed.
  if (key != Key::Escape) return false;
  std::lock_guard lock(impl_->mu);
  return impl_->escape.Poll();
}

void BrowserDesk::WaitKeyReleased(Key key) {
  if (key != Key::Escape) return;
  std::unique_lock lock(impl_->mu);
  // A page that lost the focus may never report the release: do not wait for ever.
  impl_->cv.wait_for(lock, 2s, [this] { return !impl_->escape.Held(); });
  // The key is marked released even when the 2-second wait runs out.
  impl_->escape.Release();
}

void BrowserDesk::DiscardPendingKeys() {
  std::lock_guard lock(impl_->mu);
  // Queued Enter and Escape presses are removed, and the Escape state is consumed, so a key
  // pressed earlier does not act on the next window.
  std::erase_if(impl_->events, [](const Event& e) {
    return e.type == "enter" || e.type == "escape";
  });
  impl_->escape.Consume();
}

std::vector<WindowHandle> BrowserDesk::TopLevelWindows() const {
  std::vector<WindowHandle> result;
  // Hidden windows are included too; only a parent excludes a window.
  for (Form* f : LiveForms()) {
    if (f->parent == nullptr) result.push_back(f->handle());
  }
  return result;
}

std::string BrowserDesk::WindowClassName(WindowHandle handle) const {
  // An unknown handle gives an empty name here and in WindowTitle, and 0 in WindowOwner.
  Form* f = FormByHandle(handle);
  return f != nullptr ? f->class_name() : "";
}

std::string BrowserDesk::WindowTitle(WindowHandle handle) const {
  Form* f = FormByHandle(handle);
  return f != nullptr ? f->caption : "";
}

WindowHandle BrowserDesk::WindowOwner(WindowHandle handle) const {
  Form* f = FormByHandle(handle);
  return f != nullptr ? f->owner : 0;
}

}  // namespace evidor::desk

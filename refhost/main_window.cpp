/*
 * Turns the host's map page into a live window: the view is written as a CP1250 page file in
 * `page_dir`, shown in a browser control, and every link the user follows is cancelled and handed
 * to HandleLink, which runs Act and forces a redraw. Redraw skips writing when the view's serial
 * equals the one last drawn. While a module command runs, App::on_refresh and the view's on_change
 * only set `put_off_`, and the form's on_paint later draws once through DrawPutOff. FollowScreen
 * keeps a maximized form the size of the desk's screen and remembers the normal placement in
 * `normal_`.
 */
#include "refhost/main_window.h"

#include <cstdlib>
#include <fstream>
#include <iostream>

#include "platform/desk/desk.h"
#include "platform/error.h"
#include "platform/text/text.h"
#include "refhost/map_page.h"

namespace evidor::refhost {

namespace {

// Splits at every ';', keeping empty parts: "obj;0;3" gives {"obj","0","3"}, "mapa;" gives
// {"mapa",""}, and "" gives {""}, so p[0] always exists in Act.
std::vector<std::string> Split(const std::string& link) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t semi = link.find(';', start);
    parts.push_back(link.substr(start, semi - start));
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  return parts;
}

// The whole text must be a number: "1.5" is accepted, while "", "x" and "1.5x" throw.
double Number(const std::string& s) {
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  if (s.empty() || end == s.c_str() || *end != '\0') throw Error("Neplatné číslo v odkazu: " + s);
  return v;
}

// Nine digits at most, so the value stays below 10^9 and later casts to int cannot overflow;
// signs, spaces and "-1" are rejected.
std::size_t Index(const std::string& s) {
  if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos)
    throw Error("Neplatné číslo v odkazu: " + s);
  return static_cast<std::size_t>(std::stoul(s));
}

// Keeps the file name up to its first dot: "maps/Obce.geojson" gives "Obce".
std::string BaseName(const std::string& file) {
  std::string name = std::filesystem::path(file).filename().string();
  return name.substr(0, name.find('.'));
}

}  // namespace

MainWindow::MainWindow(Ref<App> app, std::filesystem::path page_dir)
    : app_(std::move(app)), page_dir_(std::move(page_dir)), page_file_(page_dir_ / "mapa.htm") {
  // As on the host's own platform, the main form is owned by a hidden application
  // window; the module adopts that one as the owner of its windows.
  app_window_ = std::make_unique<desk::Form>("Application", "TApplication");
  app_window_->caption = "Tervan 7";
  form_ = std::make_unique<desk::Form>("TervanMainForm", "TTervanMainForm");
  form_->owner = app_window_->handle();
  form_->caption = "Tervan 7";
  form_->position = desk::Position::Designed;
  form_->SetBounds(normal_[0], normal_[1], normal_[2], normal_[3]);
  form_->window_state = desk::WindowState::Maximized;
  // Closing the main window ends the session (main.cpp asks closed()).
  form_->on_close = [this](desk::Form&) { closed_ = true; };
  browser_ = &form_->Add<desk::WebBrowser>("MapBrowser");
  browser_->align = desk::Align::Client;
  browser_->allowed_dirs = {page_dir_.string()};
  // Navigations this window starts itself pass through; every other one, such as a clicked link,
  // is cancelled and its address becomes a command. For example, "<page_dir>/zoom;in" turns into
  // "zoom;in".
  browser_->on_before_navigate = [this](desk::WebBrowser&, const std::string& address,
                                        bool& cancel) {
    if (navigating_) return;  // our own page
    cancel = true;
    std::string dir = page_dir_.string() + "/";
    std::string link = address.rfind(dir, 0) == 0 ? address.substr(dir.size()) : address;
    HandleLink(link);
  };
  // While a module command runs, the refresh is only marked, so one drawing happens at the desk's
  // next paint instead of one per step.
  app_->on_refresh = [this] {
    if (module_running_) {
      put_off_ = true;
    } else {
      Redraw();
    }
  };
  form_->on_paint = [this](desk::Form&) { DrawPutOff(); };
  UpdateCaption();
}

MainWindow::~MainWindow() {
  // The refresh hook captures this; clearing it keeps App from calling into a destroyed window.
  app_->on_refresh = nullptr;
}

void MainWindow::SetPlugin(PluginHost* plugin, std::vector<MenuItem> menu) {
  plugin_ = plugin;
  menu_ = std::move(menu);
  pictures_.clear();
  if (plugin_ != nullptr) {
    for (const MenuItem& m : menu_) {
      if (m.bitmap.empty()) continue;
      // Menu pictures are written next to the page file so that the page can refer to them by
      // their bare file name; an empty resource or a failed write leaves that item without a
      // picture.
      std::vector<unsigned char> bmp = plugin_->Resource(kResourceBitmap, m.bitmap);
      if (bmp.empty()) continue;
      std::string file = m.bitmap + ".bmp";
      std::ofstream out(page_dir_ / file, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
      if (out) pictures_.emplace_back(m.bitmap, file);
    }
  }
  Redraw(true);
}

void MainWindow::Show() {
  FollowScreen();
  Redraw(true);
  desk::Current().Show(*form_);
}

// Maximized: the form is stretched to the screen, unless it already covers it or the screen size
// is unknown. Restored: a form that still covers the screen exactly goes back to `normal_`.
bool MainWindow::FollowScreen() {
  desk::Desk& d = desk::Current();
  if (form_->window_state != desk::WindowState::Maximized) {
    // Restored by the user: back to the placement it had before it was maximized.
    if (form_->width == d.ScreenSize().width && form_->height == d.ScreenSize().height &&
        form_->left == 0 && form_->top == 0) {
      form_->SetBounds(normal_[0], normal_[1], normal_[2], normal_[3]);
      if (form_->visible) d.Show(*form_);
      return true;
    }
    return false;
  }
  desk::Size screen = d.ScreenSize();
  if (screen.width <= 0 || screen.height <= 0) return false;
  if (form_->left == 0 && form_->top == 0 && form_->width == screen.width &&
      form_->height == screen.height)
    return false;
  // Only a placement away from the origin is remembered, so a form that already filled an older
  // screen does not overwrite the normal placement. After a screen change from 1280x800 to
  // 900x600, `normal_` stays {8,8,1000,700}.
  if (form_->left != 0 || form_->top != 0) {
    normal_[0] = form_->left;
    normal_[1] = form_->top;
    normal_[2] = form_->width;
    normal_[3] = form_->height;
  }
  form_->SetBounds(0, 0, screen.width, screen.height);
  if (form_->visible) d.Show(*form_);
  return true;
}

void MainWindow::UpdateCaption() {
  MapView& view = app_->view();
  std::string caption = "Tervan 7";
  if (view.active_index() >= 0) {
    caption += " - " + BaseName(view.maps()[static_cast<std::size_t>(view.active_index())]->FileName());
  }
  form_->caption = caption;
}

void MainWindow::Redraw(bool force) {
  FollowScreen();
  // `force` is needed after changes the view's serial does not count, such as the status line, the
  // menu or the identify tool.
  if (!force && drawn_serial_ == app_->view().state().serial) return;
  WritePage();
}

void MainWindow::DrawPutOff() {
  // The flag is cleared before drawing so that only one drawing follows per deferred change;
  // errors are logged because this runs from the desk's paint.
  if (!put_off_) return;
  put_off_ = false;
  if (drawn_serial_ == app_->view().state().serial) return;
  try {
    WritePage();
  } catch (const std::exception& e) {
    std::cerr << "Evidor: " << e.what() << std::endl;
  }
}

void MainWindow::WritePage() {
  MapView& view = app_->view();
  UpdateCaption();
  MapPageInput in;
  in.view = &view;
  in.menu = menu_;
  in.pictures = pictures_;
  in.status = status_;
  in.identify_tool = identify_tool_;
  in.identified = identified_;
  in.drawing = ++drawings_;
  in.scene = &scene_;
  // The page goes into a temporary file and is then renamed over the old one, so the browser never
  // reads a page that is only half written.
  std::string page = text::MarkupToCp1250(MapPage(in));
  {
    std::filesystem::path tmp = page_file_;
    tmp += ".tmp";
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << page;
    out.close();
    if (!out) throw Error("Stránku mapy nelze zapsat do " + page_file_.string());
    std::filesystem::rename(tmp, page_file_);
  }
  // The serial is recorded before navigating; `navigating_` is reset even if Navigate throws,
  // otherwise every later link would be taken for our own page.
  drawn_serial_ = view.state().serial;
  navigating_ = true;
  try {
    browser_->Navigate(page_file_.string());
  } catch (...) {
    navigating_ = false;
    throw;
  }
  navigating_ = false;
}

void MainWindow::HandleLink(const std::string& link) {
  // The status from the previous action is cleared first, so it only ever reports the link just
  // handled.
  status_.clear();
  try {
    Act(link);
  } catch (const std::exception& e) {
    status_ = e.what();
    std::cerr << "Evidor: " << e.what() << std::endl;
  }
  Redraw(true);
}

void MainWindow::Act(const std::string& link) {
  std::vector<std::string> p = Split(link);
  const std::string& verb = p[0];
  MapView& view = app_->view();
  // `need(n)` requires n arguments after the verb; "obj" alone throws "Neúplný odkaz".
  auto need = [&](std::size_t n) {
    if (p.size() < n + 1) throw Error("Neúplný odkaz: " + link);
  };
  if (verb == "menu") {
    need(1);
    if (plugin_ == nullptr) throw Error("Žádný modul není načten");
    // Errors of the command are shown by the module itself; its result is not ours.
    // While its windows are open our loop waits, so the map draws what the module
    // changed when the desk shows the result of the user's action: once, however many
    // steps the module took (select, refresh, zoom, the current object).
    view.state().on_change = [this] { put_off_ = true; };
    module_running_ = true;
    // The destructor restores the hook and the flags even when Execute throws, so later changes
    // are again drawn at once.
    struct Unhook {
      MainWindow& w;
      ~Unhook() {
        w.app_->view().state().on_change = nullptr;
        w.module_running_ = false;
        w.put_off_ = false;
      }
    } unhook{*this};
    plugin_->Execute(static_cast<int>(Index(p[1])), &view);
  } else if (verb == "obj") {
    need(1);
    if (p[1] == "none") {
      view.ClearPick();
    } else {
      need(2);
      view.Pick(Index(p[1]), Index(p[2]));
    }
  } else if (verb == "ident") {
    need(1);
    if (p[1] == "none") {
      identified_.reset();
    } else {
      need(2);
      std::size_t m = Index(p[1]);
      std::size_t f = Index(p[2]);
      if (m >= view.maps().size() || f >= view.maps()[m]->data().features.size())
        throw Error("Objekt " + p[2] + " v mapě " + p[1] + " není");
      identified_ = std::make_pair(m, f);
    }
  } else if (verb == "tool") {
    need(1);
    identify_tool_ = p[1] == "info";
    if (!identify_tool_) identified_.reset();
  } else if (verb == "vis") {
    need(2);
    view.SetLayerVisible(Index(p[1]), p[2] == "1");
  } else if (verb == "order") {
    need(2);
    view.MoveLayer(Index(p[1]), p[2] == "up");
  } else if (verb == "label") {
    need(2);
    // "-1" means no label field; any other value must be a plain index.
    view.SetLabelField(Index(p[1]), p[2] == "-1" ? -1 : static_cast<int>(Index(p[2])));
  } else if (verb == "map") {
    need(1);
    std::size_t i = Index(p[1]);
    if (i >= view.maps().size()) throw Error("Mapa " + p[1] + " není");
    view.SetActiveMap(view.maps()[i].get());
  } else if (verb == "zoom") {
    need(1);
    if (p[1] == "in") {
      view.ViewHistory()->Push();
      view.ZoomBy(2);
    } else if (p[1] == "out") {
      view.ViewHistory()->Push();
      view.ZoomBy(0.5);
    } else if (p[1] == "all") {
      view.ViewHistory()->Push();
      view.ZoomToAll();
    } else if (p[1] == "back") {
      if (!view.Back()) status_ = "Žádný předchozí pohled";
    } else if (p[1] == "sel") {
      // The selection is shown with a margin of 10 % on each side, but at least 20 pixels: for a
      // width of 100 at 2 map units per pixel, dx = max(10, 40) = 40.
      Bounds b = ObjectBounds(view.selection().items());
      if (b.empty) {
        status_ = "Nic není vybráno";
      } else {
        view.ViewHistory()->Push();
        double dx = std::max((b.x2 - b.x1) * 0.1, 20 * view.state().upp);
        double dy = std::max((b.y2 - b.y1) * 0.1, 20 * view.state().upp);
        view.ZoomToRect(b.x1 - dx, b.y1 - dy, b.x2 + dx, b.y2 + dy);
      }
    }
  } else if (verb == "view") {
    // Sets the view without pushing it onto the history; "back" therefore does not return to a
    // view set this way.
    need(3);
    view.SetView(Number(p[1]), Number(p[2]), Number(p[3]));
  } else if (verb == "rect") {
    need(4);
    view.ViewHistory()->Push();
    view.ZoomToRect(Number(p[1]), Number(p[2]), Number(p[3]), Number(p[4]));
  } else if (verb == "size") {
    need(2);
    // Any other verb falls through and changes nothing, although HandleLink still redraws.
    view.SetPixelSize(static_cast<int>(Index(p[1])), static_cast<int>(Index(p[2])));
  }
}

}  // namespace evidor::refhost

// desk_demo: a browser desk steered line by line. Each line of standard input is a JSON
// command; each answer is one JSON line on standard output. The browser tests use it to
// show pages, forms, message boxes and the file dialog, and to read back what the user
// did there.
//
//   {"cmd":"page","file":F,"allow":[D…]}   shows page file F in a page window; answers
//       {"done":"page","link":L,"result":R} when the window closes. On the way:
//       "mapa;…" links keep the page ({"event":"mapa","link":L}); "file;n" links open
//       the file dialog and put the chosen file's name into element "id"+n; a form
//       submission answers {"event":"submit","doc":[…],"submitter":S} and closes the
//       window with "OK", or "*" when element "OK" holds "0". With "busy":true the
//       program stays busy (the wait cursor) while the page shows, until a "mapa;…" link.
//   {"cmd":"pages","file":F,"count":N,"allow":[…]}  the same page N times in a row.
//   {"cmd":"message","text":T,"kind":K,"buttons":B}  MessageDialog; {"done":"message","result":R}
//   {"cmd":"error","text":T}                         ShowError
//   {"cmd":"escape"}    {"escape":true|false}, the Escape key's state now
//   {"cmd":"cursor","busy":true|false}, {"cmd":"theme","name":N}, {"cmd":"sound"}
//   {"cmd":"client"}    waits up to 10 s for a tab: {"client":true|false}
//   {"cmd":"fields","items":[…]}  a field choice dialog (check-list box that reorders by
//       dragging, a check box, OK/Storno); answers {"done":"fields","result":R,
//       "items":[[text,checked]…],"check":B,"bounds":[l,t,w,h]}
//   {"cmd":"quit"}
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/desk/browser_desk.h"
#include "platform/desk/json.h"
#include "platform/desk/open_dialog.h"
#include "platform/desk/web_browser.h"
#include "platform/error.h"
#include "util/message_dialog.h"

namespace desk = evidor::desk;
namespace json = evidor::desk::json;
using Clock = std::chrono::steady_clock;

namespace {

void Say(const std::string& line) {
  std::cout << line << std::endl;
}

std::string Quote(const std::string& s) { return json::Quote(s); }

// The link of an address the way the page window takes it: from the "/" before the first
// ";" to the end, with "\" turned into "/"; without ";" the last part of the path.
std::string LinkOf(const std::string& address) {
  std::string link;
  std::size_t semi = address.find(';');
  if (semi != std::string::npos) {
    std::size_t slash = address.rfind('/', semi);
    link = slash == std::string::npos ? address : address.substr(slash + 1);
    for (char& c : link) {
      if (c == '\\') c = '/';
    }
  } else {
    std::size_t cut = address.find_last_of("/:");
    link = cut == std::string::npos ? address : address.substr(cut + 1);
  }
  return link;
}

std::string Field(const std::string& link, int index) {
  std::size_t start = 0;
  for (int i = 1; i < index; ++i) {
    start = link.find(';', start);
    if (start == std::string::npos) return "";
    ++start;
  }
  return link.substr(start, link.find(';', start) - start);
}

std::string DocumentJson(const desk::PageDocument& doc) {
  std::string s = "[";
  for (std::size_t i = 0; i < doc.elements.size(); ++i) {
    const auto& e = doc.elements[i];
    if (i > 0) s += ",";
    s += "{\"name\":" + Quote(e.name) + ",\"id\":" + Quote(e.id) + ",\"kind\":" +
         Quote(e.kind) + ",\"value\":" + Quote(e.value) +
         ",\"checked\":" + (e.checked ? "true" : "false") + "}";
  }
  return s + "]";
}

// One page window, made the way the viewer makes its own.
std::string ShowPage(const std::string& file, const std::vector<std::string>& allow,
                     bool busy, int& result) {
  desk::Form form("HtmlForm", "THtmlForm");
  form.caption = "Tervan Evidor Viewer";
  form.position = desk::Position::ScreenCenter;
  form.SetClientSize(735, 346);
  auto& browser = form.Add<desk::WebBrowser>("WebBrowser1");
  browser.align = desk::Align::Client;
  browser.allowed_dirs = allow;
  std::string link;
  browser.on_download_begin = [](desk::WebBrowser&) {
    desk::Current().SetCursor(desk::Cursor::HourGlass);
  };
  browser.on_download_complete = [busy](desk::WebBrowser&) {
    if (!busy) desk::Current().SetCursor(desk::Cursor::Default);
  };
  browser.on_before_navigate = [&](desk::WebBrowser& b, const std::string& address,
                                   bool& cancel) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(address, ec)) return;
    cancel = true;
    link = LinkOf(address);
    std::string verb = Field(link, 1);
    if (verb == "mapa") {
      desk::Current().SetCursor(desk::Cursor::Default);
      Say("{\"event\":\"mapa\",\"link\":" + Quote(link) + "}");
      return;
    }
    if (verb == "file") {
      desk::OpenDialog dialog;
      dialog.filter = "Obrázky|*.bmp;*.gif;*.jpg;*.tif|Textové dokumenty|*.doc;*.txt|"
                      "Všechny soubory (*.*)|*.*";
      if (!desk::Current().ExecuteOpenDialog(dialog)) {
        Say("{\"event\":\"file\",\"chosen\":false}");
        return;
      }
      std::string name = std::filesystem::path(dialog.file_name).filename().string();
      std::uintmax_t size = std::filesystem::file_size(dialog.file_name, ec);
      b.SetElementValue("id" + Field(link, 2), name);
      Say("{\"event\":\"file\",\"chosen\":true,\"name\":" + Quote(name) +
          ",\"size\":" + std::to_string(size) + "}");
      return;
    }
    form.modal_result = desk::mrOk;
  };
  browser.on_new_window = [&](desk::WebBrowser& b, bool& cancel) {
    cancel = true;
    const desk::PageDocument& doc = b.document();
    Say("{\"event\":\"submit\",\"doc\":" + DocumentJson(doc) +
        ",\"submitter\":" + Quote(doc.submitter) + "}");
    const desk::PageElement* ok = doc.Item("OK");
    link = ok != nullptr && ok->value == "0" ? "*" : "OK";
    form.modal_result = desk::mrOk;
  };
  browser.Navigate(file);
  result = form.ShowModal();
  desk::Current().SetCursor(desk::Cursor::Default);
  return result == desk::mrOk ? link : "";
}

// The field choice dialog as the settings use it: marks, order by dragging, OK/Storno.
void ShowFields(const std::vector<std::string>& items) {
  desk::Form form("FieldsDialog", "TFieldsDialog");
  form.caption = "Výběr polí";
  form.border_style = desk::BorderStyle::Sizeable;
  form.position = desk::Position::ScreenCenter;
  form.font = desk::Font{"MS Sans Serif", 8};
  form.SetClientSize(300, 151);
  auto& all = form.Add<desk::Button>("SelectAllBtn");
  all.caption = "Vše &označit";
  all.SetBounds(216, 8, 75, 25);
  auto& ok = form.Add<desk::Button>("OKBtn");
  ok.caption = "OK";
  ok.modal_result = desk::mrOk;
  ok.is_default = true;
  ok.SetBounds(216, 85, 75, 25);
  auto& panel = form.Add<desk::Panel>("ListPanel");
  panel.align = desk::Align::Left;
  panel.width = 209;
  panel.padding = 8;
  panel.bevel = false;
  auto& list = form.Add<desk::CheckListBox>("FieldListBox", &panel);
  list.align = desk::Align::Client;
  list.auto_drag = true;
  for (const auto& i : items) list.Append(i);
  auto& cancel = form.Add<desk::Button>("CancelBtn");
  cancel.caption = "Storno";
  cancel.modal_result = desk::mrCancel;
  cancel.is_cancel = true;
  cancel.SetBounds(216, 117, 75, 25);
  auto& check = form.Add<desk::CheckBox>("SortCB");
  check.caption = "&Třídit";
  check.SetBounds(216, 50, 75, 17);
  all.on_click = [&](desk::Button&) {
    for (auto& item : list.items) item.checked = true;
  };
  list.on_drag_over = [](desk::CheckListBox& l, desk::Point p, desk::DragState, bool& accept) {
    int target = l.ItemAtPos(p);
    accept = target >= 0 && l.item_index >= 0 && target != l.item_index;
  };
  list.on_drag_drop = [](desk::CheckListBox& l, desk::Point p) {
    int target = l.ItemAtPos(p);
    if (target < 0) return;
    l.Move(l.item_index, target);
    l.item_index = target;
  };
  int result = form.ShowModal();
  std::string out = "{\"done\":\"fields\",\"result\":" + std::to_string(result) + ",\"items\":[";
  for (std::size_t i = 0; i < list.items.size(); ++i) {
    if (i > 0) out += ",";
    out += "[" + Quote(list.items[i].text) + "," + (list.items[i].checked ? "true" : "false") + "]";
  }
  out += std::string("],\"check\":") + (check.checked ? "true" : "false") + ",\"bounds\":[" +
         std::to_string(form.left) + "," + std::to_string(form.top) + "," +
         std::to_string(form.width) + "," + std::to_string(form.height) + "]}";
  Say(out);
}

std::vector<std::string> Strings(const json::Value& v) {
  std::vector<std::string> out;
  for (const auto& item : v.Items()) out.push_back(item.String());
  return out;
}

int Kind(const std::string& k) {
  if (k == "warning") return evidor::mtWarning;
  if (k == "error") return evidor::mtError;
  if (k == "information") return evidor::mtInformation;
  if (k == "custom") return evidor::mtCustom;
  return evidor::mtConfirmation;
}

void Run(desk::BrowserDesk& d, const json::Value& c) {
  std::string cmd = c["cmd"].String();
  if (cmd == "page" || cmd == "pages") {
    long long count = cmd == "pages" ? c["count"].Int(1) : 1;
    for (long long i = 0; i < count; ++i) {
      int result = 0;
      Clock::time_point start = Clock::now();
      std::string link =
          ShowPage(c["file"].String(), Strings(c["allow"]), c["busy"].Bool(), result);
      double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      Say("{\"done\":\"page\",\"link\":" + Quote(link) + ",\"result\":" +
          std::to_string(result) + ",\"ms\":" + std::to_string(ms) + "}");
      if (link.empty()) break;
    }
  } else if (cmd == "fields") {
    std::vector<std::string> items;
    for (const auto& i : c["items"].Items()) items.push_back(i.String());
    ShowFields(items);
  } else if (cmd == "message") {
    int buttons = static_cast<int>(c["buttons"].Int(evidor::kButtonsOK));
    int r = evidor::MessageDialog(c["text"].String(),
                                  static_cast<evidor::TMsgDlgType>(Kind(c["kind"].String())),
                                  static_cast<evidor::TMsgDlgButtons>(buttons), 0);
    Say("{\"done\":\"message\",\"result\":" + std::to_string(r) + "}");
  } else if (cmd == "error") {
    evidor::ShowError(c["text"].String());
    Say("{\"done\":\"error\"}");
  } else if (cmd == "escape") {
    Say(std::string("{\"escape\":") + (d.IsKeyDown(desk::Key::Escape) ? "true" : "false") + "}");
  } else if (cmd == "cursor") {
    d.SetCursor(c["busy"].Bool() ? desk::Cursor::HourGlass : desk::Cursor::Default);
    Say("{\"done\":\"cursor\"}");
  } else if (cmd == "theme") {
    d.SetTheme(c["name"].String());
    Say("{\"done\":\"theme\"}");
  } else if (cmd == "sound") {
    d.PlaySound(desk::Sound::Hand);
    Say("{\"done\":\"sound\"}");
  } else if (cmd == "client") {
    bool ok = d.WaitForClient(std::chrono::seconds(10));
    Say(std::string("{\"client\":") + (ok ? "true" : "false") + "}");
  } else {
    Say("{\"error\":" + Quote("neznámý příkaz " + cmd) + "}");
  }
}

}  // namespace

int main() {
  try {
    desk::BrowserDesk d;
    desk::ScopedDesk current(d);
    d.application().title = "Evidor";
    d.application().on_exception = [](const std::exception& e) {
      Say("{\"exception\":" + Quote(e.what()) + "}");
    };
    Say("{\"ready\":true,\"address\":" + Quote(d.StartAddress()) + "}");
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line.empty()) continue;
      json::Value c;
      try {
        c = json::Value::Parse(line);
      } catch (const evidor::Error& e) {
        Say("{\"error\":" + Quote(e.what()) + "}");
        continue;
      }
      if (c["cmd"].String() == "quit") break;
      try {
        Run(d, c);
      } catch (const std::exception& e) {
        Say("{\"error\":" + Quote(e.what()) + "}");
      }
    }
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return 1;
  }
  return 0;
}

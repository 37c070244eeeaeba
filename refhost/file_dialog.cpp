/*
 * Runs the host's open dialog as an HTML page in a browser control. FileChooser holds the state:
 * the view (places, folder or tables), the current folder or table source, its entries or tables,
 * the selection, the preview and a message. Only GoPlaces, GoFolder and GoTables change the view;
 * they confine every path to the places and clear the selection. FileDialogWindow writes the page
 * rendered by Page into a private temporary folder and navigates to it. It turns every other
 * navigation into a link for Act and every form submission into Submit. The OK button closes the
 * form only when Choose yields a result, which Run returns.
 */
#include "refhost/file_dialog.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/desk/desk.h"
#include "platform/desk/open_dialog.h"
#include "platform/error.h"
#include "platform/text/system_error.h"
#include "platform/text/text.h"
#include "refhost/html_text.h"

namespace fs = std::filesystem;

namespace evidor::refhost {

namespace assets {
extern const char kFileDialogCss[];
extern const char kFileDialogJs[];
}  // namespace assets

namespace {

const auto& Escape = HtmlEscape;

// Accepts only 1 to 9 decimal digits, so stoul can neither throw nor overflow. "", "-1", "3x" or
// any value not below size give nullopt.
std::optional<std::size_t> Index(const std::string& s, std::size_t size) {
  if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  std::size_t i = std::stoul(s);
  if (i >= size) return std::nullopt;
  return i;
}

// Czech plural: 1 takes "záznam", 2 to 4 take "záznamy", and every other count, 0 included, takes
// "záznamů".
std::string Records(std::int64_t n) {
  std::string word = n == 1 ? " záznam" : (n >= 2 && n <= 4) ? " záznamy" : " záznamů";
  return std::to_string(n) + word;
}

const char* KindText(EntryKind kind) {
  switch (kind) {
    case EntryKind::Folder: return "složka";
    case EntryKind::Inventory: return "evidence";
    case EntryKind::Workbook: return "sešit Excel";
    case EntryKind::DBaseTable: return "tabulka dBase";
    default: return "soubor";
  }
}

// Inventories and workbooks share one class because both open into a list of tables.
const char* KindClass(EntryKind kind) {
  switch (kind) {
    case EntryKind::Folder: return "folder";
    case EntryKind::Inventory:
    case EntryKind::Workbook: return "database";
    case EntryKind::DBaseTable: return "table";
    default: return "file";
  }
}

constexpr const char* kNoPlace = "Cesta %s neleží v žádném z míst, která dialog nabízí";

// Replaces only the first "%s", and the pattern must contain one, as kNoPlace does.
std::string Fill(const char* pattern, const std::string& value) {
  std::string out = pattern;
  out.replace(out.find("%s"), 2, value);
  return out;
}

}  // namespace

// ---- the chooser ---------------------------------------------------------------------

FileChooser::FileChooser(std::vector<Place> places, const std::string& filter)
    : places_(std::move(places)) {
  desk::OpenDialog parsed;
  parsed.filter = filter;
  // filters_ holds pairs of a shown name and its patterns.
  filters_ = parsed.Filters();
  // True when some filter already lists the pattern or matches every file, so "*.*" keeps the
  // extra entries out.
  auto named = [&](const std::string& pattern) {
    for (const auto& f : filters_)
      for (const std::string& p : f.second)
        if (text::EqualsIgnoreAsciiCase(p, pattern) || p == "*.*" || p == "*") return true;
    return false;
  };
  // Tables can also come from workbooks and dBase folders; the host offers them too.
  if (!named("*.xls")) filters_.push_back({"Sešit Excel (*.xls)", {"*.xls"}});
  if (!named("*.dbf")) filters_.push_back({"Tabulky dBase (*.dbf)", {"*.dbf"}});
  // With exactly one place the dialog opens straight into it. With several, it starts on the
  // places view.
  if (places_.size() == 1) {
    GoFolder(places_[0].path);
  } else {
    GoPlaces();
  }
}

// The text put into the path box. It is "" on the places view.
std::string FileChooser::Location() const {
  switch (view_) {
    case View::Folder: return folder_;
    case View::Tables: return source_.location;
    default: return "";
  }
}

void FileChooser::GoPlaces() {
  view_ = View::Places;
  entries_.clear();
  tables_.clear();
  selected_table_.reset();
  selected_file_.reset();
  preview_.clear();
}

// A refused path or a read error is reported through Fail and leaves the view as it was. Only
// success replaces folder_ and entries_ and clears the selection and preview. With no filters
// every file shows through "*".
void FileChooser::GoFolder(const std::string& folder) {
  std::optional<std::string> path = ConfinedPath(folder, places_);
  if (!path) return Fail(Fill(kNoPlace, folder));
  std::vector<std::string> patterns = filters_.empty() ? std::vector<std::string>{"*"}
                                                       : filters_[filter_].second;
  std::vector<Entry> entries;
  try {
    entries = ListFolder(*path, patterns, places_);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  view_ = View::Folder;
  folder_ = *path;
  entries_ = std::move(entries);
  tables_.clear();
  selected_table_.reset();
  selected_file_.reset();
  preview_.clear();
}

// The location is replaced by its confined, normalized form before listing, so Choose and Up later
// work on that spelling. When several tables equal select (letter case ignored), the last one ends
// up selected and previewed.
void FileChooser::GoTables(TableSource source, const std::string& back_to,
                           const std::string& select) {
  std::optional<std::string> path = ConfinedPath(source.location, places_);
  if (!path) return Fail(Fill(kNoPlace, source.location));
  source.location = *path;
  std::vector<std::string> tables;
  try {
    tables = ListTables(source);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  view_ = View::Tables;
  source_ = std::move(source);
  back_to_ = back_to;
  tables_ = std::move(tables);
  entries_.clear();
  selected_table_.reset();
  selected_file_.reset();
  preview_.clear();
  for (std::size_t i = 0; i < tables_.size(); ++i) {
    if (!select.empty() && text::EqualsIgnoreCase(tables_[i], select)) SelectTable(i);
  }
}

// Inventories and workbooks remember folder_ as the way back. A .dbf file opens its whole folder
// as a dBase source with that table preselected: "CisDruh.dbf" selects "CisDruh". Any other file
// is only selected, found by path among the current entries.
void FileChooser::Open(const Entry& entry) {
  switch (entry.kind) {
    case EntryKind::Folder: return GoFolder(entry.path);
    case EntryKind::Inventory:
    case EntryKind::Workbook:
      return GoTables({entry.kind, entry.path}, folder_, "");
    case EntryKind::DBaseTable: {
      std::string table = entry.name.substr(0, entry.name.size() - 4);
      return GoTables({EntryKind::DBaseTable, folder_}, folder_, table);
    }
    default:
      for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].path == entry.path) selected_file_ = i;
  }
}

// index must be below tables_.size(); Act checks it through Index. A preview failure does not
// throw: its message becomes the preview line.
void FileChooser::SelectTable(std::size_t index) {
  selected_table_ = index;
  preview_.clear();
  try {
    TablePreview p = PreviewTable(source_, tables_[index]);
    std::string cols;
    for (const std::string& c : p.columns) cols += (cols.empty() ? "" : ", ") + c;
    // For example "Sloupce: KOD, Druh; 2 záznamy".
    preview_ = "Sloupce: " + cols + "; " + Records(p.records);
  } catch (const std::exception& e) {
    preview_ = e.what();
  }
}

void FileChooser::Up() {
  if (view_ == View::Tables) {
    // A dBase folder's tables go back to the folder that holds them.
    if (source_.kind == EntryKind::DBaseTable) {
      // The location here is the dBase folder itself, so its parent is the folder that holds it.
      // When that parent lies outside the places, the dialog goes to the places view.
      std::string parent = fs::path(source_.location).parent_path().string();
      if (ConfinedPath(parent, places_)) return GoFolder(parent);
      return GoPlaces();
    }
    // A database goes back to the folder it was opened from, or to its file's parent when none was
    // recorded.
    return GoFolder(back_to_.empty() ? fs::path(source_.location).parent_path().string() : back_to_);
  }
  if (view_ != View::Folder) return;
  // A folder that is itself a place leads up to the places view, never above it. Both paths are
  // normalized, so a plain string comparison suffices.
  for (const Place& p : places_) {
    if (p.path == folder_) return GoPlaces();
  }
  std::string parent = fs::path(folder_).parent_path().string();
  // Otherwise the dialog goes to the parent, unless that parent leaves the places.
  if (parent.empty() || parent == folder_ || !ConfinedPath(parent, places_)) return GoPlaces();
  GoFolder(parent);
}

// Links have the form "verb;argument". The message is cleared first, so an old error disappears on
// the next click. Unknown verbs and bad indexes do nothing. Indexes refer to the lists the last
// page showed, which is why "open" and "table" also check the view.
void FileChooser::Act(const std::string& link) {
  message_.clear();
  std::size_t semi = link.find(';');
  std::string verb = link.substr(0, semi);
  std::string arg = semi == std::string::npos ? "" : link.substr(semi + 1);
  try {
    if (verb == "place") {
      if (auto i = Index(arg, places_.size())) GoFolder(places_[*i].path);
    } else if (verb == "open") {
      if (auto i = Index(arg, entries_.size()); i && view_ == View::Folder) {
        // The copy is needed because Open's argument would otherwise refer into entries_, which
        // GoFolder replaces.
        Entry e = entries_[*i];
        Open(e);
      }
    } else if (verb == "table") {
      if (auto i = Index(arg, tables_.size()); i && view_ == View::Tables) SelectTable(*i);
    } else if (verb == "up") {
      Up();
    } else if (verb == "places") {
      GoPlaces();
    } else if (verb == "filter") {
      if (auto i = Index(arg, filters_.size())) {
        filter_ = *i;
        // A new filter relists the current folder at once. In the tables view it takes effect at
        // the next folder.
        if (view_ == View::Folder) GoFolder(folder_);
      }
    }
  } catch (const std::exception& e) {
    Fail(e.what());
  }
}

// Blanks and control characters are trimmed from both ends, and a relative name is joined to the
// current folder. A refused path is reported as lying outside the places when it exists, and as
// missing otherwise.
void FileChooser::GoPath(const std::string& typed) {
  std::string path = typed;
  while (!path.empty() && static_cast<unsigned char>(path.back()) <= ' ') path.pop_back();
  while (!path.empty() && static_cast<unsigned char>(path.front()) <= ' ') path.erase(0, 1);
  if (path.empty()) return;
  // A name without a folder is looked for where the dialog stands.
  if (path[0] != '/') {
    std::string base = view_ == View::Folder ? folder_ : "";
    if (base.empty()) return Fail("Zadejte úplnou cestu (začíná znakem /)");
    path = base + "/" + path;
  }
  std::optional<std::string> confined = ConfinedPath(path, places_);
  if (!confined) {
    std::error_code ec;
    return Fail(fs::exists(path, ec) ? Fill(kNoPlace, path) : "Cesta " + path + " neexistuje");
  }
  std::error_code ec;
  if (fs::is_directory(*confined, ec)) return GoFolder(*confined);
  std::string folder = fs::path(*confined).parent_path().string();
  std::string name = fs::path(*confined).filename().string();
  EntryKind kind = KindOfFile(name);
  // A plain file opens its folder with that file selected, but only if the current filter lists
  // it; otherwise a message says it does not fit the file type.
  if (kind == EntryKind::File) {
    GoFolder(folder);
    for (std::size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].name == name) selected_file_ = i;
    if (!selected_file_) Fail("Soubor " + name + " neodpovídá zvolenému typu souborů");
    return;
  }
  // folder_ is set before Open, so a database's way back, or a .dbf file's folder, is this file's
  // folder even when the view was elsewhere.
  folder_ = folder;
  Open({name, *confined, kind});
}

// The form carries the filter choice and the path box. The path is acted on only when it differs
// from Location(), so a submit that only changed the filter does not reload the same path.
void FileChooser::Submit(const desk::PageDocument& document) {
  message_.clear();
  try {
    if (const desk::PageElement* f = document.Item("filter")) {
      if (auto i = Index(f->value, filters_.size()); i && *i != filter_) {
        filter_ = *i;
        if (view_ == View::Folder) GoFolder(folder_);
      }
    }
    if (const desk::PageElement* p = document.Item("path")) {
      if (p->value != Location()) GoPath(p->value);
    }
  } catch (const std::exception& e) {
    Fail(e.what());
  }
}

// Confinement is checked again at choosing time, because a link may have changed since the list
// was made. A table yields TableReferenceText, a plain file yields its confined path, and anything
// else fails with a hint.
bool FileChooser::Choose() {
  message_.clear();
  result_.clear();
  if (view_ == View::Tables && selected_table_) {
    const std::string& table = tables_[*selected_table_];
    if (!ConfinedPath(source_.location, places_)) {
      Fail(Fill(kNoPlace, source_.location));
      return false;
    }
    result_ = TableReferenceText(source_, table);
    if (result_.empty()) {
      Fail("Název tabulky \"" + table +
           "\" obsahuje středník, čárku nebo mezery na okraji, takovou tabulku nelze propojit");
      return false;
    }
    return true;
  }
  if (view_ == View::Folder && selected_file_) {
    std::optional<std::string> path = ConfinedPath(entries_[*selected_file_].path, places_);
    if (!path) {
      Fail(Fill(kNoPlace, entries_[*selected_file_].path));
      return false;
    }
    result_ = *path;
    return true;
  }
  Fail(view_ == View::Tables ? "Vyberte tabulku." : "Vyberte databázi a v ní tabulku.");
  return false;
}

// Every text that comes from the file system, the registry or the caller goes through Escape.
// Links carry only a verb and an index, which Act looks up again.
std::string FileChooser::Page(const std::string& title) const {
  std::string h = "<!DOCTYPE html>\n<html lang=\"cs\"><head><meta charset=\"windows-1250\"><title>";
  h += Escape(title) + "</title><style>" + std::string(assets::kFileDialogCss) +
       "</style></head><body>\n";
  // Submitting the form goes to "_target", not to the page. FileDialogWindow's on_new_window
  // handler cancels that window and reads the form through Submit.
  h += "<form class=\"where\" target=\"_target\"><label>Hledat v: <input type=\"text\" "
       "name=\"path\" value=\"" + Escape(Location()) + "\" autocomplete=\"off\"></label> "
       "<button type=\"submit\" name=\"go\">Přejít</button> "
       "<a class=\"up\" href=\"up\">Nahoru</a></form>\n";
  // The place the dialog stands in: the innermost one holding the location.
  std::optional<std::size_t> here;
  const std::string location = Location();
  for (std::size_t i = 0; i < places_.size(); ++i) {
    const std::string& p = places_[i].path;
    // A place holds the location when it equals it or is a prefix ending at "/". The longest such
    // place is marked: with places "/a" and "/a/ws", location "/a/ws/Data" marks "/a/ws".
    bool holds = location == p || location.rfind(p == "/" ? p : p + "/", 0) == 0;
    if (holds && (!here || p.size() > places_[*here].path.size())) here = i;
  }
  h += "<div class=\"main\"><nav class=\"places\">";
  for (std::size_t i = 0; i < places_.size(); ++i) {
    h += "<a href=\"place;" + std::to_string(i) + "\" title=\"" + Escape(places_[i].path) + "\"" +
         (here == i ? " class=\"on\"" : "") + ">" + Escape(places_[i].label) + "<small>" +
         Escape(places_[i].path) + "</small></a>";
  }
  h += "</nav>\n<div class=\"list\">";
  if (view_ == View::Places) {
    h += "<p class=\"hint\">Vyberte místo vlevo.</p>";
  } else if (view_ == View::Folder) {
    h += "<ul class=\"entries\">";
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const Entry& e = entries_[i];
      bool on = selected_file_ && *selected_file_ == i;
      h += std::string("<li class=\"") + KindClass(e.kind) + (on ? " on" : "") +
           "\"><a href=\"open;" + std::to_string(i) + "\">" + Escape(e.name) +
           "</a><span class=\"kind\">" + KindText(e.kind) + "</span></li>";
    }
    h += "</ul>";
    if (entries_.empty()) h += "<p class=\"hint\">Složka neobsahuje nic, co odpovídá typu souborů.</p>";
  } else {
    h += std::string("<p class=\"source\">") +
         (source_.kind == EntryKind::DBaseTable ? "Tabulky dBase ve složce " : "Tabulky v ") +
         Escape(fs::path(source_.location).filename().string()) + "</p><ul class=\"tables\">";
    for (std::size_t i = 0; i < tables_.size(); ++i) {
      bool on = selected_table_ && *selected_table_ == i;
      h += std::string("<li class=\"table") + (on ? " on" : "") + "\"><a href=\"table;" +
           std::to_string(i) + "\">" + Escape(tables_[i]) + "</a></li>";
    }
    h += "</ul>";
    if (tables_.empty()) h += "<p class=\"hint\">Databáze neobsahuje žádnou tabulku.</p>";
  }
  h += "</div></div>\n<div class=\"foot\"><label>Typ souborů: <select name=\"filter\">";
  for (std::size_t i = 0; i < filters_.size(); ++i) {
    h += "<option value=\"" + std::to_string(i) + "\"" + (i == filter_ ? " selected" : "") + ">" +
         Escape(filters_[i].first) + "</option>";
  }
  h += "</select></label>";
  if (view_ == View::Tables && selected_table_) {
    h += "<span class=\"chosen\">Tabulka: <b>" + Escape(tables_[*selected_table_]) + "</b></span>";
  } else if (view_ == View::Folder && selected_file_) {
    h += "<span class=\"chosen\">Soubor: <b>" + Escape(entries_[*selected_file_].name) + "</b></span>";
  }
  h += "</div>\n";
  // The preview and the message are escaped like every other text, since both can carry file names
  // or library error text.
  if (!preview_.empty()) h += "<p class=\"preview\">" + Escape(preview_) + "</p>\n";
  if (!message_.empty()) h += "<p class=\"message\" role=\"alert\">" + Escape(message_) + "</p>\n";
  h += "<script>" + std::string(assets::kFileDialogJs) + "</script></body></html>\n";
  return h;
}

// ---- the window ----------------------------------------------------------------------

namespace {

fs::path MakePrivateDir() {
  const char* tmp = std::getenv("TMPDIR");
  // $TMPDIR is used only when it is absolute; otherwise the folder goes under /tmp.
  std::string pattern = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/evidor-dialog-XXXXXX";
  // mkdtemp rewrites the X's in place, so it needs a writable, NUL-terminated copy of the pattern.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  // mkdtemp makes it readable by its owner only.
  if (::mkdtemp(buf.data()) == nullptr)
    throw Error("Dočasnou složku dialogu nelze vytvořit: " + text::SystemErrorText(errno));
  return fs::path(buf.data());
}

}  // namespace

FileDialogWindow::FileDialogWindow(std::vector<Place> places, const std::string& title,
                                   const std::string& filter, std::uint64_t owner)
    : chooser_(std::move(places), filter), title_(title.empty() ? "Otevřít" : title) {
  dir_ = MakePrivateDir();
  page_ = dir_ / "vyber.htm";
  form_ = std::make_unique<desk::Form>("HostOpenDialog", "TOpenDialog");
  form_->caption = title_;
  form_->border_style = desk::BorderStyle::Dialog;
  form_->position = desk::Position::ScreenCenter;
  form_->owner = owner;
  form_->owner_form = desk::FormByHandle(owner);
  form_->SetClientSize(640, 430);
  browser_ = &form_->Add<desk::WebBrowser>("FileBrowser");
  browser_->SetBounds(0, 0, 640, 390);
  browser_->allowed_dirs = {dir_.string()};
  // Navigations started by Draw pass through while drawing_ is set. Any other navigation, a
  // clicked link, is cancelled; its address, with the private folder's prefix removed, reaches Act
  // as for example "open;3", and the page is redrawn.
  browser_->on_before_navigate = [this](desk::WebBrowser&, const std::string& address,
                                        bool& cancel) {
    if (drawing_) return;
    cancel = true;
    std::string prefix = dir_.string() + "/";
    chooser_.Act(address.rfind(prefix, 0) == 0 ? address.substr(prefix.size()) : address);
    Draw();
  };
  browser_->on_new_window = [this](desk::WebBrowser& b, bool& cancel) {
    cancel = true;
    chooser_.Submit(b.document());
    Draw();
  };
  auto& ok = form_->Add<desk::Button>("OpenBtn");
  ok.caption = "Otevřít";
  ok.SetBounds(476, 398, 75, 25);
  ok.is_default = true;
  // The form closes with mrOk only when Choose succeeds. Otherwise the page is redrawn to show the
  // reason.
  ok.on_click = [this](desk::Button&) {
    if (chooser_.Choose()) {
      form_->modal_result = desk::mrOk;
    } else {
      Draw();
    }
  };
  auto& cancel = form_->Add<desk::Button>("CancelBtn");
  cancel.caption = "Storno";
  cancel.SetBounds(557, 398, 75, 25);
  cancel.is_cancel = true;
  cancel.modal_result = desk::mrCancel;
}

// The form and its browser are destroyed first, then the private folder and its page are removed,
// with errors ignored.
FileDialogWindow::~FileDialogWindow() {
  form_.reset();
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

// The page is converted to CP1250 to match its charset. It is written to a .tmp file and renamed
// over vyber.htm, so the browser never loads a half-written page. A failed write raises Error.
void FileDialogWindow::Draw() {
  std::string page = text::MarkupToCp1250(chooser_.Page(title_));
  fs::path tmp = page_;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << page;
    out.close();
    if (!out) throw Error("Stránku dialogu nelze zapsat do " + tmp.string());
  }
  fs::rename(tmp, page_);
  // drawing_ is set only around Navigate, so on_before_navigate lets this one navigation through.
  // It is cleared again even when Navigate throws.
  drawing_ = true;
  try {
    browser_->Navigate(page_.string());
  } catch (...) {
    drawing_ = false;
    throw;
  }
  drawing_ = false;
}

// The first page is drawn before the form is shown. The chosen text is returned only when the form
// closed with mrOk.
std::optional<std::string> FileDialogWindow::Run() {
  Draw();
  if (form_->ShowModal() != desk::mrOk) return std::nullopt;
  return chooser_.result();
}

}  // namespace evidor::refhost

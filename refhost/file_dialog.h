#pragma once
// The host's own open-file dialog. It shows the machine's files inside the host's places
// (file_browser.h) on a page in a web-browser control; a database file opens into its
// tables, and the dialog hands back what the user chose: a table as the text the module
// splits into a database reference and a table name, or a plain file's path.
//
// FileChooser is what the dialog knows and does, without any window: the page it shows,
// the page's links and form, the choice. FileDialogWindow shows it as a modal form.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/desk/form.h"
#include "platform/desk/web_browser.h"
#include "refhost/file_browser.h"

namespace evidor::refhost {

class FileChooser {
 public:
  // `filter` in the dialog's form "description|patterns|…"; the host adds its own table
  // sources (Excel workbooks, dBase tables) when the filter does not name them.
  FileChooser(std::vector<Place> places, const std::string& filter);

  // The page's links: "place;N", "open;N" (an entry of the folder), "table;N", "up",
  // "places", "filter;N". Anything else changes nothing. Problems go to message().
  void Act(const std::string& link);
  // The page's form: its "path" text (a folder or file to go to) and its "filter".
  void Submit(const desk::PageDocument& document);
  // The dialog's OK: true when something is chosen (result() then holds it); otherwise
  // message() tells what is missing.
  bool Choose();

  // The page for the state now (UTF-8 markup with the embedded style and script).
  std::string Page(const std::string& title) const;

  const std::string& result() const { return result_; }
  const std::string& message() const { return message_; }
  // Where the dialog stands: a folder, a database file or dBase folder, or "" (places).
  std::string Location() const;
  const std::vector<Entry>& entries() const { return entries_; }
  const std::vector<std::string>& tables() const { return tables_; }
  const std::vector<std::pair<std::string, std::vector<std::string>>>& filters() const {
    return filters_;
  }

 private:
  enum class View { Places, Folder, Tables };
  void GoPlaces();
  void GoFolder(const std::string& folder);
  void GoTables(TableSource source, const std::string& back_to, const std::string& select);
  void GoPath(const std::string& typed);
  void Open(const Entry& entry);
  void SelectTable(std::size_t index);
  void Up();
  void Fail(const std::string& text) { message_ = text; }

  std::vector<Place> places_;
  std::vector<std::pair<std::string, std::vector<std::string>>> filters_;
  std::size_t filter_ = 0;
  View view_ = View::Places;
  std::string folder_;
  TableSource source_;
  std::string back_to_;  // the folder a table list goes back to
  std::vector<Entry> entries_;
  std::vector<std::string> tables_;
  std::optional<std::size_t> selected_table_;
  std::optional<std::size_t> selected_file_;
  std::string preview_;
  std::string message_;
  std::string result_;
};

// The modal form over a FileChooser: the page in a browser control, "Otevřít" and
// "Storno". The page lives in a private temporary folder removed with the window.
class FileDialogWindow {
 public:
  FileDialogWindow(std::vector<Place> places, const std::string& title, const std::string& filter,
                   std::uint64_t owner);
  ~FileDialogWindow();
  FileDialogWindow(const FileDialogWindow&) = delete;
  FileDialogWindow& operator=(const FileDialogWindow&) = delete;

  // Shows the dialog modally; the chosen text, or nothing when the user cancelled.
  std::optional<std::string> Run();

  desk::Form& form() { return *form_; }
  desk::WebBrowser& browser() { return *browser_; }
  FileChooser& chooser() { return chooser_; }

 private:
  void Draw();

  FileChooser chooser_;
  std::string title_;
  std::filesystem::path dir_;
  std::filesystem::path page_;
  std::unique_ptr<desk::Form> form_;
  desk::WebBrowser* browser_ = nullptr;
  bool drawing_ = false;
};

}  // namespace evidor::refhost

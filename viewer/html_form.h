#pragma once
// The browser window: shows one page file modally and turns what the user does in it
// into a link. Anchors carry links: the navigation is cancelled and the link taken from
// the address; "file" and "mapa" links are handled here and the window stays open, any
// other link closes it. A form submission writes the form's values into the dataset the
// flow supplied (and the comparisons of a search form into the operator list) and
// closes the window with "OK", or with "*" when the form's cancel button was used.
#include <memory>
#include <string>
#include <vector>

#include "platform/desk/form.h"
#include "platform/desk/open_dialog.h"
#include "platform/desk/web_browser.h"

namespace evidor {

namespace data {
class Dataset;
}
class TEvidorDlg;

inline constexpr const char* kHtmlFormCaption = "Tervan Evidor Viewer";
inline constexpr const char* kOpenDlgFilter =
    "Obrázky|*.bmp;*.gif;*.jpg;*.tif|Textové dokumenty|*.doc;*.txt|"
    "Všechny soubory (*.*)|*.*";

class THtmlForm : public desk::Form {
 public:
  THtmlForm();
  ~THtmlForm() override;

  // Shows the page file modally; returns Link when the window closed with OK, an empty
  // text when the user closed it. `editDataSet` (in edit or insert state) receives a
  // submitted form, `operators` the comparisons of a search form.
  std::string ShowPage(TEvidorDlg* ownerDlg, const std::string& fileName,
                       data::Dataset* editDataSet, std::vector<std::string>* operators);

  // Events of WebBrowser1.
  void BeforeNavigate(const std::string& address, bool& cancel);
  void NewWindow(bool& cancel);

  desk::WebBrowser& WebBrowser1;
  desk::OpenDialog OpenDlg;

  std::string Link;
  TEvidorDlg* OwnerDlg = nullptr;
  data::Dataset* EditDataSet = nullptr;
  std::vector<std::string>* Operators = nullptr;

 private:
  void FileLink();
  void SubmitValues(desk::PageDocument& document);
  void Report(const std::exception& error);
};

// Writes submitted form values into the dataset's record, field i from element
// "id" + i (and, with `operators`, the comparisons "ir" + i and the and/or word).
void WriteFormValues(const desk::PageDocument& document, data::Dataset& dataset,
                     std::vector<std::string>* operators);

// Attachments: a copy that replaces the target and leaves it writable; a deletion
// where a missing file is no error.
void CopyAttachment(const std::string& source, const std::string& target);
void DeleteAttachment(const std::string& path);

// A file name the user gave or a record holds, joined to the directory it belongs to;
// a name that would lead out of it is refused with a Czech message.
std::string PathInside(const std::string& directory, const std::string& name);

}  // namespace evidor

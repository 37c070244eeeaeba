#pragma once
// The browser window: shows one page file modally and turns what the user does in it
// into a link. Anchors carry links: the navigation is cancelled and the link taken from
// the address; "file" and "mapa" links are handled here and the window stays open, any
// other link closes it. A form submission writes the form's values into the dataset the
// flow supplied (and the comparisons of a search form into the operator list) and
// closes the window with "OK", or with "*" when the form's cancel button was used.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/desk/form.h"
#include "platform/desk/open_dialog.h"
#include "platform/desk/web_browser.h"
#include "viewer/attachments.h"  // the file links' work; the controller uses it too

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

  // The same for a page that `write` writes into the page file: the window shows the
  // page while it is written and waits for the user once it is whole. An error of
  // `write` closes the window and propagates.
  std::string ShowWrittenPage(TEvidorDlg* ownerDlg, const std::string& fileName,
                              const std::function<void()>& write);

  // Events of WebBrowser1.
  void BeforeNavigate(const std::string& address, bool& cancel);
  void NewWindow(bool& cancel);

  desk::WebBrowser& WebBrowser1;
  desk::OpenDialog OpenDlg;

  // Runs after a submission was written into EditDataSet, before the window closes
  // (the edit flow posts the record here); an error keeps the window open with its
  // message, as a value the dataset refuses does.
  std::function<void()> AfterSubmit;

  std::string Link;
  TEvidorDlg* OwnerDlg = nullptr;
  data::Dataset* EditDataSet = nullptr;
  std::vector<std::string>* Operators = nullptr;

 private:
  void Prepare(TEvidorDlg* ownerDlg, const std::string& fileName, data::Dataset* editDataSet,
               std::vector<std::string>* operators);
  std::string WaitForLink();
  void FileLink();
  void SubmitValues(desk::PageDocument& document);
  void Report(const std::exception& error);
};

// Writes submitted form values into the dataset's record, field i from element
// "id" + i (and, with `operators`, the comparisons "ir" + i and the and/or word). A
// value whose text is the field's text as the form showed it is not written, so a
// value posted back unchanged stays exactly as stored.
void WriteFormValues(const desk::PageDocument& document, data::Dataset& dataset,
                     std::vector<std::string>* operators);

}  // namespace evidor

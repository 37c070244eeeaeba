#include "viewer/html_form.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <system_error>

#include "db/aliases.h"
#include "platform/data/data.h"
#include "platform/desk/desk.h"
#include "platform/error.h"
#include "platform/text/text.h"
#include "util/message_dialog.h"
#include "util/string_helpers.h"
#include "util/window_placement.h"
#include "viewer/attachments.h"
#include "viewer/evidor_dlg.h"
#include "viewer/link.h"

namespace evidor {

namespace {

namespace fs = std::filesystem;

std::string FileNamePart(const std::string& path) {
  std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

void WriteFormValues(const desk::PageDocument& document, data::Dataset& dataset,
                     std::vector<std::string>* operators) {
  for (int i = 0; i < dataset.FieldCount(); ++i) {
    const std::string n = std::to_string(i);
    if (operators != nullptr) {
      const desk::PageElement* op = document.Item("ir" + n);
      operators->push_back(op != nullptr ? op->value : "=");
    }
    const desk::PageElement* e = document.Item("id" + n);
    if (e == nullptr) continue;
    data::Field& field = dataset.Fields(i);
    // Unchanged text: writing it back could only lose what the text does not show
    // (digits past the fifteenth, a time of day).
    if (e->value == field.AsString()) continue;
    switch (field.DataType()) {
      case data::ftBoolean: {
        const std::string& v = e->value;
        const char s = v.empty() ? '\0'
                                 : static_cast<char>(std::toupper(static_cast<unsigned char>(v[0])));
        if (operators != nullptr && v.empty()) {
          field.Clear();
        } else {
          field.SetAsBoolean(s == 'A' || s == 'T');
        }
        break;
      }
      case data::ftAutoInc:
        break;
      case data::ftMemo:
      case data::ftGraphic:
      case data::ftFmtMemo:
        field.SetAsString(e->value);
        break;
      default:
        if (!e->IsTextInput() && !e->IsSelect() && !e->IsTextArea()) {
          throw Error("Prvek formuláře id" + n + " nenese hodnotu položky " +
                      field.FieldName());
        }
        field.SetAsString(e->value);
        break;
    }
  }
}

THtmlForm::THtmlForm()
    : desk::Form("HtmlForm"), WebBrowser1(Add<desk::WebBrowser>("WebBrowser1")) {
  caption = kHtmlFormCaption;
  font = desk::Font{"Tahoma", 8};
  position = desk::Position::ScreenCenter;
  SetClientSize(735, 346);
  WebBrowser1.align = desk::Align::Client;
  WebBrowser1.SetBounds(0, 0, 735, 346);
  OpenDlg.filter = kOpenDlgFilter;
  OpenDlg.hide_read_only = true;
  OpenDlg.path_must_exist = true;
  OpenDlg.file_must_exist = true;
  OpenDlg.resizable = true;
  WebBrowser1.on_before_navigate = [this](desk::WebBrowser&, const std::string& address,
                                          bool& cancel) { BeforeNavigate(address, cancel); };
  WebBrowser1.on_new_window = [this](desk::WebBrowser&, bool& cancel) { NewWindow(cancel); };
  WebBrowser1.on_download_begin = [](desk::WebBrowser&) { SetBusyCursor(true); };
  WebBrowser1.on_download_complete = [](desk::WebBrowser&) { SetBusyCursor(false); };
  try {
    RestoreFormPlacement(*this);
  } catch (const std::exception& e) {
    Report(e);  // the window keeps its designed place
  }
}

THtmlForm::~THtmlForm() {
  try {
    SaveFormPlacement(*this);
  } catch (...) {
    // The placement is simply not kept; closing a page must not fail.
  }
}

std::string THtmlForm::ShowPage(TEvidorDlg* ownerDlg, const std::string& fileName,
                                data::Dataset* editDataSet,
                                std::vector<std::string>* operators) {
  Prepare(ownerDlg, fileName, editDataSet, operators);
  WebBrowser1.Navigate(fileName);
  return WaitForLink();
}

std::string THtmlForm::ShowWrittenPage(TEvidorDlg* ownerDlg, const std::string& fileName,
                                       const std::function<void()>& write) {
  Prepare(ownerDlg, fileName, nullptr, nullptr);
  std::shared_ptr<desk::PageStream> stream = desk::OpenPageStream(fileName);
  WebBrowser1.NavigateWritten(fileName, stream);
  Show();
  try {
    write();
  } catch (...) {
    // A page given up (or never begun) is not shown as if it were whole.
    stream->Finish(false);
    Hide();
    throw;
  }
  // Nothing more comes (a writer that never took the stream leaves no page).
  stream->Finish(false);
  // The window stays where it is and becomes modal; it is not drawn anew in between, so
  // the page it shows keeps loading.
  visible = false;
  return WaitForLink();
}

void THtmlForm::Prepare(TEvidorDlg* ownerDlg, const std::string& fileName,
                        data::Dataset* editDataSet, std::vector<std::string>* operators) {
  OwnerDlg = ownerDlg;
  EditDataSet = editDataSet;
  Operators = operators;
  Link.clear();
  // The page shows images of the installation, the icons and the documents folder.
  WebBrowser1.allowed_dirs = {DirectoryOf(fileName)};
  if (!EvidorDataDir.empty()) WebBrowser1.allowed_dirs.push_back(EvidorDataDir);
  if (OwnerDlg != nullptr && !OwnerDlg->DocumentDir.empty()) {
    WebBrowser1.allowed_dirs.push_back(OwnerDlg->DocumentDir);
  }
  try {
    WebBrowser1.allowed_dirs.push_back(GetIconDir());
  } catch (const std::exception&) {
    // Without the icon alias sign pictures are simply not shown.
  }
}

std::string THtmlForm::WaitForLink() {
  modal_result = desk::mrNone;
  int result = ShowModal();
  return result == desk::mrOk ? Link : std::string();
}

void THtmlForm::Report(const std::exception& error) {
  desk::Desk& d = desk::Current();
  if (d.application().on_exception) {
    d.application().HandleException(error);
  } else {
    ShowError(error.what());
  }
}

void THtmlForm::BeforeNavigate(const std::string& address, bool& cancel) {
  // The page file itself (and any other existing file) is loaded as it is.
  if (IsRegularFile(address)) return;
  cancel = true;
  Link = LinkFromAddress(address);
  const std::string verb = LinkField(Link, 1);
  if (verb == "file") {
    try {
      FileLink();
    } catch (const std::exception& e) {
      Report(e);
    }
  } else if (verb == "mapa") {
    try {
      if (OwnerDlg != nullptr) OwnerDlg->ShowInMap(Link);
    } catch (const std::exception& e) {
      Report(e);
    }
  } else {
    modal_result = desk::mrOk;
  }
}

void THtmlForm::FileLink() {
  if (OwnerDlg == nullptr) throw Error("Okno nemá složku dokumentů");
  const std::string element = "id" + LinkField(Link, 2);
  const std::string& dir = OwnerDlg->DocumentDir;
  if (LinkField(Link, 3) == "del") {
    const desk::PageElement* e = WebBrowser1.document().Item(element);
    if (e == nullptr || !e->IsTextInput()) {
      throw Error("Na stránce chybí vstupní pole " + element);
    }
    const std::string path = PathInside(dir, e->value);
    if (IsRegularFile(path)) {
      DeleteAttachment(path);
      WebBrowser1.SetElementValue(element, "");
    } else {
      ShowError(FormatText(kFileNotFound, path));
    }
    return;
  }
  OpenDlg.file_name.clear();
  if (!desk::Current().ExecuteOpenDialog(OpenDlg)) return;
  // A file whose name differs only in case is the same attachment to the field, so
  // it is the one overwritten.
  const std::string name = AttachmentName(dir, FileNamePart(OpenDlg.file_name));
  const std::string target = PathInside(dir, name);
  if (IsRegularFile(target)) {
    if (MessageDialog(FormatText(kAskOverwrite, target), mtConfirmation, kButtonsYesNo, 0) !=
        mrYes) {
      return;
    }
    DeleteAttachment(target);
  }
  CopyAttachment(OpenDlg.file_name, target);
  const desk::PageElement* e = WebBrowser1.document().Item(element);
  if (e == nullptr || !e->IsTextInput()) {
    throw Error("Na stránce chybí vstupní pole " + element);
  }
  const std::string value = e->value;
  if (value.empty()) {
    WebBrowser1.SetElementValue(element, name);
  } else if (text::Lower(value).find(text::Lower(name)) == std::string::npos) {
    WebBrowser1.SetElementValue(element, value + ";" + name);
  }
}

void THtmlForm::NewWindow(bool& cancel) {
  cancel = true;
  desk::PageDocument document = WebBrowser1.document();
  const desk::PageElement* ok = document.Item("OK");
  if (ok != nullptr && ok->value == "0") {
    Link = kLinkCancelled;
    modal_result = desk::mrOk;
    return;
  }
  try {
    SubmitValues(document);
    if (AfterSubmit) AfterSubmit();
  } catch (const std::exception& e) {
    // The window stays open; what was written before the failure stays written.
    Report(e);
    return;
  }
  Link = kLinkOK;
  modal_result = desk::mrOk;
}

void THtmlForm::SubmitValues(desk::PageDocument& document) {
  if (Operators != nullptr) Operators->clear();
  if (EditDataSet != nullptr) WriteFormValues(document, *EditDataSet, Operators);
  if (Operators != nullptr) {
    const desk::PageElement* rb2 = document.Item("rb2");
    Operators->push_back(rb2 != nullptr && rb2->checked ? "or" : "and");
  }
}

}  // namespace evidor

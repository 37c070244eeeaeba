#pragma once
// The web-browser control: a window part that shows a page file. The control itself keeps
// what every desk shares — the page read once when navigated to, the document the page
// last reported, the before-navigate and new-window events — and a desk relays the
// user's clicks and form submissions to ClickLink and SubmitForm (the scripted desk's
// tests call them through Do).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/desk/form.h"
#include "platform/desk/page_stream.h"

namespace evidor::desk {

// One element of the page's forms as the page holds it at the moment of an event.
struct PageElement {
  std::string name;
  std::string id;
  // The element's type as the page reports it: "text", "hidden", "password",
  // "textarea", "select-one", "checkbox", "radio", "submit", "button", …
  std::string kind;
  std::string value;
  bool checked = false;
  bool operator==(const PageElement&) const = default;

  bool IsTextInput() const;  // an input that holds text (text, hidden, password, …)
  bool IsTextArea() const { return kind == "textarea"; }
  bool IsSelect() const { return kind == "select-one" || kind == "select-multiple"; }
};

// What events see of the page's document: the elements of its forms in document order.
struct PageDocument {
  std::vector<PageElement> elements;
  std::string submitter;  // name of the submit button of a submission ("" when unnamed)

  // The first element named `name`, or whose id is `name` (the document's element
  // collection, item by name, index 0); none when there is no such element.
  const PageElement* Item(const std::string& name) const;
  PageElement* Item(const std::string& name);
};

class WebBrowser : public Control {
 public:
  explicit WebBrowser(std::string name);

  // Directories whose files the page may show (images, photographs). A file is served
  // only when its real path (symbolic links resolved) lies inside one of them.
  std::vector<std::string> allowed_dirs;

  // Goes to a page file: before-navigate runs with the path as the address; when no
  // handler cancels, the file is read once, now, and the page shows that content
  // whatever happens to the file later. Raises evidor::Error when it cannot be read.
  void Navigate(const std::string& path);

  // Goes to the page file `path` that the program is about to write: the page shows
  // what the writer feeds `stream` (page_stream.h), as it comes. No event runs: the
  // program chose this page itself.
  void NavigateWritten(const std::string& path, std::shared_ptr<PageStream> stream);

  // What the user did, as a desk relays it.
  // A click on an anchor whose href attribute reads `href`, the page's form elements as
  // they stood. Before-navigate gets the plain address: the page file's directory, "/"
  // and href. A navigation nobody cancelled goes on only to a regular file inside the
  // allowed directories; anything else leaves the page as it is.
  void ClickLink(const std::string& href, PageDocument document);
  void ClickLink(const std::string& href) { ClickLink(href, document_); }
  // A form submitted into a new window, with the page's elements and the button used.
  // The new window never opens.
  void SubmitForm(PageDocument document);

  // Sets an element's value in the page (by name, else by id); the page shows it at once
  // and keeps all its other state. Also updates document().
  void SetElementValue(const std::string& name, const std::string& value);

  // The page file shown, its content as read (a page still being written has none yet),
  // and a number that is new for every page read (0 before the first).
  const std::string& location() const { return location_; }
  std::shared_ptr<const std::string> page() const;
  // The page being written that the control shows (null for a page read whole).
  const std::shared_ptr<PageStream>& stream() const { return stream_; }
  std::uint64_t page_version() const { return page_version_; }
  // The page's elements as last reported by the desk.
  const PageDocument& document() const { return document_; }
  void set_document(PageDocument document) { document_ = std::move(document); }

  // Element values set since the last call, for the desk to send to the page.
  std::vector<std::pair<std::string, std::string>> TakeElementUpdates();

  // Events. before-navigate: set cancel to keep the page. new-window: set cancel to stop
  // the new window (it never opens here anyway). Download begin and complete bracket
  // the reading of a page.
  std::function<void(WebBrowser&, const std::string& address, bool& cancel)>
      on_before_navigate;
  std::function<void(WebBrowser&, bool& cancel)> on_new_window;
  std::function<void(WebBrowser&)> on_download_begin;
  std::function<void(WebBrowser&)> on_download_complete;

 private:
  void Load(const std::string& path);

  std::string location_;
  std::shared_ptr<const std::string> page_;
  std::shared_ptr<PageStream> stream_;
  std::uint64_t page_version_ = 0;
  PageDocument document_;
  std::vector<std::pair<std::string, std::string>> updates_;
};

// True when `path` names a regular file whose real path lies inside one of `dirs`
// (each taken by its real path too); `real` then receives the file's real path.
bool InsideAllowedDirs(const std::string& path, const std::vector<std::string>& dirs,
                       std::string* real = nullptr);

}  // namespace evidor::desk

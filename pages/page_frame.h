#pragma once
// The page file and what every page shares: the streaming writer that turns the
// program's UTF-8 into the windows-1250 bytes of the page file, the head with its two
// style sheets, the foot, the title block, the date text and the action marks.
#include <concepts>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/desk/page_stream.h"

namespace evidor {

// What a page takes from the viewing run rather than from its datasets. The caller
// fills it when the page is written, so directories are read at that moment.
struct PageEnv {
  std::string evidorDataDir;    // EvidorDataDir: action and link images, trailing "/"
  std::string iconDir;          // GetIconDir: sign pictures, trailing "/"
  bool isSignDatabase = false;  // IsSignDatabase: the traffic-sign inventory is open
  std::string date;             // date text of the title block; empty means today
};

// A PageEnv with the icon directory of the aliases as they stand now.
PageEnv CurrentPageEnv(const std::string& evidorDataDir, bool isSignDatabase);

// GetWorkDir + "Tisk.htm": the one page file, rewritten by every page.
std::string PageFileName();

// Writes one page file: markup and text arrive as UTF-8 and leave as windows-1250,
// a character windows-1250 lacks as a numeric character reference. Holds only a small
// buffer, so a page of any length is written in constant memory.
class PageWriter {
 public:
  // Creates or truncates the file; an error names the file.
  explicit PageWriter(const std::string& fileName);
  ~PageWriter();
  PageWriter(const PageWriter&) = delete;
  PageWriter& operator=(const PageWriter&) = delete;

  // Markup as it stands.
  PageWriter& operator<<(std::string_view markup);
  PageWriter& operator<<(const char* markup) { return *this << std::string_view(markup); }
  PageWriter& operator<<(const std::string& markup) { return *this << std::string_view(markup); }
  // An integer in decimal.
  template <std::integral T>
    requires(!std::same_as<T, char> && !std::same_as<T, bool>)
  PageWriter& operator<<(T number) {
    return WriteInteger(static_cast<long long>(number));
  }
  // Text from a database or a user, escaped for HTML (& < > ").
  PageWriter& Text(std::string_view text);
  // Ends the current line with CR LF.
  PageWriter& EndLine();
  // Markup followed by CR LF.
  PageWriter& Line(std::string_view markup) { return (*this << markup).EndLine(); }

  // Writes what is buffered and closes the file; an error names the file.
  void Close();
  const std::string& FileName() const { return fileName_; }

 private:
  PageWriter& WriteInteger(long long number);
  void Flush(bool everything);

  std::string fileName_;
  std::FILE* file_ = nullptr;
  // Whoever shows the page while it is written gets every piece written (page_stream.h).
  std::shared_ptr<desk::PageStream> stream_;
  std::string buffer_;     // UTF-8 not yet converted
  std::string converted_;  // scratch for the windows-1250 bytes
};

// Text escaped for HTML: & < > " become entities, everything else stays.
std::string HtmlEscape(std::string_view text);
void AppendHtmlEscaped(std::string& out, std::string_view text);

// The maker's web address in the foot.
inline constexpr const char* kMakerAddress = "https://evidor.example/";

void WritePageHead(PageWriter& out);
// The foot, with the extra text between the closing body tag and the closing HTML tag.
void WritePageFoot(PageWriter& out, std::string_view extra);

// The page build frame: creates the file, shows the busy cursor, writes the head, the
// body and the foot, closes the file and restores the cursor. The body returns the
// foot's extra text. Clean-up runs on failure too, and the failure propagates.
void BuildPage(const std::string& fileName,
               const std::function<std::string(PageWriter&)>& body);

// The print cell of the title block.
inline constexpr const char* kPrintCell =
    "<td><INPUT type=\"button\" value=\"  Tisk  \" onClick={window.print()}></td>";
// "<table width="100%" border="0" cellspacing="0" cellpadding="4">", opening both
// tables of the title block.
inline constexpr const char* kTitleTable =
    "<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"4\">";

// The first table of the title block, one line: the print cell and the right-hand
// heading, whose text is escaped.
void WriteTitleHeading(PageWriter& out, std::string_view heading);

// The current local date in the user's short date format, or env.date when set.
std::string DateText(const PageEnv& env);

// The action marks (markup). InsertMark as the word "vložit" or as its image.
std::string InsertMark(const PageEnv& env, bool asImage);
std::string EditMark(const PageEnv& env);
std::string DeleteMark(const PageEnv& env);
std::string MapMark(const PageEnv& env);
// The image EvidorDataDir + name + ".gif" when that file exists, else the name as text.
std::string IconOrText(const PageEnv& env, const std::string& name);

// True when a file name taken from a record stays inside the directory it is joined
// to: no ".." path component. Names that would leave it are not treated as files.
bool StaysInside(std::string_view name);

}  // namespace evidor

/*
 * Implements the page file writer and the frame shared by the pages. PageWriter collects UTF-8 in
 * buffer_; once it reaches kFlushSize, Flush converts the part up to the last ASCII byte to
 * windows-1250. It writes those bytes to the file and to stream_, when a stream was handed out for
 * this file name. BuildPage fixes the order: writer, busy cursor, head, body, foot, Close. An
 * exception from the body leaves cleanup to the destructors. The remaining functions produce fixed
 * markup (style sheets, foot, title line, date, image marks) and check file names taken from
 * records for "..".
 */
#include "pages/page_frame.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "db/aliases.h"
#include "pages/page_util.h"
#include "platform/error.h"
#include "platform/text/system_error.h"
#include "platform/text/text.h"

namespace evidor {

namespace {

// Converted and written in pieces of about this size.
constexpr std::size_t kFlushSize = 64 * 1024;

// One constant for the title rules of both style sheets.
#define EVIDOR_TITLE_BACKGROUND "#C0F0C0"

// Lines 10 to 15 of the head, the same in both style sheets.
constexpr const char* kSharedRules[] = {
    ".titleBottom {border-bottom:1px solid black; background-color:" EVIDOR_TITLE_BACKGROUND "}",
    ".head {font-weight:bold; background-color:#D0D0D0}",
    ".line {background-color:#F0F0F0}",
    ".lineobj {background-color:#D0D0FF}",
    ".lineTop {border-top:1px solid black}",
    ".lineEnd {border-bottom:double black}",
};
constexpr const char* kLinkRule =
    "a {color:#0000FF; text-decoration:none} a:hover {color:#8080FF}";
constexpr const char* kTitleRightRule = ".titleRight {color:#008000}";

std::string SystemMessage(int error) { return text::SystemErrorText(error); }

}  // namespace

PageEnv CurrentPageEnv(const std::string& evidorDataDir, bool isSignDatabase) {
  PageEnv env;
  env.evidorDataDir = evidorDataDir;
  env.iconDir = GetIconDir();
  env.isSignDatabase = isSignDatabase;
  return env;
}

std::string PageFileName() { return GetWorkDir() + "Tisk.htm"; }

// ---- the writer ----------------------------------------------------------------------

PageWriter::PageWriter(const std::string& fileName) : fileName_(fileName) {
  // Binary mode, so the CR LF written by EndLine reaches the file unchanged; an existing page is
  // truncated.
  file_ = std::fopen(fileName.c_str(), "wb");
  if (file_ == nullptr) {
    throw Error("Nelze vytvořit soubor " + fileName + " (" + SystemMessage(errno) + ")");
  }
  buffer_.reserve(kFlushSize + 4096);
  // stream_ stays empty when nobody asked to show this file, so every use checks it first.
  stream_ = desk::TakePageStream(fileName);
}

// After Close, file_ is null, so the file is not closed twice.
PageWriter::~PageWriter() {
  if (file_ != nullptr) std::fclose(file_);
  // A page given up half-way is never shown as if it were whole.
  if (stream_) stream_->Finish(false);
}

PageWriter& PageWriter::operator<<(std::string_view markup) {
  buffer_.append(markup);
  if (buffer_.size() >= kFlushSize) Flush(false);
  return *this;
}

// 24 chars hold any long long in decimal: sign, 19 digits and the terminating NUL.
PageWriter& PageWriter::WriteInteger(long long number) {
  char digits[24];
  int n = std::snprintf(digits, sizeof digits, "%lld", number);
  return *this << std::string_view(digits, static_cast<std::size_t>(n));
}

// Escaping writes straight into the buffer, with no temporary string.
PageWriter& PageWriter::Text(std::string_view text) {
  AppendHtmlEscaped(buffer_, text);
  if (buffer_.size() >= kFlushSize) Flush(false);
  return *this;
}

PageWriter& PageWriter::EndLine() { return *this << "\r\n"; }

// With everything false, the cut moves back to just after the last ASCII byte. For example, "xač"
// ends in the two bytes of č, so cut becomes 2 and only "xa" is written, while the č waits in the
// buffer. A buffer with no ASCII byte at all is left as it is until later markup or Close.
void PageWriter::Flush(bool everything) {
  if (file_ == nullptr) throw Error("Soubor " + fileName_ + " je již zavřen");
  std::size_t cut = buffer_.size();
  if (!everything) {
    // Cut after the last ASCII byte, so no character is split between two pieces.
    while (cut > 0 && static_cast<unsigned char>(buffer_[cut - 1]) >= 0x80) --cut;
    if (cut == 0) return;
  }
  std::string_view piece(buffer_.data(), cut);
  // An all-ASCII piece is written from buffer_ unconverted, since ASCII bytes are the same in
  // windows-1250.
  bool ascii = true;
  for (char c : piece) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  const std::string* bytes = &buffer_;
  if (!ascii) {
    // converted_ is reused as scratch between flushes; characters windows-1250 lacks come out as
    // numeric references.
    converted_ = text::MarkupToCp1250(piece);
    bytes = &converted_;
  }
  std::size_t length = ascii ? cut : converted_.size();
  if (length > 0 && std::fwrite(bytes->data(), 1, length, file_) != length) {
    throw Error("Chyba zápisu do souboru " + fileName_ + " (" + SystemMessage(errno) + ")");
  }
  // The stream receives exactly the bytes written to the file, in the same pieces.
  if (stream_) stream_->Append(std::string_view(bytes->data(), length));
  // Only the written part is removed; an unfinished character stays at the front.
  buffer_.erase(0, cut);
}

// file_ is cleared before fclose, so a failing close still leaves the destructor nothing to close,
// and any later Flush throws. A Flush(true) that throws leaves file_ set for the destructor.
void PageWriter::Close() {
  Flush(true);
  std::FILE* file = file_;
  file_ = nullptr;
  if (std::fclose(file) != 0) {
    throw Error("Chyba zápisu do souboru " + fileName_ + " (" + SystemMessage(errno) + ")");
  }
  if (stream_) stream_->Finish(true);
}

// ---- escaping ------------------------------------------------------------------------

void AppendHtmlEscaped(std::string& out, std::string_view text) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char* entity = nullptr;
    switch (text[i]) {
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '"': entity = "&quot;"; break;
      default: continue;
    }
    out.append(text.substr(start, i - start));
    out.append(entity);
    start = i + 1;
  }
  out.append(text.substr(start));
}

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendHtmlEscaped(out, text);
  return out;
}

// ---- head, foot, frame ---------------------------------------------------------------

void WritePageHead(PageWriter& out) {
  out.Line("<HTML><meta content=\"text/html; charset=windows-1250\">");
  out.Line("<HEAD><TITLE>Mersona, a.s.</TITLE></HEAD>");
  out.Line("<STYLE TYPE=\"text/css\" media=\"screen\"><!--");
  out.Line("body td {font-family: Tahoma,Arial; font-size:12px}");
  out.Line(kLinkRule);
  out.Line(kTitleRightRule);
  out.Line(".title {font-weight:bold; font-size:18px; background-color:" EVIDOR_TITLE_BACKGROUND
           "; color:#008000; border-top:double black}");
  out.Line(".title1 {border-top:double black; border-bottom:1px solid black; font-weight:bold; "
           "font-size:15px; background-color:" EVIDOR_TITLE_BACKGROUND "; color:#008000}");
  out.Line(".title2 {border-top:double black; border-bottom:1px solid black; font-weight:bold; "
           "font-size:15px; background-color:#FFFFC0; color:#FF8000}");
  for (const char* rule : kSharedRules) out.Line(rule);
  out.Line(".normal {font-family: Tahoma,Arial; font-size:12px}");
  out.Line("div {position:absolute}");
  out.Line("--></STYLE>");
  out.Line("<STYLE TYPE=\"text/css\" media=\"print\"><!--");
  out.Line("body td {font-family: Times New Roman,Arial; font-size:14px}");
  out.Line(kLinkRule);
  out.Line(kTitleRightRule);
  out.Line(".title {font-weight:bold; font-size:20px; background-color:" EVIDOR_TITLE_BACKGROUND
           "; color:#008000}");
  out.Line(".title1 {border-top:double black; border-bottom:1px solid black; font-weight:bold; "
           "font-size:16px; background-color:" EVIDOR_TITLE_BACKGROUND "; color:#008000}");
  out.Line(".title2 {border-top:double black; border-bottom:1px solid black; "
           "font-size:16px; background-color:#FFFFC0; color:#FF8000}");
  for (const char* rule : kSharedRules) out.Line(rule);
  out.Line(".normal {font-family: Times New Roman,Arial; font-size:14px}");
  out.Line("div {position:absolute}");
  out.Line("--></STYLE>");
  out.Line("<BODY>");
}

// The extra text is followed by CR LF, then the closing HTML tag.
void WritePageFoot(PageWriter& out, std::string_view extra) {
  out.Line("<table width=\"100%\" cellspacing=\"0\">");
  out.Line("<tr><td class=\"lineEnd\">&nbsp;</td></tr>");
  out << "<tr><td align=\"center\">Zhotovitel: Mersona a.s., " << kMakerAddress;
  out.Line("</td></tr>");
  out << "</table></BODY>";
  out.Line(extra);
  out.Line("</HTML>");
}

// If body throws, foot and Close are skipped. The destructors then run in reverse order: the busy
// cursor is restored, then the file is closed and the stream ends unfinished.
void BuildPage(const std::string& fileName,
               const std::function<std::string(PageWriter&)>& body) {
  PageWriter out(fileName);
  BusyCursor busy;
  WritePageHead(out);
  std::string extra = body(out);
  WritePageFoot(out, extra);
  out.Close();
}

// ---- title block, date, marks ------------------------------------------------------

void WriteTitleHeading(PageWriter& out, std::string_view heading) {
  out << kTitleTable << "<tr>" << kPrintCell << "<td class=\"titleRight\" align=\"right\">";
  out.Text(heading);
  out.Line("</td></tr></table>");
}

std::string DateText(const PageEnv& env) {
  if (!env.date.empty()) return env.date;
  return text::FormatDate(text::DateTime::Today());
}

namespace {
// The directory is escaped; the file names passed in are fixed ASCII.
std::string ImageTag(const std::string& dir, const char* file) {
  return "<img src=\"" + HtmlEscape(dir) + file + "\" border=\"0\">";
}
}  // namespace

std::string InsertMark(const PageEnv& env, bool asImage) {
  return asImage ? ImageTag(env.evidorDataDir, "vlozit.gif") : "vložit";
}
std::string EditMark(const PageEnv& env) { return ImageTag(env.evidorDataDir, "upravit.gif"); }
std::string DeleteMark(const PageEnv& env) { return ImageTag(env.evidorDataDir, "smazat.gif"); }
std::string MapMark(const PageEnv& env) { return ImageTag(env.evidorDataDir, "mapa.gif"); }

// Gives an image only for a non-empty name without a ".." component whose .gif exists.
// "../Ikony/A1a" thus stays escaped text.
std::string IconOrText(const PageEnv& env, const std::string& name) {
  if (!name.empty() && StaysInside(name) && FileExists(env.evidorDataDir + name + ".gif")) {
    return "<img src=\"" + HtmlEscape(env.evidorDataDir + name) + ".gif\" border=\"0\">";
  }
  return HtmlEscape(name);
}

// Splits at both "/" and "\". Only a component equal to ".." fails, so "a..b.jpg" passes and
// "sub/../../a.jpg" fails at its second component. An empty name has one empty component and
// passes.
bool StaysInside(std::string_view name) {
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace evidor

/*
 * Builds the HTML the browser desk sends: the desk page, assembled once from the embedded CSS and
 * scripts; the page for a stale version; and the bridge script element. InjectBridge places that
 * element into each page a web-browser control shows. QuoteAscii turns the control name into an
 * ASCII-only JSON string for the bridge call. FindTag finds the end of an opening head or html tag
 * with a case-insensitive scan, so the element can go right after it.
 */
#include "platform/desk/desk_page.h"

#include <cstdio>

#include "platform/desk/desk_metrics.h"

namespace evidor::desk::assets {
// Embedded at build time from the files of platform/desk/assets.
extern const char kDeskCss[];
extern const char kDeskJs[];
extern const char kDeskControlsJs[];
extern const char kBridgeJs[];
extern const char kStaleJs[];
}  // namespace evidor::desk::assets

namespace evidor::desk::page {

namespace {

// A JSON string of ASCII characters only: everything else as \u escapes.
std::string QuoteAscii(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    unsigned cp = c;
    std::size_t n = 1;
    // Two- and three-byte UTF-8 sequences are decoded without checking their continuation bytes.
    // Four-byte leads, stray continuation bytes and sequences cut off by the end of the text
    // become U+FFFD, consuming one byte.
    if (c >= 0xC0 && c < 0xE0 && i + 1 < text.size()) {
      cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
      n = 2;
    } else if (c >= 0xE0 && c < 0xF0 && i + 2 < text.size()) {
      cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
      n = 3;
    } else if (c >= 0x80) {
      cp = 0xFFFD;
    }
    i += n;
    if (cp >= 0x20 && cp < 0x7F && cp != '"' && cp != '\\' && cp != '<' && cp != '>') {
      out += static_cast<char>(cp);
    } else {
      char buf[8];
      // Only the low 16 bits are written; a three-byte sequence decodes to at most 16 bits.
      std::snprintf(buf, sizeof buf, "\\u%04x", cp & 0xFFFFu);
      out += buf;
    }
  }
  return out + "\"";
}

std::size_t FindTag(const std::string& page, const std::string& tag) {
  // The loop bound keeps the character after the tag name inside the page. A match needs the name
  // right after '<' in any case, then '>', whitespace or '/', so "<header>" does not count as
  // "<head>". The result is the position just past the tag's '>', or npos when no '>' follows.
  for (std::size_t i = 0; i + tag.size() + 1 < page.size(); ++i) {
    if (page[i] != '<') continue;
    bool match = true;
    for (std::size_t k = 0; k < tag.size() && match; ++k) {
      char c = page[i + 1 + k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      match = c == tag[k];
    }
    if (!match) continue;
    char after = page[i + 1 + tag.size()];
    if (after == '>' || after == ' ' || after == '\t' || after == '\r' || after == '\n' ||
        after == '/') {
      std::size_t close = page.find('>', i);
      return close == std::string::npos ? std::string::npos : close + 1;
    }
  }
  return std::string::npos;
}

}  // namespace

const std::string& DeskPage() {
  // Built on the first call and kept for the life of the process. The first "FONT" placeholder in
  // the stylesheet is replaced by the font-family list.
  static const std::string page = [] {
    std::string style = assets::kDeskCss;
    std::string font = metrics::kFontFamily;
    std::size_t at = style.find("FONT");
    style.replace(at, 4, font);
    return "<!DOCTYPE html>\n<html lang=\"cs\"><head><meta charset=\"utf-8\">"
           "<title>Evidor</title><style>" +
           style + "</style></head><body class=\"look-classic\"><div id=\"desk\"></div><script>" +
           std::string(assets::kDeskJs) + assets::kDeskControlsJs +
           "</script></body></html>\n";
  }();
  return page;
}

std::string BridgeElement(std::uint64_t window, const std::string& control,
                          std::uint64_t version) {
  // The script is a function expression: the call with its arguments follows.
  std::string script = assets::kBridgeJs;
  // For window 3, control "web" and version 7, the result is <script>...(3,"web",7);</script>.
  return "<script>" + script + "(" + std::to_string(window) + "," + QuoteAscii(control) +
         "," + std::to_string(version) + ");</script>";
}

const std::string& StalePage() {
  static const std::string page = "<!DOCTYPE html>\n<html><head><script>" +
                                  std::string(assets::kStaleJs) +
                                  "</script></head><body></body></html>\n";
  return page;
}

bool HasHeadTag(const std::string& page) { return FindTag(page, "head") != std::string::npos; }

std::string InjectBridge(const std::string& page, const std::string& element) {
  // Falls back from head to html to the very start of the page. The page is copied around that
  // point, so the element lands just after the tag's closing '>'.
  std::size_t at = FindTag(page, "head");
  if (at == std::string::npos) at = FindTag(page, "html");
  if (at == std::string::npos) at = 0;
  std::string out;
  out.reserve(page.size() + element.size());
  out.append(page, 0, at);
  out += element;
  out.append(page, at, std::string::npos);
  return out;
}

}  // namespace evidor::desk::page

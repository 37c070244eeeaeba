#include "platform/desk/page_addresses.h"

#include <cstddef>

#include "platform/desk/file_paths.h"

namespace evidor::desk::page {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Position of `word` (lower case) in `text` from `from` on, ignoring case; npos if none.
std::size_t FindNoCase(const std::string& text, const std::string& word, std::size_t from) {
  for (std::size_t i = from; i + word.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < word.size() && Lower(text[i + k]) == word[k]) ++k;
    if (k == word.size()) return i;
  }
  return std::string::npos;
}

// "http:", "data:", "javascript:" … : a scheme before any "/", "?" or "#".
bool HasScheme(const std::string& value) {
  std::size_t colon = value.find(':');
  if (colon == std::string::npos || colon == 0 || !IsLetter(value[0])) return false;
  return value.find_first_of("/?#") > colon;
}

std::string EscapeValue(const std::string& written, bool resource) {
  // A file the browser fetches, by its absolute path, in the spelling of a desk address
  // ("C:\…" would read as a scheme). Links go to the bridge as written.
  const std::string value = resource ? paths::AddressPathOf(written) : written;
  if (HasScheme(value)) return value;
  std::string out;
  std::size_t start = 0;
  if (value.size() >= 2 && value[0] == '/' && value[1] == '/') {
    out = "/%2F";
    start = 2;
  }
  for (std::size_t i = start; i < value.size(); ++i) {
    char c = value[i];
    if (resource && c == '#') {
      out += "%23";
    } else if (resource && c == '?') {
      out += "%3F";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string LocalAddresses(const std::string& html) {
  std::string out;
  out.reserve(html.size());
  AppendLocalAddresses(html, true, out);
  return out;
}

std::size_t AppendLocalAddresses(const std::string& html, bool complete, std::string& out) {
  std::size_t i = 0;
  const std::size_t n = html.size();
  std::size_t lt = 0;
  std::size_t mark = 0;
  // A construct the text ends inside of waits for the rest of the text.
  auto cut = [&] {
    out.resize(mark);
    out.append(html, i, lt - i);
    return lt;
  };
  while (i < n) {
    lt = html.find('<', i);
    mark = out.size();
    if (lt == std::string::npos) break;
    if (!complete && lt + 4 > n) return cut();
    if (lt + 1 >= n) break;
    if (html.compare(lt, 4, "<!--") == 0) {
      std::size_t end = html.find("-->", lt + 4);
      if (end == std::string::npos && !complete) return cut();
      std::size_t stop = end == std::string::npos ? n : end + 3;
      out.append(html, i, stop - i);
      i = stop;
      continue;
    }
    if (!IsLetter(html[lt + 1])) {
      out.append(html, i, lt + 1 - i);
      i = lt + 1;
      continue;
    }
    // A start tag: its name, then its attributes up to ">".
    std::size_t p = lt + 1;
    std::string name;
    while (p < n && !IsSpace(html[p]) && html[p] != '>' && html[p] != '/') name += Lower(html[p++]);
    out.append(html, i, p - i);
    while (p < n && html[p] != '>') {
      if (IsSpace(html[p]) || html[p] == '/') {
        out += html[p++];
        continue;
      }
      std::string attr;
      while (p < n && !IsSpace(html[p]) && html[p] != '=' && html[p] != '>' && html[p] != '/') {
        attr += Lower(html[p]);
        out += html[p++];
      }
      std::size_t q = p;
      while (q < n && IsSpace(html[q])) ++q;
      if (q >= n || html[q] != '=') continue;  // an attribute without a value
      ++q;
      while (q < n && IsSpace(html[q])) ++q;
      out.append(html, p, q - p);
      p = q;
      char quote = p < n && (html[p] == '"' || html[p] == '\'') ? html[p] : '\0';
      std::size_t vstart = quote ? p + 1 : p;
      std::size_t vend = vstart;
      if (quote) {
        vend = html.find(quote, vstart);
        if (vend == std::string::npos && !complete) return cut();
        if (vend == std::string::npos) vend = n;
      } else {
        while (vend < n && !IsSpace(html[vend]) && html[vend] != '>') ++vend;
      }
      std::string value = html.substr(vstart, vend - vstart);
      if (attr == "src" || attr == "background") {
        value = EscapeValue(value, true);
      } else if (attr == "href") {
        value = EscapeValue(value, false);
      }
      if (quote) out += quote;
      out += value;
      p = vend;
      if (quote && p < n) out += html[p++];
    }
    if (p >= n && !complete) return cut();
    if (p < n) out += html[p++];
    // The text of a script or a style element is not markup.
    if (name == "script" || name == "style") {
      std::size_t close = FindNoCase(html, "</" + name, p);
      if (close == std::string::npos && !complete) return cut();
      i = p;
      std::size_t stop = close == std::string::npos ? n : close;
      out.append(html, i, stop - i);
      i = stop;
    } else {
      i = p;
    }
  }
  if (i < n) out.append(html, i, n - i);
  return n;
}

}  // namespace evidor::desk::page

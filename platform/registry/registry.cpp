/*
 * Implements the registry on top of one .reg text file per root. Each file is parsed into a Store,
 * which holds one Section per key path with that key's Values, and Serialise writes the Store back
 * as text. Every read loads and parses the whole file again. Every write goes through Modify,
 * which locks a side ".lock" file, reloads the store, applies a change callback and, only when the
 * callback reports a change, replaces the file through a temporary file and a rename. A key exists
 * when its own section or any section below it is stored, so keys above a stored key need no
 * section of their own. Paths and value names are compared ignoring letter case.
 */
#include "platform/registry/registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform/text/system_error.h"
#include "platform/text/text.h"

namespace evidor::registry {
namespace fs = std::filesystem;
namespace {

// Serialise always writes this header; Parse accepts it or the older one below, which is never
// written.
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kOldHeader = "REGEDIT4";

// ---- the store in memory ------------------------------------------------------------

struct Value {
  // The empty name is the key's default value, written as "@".
  std::string name;
  ValueType type = ValueType::String;
  std::string text;            // String, ExpandString
  std::uint32_t dword = 0;     // DWord
  // Kept so that Serialise writes the same "hex(N):" prefix back; only Other values use it.
  int hex_type = -1;           // Other: the number in "hex(N):", -1 for plain "hex:"
  std::string bytes;           // Other: the raw data
};

// One "[ROOT\path]" block of the file. A key that exists only because keys below it are stored has
// no Section.
struct Section {
  std::string path;  // without the root name, "" for the root key itself
  std::vector<Value> values;
};

// Sections in file order; Serialise writes them in this order, and lookups take the first one that
// matches.
struct Store {
  std::vector<Section> sections;
};

// Adds quotes without escaping anything; used only to build error messages.
std::string Quote(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Splits on "\": "Software\X" gives {"Software", "X"}, "A\\B" gives an empty middle segment, and
// an empty path gives no segments, so the root key has depth 0.
std::vector<std::string_view> Segments(std::string_view path) {
  std::vector<std::string_view> out;
  if (path.empty()) return out;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = path.find('\\', start);
    out.push_back(path.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

// Compares the whole strings, so both paths must already be normalised for the result to mean the
// same key.
bool SamePath(std::string_view a, std::string_view b) { return text::EqualsIgnoreCase(a, b); }

// True when `path` lies below `key` (not equal to it).
bool IsBelow(std::string_view path, std::string_view key) {
  auto p = Segments(path);
  auto k = Segments(key);
  if (p.size() <= k.size()) return false;
  for (std::size_t i = 0; i < k.size(); ++i)
    if (!text::EqualsIgnoreCase(p[i], k[i])) return false;
  return true;
}

// Checks and normalises a key path: no leading or trailing "\", no empty names.
std::optional<std::string> NormalisePath(std::string_view path) {
  if (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  for (std::string_view segment : Segments(path)) {
    if (segment.empty()) return std::nullopt;
    for (char c : segment)
      if (c == '\0' || c == '\r' || c == '\n') return std::nullopt;
  }
  return std::string(path);
}

// The error quotes the path as the caller gave it, not the normalised form.
std::string NormaliseOrThrow(std::string_view path) {
  auto p = NormalisePath(path);
  if (!p) throw RegistryError("Neplatný název klíče registru " + Quote(path) + ".");
  return *p;
}

// Linear search that ignores letter case; nullptr when the key has no section of its own.
Section* FindSection(Store& store, std::string_view path) {
  for (Section& s : store.sections)
    if (SamePath(s.path, path)) return &s;
  return nullptr;
}

// Follows the rule that a key with no section still exists when any stored section lies below it.
bool HasKey(const Store& store, std::string_view path) {
  if (path.empty()) return true;  // the root key always exists
  for (const Section& s : store.sections)
    if (SamePath(s.path, path) || IsBelow(s.path, path)) return true;
  return false;
}

// Ignores letter case. The empty name matches only the default value.
Value* FindValue(Section& section, std::string_view name) {
  for (Value& v : section.values)
    if (text::EqualsIgnoreCase(v.name, name)) return &v;
  return nullptr;
}

// A new section is appended at the end. push_back can move the existing sections, so pointers into
// store.sections must not be kept across a call that may add one.
Section& SectionFor(Store& store, std::string_view path) {
  if (Section* s = FindSection(store, path)) return *s;
  store.sections.push_back(Section{std::string(path), {}});
  return store.sections.back();
}

// ---- reading the file ---------------------------------------------------------------

class ParseError {
 public:
  // Not an Error. Load catches it and turns it into a RegistryError naming the file; line counts
  // from 1.
  ParseError(std::size_t line, std::string reason) : line(line), reason(std::move(reason)) {}
  std::size_t line;
  std::string reason;
};

// The file's text as UTF-8: UTF-16LE with its mark (as the Windows tool writes it) is
// converted, a UTF-8 mark dropped.
std::string DecodeFile(const std::string& raw) {
  if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFF &&
      static_cast<unsigned char>(raw[1]) == 0xFE) {
    std::u16string u;
    u.reserve(raw.size() / 2);
    for (std::size_t i = 2; i + 1 < raw.size(); i += 2)
      u.push_back(static_cast<char16_t>(static_cast<unsigned char>(raw[i]) |
                                        (static_cast<unsigned char>(raw[i + 1]) << 8)));
    return text::Utf16ToUtf8(u);
  }
  // compare on a string shorter than three bytes compares fewer characters and does not match, so
  // short files pass through unchanged.
  if (raw.compare(0, 3, "\xEF\xBB\xBF") == 0) return raw.substr(3);
  return raw;
}

// An empty string counts as blank.
bool Blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t'; });
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// Reads a quoted text at the start of `s` ("\\" and "\"" are its escapes) and moves `s`
// past it.
std::string ReadQuoted(std::string_view& s, std::size_t line) {
  std::string out;
  std::size_t i = 1;  // s[0] is the opening quote
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      s.remove_prefix(i + 1);
      return out;
    }
    if (c == '\\') {
      if (i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
        out.push_back(s[++i]);
        continue;
      }
      throw ParseError(line, "znak \\ bez \\ nebo \" za ním (zpětné lomítko se píše \\\\)");
    }
    out.push_back(c);
  }
  throw ParseError(line, "neukončený text");
}

// Returns -1 for anything that is not a hex digit; callers use that as the failure test.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Pairs of bytes become code units, and an odd last byte is ignored. Only one trailing NUL is
// removed, so "a\0\0" keeps one NUL.
std::string Utf16LeToUtf8(const std::string& bytes) {
  std::u16string u;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char16_t c = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                       (static_cast<unsigned char>(bytes[i + 1]) << 8));
    u.push_back(c);
  }
  // One terminating NUL ends the text; a NUL inside it belongs to the value.
  if (!u.empty() && u.back() == 0) u.pop_back();
  return text::Utf16ToUtf8(u);
}

// Appends a two-byte NUL terminator, which Utf16LeToUtf8 strips on reading, so a text written this
// way reads back unchanged.
std::string Utf8ToUtf16Le(std::string_view s) {
  std::string out;
  for (char16_t c : text::Utf8ToUtf16(s)) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  out.append(2, '\0');
  return out;
}

// data is the text after "=", trimmed on the left and with any continuation lines already joined.
// The prefix chooses the kind: a quote, "dword:" or "hex"; anything else is an error.
Value ParseData(std::string name, std::string_view data, std::size_t line) {
  Value v;
  v.name = std::move(name);
  if (!data.empty() && data.front() == '"') {
    v.type = ValueType::String;
    v.text = ReadQuoted(data, line);
    // The line was trimmed on the right already, so this rejects real text after the closing
    // quote.
    if (!Blank(data)) throw ParseError(line, "text za koncem hodnoty");
    return v;
  }
  if (data.substr(0, 6) == "dword:") {
    std::string_view digits = TrimRight(data.substr(6));
    // At most eight digits, so n cannot overflow 32 bits: "0000002a" gives 42. Any character that
    // is not a hex digit fails below.
    if (digits.empty() || digits.size() > 8) throw ParseError(line, "neplatné dvojslovo");
    std::uint32_t n = 0;
    for (char c : digits) {
      int d = HexDigit(c);
      if (d < 0) throw ParseError(line, "neplatné dvojslovo");
      n = n * 16 + static_cast<std::uint32_t>(d);
    }
    v.type = ValueType::DWord;
    v.dword = n;
    return v;
  }
  if (data.substr(0, 3) == "hex") {
    data.remove_prefix(3);
    int hex_type = -1;
    if (!data.empty() && data.front() == '(') {
      std::size_t close = data.find(')');
      // close == 1 is an empty "()". close > 9 would allow more than eight digits, which int may
      // not hold. "hex(2):" gives hex_type 2.
      if (close == std::string_view::npos || close == 1 || close > 9)
        throw ParseError(line, "neplatný typ hodnoty");
      hex_type = 0;
      for (char c : data.substr(1, close - 1)) {
        int d = HexDigit(c);
        if (d < 0) throw ParseError(line, "neplatný typ hodnoty");
        hex_type = hex_type * 16 + d;
      }
      data.remove_prefix(close + 1);
    }
    if (data.empty() || data.front() != ':') throw ParseError(line, "neplatná hodnota");
    data.remove_prefix(1);
    std::string bytes;
    std::size_t pos = 0;
    // "hex:" with nothing after it is a valid empty value.
    bool more = !TrimLeft(data).empty();
    // pos is an offset into data. Each round reads two digits, skips blanks and needs either a
    // comma or the end. "01, 02" gives {1, 2}. After a trailing comma, as in "01,", the next round
    // finds too little text and fails.
    while (more) {
      std::string_view rest = TrimLeft(data.substr(pos));
      pos = data.size() - rest.size();
      if (rest.size() < 2 || HexDigit(rest[0]) < 0 || HexDigit(rest[1]) < 0)
        throw ParseError(line, "neplatný bajt v šestnáctkové hodnotě");
      bytes.push_back(static_cast<char>(HexDigit(rest[0]) * 16 + HexDigit(rest[1])));
      pos += 2;
      rest = TrimLeft(data.substr(pos));
      pos = data.size() - rest.size();
      more = !rest.empty();
      if (more && rest.front() != ',')
        throw ParseError(line, "neplatný bajt v šestnáctkové hodnotě");
      ++pos;  // after a comma another byte must follow
    }
    // Text in hex(1) or hex(2) becomes String or ExpandString, so a string that Serialise had to
    // write as hex(1) reads back as a String.
    if (hex_type == 1 || hex_type == 2) {
      v.type = hex_type == 1 ? ValueType::String : ValueType::ExpandString;
      v.text = Utf16LeToUtf8(bytes);
    } else if (hex_type == 4 && bytes.size() == 4) {
      v.type = ValueType::DWord;
      v.dword = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[0])) |
                static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[1])) << 8 |
                static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2])) << 16 |
                static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[3])) << 24;
    } else {
      v.type = ValueType::Other;
      v.hex_type = hex_type;
      v.bytes = std::move(bytes);
    }
    return v;
  }
  // In .reg text "=-" is an instruction to delete a value, which has no meaning in a stored file.
  if (data == "-") throw ParseError(line, "pokyn k odstranění hodnoty nepatří do úložiště");
  throw ParseError(line, "neplatná hodnota");
}

// Walks the lines in order. Header lines choose the current section and value lines fill it; every
// error carries its line number.
Store Parse(const std::string& raw, Root root) {
  std::string content = DecodeFile(raw);
  std::vector<std::string_view> lines;
  {
    std::string_view all = content;
    std::size_t start = 0;
    // "<=" keeps the empty text after a final newline as one more line; it is blank and skipped. A
    // CR before each LF is removed.
    while (start <= all.size()) {
      std::size_t end = all.find('\n', start);
      std::string_view l = all.substr(start, end == std::string_view::npos ? end : end - start);
      if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
      lines.push_back(l);
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
  }
  Store store;
  std::size_t i = 0;
  while (i < lines.size() && Blank(lines[i])) ++i;
  // An empty or whitespace-only file needs no header.
  if (i == lines.size()) return store;  // an empty file is an empty store
  std::string_view header = TrimRight(lines[i]);
  // Only the right side is trimmed, so a header with leading blanks is rejected.
  if (header != kHeader && header != kOldHeader)
    throw ParseError(i + 1, "chybí záhlaví \"" + std::string(kHeader) + "\"");
  ++i;

  const std::string root_name = RootName(root);
  Section* current = nullptr;
  for (; i < lines.size(); ++i) {
    const std::size_t line_no = i + 1;
    std::string_view line = TrimRight(lines[i]);
    // A line of the text holds no NUL and no lone CR: such bytes are damage, not a
    // value to keep (line breaks inside a value are written as hex(1)).
    if (line.find_first_of(std::string_view("\0\r", 2)) != std::string_view::npos)
      throw ParseError(line_no, "řídicí znak uprostřed řádku");
    if (Blank(line) || line.front() == ';') continue;
    if (line.front() == '[') {
      if (line.back() != ']') throw ParseError(line_no, "neukončený název klíče");
      std::string_view name = line.substr(1, line.size() - 2);
      if (!name.empty() && name.front() == '-')
        throw ParseError(line_no, "pokyn k odstranění klíče nepatří do úložiště");
      // The first segment must be the root's name ignoring ASCII case. "[HKEY_CURRENT_USERX]"
      // fails because its whole name is the first segment.
      std::string_view first = name.substr(0, name.find('\\'));
      if (!text::EqualsIgnoreAsciiCase(first, root_name))
        throw ParseError(line_no, "klíč nepatří do větve " + root_name);
      std::string_view rest = name.substr(first.size());
      auto path = NormalisePath(rest);
      // rest is empty (the root key itself) or begins with "\". A lone "\" is rejected.
      // "[HKEY_CURRENT_USER\Software\X]" gives the path "Software\X".
      if (!path || (!rest.empty() && rest.size() < 2))
        throw ParseError(line_no, "neplatný název klíče");
      // Repeated headers for one key, in any letter case, go into the same section.
      current = &SectionFor(store, *path);
      continue;
    }
    // A line that starts with any other character, leading blanks included, ends at the "nečekaný
    // text" error below.
    if (line.front() == '"' || line.front() == '@') {
      if (current == nullptr) throw ParseError(line_no, "hodnota mimo klíč");
      std::string name;
      std::string_view rest = line;
      if (rest.front() == '@') {
        rest.remove_prefix(1);
      } else {
        name = ReadQuoted(rest, line_no);
      }
      rest = TrimLeft(rest);
      if (rest.empty() || rest.front() != '=') throw ParseError(line_no, "chybí \"=\"");
      std::string data(TrimLeft(rest.substr(1)));
      // Long hexadecimal values continue on the next lines after a closing "\".
      while (!data.empty() && data.back() == '\\' && data.compare(0, 3, "hex") == 0) {
        data.pop_back();
        if (++i >= lines.size() || Blank(lines[i]))
          throw ParseError(line_no, "neukončená hodnota");
        data += TrimLeft(TrimRight(lines[i]));
      }
      Value v = ParseData(std::move(name), data, line_no);
      // The replaced value keeps its place in the section and takes the later name spelling, so
      // names stay unique ignoring case.
      if (Value* old = FindValue(*current, v.name)) {
        *old = std::move(v);  // the last of repeated values wins, as on import
      } else {
        current->values.push_back(std::move(v));
      }
      continue;
    }
    throw ParseError(line_no, "nečekaný text");
  }
  return store;
}

// ---- writing the file ---------------------------------------------------------------

std::string Escape(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('"');
  for (char c : s) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// Writes lowercase bytes separated by commas. Once the column passes 76 after a comma, it ends the
// line with "\" and indents the next line by two spaces; Parse joins these lines back together.
void AppendHex(std::string& out, std::string_view prefix, const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  out += prefix;
  std::size_t column = prefix.size();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
    column += 2;
    if (i + 1 < bytes.size()) {
      out.push_back(',');
      ++column;
      if (column > 76) {
        out += "\\\n  ";
        column = 2;
      }
    }
  }
}

// Parse rejects NUL and CR inside a line and splits lines at LF, so strings that hold any of these
// are stored as hex(1).
bool NeedsHex(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// Writes the current header, UTF-8 without a mark, and a blank line after each section. The root's
// own section is written as "[ROOT]".
std::string Serialise(const Store& store, Root root) {
  std::string out(kHeader);
  out += "\n\n";
  for (const Section& s : store.sections) {
    out += '[';
    out += RootName(root);
    if (!s.path.empty()) {
      out += '\\';
      out += s.path;
    }
    out += "]\n";
    for (const Value& v : s.values) {
      std::string line = v.name.empty() ? "@=" : Escape(v.name) + "=";
      switch (v.type) {
        case ValueType::String:
          if (NeedsHex(v.text)) AppendHex(line, "hex(1):", Utf8ToUtf16Le(v.text));
          else line += Escape(v.text);
          break;
        case ValueType::ExpandString:
          // Always written as hex, because a quoted text reads back as String and would lose the
          // type.
          AppendHex(line, "hex(2):", Utf8ToUtf16Le(v.text));
          break;
        case ValueType::DWord: {
          char buf[16];
          // Eight lowercase digits, within ParseData's limit: 42 becomes dword:0000002a.
          std::snprintf(buf, sizeof buf, "dword:%08x", v.dword);
          line += buf;
          break;
        }
        case ValueType::Other: {
          std::string prefix = "hex:";
          if (v.hex_type >= 0) {
            char buf[24];
            // N is printed in hex because ParseData reads "hex(N)" as hex.
            std::snprintf(buf, sizeof buf, "hex(%x):", v.hex_type);
            prefix = buf;
          }
          AppendHex(line, prefix, v.bytes);
          break;
        }
      }
      out += line;
      out += '\n';
    }
    out += '\n';
  }
  return out;
}

// ---- files and locking ----------------------------------------------------------------

std::string SystemMessage(int err) { return text::SystemErrorText(err); }

// The file's bytes; nothing when it does not exist.
std::optional<std::string> ReadFile(const fs::path& file) {
  // A missing file, or a missing directory on the way to it, means an empty store. Any other
  // failure to open raises an error.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    throw RegistryError("Nelze číst soubor registru " + Quote(file.string()) + ": " +
                        SystemMessage(errno) + ".");
  }
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      // A read interrupted by a signal is retried.
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      throw RegistryError("Nelze číst soubor registru " + Quote(file.string()) + ": " +
                          SystemMessage(err) + ".");
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
}

// Adds the file name and line number to the parse failure, so a damaged file is reported and never
// rewritten.
Store Load(Root root, const fs::path& file) {
  auto raw = ReadFile(file);
  if (!raw) return Store{};
  try {
    return Parse(*raw, root);
  } catch (const ParseError& e) {
    throw RegistryError("Chybný soubor registru " + Quote(file.string()) + ", řádek " +
                        std::to_string(e.line) + ": " + e.reason + ".");
  }
}

// Reads without the lock. Replace's rename means readers see either the old file or the new one.
Store Load(Root root) { return Load(root, StoreFile(root)); }

// Locks a separate "<store>.lock" file. Replace puts a new file in place of the store with rename,
// so a lock held on the store file itself would stay on the replaced file. The lock file is never
// removed, and the constructor blocks until the lock is granted.
class FileLock {
 public:
  explicit FileLock(const fs::path& file) {
    fs::path lock = file;
    lock += ".lock";
    fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0)
      throw RegistryError("Nelze zapisovat do registru (" + Quote(lock.string()) + "): " +
                          SystemMessage(errno) + ".");
    // A wait interrupted by a signal is retried.
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        int err = errno;
        ::close(fd_);
        throw RegistryError("Nelze zamknout soubor registru " + Quote(lock.string()) + ": " +
                            SystemMessage(err) + ".");
      }
    }
  }
  ~FileLock() { ::close(fd_); }  // closing releases the lock
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_;
};

// Loops because write may store only part of the buffer.
void WriteAll(int fd, const std::string& data, const fs::path& file) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw RegistryError("Nelze zapsat soubor registru " + Quote(file.string()) + ": " +
                          SystemMessage(errno) + ".");
    }
    done += static_cast<std::size_t>(n);
  }
}

// Writes the store to a temporary file beside the target and renames it over the
// target, so readers see either the old file or the new one, never a part.
void Replace(const fs::path& file, const std::string& data, mode_t default_mode) {
  // mkostemp replaces the XXXXXX. The temporary file sits in the same directory, so rename stays
  // within one file system.
  std::string tmp = file.string() + ".XXXXXX";
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0)
    throw RegistryError("Nelze zapsat soubor registru " + Quote(file.string()) + ": " +
                        SystemMessage(errno) + ".");
  try {
    struct stat st {};
    // An existing file keeps its permission bits; a new one gets default_mode.
    mode_t mode = ::stat(file.c_str(), &st) == 0 ? (st.st_mode & 07777) : default_mode;
    ::fchmod(fd, mode);
    WriteAll(fd, data, file);
    // The data must be on disk before the rename makes it the store.
    if (::fsync(fd) != 0)
      throw RegistryError("Nelze zapsat soubor registru " + Quote(file.string()) + ": " +
                          SystemMessage(errno) + ".");
    ::close(fd);
    // Marks the descriptor as closed so the handler below does not close it again.
    fd = -1;
    if (::rename(tmp.c_str(), file.c_str()) != 0)
      throw RegistryError("Nelze zapsat soubor registru " + Quote(file.string()) + ": " +
                          SystemMessage(errno) + ".");
  } catch (...) {
    // On any failure the temporary file is removed and the error passed on; the old store stays in
    // place.
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
    throw;
  }
  // Syncing the directory makes the rename itself durable. Failure to open the directory is
  // ignored, since the file is already replaced.
  int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

// Runs `change` on the current store under the store's lock and writes the result when
// `change` reports a change.
void Modify(Root root, const std::function<bool(Store&)>& change) {
  fs::path file = StoreFile(root);
  std::error_code ec;
  // The lock file lives in this directory, so it must exist before locking.
  fs::create_directories(file.parent_path(), ec);
  if (ec)
    throw RegistryError("Nelze vytvořit adresář registru " +
                        Quote(file.parent_path().string()) + ": " + ec.message() + ".");
  // The lock is taken before Load, so the read, the change and the write form one step across
  // processes.
  FileLock lock(file);
  Store store = Load(root, file);
  // When nothing changed, the file is not touched at all.
  if (!change(store)) return;
  // Mode used only when the file is new: 0600 for the user's file, 0644 for the machine file.
  Replace(file, Serialise(store, root), root == Root::CurrentUser ? 0600 : 0644);
}

// HOME comes first; the password database is the fallback when HOME is empty or unset.
fs::path HomeDirectory() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr)
    return pw->pw_dir;
  throw RegistryError("Nelze zjistit domovský adresář uživatele pro soubor registru.");
}

// These characters cannot be written into a quoted name (see Escape), nor as hex.
void CheckValueName(std::string_view name) {
  for (char c : name)
    if (c == '\0' || c == '\r' || c == '\n')
      throw RegistryError("Neplatný název hodnoty registru " + Quote(name) + ".");
}

// Returns the error so that callers throw it.
RegistryError WrongType(std::string_view name, std::string_view path) {
  return RegistryError("Neplatný typ dat hodnoty registru " + Quote(name) + " v klíči " +
                       Quote(path) + ".");
}

}  // namespace

// ---- public -------------------------------------------------------------------------

const char* RootName(Root root) {
  // Any root other than CurrentUser is LocalMachine.
  return root == Root::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

// EVIDOR_REGISTRY_DIR overrides both roots. Otherwise the machine file is fixed and the user file
// follows XDG_CONFIG_HOME.
fs::path StoreFile(Root root) {
  const char* dir = std::getenv("EVIDOR_REGISTRY_DIR");
  if (dir != nullptr && *dir != '\0')
    return fs::path(dir) / (root == Root::CurrentUser ? "user.reg" : "machine.reg");
  if (root == Root::LocalMachine) return "/etc/evidor/machine.reg";
  fs::path config;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // Only an absolute XDG_CONFIG_HOME is used.
  if (xdg != nullptr && *xdg == '/') {
    config = xdg;  // relative values are to be ignored
  } else {
    config = HomeDirectory() / ".config";
  }
  return config / "evidor" / "user.reg";
}

// An invalid path gives false, not an error.
bool KeyExists(Root root, std::string_view path) {
  auto p = NormalisePath(path);
  return p && HasKey(Load(root), *p);
}

// Removes the key's section and every section below it. A key that exists only through keys below
// it is deleted by removing those sections.
bool DeleteKey(Root root, std::string_view path) {
  std::string p = NormaliseOrThrow(path);
  if (p.empty()) throw RegistryError("Kořenový klíč registru nelze odstranit.");
  bool existed = false;
  Modify(root, [&](Store& store) {
    auto& s = store.sections;
    auto end = std::remove_if(s.begin(), s.end(), [&](const Section& section) {
      return SamePath(section.path, p) || IsBelow(section.path, p);
    });
    // When no section matched, the callback reports no change, so nothing is written.
    existed = end != s.end();
    s.erase(end, s.end());
    return existed;
  });
  return existed;
}

// Existence is checked only here. The Key keeps just the root and the path, and later calls reload
// the file.
std::optional<Key> Key::Open(Root root, std::string_view path) {
  auto p = NormalisePath(path);
  if (!p || !HasKey(Load(root), *p)) return std::nullopt;
  return Key(root, *p, false);
}

std::optional<Key> Key::OpenReadOnly(Root root, std::string_view path) {
  auto key = Open(root, path);
  if (key) key->read_only_ = true;
  return key;
}

// The first check runs without the lock so that an existing key costs no write. Modify checks
// again under the lock, since another process may create the key in between. Only the key's own
// section is added; the keys above it exist by the HasKey rule.
Key Key::Create(Root root, std::string_view path) {
  std::string p = NormaliseOrThrow(path);
  if (!HasKey(Load(root), p)) {
    Modify(root, [&](Store& store) {
      if (HasKey(store, p)) return false;
      SectionFor(store, p);
      return true;
    });
  }
  return Key(root, p, false);
}

void Key::CheckWritable() const {
  if (read_only_)
    throw RegistryError("Klíč registru " + Quote(path_) + " je otevřen jen pro čtení.");
}

// A key that exists only through keys below it has no section and gives an empty list.
std::vector<std::string> Key::ValueNames() const {
  std::vector<std::string> names;
  Store store = Load(root_);
  if (const Section* s = FindSection(store, path_))
    for (const Value& v : s->values) names.push_back(v.name);
  return names;
}

// The segment at index depth of each section below is a direct sub-key name. Names are kept in
// order of first appearance, ignoring case, in the first spelling. For path_ "A" and sections
// "A\B\C", "a\b", "A\D" the result is {"B", "D"}.
std::vector<std::string> Key::SubKeyNames() const {
  std::vector<std::string> names;
  Store store = Load(root_);
  std::size_t depth = Segments(path_).size();
  for (const Section& s : store.sections) {
    if (!IsBelow(s.path, path_)) continue;
    std::string name(Segments(s.path)[depth]);
    bool known = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
      return text::EqualsIgnoreCase(n, name);
    });
    if (!known) names.push_back(std::move(name));
  }
  return names;
}

std::optional<ValueType> Key::TypeOf(std::string_view name) const {
  Store store = Load(root_);
  Section* s = FindSection(store, path_);
  if (s == nullptr) return std::nullopt;
  Value* v = FindValue(*s, name);
  if (v == nullptr) return std::nullopt;
  return v->type;
}

bool Key::ValueExists(std::string_view name) const { return TypeOf(name).has_value(); }

// Returns the stored text as it is, ExpandString included; nothing is expanded.
std::optional<std::string> Key::ReadString(std::string_view name) const {
  Store store = Load(root_);
  Section* s = FindSection(store, path_);
  if (s == nullptr) return std::nullopt;
  Value* v = FindValue(*s, name);
  if (v == nullptr) return std::nullopt;
  if (v->type != ValueType::String && v->type != ValueType::ExpandString)
    throw WrongType(name, path_);
  return v->text;
}

std::optional<std::uint32_t> Key::ReadDword(std::string_view name) const {
  Store store = Load(root_);
  Section* s = FindSection(store, path_);
  if (s == nullptr) return std::nullopt;
  Value* v = FindValue(*s, name);
  if (v == nullptr) return std::nullopt;
  if (v->type != ValueType::DWord) throw WrongType(name, path_);
  return v->dword;
}

// Reinterprets the 32 bits: 0xFFFFFFFF gives -1.
std::optional<std::int32_t> Key::ReadInteger(std::string_view name) const {
  auto d = ReadDword(name);
  if (!d) return std::nullopt;
  return static_cast<std::int32_t>(*d);
}

// SectionFor recreates the key when it was deleted since it was opened.
void Key::WriteString(std::string_view name, std::string_view value) {
  CheckWritable();
  CheckValueName(name);
  Modify(root_, [&](Store& store) {
    Section& s = SectionFor(store, path_);
    Value* v = FindValue(s, name);
    // An equal String value causes no write. An ExpandString with the same text is rewritten as a
    // String.
    if (v != nullptr && v->type == ValueType::String && v->text == value) return false;
    if (v == nullptr) {
      s.values.push_back(Value{});
      v = &s.values.back();
      // Only a new value takes the caller's spelling; a value found ignoring case keeps its stored
      // name.
      v->name = std::string(name);
    }
    v->type = ValueType::String;
    v->text = std::string(value);
    v->bytes.clear();
    return true;
  });
}

// Works like WriteString; an equal DWord value causes no write.
void Key::WriteDword(std::string_view name, std::uint32_t value) {
  CheckWritable();
  CheckValueName(name);
  Modify(root_, [&](Store& store) {
    Section& s = SectionFor(store, path_);
    Value* v = FindValue(s, name);
    if (v != nullptr && v->type == ValueType::DWord && v->dword == value) return false;
    if (v == nullptr) {
      s.values.push_back(Value{});
      v = &s.values.back();
      v->name = std::string(name);
    }
    v->type = ValueType::DWord;
    v->dword = value;
    v->text.clear();
    v->bytes.clear();
    return true;
  });
}

// The bits are kept: -1 is stored as dword:ffffffff.
void Key::WriteInteger(std::string_view name, std::int32_t value) {
  WriteDword(name, static_cast<std::uint32_t>(value));
}

// A missing key or value returns false without writing. Parse and the writers keep value names
// unique ignoring case, so erasing the first match removes the value.
bool Key::DeleteValue(std::string_view name) {
  CheckWritable();
  bool existed = false;
  Modify(root_, [&](Store& store) {
    Section* s = FindSection(store, path_);
    if (s == nullptr) return false;
    auto it = std::find_if(s->values.begin(), s->values.end(), [&](const Value& v) {
      return text::EqualsIgnoreCase(v.name, name);
    });
    if (it == s->values.end()) return false;
    s->values.erase(it);
    existed = true;
    return true;
  });
  return existed;
}

}  // namespace evidor::registry

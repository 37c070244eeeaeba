/*
 * Parses JSON text into a Value tree and writes strings as JSON literals. Parser walks a
 * string_view with one cursor, pos_, recursing through ParseValue and filling Value's private
 * fields directly as its friend; any malformed input throws Error naming the 1-based byte
 * position. The Value readers never throw: a wrong type yields the caller's fallback, and an
 * absent member or a non-array yields a shared static empty value. Both the string parser and
 * Quote check UTF-8 through Utf8Length, so parsed strings hold only well-formed sequences and
 * Quote writes no broken ones.
 */
#include "platform/desk/json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/error.h"

namespace evidor::desk::json {

namespace {

// A function-local static, so operator[] can return a reference to a null Value that outlives
// every call.
const Value& NullValue() {
  static const Value null;
  return null;
}

// Encodes a code point as one to four UTF-8 bytes; for example 0xE9 gives C3 A9. Callers pass at
// most 0x10FFFF, and surrogates have already become U+FFFD.
void AppendUtf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Length of the valid UTF-8 sequence at s[i], 0 when invalid.
std::size_t Utf8Length(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  // The lead byte decides the length: 0xxxxxxx gives 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; a
  // continuation byte or anything else gives 0.
  std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  unsigned cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // Rejects overlong forms, values above U+10FFFF and surrogates. For example, C0 80 decodes to 0
  // in two bytes and fails, while E2 82 AC decodes to 0x20AC and returns 3.
  if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) ||
      cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    return 0;
  }
  return n;
}

}  // namespace

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  // Anything but whitespace after the single top-level value is an error.
  Value ParseAll() {
    Value v = ParseValue(0);
    SkipSpace();
    if (pos_ != s_.size()) Fail();
    return v;
  }

 private:
  [[noreturn]] void Fail() const {
    throw Error("Chybná data JSON na pozici " + std::to_string(pos_ + 1));
  }
  void SkipSpace() {
    while (pos_ < s_.size() &&
           (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) {
      ++pos_;
    }
  }
  bool Literal(std::string_view word) {
    if (s_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }
  Value ParseValue(int depth) {
    // The nesting cap bounds the recursion, so deeply nested input fails instead of exhausting the
    // stack.
    if (depth > 64) Fail();
    SkipSpace();
    if (pos_ >= s_.size()) Fail();
    Value v;
    char c = s_[pos_];
    if (c == '{') {
      v.type_ = Value::Type::Object;
      ++pos_;
      SkipSpace();
      if (pos_ < s_.size() && s_[pos_] == '}') {
        ++pos_;
        return v;
      }
      while (true) {
        SkipSpace();
        if (pos_ >= s_.size() || s_[pos_] != '"') Fail();
        std::string key = ParseString();
        SkipSpace();
        if (pos_ >= s_.size() || s_[pos_] != ':') Fail();
        ++pos_;
        // A repeated key overwrites the earlier value, so the last one wins.
        v.members_[key] = ParseValue(depth + 1);
        SkipSpace();
        if (pos_ < s_.size() && s_[pos_] == ',') {
          ++pos_;
          continue;
        }
        if (pos_ < s_.size() && s_[pos_] == '}') {
          ++pos_;
          return v;
        }
        Fail();
      }
    }
    if (c == '[') {
      v.type_ = Value::Type::Array;
      ++pos_;
      SkipSpace();
      if (pos_ < s_.size() && s_[pos_] == ']') {
        ++pos_;
        return v;
      }
      while (true) {
        v.items_.push_back(ParseValue(depth + 1));
        SkipSpace();
        if (pos_ < s_.size() && s_[pos_] == ',') {
          ++pos_;
          continue;
        }
        if (pos_ < s_.size() && s_[pos_] == ']') {
          ++pos_;
          return v;
        }
        Fail();
      }
    }
    if (c == '"') {
      v.type_ = Value::Type::String;
      v.string_ = ParseString();
      return v;
    }
    // The literals are tried whatever c is; Literal advances only on a full match.
    if (Literal("true")) {
      v.type_ = Value::Type::Bool;
      v.bool_ = true;
      return v;
    }
    if (Literal("false")) {
      v.type_ = Value::Type::Bool;
      return v;
    }
    if (Literal("null")) return v;
    if (c == '-' || (c >= '0' && c <= '9')) {
      std::size_t start = pos_;
      // Takes a broad run of number characters, then requires strtod to consume all of it. "1e"
      // stops strtod after "1" and fails, as does "1-2"; an infinite result such as "1e999" fails
      // too.
      while (pos_ < s_.size() && std::string_view("+-.eE0123456789").find(s_[pos_]) !=
                                     std::string_view::npos) {
        ++pos_;
      }
      std::string number(s_.substr(start, pos_ - start));
      char* end = nullptr;
      v.number_ = std::strtod(number.c_str(), &end);
      if (end != number.c_str() + number.size() || !std::isfinite(v.number_)) Fail();
      v.type_ = Value::Type::Number;
      return v;
    }
    Fail();
  }
  unsigned Hex4() {
    if (pos_ + 4 > s_.size()) Fail();
    unsigned v = 0;
    for (int k = 0; k < 4; ++k) {
      char c = s_[pos_++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
      else Fail();
    }
    return v;
  }
  std::string ParseString() {
    // The caller has already checked the opening quote.
    ++pos_;  // opening quote
    std::string out;
    while (true) {
      if (pos_ >= s_.size()) Fail();
      char c = s_[pos_];
      if (c == '"') {
        ++pos_;
        return out;
      }
      // Raw control bytes must be escaped inside a JSON string.
      if (static_cast<unsigned char>(c) < 0x20) Fail();
      if (c != '\\') {
        // Unescaped bytes are copied as whole validated UTF-8 sequences; an invalid byte fails.
        std::size_t n = Utf8Length(s_, pos_);
        if (n == 0) Fail();
        out.append(s_.substr(pos_, n));
        pos_ += n;
        continue;
      }
      ++pos_;
      if (pos_ >= s_.size()) Fail();
      char e = s_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned cp = Hex4();
          if (cp >= 0xD800 && cp <= 0xDBFF && s_.substr(pos_, 2) == "\\u") {
            std::size_t save = pos_;
            pos_ += 2;
            unsigned low = Hex4();
            if (low >= 0xDC00 && low <= 0xDFFF) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            } else {
              // Rewinds so the second escape is decoded on its own in the next loop pass, after
              // U+FFFD for the unpaired high surrogate.
              pos_ = save;
              cp = 0xFFFD;
            }
          } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;  // a lone surrogate
          }
          AppendUtf8(out, cp);
          break;
        }
        default: Fail();
      }
    }
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

bool Value::Bool(bool fallback) const { return type_ == Type::Bool ? bool_ : fallback; }

double Value::Number(double fallback) const {
  return type_ == Type::Number ? number_ : fallback;
}

long long Value::Int(long long fallback) const {
  // The range stays within the integers a double holds exactly (below 2^53). The cast truncates
  // toward zero, so 2.9 reads as 2 and -2.9 as -2.
  if (type_ != Type::Number || !(number_ > -9e15 && number_ < 9e15)) return fallback;
  return static_cast<long long>(number_);
}

std::string Value::String(const std::string& fallback) const {
  return type_ == Type::String ? string_ : fallback;
}

const std::vector<Value>& Value::Items() const {
  // A static empty vector, so a non-array still returns a valid reference.
  static const std::vector<Value> none;
  return type_ == Type::Array ? items_ : none;
}

// A non-object and an absent key both give the shared null value.
const Value& Value::operator[](const std::string& key) const {
  if (type_ != Type::Object) return NullValue();
  auto it = members_.find(key);
  return it == members_.end() ? NullValue() : it->second;
}

Value Value::Parse(std::string_view text) { return Parser(text).ParseAll(); }

std::string Quote(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // A quote or a backslash gets a backslash escape.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
      ++i;
    } else if (c < 0x80) {
      // "<" and ">" stay escaped so the text may stand inside a script element.
      if (c == '<') out += "\\u003c";
      else if (c == '>') out += "\\u003e";
      else out += static_cast<char>(c);
      ++i;
    } else {
      std::size_t n = Utf8Length(text, i);
      // Each byte that starts no valid sequence becomes one U+FFFD escape, and the scan moves on
      // by one byte.
      if (n == 0) {
        out += "\\ufffd";
        ++i;
      } else {
        // U+2028 and U+2029 end lines in older script parsers.
        std::string_view seq = text.substr(i, n);
        if (seq == "\xE2\x80\xA8") out += "\\u2028";
        else if (seq == "\xE2\x80\xA9") out += "\\u2029";
        else out.append(seq);
        i += n;
      }
    }
  }
  out += '"';
  return out;
}

}  // namespace evidor::desk::json

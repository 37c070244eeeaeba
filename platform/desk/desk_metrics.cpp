/*
 * Estimates the pixel sizes of window frames and text as the browser desk draws them. Text width
 * comes from per-character advances measured at 11 px: kAscii covers printable ASCII and kOthers
 * covers the listed accented letters and punctuation. LineWidth sums these advances after
 * NextCodePoint decodes the UTF-8, and Pixels scales the sum to the font's pixel size. TextExtent
 * measures one line. WrappedTextExtent splits text with SplitLines and wraps each part greedily at
 * blanks, measuring each line without its trailing blanks. A frame adds two borders across, and
 * two borders plus the caption down.
 */
#include "platform/desk/desk_metrics.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace evidor::desk::metrics {

namespace {

// Advance widths at 11 px, measured in the browser: printable ASCII from the blank on.
constexpr float kAscii[95] = {
    3.1422f, 3.9639f, 4.5494f, 8.2930f, 6.2950f, 9.4048f, 7.7183f, 2.7178f,
    3.8619f, 3.8619f, 4.9469f, 8.2930f, 3.1422f, 3.5719f, 3.1422f, 3.3355f,
    6.2950f, 6.2950f, 6.2950f, 6.2950f, 6.2950f, 6.2950f, 6.2950f, 6.2950f,
    6.2950f, 6.2950f, 3.3355f, 3.3355f, 8.2930f, 8.2930f, 8.2930f, 5.2530f,
    9.8991f, 6.7677f, 6.7891f, 6.9127f, 7.6217f, 6.2520f, 5.6934f, 7.6700f,
    7.4444f, 2.9166f, 2.9166f, 6.4883f, 5.5108f, 8.5402f, 7.4014f, 7.7881f,
    5.9673f, 7.7881f, 6.8750f, 6.2842f, 6.0425f, 7.2456f, 6.7677f, 9.7863f,
    6.7784f, 6.0425f, 6.7784f, 3.8619f, 3.3355f, 3.8619f, 8.2930f, 4.9469f,
    4.9469f, 6.0641f, 6.2842f, 5.4409f, 6.2842f, 6.0909f, 3.4805f, 6.2842f,
    6.2734f, 2.7500f, 2.7500f, 5.7311f, 2.7500f, 9.6412f, 6.2734f, 6.0533f,
    6.2842f, 6.2842f, 4.0659f, 5.1562f, 3.8780f, 6.2734f, 5.8545f, 8.0944f,
    5.8545f, 5.8545f, 5.1939f, 6.2950f, 3.3355f, 6.2950f, 8.2930f,
};

struct Wide {
  char32_t cp;
  float width;
};
constexpr Wide kOthers[] = {
    {0x00E1, 6.0641f},  // á
    {0x00E4, 6.0641f},  // ä
    {0x010D, 5.4409f},  // č
    {0x010F, 6.2842f},  // ď
    {0x00E9, 6.0909f},  // é
    {0x011B, 6.0909f},  // ě
    {0x00ED, 2.7500f},  // í
    {0x013A, 2.7500f},  // ĺ
    {0x013E, 3.7116f},  // ľ
    {0x0148, 6.2734f},  // ň
    {0x00F3, 6.0533f},  // ó
    {0x00F4, 6.0533f},  // ô
    {0x00F6, 6.0533f},  // ö
    {0x0155, 4.0659f},  // ŕ
    {0x0159, 4.0659f},  // ř
    {0x0161, 5.1562f},  // š
    {0x0165, 3.8780f},  // ť
    {0x00FA, 6.2734f},  // ú
    {0x016F, 6.2734f},  // ů
    {0x00FC, 6.2734f},  // ü
    {0x00FD, 5.8545f},  // ý
    {0x017E, 5.1939f},  // ž
    {0x00C1, 6.7677f},  // Á
    {0x00C4, 6.7677f},  // Ä
    {0x010C, 6.9127f},  // Č
    {0x010E, 7.6217f},  // Ď
    {0x00C9, 6.2520f},  // É
    {0x011A, 6.2520f},  // Ě
    {0x00CD, 2.9166f},  // Í
    {0x0139, 5.5108f},  // Ĺ
    {0x013D, 5.5108f},  // Ľ
    {0x0147, 7.4014f},  // Ň
    {0x00D3, 7.7881f},  // Ó
    {0x00D4, 7.7881f},  // Ô
    {0x00D6, 7.7881f},  // Ö
    {0x0154, 6.8750f},  // Ŕ
    {0x0158, 6.8750f},  // Ř
    {0x0160, 6.2842f},  // Š
    {0x0164, 6.0425f},  // Ť
    {0x00DA, 7.2456f},  // Ú
    {0x016E, 7.2456f},  // Ů
    {0x00DC, 7.2456f},  // Ü
    {0x00DD, 6.0425f},  // Ý
    {0x017D, 6.7784f},  // Ž
    {0x00A7, 4.9469f},  // §
    {0x00B0, 4.9469f},  // °
    {0x2013, 4.9469f},  // –
    {0x2014, 9.8991f},  // —
    {0x201E, 5.1241f},  // „
    {0x201C, 5.1241f},  // “
    {0x2026, 9.8991f},  // …
    {0x00D7, 8.2930f},  // ×
    {0x00F7, 8.2930f},  // ÷
    {0x20AC, 6.2950f},  // €
};

// The font size in pixels at which the tables were measured; Pixels divides by it to scale widths.
constexpr double kTableSize = 11.0;

// Decodes one code point of UTF-8 at s[i] and moves i past it (a bad byte counts alone).
char32_t NextCodePoint(const std::string& s, std::size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i++]);
  if (c < 0x80) return c;
  // Lead bytes 110xxxxx, 1110xxxx and 11110xxx announce 1, 2 or 3 continuation bytes. Any other
  // non-ASCII byte, such as a stray continuation byte, gives U+FFFD after one byte. A following
  // byte that is not 10xxxxxx gives U+FFFD and is left for the next call.
  int extra = (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 0;
  char32_t cp = extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
  if (extra == 0) return 0xFFFD;
  for (int k = 0; k < extra && i < s.size(); ++k) {
    unsigned char d = static_cast<unsigned char>(s[i]);
    if ((d & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (d & 0x3F);
    ++i;
  }
  return cp;
}

double Advance(char32_t cp) {
  // Printable ASCII indexes kAscii directly, so 'A' (65) reads entry 33. Listed characters are
  // found by a linear search. Other control characters have zero width, code points from U+2E80 on
  // get a full table size (11), and anything else gets the width of 'n'.
  if (cp >= 32 && cp < 127) return kAscii[cp - 32];
  for (const auto& w : kOthers) {
    if (w.cp == cp) return w.width;
  }
  if (cp < 32) return 0;
  return cp >= 0x2E80 ? kTableSize : kAscii['n' - 32];
}

// Width of a line at the table size; a tab goes to the next stop, every eight blanks
// (as the page draws it with tab-size 8).
double LineWidth(const std::string& line) {
  // A tab stop is eight blank widths. The epsilon keeps a width that sits on a stop, after
  // rounding, from being read as just below it, so a tab there moves a full stop on. With a stop
  // of 25.1376, a tab at width 10 goes to 25.1376, and a tab at 25.1376 goes to 50.2752.
  const double stop = 8 * kAscii[0];
  double width = 0;
  for (std::size_t i = 0; i < line.size();) {
    char32_t cp = NextCodePoint(line, i);
    if (cp == '\t') {
      width = (std::floor(width / stop + 1e-9) + 1) * stop;
      continue;
    }
    width += Advance(cp);
  }
  return width;
}

int Pixels(const Font& font, double table_width) {
  // Scales from 11 px to the font's pixel size and rounds up, so text is not cut off; the 1e-6
  // keeps an exact whole pixel from rounding up to the next. A size-9 font is 11.25 px, so a table
  // width of 22 gives 22.5 and then 23.
  return static_cast<int>(std::ceil(table_width * FontPixels(font) / kTableSize - 1e-6));
}


std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

}  // namespace

// A positive size is multiplied by 1.25; a size of zero or less gives 10 px.
double FontPixels(const Font& font) { return font.size > 0 ? font.size * 1.25 : 10.0; }

int LineHeight(const Font& font) {
  // Line height is 1.3 times the pixel size, rounded to the nearest pixel: 11.25 px gives 14.625,
  // so 15.
  return static_cast<int>(std::lround(FontPixels(font) * 1.3));
}

int BorderWidth(BorderStyle style) {
  switch (style) {
    case BorderStyle::Sizeable: return 4;
    case BorderStyle::Dialog:
    case BorderStyle::Single:
    case BorderStyle::ToolWindow: return 3;
    case BorderStyle::None: return 0;
  }
  return 0;
}

int CaptionHeight(BorderStyle style) {
  switch (style) {
    case BorderStyle::Sizeable:
    case BorderStyle::Dialog:
    case BorderStyle::Single: return 22;
    case BorderStyle::ToolWindow: return 18;
    case BorderStyle::None: return 0;
  }
  return 0;
}

Size FrameExtent(BorderStyle style) {
  int b = BorderWidth(style);
  // Sizeable gives 8 across and 8 + 22 = 30 down; None gives zero both ways.
  return Size{2 * b, 2 * b + CaptionHeight(style)};
}

Size TextExtent(const Font& font, const std::string& text) {
  return Size{Pixels(font, LineWidth(text)), LineHeight(font)};
}

Size WrappedTextExtent(const Font& font, const std::string& text, int max_width) {
  int widest = 0;
  int lines = 0;
  auto emit = [&](const std::string& line) {
    // Trailing blanks are dropped before measuring, so blanks left hanging at a break do not widen
    // the block.
    widest = std::max(widest, Pixels(font, LineWidth(TrimRight(line))));
    ++lines;
  };
  for (const std::string& paragraph : SplitLines(text)) {
    // Each chunk is a word with the blanks before it; blanks at a break hang and vanish.
    std::string line;
    bool emitted = false;
    std::size_t pos = 0;
    while (pos < paragraph.size()) {
      std::size_t word_start = paragraph.find_first_not_of(" \t", pos);
      if (word_start == std::string::npos) word_start = paragraph.size();
      std::size_t word_end = paragraph.find_first_of(" \t", word_start);
      if (word_end == std::string::npos) word_end = paragraph.size();
      // Each chunk runs from pos, through the blanks before a word, to the word's end; blanks at
      // the end of a paragraph form a last chunk with no word.
      std::string chunk = paragraph.substr(pos, word_end - pos);
      std::string candidate = line + chunk;
      bool has_text = line.find_first_not_of(" \t") != std::string::npos;
      // A line breaks only when it already holds text, so a single word wider than max_width stays
      // on a line of its own rather than leaving an empty line. The new line starts at the word
      // itself, dropping the blanks before it.
      if (has_text && Pixels(font, LineWidth(TrimRight(candidate))) > max_width) {
        emit(line);
        emitted = true;
        line = paragraph.substr(word_start, word_end - word_start);
      } else {
        line = candidate;
      }
      pos = word_end;
    }
    // An empty paragraph still counts as one line, because emitted stays false; after a break, an
    // empty remainder adds no line.
    if (!line.empty() || !emitted) emit(line);
  }
  // Height is the line count times LineHeight; widest is already in pixels.
  return Size{widest, lines * LineHeight(font)};
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string current;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(current);
      current.clear();
      // A CR followed directly by LF counts as one break, so "a\r\nb" gives two lines while
      // "a\n\rb" gives three.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      current += c;
    }
  }
  // The text after the last break is always pushed, so an empty text gives one empty line and a
  // trailing newline gives a final empty line.
  lines.push_back(current);
  return lines;
}

}  // namespace evidor::desk::metrics

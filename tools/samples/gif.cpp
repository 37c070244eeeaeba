/*
 * Draws simple pictures into an indexed-colour canvas and encodes them as a single-image GIF89a.
 * The canvas holds one palette index per pixel, all starting at the background. The fill and line
 * methods test each pixel centre (x+0.5, y+0.5) against the shape and write through Set, which
 * ignores points outside the canvas, and Text stamps 3×5 glyphs as scaled blocks. EncodeGif writes
 * the header, a global colour table padded to a power of two, an optional transparency extension
 * and the image descriptor, then LZW codes packed by CodeWriter into sub-blocks.
 */
#include "tools/samples/gif.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_map>

namespace evidor::samples {
namespace {

// 3 x 5 glyphs, one string of 15 cells per character ('#' set).
const char* Glyph(char c) {
  // Cells run row by row from the top, three per row, and are read as index row*3+col; a character
  // without a glyph draws as a solid block.
  switch (c) {
    case '0': return "####.##.##.####";
    case '1': return ".#.##..#..#.###";
    case '2': return "###..#####..###";
    case '3': return "###..####..####";
    case '4': return "#.##.####..#..#";
    case '5': return "####..###..####";
    case '6': return "####..####.####";
    case '7': return "###..#..#..#..#";
    case '8': return "####.#####.####";
    case '9': return "####.####..####";
    case 'A': return "####.#####.##.#";
    case 'C': return "####..#..#..###";
    case 'D': return "##.#.##.##.###.";
    case 'E': return "####..####..###";
    case 'F': return "####..####..#..";
    case 'I': return "###.#..#..#.###";
    case 'K': return "#.##.###.#.##.#";
    case 'M': return "#.########.##.#";
    case 'N': return "##.#.##.##.##.#";
    case 'O': return "####.##.##.####";
    case 'P': return "####.#####..#..";
    case 'R': return "####.###.#.##.#";
    case 'S': return "####..###..####";
    case 'T': return "###.#..#..#..#.";
    case 'U': return "#.##.##.##.####";
    case 'X': return "#.##.#.#.#.##.#";
    case '-': return "......###......";
    case '+': return "....#.###.#....";
    case '.': return ".............#.";
    case ' ': return "...............";
    default: return "###############";
  }
}

// Writes variable-length codes least significant bit first, in sub-blocks of at most
// 255 bytes, as the GIF image data wants them.
class CodeWriter {
 public:
  explicit CodeWriter(std::string& out) : out_(out) {}
  void Put(int code, int bits) {
    // New bits go above those still pending. A code has at most 12 bits and fewer than 8 bits are
    // pending, so everything fits in 32 bits. For example, Put(4,3) then Put(5,4) leaves buffer 44
    // with count 7, and no byte is written yet.
    buffer_ |= static_cast<std::uint32_t>(code) << count_;
    count_ += bits;
    while (count_ >= 8) {
      Byte(static_cast<char>(buffer_ & 0xFF));
      buffer_ >>= 8;
      count_ -= 8;
    }
  }
  void Finish() {
    // The last partial byte is padded with zero bits.
    if (count_ > 0) Byte(static_cast<char>(buffer_ & 0xFF));
    buffer_ = 0;
    count_ = 0;
    Flush();
    out_.push_back('\0');  // block terminator
  }

 private:
  void Byte(char b) {
    block_.push_back(b);
    // Each sub-block is written with its length byte in front as soon as it reaches 255 bytes.
    if (block_.size() == 255) Flush();
  }
  void Flush() {
    if (block_.empty()) return;
    out_.push_back(static_cast<char>(block_.size()));
    out_ += block_;
    block_.clear();
  }
  std::string& out_;
  std::string block_;
  std::uint32_t buffer_ = 0;
  int count_ = 0;
};

// Little-endian: 300 gives 0x2C, 0x01.
void Put16(std::string& out, int v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

}  // namespace

Canvas::Canvas(int width, int height, std::vector<Rgb> palette, int background, int transparent)
    : width_(width), height_(height), palette_(std::move(palette)), transparent_(transparent),
      pixels_(static_cast<std::size_t>(width) * height, static_cast<std::uint8_t>(background)) {
  // GIF stores sizes in 16 bits; the palette must hold 1 to 256 colours because pixels are bytes.
  // A negative transparent means none, as EncodeGif tests.
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535 || palette_.empty() ||
      palette_.size() > 256) {
    throw std::invalid_argument("Canvas: bad size or palette");
  }
}

void Canvas::Set(int x, int y, int colour) {
  // Points outside the canvas are ignored, and the colour is truncated to a byte.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<std::size_t>(y) * width_ + x] = static_cast<std::uint8_t>(colour);
}

void Canvas::FillRect(int x0, int y0, int x1, int y1, int colour) {
  // Both corners are inclusive, and the rectangle is clamped to the canvas.
  for (int y = std::max(0, y0); y <= std::min(height_ - 1, y1); ++y)
    for (int x = std::max(0, x0); x <= std::min(width_ - 1, x1); ++x) Set(x, y, colour);
}

void Canvas::FillCircle(double cx, double cy, double r, int colour) {
  // An inner radius of -1 turns off the inner test, giving a full disc.
  FillRing(cx, cy, r, -1, colour);
}

void Canvas::FillRing(double cx, double cy, double r_outer, double r_inner, int colour) {
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      double d2 = dx * dx + dy * dy;
      // A pixel is set when its centre lies in (r_inner, r_outer]: with the centre at (5,5) and
      // r=1, the pixel at (4,4) has its centre at distance² 0.5 and is set.
      if (d2 <= r_outer * r_outer && (r_inner < 0 || d2 > r_inner * r_inner)) Set(x, y, colour);
    }
  }
}

void Canvas::FillPolygon(const std::vector<std::pair<double, double>>& pts, int colour) {
  for (int y = 0; y < height_; ++y) {
    double py = y + 0.5;
    for (int x = 0; x < width_; ++x) {
      double px = x + 0.5;
      bool inside = false;
      // Even-odd ray casting: each edge that straddles the centre's row and crosses it to the
      // right flips inside. Because the edge straddles, yi differs from yj, so the division is
      // defined.
      for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
        auto [xi, yi] = pts[i];
        auto [xj, yj] = pts[j];
        if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi)
          inside = !inside;
      }
      if (inside) Set(x, y, colour);
    }
  }
}

void Canvas::Line(double x0, double y0, double x1, double y1, double width, int colour) {
  double dx = x1 - x0, dy = y1 - y0;
  double len2 = dx * dx + dy * dy;
  double half = width / 2;
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      double px = x + 0.5 - x0, py = y + 0.5 - y0;
      // t projects the centre onto the segment, clamped to its ends, which gives a stroke with
      // round caps; a zero-length segment becomes a disc of radius width/2.
      double t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0, 1.0) : 0.0;
      double ex = px - t * dx, ey = py - t * dy;
      if (ex * ex + ey * ey <= half * half) Set(x, y, colour);
    }
  }
}

void Canvas::Text(int x, int y, const std::string& text, int scale, int colour) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char* g = Glyph(text[i]);
    // Each character advances 4 cells, 3 for the glyph and 1 for the gap, each cell scale pixels
    // wide.
    int gx = x + static_cast<int>(i) * 4 * scale;
    for (int row = 0; row < 5; ++row)
      for (int col = 0; col < 3; ++col)
        if (g[row * 3 + col] == '#')
          FillRect(gx + col * scale, y + row * scale, gx + (col + 1) * scale - 1,
                   y + (row + 1) * scale - 1, colour);
  }
}

int Canvas::TextWidth(const std::string& text, int scale) {
  // The trailing gap is not counted: "AB" at scale 2 gives (8-1)*2 = 14.
  return text.empty() ? 0 : (static_cast<int>(text.size()) * 4 - 1) * scale;
}

std::string EncodeGif(const Canvas& canvas) {
  // Colour table: the smallest power of two (at least 2) that holds the palette.
  int bits = 1;
  while ((1u << bits) < canvas.Palette().size()) ++bits;
  // A palette of 5 gives bits 3 and a table of 8, the rest padded with Rgb{}.
  const int table_size = 1 << bits;

  std::string out = "GIF89a";
  Put16(out, canvas.Width());
  Put16(out, canvas.Height());
  // The packed byte sets the global-table flag, the colour resolution bits-1 and the table size
  // bits-1.
  out.push_back(static_cast<char>(0x80 | ((bits - 1) << 4) | (bits - 1)));  // global table
  out.push_back(0);  // background colour index
  out.push_back(0);  // pixel aspect ratio: not given
  for (int i = 0; i < table_size; ++i) {
    Rgb c = i < static_cast<int>(canvas.Palette().size()) ? canvas.Palette()[i] : Rgb{};
    out.push_back(static_cast<char>(c.r));
    out.push_back(static_cast<char>(c.g));
    out.push_back(static_cast<char>(c.b));
  }
  // The extension has block size 4: flags, a delay of 0, the transparent index and a terminator.
  if (canvas.Transparent() >= 0) {
    out += "\x21\xF9\x04";  // graphic control extension
    out.push_back(0x01);    // transparent colour flag
    Put16(out, 0);          // no delay
    out.push_back(static_cast<char>(canvas.Transparent()));
    out.push_back(0);
  }
  out.push_back(0x2C);  // image descriptor
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, canvas.Width());
  Put16(out, canvas.Height());
  out.push_back(0);  // no local table, not interlaced

  // LZW. The code width grows once the next free code no longer fits, exactly when a
  // decoder, one entry behind the encoder, grows it; a full table is cleared.
  const int min_code_size = std::max(2, bits);
  const int clear = 1 << min_code_size;
  const int end = clear + 1;
  out.push_back(static_cast<char>(min_code_size));
  CodeWriter writer(out);
  std::unordered_map<std::uint32_t, int> dictionary;
  int code_size = min_code_size + 1;
  int next = end + 1;
  auto emit = [&](int code) {
    writer.Put(code, code_size);
    // The width grows after a code is written, once next reaches 2^code_size, up to a width of 12.
    if (next >= (1 << code_size) && code_size < 12) ++code_size;
  };

  const auto& pixels = canvas.Pixels();
  writer.Put(clear, code_size);
  // The constructor guarantees at least one pixel.
  int prefix = pixels[0];
  for (std::size_t i = 1; i < pixels.size(); ++i) {
    int k = pixels[i];
    // prefix is a code below 4096 and k a byte, so the key is unique for each pair.
    std::uint32_t key = (static_cast<std::uint32_t>(prefix) << 8) | static_cast<std::uint32_t>(k);
    auto found = dictionary.find(key);
    if (found != dictionary.end()) {
      prefix = found->second;
      continue;
    }
    emit(prefix);
    // When the table is full, a clear code goes out at the current width instead of a new entry,
    // and both sides restart.
    if (next >= 4095) {
      writer.Put(clear, code_size);
      dictionary.clear();
      code_size = min_code_size + 1;
      next = end + 1;
    } else {
      dictionary.emplace(key, next++);
    }
    prefix = k;
  }
  // The pending string is flushed, then the end code marks the end of the data.
  emit(prefix);
  writer.Put(end, code_size);
  writer.Finish();
  out.push_back(0x3B);  // trailer
  return out;
}

}  // namespace evidor::samples

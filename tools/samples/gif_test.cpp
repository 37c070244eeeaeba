/*
 * Checks the GIF writer by reading its output back with a decoder of its own and comparing size,
 * palette, transparency and every pixel with the canvas. It then checks shape clipping, the
 * shipped pictures, that res/ holds exactly what the picture code draws now, and the
 * cross-reference table of the sample PDF. DecodeGif and ExpectSameImage are shared by the tests,
 * and the random image cases use a fixed seed, so a failure repeats on every run.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tools/samples/gif.h"
#include "tools/samples/pdf.h"
#include "tools/samples/pictures.h"

namespace evidor::samples {
namespace {

// A decoder written from the GIF89a format description, independent of the encoder:
// it reads the screen descriptor, colour table, extensions and the first image and
// expands its LZW data.
struct Decoded {
  int width = 0, height = 0;
  std::vector<Rgb> palette;
  int transparent = -1;
  std::vector<std::uint8_t> pixels;
};

// Every read goes through u8, which throws instead of reading past the end, so a truncated file
// fails the test. Bytes 6 to 9 hold width and height little-endian and byte 10 the flags; bytes 11
// and 12 are skipped, so the colour table starts at 13.
Decoded DecodeGif(const std::string& gif) {
  auto u8 = [&](std::size_t i) {
    if (i >= gif.size()) throw std::runtime_error("GIF ends early");
    return static_cast<unsigned>(static_cast<unsigned char>(gif[i]));
  };
  auto u16 = [&](std::size_t i) { return u8(i) | (u8(i + 1) << 8); };
  if (gif.compare(0, 6, "GIF89a") != 0 && gif.compare(0, 6, "GIF87a") != 0)
    throw std::runtime_error("no GIF signature");
  Decoded d;
  d.width = static_cast<int>(u16(6));
  d.height = static_cast<int>(u16(8));
  unsigned flags = u8(10);
  std::size_t pos = 13;
  if (flags & 0x80) {
    // The low three bits give the table size as a power of two: a value of 3 means 1 << 4 = 16
    // entries of three bytes each.
    int size = 1 << ((flags & 7) + 1);
    for (int i = 0; i < size; ++i, pos += 3)
      d.palette.push_back({static_cast<std::uint8_t>(u8(pos)), static_cast<std::uint8_t>(u8(pos + 1)),
                           static_cast<std::uint8_t>(u8(pos + 2))});
  }
  for (;;) {
    unsigned b = u8(pos++);
    if (b == 0x21) {  // extension
      unsigned label = u8(pos++);
      // In a graphic control extension pos is at the block size byte, so pos + 1 is the packed
      // field whose lowest bit marks transparency and pos + 4 is the transparent index; the
      // sub-blocks of any extension are then skipped up to the zero terminator.
      if (label == 0xF9 && (u8(pos + 1) & 1)) d.transparent = static_cast<int>(u8(pos + 4));
      while (unsigned n = u8(pos)) pos += n + 1;
      ++pos;
    } else if (b == 0x2C) {
      break;
    } else {
      throw std::runtime_error("unexpected block");
    }
  }
  int iw = static_cast<int>(u16(pos + 4)), ih = static_cast<int>(u16(pos + 6));
  // Only a full-size image without a local colour table or interlacing (the two top flag bits) is
  // accepted.
  if (iw != d.width || ih != d.height || (u8(pos + 8) & 0xC0) != 0)
    throw std::runtime_error("unexpected image descriptor");
  pos += 9;
  int min_size = static_cast<int>(u8(pos++));
  std::string data;
  while (unsigned n = u8(pos)) {
    data += gif.substr(pos + 1, n);
    pos += n + 1;
  }
  ++pos;
  // The trailer must follow the first image directly, so a file with a second image is rejected.
  if (u8(pos) != 0x3B) throw std::runtime_error("no trailer");

  // Codes below clear stand for single pixels; clear and end get empty slots, so the first added
  // string gets code end + 1, for example 6 when min_size is 2.
  const int clear = 1 << min_size, end = clear + 1;
  std::vector<std::vector<std::uint8_t>> table;
  auto reset = [&] {
    table.assign(static_cast<std::size_t>(end + 1), {});
    for (int i = 0; i < clear; ++i) table[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i)};
  };
  reset();
  int size = min_size + 1;
  std::size_t bit = 0;
  int prev = -1;
  // Codes are read least significant bit first, starting at min_size + 1 bits and widening by one
  // when the table reaches 1 << size entries, up to 12 bits.
  for (;;) {
    if (bit + static_cast<std::size_t>(size) > data.size() * 8) throw std::runtime_error("no end code");
    int code = 0;
    for (int i = 0; i < size; ++i, ++bit)
      if (static_cast<unsigned char>(data[bit / 8]) & (1u << (bit % 8))) code |= 1 << i;
    if (code == clear) {
      reset();
      size = min_size + 1;
      prev = -1;
      continue;
    }
    if (code == end) break;
    std::vector<std::uint8_t> entry;
    if (code < static_cast<int>(table.size())) {
      entry = table[static_cast<std::size_t>(code)];
    } else if (code == static_cast<int>(table.size()) && prev >= 0) {
      entry = table[static_cast<std::size_t>(prev)];
      entry.push_back(entry[0]);
    } else {
      throw std::runtime_error("bad code");
    }
    d.pixels.insert(d.pixels.end(), entry.begin(), entry.end());
    // At 4096 entries the table stops growing and codes stay 12 bits wide until the encoder sends
    // clear.
    if (prev >= 0 && table.size() < 4096) {
      auto added = table[static_cast<std::size_t>(prev)];
      added.push_back(entry[0]);
      table.push_back(added);
      if (static_cast<int>(table.size()) == (1 << size) && size < 12) ++size;
    }
    prev = code;
  }
  return d;
}

// The decoded table can be longer than the canvas palette because the decoder reads tables in
// powers of two, so only the canvas's entries are compared.
void ExpectSameImage(const Canvas& c, const std::string& gif) {
  Decoded d = DecodeGif(gif);
  EXPECT_EQ(d.width, c.Width());
  EXPECT_EQ(d.height, c.Height());
  EXPECT_EQ(d.transparent, c.Transparent());
  ASSERT_GE(d.palette.size(), c.Palette().size());
  for (std::size_t i = 0; i < c.Palette().size(); ++i) {
    EXPECT_EQ(d.palette[i].r, c.Palette()[i].r);
    EXPECT_EQ(d.palette[i].g, c.Palette()[i].g);
    EXPECT_EQ(d.palette[i].b, c.Palette()[i].b);
  }
  ASSERT_EQ(d.pixels.size(), c.Pixels().size());
  EXPECT_TRUE(d.pixels == c.Pixels());
}

std::vector<Rgb> Grey(int n) {
  std::vector<Rgb> p;
  for (int i = 0; i < n; ++i) {
    // Evenly spaced greys from 0 to 255; std::max keeps a one-colour palette from dividing by
    // zero. With n = 3 the levels are 0, 127 and 255.
    auto v = static_cast<std::uint8_t>(i * 255 / std::max(1, n - 1));
    p.push_back({v, v, v});
  }
  return p;
}

TEST(Gif, DecodesToTheCanvas) {
  // Sizes and colour counts that cross the code-width steps and fill the code table.
  struct Case {
    int width, height, colours;
    bool noise;
  };
  const Case cases[] = {
      {1, 1, 2, false},    {3, 2, 2, true},     {16, 16, 16, false}, {64, 48, 4, true},
      {300, 200, 256, true}, {257, 131, 256, false}, {500, 20, 2, true}, {40, 40, 3, true},
  };
  std::mt19937 random(5);
  for (const Case& c : cases) {
    // Palettes of more than two colours make index 1 transparent, so files both with and without a
    // transparency block are checked.
    Canvas canvas(c.width, c.height, Grey(c.colours), 0, c.colours > 2 ? 1 : -1);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        canvas.Set(x, y, c.noise ? static_cast<int>(random() % c.colours)
                                 : (x / 3 + y / 5) % c.colours);
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    ExpectSameImage(canvas, EncodeGif(canvas));
  }
}

TEST(Gif, ShapesAreClippedToTheCanvas) {
  // Each shape reaches far past the edges; the checks show the visible part is drawn and the rest
  // dropped without error.
  Canvas circle(10, 10, Grey(4));
  circle.FillCircle(5, 5, 30, 1);
  EXPECT_EQ(circle.At(0, 0), 1);
  EXPECT_EQ(circle.At(9, 9), 1);

  Canvas line(10, 10, Grey(4));
  line.Line(-20, -20, 40, 40, 3, 2);
  EXPECT_EQ(line.At(5, 5), 2);
  EXPECT_EQ(line.At(0, 9), 0);

  Canvas triangle(10, 10, Grey(4));
  triangle.FillPolygon({{-5, -5}, {15, -5}, {5, 15}}, 3);
  EXPECT_EQ(triangle.At(5, 1), 3);
  EXPECT_EQ(triangle.At(0, 9), 0);

  Canvas text(10, 10, Grey(4));
  // Text starting at (8, 8) keeps only the corner that fits, and nothing is drawn before the start
  // point.
  text.Text(8, 8, "50", 3, 2);
  EXPECT_EQ(text.At(8, 8), 2);
  EXPECT_EQ(text.At(7, 7), 0);
  // 21 is the 4 × 3 step to the second character plus that character's 3 × 3 columns, with no gap
  // after the last one.
  EXPECT_EQ(Canvas::TextWidth("50", 3), 21);
}

TEST(Pictures, ShippedPicturesDecode) {
  std::vector<Picture> all = ActionImages();
  for (const auto& p : SignPictures()) all.push_back(p);
  ASSERT_EQ(ActionImages().size(), 6u);
  EXPECT_EQ(ActionImages()[0].file_name, "vlozit.gif");
  // Every sign, then the preview of a panel without a sign.
  ASSERT_EQ(SignPictures().size(), Signs().size() + 1);
  EXPECT_EQ(SignPictures().back().file_name, "e11.gif");
  for (const Picture& p : all) {
    SCOPED_TRACE(p.file_name);
    Decoded d = DecodeGif(p.gif);
    EXPECT_GT(d.width, 0);
    // Every shipped picture uses index 0 as its see-through colour.
    EXPECT_EQ(d.transparent, 0);
    // A picture is more than its background.
    std::size_t drawn = 0;
    for (auto px : d.pixels) drawn += px != 0;
    // More than a tenth of the pixels must differ from index 0.
    EXPECT_GT(drawn, d.pixels.size() / 10);
  }
  for (int seed : {1, 2, 3}) {
    Decoded d = DecodeGif(PhotoGif(seed));
    EXPECT_EQ(d.width, 160);
    EXPECT_EQ(d.height, 120);
  }
  // Different seeds give different photographs, and the same seed gives the same bytes.
  EXPECT_NE(PhotoGif(1), PhotoGif(2));
  EXPECT_EQ(PhotoGif(3), PhotoGif(3));
}

// Reads the whole file as bytes; a missing file gives an empty string, which then fails the
// comparison.
std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The pictures in res/ are this code's output: redrawing must not change them unseen.
TEST(Pictures, ResourceFolderIsUpToDate) {
  const std::filesystem::path res = std::filesystem::path(EVIDOR_SOURCE_DIR) / "res";
  // Action images sit directly in res/ and sign pictures in res/znacky, the same layout the
  // --resources mode writes.
  for (const Picture& p : ActionImages())
    EXPECT_TRUE(ReadFile(res / p.file_name) == p.gif)
        << p.file_name << " differs: run evidor-samples --resources res";
  for (const Picture& p : SignPictures())
    EXPECT_TRUE(ReadFile(res / "znacky" / p.file_name) == p.gif)
        << "znacky/" << p.file_name << " differs: run evidor-samples --resources res";
}

TEST(Pdf, CrossReferencePointsAtTheObjects) {
  std::string pdf = MinimalPdf("Zpráva (návrh)", {"Řádek 1", "back\\slash"});
  ASSERT_EQ(pdf.compare(0, 8, "%PDF-1.4"), 0);
  ASSERT_EQ(pdf.substr(pdf.size() - 6), "%%EOF\n");
  // The number after the last startxref is the byte offset of the xref table; stoul stops at the
  // newline after it.
  std::size_t at = pdf.rfind("startxref\n");
  ASSERT_NE(at, std::string::npos);
  std::size_t xref = std::stoul(pdf.substr(at + 10));
  ASSERT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
  std::istringstream table(pdf.substr(xref + 5));
  int first = 0, count = 0;
  // The subsection header gives the first object number and the entry count: object 0 plus the six
  // objects.
  table >> first >> count;
  EXPECT_EQ(first, 0);
  EXPECT_EQ(count, 7);
  std::string offset, generation, kind;
  table >> offset >> generation >> kind;  // the free entry 0
  EXPECT_EQ(kind, "f");
  for (int i = 1; i < count; ++i) {
    table >> offset >> generation >> kind;
    EXPECT_EQ(kind, "n");
    std::string head = std::to_string(i) + " 0 obj\n";
    // Each in-use entry's offset must land exactly on the "N 0 obj" line of object N.
    EXPECT_EQ(pdf.compare(std::stoul(offset), head.size(), head), 0) << i;
  }
  // The stream length is the stream's true length.
  std::size_t stream = pdf.find("stream\n") + 7;
  std::size_t stream_end = pdf.find("endstream");
  std::size_t len_at = pdf.find("/Length ") + 8;
  EXPECT_EQ(std::stoul(pdf.substr(len_at)), stream_end - stream);
  // Each non-ASCII letter, a multi-byte UTF-8 sequence, becomes one "?", the parentheses are
  // escaped and the backslash appears doubled.
  EXPECT_NE(pdf.find("(Zpr?va \\(n?vrh\\)) Tj"), std::string::npos);
  EXPECT_NE(pdf.find("(back\\\\slash) Tj"), std::string::npos);
}

}  // namespace
}  // namespace evidor::samples

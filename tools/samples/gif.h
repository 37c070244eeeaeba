#pragma once
// A small GIF writer and a palette canvas to draw the pictures the installation ships:
// action images, traffic-sign pictures and sample photographs.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace evidor::samples {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
};

// An image of palette indexes, row by row from the top left.
class Canvas {
 public:
  // Up to 256 colours; `transparent` is the index drawn as see-through (-1: none).
  Canvas(int width, int height, std::vector<Rgb> palette, int background = 0,
         int transparent = -1);

  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::vector<Rgb>& Palette() const { return palette_; }
  int Transparent() const { return transparent_; }
  const std::vector<std::uint8_t>& Pixels() const { return pixels_; }
  std::uint8_t At(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }

  // Every shape is clipped to the canvas.
  void Set(int x, int y, int colour);
  void FillRect(int x0, int y0, int x1, int y1, int colour);  // corners included
  // Pixels whose centre lies within the circle (or ring between two radii).
  void FillCircle(double cx, double cy, double r, int colour);
  void FillRing(double cx, double cy, double r_outer, double r_inner, int colour);
  // Pixels whose centre lies inside the polygon (even-odd rule).
  void FillPolygon(const std::vector<std::pair<double, double>>& points, int colour);
  // A line of the given width between two points.
  void Line(double x0, double y0, double x1, double y1, double width, int colour);
  // Upper-case letters, digits and a few signs in a 3 x 5 font, each font pixel drawn
  // as a `scale` x `scale` block; characters are 4 x scale apart.
  void Text(int x, int y, const std::string& text, int scale, int colour);
  static int TextWidth(const std::string& text, int scale);

 private:
  int width_;
  int height_;
  std::vector<Rgb> palette_;
  int transparent_;
  std::vector<std::uint8_t> pixels_;
};

// The GIF89a file of a canvas (LZW-compressed, with a transparency block when the
// canvas has a transparent colour).
std::string EncodeGif(const Canvas& canvas);

}  // namespace evidor::samples

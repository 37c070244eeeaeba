/*
 * Draws the shipped pictures on palette canvases and encodes each as a GIF: 16 × 16 action icons,
 * 48 × 48 traffic signs chosen by code, and 160 × 120 landscape photographs. Each drawing paints
 * back to front, so later shapes cover earlier ones, and an inner shape over an outer one in
 * another colour leaves a border. Signs() fixes the list and order of sign codes that SignPictures
 * walks, and DrawSign needs a branch for each of them. The photographs take every random position
 * and size from a seeded generator in a fixed order, so a seed always yields the same bytes.
 */
#include "tools/samples/pictures.h"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "tools/samples/gif.h"

namespace evidor::samples {
namespace {

using Points = std::vector<std::pair<double, double>>;

// ---- action images: 16 x 16, colour 0 see-through --------------------------------

enum IconColour { kClear, kBlack, kWhite, kGreen, kDarkGreen, kRed, kDarkRed, kYellow,
                  kBrown, kBlue, kLightBlue, kGrey, kLightGrey, kPaleGreen, kOrange, kPink };

// Entries follow IconColour order; entry 0 is white but never shows, since Icon makes it the
// transparent index.
std::vector<Rgb> IconPalette() {
  return {{255, 255, 255}, {0, 0, 0},       {255, 255, 255}, {40, 170, 40},
          {0, 100, 0},     {220, 30, 30},   {130, 0, 0},     {250, 210, 60},
          {170, 110, 30},  {30, 80, 200},   {150, 190, 240}, {128, 128, 128},
          {210, 210, 210}, {200, 235, 190}, {240, 150, 40},  {240, 160, 170}};
}

// Background and transparent index are both kClear, so anything left unpainted is see-through.
Canvas Icon() { return Canvas(16, 16, IconPalette(), kClear, kClear); }

std::string Insert() {
  Canvas c = Icon();
  // FillRect includes both corners, so 6 to 9 is a 4-pixel bar; the lighter 2-pixel bars on top
  // leave a one-pixel dark outline around the plus.
  c.FillRect(6, 1, 9, 14, kDarkGreen);
  c.FillRect(1, 6, 14, 9, kDarkGreen);
  c.FillRect(7, 2, 8, 13, kGreen);
  c.FillRect(2, 7, 13, 8, kGreen);
  return EncodeGif(c);
}

std::string Edit() {
  Canvas c = Icon();
  // A wide black line under a narrower yellow one gives the pencil an outline; the pink end and
  // brown tip go on top.
  c.Line(3.5, 12.5, 12.5, 3.5, 4.5, kBlack);
  c.Line(4, 12, 12, 4, 2.6, kYellow);
  c.Line(11, 5, 13, 3, 2.6, kPink);
  c.FillPolygon({{1, 15}, {2, 11}, {5, 14}}, kBrown);
  c.Set(1, 14, kBlack);
  c.FillRect(8, 14, 14, 14, kGrey);
  return EncodeGif(c);
}

std::string Delete() {
  Canvas c = Icon();
  // Dark red strokes 4 wide, then red ones 2.4 wide over them, give the cross a dark edge.
  c.Line(3, 3, 13, 13, 4, kDarkRed);
  c.Line(13, 3, 3, 13, 4, kDarkRed);
  c.Line(3, 3, 13, 13, 2.4, kRed);
  c.Line(13, 3, 3, 13, 2.4, kRed);
  return EncodeGif(c);
}

std::string Map() {
  Canvas c = Icon();
  c.FillPolygon({{0, 3}, {5, 1}, {10, 3}, {16, 1}, {16, 14}, {10, 16}, {5, 14}, {0, 16}},
                kDarkGreen);
  c.FillPolygon({{1, 4}, {5, 2.5}, {10, 4}, {15, 2.5}, {15, 13}, {10, 14.5}, {5, 13}, {1, 14.5}},
                kPaleGreen);
  c.Line(5, 2.5, 5, 13, 1, kGreen);
  c.Line(10, 4, 10, 14.5, 1, kGreen);
  c.Line(1, 11, 15, 7, 1.4, kBlue);
  c.FillCircle(11, 6, 3, kDarkRed);
  c.FillCircle(11, 6, 2, kRed);
  c.Line(11, 8, 11, 12, 1.2, kDarkRed);
  return EncodeGif(c);
}

std::string FileOpen() {
  Canvas c = Icon();
  c.FillPolygon({{1, 3}, {6, 3}, {7, 5}, {14, 5}, {14, 14}, {1, 14}}, kBrown);
  c.FillPolygon({{2, 4}, {5.5, 4}, {6.5, 6}, {13, 6}, {13, 13}, {2, 13}}, kYellow);
  c.FillPolygon({{1, 14}, {4, 8}, {16, 8}, {14, 14}}, kBrown);
  c.FillPolygon({{2.5, 13}, {4.7, 9}, {14.5, 9}, {13, 13}}, kOrange);
  return EncodeGif(c);
}

std::string FileDelete() {
  Canvas c = Icon();
  c.FillPolygon({{2, 0}, {10, 0}, {14, 4}, {14, 16}, {2, 16}}, kGrey);
  c.FillPolygon({{3, 1}, {9.5, 1}, {13, 4.5}, {13, 15}, {3, 15}}, kWhite);
  c.FillPolygon({{9, 1}, {13, 5}, {9, 5}}, kLightGrey);
  // Grey text lines on rows 6, 8, 10 and 12, later crossed by the red strokes.
  for (int y = 6; y <= 12; y += 2) c.FillRect(5, y, 11, y, kLightGrey);
  c.Line(5, 7, 15, 15, 2.6, kRed);
  c.Line(15, 7, 5, 15, 2.6, kRed);
  return EncodeGif(c);
}

// ---- traffic signs: 48 x 48, colour 0 see-through ---------------------------------

enum SignColour { kSClear, kSBlack, kSWhite, kSRed, kSBlue, kSYellow, kSGrey };

// Palette order follows SignColour; index 0 is both background and transparent.
Canvas SignCanvas() {
  return Canvas(48, 48,
                {{255, 255, 255}, {0, 0, 0}, {255, 255, 255}, {210, 20, 30}, {0, 80, 170},
                 {250, 200, 0}, {120, 120, 120}},
                kSClear, kSClear);
}

// The white triangle inside the red one leaves the red border of a warning sign.
void Warning(Canvas& c) {
  c.FillPolygon({{24, 2}, {46.5, 42}, {1.5, 42}}, kSRed);
  c.FillPolygon({{24, 11}, {39, 37.5}, {9, 37.5}}, kSWhite);
}

void Prohibition(Canvas& c) {
  c.FillCircle(24, 24, 23, kSRed);
  c.FillCircle(24, 24, 17.5, kSWhite);
}

// The shaft starts width below the tip; the head has its point at top and its base 2 × width
// lower, 1.6 × width to each side. For C2a (x 24, top 8, width 5) the head spans y 8 to 18 and x
// 16 to 32, and the shaft runs from 13 to 40.
void Arrow(Canvas& c, double x, double top, double bottom, double width, int colour) {
  c.Line(x, top + width, x, bottom, width, colour);
  c.FillPolygon({{x, top}, {x + width * 1.6, top + width * 2}, {x - width * 1.6, top + width * 2}},
                colour);
}

// Throws invalid_argument for a code without a drawing, so each code added to Signs() needs its
// branch here.
std::string DrawSign(const std::string& code) {
  Canvas c = SignCanvas();
  if (code == "A1a" || code == "A1b") {
    Warning(c);
    // d mirrors the bend around x = 24: +1 for A1a, -1 for A1b.
    double d = code == "A1a" ? 1 : -1;
    c.Line(24 - 4 * d, 35, 24 - 4 * d, 27, 3, kSBlack);
    c.Line(24 - 4 * d, 27, 24 + 3 * d, 20, 3, kSBlack);
    c.FillPolygon({{24 + 6 * d, 16}, {24 + 5 * d, 23}, {24 - 1 * d, 18}}, kSBlack);
  } else if (code == "A7a") {
    Warning(c);
    c.FillRect(11, 33, 37, 35, kSBlack);
    c.FillRing(18, 34, 5, 3, kSBlack);
    c.FillRing(30, 34, 5, 3, kSBlack);
    // The white box over rows 35 to 38 blanks the lower halves of the rings and part of the bar,
    // leaving two humps on a line.
    c.FillRect(11, 35, 37, 38, kSWhite);
  } else if (code == "B1") {
    Prohibition(c);
  } else if (code == "B2") {
    c.FillCircle(24, 24, 23, kSRed);
    c.FillRect(9, 20, 38, 27, kSWhite);
  } else if (code == "B20a") {
    Prohibition(c);
    // Centred text: TextWidth("50", 3) is 21, so it starts at x = 24 - 10 = 14.
    c.Text(24 - Canvas::TextWidth("50", 3) / 2, 17, "50", 3, kSBlack);
  } else if (code == "C2a") {
    c.FillCircle(24, 24, 23, kSBlue);
    Arrow(c, 24, 8, 40, 5, kSWhite);
  } else if (code == "P2") {
    c.FillPolygon({{24, 1}, {47, 24}, {24, 47}, {1, 24}}, kSWhite);
    c.FillPolygon({{24, 2.5}, {45.5, 24}, {24, 45.5}, {2.5, 24}}, kSGrey);
    c.FillPolygon({{24, 4}, {44, 24}, {24, 44}, {4, 24}}, kSWhite);
    c.FillPolygon({{24, 10}, {38, 24}, {24, 38}, {10, 24}}, kSYellow);
  } else if (code == "P4") {
    c.FillPolygon({{1.5, 6}, {46.5, 6}, {24, 46}}, kSRed);
    c.FillPolygon({{10, 11}, {38, 11}, {24, 36}}, kSWhite);
  } else if (code == "P6") {
    Points octagon;
    for (int i = 0; i < 8; ++i) {
      // Vertices start 22.5 degrees off the axis, so the octagon has flat sides at top, bottom,
      // left and right.
      double a = (i * 45 + 22.5) * 3.14159265358979 / 180;
      octagon.emplace_back(24 + 23.5 * std::cos(a), 24 + 23.5 * std::sin(a));
    }
    c.FillPolygon(octagon, kSWhite);
    Points inner;
    // The inner octagon is the outer one scaled by 0.9 around the centre, leaving a white rim.
    for (auto [x, y] : octagon) inner.emplace_back(24 + (x - 24) * 0.9, 24 + (y - 24) * 0.9);
    c.FillPolygon(inner, kSRed);
    c.Text(24 - Canvas::TextWidth("STOP", 2) / 2, 19, "STOP", 2, kSWhite);
  } else if (code == "IP4b") {
    c.FillRect(2, 2, 45, 45, kSWhite);
    c.FillRect(4, 4, 43, 43, kSBlue);
    Arrow(c, 24, 8, 40, 6, kSWhite);
  } else if (code == "IP6") {
    c.FillRect(2, 2, 45, 45, kSWhite);
    c.FillRect(4, 4, 43, 43, kSBlue);
    c.FillPolygon({{24, 7}, {41, 39}, {7, 39}}, kSWhite);
    // Four slanted bars 6 pixels apart form the crossing stripes.
    for (int i = 0; i < 4; ++i) c.Line(14 + i * 6, 36, 18 + i * 6, 28, 2.2, kSBlack);
    c.FillCircle(26, 16, 2.5, kSBlack);
    c.Line(25, 19, 23, 26, 2.5, kSBlack);
  } else if (code == kNoSignPicture) {
    // The preview of a panel whose sign is not chosen yet: a blank grey-edged plate.
    c.FillRect(4, 4, 43, 43, kSGrey);
    c.FillRect(6, 6, 41, 41, kSWhite);
  } else {
    throw std::invalid_argument("no drawing for sign " + code);
  }
  return EncodeGif(c);
}

// ---- photographs: 160 x 120 -----------------------------------------------------------

enum PhotoColour { kSky, kSkyLight, kSun, kHill, kGrass, kRoad, kWall, kWall2, kRoof, kRoof2,
                   kWindow, kTree, kTrunk, kPost, kCloud, kDark };

std::vector<Rgb> PhotoPalette() {
  return {{120, 170, 230}, {170, 205, 245}, {255, 225, 90}, {70, 130, 60},
          {110, 170, 80},  {130, 130, 135}, {235, 225, 200}, {240, 200, 150},
          {180, 60, 40},   {120, 70, 50},   {60, 80, 110},  {40, 100, 40},
          {100, 70, 40},   {160, 160, 160}, {245, 245, 250}, {30, 30, 30}};
}

// A small deterministic generator, so the same seed draws the same scene.
class Random {
 public:
  // Unsigned arithmetic wraps instead of overflowing, so a given seed always produces the same
  // sequence.
  explicit Random(int seed) : state_(static_cast<unsigned>(seed) * 2654435761u + 12345u) {}
  int Next(int bound) {
    state_ = state_ * 1103515245u + 12345u;
    // Only the bits from 16 up are used, since the low bits of such a generator repeat with short
    // periods; bound must be positive, and Next(120) gives 0 to 119.
    return static_cast<int>((state_ >> 16) % static_cast<unsigned>(bound));
  }

 private:
  unsigned state_;
};

// Draws the shared background and always consumes 14 random values (one for the sun, four for the
// clouds, nine for the hills), so the code after it starts at the same point of the sequence for a
// given seed.
Canvas Landscape(Random& r) {
  Canvas c(160, 120, PhotoPalette(), kSky);
  // Rows 0 to 30 are the lighter upper sky; the sun's centre lies at x 20 to 139.
  c.FillRect(0, 0, 159, 30, kSkyLight);
  c.FillCircle(20 + r.Next(120), 18, 9, kSun);
  for (int i = 0; i < 2; ++i) {
    double x = 10 + r.Next(130), y = 12 + r.Next(20);
    c.FillCircle(x, y, 7, kCloud);
    c.FillCircle(x + 8, y + 2, 6, kCloud);
    c.FillCircle(x - 8, y + 2, 5, kCloud);
  }
  Points hills = {{0, 120}, {0, 62}};
  // The ridge has a point every 20 pixels at heights 50 to 67 and the polygon is closed down to
  // the bottom corners; grass then covers everything from row 78.
  for (int x = 0; x <= 160; x += 20) hills.emplace_back(x, 50 + r.Next(18));
  hills.emplace_back(160, 120);
  c.FillPolygon(hills, kHill);
  c.FillRect(0, 78, 159, 119, kGrass);
  return c;
}

}  // namespace

// The test expects six images with vlozit.gif first, and res/ holds them under these names.
std::vector<Picture> ActionImages() {
  return {{"vlozit.gif", Insert()},     {"upravit.gif", Edit()},
          {"smazat.gif", Delete()},     {"mapa.gif", Map()},
          {"fileopen.gif", FileOpen()}, {"filedel.gif", FileDelete()}};
}

// Built once on first call; this order is the order of SignPictures.
const std::vector<SignInfo>& Signs() {
  static const std::vector<SignInfo> signs = {
      {"A1a", "Zatáčka vpravo"},
      {"A1b", "Zatáčka vlevo"},
      {"A7a", "Nerovnost vozovky"},
      {"B1", "Zákaz vjezdu všech vozidel"},
      {"B2", "Zákaz vjezdu"},
      {"B20a", "Nejvyšší dovolená rychlost"},
      {"C2a", "Přikázaný směr jízdy přímo"},
      {"IP4b", "Jednosměrný provoz"},
      {"IP6", "Přechod pro chodce"},
      {"P2", "Hlavní pozemní komunikace"},
      {"P4", "Dej přednost v jízdě!"},
      {"P6", "Stůj, dej přednost v jízdě!"},
  };
  return signs;
}

std::vector<Picture> SignPictures() {
  std::vector<Picture> out;
  for (const SignInfo& s : Signs()) out.push_back({s.code + ".gif", DrawSign(s.code)});
  // The blank preview is appended after all signs, so it is always last.
  out.push_back({std::string(kNoSignPicture) + ".gif", DrawSign(kNoSignPicture)});
  return out;
}

std::string PhotoGif(int seed) {
  Random r(seed);
  Canvas c = Landscape(r);
  // A road into the distance and a few houses along it.
  c.FillPolygon({{70, 78}, {90, 78}, {130, 120}, {30, 120}}, kRoad);
  // Two to four houses, spaced 140 / houses apart plus up to 9 pixels of jitter.
  int houses = 2 + r.Next(3);
  for (int i = 0; i < houses; ++i) {
    int x = 8 + i * (140 / houses) + r.Next(10);
    // A house starting between 56 and 104 would sit on the road, so it moves aside: x = 70 becomes
    // 40, x = 90 becomes 110.
    if (x > 55 && x < 105) x = (x < 80) ? 40 : 110;
    int w = 22 + r.Next(10), h = 14 + r.Next(8), base = 84 + r.Next(10);
    c.FillRect(x, base - h, x + w, base, r.Next(2) ? kWall : kWall2);
    // The roof overhangs the wall by 3 pixels on each side and peaks 12 pixels above it.
    c.FillPolygon({{x - 3.0, base - h + 0.5}, {x + w / 2.0, base - h - 12.0}, {x + w + 3.0, base - h + 0.5}},
                  r.Next(2) ? kRoof : kRoof2);
    c.FillRect(x + 4, base - h + 4, x + 8, base - h + 8, kWindow);
    c.FillRect(x + w - 8, base - h + 4, x + w - 4, base - h + 8, kWindow);
  }
  // Half of the seeds on average add a tower at x 100 to 129, right of the road.
  if (r.Next(2)) {  // a church tower
    int x = 100 + r.Next(30);
    c.FillRect(x, 40, x + 10, 80, kWall);
    c.FillPolygon({{x - 1.0, 40.5}, {x + 5.0, 22.0}, {x + 11.0, 40.5}}, kDark);
    c.FillRect(x + 3, 48, x + 6, 54, kWindow);
  }
  // Trees are drawn last, so they can cover houses and the road.
  for (int i = 0; i < 3; ++i) {
    int x = 5 + r.Next(150), y = 95 + r.Next(20);
    c.FillRect(x - 1, y, x + 1, y + 6, kTrunk);
    c.FillCircle(x, y - 3, 6, kTree);
  }
  return EncodeGif(c);
}

// Uses the same background and generator as PhotoGif, then a road across the bottom and a post at
// x 60 to 99.
std::string SignPostPhotoGif(const std::string& sign_code, int seed) {
  Random r(seed);
  Canvas c = Landscape(r);
  c.FillPolygon({{0, 100}, {160, 92}, {160, 120}, {0, 120}}, kRoad);
  int x = 60 + r.Next(40);
  c.FillRect(x - 1, 40, x + 1, 104, kPost);
  // The sign as a simple shape in its main colour.
  if (sign_code.rfind("A", 0) == 0) {
    c.FillPolygon({{x + 0.0, 14}, {x + 16.0, 42}, {x - 16.0, 42}}, kRoof);
    c.FillPolygon({{x + 0.0, 21}, {x + 10.0, 38}, {x - 10.0, 38}}, kCloud);
  } else if (sign_code.rfind("IP", 0) == 0) {
    c.FillRect(x - 14, 14, x + 14, 42, kWindow);
  } else {
    c.FillCircle(x, 28, 14, kRoof);
    c.FillCircle(x, 28, 10, kCloud);
  }
  return EncodeGif(c);
}

}  // namespace evidor::samples

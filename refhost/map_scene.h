#pragma once
// What the map page draws, as data for its canvas: the visible maps' objects in window
// pixels, culled to the view and to the screen's resolution, with their selection marks
// and labels. The page's script draws it and picks from it (assets/map_page.js), so a
// map of 100,000 objects costs one pass here and a few milliseconds in the browser.
//
// JSON: {"view":{cx,cy,upp,w,h},"maps":[M...]} with the maps from the bottom of the
// drawing to its top, hidden ones left out. M = {"m":index,"name","c":colour,
// "active":bool,"pts":"base64","objs":[[fi,eco,kind,ring...]...],
// "lab":[[fi,text]...],"mk":[fi,flags, ...],"mp":[fi,eco,x,y, ...]}. "pts" holds four
// numbers a point, dfi, deco, x, y, packed (zigzag form, seven bits a byte, the last byte
// of a number below 128) and written in base64: the page of 100,000 points is read and
// taken in the faster for it. A point's feature index and registration number are
// differences from the point before it (from 0 for the first). kind is 1 for a line and 2 for an area, and a ring is [x,y,x,y...] in
// whole pixels. Objects smaller than a pixel are drawn as points; of the points falling
// into one 2-pixel cell only the first is drawn. "mk" names the marked objects in the
// view (flags 1 selected, 2 current) and "mp" holds the points of marked objects that
// "pts" left out for another point in their cell. The text is plain ASCII.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "refhost/host_model.h"

namespace evidor::refhost {

// Labels are placed only while a map shows at most this many objects.
inline constexpr std::size_t kLabelLimit = 3000;

// Window pixels of map coordinates. Pixel coordinates far outside the window are
// clamped: the browser draws the part that shows, and no number grows without bound
// when zoomed in on a large area.
struct Projector {
  static constexpr double kFar = 1e6;
  double left = 0, top = 0, upp = 1;
  long X(double x) const { return std::lround(std::clamp((x - left) / upp, -kFar, kFar)); }
  long Y(double y) const { return std::lround(std::clamp((top - y) / upp, -kFar, kFar)); }
};

// The scene of a view, kept between drawings: while the view and its layers stay as they
// are, a new selection or current object costs only its marks, not another pass over
// every object of the maps.
class MapScene {
 public:
  std::string Json(MapView& view);

 private:
  // What the drawing of the objects depends on.
  struct Key {
    double cx, cy, upp;
    int width, height;
    int active;
    std::vector<std::size_t> order;
    std::vector<std::pair<bool, int>> layers;  // visible, label field
    bool operator==(const Key&) const = default;
  };
  // One visible map: its entry up to the marks, and which objects it draws as points.
  struct Part {
    const MapDocument* map = nullptr;
    std::string json;
    std::vector<bool> in_points;
  };
  static Key KeyOf(MapView& view);
  void Build(MapView& view);

  std::optional<Key> key_;
  std::string head_;
  std::vector<Part> parts_;
  Projector projector_;
  Bounds visible_;
};

// The scene of the view as it is now, without keeping anything.
std::string MapSceneJson(MapView& view);

// A text as a JSON string literal holding only ASCII ("<" escaped too, for <script>).
std::string JsonString(const std::string& utf8);

}  // namespace evidor::refhost

#include "refhost/map_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <unordered_set>

#include "platform/text/text.h"
#include "refhost/map_page.h"

namespace evidor::refhost {

namespace {

std::string BaseName(const std::string& file) {
  std::string name = std::filesystem::path(file).filename().string();
  return name.substr(0, name.find('.'));
}

// Pixel coordinates far outside the window are clamped: the browser draws the part
// that shows, and no number grows without bound when zoomed in on a large area.
constexpr double kFar = 1e6;

struct Projector {
  double left, top, upp;
  long X(double x) const { return std::lround(std::clamp((x - left) / upp, -kFar, kFar)); }
  long Y(double y) const { return std::lround(std::clamp((top - y) / upp, -kFar, kFar)); }
};

void AppendRing(std::string& out, const std::vector<MapPoint>& ring, const Projector& p) {
  out += '[';
  long last_x = 0;
  long last_y = 0;
  bool any = false;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    long x = p.X(ring[i].x);
    long y = p.Y(ring[i].y);
    // Vertices that fall on the pixel of the one before add nothing to the drawing;
    // the last one stays, so that a ring closes where it began.
    if (any && x == last_x && y == last_y && i + 1 != ring.size()) continue;
    if (any) out += ',';
    out += std::to_string(x) + ',' + std::to_string(y);
    last_x = x;
    last_y = y;
    any = true;
  }
  out += ']';
}

}  // namespace

std::string JsonString(const std::string& utf8) {
  std::string out = "\"";
  std::size_t pos = 0;
  std::string_view s(utf8);
  while (pos < s.size()) {
    char32_t c = text::DecodeUtf8(s, pos);
    auto unit = [&out](unsigned v) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u%04x", v);
      out += buf;
    };
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == '<' || c == '>' || c == '&' || (c >= 0x7f && c < 0x10000)) {
      unit(static_cast<unsigned>(c));
    } else if (c >= 0x10000) {
      char32_t v = c - 0x10000;
      unit(0xD800 + static_cast<unsigned>(v >> 10));
      unit(0xDC00 + static_cast<unsigned>(v & 0x3FF));
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string MapSceneJson(MapView& view) {
  const ViewState& s = view.state();
  Projector p{s.cx - s.width / 2.0 * s.upp, s.cy + s.height / 2.0 * s.upp, s.upp};
  std::string out = "{\"view\":{\"cx\":" + Num(s.cx, 6) + ",\"cy\":" + Num(s.cy, 6) +
                    ",\"upp\":" + Num(s.upp, 9) + ",\"w\":" + std::to_string(s.width) +
                    ",\"h\":" + std::to_string(s.height) + "},\"maps\":[";
  Bounds visible = view.VisibleBounds();
  // A margin, so that point symbols at the edge are drawn whole.
  double margin = 10 * s.upp;
  visible.x1 -= margin;
  visible.y1 -= margin;
  visible.x2 += margin;
  visible.y2 += margin;
  auto* current = dynamic_cast<MapObject*>(view.CurrentObject().get());
  Selection& selection = view.selection();
  bool first_map = true;
  for (std::size_t mi : view.drawing_order()) {
    const LayerState& layer = view.layer(mi);
    if (!layer.visible) continue;
    MapDocument& doc = *view.maps()[mi];
    const MapData& data = doc.data();
    out += first_map ? "" : ",";
    first_map = false;
    out += "{\"m\":" + std::to_string(mi) + ",\"name\":" + JsonString(BaseName(data.file_name)) +
           ",\"c\":\"" + MapColour(mi) + "\",\"active\":" +
           (static_cast<int>(mi) == view.active_index() ? "true" : "false");
    std::string pts;
    std::string objs;
    std::vector<std::size_t> drawn;
    std::unordered_set<std::uint64_t> cells;
    for (std::size_t fi = 0; fi < data.features.size(); ++fi) {
      const Feature& f = data.features[fi];
      if (!f.bounds.Intersects(visible)) continue;
      int flags = (selection.Contains(&doc, fi) ? 1 : 0) |
                  (current != nullptr && current->document() == &doc && current->index() == fi
                       ? 2
                       : 0);
      std::string head = std::to_string(fi) + "," + std::to_string(f.eco) + "," +
                         std::to_string(flags);
      bool tiny = (f.bounds.x2 - f.bounds.x1) < s.upp && (f.bounds.y2 - f.bounds.y1) < s.upp;
      bool all_points = true;
      for (const Shape& sh : f.shapes) all_points = all_points && sh.kind == ShapeKind::Point;
      if (tiny || all_points) {
        for (const Shape& sh : f.shapes) {
          const MapPoint at = tiny ? MapPoint{(f.bounds.x1 + f.bounds.x2) / 2,
                                              (f.bounds.y1 + f.bounds.y2) / 2}
                                   : sh.rings.front().front();
          long x = p.X(at.x);
          long y = p.Y(at.y);
          std::uint64_t cell = (static_cast<std::uint64_t>((x + (1L << 30)) >> 1) << 32) |
                               static_cast<std::uint64_t>((y + (1L << 30)) >> 1);
          if (!cells.insert(cell).second && flags == 0) continue;
          pts += (pts.empty() ? "" : ",") + head + "," + std::to_string(x) + "," +
                 std::to_string(y);
          if (tiny) break;
        }
        drawn.push_back(fi);
        continue;
      }
      for (const Shape& sh : f.shapes) {
        if (sh.rings.empty()) continue;
        objs += objs.empty() ? "[" : ",[";
        objs += head + "," +
                (sh.kind == ShapeKind::Point ? "0" : sh.kind == ShapeKind::Line ? "1" : "2");
        for (const auto& ring : sh.rings) {
          objs += ',';
          AppendRing(objs, ring, p);
        }
        objs += ']';
      }
      drawn.push_back(fi);
    }
    out += ",\"pts\":[" + pts + "],\"objs\":[" + objs + "],\"lab\":[";
    if (layer.label_field >= 0 && drawn.size() <= kLabelLimit) {
      bool first = true;
      for (std::size_t fi : drawn) {
        const std::string& v =
            data.features[fi].values[static_cast<std::size_t>(layer.label_field)];
        if (v.empty()) continue;
        out += (first ? "[" : ",[") + std::to_string(fi) + "," + JsonString(v) + "]";
        first = false;
      }
    }
    out += "]}";
  }
  out += "]}";
  return out;
}

}  // namespace evidor::refhost

#include "refhost/map_scene.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <vector>

#include "platform/text/text.h"
#include "refhost/map_page.h"

namespace evidor::refhost {

namespace {

std::string BaseName(const std::string& file) {
  std::string name = std::filesystem::path(file).filename().string();
  return name.substr(0, name.find('.'));
}

// Whole numbers, comma-separated, appended without temporary strings: a scene of
// 100,000 points is half a million of them.
void AppendNumbers(std::string& out, std::initializer_list<long> values) {
  char buf[24];
  bool first = true;
  for (long v : values) {
    if (!first) out += ',';
    first = false;
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
  }
}

// A whole number as the bytes of its zigzag form (0, -1, 1, -2 … as 0, 1, 2, 3 …), seven
// bits a byte, the last byte without the top bit.
void AppendPacked(std::string& out, std::int64_t v) {
  auto u = static_cast<std::uint64_t>(v) << 1 ^ static_cast<std::uint64_t>(v >> 63);
  while (u >= 0x80) {
    out += static_cast<char>((u & 0x7f) | 0x80);
    u >>= 7;
  }
  out += static_cast<char>(u);
}

void AppendBase64(std::string& out, const std::string& bytes) {
  static const char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t i = 0;
  const auto byte = [&bytes](std::size_t k) {
    return static_cast<unsigned>(static_cast<unsigned char>(bytes[k]));
  };
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned n = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    out += kDigits[n >> 18];
    out += kDigits[(n >> 12) & 63];
    out += kDigits[(n >> 6) & 63];
    out += kDigits[n & 63];
  }
  if (i < bytes.size()) {
    unsigned n = byte(i) << 16 | (i + 1 < bytes.size() ? byte(i + 1) << 8 : 0);
    out += kDigits[n >> 18];
    out += kDigits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
    out += '=';
  }
}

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
    AppendNumbers(out, {x, y});
    last_x = x;
    last_y = y;
    any = true;
  }
  out += ']';
}

// The 2-pixel cells of the window (and of a margin around it) that hold a point already.
// A point outside the grid has a cell of its own.
class CellGrid {
 public:
  CellGrid(int width, int height)
      : columns_(static_cast<std::size_t>(std::max(width, 0) + 2 * kPad) / 2 + 1),
        rows_(static_cast<std::size_t>(std::max(height, 0) + 2 * kPad) / 2 + 1),
        taken_(columns_ * rows_) {}
  void Clear() { std::fill(taken_.begin(), taken_.end(), false); }
  // True when the cell of the pixel was free (it is taken now).
  bool Take(long x, long y) {
    long cx = (x + kPad) >> 1;
    long cy = (y + kPad) >> 1;
    if (cx < 0 || cy < 0 || static_cast<std::size_t>(cx) >= columns_ ||
        static_cast<std::size_t>(cy) >= rows_)
      return true;
    std::vector<bool>::reference cell =
        taken_[static_cast<std::size_t>(cy) * columns_ + static_cast<std::size_t>(cx)];
    if (cell) return false;
    cell = true;
    return true;
  }

 private:
  static constexpr long kPad = 16;  // more than the culling margin, in pixels
  std::size_t columns_;
  std::size_t rows_;
  std::vector<bool> taken_;
};

// Objects smaller than a pixel, and objects made of points only, are drawn as points.
bool DrawnAsPoints(const Feature& f, double upp) {
  if ((f.bounds.x2 - f.bounds.x1) < upp && (f.bounds.y2 - f.bounds.y1) < upp) return true;
  for (const Shape& sh : f.shapes) {
    if (sh.kind != ShapeKind::Point) return false;
  }
  return true;
}

// The points such an object is drawn as: the middle of a tiny one, else each of its points.
template <class Fn>
void ForEachPoint(const Feature& f, double upp, Fn fn) {
  if ((f.bounds.x2 - f.bounds.x1) < upp && (f.bounds.y2 - f.bounds.y1) < upp) {
    fn(MapPoint{(f.bounds.x1 + f.bounds.x2) / 2, (f.bounds.y1 + f.bounds.y2) / 2});
    return;
  }
  for (const Shape& sh : f.shapes) {
    if (!sh.rings.empty() && !sh.rings.front().empty()) fn(sh.rings.front().front());
  }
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

MapScene::Key MapScene::KeyOf(MapView& view) {
  const ViewState& s = view.state();
  Key k{s.cx, s.cy, s.upp, s.width, s.height, view.active_index(), view.drawing_order(), {}};
  for (std::size_t mi = 0; mi < view.maps().size(); ++mi) {
    k.layers.emplace_back(view.layer(mi).visible, view.layer(mi).label_field);
  }
  return k;
}

void MapScene::Build(MapView& view) {
  const ViewState& s = view.state();
  projector_ = Projector{s.cx - s.width / 2.0 * s.upp, s.cy + s.height / 2.0 * s.upp, s.upp};
  const Projector& p = projector_;
  head_ = "{\"view\":{\"cx\":" + Num(s.cx, 6) + ",\"cy\":" + Num(s.cy, 6) +
          ",\"upp\":" + Num(s.upp, 9) + ",\"w\":" + std::to_string(s.width) +
          ",\"h\":" + std::to_string(s.height) + "},\"maps\":[";
  visible_ = view.VisibleBounds();
  // A margin, so that point symbols at the edge are drawn whole.
  double margin = 10 * s.upp;
  visible_.x1 -= margin;
  visible_.y1 -= margin;
  visible_.x2 += margin;
  visible_.y2 += margin;
  parts_.clear();
  CellGrid cells(s.width, s.height);
  for (std::size_t mi : view.drawing_order()) {
    const LayerState& layer = view.layer(mi);
    if (!layer.visible) continue;
    MapDocument& doc = *view.maps()[mi];
    const MapData& data = doc.data();
    Part part;
    part.map = &doc;
    part.in_points.assign(data.features.size(), false);
    std::string& out = part.json;
    out = "{\"m\":" + std::to_string(mi) + ",\"name\":" + JsonString(BaseName(data.file_name)) +
          ",\"c\":\"" + MapColour(mi) + "\",\"active\":" +
          (static_cast<int>(mi) == view.active_index() ? "true" : "false") + ",\"pts\":\"";
    // Points go straight into the page; objects drawn as shapes are collected apart.
    std::string objs;
    std::vector<std::size_t> drawn;
    cells.Clear();
    std::string packed;
    long last_fi = 0;
    long last_eco = 0;
    for (std::size_t fi = 0; fi < data.features.size(); ++fi) {
      const Feature& f = data.features[fi];
      if (!f.bounds.Intersects(visible_)) continue;
      if (DrawnAsPoints(f, s.upp)) {
        ForEachPoint(f, s.upp, [&](const MapPoint& at) {
          long x = p.X(at.x);
          long y = p.Y(at.y);
          if (!cells.Take(x, y)) return;
          // Numbers and registration numbers as differences from the point before:
          // both mostly grow in small steps, and most points take six bytes.
          const long dfi = static_cast<long>(fi) - last_fi;
          const long deco = static_cast<long>(f.eco) - last_eco;
          for (long v : {dfi, deco, x, y}) AppendPacked(packed, v);
          last_fi = static_cast<long>(fi);
          last_eco = f.eco;
          part.in_points[fi] = true;
        });
        drawn.push_back(fi);
        continue;
      }
      for (const Shape& sh : f.shapes) {
        if (sh.rings.empty()) continue;
        objs += objs.empty() ? "[" : ",[";
        AppendNumbers(objs, {static_cast<long>(fi), static_cast<long>(f.eco),
                             sh.kind == ShapeKind::Point  ? 0L
                             : sh.kind == ShapeKind::Line ? 1L
                                                          : 2L});
        for (const auto& ring : sh.rings) {
          objs += ',';
          AppendRing(objs, ring, p);
        }
        objs += ']';
      }
      drawn.push_back(fi);
    }
    AppendBase64(out, packed);
    out += "\",\"objs\":[";
    out += objs;
    out += "],\"lab\":[";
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
    out += "]";
    parts_.push_back(std::move(part));
  }
}

std::string MapScene::Json(MapView& view) {
  Key key = KeyOf(view);
  if (!key_ || !(*key_ == key)) {
    Build(view);
    key_ = std::move(key);
  }
  // The marks: the selected objects and the current one, by map.
  std::vector<std::vector<std::pair<std::size_t, int>>> marks(parts_.size());
  auto mark = [&](Obj* object, int flag) {
    auto* o = dynamic_cast<MapObject*>(object);
    if (o == nullptr) return;
    for (std::size_t k = 0; k < parts_.size(); ++k) {
      if (parts_[k].map != o->document()) continue;
      if (!o->feature().bounds.Intersects(visible_)) return;
      marks[k].emplace_back(o->index(), flag);
      return;
    }
  };
  for (const Ref<Obj>& o : view.selection().items()) mark(o.get(), 1);
  mark(view.CurrentObject().get(), 2);

  std::size_t size = head_.size() + 2;
  for (const Part& part : parts_) size += part.json.size() + 16;
  std::string out;
  out.reserve(size + 32 * view.selection().items().size());
  out += head_;
  for (std::size_t k = 0; k < parts_.size(); ++k) {
    const Part& part = parts_[k];
    const MapData& data = part.map->data();
    auto& list = marks[k];
    // The current object may be selected too: one entry with both flags.
    std::sort(list.begin(), list.end());
    std::string mk;
    std::string mp;
    for (std::size_t i = 0; i < list.size(); ++i) {
      std::size_t fi = list[i].first;
      int flags = list[i].second;
      while (i + 1 < list.size() && list[i + 1].first == fi) flags |= list[++i].second;
      if (!mk.empty()) mk += ',';
      AppendNumbers(mk, {static_cast<long>(fi), flags});
      // A marked point that another point hid from the drawing is drawn all the same.
      const Feature& f = data.features[fi];
      if (part.in_points[fi] || !DrawnAsPoints(f, projector_.upp)) continue;
      ForEachPoint(f, projector_.upp, [&](const MapPoint& at) {
        if (!mp.empty()) mp += ',';
        AppendNumbers(mp, {static_cast<long>(fi), static_cast<long>(f.eco),
                           projector_.X(at.x), projector_.Y(at.y)});
      });
    }
    out += k == 0 ? "" : ",";
    out += part.json;
    out += ",\"mk\":[";
    out += mk;
    out += "],\"mp\":[";
    out += mp;
    out += "]}";
  }
  out += "]}";
  return out;
}

std::string MapSceneJson(MapView& view) {
  MapScene scene;
  return scene.Json(view);
}

}  // namespace evidor::refhost

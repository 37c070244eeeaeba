/*
 * Reads vector map files through GDAL into MapData and converts such maps between coordinate
 * systems. Loading flattens each feature's geometry into simple shapes (points, lines, polygons
 * with rings), merges the attribute names of all layers into one list, stores values as text, and
 * accumulates bounds per feature and for the whole map. The declared system is kept as WKT2 text,
 * empty when absent or when it claims degrees that the coordinates cannot be. TransformMap,
 * SameSrs and SrsName parse that text again with FromWkt, so every system is handled in
 * traditional GIS axis order (x first).
 */
#include "refhost/map_file.h"

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/error.h"

namespace evidor::refhost {

void Bounds::Add(double x, double y) {
  // Non-finite coordinates are skipped so one NaN or infinity cannot spoil the min/max for the
  // whole box.
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  // The first point sets both corners; otherwise the zero defaults would wrongly stretch the box
  // to the origin.
  if (empty) {
    x1 = x2 = x;
    y1 = y2 = y;
    empty = false;
    return;
  }
  x1 = std::min(x1, x);
  x2 = std::max(x2, x);
  y1 = std::min(y1, y);
  y2 = std::max(y2, y);
}

void Bounds::Add(const Bounds& other) {
  // Adding only the two opposite corners gives the same box as adding every point of `other`.
  if (other.empty) return;
  Add(other.x1, other.y1);
  Add(other.x2, other.y2);
}

bool Bounds::Intersects(const Bounds& o) const {
  // Edges are closed, so boxes that only touch count as intersecting; an empty box intersects
  // nothing.
  return !empty && !o.empty && x1 <= o.x2 && o.x1 <= x2 && y1 <= o.y2 && o.y1 <= y2;
}

namespace {

// Only x and y are copied; any z or m values are dropped.
std::vector<MapPoint> Points(const OGRSimpleCurve& curve) {
  std::vector<MapPoint> out;
  out.reserve(static_cast<std::size_t>(curve.getNumPoints()));
  for (int i = 0; i < curve.getNumPoints(); ++i) out.push_back({curve.getX(i), curve.getY(i)});
  return out;
}

// Each simple part becomes one Shape appended to `f`; collections and curves recurse, so nested
// multi-geometries flatten into a single list.
void AddGeometry(const OGRGeometry& g, Feature& f) {
  if (g.IsEmpty()) return;
  if (g.hasCurveGeometry()) {
    // Arcs are drawn as the chords GDAL approximates them with.
    std::unique_ptr<OGRGeometry> linear(g.getLinearGeometry());
    if (linear) AddGeometry(*linear, f);
    return;
  }
  // wkbFlatten strips the Z/M flags, so 3D variants such as a PointZ fall into the same cases.
  switch (wkbFlatten(g.getGeometryType())) {
    case wkbPoint: {
      const OGRPoint* p = g.toPoint();
      // A point is stored as a Shape with one ring holding one point, so bounds and transforms can
      // walk every kind the same way.
      f.shapes.push_back({ShapeKind::Point, {{{p->getX(), p->getY()}}}});
      break;
    }
    case wkbLineString:
    case wkbLinearRing:
      f.shapes.push_back({ShapeKind::Line, {Points(*g.toLineString())}});
      break;
    case wkbPolygon: {
      const OGRPolygon* poly = g.toPolygon();
      Shape s{ShapeKind::Polygon, {}};
      // The exterior ring is pushed first to keep the rule that rings[0] is the outer ring and the
      // rest are holes.
      if (poly->getExteriorRing() != nullptr) s.rings.push_back(Points(*poly->getExteriorRing()));
      for (int i = 0; i < poly->getNumInteriorRings(); ++i)
        s.rings.push_back(Points(*poly->getInteriorRing(i)));
      f.shapes.push_back(std::move(s));
      break;
    }
    case wkbMultiPoint:
    case wkbMultiLineString:
    case wkbMultiPolygon:
    case wkbGeometryCollection: {
      const OGRGeometryCollection* c = g.toGeometryCollection();
      for (int i = 0; i < c->getNumGeometries(); ++i) AddGeometry(*c->getGeometryRef(i), f);
      break;
    }
    default:
      break;  // surfaces, TINs …: nothing a map window of this host draws
  }
}

int FieldIndex(OGRFeatureDefn* defn, const char* const* names) {
  for (const char* const* n = names; *n != nullptr; ++n) {
    int i = defn->GetFieldIndex(*n);  // ignores letter case
    if (i >= 0) return i;
  }
  return -1;
}

// Letter case ignored for ASCII, the rest compared as it is (names like "Název").
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x < 0x80 && y < 0x80 ? std::tolower(x) != std::tolower(y) : x != y) return false;
  }
  return true;
}

// Degrees declared for coordinates that cannot be degrees: no real declaration.
bool ImpossibleDegrees(const OGRSpatialReference& srs, const Bounds& b) {
  // The half-degree margin allows slightly overshooting data; a GeoJSON point at 12000, 20000
  // exceeds 180.5, so its implied WGS84 is discarded.
  return srs.IsGeographic() && !b.empty &&
         (b.x1 < -180.5 || b.x2 > 180.5 || b.y1 < -90.5 || b.y2 > 90.5);
}

OGRSpatialReference FromWkt(const std::string& wkt) {
  OGRSpatialReference srs;
  // Traditional order keeps x as longitude or easting, matching how MapPoints are stored; without
  // it EPSG:4326 would expect latitude first.
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  if (srs.importFromWkt(wkt.c_str()) != OGRERR_NONE) {
    // Only the first 80 characters of the WKT go into the message.
    throw Error("Neznámý souřadnicový systém: " + wkt.substr(0, 80));
  }
  return srs;
}

std::string ToWkt(const OGRSpatialReference& srs) {
  char* text = nullptr;
  const char* options[] = {"FORMAT=WKT2_2018", nullptr};
  // Failure yields "", which callers store as "no declared system".
  if (srs.exportToWkt(&text, options) != OGRERR_NONE || text == nullptr) {
    CPLFree(text);
    return "";
  }
  std::string out = text;
  CPLFree(text);
  return out;
}

}  // namespace

int DefaultLabelField(const MapData& map) {
  // The list order is the priority: for fields "name" and "NAZEV" the result is NAZEV's index,
  // whatever their order in the file.
  for (const char* name : {"NAZEV", "Název", "NAME", "name"}) {
    int i = FieldIndex(map, name);
    if (i >= 0) return i;
  }
  return -1;
}

// The exact pass comes first, so an exactly spelled field wins over an earlier one that differs
// only in case.
int FieldIndex(const MapData& map, const std::string& name) {
  for (std::size_t i = 0; i < map.fields.size(); ++i) {
    if (map.fields[i] == name) return static_cast<int>(i);
  }
  for (std::size_t i = 0; i < map.fields.size(); ++i) {
    if (SameName(map.fields[i], name)) return static_cast<int>(i);
  }
  return -1;
}

std::string SrsToWkt(const std::string& definition) {
  OGRSpatialReference srs;
  if (definition.empty() || srs.SetFromUserInput(definition.c_str()) != OGRERR_NONE) {
    throw Error("Neznámý souřadnicový systém: " + definition);
  }
  return ToWkt(srs);
}

bool SameSrs(const std::string& a, const std::string& b) {
  // One empty text and one filled text give false; two empty texts give true.
  if (a.empty() || b.empty()) return a.empty() && b.empty();
  if (a == b) return true;
  OGRSpatialReference x = FromWkt(a);
  OGRSpatialReference y = FromWkt(b);
  // Axis mapping is ignored because both sides were built with the same traditional order; this
  // compares only the systems themselves.
  const char* options[] = {"IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES", nullptr};
  return x.IsSame(&y, options) != 0;
}

std::string SrsName(const std::string& wkt) {
  if (wkt.empty()) return "";
  OGRSpatialReference srs = FromWkt(wkt);
  // Identification may attach an EPSG code; otherwise the system's own name is returned, or ""
  // when it has none.
  srs.AutoIdentifyEPSG();
  const char* authority = srs.GetAuthorityName(nullptr);
  const char* code = srs.GetAuthorityCode(nullptr);
  if (authority != nullptr && code != nullptr) return std::string(authority) + ":" + code;
  const char* name = srs.GetName();
  return name != nullptr ? name : "";
}

MapData TransformMap(MapData map, const std::string& to_wkt) {
  // The map is taken by value, so this early return hands back the caller's data untouched.
  if (map.srs_wkt.empty() || to_wkt.empty() || SameSrs(map.srs_wkt, to_wkt)) return map;
  OGRSpatialReference from = FromWkt(map.srs_wkt);
  OGRSpatialReference to = FromWkt(to_wkt);
  std::unique_ptr<OGRCoordinateTransformation> ct(OGRCreateCoordinateTransformation(&from, &to));
  if (!ct) {
    throw Error("Mapu " + map.file_name + " nelze převést do souřadnicového systému okna: " +
                CPLGetLastErrorMsg());
  }
  // These buffers are reused for every ring to avoid a fresh allocation per ring.
  std::vector<double> xs;
  std::vector<double> ys;
  std::vector<int> ok;
  std::vector<Feature> kept;
  kept.reserve(map.features.size());
  // Bounds are rebuilt from the transformed points only, for the map and for each feature.
  map.bounds = Bounds{};
  for (Feature& f : map.features) {
    bool whole = true;
    f.bounds = Bounds{};
    for (Shape& s : f.shapes) {
      for (auto& ring : s.rings) {
        xs.resize(ring.size());
        ys.resize(ring.size());
        ok.assign(ring.size(), 0);
        for (std::size_t i = 0; i < ring.size(); ++i) {
          xs[i] = ring[i].x;
          ys[i] = ring[i].y;
        }
        if (!ring.empty() &&
            !ct->Transform(ring.size(), xs.data(), ys.data(), nullptr, ok.data())) {
          whole = false;
        }
        // Once a point fails, this loop stops, and later rings of the same feature are left
        // untransformed; the feature is then dropped anyway.
        for (std::size_t i = 0; i < ring.size() && whole; ++i) {
          if (!ok[i] || !std::isfinite(xs[i]) || !std::isfinite(ys[i])) whole = false;
          ring[i] = {xs[i], ys[i]};
          f.bounds.Add(xs[i], ys[i]);
        }
      }
    }
    if (!whole) continue;  // outside the domain: drawing it anywhere would mislead
    map.bounds.Add(f.bounds);
    kept.push_back(std::move(f));
  }
  map.features = std::move(kept);
  // The new system is recorded only after every feature has been converted.
  map.srs_wkt = to_wkt;
  return map;
}

MapData LoadMapFile(const std::string& file_name) {
  static std::once_flag registered;
  // call_once registers the drivers once, even when several threads load maps at the same time.
  std::call_once(registered, [] { GDALAllRegister(); });

  std::error_code ec;
  std::filesystem::path path = std::filesystem::absolute(file_name, ec);
  // A path that cannot be made absolute or is no regular file gets the "neexistuje" message before
  // GDAL is asked.
  if (ec || !std::filesystem::is_regular_file(path, ec)) {
    throw Error("Mapový soubor " + file_name + " neexistuje");
  }
  GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY,
                                            nullptr, nullptr, nullptr));
  if (!ds) {
    throw Error("Soubor " + file_name + " nelze otevřít jako vektorovou mapu: " +
                CPLGetLastErrorMsg());
  }
  MapData map;
  map.file_name = path.lexically_normal().string();
  static const char* const kEco[] = {"ECO", nullptr};
  const OGRSpatialReference* declared = nullptr;
  for (OGRLayer* layer : ds->GetLayers()) {
    OGRFeatureDefn* defn = layer->GetLayerDefn();
    int eco = FieldIndex(defn, kEco);
    // The first layer that has a spatial reference supplies the declaration; the systems of later
    // layers are not compared with it.
    if (declared == nullptr) declared = layer->GetSpatialRef();
    // Where each of the layer's fields sits among the map's.
    std::vector<std::size_t> slot;
    // slot maps a layer's field index to its index in map.fields, by exact name. Example: layer 1
    // has ECO, NAZEV giving slots 0, 1; layer 2 has NAZEV, POPIS giving slots 1, 2.
    for (int i = 0; i < defn->GetFieldCount(); ++i) {
      std::string name = defn->GetFieldDefn(i)->GetNameRef();
      auto at = std::find(map.fields.begin(), map.fields.end(), name);
      slot.push_back(static_cast<std::size_t>(at - map.fields.begin()));
      if (at == map.fields.end()) map.fields.push_back(name);
    }
    layer->ResetReading();
    for (const auto& feature : *layer) {
      Feature f;
      if (eco >= 0 && feature->IsFieldSetAndNotNull(eco)) {
        // The value is read as 64-bit, so a text "77" also parses, and is then narrowed to 32
        // bits.
        f.eco = static_cast<std::int32_t>(feature->GetFieldAsInteger64(eco));
      }
      for (int i = 0; i < defn->GetFieldCount(); ++i) {
        if (!feature->IsFieldSetAndNotNull(i)) continue;
        // values grow only as far as the highest set field; unset fields stay "".
        if (f.values.size() <= slot[static_cast<std::size_t>(i)])
          f.values.resize(slot[static_cast<std::size_t>(i)] + 1);
        f.values[slot[static_cast<std::size_t>(i)]] = feature->GetFieldAsString(i);
      }
      if (const OGRGeometry* g = feature->GetGeometryRef()) AddGeometry(*g, f);
      if (f.shapes.empty()) continue;  // nothing to draw, nothing to pick
      for (const Shape& s : f.shapes) {
        for (const auto& ring : s.rings) {
          for (const MapPoint& p : ring) f.bounds.Add(p.x, p.y);
        }
      }
      map.bounds.Add(f.bounds);
      map.features.push_back(std::move(f));
    }
  }
  // Padding runs after all layers, because fields added by later layers must also get an entry in
  // earlier features.
  for (Feature& f : map.features) f.values.resize(map.fields.size());
  if (declared != nullptr && !ImpossibleDegrees(*declared, map.bounds)) {
    map.srs_wkt = ToWkt(*declared);
  }
  return map;
}

}  // namespace evidor::refhost

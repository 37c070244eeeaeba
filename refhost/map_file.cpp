#include "refhost/map_file.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/error.h"

namespace evidor::refhost {

void Bounds::Add(double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;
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
  if (other.empty) return;
  Add(other.x1, other.y1);
  Add(other.x2, other.y2);
}

bool Bounds::Intersects(const Bounds& o) const {
  return !empty && !o.empty && x1 <= o.x2 && o.x1 <= x2 && y1 <= o.y2 && o.y1 <= y2;
}

namespace {

std::vector<MapPoint> Points(const OGRSimpleCurve& curve) {
  std::vector<MapPoint> out;
  out.reserve(static_cast<std::size_t>(curve.getNumPoints()));
  for (int i = 0; i < curve.getNumPoints(); ++i) out.push_back({curve.getX(i), curve.getY(i)});
  return out;
}

void AddGeometry(const OGRGeometry& g, Feature& f) {
  if (g.IsEmpty()) return;
  if (g.hasCurveGeometry()) {
    // Arcs are drawn as the chords GDAL approximates them with.
    std::unique_ptr<OGRGeometry> linear(g.getLinearGeometry());
    if (linear) AddGeometry(*linear, f);
    return;
  }
  switch (wkbFlatten(g.getGeometryType())) {
    case wkbPoint: {
      const OGRPoint* p = g.toPoint();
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

}  // namespace

MapData LoadMapFile(const std::string& file_name) {
  static std::once_flag registered;
  std::call_once(registered, [] { GDALAllRegister(); });

  std::error_code ec;
  std::filesystem::path path = std::filesystem::absolute(file_name, ec);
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
  static const char* const kLabel[] = {"NAZEV", "Název", "NAME", "POPIS", nullptr};
  for (OGRLayer* layer : ds->GetLayers()) {
    OGRFeatureDefn* defn = layer->GetLayerDefn();
    int eco = FieldIndex(defn, kEco);
    int label = FieldIndex(defn, kLabel);
    layer->ResetReading();
    for (const auto& feature : *layer) {
      Feature f;
      if (eco >= 0 && feature->IsFieldSetAndNotNull(eco)) {
        f.eco = static_cast<std::int32_t>(feature->GetFieldAsInteger64(eco));
      }
      if (label >= 0 && feature->IsFieldSetAndNotNull(label)) {
        f.label = feature->GetFieldAsString(label);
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
  return map;
}

}  // namespace evidor::refhost

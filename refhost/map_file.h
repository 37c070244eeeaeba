#pragma once
// Map files: vector data that GDAL reads (GeoJSON, Shapefile, GeoPackage …). Every
// feature of every layer becomes one drawn object; its registration number is the
// attribute ECO (0 when the feature has none). Every attribute is kept as text, for the
// labels and the identify tool.
#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"

namespace evidor::refhost {

// Bounds in map units; `empty` until the first point is added.
struct Bounds {
  double x1 = 0;
  double y1 = 0;
  double x2 = 0;
  double y2 = 0;
  bool empty = true;

  void Add(double x, double y);
  void Add(const Bounds& other);
  bool Intersects(const Bounds& other) const;
};

enum class ShapeKind { Point, Line, Polygon };

// One simple part of a feature: a point, a line, or a polygon with its rings (the first
// ring outer, the others holes).
struct Shape {
  ShapeKind kind = ShapeKind::Point;
  std::vector<std::vector<MapPoint>> rings;
};

struct Feature {
  std::int32_t eco = 0;
  std::vector<std::string> values;  // by MapData::fields; "" where a layer lacks the field
  std::vector<Shape> shapes;
  Bounds bounds;
};

struct MapData {
  std::string file_name;  // absolute
  std::vector<std::string> fields;  // attribute names of every layer, first seen first
  std::vector<Feature> features;
  Bounds bounds;
  // The declared coordinate system as WKT; empty when the file declares none. Degrees
  // declared for coordinates that cannot be degrees (a GeoJSON file without "crs" in
  // metres) count as no declaration.
  std::string srs_wkt;
};

// Reads every layer of the file. Raises evidor::Error with a Czech message when the
// file cannot be opened as vector data.
MapData LoadMapFile(const std::string& file_name);

// The index of the field that labels the map by default: the first of NAZEV, Název,
// NAME, name that the map has (letter case ignored); -1 for none.
int DefaultLabelField(const MapData& map);
// The field's index by name (letter case ignored), -1 when the map has no such field.
int FieldIndex(const MapData& map, const std::string& name);

// A coordinate system given as "EPSG:5514", WKT or a PROJ string, as WKT; raises
// evidor::Error for a text no system is made of.
std::string SrsToWkt(const std::string& definition);
// True when both texts describe the same system (empty texts are no system).
bool SameSrs(const std::string& wkt_a, const std::string& wkt_b);
// The map with every coordinate transformed from its declared system into `to_wkt`;
// a map without a declared system, or one already in that system, comes back as it is.
// Objects whose points lie outside the transformation's domain are left out. Raises
// evidor::Error when no transformation between the systems exists.
MapData TransformMap(MapData map, const std::string& to_wkt);
// A short name of the system for the status line ("EPSG:5514"), or its own name.
std::string SrsName(const std::string& wkt);

}  // namespace evidor::refhost

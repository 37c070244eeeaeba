#pragma once
// Map files: vector data that GDAL reads (GeoJSON, Shapefile, GeoPackage …). Every
// feature of every layer becomes one drawn object; its registration number is the
// attribute ECO (0 when the feature has none).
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
  std::string label;  // a name attribute, for the tooltip
  std::vector<Shape> shapes;
  Bounds bounds;
};

struct MapData {
  std::string file_name;  // absolute
  std::vector<Feature> features;
  Bounds bounds;
};

// Reads every layer of the file. Raises evidor::Error with a Czech message when the
// file cannot be opened as vector data.
MapData LoadMapFile(const std::string& file_name);

}  // namespace evidor::refhost

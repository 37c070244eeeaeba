#pragma once
// The page the main window shows: the menu bar built from the module's menu items, the
// tool bar, the layer list, the map drawn on a canvas (map_scene.h, assets/map_page.js),
// the identify panel and the status line. Every action is a link the window handles:
//   menu;N            runs command N with the view
//   obj;M;F           object F of map M becomes current (and the only one selected)
//   obj;none          a click on empty map: no current object, nothing selected
//   ident;M;F         the identify panel shows object F of map M; ident;none closes it
//   tool;pick|info    what a click on the map does: pick, or identify
//   map;M             map M becomes the active map
//   vis;M;0|1         hides or shows map M
//   order;M;up|down   moves map M in the drawing order
//   label;M;K         map M is labelled by its attribute K (-1: no labels)
//   zoom;in|out|all|back|sel
//   view;CX;CY;UPP    centre and map units per pixel (panning, the mouse wheel)
//   rect;X1;Y1;X2;Y2  zoom to a rectangle drawn with Shift and the mouse
//   size;W;H          the map area's real size in pixels, reported by the page
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "refhost/host_model.h"
#include "refhost/map_scene.h"
#include "refhost/plugin_host.h"

namespace evidor::refhost {

struct MapPageInput {
  MapView* view = nullptr;
  std::vector<MenuItem> menu;
  // File names (relative to the page) of the menu pictures, by resource name.
  std::vector<std::pair<std::string, std::string>> pictures;
  std::string status;  // a message of the host, shown in the status line
  bool identify_tool = false;
  // The object the identify panel shows: map index, feature index.
  std::optional<std::pair<std::size_t, std::size_t>> identified;
  // The number of this page among those the window wrote (how often it drew).
  std::uint64_t drawing = 0;
  // The scene kept between the window's drawings (none: built afresh).
  MapScene* scene = nullptr;
};

// The page as UTF-8 markup.
std::string MapPage(const MapPageInput& input);

// A number for markup and links: decimal point whatever the locale, no exponent.
std::string Num(double value, int decimals);

// The colour a map is drawn in, by its position in the view.
const char* MapColour(std::size_t map_index);

}  // namespace evidor::refhost

#pragma once
// The page the main window shows: the menu bar built from the module's menu items, the
// tool bar, the map drawn as SVG and the status line. Every action is a link the window
// handles itself:
//   menu;N            runs command N with the view
//   obj;M;F           object F of map M becomes current (and the only one selected)
//   map;M             map M becomes the active map
//   zoom;in|out|all|back|sel
//   view;CX;CY;UPP    centre and map units per pixel (panning, the mouse wheel)
//   rect;X1;Y1;X2;Y2  zoom to a rectangle drawn with Shift and the mouse
//   size;W;H          the map area's real size in pixels, reported by the page
#include <string>
#include <vector>

#include "refhost/host_model.h"
#include "refhost/plugin_host.h"

namespace evidor::refhost {

struct MapPageInput {
  MapView* view = nullptr;
  std::vector<MenuItem> menu;
  // File names (relative to the page) of the menu pictures, by resource name.
  std::vector<std::pair<std::string, std::string>> pictures;
  std::string status;  // a message of the host, shown in the status line
};

// The page as UTF-8 markup.
std::string MapPage(const MapPageInput& input);

// A number for markup and links: decimal point whatever the locale, no exponent.
std::string Num(double value, int decimals);

}  // namespace evidor::refhost

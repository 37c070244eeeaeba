#pragma once
// What the map page draws, as data for its canvas: the visible maps' objects in window
// pixels, culled to the view and to the screen's resolution, with their selection marks
// and labels. The page's script draws it and picks from it (assets/map_page.js), so a
// map of 100,000 objects costs one pass here and a few milliseconds in the browser.
//
// JSON: {"view":{cx,cy,upp,w,h},"maps":[M...]} with the maps from the bottom of the
// drawing to its top, hidden ones left out. M = {"m":index,"name","c":colour,
// "active":bool,"pts":[fi,eco,flags,x,y, ...],"objs":[[fi,eco,flags,kind,ring...]...],
// "lab":[[fi,text]...]} where flags has 1 for selected and 2 for current, kind is 1 for a
// line and 2 for an area, and a ring is [x,y,x,y...] in whole pixels. Objects smaller
// than a pixel are drawn as points; of the points falling into one 2-pixel cell only the
// first is drawn (a marked one is always drawn). The text is plain ASCII.
#include <cstddef>
#include <string>

#include "refhost/host_model.h"

namespace evidor::refhost {

// Labels are placed only while a map shows at most this many objects.
inline constexpr std::size_t kLabelLimit = 3000;

std::string MapSceneJson(MapView& view);

// A text as a JSON string literal holding only ASCII ("<" escaped too, for <script>).
std::string JsonString(const std::string& utf8);

}  // namespace evidor::refhost

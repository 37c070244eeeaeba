/*
 * Builds the main window's whole page as one HTML string from a MapPageInput: a menu bar that
 * groups the module's items by submenu, a tool bar, the layer list, a canvas the embedded script
 * draws on, an optional identify panel and a status line. Every piece reads the MapView in the
 * input, so in.view must be set before MapPage is called. The scene goes into a JSON script
 * element. It comes either from the kept MapScene, which reuses its last build while the view is
 * unchanged, or is built afresh.
 */
#include "refhost/map_page.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "refhost/map_scene.h"
#include "refhost/html_text.h"

namespace evidor::refhost {

namespace assets {
extern const char kMapPageCss[];
extern const char kMapPageJs[];
}  // namespace assets

namespace {

const auto& Escape = HtmlEscape;

std::string BaseName(const std::string& file) {
  std::string name = std::filesystem::path(file).filename().string();
  // Keeps the file name up to its first dot, so "Lampy.geojson" gives "Lampy" and "a.b.shp" gives
  // "a". A name without a dot stays whole, because find returns npos.
  return name.substr(0, name.find('.'));
}

// Fill and line colours of the maps, by position in the view.
const char* const kColours[] = {"#3a7d44", "#c0392b", "#2c5aa0", "#8e44ad", "#b7791f", "#16a085"};

// Units of the view's system, for the scale bar and the cursor's coordinates.
struct Units {
  std::string name = "m";
  int decimals = 2;
};

Units ViewUnits(const MapView& view) {
  Units u;
  // rfind with position 0 matches only at the start, so a WKT beginning with GEOGCRS or GEOGCS
  // switches to degrees with 6 decimals. Any other text, the empty one included, keeps metres with
  // 2.
  if (view.srs_wkt().rfind("GEOGCRS", 0) == 0 || view.srs_wkt().rfind("GEOGCS", 0) == 0) {
    u.name = "°";
    u.decimals = 6;
  }
  return u;
}

std::string LayerList(const MapView& view) {
  std::string h = "<div id=\"layerlist\"><h2>Vrstvy</h2>";
  const auto& order = view.drawing_order();
  // The top of the drawing first, as a GIS lists its layers.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    // mi is the map's index in view.maps(), not its row position. The checkbox, the links and the
    // colour all use it, so a row keeps its identity when the order changes.
    std::size_t mi = *it;
    const MapData& data = view.maps()[mi]->data();
    const LayerState& layer = view.layer(mi);
    std::string m = std::to_string(mi);
    std::string name = Escape(BaseName(data.file_name));
    bool active = static_cast<int>(mi) == view.active_index();
    h += "<div class=\"layer" + std::string(active ? " active" : "") + "\" data-map=\"" + name +
         "\"><div class=\"row\"><input type=\"checkbox\" data-m=\"" + m + "\" title=\"Zobrazit\"" +
         (layer.visible ? " checked" : "") + "><span class=\"swatch\" style=\"background:" +
         MapColour(mi) + "\"></span><a class=\"name\" href=\"map;" + m +
         "\" title=\"Aktivní mapa: " + Escape(data.file_name) + "\">" + name +
         "</a><a class=\"move\" href=\"order;" + m + ";up\" title=\"Výš\">&#9650;</a>"
         "<a class=\"move\" href=\"order;" + m + ";down\" title=\"Níž\">&#9660;</a></div>"
         "<label>Popisky: <select data-m=\"" + m + "\"><option value=\"-1\"" +
         (layer.label_field < 0 ? " selected" : "") + ">(žádné)</option>";
    // Option values are field indices. A label_field of -1 selects the first option, and an index
    // past the list selects none.
    for (std::size_t k = 0; k < data.fields.size(); ++k) {
      h += "<option value=\"" + std::to_string(k) + "\"" +
           (layer.label_field == static_cast<int>(k) ? " selected" : "") + ">" +
           Escape(data.fields[k]) + "</option>";
    }
    h += "</select></label></div>";
  }
  return h + "</div>";
}

std::string IdentifyPanel(MapView& view, std::size_t mi, std::size_t fi) {
  // Indices out of range give an empty string and no panel, so a pair that no longer names a
  // feature is dropped rather than read.
  if (mi >= view.maps().size() || fi >= view.maps()[mi]->data().features.size()) return "";
  const MapData& data = view.maps()[mi]->data();
  const Feature& f = data.features[fi];
  std::string h = "<div id=\"identify\"><h2><span>" + Escape(BaseName(data.file_name)) +
                  ": objekt " + std::to_string(fi + 1) +
                  "</span><a href=\"ident;none\" title=\"Zavřít\">&times;</a></h2><table>";
  h += "<tr><th>EČO</th><td>" + std::to_string(f.eco) + "</td></tr>";
  for (std::size_t k = 0; k < data.fields.size(); ++k) {
    // Reads f.values by field index, so each feature must hold a value for every field of its map.
    h += "<tr><th>" + Escape(data.fields[k]) + "</th><td>" + Escape(f.values[k]) + "</td></tr>";
  }
  return h + "</table></div>";
}

}  // namespace

const char* MapColour(std::size_t map_index) {
  // Wraps around the six colours: map 7 gets index 1, the same colour as map 1.
  return kColours[map_index % (sizeof kColours / sizeof kColours[0])];
}

std::string Num(double value, int decimals) {
  if (!std::isfinite(value)) return "0";
  char buf[64];
  // Fixed format writes no exponent and to_chars ignores the locale, so Num(1e7, 2) is
  // "10000000.00". A value too long for the 64-byte buffer, such as 1e300, fails and gives "0", as
  // NaN and infinities do.
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return "0";
  return std::string(buf, r.ptr);
}

std::string MapPage(const MapPageInput& in) {
  MapView& view = *in.view;
  const ViewState& s = view.state();
  std::string active_name;
  // active_index is -1 with no active map. active_name then stays empty, and the title and the
  // status line leave it out.
  if (view.active_index() >= 0) {
    active_name = BaseName(view.maps()[static_cast<std::size_t>(view.active_index())]->FileName());
  }

  std::string h = "<!DOCTYPE html>\n<html><head><meta charset=\"windows-1250\"><title>Tervan 7";
  if (!active_name.empty()) h += " - " + Escape(active_name);
  h += "</title><style>" + std::string(assets::kMapPageCss) + "</style></head><body>\n";
  // Menu bar: the host's own "Mapa" menu and the submenus of the module's items.
  h += "<div class=\"bar\" id=\"menubar\">";
  h += "<div class=\"menu\" tabindex=\"0\" data-menu=\"Mapa\">Mapa<div class=\"drop\">"
       "<a href=\"zoom;all\">Celá mapa</a><a href=\"zoom;sel\">Na výběr</a>"
       "<a href=\"zoom;back\">Předchozí pohled</a></div></div>";
  // Collects each distinct submenu once, in the order of its first item, so each gets one
  // drop-down holding its items in input order.
  std::vector<std::string> submenus;
  for (const MenuItem& m : in.menu) {
    if (std::find(submenus.begin(), submenus.end(), m.submenu) == submenus.end())
      submenus.push_back(m.submenu);
  }
  for (const std::string& sub : submenus) {
    h += "<div class=\"menu\" tabindex=\"0\" data-menu=\"" + Escape(sub) + "\">" +
         Escape(sub.empty() ? "Moduly" : sub) + "<div class=\"drop\">";
    for (const MenuItem& m : in.menu) {
      if (m.submenu != sub) continue;
      if (m.separator) {
        h += "<hr>";
        continue;
      }
      h += "<a href=\"menu;" + std::to_string(m.index) + "\" data-command=\"" + Escape(m.name) +
           "\">";
      std::string picture;
      // All pictures are scanned, and the last one with the item's bitmap name wins. Without a
      // match an empty span takes the picture's place.
      for (const auto& [name, file] : in.pictures) {
        if (name == m.bitmap) picture = file;
      }
      if (!picture.empty()) {
        h += "<img class=\"pic\" alt=\"\" src=\"" + Escape(picture) + "\">";
      } else {
        h += "<span class=\"pic\"></span>";
      }
      h += Escape(m.caption) + "</a>";
    }
    h += "</div></div>";
  }
  h += "</div>\n";

  // Tool bar.
  h += "<div class=\"tools\"><a href=\"zoom;in\" title=\"Přiblížit\">+</a>"
       "<a href=\"zoom;out\" title=\"Oddálit\">&minus;</a>"
       "<a href=\"zoom;all\" title=\"Celá mapa\">Vše</a>"
       "<a href=\"zoom;sel\" title=\"Na výběr\">Výběr</a>"
       "<a href=\"zoom;back\" title=\"Předchozí pohled\">Zpět</a>";
  h += std::string("<a href=\"tool;") + (in.identify_tool ? "pick\" class=\"on\"" : "info\"") +
       " id=\"infotool\" title=\"Informace o objektu pod kurzorem\">Informace</a>";
  h += "<span class=\"maps\">Mapy:</span>";
  for (std::size_t i = 0; i < view.maps().size(); ++i) {
    h += "<a href=\"map;" + std::to_string(i) + "\"" +
         (static_cast<int>(i) == view.active_index() ? " class=\"active\"" : "") + " title=\"" +
         Escape(view.maps()[i]->FileName()) + "\">" + Escape(BaseName(view.maps()[i]->FileName())) +
         "</a>";
  }
  h += "</div>\n<div class=\"main\">" + LayerList(view);

  // The map: drawn by the page's script from the scene.
  Units units = ViewUnits(view);
  // data-tool names the current click mode: info with the identify tool on, pick otherwise. This
  // is the opposite of the tool link above, which offers the other mode. The canvas takes the
  // view's pixel size.
  h += "<div id=\"map\" data-tool=\"" + std::string(in.identify_tool ? "info" : "pick") +
       "\" data-drawing=\"" + std::to_string(in.drawing) + "\" data-unit=\"" + units.name + "\" data-decimals=\"" + std::to_string(units.decimals) +
       "\"><canvas id=\"canvas\" width=\"" + std::to_string(s.width) + "\" height=\"" +
       std::to_string(s.height) + "\"></canvas><div id=\"scalebar\"><div class=\"text\"></div>"
       "<div class=\"line\"></div></div></div>";
  // The optional holds a map index and a feature index. IdentifyPanel checks both, so stale ones
  // give no panel.
  if (in.identified) h += IdentifyPanel(view, in.identified->first, in.identified->second);
  h += "</div>\n";

  // Status line.
  auto* current = dynamic_cast<MapObject*>(view.CurrentObject().get());
  auto& sel = view.selection();
  h += "<div class=\"statusbar\"><div class=\"status\" id=\"status\">";
  if (!active_name.empty()) h += "Aktivní mapa: " + Escape(active_name) + " | ";
  h += "Měřítko 1:" + std::to_string(view.Zoom()) + " | Vybráno: " +
       std::to_string(sel.items().size());
  // current is null when there is no current object or when it is not a MapObject, and then no
  // number is shown.
  if (current != nullptr) h += " | Aktuální objekt: EČO " + std::to_string(current->feature().eco);
  std::string srs = SrsName(view.srs_wkt());
  if (!srs.empty()) h += " | " + Escape(srs);
  if (!in.status.empty()) h += " | " + Escape(in.status);
  h += "</div><div id=\"coords\"></div></div>\n";
  h += "<script type=\"application/json\" id=\"mapdata\">";
  // Names and labels in the scene go through JsonString, which escapes "<", so the data cannot
  // close this script element.
  h += in.scene != nullptr ? in.scene->Json(view) : MapSceneJson(view);
  h += "</script>\n";
  h += "<script>" + std::string(assets::kMapPageJs) + "</script></body></html>\n";
  return h;
}

}  // namespace evidor::refhost

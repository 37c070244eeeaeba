#include "refhost/map_page.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

namespace evidor::refhost {

namespace {

std::string Escape(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string BaseName(const std::string& file) {
  std::string name = std::filesystem::path(file).filename().string();
  return name.substr(0, name.find('.'));
}

// Fill and line colours of the maps, by position in the view.
const char* const kColours[] = {"#3a7d44", "#c0392b", "#2c5aa0", "#8e44ad", "#b7791f", "#16a085"};

const char* const kScript = R"JS(
(function(){'use strict';
var svg=document.getElementById('map');if(!svg)return;
var g=document.getElementById('layers'),S=JSON.parse(svg.getAttribute('data-view'));
var busy=false,down=null,moved=false,swallow=false,box=null;
function go(h){if(busy)return;busy=true;var a=document.createElement('a');a.setAttribute('href',h);
  a.dataset.host='1';a.style.display='none';document.body.appendChild(a);a.click();a.remove();}
function at(e){var r=svg.getBoundingClientRect();return {x:e.clientX-r.left,y:e.clientY-r.top};}
function toMap(p){return {x:S.cx+(p.x-S.w/2)*S.upp,y:S.cy-(p.y-S.h/2)*S.upp};}
svg.addEventListener('mousedown',function(e){if(e.button!==0)return;down=at(e);moved=false;box=null;e.preventDefault();});
window.addEventListener('mousemove',function(e){if(!down)return;var p=at(e),dx=p.x-down.x,dy=p.y-down.y;
  if(!moved&&Math.abs(dx)+Math.abs(dy)<5)return;moved=true;
  if(e.shiftKey||box){if(!box){box=document.createElementNS('http://www.w3.org/2000/svg','rect');box.setAttribute('class','box');svg.appendChild(box);}
    box.setAttribute('x',Math.min(p.x,down.x));box.setAttribute('y',Math.min(p.y,down.y));
    box.setAttribute('width',Math.abs(dx));box.setAttribute('height',Math.abs(dy));}
  else g.setAttribute('transform','translate('+dx+','+dy+')');});
window.addEventListener('mouseup',function(e){if(!down)return;var p=at(e),d=down;down=null;if(!moved)return;
  moved=false;swallow=true;setTimeout(function(){swallow=false;},0);
  if(box){var a=toMap(d),b=toMap(p);go('rect;'+a.x+';'+a.y+';'+b.x+';'+b.y);}
  else go('view;'+(S.cx-(p.x-d.x)*S.upp)+';'+(S.cy+(p.y-d.y)*S.upp)+';'+S.upp);});
window.addEventListener('click',function(e){var t=e.target;
  if(swallow&&!(t&&t.dataset&&t.dataset.host)){e.stopPropagation();e.preventDefault();}},true);
svg.addEventListener('wheel',function(e){e.preventDefault();var p=at(e),c=toMap(p),u=S.upp*(e.deltaY<0?0.5:2);
  go('view;'+(c.x-(p.x-S.w/2)*u)+';'+(c.y+(p.y-S.h/2)*u)+';'+u);},{passive:false});
function fit(){var r=svg.getBoundingClientRect(),w=Math.round(r.width),h=Math.round(r.height);
  if(w>0&&h>0&&(Math.abs(w-S.w)>2||Math.abs(h-S.h)>2))go('size;'+w+';'+h);}
var timer=0;window.addEventListener('resize',function(){clearTimeout(timer);timer=setTimeout(fit,250);});
fit();
})();
)JS";

const char* const kStyle = R"CSS(
html,body{margin:0;height:100%;font:12px Tahoma,Verdana,sans-serif;background:#f0f0f0}
body{display:flex;flex-direction:column;overflow:hidden}
.bar{display:flex;align-items:stretch;background:#f5f5f5;border-bottom:1px solid #ccc;min-height:22px}
.menu{position:relative;padding:3px 10px;cursor:default;outline:none}
.menu:hover,.menu:focus-within{background:#dde6f3}
.drop{display:none;position:absolute;left:0;top:100%;background:#fff;border:1px solid #999;
  box-shadow:2px 2px 4px rgba(0,0,0,.3);min-width:170px;z-index:10;padding:2px 0}
.menu:hover .drop,.menu:focus-within .drop{display:block}
.drop a{display:flex;align-items:center;gap:6px;padding:3px 10px;color:#000;text-decoration:none;white-space:nowrap}
.drop a:hover{background:#316ac5;color:#fff}
.drop .pic{width:16px;height:16px;display:inline-block}
.drop hr{border:0;border-top:1px solid #ccc;margin:3px 2px}
.tools{display:flex;gap:2px;padding:2px 4px;background:#ececec;border-bottom:1px solid #ccc;align-items:center}
.tools a{padding:1px 7px;border:1px solid #bbb;border-radius:2px;background:#fafafa;color:#000;text-decoration:none}
.tools a:hover{background:#dde6f3}
.tools .maps{margin-left:12px}
.tools .active{font-weight:bold;background:#dde6f3}
#map{flex:1;min-height:0;width:100%;background:#fff;display:block;cursor:grab}
#map a{cursor:pointer}
.status{padding:2px 6px;border-top:1px solid #ccc;background:#f5f5f5;white-space:nowrap;overflow:hidden}
.box{fill:rgba(49,106,197,.15);stroke:#316ac5;stroke-dasharray:4 2}
.sel{stroke:#00a2e8!important;stroke-width:3!important}
.cur{stroke:#e60000!important;stroke-width:4!important}
)CSS";

struct Projector {
  double left, top, upp;
  std::string X(double x) const { return Num((x - left) / upp, 1); }
  std::string Y(double y) const { return Num((top - y) / upp, 1); }
};

std::string ShapeMarkup(const Shape& s, const Projector& p, const char* colour, bool active) {
  std::string out;
  switch (s.kind) {
    case ShapeKind::Point: {
      const MapPoint& pt = s.rings.front().front();
      out += "<circle cx=\"" + p.X(pt.x) + "\" cy=\"" + p.Y(pt.y) + "\" r=\"" +
             (active ? "6" : "5") + "\" fill=\"" + colour + "\" stroke=\"#222\" stroke-width=\"1\"/>";
      break;
    }
    case ShapeKind::Line: {
      out += "<polyline fill=\"none\" stroke=\"" + std::string(colour) + "\" stroke-width=\"" +
             (active ? "3" : "2") + "\" points=\"";
      for (const MapPoint& pt : s.rings.front()) out += p.X(pt.x) + "," + p.Y(pt.y) + " ";
      out += "\"/>";
      break;
    }
    case ShapeKind::Polygon: {
      out += "<path fill-rule=\"evenodd\" fill=\"" + std::string(colour) + "\" fill-opacity=\"" +
             (active ? "0.35" : "0.15") + "\" stroke=\"" + colour + "\" stroke-width=\"1.5\" d=\"";
      for (const auto& ring : s.rings) {
        for (std::size_t i = 0; i < ring.size(); ++i) {
          out += (i == 0 ? "M" : "L") + p.X(ring[i].x) + " " + p.Y(ring[i].y) + " ";
        }
        out += "Z ";
      }
      out += "\"/>";
      break;
    }
  }
  return out;
}

}  // namespace

std::string Num(double value, int decimals) {
  if (!std::isfinite(value)) return "0";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return "0";
  return std::string(buf, r.ptr);
}

std::string MapPage(const MapPageInput& in) {
  MapView& view = *in.view;
  const ViewState& s = view.state();
  std::string active_name;
  if (view.active_index() >= 0) {
    active_name = BaseName(view.maps()[static_cast<std::size_t>(view.active_index())]->FileName());
  }

  std::string h = "<!DOCTYPE html>\n<html><head><meta charset=\"windows-1250\"><title>Tervan 7";
  if (!active_name.empty()) h += " - " + Escape(active_name);
  h += "</title><style>" + std::string(kStyle) + "</style></head><body>\n";

  // Menu bar: the host's own "Mapa" menu and the submenus of the module's items.
  h += "<div class=\"bar\" id=\"menubar\">";
  h += "<div class=\"menu\" tabindex=\"0\" data-menu=\"Mapa\">Mapa<div class=\"drop\">"
       "<a href=\"zoom;all\">Celá mapa</a><a href=\"zoom;sel\">Na výběr</a>"
       "<a href=\"zoom;back\">Předchozí pohled</a></div></div>";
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
       "<a href=\"zoom;back\" title=\"Předchozí pohled\">Zpět</a><span class=\"maps\">Mapy:</span>";
  for (std::size_t i = 0; i < view.maps().size(); ++i) {
    h += "<a href=\"map;" + std::to_string(i) + "\"" +
         (static_cast<int>(i) == view.active_index() ? " class=\"active\"" : "") + " title=\"" +
         Escape(view.maps()[i]->FileName()) + "\">" + Escape(BaseName(view.maps()[i]->FileName())) +
         "</a>";
  }
  h += "</div>\n";

  // The map.
  Projector p{s.cx - s.width / 2.0 * s.upp, s.cy + s.height / 2.0 * s.upp, s.upp};
  h += "<svg id=\"map\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(s.width) +
       "\" height=\"" + std::to_string(s.height) + "\" data-view='{\"cx\":" + Num(s.cx, 6) +
       ",\"cy\":" + Num(s.cy, 6) + ",\"upp\":" + Num(s.upp, 9) + ",\"w\":" +
       std::to_string(s.width) + ",\"h\":" + std::to_string(s.height) + "}'><g id=\"layers\">";
  Bounds visible = view.VisibleBounds();
  // A margin, so that objects at the edge are drawn whole.
  double margin = 10 * s.upp;
  visible.x1 -= margin;
  visible.y1 -= margin;
  visible.x2 += margin;
  visible.y2 += margin;
  auto* current = dynamic_cast<MapObject*>(view.CurrentObject().get());
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < view.maps().size(); ++i) {
    if (static_cast<int>(i) != view.active_index()) order.push_back(i);
  }
  // The active map lies on top, so that its objects take the clicks.
  if (view.active_index() >= 0) order.push_back(static_cast<std::size_t>(view.active_index()));
  std::string highlighted;
  for (std::size_t mi : order) {
    MapDocument& doc = *view.maps()[mi];
    bool active = static_cast<int>(mi) == view.active_index();
    const char* colour = kColours[mi % (sizeof kColours / sizeof kColours[0])];
    h += "<g data-map=\"" + Escape(BaseName(doc.FileName())) + "\">";
    const auto& features = doc.data().features;
    for (std::size_t fi = 0; fi < features.size(); ++fi) {
      const Feature& f = features[fi];
      if (!f.bounds.Intersects(visible)) continue;
      bool selected = view.selection().Contains(&doc, fi);
      bool is_current = current != nullptr && current->document() == &doc && current->index() == fi;
      std::string cls = is_current ? "cur" : selected ? "sel" : "";
      std::string a = "<a href=\"obj;" + std::to_string(mi) + ";" + std::to_string(fi) +
                      "\" data-eco=\"" + std::to_string(f.eco) + "\"" +
                      (cls.empty() ? "" : " class=\"" + cls + "\"") + "><title>" +
                      Escape(BaseName(doc.FileName())) + ": EČO " + std::to_string(f.eco) +
                      (f.label.empty() ? "" : " " + Escape(f.label)) + "</title>";
      std::string shapes;
      for (const Shape& sh : f.shapes) shapes += ShapeMarkup(sh, p, colour, active);
      if (!cls.empty()) {
        // Highlighted objects are drawn again above every map.
        std::string marked = shapes;
        std::string attr = " class=\"" + cls + "\"";
        for (const char* tag : {"<circle", "<polyline", "<path"}) {
          std::string t = tag;
          for (std::size_t at = marked.find(t); at != std::string::npos;
               at = marked.find(t, at + t.size() + attr.size()))
            marked.insert(at + t.size(), attr);
        }
        highlighted += a + marked + "</a>";
      }
      h += a + shapes + "</a>";
    }
    h += "</g>";
  }
  h += "<g id=\"highlight\">" + highlighted + "</g></g></svg>\n";

  // Status line.
  auto& sel = view.selection();
  h += "<div class=\"status\" id=\"status\">";
  if (!active_name.empty()) h += "Aktivní mapa: " + Escape(active_name) + " | ";
  h += "Měřítko 1:" + std::to_string(view.Zoom()) + " | Vybráno: " +
       std::to_string(sel.items().size());
  if (current != nullptr) h += " | Aktuální objekt: EČO " + std::to_string(current->feature().eco);
  if (!in.status.empty()) h += " | " + Escape(in.status);
  h += "</div>\n<script>" + std::string(kScript) + "</script></body></html>\n";
  return h;
}

}  // namespace evidor::refhost

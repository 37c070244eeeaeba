/*
 * Implements the host objects the module calls: map documents and their objects, object
 * collections and the selection, view history, the map view with its layers, scale and picking,
 * registry-backed aliases and settings, the open-file dialog and the application. A MapView shares
 * one ViewState with its Selection and ViewHistory, so selection changes notify the same state and
 * history snapshots the view's centre and scale. Every change ends in Changed, except that
 * Selection defers notifications between BeginUpdate and EndUpdate. Label fields and settings
 * persist under the current user's settings key, and the view's fixed spatial reference setting is
 * read only once, on the first AddMap.
 */
#include "refhost/host_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/desk/desk.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"
#include "refhost/file_browser.h"
#include "refhost/file_dialog.h"

namespace evidor::refhost {

namespace {

// Scales the window keeps to: far enough for a country, near enough for a kerb.
constexpr double kMinUpp = 1e-4;
constexpr double kMaxUpp = 1e6;

// Takes the name before its first dot, so "/maps/Roads.v2.shp" gives "Roads"; a name without a dot
// is returned whole. It keys a map's label setting.
std::string BaseName(const std::string& file) {
  std::string name = std::filesystem::path(file).filename().string();
  return name.substr(0, name.find('.'));
}

// Areas lie at the bottom of the drawing, lines above them, points on top; a map holding
// several kinds goes where its lowest kind goes.
int KindRank(const MapData& map) {
  // Starts at the point rank, so a map without shapes ranks as points; the loop stops at 0 because
  // nothing ranks lower.
  int rank = 2;
  for (const Feature& f : map.features) {
    for (const Shape& s : f.shapes) {
      rank = std::min(rank, s.kind == ShapeKind::Point ? 2 : s.kind == ShapeKind::Line ? 1 : 0);
    }
    if (rank == 0) break;
  }
  return rank;
}

// Returns nullopt when the key or the value is missing, so callers can tell an absent setting from
// an empty one.
std::optional<std::string> ReadSetting(const std::string& name) {
  auto key = registry::Key::Open(registry::Root::CurrentUser, kSettingsKey);
  if (!key || !key->ValueExists(name)) return std::nullopt;
  return key->ReadString(name);
}

MapExtent ToExtent(const Bounds& b) {
  // Empty bounds give a default extent rather than the bounds' stored corners.
  if (b.empty) return {};
  return {b.x1, b.y1, b.x2, b.y2, 0};
}

void CheckIndex(std::int32_t index, std::size_t size) {
  // The sign is checked before the cast, so -1 cannot wrap into a huge valid-looking index.
  if (index < 0 || static_cast<std::size_t>(index) >= size) {
    throw Error("Index " + std::to_string(index) + " je mimo rozsah seznamu (" +
                std::to_string(size) + ")");
  }
}

}  // namespace

// ---- documents and objects ----------------------------------------------------------

void MapDocument::CollectObjects(std::int32_t first, std::int32_t count,
                                 IObjectsCollection* into) {
  // A negative first starts at 0, a negative count runs to the end, and the end never exceeds the
  // feature count. With 10 features, first 8 and count 5 collect features 8 and 9; a first past
  // the end collects nothing.
  if (into == nullptr) throw Error("Chybí kolekce objektů");
  std::size_t n = data_->features.size();
  std::size_t begin = first < 0 ? 0 : static_cast<std::size_t>(first);
  std::size_t end = count < 0 ? n : std::min(n, begin + static_cast<std::size_t>(count));
  for (std::size_t i = begin; i < end; ++i) into->Add(ObjectAt(i).get());
}

void MapDocument::TransformTo(const std::string& srs_wkt) {
  // Nothing happens when either reference is unknown or both are the same; otherwise the map's
  // data is replaced by a transformed copy, and anyone still holding the old shared data keeps it
  // unchanged.
  if (data_->srs_wkt.empty() || srs_wkt.empty() || SameSrs(data_->srs_wkt, srs_wkt)) return;
  data_ = std::make_shared<const MapData>(TransformMap(*data_, srs_wkt));
}

Ref<Obj> MapDocument::ObjectAt(std::size_t index) {
  if (index >= data_->features.size()) {
    throw Error("Objekt " + std::to_string(index) + " v mapě " + data_->file_name + " není");
  }
  // Each call makes a new wrapper; two wrappers of one feature are matched by SameObject, not by
  // pointer.
  return MakeHostObject<MapObject>(Ref<MapDocument>(this), index);
}

Ref<IUnknown> MapObject::Layer() { return MakeHostObject<MapLayer>(document_); }

bool SameObject(Obj* a, Obj* b) {
  if (a == b) return true;
  auto* x = dynamic_cast<MapObject*>(a);
  auto* y = dynamic_cast<MapObject*>(b);
  // Distinct wrappers count as the same object when they name the same document and feature index.
  return x != nullptr && y != nullptr && x->document() == y->document() &&
         x->index() == y->index();
}

Bounds ObjectBounds(const std::vector<Ref<Obj>>& objects) {
  Bounds b;
  for (const Ref<Obj>& o : objects) {
    // Objects that are not map objects add no area; an empty list gives empty bounds.
    if (auto* m = dynamic_cast<MapObject*>(o.get())) b.Add(m->feature().bounds);
  }
  return b;
}

// ---- collections --------------------------------------------------------------------

void ObjectsCollection::Add(Obj* object) {
  if (object == nullptr) throw Error("Do kolekce nelze přidat prázdný objekt");
  items_.emplace_back(object);
}

Ref<Obj> ObjectsCollection::Item(std::int32_t index) {
  CheckIndex(index, items_.size());
  return items_[static_cast<std::size_t>(index)];
}

MapExtent ObjectsCollection::Extent(std::int32_t) { return ToExtent(ObjectBounds(items_)); }

void Selection::Add(Obj* object) {
  if (object == nullptr) throw Error("Do výběru nelze přidat prázdný objekt");
  // Map objects are deduplicated by (document, index), so a second wrapper of an already selected
  // feature is ignored; other objects are deduplicated by pointer. Changed fires only when
  // something was actually added.
  if (auto* m = dynamic_cast<MapObject*>(object)) {
    if (!keys_.insert(Key{m->document(), m->index()}).second) return;
  } else {
    for (const Ref<Obj>& o : items_) {
      if (o.get() == object) return;
    }
  }
  items_.emplace_back(object);
  Changed();
}

Ref<Obj> Selection::Item(std::int32_t index) {
  CheckIndex(index, items_.size());
  return items_[static_cast<std::size_t>(index)];
}

void Selection::Clear() {
  // Clearing an empty selection notifies nobody.
  if (items_.empty()) return;
  items_.clear();
  keys_.clear();
  Changed();
}

MapExtent Selection::Extent(std::int32_t) { return ToExtent(ObjectBounds(items_)); }

void Selection::EndUpdate() {
  // An unmatched EndUpdate leaves the count at zero. With nested updates, the window is notified
  // only once the outermost one ends and a change has been deferred.
  if (updating_ > 0) --updating_;
  if (updating_ == 0 && pending_) {
    pending_ = false;
    state_->Changed();
  }
}

void Selection::Changed() {
  // Inside an update the window draws once, at its end.
  if (updating_ > 0) {
    pending_ = true;
  } else {
    state_->Changed();
  }
}

bool Selection::Contains(const MapDocument* document, std::size_t index) const {
  return keys_.count(Key{document, index}) != 0;
}

void ViewHistory::Push() {
  // Saves the current centre and scale; past 100 entries the oldest is dropped.
  state_->history.push_back({state_->cx, state_->cy, state_->upp});
  // A long session must not grow without end.
  if (state_->history.size() > 100) state_->history.erase(state_->history.begin());
}

Ref<IMapDocument> MapDocuments::Item(std::int32_t index) {
  CheckIndex(index, maps_.size());
  return Ref<IMapDocument>(maps_[static_cast<std::size_t>(index)].get());
}

// ---- the view -----------------------------------------------------------------------

MapView::MapView() : state_(std::make_shared<ViewState>()) {
  selection_ = MakeHostObject<refhost::Selection>(state_);
  history_ = MakeHostObject<refhost::ViewHistory>(state_);
}

Ref<IMapDocuments> MapView::Maps() {
  return MakeHostObject<MapDocuments>(maps_);
}

Ref<IMapDocument> MapView::ActiveMap() {
  // active_ is negative until the first map is added.
  if (active_ < 0) return nullptr;
  return Ref<IMapDocument>(maps_[static_cast<std::size_t>(active_)].get());
}

void MapView::SetActiveMap(IMapDocument* map) {
  for (std::size_t i = 0; i < maps_.size(); ++i) {
    // Maps are matched by interface pointer; setting the map that is already active does not
    // trigger a redraw.
    if (static_cast<IMapDocument*>(maps_[i].get()) == map) {
      if (active_ != static_cast<int>(i)) {
        active_ = static_cast<int>(i);
        Changed();
      }
      return;
    }
  }
  throw Error("Mapa není otevřena v tomto mapovém okně");
}

std::int32_t MapView::Zoom() {
  // The scale denominator is the view's units per pixel divided by kPixelSize, rounded and at
  // least 1; SetZoom multiplies back, so setting 250 then reading gives 250 unless the clamp in
  // SetView intervened.
  return static_cast<std::int32_t>(std::lround(std::max(1.0, state_->upp / kPixelSize)));
}

void MapView::SetZoom(std::int32_t zoom) {
  if (zoom <= 0) throw Error("Neplatné měřítko 1:" + std::to_string(zoom));
  SetView(state_->cx, state_->cy, zoom * kPixelSize);
}

void MapView::ZoomToRect(double x1, double y1, double x2, double y2) {
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
    throw Error("Neplatný obdélník pro zvětšení mapy");
  double w = std::fabs(x2 - x1);
  double h = std::fabs(y2 - y1);
  double upp = state_->upp;
  // A rectangle without area (one point) only moves the centre.
  if (w > 0 || h > 0) {
    // The larger ratio makes the whole rectangle fit: 1000×500 units in a 500×500 window gives
    // max(2, 1) = 2 units per pixel. A zero window size counts as 1 to avoid dividing by zero.
    upp = std::max(w / std::max(1, state_->width), h / std::max(1, state_->height));
  }
  SetView((x1 + x2) / 2, (y1 + y2) / 2, upp);
}

MapPoint MapView::DeviceToMap(std::int32_t x, std::int32_t y) {
  const ViewState& s = *state_;
  // The window's top-left corner in map units; pixel (0,0) lies there.
  double left = s.cx - s.width / 2.0 * s.upp;
  double top = s.cy + s.height / 2.0 * s.upp;
  // Pixel rows grow downwards, map y grows upwards.
  return {left + x * s.upp, top - y * s.upp};
}

void MapView::SetCurrentObject(Obj* object) {
  current_ = Ref<Obj>(object);
  Changed();
}

void MapView::AddMap(Ref<MapDocument> map) {
  if (!map) throw Error("Chybí mapa");
  // The fixed reference is read only on the first call. Without one, the first map that has a
  // reference sets the view's reference, and every map is transformed to it.
  if (!srs_read_) {
    srs_read_ = true;
    std::optional<std::string> fixed = ReadSetting(kViewSrsSetting);
    if (fixed && !fixed->empty()) srs_wkt_ = SrsToWkt(*fixed);
  }
  if (srs_wkt_.empty()) srs_wkt_ = map->data().srs_wkt;
  map->TransformTo(srs_wkt_);

  bool first = maps_.empty();
  LayerState layer;
  std::optional<std::string> label =
      ReadSetting(kLabelSettingPrefix + BaseName(map->FileName()));
  // A stored label name is looked up among the map's fields; without a stored name the map's
  // default label field is used.
  layer.label_field = label ? FieldIndex(map->data(), *label) : DefaultLabelField(map->data());
  int rank = KindRank(map->data());
  maps_.push_back(std::move(map));
  layers_.push_back(layer);
  // Above every map of its kind or a lower one.
  std::size_t at = 0;
  for (std::size_t i = 0; i < order_.size(); ++i) {
    // order_ holds indices into maps_, bottom first. The new map goes after the last entry whose
    // rank is no higher than its own: with ranks [0, 1, 2], a line map is inserted at position 2,
    // between the existing line and the points.
    if (KindRank(maps_[order_[i]]->data()) <= rank) at = i + 1;
  }
  order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(at), maps_.size() - 1);
  if (first) {
    // The first map becomes active and the view zooms to show it.
    active_ = 0;
    ZoomToAll();
  }
  Changed();
}

void MapView::MoveLayer(std::size_t map_index, bool up) {
  auto it = std::find(order_.begin(), order_.end(), map_index);
  if (it == order_.end()) throw Error("Mapa " + std::to_string(map_index) + " není");
  // Up swaps with the next entry, which is drawn later and therefore above; at either end nothing
  // changes and no redraw happens.
  if (up && it + 1 != order_.end()) {
    std::iter_swap(it, it + 1);
  } else if (!up && it != order_.begin()) {
    std::iter_swap(it, it - 1);
  } else {
    return;
  }
  Changed();
}

void MapView::SetLayerVisible(std::size_t map_index, bool visible) {
  if (map_index >= maps_.size()) throw Error("Mapa " + std::to_string(map_index) + " není");
  if (layers_[map_index].visible == visible) return;
  layers_[map_index].visible = visible;
  Changed();
}

void MapView::SetLabelField(std::size_t map_index, int field) {
  if (map_index >= maps_.size()) throw Error("Mapa " + std::to_string(map_index) + " není");
  const MapData& data = maps_[map_index]->data();
  // Field -1 means no label and is stored as an empty name. The setting is keyed by base name, so
  // maps sharing a base name share their label field.
  if (field < -1 || field >= static_cast<int>(data.fields.size())) {
    throw Error("Mapa " + BaseName(data.file_name) + " nemá atribut " + std::to_string(field));
  }
  registry::Key key = registry::Key::Create(registry::Root::CurrentUser, kSettingsKey);
  key.WriteString(kLabelSettingPrefix + BaseName(data.file_name),
                  field < 0 ? "" : data.fields[static_cast<std::size_t>(field)]);
  layers_[map_index].label_field = field;
  Changed();
}

void MapView::SetPixelSize(int width, int height) {
  // The window never counts as smaller than 50 pixels per side, which keeps the scale arithmetic
  // away from tiny sizes.
  width = std::max(width, 50);
  height = std::max(height, 50);
  if (width == state_->width && height == state_->height) return;
  state_->width = width;
  state_->height = height;
  Changed();
}

void MapView::SetView(double cx, double cy, double upp) {
  if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(upp) || upp <= 0)
    throw Error("Neplatný výřez mapy");
  state_->cx = cx;
  state_->cy = cy;
  // A valid scale is clamped rather than refused, so extreme zooms stop at kMinUpp or kMaxUpp.
  state_->upp = std::clamp(upp, kMinUpp, kMaxUpp);
  Changed();
}

void MapView::ZoomBy(double factor) {
  if (factor <= 0) return;
  // A factor of 2 halves the units per pixel, zooming in; non-positive factors are ignored.
  SetView(state_->cx, state_->cy, state_->upp / factor);
}

void MapView::ZoomToAll() {
  Bounds all;
  for (const auto& m : maps_) all.Add(m->data().bounds);
  if (all.empty) return;
  // A little air around the maps.
  double dx = (all.x2 - all.x1) * 0.05;
  double dy = (all.y2 - all.y1) * 0.05;
  ZoomToRect(all.x1 - dx, all.y1 - dy, all.x2 + dx, all.y2 + dy);
}

bool MapView::Back() {
  // Returns false when there is no saved view. SetView does not push, so going back never adds to
  // the history.
  if (state_->history.empty()) return false;
  ViewState::Saved s = state_->history.back();
  state_->history.pop_back();
  SetView(s.cx, s.cy, s.upp);
  return true;
}

void MapView::Pick(std::size_t map_index, std::size_t feature_index) {
  if (map_index >= maps_.size()) throw Error("Mapa " + std::to_string(map_index) + " není");
  Ref<Obj> object = maps_[map_index]->ObjectAt(feature_index);
  // Batching makes the clear and the add notify once; EndUpdate also runs on an exception, so the
  // update count is never left raised.
  selection_->BeginUpdate();
  try {
    selection_->Clear();
    selection_->Add(object.get());
  } catch (...) {
    selection_->EndUpdate();
    throw;
  }
  selection_->EndUpdate();
  SetCurrentObject(object.get());
}

void MapView::ClearPick() {
  selection_->Clear();
  // The current object is cleared and redrawn only if there was one.
  if (current_) {
    current_ = nullptr;
    Changed();
  }
}

Bounds MapView::VisibleBounds() const {
  const ViewState& s = *state_;
  Bounds b;
  b.Add(s.cx - s.width / 2.0 * s.upp, s.cy - s.height / 2.0 * s.upp);
  b.Add(s.cx + s.width / 2.0 * s.upp, s.cy + s.height / 2.0 * s.upp);
  return b;
}

// ---- aliases and settings -----------------------------------------------------------

Ref<IAlias> Aliases::Find(const std::string& name) {
  auto key = registry::Key::Open(registry::Root::CurrentUser, kAliasesKey);
  if (!key) return nullptr;
  for (const std::string& value : key->ValueNames()) {
    // Value names are compared case-insensitively and empty names are skipped; the first match
    // wins, and an unreadable value yields no alias.
    if (value.empty() || !text::EqualsIgnoreCase(value, name)) continue;
    std::optional<std::string> dir = key->ReadString(value);
    if (!dir) return nullptr;
    return MakeHostObject<Alias>(*dir);
  }
  return nullptr;
}

std::string Aliases::ResolvePath(const std::string& path) {
  // Only a leading "%name%" is replaced: with alias Data at "/srv/data/", "%Data%/x.mdb" becomes
  // "/srv/data/x.mdb", one of the two slashes being dropped. A missing closing % or an unknown
  // alias returns the path unchanged.
  if (path.size() < 2 || path[0] != '%') return path;
  std::size_t end = path.find('%', 1);
  if (end == std::string::npos) return path;
  Ref<IAlias> alias = Find(path.substr(1, end - 1));
  if (!alias) return path;
  std::string dir = alias->Directory();
  std::string rest = path.substr(end + 1);
  if (!dir.empty() && dir.back() == '/' && !rest.empty() && rest.front() == '/') rest.erase(0, 1);
  return dir + rest;
}

HostValue Settings::GetValue(const std::string& name, const HostValue& default_value) {
  auto key = registry::Key::Open(registry::Root::CurrentUser, kSettingsKey);
  if (!key || !key->ValueExists(name)) return default_value;
  std::optional<registry::ValueType> type = key->TypeOf(name);
  // The type of the default decides the conversion: an integer value becomes a bool, double or
  // integer to match. A string becomes a double only when the whole text parses, so "2.5x" comes
  // back as text.
  if (type == registry::ValueType::DWord) {
    std::int32_t v = key->ReadInteger(name).value_or(0);
    if (std::holds_alternative<bool>(default_value)) return v != 0;
    if (std::holds_alternative<double>(default_value)) return static_cast<double>(v);
    return v;
  }
  if (type == registry::ValueType::String || type == registry::ValueType::ExpandString) {
    std::string s = key->ReadString(name).value_or("");
    if (std::holds_alternative<double>(default_value)) {
      char* end = nullptr;
      double d = std::strtod(s.c_str(), &end);
      if (end != s.c_str() && *end == '\0') return d;
    }
    return s;
  }
  return default_value;
}

void Settings::SetValue(const std::string& name, const HostValue& value) {
  registry::Key key = registry::Key::Create(registry::Root::CurrentUser, kSettingsKey);
  if (const bool* b = std::get_if<bool>(&value)) {
    key.WriteInteger(name, *b ? 1 : 0);
  } else if (const std::int32_t* i = std::get_if<std::int32_t>(&value)) {
    key.WriteInteger(name, *i);
  } else if (const double* d = std::get_if<double>(&value)) {
    char buf[64];
    // %.17g keeps enough digits for GetValue's strtod to read back the same double.
    std::snprintf(buf, sizeof buf, "%.17g", *d);
    key.WriteString(name, buf);
  } else {
    key.WriteString(name, std::get<std::string>(value));
  }
}

// ---- dialog and application ---------------------------------------------------------

bool OpenFileDialog::Execute() {
  // Cleared first so a cancelled dialog leaves an empty file name. Each call builds its own window
  // over places made from the workspace, and the window is destroyed on return.
  file_name_.clear();
  FileDialogWindow dialog(HostPlaces(workspace_), title_, filter_, owner_);
  std::optional<std::string> chosen = dialog.Run();
  if (!chosen) return false;
  file_name_ = *chosen;
  return true;
}

App::App(Ref<MapView> view) : view_(std::move(view)) {}

Ref<IAliases> App::Aliases() { return MakeHostObject<refhost::Aliases>(); }
Ref<ISettings> App::Settings() { return MakeHostObject<refhost::Settings>(); }
Ref<IMapViews> App::MapViews() { return MakeHostObject<refhost::MapViews>(view_); }

void App::Refresh() {
  // Counts every refresh, then calls the hook only if one is set.
  ++refresh_count_;
  if (on_refresh) on_refresh();
}

Ref<IObjectsCollection> App::CreateObjectsCollection() {
  return MakeHostObject<ObjectsCollection>();
}

Ref<IOpenFileDialog> App::CreateOpenFileDialog() {
  return MakeHostObject<OpenFileDialog>(workspace_);
}

}  // namespace evidor::refhost

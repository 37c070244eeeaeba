#pragma once
// The host's object model over real map files: the application object with its aliases
// and settings (kept in the registry store), one map view with its maps, selection,
// current object, zoom and history, the objects of the maps, collections and the
// file-open dialog.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "host/host.h"
#include "refhost/map_file.h"

namespace evidor::refhost {

// Registry keys of the host.
inline constexpr const char* kAliasesKey = "\\Software\\MERSONA\\TERVAN\\7.0\\Aliases";
inline constexpr const char* kSettingsKey = "\\Software\\MERSONA\\TERVAN\\7.0\\Settings";
// Host settings of the map window (values of the Settings key): the view's coordinate
// system ("EPSG:5514"; without it the first map opened that declares one decides) and,
// per map base name, the attribute its labels show ("" for none).
inline constexpr const char* kViewSrsSetting = "SouradnicovySystem";
inline constexpr const char* kLabelSettingPrefix = "Popisky.";

// Zoom values are scale denominators: map units (metres) per pixel over the size of a
// screen pixel.
inline constexpr double kPixelSize = 0.00028;

class MapDocument : public HostObject<IMapDocument> {
 public:
  explicit MapDocument(std::shared_ptr<const MapData> data) : data_(std::move(data)) {}
  std::string FileName() override { return data_->file_name; }
  // (first, count) of the map's objects in file order; a negative count means all from
  // the first on. They are added to what the collection holds.
  void CollectObjects(std::int32_t first, std::int32_t count, IObjectsCollection* into) override;

  const MapData& data() const { return *data_; }
  // The map's objects move into the view's coordinate system (map_file.h TransformMap).
  void TransformTo(const std::string& srs_wkt);
  // A new object reference for the feature at this index.
  Ref<Obj> ObjectAt(std::size_t index);

 private:
  std::shared_ptr<const MapData> data_;
};

class MapLayer : public HostObject<IMapLayer> {
 public:
  explicit MapLayer(Ref<MapDocument> document) : document_(std::move(document)) {}
  Ref<IMapDocument> Document() override { return Ref<IMapDocument>(document_.get()); }

 private:
  Ref<MapDocument> document_;
};

// A drawn object: a feature of a map document. Two objects are the same when they name
// the same feature of the same document.
class MapObject : public HostObject<Obj> {
 public:
  MapObject(Ref<MapDocument> document, std::size_t index)
      : document_(std::move(document)), index_(index) {}
  std::int32_t Eco() override { return document_->data().features[index_].eco; }
  Ref<IUnknown> Layer() override;

  MapDocument* document() const { return document_.get(); }
  std::size_t index() const { return index_; }
  const Feature& feature() const { return document_->data().features[index_]; }

 private:
  Ref<MapDocument> document_;
  std::size_t index_;
};

// True when both are our objects and name the same feature.
bool SameObject(Obj* a, Obj* b);
// Bounds of the objects that are ours.
Bounds ObjectBounds(const std::vector<Ref<Obj>>& objects);

// CoObjectsCollection.
class ObjectsCollection : public HostObject<IObjectsCollection> {
 public:
  void Add(Obj* object) override;
  Ref<Obj> Item(std::int32_t index) override;
  std::int32_t Count() override { return static_cast<std::int32_t>(items_.size()); }
  void Clear() override { items_.clear(); }
  MapExtent Extent(std::int32_t mode) override;

 private:
  std::vector<Ref<Obj>> items_;
};

// What the view, its selection and its history share; `serial` grows with every change
// that the window must draw.
struct ViewState {
  double cx = 0;
  double cy = 0;
  double upp = 1;  // map units per pixel
  int width = 800;
  int height = 500;
  std::uint64_t serial = 1;
  struct Saved {
    double cx, cy, upp;
  };
  std::vector<Saved> history;
  // Runs on every change (the window draws it at once while the module runs).
  std::function<void()> on_change;

  void Changed() {
    ++serial;
    if (on_change) on_change();
  }
};

class Selection : public HostObject<SelectedObjects> {
 public:
  explicit Selection(std::shared_ptr<ViewState> state) : state_(std::move(state)) {}
  // An object already selected is not added twice.
  void Add(Obj* object) override;
  Ref<Obj> Item(std::int32_t index) override;
  std::int32_t Count() override { return static_cast<std::int32_t>(items_.size()); }
  void Clear() override;
  MapExtent Extent(std::int32_t mode) override;
  void BeginUpdate() override { ++updating_; }
  void EndUpdate() override;

  // Constant time: the window asks it for every object it draws.
  bool Contains(const MapDocument* document, std::size_t index) const;
  int UpdateDepth() const { return updating_; }
  const std::vector<Ref<Obj>>& items() const { return items_; }

 private:
  struct Key {
    const MapDocument* document;
    std::size_t index;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      return std::hash<const void*>()(k.document) ^ (k.index * 0x9e3779b97f4a7c15ULL);
    }
  };
  void Changed();

  std::shared_ptr<ViewState> state_;
  std::vector<Ref<Obj>> items_;
  std::unordered_set<Key, KeyHash> keys_;  // the items that are our map objects
  int updating_ = 0;
  bool pending_ = false;
};

class ViewHistory : public HostObject<IViewHistory> {
 public:
  explicit ViewHistory(std::shared_ptr<ViewState> state) : state_(std::move(state)) {}
  void Push() override;

 private:
  std::shared_ptr<ViewState> state_;
};

class MapDocuments : public HostObject<IMapDocuments> {
 public:
  explicit MapDocuments(std::vector<Ref<MapDocument>> maps) : maps_(std::move(maps)) {}
  Ref<IMapDocument> Item(std::int32_t index) override;
  std::int32_t Count() override { return static_cast<std::int32_t>(maps_.size()); }

 private:
  std::vector<Ref<MapDocument>> maps_;
};

// How the window shows one map: whether at all, and which attribute labels it.
struct LayerState {
  bool visible = true;
  int label_field = -1;  // index into MapData::fields, -1 for no labels
};

class MapView : public HostObject<IMapView> {
 public:
  MapView();

  Ref<IMapDocuments> Maps() override;
  Ref<IMapDocument> ActiveMap() override;
  void SetActiveMap(IMapDocument* map) override;
  Ref<SelectedObjects> Selection() override { return Ref<SelectedObjects>(selection_.get()); }
  std::int32_t Zoom() override;
  void SetZoom(std::int32_t zoom) override;
  void ZoomToRect(double x1, double y1, double x2, double y2) override;
  MapPoint DeviceToMap(std::int32_t x, std::int32_t y) override;
  Ref<IViewHistory> ViewHistory() override { return Ref<IViewHistory>(history_.get()); }
  Ref<Obj> CurrentObject() override { return current_; }
  void SetCurrentObject(Obj* object) override;

  // The host's own operations.
  // Adds a map on top of the others of its kind (areas below lines below points). The
  // first map that declares a coordinate system gives the view its system, unless the
  // host setting fixes it; every later map is transformed into it.
  void AddMap(Ref<MapDocument> map);
  const std::string& srs_wkt() const { return srs_wkt_; }
  // The maps' indices from the bottom of the drawing to its top.
  const std::vector<std::size_t>& drawing_order() const { return order_; }
  // Moves a map one step up (towards the top) or down in the drawing order.
  void MoveLayer(std::size_t map_index, bool up);
  const LayerState& layer(std::size_t map_index) const { return layers_.at(map_index); }
  void SetLayerVisible(std::size_t map_index, bool visible);
  // -1 for no labels; the choice is kept in the host settings under the map's name.
  void SetLabelField(std::size_t map_index, int field);
  const std::vector<Ref<MapDocument>>& maps() const { return maps_; }
  int active_index() const { return active_; }
  refhost::Selection& selection() { return *selection_; }
  ViewState& state() { return *state_; }
  const ViewState& state() const { return *state_; }
  // Size of the window's map area in pixels.
  void SetPixelSize(int width, int height);
  // Centre and scale at once (panning and wheel zoom of the window).
  void SetView(double cx, double cy, double upp);
  // Zoom by a factor around the centre (> 1 zooms in).
  void ZoomBy(double factor);
  // The bounds of every map.
  void ZoomToAll();
  // Back to the view before the last Push; false when there is none.
  bool Back();
  // The clicked object becomes current and the only one selected.
  void Pick(std::size_t map_index, std::size_t feature_index);
  // A click on empty map: no current object, nothing selected.
  void ClearPick();
  // Map bounds of the pixel area.
  Bounds VisibleBounds() const;

 private:
  void Changed() { state_->Changed(); }

  std::shared_ptr<ViewState> state_;
  std::vector<Ref<MapDocument>> maps_;
  std::vector<LayerState> layers_;
  std::vector<std::size_t> order_;
  std::string srs_wkt_;
  bool srs_read_ = false;
  int active_ = -1;
  Ref<refhost::Selection> selection_;
  Ref<refhost::ViewHistory> history_;
  Ref<Obj> current_;
};

class MapViews : public HostObject<IMapViews> {
 public:
  explicit MapViews(Ref<MapView> view) : view_(std::move(view)) {}
  Ref<IMapView> ActiveView() override { return Ref<IMapView>(view_.get()); }

 private:
  Ref<MapView> view_;
};

// Aliases: the values of the Aliases key, name → directory.
class Alias : public HostObject<IAlias> {
 public:
  explicit Alias(std::string directory) : directory_(std::move(directory)) {}
  std::string Directory() override { return directory_; }

 private:
  std::string directory_;
};

class Aliases : public HostObject<IAliases> {
 public:
  // Names compare ignoring letter case.
  Ref<IAlias> Find(const std::string& name) override;
  // "%Name%/rest" becomes the alias's directory followed by "/rest"; any other path, and
  // a name that is no alias, stay as they are.
  std::string ResolvePath(const std::string& path) override;
};

// Settings: values of the Settings key. Booleans and integers are stored as double
// words, texts and numbers with a fraction as strings.
class Settings : public HostObject<ISettings> {
 public:
  HostValue GetValue(const std::string& name, const HostValue& default_value) override;
  void SetValue(const std::string& name, const HostValue& value) override;
};

// CoOpenFileDialog: the host's own dialog (file_dialog.h) over the machine's files inside
// the workspace, the aliases' directories and the home folder. A chosen table comes back
// as "Table;kind;location" or "Alias:/…/Table", a plain file as its path.
class OpenFileDialog : public HostObject<IOpenFileDialog> {
 public:
  explicit OpenFileDialog(std::string workspace = "") : workspace_(std::move(workspace)) {}
  bool Execute() override;
  std::string FileName() override { return file_name_; }
  void SetTitle(const std::string& title) override { title_ = title; }
  void SetFilter(const std::string& filter) override { filter_ = filter; }
  void SetOptions(std::int32_t options) override { options_ = options; }
  void SetOwner(HostWindowHandle owner) override { owner_ = owner; }

  std::int32_t options() const { return options_; }
  HostWindowHandle owner() const { return owner_; }

 private:
  std::string workspace_;
  std::string title_;
  std::string filter_;
  std::string file_name_;
  std::int32_t options_ = 0;
  HostWindowHandle owner_ = 0;
};

// The application object: IApp and the host classes.
class App : public HostObject<IApp, IHostClasses> {
 public:
  explicit App(Ref<MapView> view);
  Ref<IAliases> Aliases() override;
  Ref<ISettings> Settings() override;
  Ref<IMapViews> MapViews() override;
  void Refresh() override;
  Ref<IObjectsCollection> CreateObjectsCollection() override;
  Ref<IOpenFileDialog> CreateOpenFileDialog() override;

  MapView& view() { return *view_; }
  // The folder the user works in; the file dialog offers it first.
  void SetWorkspace(std::string dir) { workspace_ = std::move(dir); }
  const std::string& workspace() const { return workspace_; }
  // Runs on Refresh (the window redraws).
  std::function<void()> on_refresh;
  int refresh_count() const { return refresh_count_; }

 private:
  Ref<MapView> view_;
  std::string workspace_;
  int refresh_count_ = 0;
};

}  // namespace evidor::refhost

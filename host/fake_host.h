#pragma once
// Small stand-ins for host objects that tests of the commands build a scripted host
// from: a map document, its layer, an object on it, a map view and an alias.
#include <cstdint>
#include <string>
#include <utility>

#include "host/host.h"

namespace evidor::fake_host {

class FakeDoc : public HostObject<IMapDocument> {
 public:
  explicit FakeDoc(std::string file) : file_(std::move(file)) {}
  std::string FileName() override { return file_; }
  void CollectObjects(std::int32_t, std::int32_t, IObjectsCollection*) override {}

 private:
  std::string file_;
};

class FakeLayer : public HostObject<IMapLayer> {
 public:
  explicit FakeLayer(Ref<IMapDocument> doc) : doc_(std::move(doc)) {}
  Ref<IMapDocument> Document() override { return doc_; }

 private:
  Ref<IMapDocument> doc_;
};

class FakeObj : public HostObject<Obj> {
 public:
  FakeObj(std::int32_t eco, Ref<IMapLayer> layer) : eco_(eco), layer_(std::move(layer)) {}
  std::int32_t Eco() override { return eco_; }
  Ref<IUnknown> Layer() override { return Ref<IUnknown>(static_cast<IUnknown*>(layer_.get())); }

 private:
  std::int32_t eco_;
  Ref<IMapLayer> layer_;
};

// A view with an active map and a current object and nothing else.
class FakeView : public HostObject<IMapView> {
 public:
  Ref<IMapDocuments> Maps() override { return nullptr; }
  Ref<IMapDocument> ActiveMap() override { return active; }
  void SetActiveMap(IMapDocument* map) override { active = Ref<IMapDocument>(map); }
  Ref<SelectedObjects> Selection() override { return nullptr; }
  std::int32_t Zoom() override { return 0; }
  void SetZoom(std::int32_t) override {}
  void ZoomToRect(double, double, double, double) override {}
  MapPoint DeviceToMap(std::int32_t, std::int32_t) override { return {}; }
  Ref<IViewHistory> ViewHistory() override { return nullptr; }
  Ref<Obj> CurrentObject() override { return current; }
  void SetCurrentObject(Obj* o) override { current = Ref<Obj>(o); }
  Ref<IMapDocument> active;
  Ref<Obj> current;
};

class FakeAlias : public HostObject<IAlias> {
 public:
  explicit FakeAlias(std::string dir) : dir_(std::move(dir)) {}
  std::string Directory() override { return dir_; }

 private:
  std::string dir_;
};

}  // namespace evidor::fake_host

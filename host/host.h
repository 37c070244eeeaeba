#pragma once
// The host's object model as the module calls it. Each interface lists its operations
// in the order of the host's interface tables; the number before an operation is its
// slot (0 to 6 are the reference counting and automation slots of IUnknown).
//
// Conventions for the whole boundary:
// - Texts are UTF-8 std::string; the host's wide strings are converted where they
//   cross into it.
// - An operation that hands out an object returns a Ref holding its own reference;
//   none (an empty Ref) where the table says "or none".
// - A failed call raises evidor::Error (or a type derived from it); the error ends the
//   module's running operation.
// - An object offering more than one interface is reached through QueryHost/CastHost
//   (unknown.h); host classes are created through IHostClasses, which the host's
//   application object offers besides IApp.
#include <cstdint>
#include <string>
#include <variant>

#include "host/unknown.h"

namespace evidor {

// A top-level window of the desk (the same value as evidor::desk::WindowHandle).
using HostWindowHandle = std::uint64_t;

class IApp;
class IMapViews;
class IMapView;
class IMapDocuments;
class IMapDocument;
class IMapLayer;
class IAliases;
class IAlias;
class ISettings;
class IViewHistory;
class Obj;
class IObjectsCollection;
class SelectedObjects;
class IOpenFileDialog;

// A settings value as the host stores it.
using HostValue = std::variant<bool, std::int32_t, double, std::string>;

// A settings value taken as a Boolean: numbers are true when nonzero, texts "True"/
// "False" (any letter case), "1"/"0" and "-1". Any other text is an error.
bool HostValueAsBool(const HostValue& value);

struct MapPoint {
  double x = 0;
  double y = 0;
};

// Bounds in map units; `extra` is the host's additional integer that the module
// ignores.
struct MapExtent {
  double x1 = 0;
  double y1 = 0;
  double x2 = 0;
  double y2 = 0;
  std::int32_t extra = 0;
};

class EVIDOR_HOST_INTERFACE IApp : public virtual IUnknown {
 public:
  virtual Ref<IAliases> Aliases() = 0;    // 7
  virtual Ref<ISettings> Settings() = 0;  // 10
  virtual Ref<IMapViews> MapViews() = 0;  // 14
  // 28: redraws after the module changed a selection.
  virtual void Refresh() = 0;
};

class EVIDOR_HOST_INTERFACE IMapViews : public virtual IUnknown {
 public:
  virtual Ref<IMapView> ActiveView() = 0;  // 7
};

class EVIDOR_HOST_INTERFACE IAliases : public virtual IUnknown {
 public:
  // 12: the alias of this name, or none.
  virtual Ref<IAlias> Find(const std::string& name) = 0;
  // 13: the path with its alias prefix resolved.
  virtual std::string ResolvePath(const std::string& path) = 0;
};

class EVIDOR_HOST_INTERFACE IAlias : public virtual IUnknown {
 public:
  virtual std::string Directory() = 0;  // 9
};

class EVIDOR_HOST_INTERFACE ISettings : public virtual IUnknown {
 public:
  // 7: the stored value, else the default.
  virtual HostValue GetValue(const std::string& name, const HostValue& default_value) = 0;
  // 8: later reads return it.
  virtual void SetValue(const std::string& name, const HostValue& value) = 0;
};

class EVIDOR_HOST_INTERFACE IViewHistory : public virtual IUnknown {
 public:
  // 7: remembers the view as it is, called before the module changes it.
  virtual void Push() = 0;
};

// The maps of a view.
class EVIDOR_HOST_INTERFACE IMapDocuments : public virtual IUnknown {
 public:
  virtual Ref<IMapDocument> Item(std::int32_t index) = 0;  // 10, from 0
  virtual std::int32_t Count() = 0;                        // 11
};

class EVIDOR_HOST_INTERFACE IMapView : public virtual IUnknown {
 public:
  virtual Ref<IMapDocuments> Maps() = 0;                   // 21
  virtual Ref<IMapDocument> ActiveMap() = 0;               // 22
  virtual void SetActiveMap(IMapDocument* map) = 0;        // 23
  virtual Ref<SelectedObjects> Selection() = 0;            // 26
  virtual std::int32_t Zoom() = 0;                         // 28
  virtual void SetZoom(std::int32_t zoom) = 0;             // 29
  virtual void ZoomToRect(double x1, double y1, double x2, double y2) = 0;  // 40
  virtual MapPoint DeviceToMap(std::int32_t x, std::int32_t y) = 0;        // 41
  virtual Ref<IViewHistory> ViewHistory() = 0;             // 45
  virtual Ref<Obj> CurrentObject() = 0;                    // 58, or none
  virtual void SetCurrentObject(Obj* object) = 0;          // 59, none clears it
};

class EVIDOR_HOST_INTERFACE IMapDocument : public virtual IUnknown {
 public:
  virtual std::string FileName() = 0;  // 10: full file name
  // 49: with (0, -1, collection) the collection receives every object of the map.
  virtual void CollectObjects(std::int32_t a, std::int32_t b, IObjectsCollection* into) = 0;
};

// A drawn object of a map.
class EVIDOR_HOST_INTERFACE Obj : public virtual IUnknown {
 public:
  virtual std::int32_t Eco() = 0;  // 9: registration number
  // 40: the container the object lies in; it offers IMapLayer.
  virtual Ref<IUnknown> Layer() = 0;
};

class EVIDOR_HOST_INTERFACE IMapLayer : public virtual IUnknown {
 public:
  virtual Ref<IMapDocument> Document() = 0;  // 14
};

class EVIDOR_HOST_INTERFACE IObjectsCollection : public virtual IUnknown {
 public:
  virtual void Add(Obj* object) = 0;                 // 7
  virtual Ref<Obj> Item(std::int32_t index) = 0;     // 10, from 0
  virtual std::int32_t Count() = 0;                  // 11
  virtual void Clear() = 0;                          // 13
  virtual MapExtent Extent(std::int32_t mode) = 0;   // 22, the module passes 0
};

// The selection of a map view; a change is bracketed by BeginUpdate and EndUpdate
// (EndUpdate also after a failure).
class EVIDOR_HOST_INTERFACE SelectedObjects : public IObjectsCollection {
 public:
  virtual void BeginUpdate() = 0;  // 24
  virtual void EndUpdate() = 0;    // 27
};

// The host's file-open dialog. The module sets owner, title, filter and options in
// this order: SetOwner, SetTitle, SetFilter, SetOptions.
class EVIDOR_HOST_INTERFACE IOpenFileDialog : public virtual IUnknown {
 public:
  // 7: true when one existing file was chosen.
  virtual bool Execute() = 0;
  virtual std::string FileName() = 0;                   // 8
  virtual void SetTitle(const std::string& title) = 0;  // 17
  virtual void SetFilter(const std::string& filter) = 0;  // 19
  // 21: the module passes 2097668 and relies on it being kept unchanged.
  virtual void SetOptions(std::int32_t options) = 0;
  virtual void SetOwner(HostWindowHandle owner) = 0;   // 23
};

// The host classes the module creates: what the host registers under the class
// identifiers of CoObjectsCollection and CoOpenFileDialog.
class EVIDOR_HOST_INTERFACE IHostClasses : public virtual IUnknown {
 public:
  // An empty collection.
  virtual Ref<IObjectsCollection> CreateObjectsCollection() = 0;  // 7
  virtual Ref<IOpenFileDialog> CreateOpenFileDialog() = 0;        // 8
};

// CoObjectsCollection and CoOpenFileDialog, created through the application object.
inline Ref<IObjectsCollection> CreateObjectsCollection(IApp* app) {
  return CastHost<IHostClasses>(app, "IHostClasses")->CreateObjectsCollection();
}
inline Ref<IOpenFileDialog> CreateOpenFileDialog(IApp* app) {
  return CastHost<IHostClasses>(app, "IHostClasses")->CreateOpenFileDialog();
}

inline bool HostValueAsBool(const HostValue& value) {
  if (const bool* b = std::get_if<bool>(&value)) return *b;
  if (const std::int32_t* i = std::get_if<std::int32_t>(&value)) return *i != 0;
  if (const double* d = std::get_if<double>(&value)) return *d != 0;
  std::string text = std::get<std::string>(value);
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (text == "true" || text == "1" || text == "-1") return true;
  if (text == "false" || text == "0") return false;
  throw Error("Hodnota \"" + std::get<std::string>(value) + "\" není logická hodnota");
}

}  // namespace evidor

// The "mapa" link: the objects of the page selected in the host's active map view.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_set>

#include "db/aliases.h"
#include "db/sql_build.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"
#include "util/message_dialog.h"
#include "util/string_helpers.h"
#include "viewer/evidor_dlg.h"
#include "viewer/link.h"
#include "viewer/map_display.h"

namespace evidor {

namespace {

// 0 when the key or the value is missing.
std::int32_t ZoomSetting(const char* name) {
  auto key = registry::Key::Open(registry::Root::CurrentUser,
                                 std::string(kProductKey) + "\\Settings");
  if (!key) return 0;
  return key->ReadInteger(name).value_or(0);
}

// The ECO numbers of the segments of one object, appended to the list.
void AppendSegmentEcos(data::Dataset& work, std::int64_t objectId, TEcoList& list) {
  // Closing first lets the one dataset be reused for each object's statement; it is left closed
  // afterwards.
  work.Close();
  work.SetCommandText(EcoOfObjectSelect(objectId));
  work.Open();
  while (!work.Eof()) {
    list.push_back(work.Fields(0).AsInteger());
    work.Next();
  }
  work.Close();
}

}  // namespace

void ZoomToExtent(IMapView* view, double x1, double y1, double x2, double y2) {
  if (view == nullptr) return;
  view->ViewHistory()->Push();
  // Zooming to the bare rectangle first sets the scale at which DeviceToMap below measures four
  // pixels in map units.
  view->ZoomToRect(x1, y1, x2, y2);
  const std::int32_t minZoom = ZoomSetting("MinZoom");
  const std::int32_t zoneZoom = ZoomSetting("ZoneZoom");
  TDBounds b{x1, y1, x2, y2};
  // A percentage of the rectangle's size: ZoneZoom 10 on a rectangle 200 units wide passes 200 /
  // 100 * 10 = 20 as the horizontal amount.
  if (zoneZoom > 0) {
    InflateBounds(b, MakePoint(1, 1), (x2 - x1) / 100 * zoneZoom, (y2 - y1) / 100 * zoneZoom);
  }
  MapPoint p0 = view->DeviceToMap(0, 0);
  MapPoint p4 = view->DeviceToMap(4, 4);
  InflateBounds(b, MakePoint(1, 1), p4.x - p0.x, p4.y - p0.y);
  view->ZoomToRect(b.x1, b.y1, b.x2, b.y2);
  // The minimum zoom is applied last, after both margins.
  if (view->Zoom() < minZoom) view->SetZoom(minZoom);
}

void ZoomToSelection(IMapView* view) {
  if (view == nullptr) return;
  Ref<SelectedObjects> selection = view->Selection();
  // Only the first extent of the selection is used.
  if (!selection || selection->Count() < 1) return;
  MapExtent e = selection->Extent(0);
  ZoomToExtent(view, e.x1, e.y1, e.x2, e.y2);
}

void TEvidorDlg::ShowInMap(const std::string& link) {
  if (!HostAppRef) {
    ShowInformation("Zobrazení objektů-EČO:" + link);
    return;
  }
  // Field 2 chooses what is selected: a positive number is one ECO, a negative one the segments of
  // the object -n, -2147483647 those of every object in Table1, and 0 leaves EcoList as it stands.
  const std::int32_t n = LinkNumber(LinkField(link, 2));
  Ref<IMapViews> views = HostAppRef->MapViews();
  Ref<IMapView> view = views ? views->ActiveView() : nullptr;
  if (!view) throw Error("Není otevřeno žádné okno mapy");
  // The map wanted is named by the last folder of DocumentDir, compared without regard to case;
  // when another map is active, the last matching map in the view's list is made active.
  const std::string wanted = BaseName(RemoveBackslash(DocumentDir));
  auto activeName = [&view]() {
    Ref<IMapDocument> map = view->ActiveMap();
    return map ? BaseName(map->FileName()) : std::string();
  };
  if (!text::EqualsIgnoreCase(activeName(), wanted)) {
    Ref<IMapDocuments> maps = view->Maps();
    const std::int32_t count = maps ? maps->Count() : 0;
    for (std::int32_t i = 0; i < count; ++i) {
      Ref<IMapDocument> map = maps->Item(i);
      if (map && text::EqualsIgnoreCase(BaseName(map->FileName()), wanted)) {
        view->SetActiveMap(map.get());
      }
    }
    if (!text::EqualsIgnoreCase(activeName(), wanted)) {
      ShowError("Nenalezena mapa " + wanted);
      return;
    }
  }
  Ref<SelectedObjects> selection = view->Selection();
  // Updates are batched. Both the normal path and the catch end the update, refresh the host and
  // restore the cursor; the catch then rethrows.
  selection->BeginUpdate();
  SetBusyCursor(true);
  try {
    selection->Clear();
    Ref<IObjectsCollection> all = CreateObjectsCollection(HostAppRef.get());
    view->ActiveMap()->CollectObjects(0, -1, all.get());
    const std::int32_t count = all->Count();
    if (n > 0) {
      for (std::int32_t i = 0; i < count; ++i) {
        Ref<Obj> o = all->Item(i);
        if (o && o->Eco() == n) {
          selection->Add(o.get());
          // Only the first object carrying that ECO is selected.
          break;
        }
      }
    } else {
      if (n < 0) {
        EcoList.clear();
        if (n == -2147483647) {
          if (!Table1.Active()) Table1.Open();
          Table1.First();
          while (!Table1.Eof()) {
            AppendSegmentEcos(Table2, Table1.Fields(0).AsLargeInt(), EcoList);
            Table1.Next();
          }
          // Table1 is rewound after the walk.
          Table1.First();
        } else {
          // With n = -7 the list holds the ECO numbers of the segments of object 7.
          AppendSegmentEcos(Table2, -static_cast<std::int64_t>(n), EcoList);
        }
      }
      // A set: a map of 100,000 objects against a list of 20,000 numbers.
      const std::unordered_set<std::int32_t> wanted(EcoList.begin(), EcoList.end());
      for (std::int32_t i = 0; i < count; ++i) {
        Ref<Obj> o = all->Item(i);
        if (o && wanted.count(o->Eco()) != 0) {
          selection->Add(o.get());
        }
      }
    }
  } catch (...) {
    selection->EndUpdate();
    HostAppRef->Refresh();
    SetBusyCursor(false);
    throw;
  }
  selection->EndUpdate();
  HostAppRef->Refresh();
  SetBusyCursor(false);
  ZoomToSelection(view.get());
  // The zoom comes first; an empty selection is then reported, and otherwise the first selected
  // object becomes the view's current object.
  if (selection->Count() == 0) {
    ShowInformation("Objekt nenalezen");
  } else {
    Ref<Obj> first = selection->Item(0);
    view->SetCurrentObject(first.get());
  }
}

}  // namespace evidor

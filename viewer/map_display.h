#pragma once
// Zooming a map view of the host to objects, with the margins of the user's settings
// ("MinZoom", "ZoneZoom" under the product key's "\Settings").
#include "host/host.h"

namespace evidor {

// Zooms the view to its selection; nothing for no view or an empty selection.
void ZoomToSelection(IMapView* view);
// Zooms the view to the rectangle widened by ZoneZoom percent and four pixels.
void ZoomToExtent(IMapView* view, double x1, double y1, double x2, double y2);

}  // namespace evidor

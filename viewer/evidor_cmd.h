#pragma once
// The viewer command: opens the inventory of the map the user works on and, inventory
// after inventory, hands it to the viewer controller until the user leaves.
#include "host/host.h"

namespace evidor {

inline constexpr const char* kAliasNotFound = "Nenalezen alias \"Evidor\"";
inline constexpr const char* kNoMapOpen =
    "Není otevřena žádná mapa. Otevřete mapu a evidenci spusťte znovu";

// Runs the viewer for the map view the command was picked in; returns true in every
// outcome that raises no error.
bool RunViewerCommand(IApp& app, IMapView& view);

}  // namespace evidor

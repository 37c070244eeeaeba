/*
 * Looks up the module's resources by type and name, with A-Z case folded in both. The only entry
 * is one BMP picture, linked in as a byte array with its size.
 */
#include "plugin/resources.h"

#include <array>

#include "platform/text/text.h"
#include "plugin/plugin_api.h"

namespace evidor {

// Generated at configure time from res/EVIDOR.bmp.
extern const unsigned char kEvidorBitmapData[];
extern const std::size_t kEvidorBitmapSize;

std::span<const unsigned char> EvidorBitmap() { return {kEvidorBitmapData, kEvidorBitmapSize}; }

const Resource* FindResource(std::string_view type, std::string_view name) {
  // The table is built on the first call; an unknown pair gives null.
  static const std::array<Resource, 1> resources{{
      {kResourceBitmap, "EVIDOR", EvidorBitmap()},
  }};
  for (const Resource& r : resources) {
    if (text::EqualsIgnoreAsciiCase(r.type, type) && text::EqualsIgnoreAsciiCase(r.name, name)) {
      return &r;
    }
  }
  return nullptr;
}

}  // namespace evidor

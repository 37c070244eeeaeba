#pragma once
// The module's resources, found by type and name as the host asks for them.
#include <cstdint>
#include <span>
#include <string_view>

namespace evidor {

struct Resource {
  const char* type;
  const char* name;
  std::span<const unsigned char> data;
};

// The resource of this type and name (A-Z folded in both), or none.
const Resource* FindResource(std::string_view type, std::string_view name);

// The picture of the viewer command: a 16 x 16 BMP with 16 colours.
std::span<const unsigned char> EvidorBitmap();

}  // namespace evidor

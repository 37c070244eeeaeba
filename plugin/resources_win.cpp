// The module's resources in Evidor.dll: the pictures are Windows bitmap resources
// (evidor.rc), found the way Windows finds them; a host that asks through
// FindPluginResource gets the complete BMP file, as from the other builds.
#include "plugin/resources.h"

#include <windows.h>
#undef FindResource  // ours, not the Windows macro

#include <array>
#include <cstring>
#include <vector>

#include "platform/text/text.h"
#include "plugin/plugin_api.h"

namespace evidor {
namespace {

HMODULE ThisModule() {
  static const char anchor = 0;
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                         GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&anchor), &module);
  return module;
}

// A bitmap resource holds the picture without the file header: it is put back here.
std::vector<unsigned char> BitmapFile(const wchar_t* name) {
  HMODULE module = ThisModule();
  HRSRC found = module ? FindResourceW(module, name, MAKEINTRESOURCEW(2) /* RT_BITMAP */)
                       : nullptr;
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const auto* dib = loaded ? static_cast<const unsigned char*>(LockResource(loaded)) : nullptr;
  const DWORD size = found ? SizeofResource(module, found) : 0;
  if (dib == nullptr || size < sizeof(BITMAPINFOHEADER)) return {};

  BITMAPINFOHEADER info;
  std::memcpy(&info, dib, sizeof info);
  DWORD colours = info.biClrUsed;
  if (colours == 0 && info.biBitCount <= 8) colours = 1u << info.biBitCount;
  DWORD masks = info.biCompression == BI_BITFIELDS ? 3 * 4 : 0;

  BITMAPFILEHEADER header{};
  header.bfType = 0x4d42;  // "BM"
  header.bfSize = static_cast<DWORD>(sizeof header) + size;
  header.bfOffBits = static_cast<DWORD>(sizeof header) + info.biSize + masks + colours * 4;
  std::vector<unsigned char> file(sizeof header + size);
  std::memcpy(file.data(), &header, sizeof header);
  std::memcpy(file.data() + sizeof header, dib, size);
  return file;
}

}  // namespace

std::span<const unsigned char> EvidorBitmap() {
  static const std::vector<unsigned char> file = BitmapFile(L"EVIDOR");
  return file;
}

const Resource* FindResource(std::string_view type, std::string_view name) {
  static const std::array<Resource, 1> resources{{
      {kResourceBitmap, "EVIDOR", EvidorBitmap()},
  }};
  for (const Resource& r : resources) {
    if (!r.data.empty() && text::EqualsIgnoreAsciiCase(r.type, type) &&
        text::EqualsIgnoreAsciiCase(r.name, name)) {
      return &r;
    }
  }
  return nullptr;
}

}  // namespace evidor

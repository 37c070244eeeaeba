/*
 * Every helper here is inline or header-defined. TempWorkspace makes a fresh directory with
 * mkdtemp and points EVIDOR_REGISTRY_DIR at it for its lifetime. When destroyed, it restores the
 * earlier value, or removes the variable, and deletes the directory. PointFeature, BoxFeature and
 * Collection build the GeoJSON text that tests write into it, and UnpackPoints reads back the
 * packed numbers of a rendered page.
 */
#pragma once
// Helpers of the reference host's tests: a temporary directory that also holds the
// registry store, and small map files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace evidor::refhost::testing {

// The numbers of a map scene's "pts" (map_scene.h): base64, then seven bits a byte in
// zigzag form.
inline std::vector<long long> UnpackPoints(const std::string& base64) {
  // The standard base64 alphabet, where a character's position is its six-bit value.
  static const std::string kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  unsigned bits = 0;
  int count = 0;
  for (char c : base64) {
    std::size_t d = kDigits.find(c);
    // Any character outside the alphabet ends the input, so "=" padding and anything after it are
    // ignored.
    if (d == std::string::npos) break;  // the padding
    // bits gathers six bits per digit, and a byte is taken whenever eight are held: "AQ" is 0 and
    // 16, twelve bits giving byte 0x01 with four bits left.
    bits = bits << 6 | static_cast<unsigned>(d);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes += static_cast<char>((bits >> count) & 0xff);
    }
  }
  std::vector<long long> out;
  unsigned long long v = 0;
  int shift = 0;
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    // Each byte adds its low seven bits at the current shift, lowest group first; a set high bit
    // means more bytes follow.
    v |= static_cast<unsigned long long>(b & 0x7f) << shift;
    if (b & 0x80) {
      shift += 7;
      continue;
    }
    // Zigzag: an even v becomes v/2 and an odd v becomes -(v+1)/2, so 1 → -1, 2 → 1, 3 → -2.
    out.push_back(static_cast<long long>(v >> 1) ^ -static_cast<long long>(v & 1));
    v = 0;
    shift = 0;
  }
  return out;
}

class TempWorkspace {
 public:
  TempWorkspace() {
    std::string pattern = (std::filesystem::temp_directory_path() / "evidor-rh-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place in the string's buffer and creates the directory under
    // that unique name.
    char* made = mkdtemp(pattern.data());
    if (made == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = made;
    const char* old = std::getenv("EVIDOR_REGISTRY_DIR");
    if (old != nullptr) old_registry_ = old;
    setenv("EVIDOR_REGISTRY_DIR", dir_.c_str(), 1);
  }
  ~TempWorkspace() {
    if (old_registry_) {
      setenv("EVIDOR_REGISTRY_DIR", old_registry_->c_str(), 1);
    } else {
      unsetenv("EVIDOR_REGISTRY_DIR");
    }
    std::error_code ec;
    // Removal errors go into the error_code, so the destructor does not throw.
    std::filesystem::remove_all(dir_, ec);
  }
  TempWorkspace(const TempWorkspace&) = delete;
  TempWorkspace& operator=(const TempWorkspace&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path Write(const std::string& name, const std::string& content) const {
    std::filesystem::path p = dir_ / name;
    // Intermediate folders are created, so a name like "usr/lib/evidor/Evidor.so" can be written
    // in one call.
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }

 private:
  std::filesystem::path dir_;
  std::optional<std::string> old_registry_;
};

// A GeoJSON point feature.
inline std::string PointFeature(int eco, double x, double y) {
  // std::to_string writes six decimals, so 0 becomes 0.000000, still a valid JSON number.
  return "{\"type\":\"Feature\",\"properties\":{\"ECO\":" + std::to_string(eco) +
         "},\"geometry\":{\"type\":\"Point\",\"coordinates\":[" + std::to_string(x) + "," +
         std::to_string(y) + "]}}";
}

// A GeoJSON axis-parallel rectangle.
inline std::string BoxFeature(int eco, double x1, double y1, double x2, double y2) {
  auto c = [](double x, double y) {
    return "[" + std::to_string(x) + "," + std::to_string(y) + "]";
  };
  // The ring starts and ends at (x1,y1), closing the polygon, with corners in the order x1y1,
  // x2y1, x2y2, x1y2.
  return "{\"type\":\"Feature\",\"properties\":{\"ECO\":" + std::to_string(eco) +
         "},\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[" + c(x1, y1) + "," +
         c(x2, y1) + "," + c(x2, y2) + "," + c(x1, y2) + "," + c(x1, y1) + "]]}}";
}

// Joins features with commas; an empty list yields a collection with an empty array.
inline std::string Collection(std::initializer_list<std::string> features) {
  std::string s = "{\"type\":\"FeatureCollection\",\"features\":[";
  bool first = true;
  for (const std::string& f : features) {
    if (!first) s += ",";
    first = false;
    s += f;
  }
  return s + "]}";
}

}  // namespace evidor::refhost::testing

#pragma once
// The 580-byte menu records a host reads from the module, as the boundary tests expect
// them, for the tests of the module loaded on Linux and on Windows alike.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace evidor::testing {

// The record as the host must find it: every byte not named is zero.
inline std::array<unsigned char, 580> ExpectedRecord(std::int32_t kind,
                                                     const std::string& menu_path,
                                                     const std::string& secondary,
                                                     const std::string& group,
                                                     const std::string& bitmap) {
  std::array<unsigned char, 580> r{};
  r[0] = static_cast<unsigned char>(kind);  // little-endian 32-bit
  std::memcpy(&r[5], menu_path.data(), menu_path.size());
  std::memcpy(&r[261], secondary.data(), secondary.size());
  std::memcpy(&r[517], group.data(), group.size());
  std::memcpy(&r[548], bitmap.data(), bitmap.size());
  return r;
}

inline std::string FirstDifference(const std::array<unsigned char, 580>& got,
                                   const std::array<unsigned char, 580>& want) {
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (got[i] != want[i]) {
      return "offset " + std::to_string(i) + ": got " + std::to_string(got[i]) +
             ", want " + std::to_string(want[i]);
    }
  }
  return "";
}

}  // namespace evidor::testing

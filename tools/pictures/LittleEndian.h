#pragma once
// Whole numbers as BMP and ICO files store them: least significant byte first.

#include <cstdint>
#include <string>

namespace pictures {

inline void Put16(std::string& out, unsigned v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

inline void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace pictures

#pragma once
// Colours as the drawing code passes them around, and the pixel word the
// raster surface stores.
//
// `Colour` is a COLORREF-style value 0x00BBGGRR (red in the low byte); that is
// what shapes, records and every drawing call take. A surface stores each
// pixel as one 32-bit word 0xFFRRGGBB, the layout of QImage::Format_RGB32, so
// the GUI can show a surface's memory without converting it.

#include <cstdint>

namespace quorlux {

using Colour = std::uint32_t;   // 0x00BBGGRR
using Pixel = std::uint32_t;    // 0xFFRRGGBB

// What GetPixel returns for a point outside the surface.
inline constexpr Colour kInvalidColour = 0xFFFFFFFFu;

inline constexpr Colour kWhite = 0x00FFFFFFu;
inline constexpr Colour kBlack = 0x00000000u;

constexpr Colour Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return Colour(r) | (Colour(g) << 8) | (Colour(b) << 16);
}
constexpr std::uint8_t RedOf(Colour c) { return std::uint8_t(c & 0xFF); }
constexpr std::uint8_t GreenOf(Colour c) { return std::uint8_t((c >> 8) & 0xFF); }
constexpr std::uint8_t BlueOf(Colour c) { return std::uint8_t((c >> 16) & 0xFF); }

constexpr Pixel ToPixel(Colour c) {
  return 0xFF000000u | (Pixel(RedOf(c)) << 16) | (Pixel(GreenOf(c)) << 8) | Pixel(BlueOf(c));
}
constexpr Colour FromPixel(Pixel p) {
  return Rgb(std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p));
}

}  // namespace quorlux

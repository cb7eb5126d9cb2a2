#include "drawing/bitmap_depth.h"

#include "drawing/image_codec.h"

namespace quorlux {

namespace {

// 2 bits become 4, anything between 8 and 24 becomes 24.
int DeviceDepth(int bits) {
  if (bits <= 1) return 1;
  if (bits <= 4) return 4;
  if (bits <= 8) return 8;
  return 24;
}

uint32_t Be16(const std::uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }
uint32_t Le16(const std::uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }

int PngBits(std::span<const std::uint8_t> f) {
  // Signature (8), IHDR length and type (8), width, height, bit depth, colour type.
  if (f.size() < 26) return 24;
  const int depth = f[24], colourType = f[25];
  if (colourType == 3) return DeviceDepth(depth);  // palette
  if (colourType == 0) return 8;                   // grey, any depth
  return 24;
}

int GifBits(std::span<const std::uint8_t> f) {
  // Logical screen descriptor at 6: width, height, packed fields.
  if (f.size() < 11) return 8;
  const std::uint8_t packed = f[10];
  if (!(packed & 0x80)) return 8;  // no global table: local tables up to 256 colours
  return DeviceDepth((packed & 0x07) + 1);
}

int JpegBits(std::span<const std::uint8_t> f) {
  // Walk the segments to the frame header; its component count decides.
  std::size_t i = 2;
  while (i + 4 <= f.size()) {
    if (f[i] != 0xFF) return 24;
    const std::uint8_t marker = f[i + 1];
    if (marker == 0xFF) {
      ++i;
      continue;
    }
    const std::size_t length = Be16(&f[i + 2]);
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) return (i + 9 < f.size() && f[i + 9] == 1) ? 8 : 24;
    if (length < 2) return 24;
    i += 2 + length;
  }
  return 24;
}

int BmpBits(std::span<const std::uint8_t> f) {
  if (f.size() < 30) return 24;
  const uint32_t headerSize = Le16(&f[14]) | (Le16(&f[16]) << 16);
  const uint32_t bits = headerSize == 12 ? Le16(&f[24]) : Le16(&f[28]);
  return bits <= 8 ? DeviceDepth(int(bits)) : 24;
}

}  // namespace

int DecodedBitsPerPixel(std::span<const std::uint8_t> file) {
  switch (SniffFormat(file)) {
    case ImageFormat::kPng: return PngBits(file);
    case ImageFormat::kGif: return GifBits(file);
    case ImageFormat::kJpeg: return JpegBits(file);
    case ImageFormat::kBmp: return BmpBits(file);
    default: return 24;
  }
}

std::uint64_t DeviceBitmapBytes(int bitsPerPixel, int width, int height) {
  const std::uint64_t bits = std::uint64_t(bitsPerPixel);
  const std::uint64_t table = bits <= 8 ? 4ull << bits : 0;
  const std::uint64_t row = ((bits * std::uint64_t(width) + 31) / 32) * 4;
  return 40 + table + row * std::uint64_t(height);
}

}  // namespace quorlux

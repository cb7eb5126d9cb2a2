// BMP reader and writer (Windows bitmap files, our own code).
#include <cstring>

#include "drawing/image_codec.h"

namespace quorlux {

namespace {

// Little-endian readers; each caller has already checked that the 4 or 2 bytes exist.
std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
         (std::uint32_t(p[3]) << 24);
}
std::uint16_t Le16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

// Little-endian writers, lowest byte first, matching the BMP on-disk order.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(std::uint8_t(v));
  out.push_back(std::uint8_t(v >> 8));
}

// The only compression codes accepted: uncompressed, and uncompressed with channel masks. Any
// other code is refused.
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;

// Bit position and width of a channel mask (for BI_BITFIELDS).
struct MaskShift {
  int shift = 0;
  int bits = 0;
  // shift counts the trailing zero bits and bits the run of ones just above them; 0x03E0 gives
  // shift 5, bits 5. Mask bits above a gap are ignored. A zero mask leaves both at 0, so Extract
  // returns 0.
  explicit MaskShift(std::uint32_t mask) {
    if (!mask) return;
    while (!(mask & 1)) {
      mask >>= 1;
      ++shift;
    }
    while (mask & 1) {
      mask >>= 1;
      ++bits;
    }
  }
  std::uint8_t Extract(std::uint32_t v) const {
    if (bits == 0) return 0;
    std::uint32_t c = (v >> shift) & ((bits >= 32) ? 0xFFFFFFFFu : ((1u << bits) - 1));
    // Channels of 8 or more bits keep their top 8 bits, e.g. a 10-bit 1023 becomes 255. Narrower
    // ones are rescaled: 5-bit 16 gives 16 * 255 / 31 = 131.
    if (bits >= 8) return std::uint8_t(c >> (bits - 8));
    // Scale up small channels (e.g. 5 bits) to the full 0..255 range.
    return std::uint8_t((c * 255u) / ((1u << bits) - 1));
  }
};

}  // namespace

DecodedImage DecodeBmp(std::span<const std::uint8_t> b) {
  // 26 bytes cover the file header and the smallest, 12-byte information header, enough for every
  // read in the core-header branch.
  if (b.size() < 14 + 12 || b[0] != 'B' || b[1] != 'M') return {{}, "not a BMP file"};
  const std::uint32_t pixelOffset = Le32(&b[10]);
  const std::uint32_t infoSize = Le32(&b[14]);
  std::int64_t width, height;
  std::uint16_t bpp;
  std::uint32_t compression = kBiRgb, coloursUsed = 0;
  std::size_t paletteEntry = 4;
  // The core header has 16-bit sizes and 3-byte palette entries, and no compression or
  // colour-count fields. Its height is read as signed so a negative value can mark top-down rows.
  if (infoSize == 12) {  // OS/2 core header
    width = Le16(&b[18]);
    height = std::int16_t(Le16(&b[20]));
    bpp = Le16(&b[24]);
    paletteEntry = 3;
  } else if (infoSize >= 40 && b.size() >= 14 + std::size_t(infoSize)) {
    width = std::int32_t(Le32(&b[18]));
    height = std::int32_t(Le32(&b[22]));
    bpp = Le16(&b[28]);
    compression = Le32(&b[30]);
    coloursUsed = Le32(&b[46]);
  } else {
    return {{}, "BMP: unsupported or truncated information header"};
  }
  // A negative height means rows run top to bottom. Height is an int64, so negating the most
  // negative 32-bit value cannot overflow.
  const bool topDown = height < 0;
  if (topDown) height = -height;
  if (std::string err = CheckImageSize(width, height); !err.empty()) return {{}, "BMP: " + err};
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    return {{}, "BMP: unsupported bit depth " + std::to_string(bpp)};
  // Channel masks: the defaults, or three masks after a 40-byte header, or
  // inside a larger (V4/V5) header.
  std::uint32_t rMask = 0, gMask = 0, bMask = 0;
  // The masks are read at offset 54, just after a 40-byte header; in larger headers that offset
  // falls inside the header itself.
  if (compression == kBiBitfields) {
    if (bpp != 16 && bpp != 32) return {{}, "BMP: bit fields need 16 or 32 bits per pixel"};
    if (b.size() < 14 + 40 + 12) return {{}, "BMP: truncated bit fields"};
    rMask = Le32(&b[54]);
    gMask = Le32(&b[58]);
    bMask = Le32(&b[62]);
  } else if (compression != kBiRgb) {
    return {{}, "BMP: compressed bitmaps are not supported"};
  } else if (bpp == 16) {
    // Uncompressed 16-bit defaults to 5-5-5 with the top bit unused. 32-bit takes 8-8-8 and
    // ignores the top byte, so any alpha is dropped.
    rMask = 0x7C00;
    gMask = 0x03E0;
    bMask = 0x001F;
  } else if (bpp == 32) {
    rMask = 0x00FF0000;
    gMask = 0x0000FF00;
    bMask = 0x000000FF;
  }
  // Palette.
  std::vector<Pixel> palette;
  if (bpp <= 8) {
    // coloursUsed 0 means the full 2^bpp table, e.g. 16 entries for 4 bits. The table begins right
    // after the information header.
    std::size_t count = coloursUsed ? coloursUsed : (std::size_t(1) << bpp);
    if (count > 256) return {{}, "BMP: palette too large"};
    const std::size_t start = 14 + std::size_t(infoSize);
    // count is at most 256, so this sum stays small and cannot wrap.
    if (start + count * paletteEntry > b.size()) return {{}, "BMP: truncated palette"};
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t* e = &b[start + i * paletteEntry];
      palette.push_back(0xFF000000u | (Pixel(e[2]) << 16) | (Pixel(e[1]) << 8) | e[0]);
    }
  }
  // Rows are padded to whole 32-bit words. For example, 24 bpp at width 5 needs 15 bytes and is
  // rounded up to 16.
  const std::uint64_t rowBytes = ((std::uint64_t(bpp) * std::uint64_t(width) + 31) / 32) * 4;
  // pixelOffset is tested first so the subtraction cannot wrap. The size limits keep the 64-bit
  // product from overflowing.
  if (pixelOffset > b.size() || rowBytes * std::uint64_t(height) > b.size() - pixelOffset)
    return {{}, "BMP: truncated pixel data"};
  DecodedImage out;
  out.image = RasterSurface(int(width), int(height));
  if (out.image.IsEmpty()) return {{}, "BMP: cannot allocate image"};
  const MaskShift rs(rMask), gs(gMask), bs(bMask);
  for (std::int64_t row = 0; row < height; ++row) {
    const std::uint8_t* src = &b[pixelOffset + std::size_t(row) * rowBytes];
    // Without topDown the file stores the bottom image row first, hence the flip.
    Pixel* dst = out.image.Row(int(topDown ? row : height - 1 - row));
    for (std::int64_t x = 0; x < width; ++x) {
      Pixel p = 0xFFFFFFFFu;
      switch (bpp) {
        case 1:
        case 4:
        case 8: {
          // Pixels are packed from the most significant bit. For 4 bpp at x = 3: bit 12, byte 1,
          // shift 0, the low nibble.
          const std::uint64_t bit = std::uint64_t(x) * bpp;
          const std::uint8_t byte = src[bit / 8];
          const unsigned idx = (byte >> (8 - bpp - (bit % 8))) & ((1u << bpp) - 1);
          // An index past a short palette becomes opaque black instead of reading beyond the
          // table.
          p = idx < palette.size() ? palette[idx] : 0xFF000000u;
          break;
        }
        case 16:
        case 32: {
          // The truncation check above guarantees whole rows, so offsets of x * 2 or x * 4 stay
          // inside the row.
          const std::uint32_t v = bpp == 16 ? Le16(src + x * 2) : Le32(src + x * 4);
          p = 0xFF000000u | (Pixel(rs.Extract(v)) << 16) | (Pixel(gs.Extract(v)) << 8) | bs.Extract(v);
          break;
        }
        case 24: {
          const std::uint8_t* e = src + x * 3;
          p = 0xFF000000u | (Pixel(e[2]) << 16) | (Pixel(e[1]) << 8) | e[0];
          break;
        }
      }
      dst[x] = p;
    }
  }
  return out;
}

namespace {

// writeImageSize chooses between dataSize and 0 for the header's image size field; the file size
// field is always filled.
EncodedImage EncodeRgbBmp(const RasterSurface& image, std::uint16_t depth, bool writeImageSize) {
  if (image.IsEmpty()) return {{}, "BMP: empty image"};
  const std::uint32_t w = std::uint32_t(image.Width());
  const std::uint32_t h = std::uint32_t(image.Height());
  // E.g. 24 bits at width 3 gives 9 pixel bytes, padded to 12.
  const std::uint32_t rowBytes = ((depth * w + 31) / 32) * 4;
  const std::uint32_t dataSize = rowBytes * h;
  EncodedImage out;
  auto& v = out.bytes;
  v.reserve(54 + std::size_t(dataSize));
  // File header: "BM", file size, two reserved zeros, pixel offset 54.
  v.push_back('B');
  v.push_back('M');
  Put32(v, dataSize + 54);
  Put16(v, 0);
  Put16(v, 0);
  // Pixel data begins right after the 14-byte file header and the 40-byte information header.
  Put32(v, 54);
  // Information header: size 40, width, height (bottom-up), 1 plane, the
  // depth, no compression, the image size (or 0), everything else 0.
  Put32(v, 40);
  Put32(v, w);
  // A positive height declares bottom-up order, which the row loop below follows.
  Put32(v, h);
  Put16(v, 1);
  Put16(v, depth);
  Put32(v, kBiRgb);
  Put32(v, writeImageSize ? dataSize : 0);
  // The last four 32-bit fields of the 40-byte header are all zero.
  for (int i = 0; i < 4; ++i) Put32(v, 0);
  // Counts down from h - 1 to 0, so the bottom row is written first.
  for (std::uint32_t row = h; row-- > 0;) {
    const Pixel* src = image.Row(int(row));
    const std::size_t start = v.size();
    for (std::uint32_t x = 0; x < w; ++x) {
      v.push_back(std::uint8_t(src[x]));        // blue
      v.push_back(std::uint8_t(src[x] >> 8));   // green
      v.push_back(std::uint8_t(src[x] >> 16));  // red
      // In 32-bit output the fourth byte of each pixel is written as 0.
      if (depth == 32) v.push_back(0);
    }
    // Pads the row with zeros to its word-aligned length.
    v.resize(start + rowBytes, 0);
  }
  return out;
}

}  // namespace

EncodedImage EncodeBmp(const RasterSurface& image) { return EncodeRgbBmp(image, 24, true); }

EncodedImage EncodeScreenDepthBmp(const RasterSurface& image, int screenDepth) {
  // Every depth below 32 becomes 24 bits, and the image size field is left 0.
  return EncodeRgbBmp(image, screenDepth >= 32 ? 32 : 24, false);
}

}  // namespace quorlux

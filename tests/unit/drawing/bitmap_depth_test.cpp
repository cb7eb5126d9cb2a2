// The depth a decoded picture keeps as a device bitmap and that bitmap's
// size (the limit on shared pictures), and the screen-depth BMP writer.

#include "drawing/bitmap_depth.h"
#include "drawing/image_codec.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorlux {
namespace {

// Builds the 8-byte PNG signature and an IHDR chunk for a 10 x 10 picture with the given bit depth
// and colour type, then the three zero method bytes and no CRC, so only the header fields are
// read.
std::vector<uint8_t> PngHeader(uint8_t depth, uint8_t colourType) {
  std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                            0, 0, 0, 10, 0, 0, 0, 10, depth, colourType, 0, 0, 0};
  return b;
}

// The packed byte is the GIF logical-screen flags: the top bit marks a global colour table and the
// low three bits N give 2^(N+1) entries, so 0x87 means 256, 0x83 means 16 and 0x80 means 2.
std::vector<uint8_t> GifHeader(uint8_t packed) { return {'G', 'I', 'F', '8', '9', 'a', 10, 0, 10, 0, packed, 0, 0}; }

std::vector<uint8_t> JpegHeader(uint8_t components) {
  // SOI, an APP0 segment to skip, then SOF0 with the component count.
  return {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0, 0xFF, 0xC0, 0, 11, 8, 0, 10, 0, 10, components, 1, 0x11, 0};
}

// A 54-byte BMP whose only filled fields are the signature, an information header size of 40 and
// the little-endian bits-per-pixel at offset 28.
std::vector<uint8_t> BmpHeader(uint16_t bits) {
  std::vector<uint8_t> b(54, 0);
  b[0] = 'B', b[1] = 'M', b[14] = 40, b[28] = uint8_t(bits), b[29] = uint8_t(bits >> 8);
  return b;
}

TEST(BitmapDepthTest, DecodedPicturesKeepTheirPaletteDepth) {
  RasterSurface image(8, 6);  // 48 colours: a GIF table of 64
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) image.Row(y)[x] = 0xFF000000u | uint32_t(x * 30) << 16 | uint32_t(y * 40);
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    int bits;
  } cases[] = {
      {"png palette 8", PngHeader(8, 3), 8},
      {"png palette 2", PngHeader(2, 3), 4},
      {"png palette 1", PngHeader(1, 3), 1},
      {"png grey 16", PngHeader(16, 0), 8},
      {"png rgb", PngHeader(8, 2), 24},
      {"png rgba", PngHeader(8, 6), 24},
      {"gif 256 colours", GifHeader(0x87), 8},
      {"gif 16 colours", GifHeader(0x83), 4},
      {"gif 2 colours", GifHeader(0x80), 1},
      {"gif without a global table", GifHeader(0x00), 8},
      {"jpeg grey", JpegHeader(1), 8},
      {"jpeg colour", JpegHeader(3), 24},
      {"bmp 8", BmpHeader(8), 8},
      {"bmp 16", BmpHeader(16), 24},
      {"bmp 32", BmpHeader(32), 24},
      {"encoded png", EncodePng(image).bytes, 24},
      {"encoded gif", EncodeGif(image).bytes, 8},
      {"encoded jpeg", EncodeJpeg(image).bytes, 24},
      {"no picture", {1, 2, 3}, 24},
  };
  // Expected depths: palette and grey pictures keep 1, 4 or 8 bits, a 2-bit palette rounds up to 4
  // and 16-bit grey comes down to 8, while anything with more than 8 bits of colour, and bytes in
  // no known format, get 24.
  for (const auto& c : cases) EXPECT_EQ(DecodedBitsPerPixel(c.file), c.bits) << c.name;
}

TEST(BitmapDepthTest, BitmapBytesCountHeaderTableAndPaddedRows) {
  // 40-byte header, 256 palette entries of 4 bytes each, and rows of 2000 bytes that are already a
  // multiple of 4.
  EXPECT_EQ(DeviceBitmapBytes(8, 2000, 1500), 40u + 1024u + 2000u * 1500u);  // 3,001,064: within 3 MB
  // 1025 pixels x 3 bytes = 3075, padded to 3076; a 24-bit bitmap has no palette.
  EXPECT_EQ(DeviceBitmapBytes(24, 1025, 1024), 40u + 3076u * 1024u);        // 3,149,864: over it
  // Nine 1-bit pixels need 2 bytes, padded to 4 per row, plus a 2-entry palette of 8 bytes.
  EXPECT_EQ(DeviceBitmapBytes(1, 9, 2), 40u + 8u + 4u * 2u);
  EXPECT_EQ(DeviceBitmapBytes(32, 3, 3), 40u + 12u * 3u);
}

TEST(BitmapDepthTest, ScreenDepthBmpsReadBackAlike) {
  RasterSurface image(5, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) image.Row(y)[x] = 0xFF000000u | uint32_t(x * 40) << 16 | uint32_t(y * 70) << 8 | 9;
  for (int depth : {8, 16, 24, 32}) {
    SCOPED_TRACE(depth);
    EncodedImage bmp = EncodeScreenDepthBmp(image, depth);
    ASSERT_TRUE(bmp.ok());
    // Depths 8, 16 and 24 are all expected to come out as 24-bit files; only 32 stays 32.
    const int written = depth >= 32 ? 32 : 24;
    EXPECT_EQ(bmp.bytes[28], written);
    // Rows are padded to 32 bits: 24 x 5 = 120 bits gives 16 bytes, 32 x 5 = 160 bits gives 20.
    const uint32_t row = ((uint32_t(written) * 5 + 31) / 32) * 4;
    EXPECT_EQ(bmp.bytes.size(), 54u + row * 3);
    EXPECT_EQ(bmp.bytes[34] | bmp.bytes[35] | bmp.bytes[36] | bmp.bytes[37], 0) << "image size field 0";
    DecodedImage back = DecodeImage(bmp.bytes, ImageFormat::kBmp);
    ASSERT_TRUE(back.ok()) << back.error;
    // Only the colour bits are compared; the top byte is masked off on both sides.
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) EXPECT_EQ(back.image.Row(y)[x] & 0xFFFFFF, image.Row(y)[x] & 0xFFFFFF);
  }
}

}  // namespace
}  // namespace quorlux

// Picture codecs: round trips, the BMP writer's byte layout, the BMP reader's
// depths, and refusal of hostile headers (absurd sizes, truncation).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "drawing/image_codec.h"

namespace quorlux {
namespace {

// A picture with gradients, a few flat areas and an odd width (row padding).
RasterSurface TestPicture(int w = 37, int h = 23, bool fewColours = false) {
  RasterSurface s(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Red steps every 5 columns and green every 4 rows: 37 x 23 gives 8 x 6 = 48 colours, plus
      // the magenta block, well under GIF's 256.
      if (fewColours) s.SetPixel(x, y, Rgb(std::uint8_t((x / 5) * 40), std::uint8_t((y / 4) * 40), 99));
      else s.SetPixel(x, y, Rgb(std::uint8_t(x * 255 / w), std::uint8_t(y * 255 / h), std::uint8_t((x + y) * 3)));
    }
  // The magenta block adds a flat area with hard edges to the gradients.
  s.FillRect(Rect{3, 3, 12, 9}, Rgb(255, 0, 255));
  return s;
}

// Mean absolute error per channel on the 0..255 scale; b must be at least as large as a, which
// callers assert before calling.
double MeanAbsError(const RasterSurface& a, const RasterSurface& b) {
  double sum = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) {
      const Colour p = a.GetPixel(x, y), q = b.GetPixel(x, y);
      sum += std::abs(RedOf(p) - RedOf(q)) + std::abs(GreenOf(p) - GreenOf(q)) + std::abs(BlueOf(p) - BlueOf(q));
    }
  // Divides by 3 channels times the pixel count, so 37 x 23 gives 2553 samples.
  return sum / (3.0 * a.Width() * a.Height());
}

TEST(ImageCodec, RoundTripsThroughEveryFormat) {
  const struct {
    ImageFormat format;
    bool fewColours;
    double maxMeanError;  // 0: lossless
  } cases[] = {
      {ImageFormat::kBmp, false, 0},  {ImageFormat::kPng, false, 0},
      {ImageFormat::kGif, true, 0},   // at most 256 colours: exact palette
      {ImageFormat::kGif, false, 16}, // more: reduced to a colour cube
      {ImageFormat::kJpeg, false, 10},
  };
  for (const auto& c : cases) {
    const RasterSurface in = TestPicture(37, 23, c.fewColours);
    const EncodedImage enc = EncodeImage(in, c.format);
    ASSERT_TRUE(enc.ok()) << FormatName(c.format) << ": " << enc.error;
    // Detecting the format from the bytes must agree with the format written.
    EXPECT_EQ(SniffFormat(enc.bytes), c.format);
    // Decoded without naming the format, so this also goes through detection.
    const DecodedImage dec = DecodeImage(enc.bytes);
    ASSERT_TRUE(dec.ok()) << FormatName(c.format) << ": " << dec.error;
    ASSERT_EQ(dec.image.Width(), 37);
    ASSERT_EQ(dec.image.Height(), 23);
    EXPECT_LE(MeanAbsError(in, dec.image), c.maxMeanError) << FormatName(c.format);
    // Lossless cases must match whole pixel values exactly, including the top byte the error
    // measure ignores.
    if (c.maxMeanError == 0) {
      EXPECT_TRUE(std::equal(in.Pixels(), in.Pixels() + 37 * 23, dec.image.Pixels())) << FormatName(c.format);
    }
  }
}

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  // Little-endian read; the top byte is widened to uint32 before the shift by 24 so it cannot land
  // in an int's sign bit.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}

TEST(ImageCodec, BmpWriterByteLayout) {
  RasterSurface s(3, 2);
  s.SetPixel(0, 0, Rgb(1, 2, 3));   // top-left
  s.SetPixel(2, 1, Rgb(7, 8, 9));   // bottom-right
  const EncodedImage enc = EncodeBmp(s);
  ASSERT_TRUE(enc.ok());
  const auto& b = enc.bytes;
  // 3 pixels x 3 bytes = 9, rounded up to the next multiple of 4.
  const std::uint32_t rowBytes = 12;  // 9 bytes padded to 4
  // Header plus two padded rows: 54 + 24 = 78 bytes.
  ASSERT_EQ(b.size(), 54u + 2 * rowBytes);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  EXPECT_EQ(Le32(b, 2), 54u + 2 * rowBytes);  // file size
  EXPECT_EQ(Le32(b, 6), 0u);                  // two reserved zeros
  EXPECT_EQ(Le32(b, 10), 54u);                // pixel offset
  EXPECT_EQ(Le32(b, 14), 40u);                // information header size
  EXPECT_EQ(Le32(b, 18), 3u);
  EXPECT_EQ(Le32(b, 22), 2u);                 // positive: bottom-up
  EXPECT_EQ(b[26] | (b[27] << 8), 1);         // planes
  EXPECT_EQ(b[28] | (b[29] << 8), 24);        // bits per pixel
  EXPECT_EQ(Le32(b, 30), 0u);                 // no compression
  EXPECT_EQ(Le32(b, 34), 2 * rowBytes);       // image size
  // Bytes 38 to 53, the two resolutions and the palette counts, must all be zero.
  for (std::size_t i = 38; i < 54; ++i) EXPECT_EQ(b[i], 0) << i;
  // First stored row is the bottom one, pixels as blue, green, red.
  EXPECT_EQ(b[54 + 6], 9);
  EXPECT_EQ(b[54 + 7], 8);
  EXPECT_EQ(b[54 + 8], 7);
  EXPECT_EQ(b[54 + 9], 0);  // padding
  // The second stored row is the top one; (0, 0) starts it, again blue first.
  EXPECT_EQ(b[54 + rowBytes + 0], 3);
  EXPECT_EQ(b[54 + rowBytes + 1], 2);
  EXPECT_EQ(b[54 + rowBytes + 2], 1);
}

// A hand-made BMP: header, optional palette, rows as given.
std::vector<std::uint8_t> MakeBmp(int w, int h, int bpp, const std::vector<std::uint32_t>& palette,
                                  const std::vector<std::vector<std::uint8_t>>& rows) {
  std::vector<std::uint8_t> b;
  auto put32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i))); };
  auto put16 = [&](std::uint16_t v) { b.push_back(std::uint8_t(v)); b.push_back(std::uint8_t(v >> 8)); };
  // Pixel data starts after the 54 header bytes and 4 bytes per palette entry.
  const std::uint32_t offset = 54 + std::uint32_t(palette.size()) * 4;
  b.push_back('B');
  b.push_back('M');
  // The file size and the reserved field are left 0.
  put32(0);
  put32(0);
  put32(offset);
  // 40-byte information header: width, height, planes, depth, then compression, image size and the
  // two resolutions as 0, then the palette count and an important-colours count of 0.
  put32(40);
  put32(std::uint32_t(w));
  put32(std::uint32_t(h));
  put16(1);
  put16(std::uint16_t(bpp));
  put32(0);
  put32(0);
  put32(0);
  put32(0);
  put32(std::uint32_t(palette.size()));
  put32(0);
  for (std::uint32_t c : palette) put32(c);  // 0x00RRGGBB as B, G, R, 0
  // Each row is padded with zeros to a 4-byte boundary counted from the pixel offset.
  for (const auto& r : rows) {
    b.insert(b.end(), r.begin(), r.end());
    while ((b.size() - offset) % 4) b.push_back(0);
  }
  return b;
}

TEST(ImageCodec, BmpReaderDepths) {
  const Colour red = Rgb(255, 0, 0), green = Rgb(0, 255, 0), blue = Rgb(0, 0, 255);
  const std::vector<std::uint32_t> pal = {0x00FF0000, 0x0000FF00, 0x000000FF};  // red, green, blue
  // Worked 1-bit case: the bottom row 0b010 reads palette entries 0, 1, 0 = red, blue, red, and
  // the top row 0b101 reads blue, red, blue, giving top-left blue, top-right blue, bottom-left
  // red; 4-bit bytes hold two pixels, high nibble first.
  const struct {
    const char* name;
    std::vector<std::uint8_t> file;
    Colour topLeft, topRight, bottomLeft;
  } cases[] = {
      // 3 x 2, bottom row stored first.
      {"1-bit", MakeBmp(3, 2, 1, {0x00FF0000, 0x000000FF}, {{0b01000000}, {0b10100000}}), blue, blue, red},
      {"4-bit", MakeBmp(3, 2, 4, pal, {{0x01, 0x20}, {0x21, 0x00}}), blue, red, red},
      {"8-bit", MakeBmp(3, 2, 8, pal, {{0, 1, 2}, {2, 1, 0}}), blue, red, red},
      {"24-bit", MakeBmp(3, 2, 24, {}, {{0, 0, 255, 0, 255, 0, 255, 0, 0}, {0, 255, 0, 0, 0, 0, 0, 0, 255}}), green, red, red},
      {"32-bit", MakeBmp(3, 2, 32, {}, {{0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {255, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0}}),
       blue, green, red},
  };
  for (const auto& c : cases) {
    const DecodedImage d = DecodeBmp(c.file);
    ASSERT_TRUE(d.ok()) << c.name << ": " << d.error;
    EXPECT_EQ(d.image.GetPixel(0, 0), c.topLeft) << c.name;
    EXPECT_EQ(d.image.GetPixel(2, 0), c.topRight) << c.name;
    EXPECT_EQ(d.image.GetPixel(0, 1), c.bottomLeft) << c.name;
  }
  // A negative height means rows stored top-down.
  auto topDown = MakeBmp(3, 2, 8, pal, {{0, 1, 2}, {2, 1, 0}});
  // -2 as uint32, written little-endian into the height field at bytes 22 to 25.
  const std::uint32_t minus2 = std::uint32_t(-2);
  for (int i = 0; i < 4; ++i) topDown[22 + i] = std::uint8_t(minus2 >> (8 * i));
  const DecodedImage d = DecodeBmp(topDown);
  ASSERT_TRUE(d.ok()) << d.error;
  // Now the first stored row {0, 1, 2} is the top one: red at top-left, blue below it.
  EXPECT_EQ(d.image.GetPixel(0, 0), red);
  EXPECT_EQ(d.image.GetPixel(0, 1), blue);
}

// The CRC-32 used by PNG chunks: reflected, polynomial 0xEDB88320, starting at all ones and
// inverted at the end.
std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    // 0u - (c & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // XORed in without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

// Big-endian write, the byte order PNG uses.
void PutBe32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
}

// Each format's header patched to claim an absurd size; the decoders must
// refuse it with a size error instead of trying to allocate it.
TEST(ImageCodec, RefusesAbsurdDimensions) {
  const RasterSurface small = TestPicture(8, 8, true);
  std::vector<std::pair<const char*, std::vector<std::uint8_t>>> files;
  {
    auto b = EncodeBmp(small).bytes;
    // 100000 is over the 16384 width limit even though 100000 x 8 pixels is under 64 Mpixel.
    for (int i = 0; i < 4; ++i) b[18 + i] = std::uint8_t(100000u >> (8 * i));  // width 100000
    files.emplace_back("BMP", b);
  }
  {
    auto b = EncodePng(small).bytes;  // IHDR data at 16..28, its CRC at 29
    PutBe32(b, 16, 20000);
    PutBe32(b, 20, 20000);
    // The CRC covers the 4-byte type at 12 plus the 13 data bytes, 17 in all; it is recomputed so
    // that only the size is wrong.
    PutBe32(b, 29, Crc32(&b[12], 17));
    files.emplace_back("PNG", b);
  }
  {
    auto b = EncodeJpeg(small).bytes;
    // i + 8 < size keeps every patched byte inside the buffer.
    for (std::size_t i = 2; i + 8 < b.size(); ++i)
      if (b[i] == 0xFF && b[i + 1] == 0xC0) {  // SOF0: length, precision, height, width
        b[i + 5] = 0x7F;  // 32767 x 32767: within the format, above our limit
        b[i + 6] = 0xFF;
        b[i + 7] = 0x7F;
        b[i + 8] = 0xFF;
        break;
      }
    files.emplace_back("JPEG", b);
  }
  {
    auto b = EncodeGif(small).bytes;  // logical screen 65535 x 65535
    // The little-endian width and height fields of the logical screen, both set to 65535.
    b[6] = b[7] = b[8] = b[9] = 0xFF;
    files.emplace_back("GIF", b);
  }
  for (const auto& [name, bytes] : files) {
    const DecodedImage d = DecodeImage(bytes);
    EXPECT_FALSE(d.ok()) << name;
    // The refusal must be for size, not some other parse error, and must leave no partial image.
    EXPECT_NE(d.error.find("too large"), std::string::npos) << name << ": " << d.error;
    EXPECT_TRUE(d.image.IsEmpty()) << name;
  }
  // 16384 x 4096 = 67,108,864 pixels, exactly 64 Mpixel: accepted.
  EXPECT_EQ(CheckImageSize(16384, 4096), "");
  EXPECT_NE(CheckImageSize(16384, 4097), "");  // over 64 Mpixel
  // Width alone over 16384 fails even with a height of 1.
  EXPECT_NE(CheckImageSize(16385, 1), "");
}

TEST(ImageCodec, TruncatedOrGarbageInputIsAnErrorNotACrash) {
  const RasterSurface pic = TestPicture();
  for (ImageFormat f : {ImageFormat::kBmp, ImageFormat::kPng, ImageFormat::kJpeg, ImageFormat::kGif}) {
    const auto full = EncodeImage(pic, f).bytes;
    // Cuts at nothing, inside the signature, inside the headers, and halfway through the data.
    for (std::size_t len : {std::size_t(0), std::size_t(5), std::size_t(30), full.size() / 2}) {
      const std::vector<std::uint8_t> cut(full.begin(), full.begin() + std::ptrdiff_t(len));
      const DecodedImage d = DecodeImage(cut, f);
      // A JPEG cut in its entropy data may still decode (grey remainder), as
      // libjpeg does; every other cut is an error.
      if (!(f == ImageFormat::kJpeg && len == full.size() / 2)) {
        EXPECT_FALSE(d.ok()) << FormatName(f) << " cut at " << len;
      }
    }
  }
  // 100 bytes of one repeated value match none of the four signatures.
  const std::vector<std::uint8_t> noise(100, 0xA5);
  EXPECT_FALSE(DecodeImage(noise).ok());
}

TEST(ImageCodec, FormatFromExtension) {
  const struct {
    const char* path;
    ImageFormat format;
  } cases[] = {
      {"a.bmp", ImageFormat::kBmp},     {"PIC.JPG", ImageFormat::kJpeg},  {"x.jpeg", ImageFormat::kJpeg},
      {"dir/a.Png", ImageFormat::kPng}, {"a.gif", ImageFormat::kGif},     {"a.xyz", ImageFormat::kNone},
      {"noext", ImageFormat::kNone},    {"d.png/file", ImageFormat::kNone}, {"bmp\\2024321459.bmp", ImageFormat::kBmp},
  };
  // Per the cases, case is ignored, a name with no extension gives kNone and a dot in a directory
  // name does not count.
  for (const auto& c : cases) EXPECT_EQ(FormatFromExtension(c.path), c.format) << c.path;
}

TEST(ImageCodec, SaveWritesTheExtensionsFormatAndBmpForUnknownOnes) {
  // The process id in the name keeps concurrent test processes out of each other's files.
  const auto dir = std::filesystem::temp_directory_path() / ("quorlux-codec-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const RasterSurface pic = TestPicture();
  const struct {
    const char* name;
    ImageFormat written;
  } cases[] = {{"a.png", ImageFormat::kPng}, {"a.xyz", ImageFormat::kBmp}, {"a.jpg", ImageFormat::kJpeg}, {"a.gif", ImageFormat::kGif}};
  for (const auto& c : cases) {
    const std::string path = (dir / c.name).string();
    ASSERT_EQ(SaveImageFile(path, pic), "") << c.name;
    const DecodedImage d = LoadImageFile(path);
    ASSERT_TRUE(d.ok()) << c.name << ": " << d.error;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::uint8_t head[8] = {};
    // Eight bytes cover the longest of the four signatures, PNG's.
    ASSERT_EQ(std::fread(head, 1, 8, f), 8u);
    std::fclose(f);
    EXPECT_EQ(SniffFormat(head), c.written) << c.name;
  }
  // Saving into a directory that does not exist must return an error message.
  EXPECT_NE(SaveImageFile((dir / "missing" / "a.png").string(), pic), "");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quorlux

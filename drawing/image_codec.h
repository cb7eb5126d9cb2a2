#pragma once
// Picture files to and from raster surfaces: BMP (our own reader and
// writer), PNG (libpng), JPEG (libjpeg-turbo) and GIF (giflib).
//
// Input files are hostile: every decoder checks sizes before allocating and
// refuses images wider or higher than kMaxImageSide or with more than
// kMaxImagePixels pixels, with an error instead of an allocation. A decoded
// picture is a RasterSurface (0xFFRRGGBB words); transparency is dropped
// (transparent pixels become white).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "drawing/raster_surface.h"

namespace quorlux {

enum class ImageFormat { kNone, kBmp, kJpeg, kPng, kGif };

inline constexpr int kMaxImageSide = 16384;
inline constexpr std::int64_t kMaxImagePixels = std::int64_t(64) * 1024 * 1024;

// "bmp" -> kBmp, "jpg"/"jpeg" -> kJpeg, "png" -> kPng, "gif" -> kGif
// (compared in lower case), anything else kNone. Takes a path or file name.
ImageFormat FormatFromExtension(std::string_view path);
// The format a file's first bytes announce, or kNone.
ImageFormat SniffFormat(std::span<const std::uint8_t> bytes);
const char* FormatName(ImageFormat format);

struct DecodedImage {
  RasterSurface image;
  std::string error;  // empty on success
  bool ok() const { return error.empty(); }
};

// Decodes `bytes` in `format` (kNone: by its first bytes).
DecodedImage DecodeImage(std::span<const std::uint8_t> bytes, ImageFormat format = ImageFormat::kNone);
// Reads and decodes a file; the format comes from the file's contents.
DecodedImage LoadImageFile(const std::string& path);

struct EncodedImage {
  std::vector<std::uint8_t> bytes;
  std::string error;  // empty on success
  bool ok() const { return error.empty(); }
};

// Encodes a surface. kNone writes BMP (as the save path does for unknown
// extensions). JPEG quality 75; GIF reduces to a 256-colour palette.
EncodedImage EncodeImage(const RasterSurface& image, ImageFormat format);
// Encodes and writes a file; the format comes from the extension (kNone:
// BMP). Returns an error message, empty on success.
std::string SaveImageFile(const std::string& path, const RasterSurface& image);

// The individual codecs (image_codec_*.cpp).
DecodedImage DecodeBmp(std::span<const std::uint8_t> bytes);
DecodedImage DecodePng(std::span<const std::uint8_t> bytes);
DecodedImage DecodeJpeg(std::span<const std::uint8_t> bytes);
DecodedImage DecodeGif(std::span<const std::uint8_t> bytes);
// 24-bit bottom-up BMP: 14-byte file header, 40-byte info header, rows padded
// to 4 bytes, no colour table.
EncodedImage EncodeBmp(const RasterSurface& image);
// The BMP of a picture taken from the screen, at the screen's depth: 32 bits
// per pixel for a 32-bit screen, else 24 (shallower screens are rounded up;
// no colour table is written). Image size field 0, no compression.
EncodedImage EncodeScreenDepthBmp(const RasterSurface& image, int screenDepth);
EncodedImage EncodePng(const RasterSurface& image);
EncodedImage EncodeJpeg(const RasterSurface& image, int quality = 75);
EncodedImage EncodeGif(const RasterSurface& image);

// Checks a header's dimensions against the limits; empty when acceptable.
std::string CheckImageSize(std::int64_t width, std::int64_t height);

}  // namespace quorlux

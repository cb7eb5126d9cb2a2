// PNG through libpng's simplified API.
#include <png.h>

#include "drawing/image_codec.h"

namespace quorlux {

DecodedImage DecodePng(std::span<const std::uint8_t> bytes) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  // Only the header is read at this point, filling width and height.
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size()))
    return {{}, std::string("PNG: ") + img.message};
  // Check the header's size before anything is allocated for the pixels.
  if (std::string err = CheckImageSize(img.width, img.height); !err.empty()) {
    png_image_free(&img);
    return {{}, "PNG: " + err};
  }
  // With bytes ordered B, G, R, A, each little-endian 32-bit word reads 0xAARRGGBB, the surface's
  // own layout.
  img.format = PNG_FORMAT_BGRA;  // little-endian words 0xAARRGGBB
  DecodedImage out;
  out.image = RasterSurface(int(img.width), int(img.height));
  if (out.image.IsEmpty()) {
    png_image_free(&img);
    return {{}, "PNG: cannot allocate image"};
  }
  // Passing the surface's stride in bytes lets the library honour any row padding; no colour map
  // and no background colour are given.
  if (!png_image_finish_read(&img, nullptr, out.image.Pixels(), png_int_32(out.image.StrideBytes()), nullptr)) {
    std::string msg = img.message;
    png_image_free(&img);
    return {{}, "PNG: " + msg};
  }
  // Composite over white: the board's background shows through.
  Pixel* p = out.image.Pixels();
  const std::size_t n = std::size_t(out.image.Width()) * std::size_t(out.image.Height());
  for (std::size_t i = 0; i < n; ++i) {
    // Opaque pixels are skipped, and the rest are blended over white with rounding. Alpha 128 over
    // black gives (0 + 255 * 127 + 127) / 255 = 127, and alpha 0 gives 255.
    const std::uint32_t a = p[i] >> 24;
    if (a == 255) continue;
    auto mix = [a](std::uint32_t c) { return (c * a + 255 * (255 - a) + 127) / 255; };
    p[i] = 0xFF000000u | (mix((p[i] >> 16) & 0xFF) << 16) | (mix((p[i] >> 8) & 0xFF) << 8) | mix(p[i] & 0xFF);
  }
  return out;
}

EncodedImage EncodePng(const RasterSurface& image) {
  if (image.IsEmpty()) return {{}, "PNG: empty image"};
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = png_uint_32(image.Width());
  img.height = png_uint_32(image.Height());
  // BGR order matches the surface's low three bytes, so packing is plain byte extraction.
  img.format = PNG_FORMAT_BGR;
  // Pack to 3 bytes per pixel so that the file is plain 24-bit RGB.
  std::vector<std::uint8_t> bgr(std::size_t(image.Width()) * std::size_t(image.Height()) * 3);
  const Pixel* p = image.Pixels();
  for (std::size_t i = 0, n = bgr.size() / 3; i < n; ++i) {
    bgr[i * 3] = std::uint8_t(p[i]);
    bgr[i * 3 + 1] = std::uint8_t(p[i] >> 8);
    bgr[i * 3 + 2] = std::uint8_t(p[i] >> 16);
  }
  png_alloc_size_t size = 0;
  // The first call, with a null buffer, only reports the size needed; row stride 0 means packed
  // rows.
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, bgr.data(), 0, nullptr))
    return {{}, std::string("PNG: ") + img.message};
  EncodedImage out;
  out.bytes.resize(size);
  // The second call writes into a buffer of that size and sets size to the bytes used, which the
  // resize below trims to.
  if (!png_image_write_to_memory(&img, out.bytes.data(), &size, 0, bgr.data(), 0, nullptr))
    return {{}, std::string("PNG: ") + img.message};
  out.bytes.resize(size);
  return out;
}

}  // namespace quorlux

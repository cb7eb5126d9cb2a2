/*
 * Loads stamp bitmaps and scales them to kStampSide squares. LoadStampImage builds the resource
 * path from the number and passes it to LoadStampImageFile, which reads the whole file, decodes it
 * as BMP and stretches it onto a new surface. StampName maps the same numbers to labels on its
 * own.
 */
#include "drawing/stamp_image.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "base/paths.h"
#include "drawing/image_codec.h"
#include "drawing/raster_surface.h"

namespace quorlux {

namespace {
// A stamp file is a small bitmap; anything far larger is not one of ours
// and is refused before it is read into memory.
constexpr std::streamoff kMaxStampFileBytes = 16 * 1024 * 1024;
}  // namespace

const char* StampName(int number) {
  static const char* const kNames[] = {"蝴蝶", "海豚", "河马", "大象", "乌龟", "小熊猫"};
  // Any number outside 0 to 5, such as -1 or 6, gives the empty string.
  return number >= 0 && number < 6 ? kNames[number] : "";
}

std::unique_ptr<RasterSurface> LoadStampImageFile(const std::string& path) {
  // Opening at the end lets tellg report the file size; seekg(0) then rewinds for the read.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return nullptr;
  const std::streamoff size = in.tellg();
  if (size <= 0 || size > kMaxStampFileBytes) return nullptr;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return nullptr;
  DecodedImage decoded = DecodeBmp(bytes);
  if (!decoded.ok() || decoded.image.IsEmpty()) return nullptr;
  auto stamp = std::make_unique<RasterSurface>(kStampSide, kStampSide);
  // The whole decoded image fills the square whatever its aspect ratio: a 96 x 48 bitmap is halved
  // horizontally only.
  stamp->StretchBlit(Rect{0, 0, kStampSide, kStampSide}, decoded.image,
                     Rect{0, 0, decoded.image.Width(), decoded.image.Height()});
  return stamp;
}

std::unique_ptr<RasterSurface> LoadStampImage(int number) {
  return LoadStampImageFile(ResourcePath("stamp/" + std::to_string(number) + ".bmp"));
}

}  // namespace quorlux

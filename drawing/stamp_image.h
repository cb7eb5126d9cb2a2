#pragma once
// Stamp pictures: the bitmaps "stamp/<number>.bmp" of the read-only
// resources, scaled to 48 x 48 pixels. Pure blue pixels are the key colour
// (not copied when the stamp is drawn).

#include <memory>
#include <string>

namespace quorlux {

class RasterSurface;

inline constexpr int kStampSide = 48;

// The stamp panel's label of a stamp number 0 to 5 (UTF-8), or "".
const char* StampName(int number);

// The stamp for `number` from the resources, or nullptr when the file is
// missing or not a readable BMP.
std::unique_ptr<RasterSurface> LoadStampImage(int number);

// The same for an explicit file path.
std::unique_ptr<RasterSurface> LoadStampImageFile(const std::string& path);

}  // namespace quorlux

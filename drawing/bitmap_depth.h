#pragma once
// The colour depth a picture file keeps once decoded into a device bitmap,
// and the size of such a bitmap. Pictures shared on the canvas are limited
// by that size (a palette picture costs a byte per pixel, a true-colour one
// three), not by the bytes of the file.

#include <cstdint>
#include <span>

namespace quorlux {

// Bits per pixel of the device bitmap a decoded file becomes: 1, 4 or 8 for
// palette and grey pictures (PNG palette or grey, GIF, grey JPEG, BMP with a
// colour table), 24 for everything else. `file` is the whole file (its
// header is enough); a file whose header says nothing clear counts as 24.
int DecodedBitsPerPixel(std::span<const std::uint8_t> file);

// Header (40) + colour table (4 x 2^bits for up to 8 bits) + rows padded to
// 4 bytes, for a `width` x `height` bitmap of `bitsPerPixel` (1, 4, 8, 24 or
// 32).
std::uint64_t DeviceBitmapBytes(int bitsPerPixel, int width, int height);

}  // namespace quorlux

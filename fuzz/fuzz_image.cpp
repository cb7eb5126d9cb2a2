// One image decoder (QUORLUX_DECODER names it) on arbitrary bytes. A decoded
// image must have the size it claims and stay within the limits.

#include "drawing/image_codec.h"
#include "drawing/raster_surface.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quorlux::DecodedImage img = quorlux::QUORLUX_DECODER(std::span<const uint8_t>(data, size));
  if (img.ok()) {
    const auto& s = img.image;
    if (s.Width() > quorlux::kMaxImageSide || s.Height() > quorlux::kMaxImageSide ||
        std::int64_t(s.Width()) * s.Height() > quorlux::kMaxImagePixels)
      std::abort();
    // Touch every pixel so that a short buffer shows up under ASan.
    uint32_t sum = 0;
    for (int y = 0; y < s.Height(); ++y)
      for (int x = 0; x < s.Width(); ++x) sum += s.Row(y)[x];
    volatile uint32_t sink = sum;
    (void)sink;
  }
  return 0;
}

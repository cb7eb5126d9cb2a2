// quorl-raster SCRIPT.gdi OUT.png [REFERENCE.png]
//
// Runs a drawing script (see gdi_script.h) on the raster surface and
// writes the result as PNG (or BMP/JPEG/GIF by OUT's extension). With a
// reference image it also reports how many pixels differ and writes
// OUT-diff.png: matching pixels pale, differing ones red (ours inked, the
// reference not) or blue (the reference inked, ours not).
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/quorl-raster/gdi_script.h"
#include "drawing/image_codec.h"

using namespace quorlux;

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: quorl-raster SCRIPT.gdi OUT.png [REFERENCE.png]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "quorl-raster: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  const GdiScriptResult run = RunGdiScript(text.str());
  if (!run.ok()) {
    std::fprintf(stderr, "quorl-raster: %s: %s\n", argv[1], run.error.c_str());
    if (run.surface.IsEmpty()) return 1;
  }
  if (std::string err = SaveImageFile(argv[2], run.surface); !err.empty()) {
    std::fprintf(stderr, "quorl-raster: %s\n", err.c_str());
    return 1;
  }
  if (argc == 4) {
    const DecodedImage ref = LoadImageFile(argv[3]);
    if (!ref.ok()) {
      std::fprintf(stderr, "quorl-raster: %s: %s\n", argv[3], ref.error.c_str());
      return 1;
    }
    const RasterSurface& ours = run.surface;
    if (ref.image.Width() != ours.Width() || ref.image.Height() != ours.Height()) {
      std::printf("size differs: ours %dx%d, reference %dx%d\n", ours.Width(), ours.Height(),
                  ref.image.Width(), ref.image.Height());
      return 1;
    }
    RasterSurface diff(ours.Width(), ours.Height());
    long differing = 0;
    for (int y = 0; y < ours.Height(); ++y)
      for (int x = 0; x < ours.Width(); ++x) {
        const Colour a = ours.GetPixel(x, y), b = ref.image.GetPixel(x, y);
        if (a == b) {
          diff.SetPixel(x, y, a == kWhite ? kWhite : Rgb(200, 200, 200));
        } else {
          ++differing;
          const bool oursInk = a != kWhite;
          diff.SetPixel(x, y, oursInk && b == kWhite ? Rgb(255, 0, 0) : (!oursInk ? Rgb(0, 0, 255) : Rgb(255, 0, 255)));
          if (differing <= 20)
            std::printf("  (%d,%d) ours %06x reference %06x\n", x, y, unsigned(a), unsigned(b));
        }
      }
    std::string diffPath = argv[2];
    const std::size_t dot = diffPath.rfind('.');
    diffPath = diffPath.substr(0, dot) + "-diff.png";
    SaveImageFile(diffPath, diff);
    std::printf("%ld pixels differ (diff image %s)\n", differing, diffPath.c_str());
    return differing == 0 ? 0 : 3;
  }
  return run.ok() ? 0 : 1;
}

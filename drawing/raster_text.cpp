// Text drawing of RasterSurface (FreeType glyphs through drawing/text_font.h).
#include <algorithm>

#include "drawing/raster_surface.h"
#include "drawing/text_font.h"

namespace quorlux {

namespace {

std::shared_ptr<const Font> FontOrDefault(const std::shared_ptr<const Font>& font) {
  return font ? font : Font::Default();
}

}  // namespace

void RasterSurface::DrawText(const Rect& rect, std::string_view utf8, TextLayout layout) {
  const auto font = FontOrDefault(state_.font);
  if (!font || IsEmpty()) return;
  const FontMetrics& m = font->Metrics();
  // Clip box: the rectangle (when clipping) and the surface, in 64-bit.
  std::int64_t clipL = 0, clipT = 0, clipR = width_, clipB = height_;
  if (layout.clip) {
    clipL = std::max<std::int64_t>(clipL, rect.left);
    clipT = std::max<std::int64_t>(clipT, rect.top);
    clipR = std::min<std::int64_t>(clipR, rect.right);
    clipB = std::min<std::int64_t>(clipB, rect.bottom);
  }
  if (clipL >= clipR || clipT >= clipB) return;
  const Pixel ink = ToPixel(state_.textColour);
  const std::uint32_t inkR = (ink >> 16) & 0xFF, inkG = (ink >> 8) & 0xFF, inkB = ink & 0xFF;
  std::int64_t lineTop = rect.top;
  std::size_t pos = 0;
  while (pos <= utf8.size()) {
    std::size_t eol = utf8.find('\n', pos);
    if (eol == std::string_view::npos) eol = utf8.size();
    std::string_view line = utf8.substr(pos, eol - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = eol + 1;
    if (lineTop >= clipB) break;  // every further line is below the clip
    if (lineTop + m.height > clipT) {
      const std::int64_t baseline = lineTop + m.ascent;
      std::int64_t penX = rect.left;
      for (std::size_t i = 0; i < line.size() && penX < clipR;) {
        const Font::Glyph g = font->Render(NextUtf8(line, i));
        if (g.alpha) {
          const std::int64_t gx = penX + g.left, gy = baseline - g.top;
          const std::int64_t y0 = std::max<std::int64_t>(gy, clipT), y1 = std::min<std::int64_t>(gy + g.rows, clipB);
          const std::int64_t x0 = std::max<std::int64_t>(gx, clipL), x1 = std::min<std::int64_t>(gx + g.width, clipR);
          if (y0 < y1 && x0 < x1) NoteChanged(int(x0), int(y0), int(x1), int(y1));
          for (std::int64_t y = y0; y < y1; ++y) {
            const std::uint8_t* a = g.alpha + (y - gy) * g.pitch;
            Pixel* row = Row(int(y));
            for (std::int64_t x = x0; x < x1; ++x) {
              const std::uint32_t cov = a[x - gx];
              if (cov == 0) continue;
              if (cov == 255) {
                row[x] = ink;
                continue;
              }
              // Transparent background: blend the glyph's coverage over
              // what is already there.
              const Pixel d = row[x];
              auto mix = [cov](std::uint32_t fg, std::uint32_t bg) { return (fg * cov + bg * (255 - cov) + 127) / 255; };
              row[x] = 0xFF000000u | (mix(inkR, (d >> 16) & 0xFF) << 16) | (mix(inkG, (d >> 8) & 0xFF) << 8) |
                       mix(inkB, d & 0xFF);
            }
          }
        }
        penX += g.advance;
      }
    }
    lineTop += m.height;
    if (eol == utf8.size()) break;
  }
}

Size RasterSurface::TextExtent(std::string_view utf8) const {
  const auto font = FontOrDefault(state_.font);
  if (!font) return {};
  return Size{font->LineWidth(utf8), font->Metrics().height};
}

}  // namespace quorlux

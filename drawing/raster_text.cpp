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
  const auto logical = FontOrDefault(state_.font);
  if (!logical || IsEmpty()) return;
  // On a scaled surface the lines keep their logical places (line height
  // and ascent scaled) and the glyphs come from a font `scale` times as
  // high, so they are as sharp as the device allows.
  std::shared_ptr<const Font> font = logical;
  if (scale_ != 1) {
    FontSpec spec = logical->Spec();
    spec.height = Font::ClampHeight(spec.height) * scale_;
    if (auto sharp = Font::Create(spec)) font = std::move(sharp);
  }
  const std::int64_t k = scale_;
  const FontMetrics& m = logical->Metrics();
  const std::int64_t lineHeight = m.height * k, ascent = m.ascent * k;
  // Clip box: the rectangle (when clipping) and the surface, in 64-bit
  // device pixels.
  std::int64_t clipL = 0, clipT = 0, clipR = width_, clipB = height_;
  if (layout.clip) {
    clipL = std::max<std::int64_t>(clipL, rect.left * k);
    clipT = std::max<std::int64_t>(clipT, rect.top * k);
    clipR = std::min<std::int64_t>(clipR, rect.right * k);
    clipB = std::min<std::int64_t>(clipB, rect.bottom * k);
  }
  if (clipL >= clipR || clipT >= clipB) return;
  const Pixel ink = ToPixel(state_.textColour);
  const std::uint32_t inkR = (ink >> 16) & 0xFF, inkG = (ink >> 8) & 0xFF, inkB = ink & 0xFF;
  std::int64_t lineTop = rect.top * k;
  std::size_t pos = 0;
  while (pos <= utf8.size()) {
    std::size_t eol = utf8.find('\n', pos);
    if (eol == std::string_view::npos) eol = utf8.size();
    std::string_view line = utf8.substr(pos, eol - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = eol + 1;
    if (lineTop >= clipB) break;  // every further line is below the clip
    if (lineTop + lineHeight > clipT) {
      const std::int64_t baseline = lineTop + ascent;
      std::int64_t penX = rect.left * k;
      for (std::size_t i = 0; i < line.size() && penX < clipR;) {
        const char32_t ch = NextUtf8(line, i);
        const Font::Glyph g = font->Render(ch);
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
        // Scaled, the glyphs keep the 1x advances: the text takes the room
        // (and the line breaks and clipping) it takes at 1x.
        penX += k == 1 ? g.advance : std::int64_t(logical->Advance(ch)) * k;
      }
    }
    lineTop += lineHeight;
    if (eol == utf8.size()) break;
  }
}

Size RasterSurface::TextExtent(std::string_view utf8) const {
  const auto font = FontOrDefault(state_.font);
  if (!font) return {};
  return Size{font->LineWidth(utf8), font->Metrics().height};
}

}  // namespace quorlux

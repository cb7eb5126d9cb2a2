// Text drawing of RasterSurface (FreeType glyphs through drawing/text_font.h).
#include "drawing/raster_surface.h"
#include "drawing/text_font.h"

namespace quorlux {

void RasterSurface::DrawText(const Rect&, std::string_view, TextLayout) {}
Size RasterSurface::TextExtent(std::string_view) const { return {}; }

}  // namespace quorlux

#include "drawing/shape_text.h"

#include "base/text_codec.h"
#include "drawing/raster_surface.h"
#include "drawing/shape_coords.h"
#include "drawing/text_font.h"
#include "wire/msg_bodies.h"
#include "wire/msg_codes.h"
#include "wire/record.h"

namespace quorlux {

namespace {
// A record field as UTF-8, never longer than `maxBytes` GBK bytes even when a
// hostile sender left out the NUL.
template <std::size_t N>
std::string FieldWithin(const char (&field)[N], std::size_t maxBytes) {
  return GbkToUtf8(CutGbk(FieldText(field), maxBytes));
}
}  // namespace

TextShape::TextShape(int32_t serialValue, int32_t x1v, int32_t y1v, int32_t x2v, int32_t y2v,
                       const TextRecord& record)
    : Shape(serialValue, kKindText), x1(x1v), y1(y1v), x2(x2v), y2(y2v),
      text(FieldWithin(record.text, kTextRecordMaxText)),
      faceName(FieldWithin(record.faceName, kTextRecordMaxFace)), colour(record.colour),
      height(record.fontHeight), textId(record.h.argB) {}

void TextShape::DoDraw(RasterSurface& surface, DocumentArea&) {
  if (text.empty()) return;
  if (height == 14) height = 13;  // a text of height 14 is drawn at 13, once and for all
  // The font comes from the shared per-thread cache at every draw; a text
  // keeps none of its own, so a thousand texts do not hold a thousand fonts.
  FontSpec spec;
  spec.height = height;
  spec.weight = 20;  // every text on the board uses weight 20; it draws as regular
  spec.face = faceName;
  std::shared_ptr<const Font> font = Font::Create(spec);
  if (!font) return;  // no font installed: nothing to draw with
  surface.SaveState();
  surface.SelectFont(std::move(font));
  surface.SetTextColour(colour);
  surface.DrawText(Rect{ClampCoord(int64_t(x1) + 1), ClampCoord(int64_t(y1) + 2), x2, y2}, text);
  surface.RestoreState();
}

void FillTextRecord(TextRecord& record, uint32_t senderId, uint16_t textId,
                    uint16_t replacedTextId, int32_t x, int32_t y, std::string_view textUtf8,
                    Colour colour, std::string_view faceUtf8, int32_t fontHeight, int32_t farX,
                    int32_t farY) {
  record = MakeRecord<TextRecord>(MSG_DRAW_TEXT, 0);
  record.h.argA = replacedTextId;
  record.h.senderId = replacedTextId != 0 ? 1 : 0;  // this message's replace flag
  record.h.argB = textId;
  record.senderId = senderId;
  record.x = x;
  record.y = y;
  SetField(record.text, textUtf8);      // cut to 1023 bytes + NUL
  record.colour = colour;
  SetField(record.faceName, faceUtf8);  // cut to 19 bytes + NUL
  record.fontHeight = fontHeight;
  record.farX = farX;
  record.farY = farY;
}

}  // namespace quorlux

#pragma once
// A block of text on the whiteboard, built from the text record that carries
// it between peers.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "drawing/colour.h"
#include "drawing/shape.h"

namespace quorlux {

struct TextRecord;
class Font;

// Limits of the text record's fields, in GBK bytes without the NUL.
inline constexpr std::size_t kTextRecordMaxText = 1023;
inline constexpr std::size_t kTextRecordMaxFace = 19;

class TextShape : public Shape {
 public:
  // Constructor order: serial, box (x1, y1, x2, y2), record. Takes textId,
  // text, colour, faceName and height from the record. A hostile record's
  // fields are cut to their limits (1023 and 19 bytes, on a character
  // boundary) whether or not they hold a NUL.
  TextShape(int32_t serialValue, int32_t x1v, int32_t y1v, int32_t x2v, int32_t y2v,
             const TextRecord& record);

  int32_t x1, y1, x2, y2;  // the text box
  std::string text;        // UTF-8, lines separated by "\n"
  std::string faceName;    // UTF-8
  Colour colour;
  int32_t height;          // font cell height; 14 becomes 13 at the first draw
  int32_t textId;          // an unsigned 16-bit identifier
  std::size_t MemoryBytes() const override { return kShapeBaseBytes + text.size() + faceName.size(); }

 private:
  void DoDraw(RasterSurface& surface, DocumentArea& document) override;
};

// Fills a text record (type 250) with the given values. Text and face name
// are converted to GBK and cut on a character boundary to 1023 and 19 bytes,
// so the record never carries more than its fields hold. `replacedTextId` 0
// means the text replaces nothing.
void FillTextRecord(TextRecord& record, uint32_t senderId, uint16_t textId,
                    uint16_t replacedTextId, int32_t x, int32_t y, std::string_view textUtf8,
                    Colour colour, std::string_view faceUtf8, int32_t fontHeight,
                    int32_t farX, int32_t farY);

}  // namespace quorlux

// The text tool of Whiteboard: opening the box, committing its text as a
// shape and a record, and picking a text up again.

#include "canvas/whiteboard.h"

#include "drawing/shape_text.h"
#include "drawing/text_font.h"

#include <cstdlib>

namespace quorlux {
namespace {

// Counts code points by counting every byte that is not a UTF-8 continuation byte (10xxxxxx); "中a"
// is four bytes but counts as 2.
std::size_t CharacterCount(std::string_view utf8) {
  std::size_t n = 0;
  for (char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

std::string_view TrimBlanks(std::string_view s) {
  const char* blanks = " \t\r\n\v\f";
  std::size_t b = s.find_first_not_of(blanks);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

}  // namespace

// Splits on '\n' and always yields at least one line: an empty text gives one empty line, and
// "a\n" gives "a" and "", so a trailing break counts as a line.
std::vector<std::string> MemoryTextBox::Lines() const {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t nl = text_.find('\n', start);
    lines.push_back(text_.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

void Whiteboard::OpenTextBox() {
  textBox_.ApplyStyle(textStyle_);
  if (reEdit_) {
    boxRect_ = reEditRect_;
  } else {
    // The height may be negative, so its magnitude plus 5 pixels makes a one-line box that reaches
    // the document's right edge in view coordinates.
    int32_t h = std::abs(textStyle_.height);
    boxRect_ = {textAnchor_.x, textAnchor_.y, view_.Document().right - view_.Offset().x,
                textAnchor_.y + h + 5};
  }
  textBox_.Place(boxRect_);
  textBox_.Show();
  textShown_ = true;
}

void Whiteboard::OnTextTyped(int lineCount) {
  // The box grows by one line only when the reported count passes the last one seen; ReEditText
  // sets knownLines_ to the loaded text's count and CommitText resets it to 0.
  if (!textShown_ || lineCount <= knownLines_) return;
  knownLines_ = lineCount;
  boxRect_.bottom += std::abs(textStyle_.height) + 5;
  textBox_.Place(boxRect_);
}

void Whiteboard::CommitPendingText() {
  CommitText(textAnchor_, view_.Document().right, view_.Document().bottom);
}

void Whiteboard::CommitText(CanvasPoint anchor, int32_t farX, int32_t farY) {
  if (!textShown_) return;
  textShown_ = false;

  std::vector<std::string> lines = textBox_.Lines();
  std::string text, widest;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) text += '\n';
    text += lines[i];
    // The widest line is chosen by code points, not pixels; on a tie the earlier line stays.
    if (CharacterCount(lines[i]) > CharacterCount(widest)) widest = lines[i];
  }
  // A re-edit carries the id of the text it replaces; a new text carries 0.
  int32_t replaced = reEdit_ ? reEditTextId_ : 0;
  if (TrimBlanks(text).empty()) {
    textBox_.Hide();
    if (!reEdit_) {
      Paint();
      return;
    }
    // An emptied re-edit puts the original text back (as a replacement, so
    // every copy stays in step) instead of losing it here only.
    MemoryTextBox original;
    original.SetText(reEditText_);
    lines = original.Lines();
    text = reEditText_;
    widest.clear();
    for (const std::string& line : lines)
      if (CharacterCount(line) > CharacterCount(widest)) widest = line;
  }
  reEdit_ = false;

  FontSpec spec;
  spec.height = textStyle_.height;
  spec.weight = 20;
  spec.face = textStyle_.face;
  std::shared_ptr<const Font> font = Font::Create(spec);
  // Without a font the width is 0, and the stored box is only the 3-pixel margin wide.
  int32_t width = font ? font->LineWidth(widest) : 0;

  textBox_.SetText("");
  DiscardUndone(0);
  // Only the low 16 bits go into the record, so ids repeat after 65536 texts.
  uint16_t textId = static_cast<uint16_t>(textCounter_ & 0xFFFF);
  ++textCounter_;
  int32_t serial = NextSerial();
  CanvasPoint doc = view_.ToDocument(anchor);
  int32_t lineCount = static_cast<int32_t>(lines.size());
  TextRecord record;
  FillTextRecord(record, link_.LocalUserId(), textId, static_cast<uint16_t>(replaced), doc.x, doc.y,
                 text, textStyle_.colour, textStyle_.face, textStyle_.height, farX, farY);
  // The stored box spans the widest line plus 3, and each line's height magnitude plus 8; two
  // lines of height -16 give a box 40 pixels tall.
  store_.AddText(serial, doc.x, doc.y, doc.x + width + 3,
                 doc.y + lineCount * std::abs(textStyle_.height) + 8, record, 0);
  record.h.reserved = OrderStored(0, 0, false);
  Paint();
  textBox_.Hide();
  knownLines_ = 0;
  Send(record);
}

void Whiteboard::ReEditText(std::size_t index) {
  // The index must name a text shape in the first store's list; every read of shape happens before
  // RemoveShapeAt takes it out.
  auto* shape = static_cast<TextShape*>(store_.ShapesOf(0)[index].get());
  CanvasPoint off = view_.Offset();
  Rect r = Rect{shape->x1, shape->y1, shape->x2, shape->y2}.Normalised();
  // The box keeps the text's left and top in view coordinates and reaches the document's right
  // edge; OpenTextBox uses this rect while reEdit_ is set.
  reEditRect_ = {r.left - off.x, r.top - off.y, view_.Document().right - off.x, r.bottom - off.y};
  reEditTextId_ = shape->textId;
  reEditText_ = shape->text;
  textBox_.ApplyStyle(textStyle_);
  textBox_.Place(reEditRect_);
  // The whole text goes back into the box (nothing is dropped from its end).
  textBox_.SetText(shape->text);
  knownLines_ = static_cast<int>(textBox_.Lines().size());
  textAnchor_ = {r.left - off.x, r.top - off.y};
  renderer_.Invalidate(KeyOf(*shape));
  store_.RemoveShapeAt(0, index);
  reEdit_ = true;
  Slot0().tool = kToolText;
  UpdateCursor();
}

}  // namespace quorlux

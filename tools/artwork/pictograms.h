// Vector pictograms for tools, commands and small controls. Each is designed
// on a 24 x 24 grid and scaled to the box it is drawn in, so the same glyph
// serves a 26 x 23 tool button, a command button and a cursor.
#pragma once

#include <QPainter>
#include <QRectF>

namespace quorlux::art {

enum class Glyph {
  Select, Pen, Shape, Text, Stamp, Fill, Eraser, Hand, Spray, Line,
  Open, Save, Undo, Redo, Capture, Reset, About, Help, SendFile, ChatRecord,
  Send, Overflow, Speaker, SpeakerMuted, Mic, MicOff, Refresh, Avatar, Picture,
  Minimize, Maximize, Restore, Close, ChevronUp, ChevronDown, DropArrow,
  Logo,
};

// Draws `glyph` scaled into `box`. Inactive glyphs are drawn in a light,
// desaturated tone; `onDark` draws the single-colour glyphs (window buttons,
// chevrons) in white for dark backgrounds.
void DrawGlyph(QPainter& p, Glyph glyph, const QRectF& box, bool inactive = false,
               bool onDark = false);

}  // namespace quorlux::art

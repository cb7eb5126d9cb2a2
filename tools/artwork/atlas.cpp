/*
 * Paints a square texture atlas of window chrome, button faces, panel strips and menu pictures.
 * Table builds a list once, and each entry pairs an AtlasPiece (name, first cell rectangle, cell
 * count, two flags and a usage note) with a callback that paints one cell. AtlasPieces hands out
 * only the descriptions, while BuildAtlas runs the callbacks into a magenta-filled image. A
 * multi-cell button lays its state cells side by side to the right of its rectangle, and cell i is
 * painted with the CellState whose value is i. Backdrop helpers compute gradient colours from a
 * row's position in its window bar, so a cell matches the spot it covers.
 */
#include "tools/artwork/atlas.h"

#include <QFontMetrics>
#include <QPainterPath>
#include <functional>

#include "tools/artwork/app_icon.h"
#include "tools/artwork/art_style.h"
#include "tools/artwork/pictograms.h"

namespace quorlux::art {
namespace {

// ---- backgrounds -------------------------------------------------------
// Each button cell repaints the backdrop it sits on in the window (cells are
// copied opaque), so the backdrops are functions of the row in their bar.

constexpr int kTitleHeight = 27;
// Row heights of the roster title strip and of the pop-up header. The gradient helpers and the
// background painters use them as the range of their rows.
constexpr int kRosterTitleHeight = 34;
constexpr int kPopupHeaderHeight = 25;

// Linear blend per channel: t = 0 gives a, t = 1 gives b, and t = 0.5 gives the midpoint.
// QColor::fromRgbF defaults alpha to 1, so the result is always opaque.
QColor Mix(const QColor& a, const QColor& b, qreal t) {
  return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                          a.blueF() + (b.blueF() - a.blueF()) * t);
}

// Title bar row r (0 = top of the window).
QColor TitleRow(int r) {
  // The top row is a one-pixel highlight and the last row (26) is the outline. Rows 1 to 25 span
  // the gradient with t = (r - 1) / 24, so row 1 is kTitleTop, row 13 is the half mix and row 25
  // is kTitleBottom.
  if (r <= 0) return kTitleHighlight;
  if (r >= kTitleHeight - 1) return kOutline;
  return Mix(kTitleTop, kTitleBottom, qreal(r - 1) / (kTitleHeight - 3));
}

// Roster panel title strip row r.
QColor RosterTitleRow(int r) {
  // Same scheme as TitleRow for a 34-row strip: an outline on top and kBarLine on the bottom row
  // (33). Rows 1 to 32 go from near-white to light blue with t = (r - 1) / 31.
  if (r <= 0) return kOutline;
  if (r >= kRosterTitleHeight - 1) return kBarLine;
  return Mix(QColor(250, 252, 255), QColor(220, 229, 248), qreal(r - 1) / (kRosterTitleHeight - 3));
}

using RowColour = std::function<QColor(int)>;

// Paints one-pixel-high strips. Strip y gets the colour of row firstRow + y, so a cell placed at
// row 7 of the title bar passes firstRow 7 and reproduces exactly the rows it covers.
void FillRows(QPainter& p, const QRect& r, int firstRow, const RowColour& row) {
  for (int y = 0; y < r.height(); ++y) p.fillRect(QRect(r.x(), r.y() + y, r.width(), 1), row(firstRow + y));
}

void FillFlat(QPainter& p, const QRect& r, const QColor& c) { p.fillRect(r, c); }

// ---- button faces ------------------------------------------------------

struct ButtonLook {
  FaceKind kind = FaceKind::Flat;
  qreal radius = 3;
};

// A face with a glyph and/or a label, centred as a group.
void IconLabel(QPainter& p, const QRect& cell, CellState s, FaceKind kind, Glyph glyph, int glyphSize,
               const QString& label, int fontSize, bool hasGlyph = true) {
  // Measures the glyph and label as one group and centres that group horizontally in the cell. A
  // pressed face moves the whole group 1 px right and 1 px down.
  const bool inactive = s == CellState::Inactive;
  const int shift = s == CellState::Pressed ? 1 : 0;
  const QFont font = UiFont(fontSize);
  const QFontMetrics fm(font);
  // The 4 px gap exists only when both a glyph and a label are present, so a glyph-only or
  // label-only face is centred without slack.
  const int gap = (hasGlyph && !label.isEmpty()) ? 4 : 0;
  const int textW = label.isEmpty() ? 0 : fm.horizontalAdvance(label);
  const int groupW = (hasGlyph ? glyphSize : 0) + gap + textW;
  // Example: an 18 px glyph, a 4 px gap and a 24 px label make a 46 px group, which starts 15 px
  // into a 76 px command cell.
  int x = cell.x() + (cell.width() - groupW) / 2;
  // yMid already carries the pressed shift, so the glyph rectangle adds the shift only to x. The
  // text rectangle spans the full cell height and adds the shift to its own top.
  const int yMid = cell.y() + cell.height() / 2 + shift;
  if (hasGlyph) {
    DrawGlyph(p, glyph, QRectF(x + shift, yMid - glyphSize / 2, glyphSize, glyphSize), inactive,
              kind == FaceKind::Primary);
    x += glyphSize + gap;
  }
  if (!label.isEmpty()) {
    DrawCentredText(p, QRectF(x + shift, cell.y() + shift, textW, cell.height()), label, font,
                    FaceText(s, kind));
  }
}

// ---- the table -----------------------------------------------------------

using CellDrawer = std::function<void(QPainter&, const QRect&, CellState)>;

// Pairs an atlas description with the callback that paints each of its cells. BuildAtlas uses both
// parts, and AtlasPieces uses only the description.
struct Entry {
  AtlasPiece piece;
  CellDrawer draw;
};

// Buttons with four cells.
Entry Button(const QString& name, int x, int y, int w, int h, bool assigned, const QString& use,
             CellDrawer draw) {
  // Multi-cell entry with kCellCount state cells laid out rightwards from (x, y), each w by h. The
  // fourth AtlasPiece field is false here; only the two mute entries below set it to true.
  return Entry{AtlasPiece{name, QRect(x, y, w, h), kCellCount, false, assigned, use}, std::move(draw)};
}
Entry Piece(const QString& name, int x, int y, int w, int h, bool assigned, const QString& use,
            CellDrawer draw) {
  // Single-cell entry. BuildAtlas paints its one cell with the CellState whose value is 0.
  return Entry{AtlasPiece{name, QRect(x, y, w, h), 1, false, assigned, use}, std::move(draw)};
}

// Tool button: 26 x 23 on the tool column.
CellDrawer ToolCell(Glyph g) {
  // The 19 px glyph sits 3 px from the left and 2 px from the top of the 26 x 23 cell. Pressing
  // moves it one more pixel in each direction.
  return [g](QPainter& p, const QRect& c, CellState s) {
    FillFlat(p, c, kBar);
    DrawFace(p, c, s, FaceKind::Flat, 4);
    const int shift = s == CellState::Pressed ? 1 : 0;
    DrawGlyph(p, g, QRectF(c.x() + 3 + shift, c.y() + 2 + shift, 19, 19), s == CellState::Inactive);
  };
}

// Command button: 76 x 30 on the command bar.
CellDrawer CommandCell(Glyph g, const QString& label) {
  return [g, label](QPainter& p, const QRect& c, CellState s) {
    FillFlat(p, c, kBar);
    // The face is inset 1 px on every side, so the bar colour shows as a margin around it. The
    // glyph and label are still centred on the full cell.
    DrawFace(p, c.adjusted(1, 1, -1, -1), s, FaceKind::Flat, 4);
    IconLabel(p, c, s, FaceKind::Flat, g, 18, label, 12);
  };
}

// A text button with a white face on a flat backdrop.
CellDrawer OutlinedCell(const QColor& backdrop, const QString& label, int fontSize,
                        Glyph g = Glyph::Logo, bool hasGlyph = false, int glyphSize = 16) {
  // Captures everything by value, so the returned callback keeps its own copy of the backdrop,
  // label and glyph settings after this call returns.
  return [=](QPainter& p, const QRect& c, CellState s) {
    FillFlat(p, c, backdrop);
    DrawFace(p, c, s, FaceKind::Outlined, 3);
    IconLabel(p, c, s, FaceKind::Outlined, g, glyphSize, label, fontSize, hasGlyph);
  };
}

// Like OutlinedCell, but with the Primary face and a glyph size fixed at 14.
CellDrawer PrimaryCell(const QColor& backdrop, const QString& label, int fontSize,
                       Glyph g = Glyph::Logo, bool hasGlyph = false) {
  return [=](QPainter& p, const QRect& c, CellState s) {
    FillFlat(p, c, backdrop);
    DrawFace(p, c, s, FaceKind::Primary, 3);
    IconLabel(p, c, s, FaceKind::Primary, g, 14, label, fontSize, hasGlyph);
  };
}

// Window button: 16 x 16 on the title bar, placed at y 7.
CellDrawer WindowCell(Glyph g) {
  return [g](QPainter& p, const QRect& c, CellState s) {
    // Window buttons sit at y 7 of the title bar, so their backdrop starts from gradient row 7.
    FillRows(p, c, 7, TitleRow);
    // Only the close button, when hovered or pressed, replaces the usual title-bar face with a
    // solid red rounded square. Hover and pressed use different reds.
    if (g == Glyph::Close && (s == CellState::Hover || s == CellState::Pressed)) {
      p.save();
      Smooth(p);
      p.setPen(Qt::NoPen);
      p.setBrush(s == CellState::Hover ? kRed : QColor(186, 58, 50));
      // The half-pixel inset keeps the antialiased edge of the rounded square inside the 16 x 16
      // cell.
      p.drawRoundedRect(QRectF(c).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
      p.restore();
    } else {
      DrawFace(p, c, s, FaceKind::OnTitle, 3);
    }
    // The glyph fills the whole cell, and the last argument is always true for window buttons.
    DrawGlyph(p, g, QRectF(c.x(), c.y(), 16, 16), s == CellState::Inactive, true);
  };
}

// Mute button faces: 30 x 20, magenta around the drawing.
CellDrawer MuteCell(Glyph g) {
  return [g](QPainter& p, const QRect& c, CellState s) {
    // The face is composed on a transparent ARGB image rather than straight into the atlas, so
    // KeyOut can process the drawing before it lands at the cell's top-left corner.
    QImage img(c.size(), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    {
      QPainter ip(&img);
      Smooth(ip);
      const QRect local(0, 0, c.width(), c.height());
      DrawFace(ip, local, s, FaceKind::Flat, 4);
      const int shift = s == CellState::Pressed ? 1 : 0;
      DrawGlyph(ip, g, QRectF(5 + shift, 0 + shift, 20, 20), s == CellState::Inactive);
    }
    p.drawImage(c.topLeft(), KeyOut(img, kMagentaKey, kBar, 40));
  };
}

// Shape-kind, eraser-size and similar radio buttons of the option panels.
CellDrawer PanelRadioCell(std::function<void(QPainter&, const QRectF&, const QColor&)> glyph) {
  // The glyph callback receives the cell rectangle, moved 1 px when pressed, and the ink colour
  // for the state (kInkInactive for inactive, kInk for every other state).
  return [glyph](QPainter& p, const QRect& c, CellState s) {
    FillFlat(p, c, kBar);
    DrawFace(p, c, s, FaceKind::Flat, 3);
    p.save();
    Smooth(p);
    const int shift = s == CellState::Pressed ? 1 : 0;
    glyph(p, QRectF(c).translated(shift, shift), s == CellState::Inactive ? kInkInactive : kInk);
    p.restore();
  };
}

// Round caps and joins, so short strokes and corners in the small pictures end softly.
QPen Pen(const QColor& c, qreal w) {
  QPen pen(c, w);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

void Star(QPainter& p, QPointF c, qreal r, const QColor& colour) {
  QPainterPath s;
  for (int i = 0; i < 10; ++i) {
    const qreal a = M_PI / 2 + i * M_PI / 5;
    const qreal rr = (i % 2) ? r * 0.45 : r;
    const QPointF pt(c.x() + rr * std::cos(a), c.y() - rr * std::sin(a));
    if (i == 0) s.moveTo(pt); else s.lineTo(pt);
  }
  s.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawPath(s);
}

// Pen style menu pictures, 48 x 16 on white.
CellDrawer PenStyleCell(int style) {
  // The cell state is ignored, so every style is one static picture. Style values outside 0 to 6
  // leave only the white background.
  return [style](QPainter& p, const QRect& c, CellState) {
    FillFlat(p, c, Qt::white);
    p.save();
    Smooth(p);
    // After the translate, the cases draw in cell-local coordinates. y = 8 is the middle row of
    // the 16 px picture.
    p.translate(c.topLeft());
    const qreal y = 8;
    switch (style) {
      case 0: {  // freehand
        QPainterPath w;
        w.moveTo(4, 10);
        w.cubicTo(12, 0, 18, 16, 26, 7);
        w.cubicTo(32, 1, 38, 13, 44, 6);
        p.setPen(Pen(kInk, 2));
        p.drawPath(w);
        break;
      }
      case 1:  // arrow
        p.setPen(Pen(kInk, 2));
        p.drawLine(QPointF(4, y), QPointF(40, y));
        p.setBrush(kInk);
        p.drawPolygon(QPolygonF({{45, y}, {37, y - 4.5}, {37, y + 4.5}}));
        break;
      case 2:  // straight line
        p.setPen(Pen(kInk, 2));
        p.drawLine(QPointF(4, y), QPointF(44, y));
        break;
      case 3: {  // spray
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        // A fixed seed feeds a linear congruential step, so the spray dots land in the same places
        // on every build and the atlas is reproducible.
        quint32 st = 7;
        for (int i = 0; i < 70; ++i) {
          st = st * 214013u + 2531011u;
          const int a = (st >> 16) & 0x7fff;
          st = st * 214013u + 2531011u;
          const int b = (st >> 16) & 0x7fff;
          // Two draws per dot: x = 4 + (a mod 4000) / 100 falls in [4, 44) and y = 2 + (b mod
          // 1200) / 100 falls in [2, 14). Every dot therefore stays inside the 48 x 16 picture.
          const qreal px = 4 + (a % 4000) / 100.0, py = 2 + (b % 1200) / 100.0;
          p.drawEllipse(QPointF(px, py), 0.7, 0.7);
        }
        break;
      }
      case 4: {  // star sky: what the style draws, green dots ringed in black, evenly spaced
        const QColor dotGreen(0, 255, 0);
        p.setPen(Pen(Qt::black, 1));
        p.setBrush(dotGreen);
        // Four dots 11.3 apart, centred at x 7, 18.3, 29.6 and 40.9.
        for (int i = 0; i < 4; ++i) p.drawEllipse(QPointF(7 + i * 11.3, y), 3.6, 3.6);
        break;
      }
      case 5: {  // dotted stars: big and small green dots ringed in black, alternating
        const QColor dotGreen(0, 255, 0);
        p.setPen(Pen(Qt::black, 1));
        p.setBrush(dotGreen);
        for (int i = 0; i < 7; ++i) {
          // Even indices get the big radius, so the row starts and ends with a big dot at x 5.5
          // and x 42.7.
          const qreal r = i % 2 == 0 ? 4.2 : 1.8;
          p.drawEllipse(QPointF(5.5 + i * 6.2, y), r, r);
        }
        break;
      }
      case 6:  // pearl line
        p.setPen(Pen(kInkSoft, 1));
        p.drawLine(QPointF(3, y), QPointF(45, y));
        p.setPen(Pen(kInk, 1));
        p.setBrush(Qt::white);
        // Five white pearls with centres at x 6, 15, 24, 33 and 42 are threaded on the softer line
        // drawn first.
        for (int i = 0; i < 5; ++i) p.drawEllipse(QPointF(6 + i * 9, y), 3.2, 3.2);
        break;
    }
    p.restore();
  };
}

void DrawRosterBackground(QPainter& p, const QRect& c) {
  FillFlat(p, c, kBar);
  // The title strip restarts the gradient at row 0 because the panel background begins at the
  // strip's top.
  FillRows(p, QRect(c.x(), c.y(), c.width(), kRosterTitleHeight), 0, RosterTitleRow);
  p.save();
  Smooth(p);
  // The tree sits in a white well between the group buttons and the bottom row.
  p.setPen(kWellBorder);
  p.setBrush(kWell);
  // The half-pixel offsets put the 1 px border on whole pixels. The well covers pixels (7,77) to
  // (193,297), as the usage note of the roster background states.
  p.drawRoundedRect(QRectF(c.x() + 6.5, c.y() + 76.5, 187, 221), 4, 4);
  // A faint divider above the bottom buttons.
  p.restore();
  p.setPen(kOutline);
  p.setBrush(Qt::NoBrush);
  // Shrinking by one pixel keeps the right and bottom sides of the 1 px outline inside the piece.
  // The white line below it lights the top row just inside the border.
  p.drawRect(c.adjusted(0, 0, -1, -1));
  p.fillRect(QRect(c.x() + 1, c.y() + 1, c.width() - 2, 1), Qt::white);
}

void DrawPopupBackground(QPainter& p, const QRect& c) {
  FillFlat(p, c, kPopupBody);
  // Starting at gradient row 1 skips the window's top highlight. The 25 header rows map to
  // TitleRow(1) through TitleRow(25), ending on kTitleBottom without reaching the outline row.
  FillRows(p, QRect(c.x(), c.y(), c.width(), kPopupHeaderHeight), 1, TitleRow);
  DrawLogo(p, QRectF(c.x() + 5, c.y() + 3, 19, 19));
  p.save();
  Smooth(p);
  p.setFont(UiFont(12, true));
  p.setPen(Qt::white);
  // The application name sits 29 px in, just right of the 19 px logo drawn at x 5, and is centred
  // vertically in the header.
  p.drawText(QRectF(c.x() + 29, c.y(), 120, kPopupHeaderHeight), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Quorlux"));
  p.restore();
  p.setPen(kOutline);
  p.setBrush(Qt::NoBrush);
  // Same one-pixel shrink as the roster outline, so the whole border stays inside the 200 x 150
  // piece.
  p.drawRect(c.adjusted(0, 0, -1, -1));
  // A quiet divider above the answer buttons.
  p.fillRect(QRect(c.x() + 8, c.y() + 115, c.width() - 16, 1), QColor(200, 206, 240));
}

// A rounded card with a picture glyph, a teal badge holding a white downward arrow at the lower
// right, and a caption in the bottom 14 rows of the 40 x 50 piece.
void DrawArrivalMarker(QPainter& p, const QRect& c) {
  FillFlat(p, c, Qt::white);
  p.save();
  Smooth(p);
  p.setPen(kWellBorder);
  p.setBrush(QColor(248, 250, 255));
  p.drawRoundedRect(QRectF(c).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  p.restore();
  // The 28 px picture glyph is drawn without a state argument, so the marker has only one look.
  DrawGlyph(p, Glyph::Picture, QRectF(c.x() + 6, c.y() + 2, 28, 28));
  p.save();
  Smooth(p);
  // The badge centre (29.5, 25.5) overlaps the picture's lower-right corner. The vertical stroke
  // and the chevron under it form the arrow.
  const QPointF badge(c.x() + 29.5, c.y() + 25.5);
  p.setPen(QPen(Qt::white, 1.2));
  p.setBrush(kTeal);
  p.drawEllipse(badge, 6.2, 6.2);
  p.setPen(Pen(Qt::white, 1.6));
  p.drawLine(badge + QPointF(0, -3.2), badge + QPointF(0, 2.6));
  p.drawPolyline(QPolygonF({badge + QPointF(-2.6, 0.2), badge + QPointF(0, 2.8), badge + QPointF(2.6, 0.2)}));
  p.restore();
  DrawCentredText(p, QRectF(c.x(), c.y() + 33, c.width(), 14), QStringLiteral("接收中"), UiFont(11), kInk);
}

// Built once on first use as a function-local static and then shared. BuildAtlas paints the
// entries in this order, and AtlasPieces copies their descriptions.
const std::vector<Entry>& Table() {
  static const std::vector<Entry> table = [] {
    std::vector<Entry> t;
    // ---- main window frame (destination sizes in the frame painting table)
    auto titleSlice = [](QPainter& p, const QRect& c, bool leftEdge, bool rightEdge) {
      // Title slices sit at the window top, so their rows start at gradient row 0. The edge flags
      // add the 1 px outline on the window's outer side only.
      FillRows(p, c, 0, TitleRow);
      if (leftEdge) p.fillRect(QRect(c.x(), c.y(), 1, c.height()), kOutline);
      if (rightEdge) p.fillRect(QRect(c.right(), c.y(), 1, c.height()), kOutline);
    };
    // The three title slices sit next to each other at x 0, 7 and 15. The middle slice is the one
    // stretched across the window width.
    t.push_back(Piece("frame.top_left", 0, 0, 7, 27, true, "title bar, left end; drawn at (0,0)",
                      [=](QPainter& p, const QRect& c, CellState) { titleSlice(p, c, true, false); }));
    t.push_back(Piece("frame.title", 7, 0, 8, 27, true, "title bar middle, stretched over W-15",
                      [=](QPainter& p, const QRect& c, CellState) { titleSlice(p, c, false, false); }));
    t.push_back(Piece("frame.top_right", 15, 0, 8, 27, true, "title bar, right end; at (W-8,0)",
                      [=](QPainter& p, const QRect& c, CellState) { titleSlice(p, c, false, true); }));
    // A single 8 x 4 sample of the right border. It is bar colour with the outline in its last
    // column.
    t.push_back(Piece("frame.right_edge", 15, 27, 8, 4, true, "right border, stretched over H-35",
                      [](QPainter& p, const QRect& c, CellState) {
                        FillFlat(p, c, kBar);
                        p.fillRect(QRect(c.right(), c.y(), 1, c.height()), kOutline);
                      }));
    // Bottom pieces are flat bar colour with the outline on their last row, plus the optional
    // outer side outlines like the title slices.
    auto bottomSlice = [](QPainter& p, const QRect& c, bool leftEdge, bool rightEdge) {
      FillFlat(p, c, kBar);
      p.fillRect(QRect(c.x(), c.bottom(), c.width(), 1), kOutline);
      if (leftEdge) p.fillRect(QRect(c.x(), c.y(), 1, c.height()), kOutline);
      if (rightEdge) p.fillRect(QRect(c.right(), c.y(), 1, c.height()), kOutline);
    };
    t.push_back(Piece("frame.bottom_left", 0, 31, 7, 8, true, "bottom-left corner; at (0,H-8)",
                      [=](QPainter& p, const QRect& c, CellState) { bottomSlice(p, c, true, false); }));
    t.push_back(Piece("frame.bottom", 7, 31, 6, 8, true, "bottom border, stretched over W-15",
                      [=](QPainter& p, const QRect& c, CellState) { bottomSlice(p, c, false, false); }));
    t.push_back(Piece("frame.bottom_right", 15, 31, 8, 8, true, "bottom-right corner; at (W-8,H-8)",
                      [=](QPainter& p, const QRect& c, CellState) {
                        // The three grip pixels step diagonally at (2,5), (4,3) and (6,1) relative
                        // to the corner cell.
                        bottomSlice(p, c, false, true);
                        // Grip dots hint at the resize corner.
                        for (int i = 0; i < 3; ++i)
                          p.fillRect(QRect(c.x() + 2 + 2 * i, c.y() + 5 - 2 * i, 1, 1), kInkSoft);
                      }));
    t.push_back(Piece("frame.title_icon", 33, 0, 20, 20, true, "application mark in the title; at (10,4)",
                      [](QPainter& p, const QRect& c, CellState) {
                        // The icon is placed at y 4 of the title bar, so its backdrop starts at
                        // gradient row 4 to match.
                        FillRows(p, c, 4, TitleRow);
                        DrawLogo(p, QRectF(c.x() + 1, c.y() + 1, 18, 18));
                      }));
    t.push_back(Piece("frame.separator", 77, 0, 13, 73, true,
                      "vertical groove of the chat bar incl. bottom border; at (W-175,H-73) and (W-650,H-73)",
                      [](QPainter& p, const QRect& c, CellState) {
                        // A highlight pair (bar line, then white) forms the top edge. A dark and a
                        // light column at x 6 and 7, rows 10 to 55, form the groove, and the last
                        // row is the window's bottom outline.
                        FillFlat(p, c, kBar);
                        p.fillRect(QRect(c.x(), c.y(), c.width(), 1), kBarLine);
                        p.fillRect(QRect(c.x(), c.y() + 1, c.width(), 1), Qt::white);
                        p.fillRect(QRect(c.x() + 6, c.y() + 10, 1, 46), kBarLine);
                        p.fillRect(QRect(c.x() + 7, c.y() + 10, 1, 46), Qt::white);
                        p.fillRect(QRect(c.x(), c.bottom(), c.width(), 1), kOutline);
                      }));
    t.push_back(Piece("frame.chat_bar", 90, 0, 8, 65, true, "chat bar, stretched over W-16 at (8,H-73)",
                      [](QPainter& p, const QRect& c, CellState) {
                        FillFlat(p, c, kBar);
                        p.fillRect(QRect(c.x(), c.y(), c.width(), 1), kBarLine);
                        p.fillRect(QRect(c.x(), c.y() + 1, c.width(), 1), Qt::white);
                      }));
    t.push_back(Piece("frame.command_bar", 98, 0, 8, 39, true, "command bar, stretched over W-16 at (8,27)",
                      [](QPainter& p, const QRect& c, CellState) {
                        FillFlat(p, c, kBar);
                        p.fillRect(QRect(c.x(), c.y(), c.width(), 1), Qt::white);
                        p.fillRect(QRect(c.x(), c.bottom(), c.width(), 1), kBarLine);
                      }));
    t.push_back(Piece("frame.tool_column", 106, 9, 49, 10, true,
                      "tool column incl. left border, stretched over H-35 at (0,27)",
                      [](QPainter& p, const QRect& c, CellState) {
                        // Outline and white highlight on the left, and bar line in the last
                        // column. The piece is stretched vertically, so every row is the same.
                        FillFlat(p, c, kBar);
                        p.fillRect(QRect(c.x(), c.y(), 1, c.height()), kOutline);
                        p.fillRect(QRect(c.x() + 1, c.y(), 1, c.height()), Qt::white);
                        p.fillRect(QRect(c.right(), c.y(), 1, c.height()), kBarLine);
                      }));
    // ---- window buttons (title bar, y 7)
    t.push_back(Button("window.close", 155, 0, 16, 16, true, "close 1204 at (W-26,7)", WindowCell(Glyph::Close)));
    // The window buttons share column x 155, and each one's state cells run rightwards from there.
    // The restore face below is marked unassigned because it reuses the maximize button's place.
    t.push_back(Button("window.minimize", 155, 16, 16, 16, true, "minimize 1079 at (W-62,7)",
                       WindowCell(Glyph::Minimize)));
    t.push_back(Button("window.maximize", 155, 32, 16, 16, true, "maximize 1203 at (W-44,7)",
                       WindowCell(Glyph::Maximize)));
    t.push_back(Button("window.restore", 155, 48, 16, 16, false,
                       "restore face of 1203 while maximized", WindowCell(Glyph::Restore)));
    // ---- input field and drop-down list pieces
    auto field = [](QPainter& p, const QRect& c, int leftRadiusSide) {
      // leftRadiusSide: -1 left cap, 0 middle, 1 right cap
      FillFlat(p, c, kBar);
      // The rounded body is deliberately made wider than the cell and then clipped to it. This way
      // the cap keeps its rounded corners on one side only, and the middle shows only straight top
      // and bottom edges.
      p.save();
      Smooth(p);
      QRectF body(c.x() + 0.5, c.y() + 0.5, c.width() - 1.0, c.height() - 1.0);
      // Left cap: the body extends 10 px past the right edge, so only the left corners fall inside
      // the clip. The right cap mirrors this, and the middle piece extends both ways.
      if (leftRadiusSide == -1) body.setRight(body.right() + 10);
      if (leftRadiusSide == 1) body.setLeft(body.left() - 10);
      if (leftRadiusSide == 0) body.adjust(-10, 0, 10, 0);
      p.setClipRect(c);
      p.setPen(kWellBorder);
      p.setBrush(kWell);
      p.drawRoundedRect(body, 4, 4);
      p.restore();
    };
    t.push_back(Piece("input.left", 219, 0, 6, 22, true, "chat input / drop-down list, left cap",
                      [=](QPainter& p, const QRect& c, CellState) { field(p, c, -1); }));
    t.push_back(Piece("input.middle", 225, 0, 9, 22, true, "chat input / drop-down list, middle (stretched)",
                      [=](QPainter& p, const QRect& c, CellState) { field(p, c, 0); }));
    t.push_back(Piece("input.right", 234, 0, 6, 22, true, "chat input / drop-down list, right cap",
                      [=](QPainter& p, const QRect& c, CellState) { field(p, c, 1); }));
    // A single cell, always drawn in the Normal state with the drop arrow inset 2 px. Per its note
    // it is drawn 18 wide.
    t.push_back(Piece("combo.button", 240, 0, 21, 22, true, "drop-down list button (drawn 18 wide)",
                      [](QPainter& p, const QRect& c, CellState) {
                        FillFlat(p, c, kBar);
                        DrawFace(p, c, CellState::Normal, FaceKind::Outlined, 4);
                        DrawGlyph(p, Glyph::DropArrow, QRectF(c.x() + 2, c.y() + 3, 17, 17));
                      }));
    // ---- tool buttons (26 x 23)
    const struct { const char* name; int y; Glyph g; const char* use; } tools[] = {
        {"tool.eraser", 73, Glyph::Eraser, "eraser tool 1011"},
        {"tool.fill", 96, Glyph::Fill, "fill tool 1008"},
        {"tool.pen", 119, Glyph::Pen, "pen tool 1006"},
        {"tool.shape", 142, Glyph::Shape, "shape tool 1009"},
        {"tool.stamp", 165, Glyph::Stamp, "stamp tool 1007"},
        {"tool.text", 188, Glyph::Text, "text tool 1010"},
        {"tool.select", 261, Glyph::Select, "selection tool 1013"},
    };
    // Tool buttons share column x 176, 23 rows apart. The selection tool jumps to y 261 because
    // the arrival marker occupies rows 211 to 260 of that column.
    for (const auto& tool : tools)
      t.push_back(Button(tool.name, 176, tool.y, 26, 23, true, tool.use, ToolCell(tool.g)));
    // A single-cell piece with no state faces. It reuses the 40 x 50 gap in the tool column.
    t.push_back(Piece("canvas.arrival_marker", 176, 211, 40, 50, true,
                      "picture on its way; drawn at (100,100) in the canvas", [](QPainter& p, const QRect& c, CellState) {
                        DrawArrivalMarker(p, c);
                      }));
    // ---- command bar
    t.push_back(Button("command.overflow", 0, 211, 20, 34, true, "overflow menu 1243 at (W-230,29)",
                       [](QPainter& p, const QRect& c, CellState s) {
                         // The overflow face is inset like a command button. The 16 px glyph sits
                         // 2 px in and 9 px down in the 20 x 34 cell, and moves with the pressed
                         // shift.
                         FillFlat(p, c, kBar);
                         DrawFace(p, c.adjusted(1, 1, -1, -1), s, FaceKind::Flat, 3);
                         const int shift = s == CellState::Pressed ? 1 : 0;
                         DrawGlyph(p, Glyph::Overflow, QRectF(c.x() + 2 + shift, c.y() + 9 + shift, 16, 16),
                                   s == CellState::Inactive);
                       }));
    // The command buttons share column x 697 and are spaced 30 rows apart, matching their 30 px
    // height. The label strings are UTF-8 and are converted with fromUtf8 when the entries are
    // built.
    const struct { const char* name; int y; Glyph g; const char* label; const char* use; } commands[] = {
        {"command.send_file", 730, Glyph::SendFile, "传文件", "send a file 1245"},
        {"command.open", 760, Glyph::Open, "打开", "open picture 1001"},
        {"command.save", 790, Glyph::Save, "保存", "save picture 1002"},
        {"command.undo", 820, Glyph::Undo, "撤消", "undo 1003"},
        {"command.redo", 850, Glyph::Redo, "恢复", "redo 1004"},
        {"command.capture", 880, Glyph::Capture, "抓屏", "screen capture 1000"},
        {"command.reset", 910, Glyph::Reset, "重置", "reset canvas 1005"},
        {"command.about", 940, Glyph::About, "关于", "About box 32775"},
        {"command.help", 970, Glyph::Help, "帮助", "help 1240"},
    };
    // The usage note records that the last state cell is one pixel narrower. BuildAtlas clips
    // every cell to the atlas bounds, which trims whatever runs past the edge.
    for (const auto& cmd : commands)
      t.push_back(Button(cmd.name, 697, cmd.y, 76, 30, true,
                         QString::fromUtf8(cmd.use) + "; 4th cell 75 wide (atlas edge)",
                         CommandCell(cmd.g, QString::fromUtf8(cmd.label))));
    // ---- chat bar
    t.push_back(Button("chat.send", 0, 313, 55, 20, true, "send the chat line 144",
                       PrimaryCell(kBar, QStringLiteral("发送"), 12, Glyph::Send, true)));
    // The record button has no glyph and uses a smaller font so its four-character label fits the
    // 55 px face.
    t.push_back(Button("chat.record", 0, 343, 55, 20, true, "chat record 1150",
                       OutlinedCell(kBar, QStringLiteral("聊天记录"), 11)));
    // Built directly instead of through Button, so the fourth AtlasPiece field can be true. Both
    // mute faces go through MuteCell's keyed drawing.
    t.push_back(Entry{AtlasPiece{"mute.muted", QRect(280, 340, 30, 20), kCellCount, true, true,
                                 "mute 1152 while muted (magenta key)"},
                      MuteCell(Glyph::SpeakerMuted)});
    t.push_back(Entry{AtlasPiece{"mute.sound_on", QRect(400, 340, 30, 20), kCellCount, true, true,
                                 "mute 1152 while sound is on (magenta key)"},
                      MuteCell(Glyph::Speaker)});
    // ---- roster panel
    t.push_back(Piece("roster.background", 280, 0, 200, 334, true,
                      "roster panel background (top 34 rows when collapsed); tree well (7,77)-(193,297)",
                      [](QPainter& p, const QRect& c, CellState) { DrawRosterBackground(p, c); }));
    // Produces a cell drawer for buttons that sit inside the roster title strip. yInStrip is the
    // strip row where the button's top lands, so its backdrop matches the gradient behind it.
    auto rosterTitleButton = [](int yInStrip, Glyph g, int glyphInset) {
      return [=](QPainter& p, const QRect& c, CellState s) {
        FillRows(p, c, yInStrip, RosterTitleRow);
        // Faces wider than 20 px get a radius of half their width and become a circle. For
        // example, the 28 px name button gets radius 14, while the 13 px chevrons get a 2 px
        // radius.
        DrawFace(p, c, s, FaceKind::Flat, c.width() > 20 ? c.width() / 2.0 : 2.0);
        const int shift = s == CellState::Pressed ? 1 : 0;
        DrawGlyph(p, g, QRectF(c.x() + glyphInset + shift, c.y() + glyphInset + shift, c.width() - 2 * glyphInset,
                               c.height() - 2 * glyphInset), s == CellState::Inactive);
      };
    };
    // Expand and collapse use the same spot in the strip; their two faces sit 52 px apart on the
    // same atlas row.
    t.push_back(Button("roster.expand", 480, 70, 13, 13, true, "expand 1207 at (23,11)",
                       rosterTitleButton(11, Glyph::ChevronDown, 0)));
    t.push_back(Button("roster.collapse", 532, 70, 13, 13, true, "collapse 1206 at (23,11)",
                       rosterTitleButton(11, Glyph::ChevronUp, 0)));
    // Drawn for strip row 3 with the avatar glyph inset 2 px, leaving a 24 x 24 glyph inside the
    // 28 x 28 circle.
    t.push_back(Button("roster.name", 480, 83, 28, 28, true, "name button 头像 1079 (drawn for y 3 in the title strip)",
                       rosterTitleButton(3, Glyph::Avatar, 2)));
    t.push_back(Button("roster.refresh", 324, 952, 81, 23, true, "更新用户 1246 at (110,303)",
                       OutlinedCell(kBar, QStringLiteral("更新用户"), 12, Glyph::Refresh, true)));
    // The two voice faces are marked unassigned, and both share one window position listed in
    // their notes. Only their label and microphone glyph differ.
    t.push_back(Button("roster.voice_on", 324, 906, 81, 23, false, "voice 1228 at (12,303), on face",
                       OutlinedCell(kBar, QStringLiteral("语音已开"), 12, Glyph::Mic, true)));
    t.push_back(Button("roster.voice_off", 324, 929, 81, 23, false, "voice 1228 at (12,303), off face",
                       OutlinedCell(kBar, QStringLiteral("语音已关"), 12, Glyph::MicOff, true)));
    // Six 35 x 23 outlined buttons stacked 23 rows apart at x 0. Create and dissolve are two faces
    // of one control.
    const struct { const char* name; int y; const char* label; const char* use; } groupButtons[] = {
        {"roster.group_create", 400, "建组", "建组/解散 1247 at (7,47), create face"},
        {"roster.group_dissolve", 423, "解散", "建组/解散 1247 at (7,47), dissolve face"},
        {"roster.group_invite", 446, "邀请", "邀请 1150 at (45,47)"},
        {"roster.group_kick", 469, "踢人", "踢人 1229 at (83,47)"},
        {"roster.group_join", 492, "加入", "加入 1250 at (121,47)"},
        {"roster.group_leave", 515, "退出", "退出 1080 at (159,47)"},
    };
    for (const auto& b : groupButtons)
      t.push_back(Button(b.name, 0, b.y, 35, 23, false, QString::fromUtf8(b.use),
                         OutlinedCell(kBar, QString::fromUtf8(b.label), 12)));
    // ---- pop-up
    t.push_back(Piece("popup.background", 480, 111, 200, 150, true, "pop-up window background (200 x 150)",
                      [](QPainter& p, const QRect& c, CellState) { DrawPopupBackground(p, c); }));
    // Agree, disagree and ok are stacked 21 rows apart at x 480 under the pop-up background. The
    // view button further down sits at x 521 instead.
    t.push_back(Button("popup.agree", 480, 261, 41, 21, true, "同意 at (104,122)",
                       PrimaryCell(kPopupBody, QStringLiteral("同意"), 12)));
    t.push_back(Button("popup.disagree", 480, 282, 41, 21, true, "不同意 at (154,122)",
                       OutlinedCell(kPopupBody, QStringLiteral("不同意"), 11)));
    t.push_back(Button("popup.ok", 480, 303, 41, 21, true, "确定 at (154,122)",
                       PrimaryCell(kPopupBody, QStringLiteral("确定"), 12)));
    t.push_back(Button("popup.view", 521, 324, 41, 21, true, "查看 at (154,122)",
                       PrimaryCell(kPopupBody, QStringLiteral("查看"), 12)));
    // ---- option panels (positions chosen here)
    t.push_back(Piece("panel.background", 0, 560, 8, 33, false, "option panel strip, stretched over W-57 at (49,66)",
                      [](QPainter& p, const QRect& c, CellState) {
                        // An 8-column sample stretched horizontally, with the bar line on its
                        // bottom row.
                        FillFlat(p, c, kBar);
                        p.fillRect(QRect(c.x(), c.bottom(), c.width(), 1), kBarLine);
                      }));
    using GlyphFn = std::function<void(QPainter&, const QRectF&, const QColor&)>;
    // Each radio supplies only its glyph; PanelRadioCell adds the backdrop, the face, the pressed
    // shift and the ink colour.
    const struct { const char* name; int y; GlyphFn g; const char* use; } radios[] = {
        {"panel.shape_rectangle", 600,
         [](QPainter& p, const QRectF& c, const QColor& ink) {
           p.setPen(Pen(ink, 1.6)); p.setBrush(Qt::NoBrush);
           p.drawRect(QRectF(c.x() + 5.5, c.y() + 5.5, 13, 11));
         }, "shape kind 1090 (rectangle)"},
        {"panel.shape_ellipse", 622,
         [](QPainter& p, const QRectF& c, const QColor& ink) {
           p.setPen(Pen(ink, 1.6)); p.setBrush(Qt::NoBrush);
           p.drawEllipse(QRectF(c.x() + 4.5, c.y() + 6, 15, 10));
         }, "shape kind 1092 (ellipse)"},
        {"panel.shape_circle", 644,
         [](QPainter& p, const QRectF& c, const QColor& ink) {
           p.setPen(Pen(ink, 1.6)); p.setBrush(Qt::NoBrush);
           // A circle of radius 6.5 centred at (12, 11), the same centre the eraser squares use.
           p.drawEllipse(QPointF(c.x() + 12, c.y() + 11), 6.5, 6.5);
         }, "shape kind 1091 (circle)"},
        {"panel.shape_polygon", 666,
         [](QPainter& p, const QRectF& c, const QColor& ink) {
           p.setPen(Pen(ink, 1.6)); p.setBrush(Qt::NoBrush);
           const qreal x = c.x(), y = c.y();
           // Five points give a pentagon with its apex at the top centre (x + 12) and a flat base
           // at y + 18.
           p.drawPolygon(QPolygonF({{x + 12, y + 4}, {x + 19.5, y + 9.5}, {x + 16.5, y + 18},
                                    {x + 7.5, y + 18}, {x + 4.5, y + 9.5}}));
         }, "shape kind 1093 (polygon)"},
        {"panel.eraser_8", 700,
         [](QPainter& p, const QRectF& c, const QColor& ink) { p.fillRect(QRectF(c.x() + 10.5, c.y() + 9.5, 3, 3), ink); },
         "eraser size 1077 (8 px)"},
        {"panel.eraser_32", 722,
         [](QPainter& p, const QRectF& c, const QColor& ink) { p.fillRect(QRectF(c.x() + 9, c.y() + 8, 6, 6), ink); },
         "eraser size 1078 (32 px)"},
        {"panel.eraser_64", 744,
         [](QPainter& p, const QRectF& c, const QColor& ink) { p.fillRect(QRectF(c.x() + 7, c.y() + 6, 10, 10), ink); },
         "eraser size 1079 (64 px)"},
        {"panel.eraser_128", 766,
         [](QPainter& p, const QRectF& c, const QColor& ink) { p.fillRect(QRectF(c.x() + 5, c.y() + 4, 14, 14), ink); },
         "eraser size 1080 (128 px)"},
    };
    // Shape radios are stacked 22 rows apart from y 600, and eraser radios from y 700. The eraser
    // squares (3, 6, 10 and 14 px) are all centred near (12, 11); for example, 10.5 + 1.5 = 12 and
    // 9.5 + 1.5 = 11.
    for (const auto& r : radios)
      t.push_back(Button(r.name, 0, r.y, 24, 22, false, QString::fromUtf8(r.use), PanelRadioCell(r.g)));
    // A single button face shared by several openers listed in its note. Its drop arrow moves with
    // no pressed shift.
    t.push_back(Button("panel.drop", 0, 800, 16, 20, false,
                       "small menu/slider opener (1033, 1041, 1079, 1206)",
                       [](QPainter& p, const QRect& c, CellState s) {
                         FillFlat(p, c, kBar);
                         DrawFace(p, c, s, FaceKind::Outlined, 3);
                         DrawGlyph(p, Glyph::DropArrow, QRectF(c.x(), c.y() + 2, 16, 16), s == CellState::Inactive);
                       }));
    // The order of these names must match the case numbers in PenStyleCell, because index i
    // selects both the caption and the picture.
    const char* styleNames[] = {"手画线", "箭头", "直线", "喷枪", "满天星", "点点星", "珍珠线"};
    // The seven pictures are stacked 18 rows apart at x 700, leaving 2 blank rows under each 16 px
    // picture.
    for (int i = 0; i < 7; ++i)
      t.push_back(Piece(QStringLiteral("menu.pen_style_%1").arg(i), 700, 18 * i, 48, 16, false,
                        QStringLiteral("pen style menu picture \"%1\"").arg(QString::fromUtf8(styleNames[i])),
                        PenStyleCell(i)));
    // The lambda runs once, and its result initialises the static table.
    return t;
  }();
  return table;
}

}  // namespace

// Copies only the descriptions out of the shared table, once, so callers get the atlas layout
// without the drawing callbacks.
const std::vector<AtlasPiece>& AtlasPieces() {
  static const std::vector<AtlasPiece> pieces = [] {
    std::vector<AtlasPiece> v;
    for (const Entry& e : Table()) v.push_back(e.piece);
    return v;
  }();
  return pieces;
}

QImage BuildAtlas() {
  // An opaque RGB image filled with the key colour. Any pixel that no piece paints stays magenta.
  QImage atlas(kAtlasSize, kAtlasSize, QImage::Format_RGB32);
  atlas.fill(kMagentaKey);
  QPainter p(&atlas);
  const QRect bounds(0, 0, kAtlasSize, kAtlasSize);
  for (const Entry& e : Table()) {
    p.save();
    // Each piece is first clipped to its full area within the atlas, and its cells are then
    // painted one at a time.
    p.setClipRect(e.piece.Area().intersected(bounds));
    for (int i = 0; i < e.piece.cells; ++i) {
      // Cell i starts i cell widths to the right of the first cell. For example, window.close's
      // cells start at x 155, 171, 187 and so on.
      const QRect cell = e.piece.cell.translated(i * e.piece.cell.width(), 0);
      p.save();
      p.setClipRect(cell.intersected(bounds));
      // The loop index becomes the cell state, so cell order follows the numeric order of
      // CellState.
      e.draw(p, cell, static_cast<CellState>(i));
      p.restore();
    }
    p.restore();
  }
  // The painter is ended before the image is handed on, so all drawing is finished before Opaque24
  // reads the image.
  p.end();
  return Opaque24(atlas);
}

}  // namespace quorlux::art

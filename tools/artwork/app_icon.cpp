/*
 * Draws the application mark from one set of constants on a 256-unit square. DrawLogo paints it
 * with QPainter scaled into the caller's box, and LogoSvg writes the same tile, board, stroke and
 * dots as SVG text. Only DrawLogo has a small-size form, which widens the board and the stroke and
 * drops the dots; the SVG always carries full detail. The stroke curve is written twice, once in
 * StrokePath and once as a literal path string in LogoSvg, so the two have to change together.
 */
#include "tools/artwork/app_icon.h"

#include <QPainterPath>

#include "tools/artwork/art_style.h"

namespace quorlux::art {
namespace {

// Geometry on a 256 x 256 grid, shared by both renderings.
constexpr qreal kTileInset = 8, kTileRadius = 56;
// The white board, 156 by 118 units, with its top left at (50, 54).
constexpr QRectF kBoard{50, 54, 156, 118};
constexpr qreal kBoardRadius = 16;
constexpr qreal kStrokeWidth = 16;
constexpr qreal kDotY = 208, kDotR = 13;
constexpr qreal kDotX[] = {92, 128, 164};
const QColor kTileFrom{86, 132, 224};
const QColor kTileTo{24, 168, 156};

// Two cubic segments running from (76, 146) through (128, 118) to (180, 86).
QPainterPath StrokePath() {
  QPainterPath path;
  path.moveTo(76, 146);
  path.cubicTo(94, 100, 116, 92, 128, 118);
  path.cubicTo(140, 144, 164, 140, 180, 86);
  return path;
}

}  // namespace

void DrawLogo(QPainter& p, const QRectF& box) {
  p.save();
  Smooth(p);
  p.translate(box.topLeft());
  // Maps the 256-unit grid onto the box; a box that is not square would stretch the mark.
  p.scale(box.width() / 256.0, box.height() / 256.0);
  // Measured in the caller's units before scaling, so a 16-pixel icon takes the tiny form.
  const bool tiny = box.width() < 28;  // drop detail that would only blur
  QLinearGradient g(QPointF(0, 0), QPointF(256, 256));
  g.setColorAt(0, kTileFrom);
  g.setColorAt(1, kTileTo);
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  // An inset of 8 on each side leaves a 240-unit tile.
  const QRectF tile(kTileInset, kTileInset, 256 - 2 * kTileInset, 256 - 2 * kTileInset);
  p.drawRoundedRect(tile, kTileRadius, kTileRadius);
  p.setBrush(QColor(255, 255, 255));
  // In the tiny form the board grows from (50, 54)-(206, 172) to (36, 44)-(220, 188), which is 184
  // by 144.
  const QRectF board = tiny ? kBoard.adjusted(-14, -10, 14, 16) : kBoard;
  p.drawRoundedRect(board, kBoardRadius, kBoardRadius);
  // 16 * 1.7 gives a 27.2-unit stroke in the tiny form.
  QPen stroke(kOrange, tiny ? kStrokeWidth * 1.7 : kStrokeWidth);
  stroke.setCapStyle(Qt::RoundCap);
  stroke.setJoinStyle(Qt::RoundJoin);
  p.setPen(stroke);
  p.setBrush(Qt::NoBrush);
  p.drawPath(StrokePath());
  if (!tiny) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 235));
    for (qreal x : kDotX) p.drawEllipse(QPointF(x, kDotY), kDotR, kDotR);
  }
  // Restores the caller's pen, brush and transform.
  p.restore();
}

QString LogoSvg() {
  const QRectF tile(kTileInset, kTileInset, 256 - 2 * kTileInset, 256 - 2 * kTileInset);
  QString svg;
  svg += QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n"
      "  <defs>\n"
      "    <linearGradient id=\"tile\" x1=\"0\" y1=\"0\" x2=\"256\" y2=\"256\" gradientUnits=\"userSpaceOnUse\">\n"
      "      <stop offset=\"0\" stop-color=\"%1\"/>\n"
      "      <stop offset=\"1\" stop-color=\"%2\"/>\n"
      "    </linearGradient>\n"
      "  </defs>\n")
             .arg(kTileFrom.name(), kTileTo.name());
  // QString::arg prints a qreal in its shortest form, so an inset of 8 is written as "8".
  svg += QStringLiteral("  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" fill=\"url(#tile)\"/>\n")
             .arg(tile.x()).arg(tile.y()).arg(tile.width()).arg(tile.height()).arg(kTileRadius);
  svg += QStringLiteral("  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" fill=\"#ffffff\"/>\n")
             .arg(kBoard.x()).arg(kBoard.y()).arg(kBoard.width()).arg(kBoard.height()).arg(kBoardRadius);
  svg += QStringLiteral(
             "  <path d=\"M76 146 C94 100 116 92 128 118 C140 144 164 140 180 86\" fill=\"none\" "
             "stroke=\"%1\" stroke-width=\"%2\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n")
             .arg(kOrange.name()).arg(kStrokeWidth);
  // An opacity of 0.92 matches the painter's alpha of 235, since 235 / 255 is about 0.92.
  for (qreal x : kDotX)
    svg += QStringLiteral("  <circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"#ffffff\" fill-opacity=\"0.92\"/>\n")
               .arg(x).arg(kDotY).arg(kDotR);
  svg += QStringLiteral("</svg>\n");
  return svg;
}

}  // namespace quorlux::art

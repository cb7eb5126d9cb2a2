/*
 * Draws small vector pictograms, each laid out on a 24 x 24 unit grid. DrawGlyph paints the chosen
 * glyph into an offscreen ARGB image the size of the target box, scaled from the grid. It then
 * optionally tones that image for the inactive state and copies it onto the caller's painter.
 * DrawGlyphOnGrid maps each Glyph to one drawing helper. The helpers share InkPen for strokes, and
 * ArrowHead, TextPath and DrawCircularArrow for common parts. Helpers that change the painter's
 * transform or clip wrap those changes in save/restore, so the next glyph starts from the same
 * state.
 */
#include "tools/artwork/pictograms.h"

#include <QPainterPath>
#include <QtMath>

#include "tools/artwork/app_icon.h"
#include "tools/artwork/art_style.h"

namespace quorlux::art {
namespace {

// Round caps and joins keep stroke ends and corners soft once the grid is scaled down. Every
// stroked outline in the helpers is drawn with this pen.
QPen InkPen(qreal width, const QColor& colour = kInk) {
  QPen pen(colour, width);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

// Arrow head at `tip` pointing along `angleDeg` (0 = right, 90 = down).
void ArrowHead(QPainter& p, QPointF tip, qreal angleDeg, qreal size, const QColor& colour) {
  const qreal a = qDegreesToRadians(angleDeg);
  // `back` runs from the tip toward the base, and `side` is perpendicular to it with 0.62 x size
  // half-width. For example, Undo calls this with tip (3.2, 8.8), angle 180 and size 6.4, which
  // gives back (6.4, 0) and side (0, -3.97). The base corners then land at (9.6, 4.83) and (9.6,
  // 12.77).
  const QPointF back(-qCos(a) * size, -qSin(a) * size);
  const QPointF side(-qSin(a) * size * 0.62, qCos(a) * size * 0.62);
  QPainterPath head;
  head.moveTo(tip);
  head.lineTo(tip + back + side);
  head.lineTo(tip + back - side);
  head.closeSubpath();
  p.setPen(InkPen(0.8, colour));
  p.setBrush(colour);
  p.drawPath(head);
}

// Turns the text into a path so it can be centred on its actual ink rather than on font metrics.
// The default NoPen fills the letters without outlining them.
void TextPath(QPainter& p, const QString& text, const QFont& font, QPointF centre,
              const QBrush& brush, const QPen& pen = Qt::NoPen) {
  QPainterPath path;
  // addText puts the baseline at y = 0. Translating by the difference between `centre` and the
  // bounding-box centre therefore centres the visible glyphs, whatever the font's ascent and
  // descent.
  path.addText(0, 0, font, text);
  const QRectF b = path.boundingRect();
  path.translate(centre - b.center());
  p.setPen(pen);
  p.setBrush(brush);
  p.drawPath(path);
}

void DrawSelect(QPainter& p) {
  // Cursor-arrow outline with a notched tail, drawn white with an ink border.
  QPainterPath arrow;
  arrow.moveTo(7, 2.5);
  arrow.lineTo(7, 19);
  arrow.lineTo(10.8, 15.4);
  arrow.lineTo(13.6, 21.4);
  arrow.lineTo(16.4, 20.1);
  arrow.lineTo(13.7, 14.3);
  arrow.lineTo(18.8, 14.1);
  arrow.closeSubpath();
  p.setPen(InkPen(1.6));
  p.setBrush(Qt::white);
  p.drawPath(arrow);
}

void DrawPencil(QPainter& p) {
  // The pencil is built lying along the x axis and then rotated -45 degrees about (12.5, 11.5).
  // The tip at local (-11.5, 0) ends up near (4.4, 19.6), the lower-left of the grid. save/restore
  // keep the rotation from leaking into later drawing.
  p.save();
  p.translate(12.5, 11.5);
  p.rotate(-45);
  // Body, ferrule and eraser end.
  p.setPen(InkPen(1.3));
  p.setBrush(kOrange);
  p.drawRect(QRectF(-6, -3.2, 12, 6.4));
  p.setBrush(QColor(190, 198, 214));
  p.drawRect(QRectF(6, -3.2, 2.4, 6.4));
  p.setBrush(kPink);
  QPainterPath end;
  end.addRoundedRect(QRectF(8.4, -3.2, 2.8, 6.4), 1.2, 1.2);
  p.drawPath(end);
  // Sharpened wood and graphite tip.
  QPainterPath wood;
  wood.moveTo(-6, -3.2);
  wood.lineTo(-11.5, 0);
  wood.lineTo(-6, 3.2);
  wood.closeSubpath();
  p.setBrush(QColor(247, 222, 178));
  p.drawPath(wood);
  QPainterPath lead;
  lead.moveTo(-9.4, -1.2);
  lead.lineTo(-11.5, 0);
  lead.lineTo(-9.4, 1.2);
  lead.closeSubpath();
  p.setBrush(kInk);
  p.drawPath(lead);
  // Semi-transparent white highlight along the top of the body.
  p.setPen(InkPen(0.8, QColor(255, 255, 255, 150)));
  p.drawLine(QPointF(-5, -1.2), QPointF(5, -1.2));
  p.restore();
}

void DrawShape(QPainter& p) {
  p.setPen(InkPen(1.7));
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(3, 3.5, 12, 12), 1.2, 1.2);
  // The disc is drawn after the square so it overlaps the square's corner. Its alpha of 215 lets
  // that corner show faintly through.
  p.setPen(InkPen(1.5, QColor(18, 120, 114)));
  p.setBrush(QColor(27, 163, 156, 215));
  p.drawEllipse(QPointF(15, 15), 6.2, 6.2);
}

void DrawText(QPainter& p) {
  // The pixel size is in grid units, so the letter scales with the box like the rest of the glyph.
  // The centre at y 10.8 keeps it clear of the underline at y 21.
  QFont f(QStringLiteral("DejaVu Serif"));
  f.setPixelSize(20);
  f.setBold(true);
  TextPath(p, QStringLiteral("A"), f, QPointF(12, 10.8), kInk);
  p.setPen(InkPen(2.2, kTeal));
  p.drawLine(QPointF(5, 21), QPointF(19, 21));
}

void DrawStamp(QPainter& p) {
  // Stacked from the top: red handle knob and neck, wooden block, dark base plate, then a red line
  // for the imprint.
  p.setPen(InkPen(1.3, QColor(150, 45, 40)));
  p.setBrush(kRed);
  p.drawEllipse(QPointF(12, 5.2), 3.4, 3.2);
  p.drawRoundedRect(QRectF(10.2, 7.5, 3.6, 5.2), 0.8, 0.8);
  p.setPen(InkPen(1.3));
  p.setBrush(QColor(166, 118, 76));
  p.drawRoundedRect(QRectF(4.5, 12.2, 15, 4), 1.2, 1.2);
  p.setBrush(kInkSoft);
  p.drawRect(QRectF(3.8, 16.2, 16.4, 2.2));
  p.setPen(InkPen(1.6, kRed));
  p.drawLine(QPointF(6, 21.3), QPointF(18, 21.3));
}

void DrawBucket(QPainter& p) {
  // The handle, body and paint surface are drawn around (9.5, 12.5), tilted 38 degrees. Restoring
  // the painter before the drop keeps the drop upright.
  p.save();
  p.translate(9.5, 12.5);
  p.rotate(38);
  // Handle.
  p.setPen(InkPen(1.3));
  p.setBrush(Qt::NoBrush);
  // drawArc takes angles in 1/16 degree. A start of 0 with a span of 180 * 16 is the upper
  // half-ellipse, which forms the handle.
  p.drawArc(QRectF(-4.5, -11, 9, 10), 0, 180 * 16);
  // Body.
  QPainterPath body;
  body.moveTo(-6, -5);
  body.lineTo(6, -5);
  body.lineTo(4.6, 7.5);
  body.quadTo(0, 9, -4.6, 7.5);
  body.closeSubpath();
  p.setBrush(Qt::white);
  p.drawPath(body);
  // Paint surface.
  p.setBrush(kBlue);
  p.drawEllipse(QPointF(0, -5), 6, 2);
  p.restore();
  // Falling drop.
  QPainterPath drop;
  // Four cubic segments, mirror-symmetric about x = 19.5, make a drop with its point at the top.
  drop.moveTo(19.5, 12.5);
  drop.cubicTo(21.8, 16, 22.5, 17.5, 22.5, 18.6);
  drop.cubicTo(22.5, 20.4, 21.1, 21.5, 19.5, 21.5);
  drop.cubicTo(17.9, 21.5, 16.5, 20.4, 16.5, 18.6);
  drop.cubicTo(16.5, 17.5, 17.2, 16, 19.5, 12.5);
  p.setPen(InkPen(1.0, QColor(40, 74, 150)));
  p.setBrush(kBlue);
  p.drawPath(drop);
}

void DrawEraser(QPainter& p) {
  p.setPen(InkPen(1.5, kInkSoft));
  // The floor line is drawn before the transform so that it stays horizontal.
  p.drawLine(QPointF(4, 21), QPointF(21, 21));
  p.save();
  p.translate(12, 12);
  p.rotate(-40);
  // The whole eraser is filled white first. Then the clip, which is set in the rotated
  // coordinates, limits a second pink fill to local x below -0.5. Clipping is turned off before
  // the outline so the border is stroked all the way round, and the divider line sits on the clip
  // edge at x = -0.5.
  QPainterPath whole;
  whole.addRoundedRect(QRectF(-9, -4.6, 18, 9.2), 1.8, 1.8);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawPath(whole);
  p.setBrush(kPink);
  p.setClipRect(QRectF(-10, -6, 9.5, 12));
  p.drawPath(whole);
  p.setClipping(false);
  p.setPen(InkPen(1.4));
  p.setBrush(Qt::NoBrush);
  p.drawPath(whole);
  p.drawLine(QPointF(-0.5, -4.6), QPointF(-0.5, 4.6));
  p.restore();
}

void DrawHand(QPainter& p) {
  QPainterPath hand;
  // The palm is united with four fingers. Each finger runs from its own top down to y 16, so it
  // overlaps the palm, which starts at 10.5, and the union gives one solid shape.
  hand.addRoundedRect(QRectF(7, 10.5, 12.5, 11), 4.2, 4.2);
  const qreal xs[] = {7.0, 10.2, 13.4, 16.6};
  const qreal tops[] = {5.6, 2.6, 3.2, 5.8};
  for (int i = 0; i < 4; ++i) {
    QPainterPath finger;
    finger.addRoundedRect(QRectF(xs[i], tops[i], 3.0, 16 - tops[i]), 1.5, 1.5);
    hand = hand.united(finger);
  }
  QPainterPath thumb;
  // The thumb is built around the origin, then rotated -48 degrees and moved to (5, 11.6) before
  // being merged in.
  thumb.addRoundedRect(QRectF(-1.5, -1.0, 3.0, 8.5), 1.5, 1.5);
  QTransform t;
  t.translate(5.0, 11.6);
  t.rotate(-48);
  hand = hand.united(t.map(thumb));
  p.setPen(InkPen(1.4));
  p.setBrush(Qt::white);
  // simplified() removes the overlapping inner edges of the union, so the stroke traces only the
  // outer silhouette.
  p.drawPath(hand.simplified());
  // Gaps between the fingers and at the thumb keep the hand readable.
  p.setPen(InkPen(1.0));
  // Each gap line starts 2.2 below the lower top of the two fingers it separates and ends at y
  // 12.2. For i = 1 that is max(5.6, 2.6) + 2.2 = 7.8, so the line never pokes above either
  // finger.
  for (int i = 1; i < 4; ++i) p.drawLine(QPointF(xs[i] + 0.1, qMax(tops[i - 1], tops[i]) + 2.2), QPointF(xs[i] + 0.1, 12.2));
  p.drawLine(QPointF(7.6, 13.6), QPointF(9.2, 15.8));
}

void DrawSpray(QPainter& p) {
  p.setPen(InkPen(1.3));
  p.setBrush(kTeal);
  p.drawRoundedRect(QRectF(4, 10, 8, 11.5), 1.6, 1.6);
  p.setBrush(QColor(190, 198, 214));
  p.drawRect(QRectF(6, 7, 4, 3));
  p.drawRect(QRectF(10, 7.3, 2.5, 1.8));
  p.setPen(Qt::NoPen);
  p.setBrush(kInk);
  // Seven fixed spray droplets to the upper right of the nozzle.
  const QPointF dots[] = {{15.5, 5.5}, {18, 8}, {20.5, 5}, {17.5, 3}, {20, 10.5}, {15.8, 9.8}, {21.5, 7.6}};
  for (const QPointF& d : dots) p.drawEllipse(d, 0.9, 0.9);
}

void DrawLine(QPainter& p) {
  p.setPen(InkPen(2.0));
  // Diagonal stroke with hollow round handles at both ends.
  p.drawLine(QPointF(4, 20), QPointF(20, 4));
  p.setPen(InkPen(1.2));
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(4, 20), 1.8, 1.8);
  p.drawEllipse(QPointF(20, 4), 1.8, 1.8);
}

void DrawFolder(QPainter& p) {
  const QColor edge(196, 134, 26);
  QPainterPath back;
  back.moveTo(2.5, 6);
  back.lineTo(8.5, 6);
  back.lineTo(10.5, 8.2);
  back.lineTo(19.5, 8.2);
  back.lineTo(19.5, 19.5);
  back.lineTo(2.5, 19.5);
  back.closeSubpath();
  p.setPen(InkPen(1.3, edge));
  p.setBrush(QColor(238, 178, 58));
  p.drawPath(back);
  QPainterPath front;
  // The front flap is drawn over the back, and it juts out to x 22.5 at the top to look tilted
  // open. It keeps the edge pen set above.
  front.moveTo(5.8, 11.5);
  front.lineTo(22.5, 11.5);
  front.lineTo(19.5, 19.5);
  front.lineTo(2.5, 19.5);
  front.closeSubpath();
  p.setBrush(kYellow);
  p.drawPath(front);
}

void DrawFloppy(QPainter& p) {
  // Body with the top-right corner cut off, then the metal shutter with its slot, and a white
  // label with two ruled lines.
  QPainterPath body;
  body.moveTo(4, 3.5);
  body.lineTo(17, 3.5);
  body.lineTo(20.5, 7);
  body.lineTo(20.5, 20.5);
  body.lineTo(4, 20.5);
  body.closeSubpath();
  p.setPen(InkPen(1.3, QColor(36, 66, 138)));
  p.setBrush(kBlue);
  p.drawPath(body);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(226, 233, 247));
  p.drawRect(QRectF(7.5, 4.2, 8, 5.2));
  p.setBrush(kBlue);
  p.drawRect(QRectF(12.5, 5, 2, 3.6));
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(7, 12.5, 10.5, 7.2), 0.8, 0.8);
  p.setPen(InkPen(0.9, QColor(160, 176, 210)));
  p.drawLine(QPointF(9, 15), QPointF(15.5, 15));
  p.drawLine(QPointF(9, 17.4), QPointF(15.5, 17.4));
}

void DrawCurvedArrow(QPainter& p, bool mirrored) {
  p.save();
  // Translating by 24 and then scaling x by -1 maps x to 24 - x. This mirrors the glyph about the
  // grid's vertical centre, so Redo is exactly the flipped Undo.
  if (mirrored) {
    p.translate(24, 0);
    p.scale(-1, 1);
  }
  QPainterPath path;
  path.moveTo(19, 19);
  path.cubicTo(19.5, 11, 15, 8.2, 8.5, 8.6);
  p.setPen(InkPen(2.4, kBlue));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
  // The head's base at x 9.6 overlaps the curve's end at (8.5, 8.6), so no seam shows between the
  // stroke and the head.
  ArrowHead(p, QPointF(3.2, 8.8), 180, 6.4, kBlue);
  p.restore();
}

void DrawCapture(QPainter& p) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(214, 236, 234));
  p.drawRect(QRectF(6.5, 7.5, 11, 9));
  // Landscape inside the selection.
  QPainterPath hill;
  hill.moveTo(6.5, 16.5);
  hill.lineTo(10.5, 11.5);
  hill.lineTo(13.2, 14.2);
  hill.lineTo(14.6, 12.8);
  hill.lineTo(17.5, 16.5);
  hill.closeSubpath();
  p.setBrush(kTeal);
  p.drawPath(hill);
  p.setBrush(kYellow);
  p.drawEllipse(QPointF(15, 9.8), 1.4, 1.4);
  // Crop corners.
  p.setPen(InkPen(2.0));
  p.setBrush(Qt::NoBrush);
  // Each polyline is an L at one corner with arms k = 4.5 long, framing the picture drawn above.
  const qreal l = 3, t = 4, r = 21, b = 20, k = 4.5;
  p.drawPolyline(QPolygonF({{l, t + k}, {l, t}, {l + k, t}}));
  p.drawPolyline(QPolygonF({{r - k, t}, {r, t}, {r, t + k}}));
  p.drawPolyline(QPolygonF({{l, b - k}, {l, b}, {l + k, b}}));
  p.drawPolyline(QPolygonF({{r - k, b}, {r, b}, {r, b - k}}));
}

void DrawCircularArrow(QPainter& p, QPointF c, qreal r, qreal width, const QColor& colour,
                       qreal startDeg, qreal spanDeg) {
  p.setPen(InkPen(width, colour));
  p.setBrush(Qt::NoBrush);
  // drawArc wants 1/16-degree integers. Positive spans run counterclockwise on screen with 0 at
  // three o'clock. Because screen y grows downward, the end point below subtracts the sine.
  p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), int(startDeg * 16), int(spanDeg * 16));
  // Head at the end of the arc, pointing along the direction of travel.
  const qreal end = qDegreesToRadians(startDeg + spanDeg);
  const QPointF tip(c.x() + r * qCos(end), c.y() - r * qSin(end));
  // Turns the arc end angle into the screen direction of travel (0 = right, 90 = down) that
  // ArrowHead expects. For Refresh's first arrow (start 100, span -150) the end is -50 degrees.
  // The tangent is 50 + 90 = 140, pointing left and down at (16.6, 17.5). The tip is pushed 1.6
  // along that direction so the head sits past the stroke's round cap, and the head size is 2.3 x
  // the stroke width.
  const qreal tangent = -(startDeg + spanDeg) + (spanDeg > 0 ? -90 : 90);
  ArrowHead(p, tip + QPointF(qCos(qDegreesToRadians(tangent)), qSin(qDegreesToRadians(tangent))) * 1.6,
            tangent, width * 2.3, colour);
}

void DrawReset(QPainter& p) {
  QPainterPath page;
  page.moveTo(4, 2.5);
  page.lineTo(13, 2.5);
  page.lineTo(17, 6.5);
  page.lineTo(17, 20.5);
  page.lineTo(4, 20.5);
  page.closeSubpath();
  p.setPen(InkPen(1.3));
  p.setBrush(Qt::white);
  p.drawPath(page);
  // Dog-ear fold at the page's cut corner.
  p.drawPolyline(QPolygonF({{13, 2.5}, {13, 6.5}, {17, 6.5}}));
  p.setPen(Qt::NoPen);
  // The disc separates the arrow from the page lines behind it. The arrow then turns 290 degrees
  // clockwise around the same centre.
  p.setBrush(kBar);
  p.drawEllipse(QPointF(16.5, 16.5), 6.5, 6.5);
  DrawCircularArrow(p, QPointF(16.5, 16.5), 4.3, 1.8, kTeal, 120, -290);
}

void DrawRefresh(QPainter& p) {
  // Two 150-degree clockwise arcs with starts 180 degrees apart. This leaves two 30-degree gaps,
  // and the arrow heads sit in them.
  DrawCircularArrow(p, QPointF(12, 12), 7.2, 2.2, kTeal, 100, -150);
  DrawCircularArrow(p, QPointF(12, 12), 7.2, 2.2, kTeal, 280, -150);
}

void DrawRoundBadge(QPainter& p, const QColor& fill, const QString& text, qreal textSize) {
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
  QFont f(QStringLiteral("DejaVu Sans"));
  // int() drops any fraction, so each caller passes a whole pixel size.
  f.setPixelSize(int(textSize));
  f.setBold(true);
  TextPath(p, text, f, QPointF(12, 12), Qt::white);
}

// `wing` fills the folded half. `edge` strokes every line, and Send passes white for it.
void DrawPlane(QPainter& p, const QColor& wing, const QColor& edge) {
  QPainterPath plane;
  plane.moveTo(2.5, 11);
  plane.lineTo(21.5, 3.5);
  plane.lineTo(15.5, 20.5);
  plane.lineTo(11.2, 13.6);
  plane.closeSubpath();
  p.setPen(InkPen(1.3, edge));
  p.setBrush(Qt::white);
  p.drawPath(plane);
  QPainterPath fold;
  fold.moveTo(11.2, 13.6);
  fold.lineTo(21.5, 3.5);
  fold.lineTo(15.5, 20.5);
  fold.closeSubpath();
  p.setBrush(wing);
  p.drawPath(fold);
  p.drawLine(QPointF(11.2, 13.6), QPointF(11, 18.8));
  p.drawLine(QPointF(11, 18.8), QPointF(13.6, 16.9));
}

void DrawChatRecord(QPainter& p) {
  QPainterPath bubble;
  bubble.addRoundedRect(QRectF(2.5, 3.5, 19, 13.5), 3, 3);
  QPainterPath tail;
  tail.moveTo(6.5, 16);
  tail.lineTo(5.5, 21.5);
  tail.lineTo(11.5, 16);
  tail.closeSubpath();
  p.setPen(InkPen(1.3));
  p.setBrush(Qt::white);
  // Uniting the bubble with its tail and simplifying gives one outline, so no line is stroked
  // where the tail joins the bubble.
  p.drawPath(bubble.united(tail).simplified());
  p.setPen(InkPen(1.5, kTeal));
  p.drawLine(QPointF(6.5, 8), QPointF(17.5, 8));
  p.drawLine(QPointF(6.5, 12), QPointF(14, 12));
}

void DrawSpeaker(QPainter& p, bool muted) {
  QPainterPath body;
  body.moveTo(3, 9);
  body.lineTo(7, 9);
  body.lineTo(12, 4.5);
  body.lineTo(12, 19.5);
  body.lineTo(7, 15);
  body.lineTo(3, 15);
  body.closeSubpath();
  p.setPen(InkPen(1.2));
  p.setBrush(kInk);
  p.drawPath(body);
  if (muted) {
    p.setPen(InkPen(2.2, kRed));
    p.drawLine(QPointF(15, 8.5), QPointF(21.5, 15.5));
    p.drawLine(QPointF(21.5, 8.5), QPointF(15, 15.5));
  } else {
    p.setPen(InkPen(1.8, kBlue));
    p.setBrush(Qt::NoBrush);
    // Both sound waves are centred on three o'clock (from -50 to +50 degrees), so they open to the
    // right of the cone.
    p.drawArc(QRectF(8.5, 8.5, 7, 7), -50 * 16, 100 * 16);
    p.drawArc(QRectF(5.5, 5, 13.5, 14), -52 * 16, 104 * 16);
  }
}

void DrawMic(QPainter& p, bool off) {
  p.setPen(InkPen(1.3));
  p.setBrush(off ? QColor(200, 206, 220) : kTeal);
  p.drawRoundedRect(QRectF(8.5, 2.5, 7, 12), 3.5, 3.5);
  p.setBrush(Qt::NoBrush);
  p.setPen(InkPen(1.6));
  // Starting at 180 with a positive span of 180 sweeps through six o'clock, giving the U-shaped
  // holder under the capsule.
  p.drawArc(QRectF(5.5, 6, 13, 12), 180 * 16, 180 * 16);
  p.drawLine(QPointF(12, 18), QPointF(12, 21));
  p.drawLine(QPointF(8.5, 21.2), QPointF(15.5, 21.2));
  if (off) {
    p.setPen(InkPen(2.2, kRed));
    p.drawLine(QPointF(4, 3), QPointF(20, 21));
  }
}

void DrawAvatar(QPainter& p) {
  // The gradient centre is offset up-left of the disc centre, so the disc brightens toward that
  // corner.
  QRadialGradient g(QPointF(10, 8), 16);
  g.setColorAt(0, QColor(236, 243, 255));
  g.setColorAt(1, QColor(196, 214, 246));
  p.setPen(InkPen(1.2, QColor(120, 146, 206)));
  p.setBrush(g);
  p.drawEllipse(QPointF(12, 12), 11, 11);
  p.save();
  QPainterPath clip;
  // The 10.4 clip sits inside the 11-radius outline, so the head and the shoulders, whose ellipse
  // reaches below the disc, never cover the border stroke. restore() also clears the clip.
  clip.addEllipse(QPointF(12, 12), 10.4, 10.4);
  p.setClipPath(clip);
  p.setPen(Qt::NoPen);
  p.setBrush(kBlue);
  p.drawEllipse(QPointF(12, 9.6), 4.3, 4.5);
  p.drawEllipse(QPointF(12, 23.5), 8.6, 7.5);
  p.restore();
}

void DrawPicture(QPainter& p) {
  p.setPen(InkPen(1.2));
  p.setBrush(QColor(221, 236, 252));
  p.drawRoundedRect(QRectF(2.5, 4.5, 19, 15), 1.5, 1.5);
  p.setPen(Qt::NoPen);
  p.setBrush(kYellow);
  p.drawEllipse(QPointF(16.5, 8.8), 1.9, 1.9);
  QPainterPath hills;
  hills.moveTo(3.2, 18.8);
  hills.lineTo(9, 11);
  hills.lineTo(13, 15.5);
  hills.lineTo(15.2, 13.3);
  hills.lineTo(20.8, 18.8);
  hills.closeSubpath();
  p.setBrush(kGreen);
  p.drawPath(hills);
}

void DrawWindowGlyph(QPainter& p, Glyph g, const QColor& c) {
  p.setPen(InkPen(2.2, c));
  p.setBrush(Qt::NoBrush);
  switch (g) {
    case Glyph::Minimize: p.drawLine(QPointF(6, 16), QPointF(18, 16)); break;
    // The extra line at y 7 thickens the top edge to read as a title bar.
    case Glyph::Maximize:
      p.drawRect(QRectF(6, 6, 12, 12));
      p.drawLine(QPointF(6, 7), QPointF(18, 7));
      break;
    case Glyph::Restore:
      p.setPen(InkPen(1.8, c));
      // The back window is drawn only where the front window at (5, 9) does not cover it.
      p.drawPolyline(QPolygonF({{9, 7.5}, {9, 5}, {19, 5}, {19, 15}, {16.5, 15}}));
      p.drawRect(QRectF(5, 9, 10.5, 10.5));
      break;
    case Glyph::Close:
      p.drawLine(QPointF(6.5, 6.5), QPointF(17.5, 17.5));
      p.drawLine(QPointF(17.5, 6.5), QPointF(6.5, 17.5));
      break;
    // Any other glyph draws nothing here. The dispatcher routes only the four window buttons to
    // this function.
    default: break;
  }
}

void DrawChevron(QPainter& p, bool up, const QColor& c, qreal width) {
  p.setPen(InkPen(width, c));
  p.setBrush(Qt::NoBrush);
  if (up)
    p.drawPolyline(QPolygonF({{6, 15}, {12, 9}, {18, 15}}));
  else
    p.drawPolyline(QPolygonF({{6, 9}, {12, 15}, {18, 9}}));
}

void DrawOverflow(QPainter& p, const QColor& c) {
  p.setPen(InkPen(2.2, c));
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(QPolygonF({{5, 6}, {11, 12}, {5, 18}}));
  p.drawPolyline(QPolygonF({{12, 6}, {18, 12}, {12, 18}}));
}

void DrawGlyphOnGrid(QPainter& p, Glyph glyph, bool onDark) {
  // Only Overflow, the window buttons, the chevrons and DropArrow use this colour. The other
  // glyphs keep fixed colours whatever `onDark` is.
  const QColor mono = onDark ? QColor(Qt::white) : kInk;
  switch (glyph) {
    case Glyph::Select: DrawSelect(p); break;
    case Glyph::Pen: DrawPencil(p); break;
    case Glyph::Shape: DrawShape(p); break;
    case Glyph::Text: DrawText(p); break;
    case Glyph::Stamp: DrawStamp(p); break;
    case Glyph::Fill: DrawBucket(p); break;
    case Glyph::Eraser: DrawEraser(p); break;
    case Glyph::Hand: DrawHand(p); break;
    case Glyph::Spray: DrawSpray(p); break;
    case Glyph::Line: DrawLine(p); break;
    case Glyph::Open: DrawFolder(p); break;
    case Glyph::Save: DrawFloppy(p); break;
    case Glyph::Undo: DrawCurvedArrow(p, false); break;
    case Glyph::Redo: DrawCurvedArrow(p, true); break;
    case Glyph::Capture: DrawCapture(p); break;
    case Glyph::Reset: DrawReset(p); break;
    case Glyph::About: DrawRoundBadge(p, kBlue, QStringLiteral("i"), 15); break;
    case Glyph::Help: DrawRoundBadge(p, kTeal, QStringLiteral("?"), 14); break;
    case Glyph::SendFile: DrawPlane(p, QColor(196, 214, 246), kInk); break;
    case Glyph::Send: DrawPlane(p, QColor(190, 210, 250), Qt::white); break;
    case Glyph::ChatRecord: DrawChatRecord(p); break;
    case Glyph::Overflow: DrawOverflow(p, mono); break;
    case Glyph::Speaker: DrawSpeaker(p, false); break;
    case Glyph::SpeakerMuted: DrawSpeaker(p, true); break;
    case Glyph::Mic: DrawMic(p, false); break;
    case Glyph::MicOff: DrawMic(p, true); break;
    case Glyph::Refresh: DrawRefresh(p); break;
    case Glyph::Avatar: DrawAvatar(p); break;
    case Glyph::Picture: DrawPicture(p); break;
    case Glyph::Minimize:
    case Glyph::Maximize:
    case Glyph::Restore:
    case Glyph::Close: DrawWindowGlyph(p, glyph, mono); break;
    case Glyph::ChevronUp: DrawChevron(p, true, mono, 2.6); break;
    case Glyph::ChevronDown: DrawChevron(p, false, mono, 2.6); break;
    case Glyph::DropArrow: {
      QPainterPath tri;
      tri.moveTo(7, 9.5);
      tri.lineTo(17, 9.5);
      tri.lineTo(12, 15.5);
      tri.closeSubpath();
      p.setPen(InkPen(1.0, mono));
      p.setBrush(mono);
      p.drawPath(tri);
      break;
    }
    // The logo fills the full grid square. DrawLogo is asked for the whole 24 x 24 box.
    case Glyph::Logo: DrawLogo(p, QRectF(0, 0, 24, 24)); break;
  }
}

// Light, desaturated version of an ARGB image (the inactive look).
void Fade(QImage& img) {
  // The grey level g in [0, 1] blends each pixel between (150, 158, 180) and (228, 231, 240), and
  // the alpha is cut to 85%. Ink black (g = 0) becomes (150, 158, 180), white becomes (228, 231,
  // 240), and alpha 255 becomes 216. Fully transparent pixels are skipped so they stay
  // transparent.
  for (int y = 0; y < img.height(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = QColor::fromRgba(row[x]);  // un-premultiplied ARGB32
      if (c.alpha() == 0) continue;
      const qreal g = qGray(c.rgb()) / 255.0;
      const int r = int(150 + (228 - 150) * g), gg = int(158 + (231 - 158) * g), b = int(180 + (240 - 180) * g);
      row[x] = qRgba(r, gg, b, int(c.alpha() * 0.85));
    }
  }
}

}  // namespace

void DrawGlyph(QPainter& p, Glyph glyph, const QRectF& box, bool inactive, bool onDark) {
  // Render at the box's pixel size first so that the inactive tone can be
  // applied to the finished glyph.
  const int w = qMax(1, qRound(box.width())), h = qMax(1, qRound(box.height()));
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  {
    // The painter lives in its own scope, so it has ended before the pixel loops below read and
    // rewrite the image.
    QPainter gp(&img);
    Smooth(gp);
    // Width and height scale independently. A 26 x 23 box stretches the grid by 1.083 across and
    // 0.958 down.
    gp.scale(w / 24.0, h / 24.0);
    DrawGlyphOnGrid(gp, glyph, onDark);
  }
  if (inactive) {
    if (onDark) {
      for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        // On dark backgrounds the colours are kept and only the alpha drops to 2/5. For example,
        // 255 becomes 102, so the glyph dims toward the dark backdrop.
        for (int x = 0; x < w; ++x) row[x] = qRgba(qRed(row[x]), qGreen(row[x]), qBlue(row[x]), qAlpha(row[x]) * 2 / 5);
      }
    } else {
      Fade(img);
    }
  }
  // The image is placed at the box's top-left at its own pixel size, without stretching it to any
  // fractional remainder of the box.
  p.drawImage(box.topLeft(), img);
}

}  // namespace quorlux::art

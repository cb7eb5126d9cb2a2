/*
 * Paints six animal pictures on a kStampSize canvas and lists them by number. Each private
 * painter, Butterfly through RedPanda, draws in fixed coordinates on a 0 to 48 grid. They use
 * Outline for round-jointed edges and Eye for a shared eye shape. Later shapes cover earlier ones,
 * so the order of the drawing calls decides what sits in front. Stamps() gives the table of
 * numbers and names, DrawStampArgb picks the painter for a number on a transparent image, and
 * DrawStamp derives the stored form from it; the numbers in the table and the switch must stay in
 * step.
 */
#include "tools/artwork/stamps.h"

#include <QPainterPath>
#include <QtMath>

#include "tools/artwork/art_style.h"

namespace quorlux::art {
namespace {

// Round joins and caps keep curve corners and the ends of open strokes, such as antennae and
// smiles, from showing sharp points; the default width is 1.5 canvas pixels.
QPen Outline(const QColor& c, qreal w = 1.5) {
  QPen pen(c, w);
  pen.setJoinStyle(Qt::RoundJoin);
  pen.setCapStyle(Qt::RoundCap);
  return pen;
}

// Draws a dark disc of radius r with a white highlight of radius 0.38 r, up and to the left: for r
// = 2.4 the highlight sits at c + (-0.84, -0.96) with radius about 0.91. It leaves the pen off, so
// callers set a pen again before any outlined shape.
void Eye(QPainter& p, QPointF c, qreal r) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(35, 35, 45));
  p.drawEllipse(c, r, r);
  p.setBrush(Qt::white);
  p.drawEllipse(c + QPointF(-r * 0.35, -r * 0.4), r * 0.38, r * 0.38);
}

void Butterfly(QPainter& p) {
  const QColor edge(150, 80, 30);
  p.setPen(Outline(edge));
  // Upper wings.
  for (int side : {-1, 1}) {
    // Each pass moves the origin to the centre line x = 24 and mirrors with scale(side, 1), so one
    // set of wing coordinates draws the right wings (side 1) and the left (side -1); save and
    // restore keep the transform out of the next pass and the body.
    p.save();
    p.translate(24, 22);
    p.scale(side, 1);
    QPainterPath upper;
    upper.moveTo(1, 0);
    upper.cubicTo(8, -16, 22, -20, 21, -8);
    upper.cubicTo(20, 0, 10, 4, 1, 3);
    upper.closeSubpath();
    p.setBrush(kOrange);
    p.setPen(Outline(edge));
    p.drawPath(upper);
    QPainterPath lower;
    lower.moveTo(1, 4);
    lower.cubicTo(12, 3, 18, 10, 14, 16);
    lower.cubicTo(10, 21, 3, 15, 1, 8);
    lower.closeSubpath();
    p.setBrush(kPink);
    p.drawPath(lower);
    p.setPen(Qt::NoPen);
    p.setBrush(kYellow);
    p.drawEllipse(QPointF(14, -8), 3.2, 3.2);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(9, -12), 1.6, 1.6);
    p.setBrush(QColor(255, 230, 236));
    p.drawEllipse(QPointF(9, 10), 2.2, 2.2);
    p.restore();
  }
  // Body and antennae.
  p.setPen(Outline(QColor(50, 40, 60), 1.3));
  // The body comes after the wing loop so it covers the inner wing ends at x = 23 and 25.
  p.setBrush(QColor(70, 58, 86));
  p.drawRoundedRect(QRectF(22, 12, 4, 24), 2, 2);
  // The two antennae are open subpaths of one path and are only stroked; clearing the brush stops
  // anything filling between each curve and its chord.
  p.setBrush(Qt::NoBrush);
  QPainterPath ant;
  ant.moveTo(23, 13);
  ant.cubicTo(21, 8, 18, 6, 16, 5);
  ant.moveTo(25, 13);
  ant.cubicTo(27, 8, 30, 6, 32, 5);
  p.drawPath(ant);
  p.setBrush(QColor(70, 58, 86));
  p.drawEllipse(QPointF(16, 5), 1.4, 1.4);
  p.drawEllipse(QPointF(32, 5), 1.4, 1.4);
}

void Dolphin(QPainter& p) {
  const QColor body(74, 144, 214), edge(38, 92, 156), belly(214, 234, 250);
  // The outline runs from the beak over the back to the flukes and back along the belly, as one
  // closed path filled with the body colour.
  QPainterPath d;
  d.moveTo(5, 27);                     // beak tip
  d.cubicTo(8, 24, 11, 22, 14, 21);    // forehead start
  d.cubicTo(16, 14, 26, 10, 34, 14);   // back
  d.cubicTo(39, 17, 41, 23, 40, 29);   // back to tail stock
  d.lineTo(45, 33);                    // upper fluke
  d.cubicTo(44, 36, 41, 37, 38, 35);
  d.lineTo(37, 40);                    // lower fluke
  d.cubicTo(34, 39, 33, 36, 35, 32);
  d.cubicTo(31, 29, 25, 30, 19, 31);   // belly
  d.cubicTo(14, 31, 9, 30, 5, 28);
  d.closeSubpath();
  p.setPen(Outline(edge));
  p.setBrush(body);
  p.drawPath(d);
  // Belly.
  QPainterPath b;
  // A thin lens whose last curve returns to its start, filled without a pen on top of the body so
  // only its colour shows.
  b.moveTo(8, 28.6);
  b.cubicTo(14, 27, 22, 27.5, 30, 29.5);
  b.cubicTo(24, 30.8, 14, 31, 8, 28.6);
  p.setPen(Qt::NoPen);
  p.setBrush(belly);
  p.drawPath(b);
  // Dorsal fin and flipper.
  QPainterPath fin;
  // Fin and flipper are drawn after the body with the same brush, so they sit on top; their paths
  // stay open, so filling closes them with a straight edge the outline does not stroke.
  fin.moveTo(24, 12);
  fin.cubicTo(25, 7, 28, 5, 31, 5);
  fin.cubicTo(29, 8, 29, 11, 30, 13);
  p.setPen(Outline(edge));
  p.setBrush(body);
  p.drawPath(fin);
  QPainterPath flip;
  flip.moveTo(19, 29);
  flip.cubicTo(19, 33, 17, 36, 14, 37);
  flip.cubicTo(16, 34, 16, 32, 16, 29.5);
  p.drawPath(flip);
  Eye(p, QPointF(15.5, 22.5), 1.6);
  // Smile line and water splash.
  p.setPen(Outline(edge, 1.0));
  p.setBrush(Qt::NoBrush);
  // Arc angles are in sixteenths of a degree, counted counter-clockwise from three o'clock: start
  // 200° and span 60° take a short piece of the lower-left side of the 8 × 5 box at the mouth.
  p.drawArc(QRectF(6, 23.5, 8, 5), 200 * 16, 60 * 16);
  p.setPen(Outline(QColor(60, 170, 200), 1.8));
  QPainterPath wave;
  wave.moveTo(4, 44);
  wave.cubicTo(9, 40, 13, 40, 18, 44);
  wave.cubicTo(23, 48, 27, 40, 32, 43);
  p.drawPath(wave);
}

void Hippo(QPainter& p) {
  const QColor skin(151, 140, 190), edge(92, 80, 132), muzzle(190, 178, 222), pink(238, 160, 180);
  // Ears come first so the head ellipse drawn next hides their lower halves, inner pink included.
  p.setPen(Outline(edge));
  // Ears.
  p.setBrush(skin);
  p.drawEllipse(QPointF(12, 9), 4.2, 4.2);
  p.drawEllipse(QPointF(36, 9), 4.2, 4.2);
  p.setPen(Qt::NoPen);
  p.setBrush(pink);
  p.drawEllipse(QPointF(12, 9.4), 2.1, 2.1);
  p.drawEllipse(QPointF(36, 9.4), 2.1, 2.1);
  // Head.
  p.setPen(Outline(edge));
  p.setBrush(skin);
  p.drawEllipse(QRectF(9, 7, 30, 24));
  // Wide muzzle.
  p.setBrush(muzzle);
  // The muzzle is wider than the head (x 5 to 43 against 9 to 39) and drawn after it, so it
  // overlaps the head's lower part.
  p.drawRoundedRect(QRectF(5, 22, 38, 21), 11, 10);
  // Eyes and nostrils.
  Eye(p, QPointF(18, 17), 2.4);
  Eye(p, QPointF(30, 17), 2.4);
  p.setPen(Qt::NoPen);
  p.setBrush(edge);
  p.drawEllipse(QPointF(15, 28), 2.0, 1.5);
  p.drawEllipse(QPointF(33, 28), 2.0, 1.5);
  // Smile and cheeks.
  p.setPen(Outline(edge, 1.4));
  p.setBrush(Qt::NoBrush);
  // Start 200° with span 140° runs along the bottom of the box to 340°, forming the smile.
  p.drawArc(QRectF(14, 29, 20, 9), 200 * 16, 140 * 16);
  p.setPen(Qt::NoPen);
  // Alpha 150 lets the muzzle colour show through the blush.
  p.setBrush(QColor(240, 150, 170, 150));
  p.drawEllipse(QPointF(9.5, 33), 2.6, 1.8);
  p.drawEllipse(QPointF(38.5, 33), 2.6, 1.8);
  // Two little teeth.
  p.setPen(Outline(edge, 0.9));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(20, 36.5, 3, 3));
  p.drawRect(QRectF(25, 36.5, 3, 3));
}

void Elephant(QPainter& p) {
  const QColor skin(142, 164, 196), edge(78, 98, 132), ear(170, 188, 214), pink(238, 170, 186);
  p.setPen(Outline(edge));
  p.setBrush(skin);
  // Legs behind the body.
  p.drawRoundedRect(QRectF(20, 32, 6, 11), 2, 2);
  p.drawRoundedRect(QRectF(36, 32, 6, 11), 2, 2);
  // Body.
  p.drawEllipse(QRectF(15, 14, 30, 24));
  // Front legs.
  p.drawRoundedRect(QRectF(15, 31, 6.5, 12), 2, 2);
  p.drawRoundedRect(QRectF(31, 31, 6.5, 12), 2, 2);
  // Tail.
  p.setBrush(Qt::NoBrush);
  p.drawLine(QPointF(44.5, 24), QPointF(46.5, 30));
  // Head and trunk.
  p.setBrush(skin);
  // The trunk is drawn before the head ellipse, which hides both of the trunk's upper ends; the
  // open path is closed only by filling.
  QPainterPath trunk;
  trunk.moveTo(8, 22);
  trunk.cubicTo(4, 26, 3, 32, 5, 37);
  trunk.cubicTo(6, 40, 10, 40, 10, 37);
  trunk.cubicTo(8, 33, 10, 29, 14, 26);
  p.drawPath(trunk);
  p.drawEllipse(QRectF(5, 10, 18, 17));
  // Ear.
  p.setBrush(ear);
  QPainterPath e;
  e.moveTo(15, 12);
  e.cubicTo(22, 7, 29, 11, 28, 19);
  e.cubicTo(27, 26, 19, 27, 16, 22);
  e.closeSubpath();
  p.drawPath(e);
  p.setPen(Qt::NoPen);
  p.setBrush(pink);
  p.drawEllipse(QPointF(22, 18), 3.2, 4.2);
  Eye(p, QPointF(11.5, 17), 1.8);
  // Tusk.
  p.setPen(Outline(QColor(180, 170, 150), 1.0));
  p.setBrush(QColor(255, 250, 235));
  QPainterPath tusk;
  tusk.moveTo(11, 24);
  tusk.cubicTo(10, 27, 8, 28, 6.5, 28);
  tusk.cubicTo(8.5, 26.5, 9.5, 25, 9.6, 23.5);
  p.drawPath(tusk);
}

void Turtle(QPainter& p) {
  const QColor shell(84, 170, 96), shellEdge(40, 110, 58), skin(168, 208, 112), skinEdge(96, 140, 56);
  p.setPen(Outline(skinEdge));
  p.setBrush(skin);
  // Legs, tail, head.
  p.drawRoundedRect(QRectF(11, 30, 7, 10), 3, 3);
  p.drawRoundedRect(QRectF(30, 30, 7, 10), 3, 3);
  QPainterPath tail;
  tail.moveTo(41, 29);
  tail.lineTo(46, 32);
  tail.lineTo(40, 33);
  tail.closeSubpath();
  p.drawPath(tail);
  p.drawEllipse(QRectF(1.5, 19, 12, 11));
  // Shell dome.
  QPainterPath dome;
  // A single cubic from (7, 33) to (43, 33) with control points high above; closing adds the
  // straight base line.
  dome.moveTo(7, 33);
  dome.cubicTo(7, 14, 41, 12, 43, 33);
  dome.closeSubpath();
  p.setPen(Outline(shellEdge));
  p.setBrush(shell);
  p.drawPath(dome);
  // Rim and pattern.
  p.setBrush(QColor(226, 196, 110));
  p.drawRoundedRect(QRectF(6, 31, 38, 4), 2, 2);
  p.setPen(Outline(shellEdge, 1.1));
  p.setBrush(QColor(118, 196, 120));
  // Vertices sit at 0°, 60° … 300° around c with y offsets scaled by 0.8, flattening each cell:
  // for c = (25, 22.5), r = 5.2 the first two are (30.2, 22.5) and about (27.6, 26.1). The current
  // pen and brush apply.
  auto hex = [&](QPointF c, qreal r) {
    QPolygonF poly;
    for (int i = 0; i < 6; ++i) {
      const qreal a = qDegreesToRadians(60.0 * i);
      poly << QPointF(c.x() + r * qCos(a), c.y() + r * qSin(a) * 0.8);
    }
    p.drawPolygon(poly);
  };
  hex(QPointF(25, 22.5), 5.2);
  hex(QPointF(15, 27), 3.8);
  hex(QPointF(35, 27), 3.8);
  Eye(p, QPointF(6, 23.5), 1.5);
  p.setPen(Outline(skinEdge, 1.0));
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(2.5, 24, 5, 3), 200 * 16, 120 * 16);
}

void RedPanda(QPainter& p) {
  const QColor fur(206, 96, 44), edge(132, 54, 22), dark(92, 44, 30), white(255, 248, 240);
  p.setPen(Outline(edge));
  // Ears.
  for (int side : {-1, 1}) {
    p.save();
    p.translate(24, 0);
    p.scale(side, 1);
    QPainterPath ear;
    ear.moveTo(8, 14);
    ear.cubicTo(9, 6, 14, 3, 18, 4);
    ear.cubicTo(19, 9, 18, 13, 15, 16);
    ear.closeSubpath();
    p.setPen(Outline(edge));
    p.setBrush(fur);
    p.drawPath(ear);
    QPainterPath inner;
    inner.moveTo(10.5, 13.5);
    inner.cubicTo(11, 9, 14, 6.5, 16.5, 6.5);
    inner.cubicTo(17, 10, 16, 12, 14, 14.5);
    inner.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(white);
    p.drawPath(inner);
    p.restore();
  }
  // Head.
  p.setPen(Outline(edge));
  p.setBrush(fur);
  p.drawEllipse(QRectF(5, 9, 38, 31));
  // White cheeks and brows.
  p.setPen(Qt::NoPen);
  p.setBrush(white);
  // The two cheek ovals and the chin oval overlap into one white muzzle; tear marks, then eyes,
  // are painted over it.
  p.drawEllipse(QRectF(8, 25, 14, 11));
  p.drawEllipse(QRectF(26, 25, 14, 11));
  p.drawEllipse(QRectF(15, 29, 18, 10));
  p.drawEllipse(QPointF(17, 17.5), 3.2, 2.2);
  p.drawEllipse(QPointF(31, 17.5), 3.2, 2.2);
  // Tear marks.
  p.setBrush(QColor(170, 70, 30));
  p.drawEllipse(QRectF(14, 22, 5, 9));
  p.drawEllipse(QRectF(29, 22, 5, 9));
  Eye(p, QPointF(17, 23.5), 2.3);
  Eye(p, QPointF(31, 23.5), 2.3);
  // Nose and mouth.
  p.setBrush(dark);
  p.drawEllipse(QRectF(21, 29, 6, 4));
  p.setPen(Outline(dark, 1.2));
  p.setBrush(Qt::NoBrush);
  p.drawLine(QPointF(24, 33), QPointF(24, 35));
  // The two lower half-arcs (start 180°, span 180°) meet at (24, 34.5), at the foot of the short
  // line from the nose.
  p.drawArc(QRectF(19.5, 32.5, 4.5, 4), 180 * 16, 180 * 16);
  p.drawArc(QRectF(24, 32.5, 4.5, 4), 180 * 16, 180 * 16);
}

}  // namespace

const std::vector<StampInfo>& Stamps() {
  // Built once, on the first call, and returned by reference afterwards; number is the value
  // DrawStampArgb switches on.
  static const std::vector<StampInfo> stamps = {
      {0, QStringLiteral("蝴蝶"), QStringLiteral("butterfly")},
      {1, QStringLiteral("海豚"), QStringLiteral("dolphin")},
      {2, QStringLiteral("河马"), QStringLiteral("hippo")},
      {3, QStringLiteral("大象"), QStringLiteral("elephant")},
      {4, QStringLiteral("乌龟"), QStringLiteral("turtle")},
      {5, QStringLiteral("小熊猫"), QStringLiteral("red panda")},
  };
  return stamps;
}

QImage DrawStampArgb(int number) {
  // Every pixel starts transparent, so a number with no case, anything outside 0 to 5, yields an
  // empty image.
  QImage img(kStampSize, kStampSize, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  Smooth(p);
  switch (number) {
    case 0: Butterfly(p); break;
    case 1: Dolphin(p); break;
    case 2: Hippo(p); break;
    case 3: Elephant(p); break;
    case 4: Turtle(p); break;
    case 5: RedPanda(p); break;
    default: break;
  }
  return img;
}

QImage DrawStamp(int number) {
  // Shares DrawStampArgb's painting, so a change to an animal appears in both forms.
  return Opaque24(KeyOut(DrawStampArgb(number), kStampKey, Qt::white));
}

}  // namespace quorlux::art

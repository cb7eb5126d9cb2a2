/*
 * Implements the shared painting helpers: a font factory, a switch that turns on smoothing, button
 * faces drawn by state and kind, the text colour for each face, centred text, and two image
 * conversions. DrawFace and DrawCentredText save and restore the painter, so the caller's pen,
 * brush and font survive them. KeyOut turns an alpha image into an opaque one for colour-keyed
 * targets: pixels under the threshold become the key colour, and the rest are blended over a matte
 * and nudged off the key, so only those low-alpha pixels carry it.
 */
#include "tools/artwork/art_style.h"

#include <QPainterPath>

namespace quorlux::art {

QFont UiFont(int pixelSize, bool bold) {
  // The family is requested by name; if it is absent, Qt substitutes another font.
  QFont font(QStringLiteral("WenQuanYi Zen Hei"));
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  font.setHintingPreference(QFont::PreferFullHinting);
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

void Smooth(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

void DrawFace(QPainter& p, const QRectF& cell, CellState state, FaceKind kind, qreal radius) {
  p.save();
  Smooth(p);
  // Insetting by half a pixel keeps a one-pixel pen centred on the edge inside the cell.
  const QRectF r = cell.adjusted(0.5, 0.5, -0.5, -0.5);
  switch (kind) {
    // Flat faces draw nothing in the Normal and Inactive states.
    case FaceKind::Flat:
      if (state == CellState::Hover) {
        p.setPen(kHoverBorder);
        p.setBrush(kHoverFace);
        p.drawRoundedRect(r, radius, radius);
      } else if (state == CellState::Pressed) {
        p.setPen(kPressedBorder);
        p.setBrush(kPressedFace);
        p.drawRoundedRect(r, radius, radius);
      }
      break;
    case FaceKind::Outlined: {
      // These defaults are the Normal look; each other state replaces both colours.
      QColor face = kHoverFace, border = kWellBorder;
      if (state == CellState::Hover) { face = QColor(233, 240, 253); border = kPressedBorder; }
      if (state == CellState::Pressed) { face = kPressedFace; border = kPressedBorder; }
      if (state == CellState::Inactive) { face = QColor(246, 247, 250); border = kBarLine; }
      p.setPen(border);
      p.setBrush(face);
      p.drawRoundedRect(r, radius, radius);
      if (state != CellState::Pressed) {  // a soft lower shadow line
        p.setPen(QColor(0, 0, 0, 18));
        // The line runs between the corner radii so it does not cross the rounded corners.
        p.drawLine(QPointF(r.left() + radius, r.bottom() + 0.0), QPointF(r.right() - radius, r.bottom()));
      }
      break;
    }
    case FaceKind::Primary: {
      // A vertical gradient, lighter at the top, with a dark border in every state except
      // Inactive.
      QColor top(84, 130, 218), bottom(58, 101, 189);
      if (state == CellState::Hover) { top = QColor(104, 150, 232); bottom = QColor(72, 118, 206); }
      if (state == CellState::Pressed) { top = QColor(46, 83, 160); bottom = QColor(56, 96, 178); }
      if (state == CellState::Inactive) { top = QColor(196, 204, 222); bottom = QColor(182, 190, 210); }
      QLinearGradient g(r.topLeft(), r.bottomLeft());
      g.setColorAt(0, top);
      g.setColorAt(1, bottom);
      p.setPen(state == CellState::Inactive ? QColor(170, 178, 200) : QColor(40, 72, 146));
      p.setBrush(g);
      p.drawRoundedRect(r, radius, radius);
      break;
    }
    case FaceKind::OnTitle:
      // A translucent light overlay on hover and a translucent dark one when pressed; nothing
      // otherwise.
      if (state == CellState::Hover) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 60));
        p.drawRoundedRect(r, radius, radius);
      } else if (state == CellState::Pressed) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(16, 32, 80, 90));
        p.drawRoundedRect(r, radius, radius);
      }
      break;
  }
  p.restore();
}

QColor FaceText(CellState state, FaceKind kind) {
  // Primary and OnTitle faces take white text, dimmed when inactive; Flat and Outlined faces take
  // ink.
  if (kind == FaceKind::Primary) return state == CellState::Inactive ? QColor(240, 242, 248) : Qt::white;
  if (kind == FaceKind::OnTitle) return state == CellState::Inactive ? QColor(255, 255, 255, 110) : Qt::white;
  if (state == CellState::Inactive) return kInkInactive;
  return kInk;
}

void DrawCentredText(QPainter& p, const QRectF& box, const QString& text, const QFont& font,
                     const QColor& colour) {
  p.save();
  Smooth(p);
  p.setFont(font);
  p.setPen(colour);
  p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
  p.restore();
}

QImage KeyOut(const QImage& argb, const QColor& key, const QColor& matte, int threshold) {
  // ARGB32 is not premultiplied, so qRed, qGreen and qBlue read the straight colour.
  const QImage src = argb.convertToFormat(QImage::Format_ARGB32);
  QImage out(src.size(), QImage::Format_RGB32);
  for (int y = 0; y < src.height(); ++y) {
    const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
    QRgb* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < src.width(); ++x) {
      const int a = qAlpha(in[x]);
      // With the default threshold of 110, a pixel of alpha 100 becomes the key while one of alpha
      // 200 is blended.
      if (a < threshold) {
        dst[x] = key.rgb();
        continue;
      }
      // Un-premultiplied colour blended over the matte.
      auto mix = [a](int c, int m) { return (c * a + m * (255 - a) + 127) / 255; };
      QRgb c = qRgb(mix(qRed(in[x]), matte.red()), mix(qGreen(in[x]), matte.green()),
                    mix(qBlue(in[x]), matte.blue()));
      // Flipping the lowest blue bit keeps the colour within one step while making sure it differs
      // from the key: a blend that lands on magenta 255, 0, 255 becomes 255, 0, 254.
      if (c == key.rgb()) c = qRgb(qRed(c), qGreen(c), qBlue(c) ^ 1);  // never the key by accident
      dst[x] = c;
    }
  }
  return out;
}

// RGB888 keeps no alpha, so transparency is dropped.
QImage Opaque24(const QImage& image) { return image.convertToFormat(QImage::Format_RGB888); }

}  // namespace quorlux::art

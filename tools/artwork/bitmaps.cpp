/*
 * Draws the pictures that sit beside the atlas: the splash, the volume slider's channel and thumb,
 * the tree's state images, the roster icons, the cursors and the application icon. It also packs
 * one cursor image into the bytes of a Windows .cur file. Pictures start as transparent ARGB
 * canvases from Transparent and are painted with their own QPainter. Pictures shipped as opaque
 * bitmaps finish through Opaque24, and those that need a see-through colour go through KeyOut with
 * their key colour first. Cursors stay ARGB, most get a white rim from WithHalo, and main writes
 * the .cur ones through EncodeCur.
 */
#include "tools/artwork/bitmaps.h"

#include <QPainterPath>
#include <QtEndian>

#include "tools/artwork/app_icon.h"
#include "tools/artwork/art_style.h"
#include "tools/artwork/pictograms.h"
#include "tools/artwork/stamps.h"

namespace quorlux::art {
namespace {

// Round caps and joins soften the ends of short strokes such as the splash curve and the tick in
// the state images.
QPen RoundPen(const QColor& c, qreal w) {
  QPen pen(c, w);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

// Adds a soft white rim around the drawing so a cursor stays visible on any
// colour of the board.
QImage WithHalo(const QImage& src) {
  QImage out(src.size(), QImage::Format_ARGB32);
  out.fill(Qt::transparent);
  const int w = src.width(), h = src.height();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Each halo pixel takes the strongest alpha among its 3 x 3 neighbours that lie inside the
      // image, scaled by nine tenths. For example, one fully opaque neighbour (255) gives a white
      // of alpha 229, so the rim reaches exactly one pixel beyond the drawing.
      int best = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int xx = x + dx, yy = y + dy;
          if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
          best = qMax(best, qAlpha(src.pixel(xx, yy)));
        }
      out.setPixel(x, y, qRgba(255, 255, 255, best * 9 / 10));
    }
  }
  // The drawing is painted over its own halo, so the white shows only in the one-pixel ring and
  // through the drawing's semi-transparent parts.
  QPainter p(&out);
  p.drawImage(0, 0, src);
  return out;
}

// Every drawing starts from alpha 0, so pixels that nothing paints stay fully transparent until a
// later step keys or flattens them.
QImage Transparent(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  return img;
}

}  // namespace

QImage DrawSplash() {
  QImage img = Transparent(kSplashWidth, kSplashHeight);
  // The white fill replaces the transparent start, because the splash is shown as an opaque
  // picture on the white canvas.
  img.fill(Qt::white);
  QPainter p(&img);
  Smooth(p);
  // Soft decorative strokes in the corners, as if drawn on the board.
  QPainterPath wave;
  wave.moveTo(22, 262);
  wave.cubicTo(52, 236, 80, 276, 118, 250);
  p.setPen(RoundPen(QColor(243, 156, 51, 110), 6));
  p.setBrush(Qt::NoBrush);
  p.drawPath(wave);
  p.setPen(RoundPen(QColor(27, 163, 156, 90), 5));
  p.drawEllipse(QPointF(456, 42), 20, 20);
  p.setPen(RoundPen(QColor(61, 107, 196, 70), 4));
  p.drawRoundedRect(QRectF(420, 226, 52, 34), 5, 5);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(245, 194, 66, 140));
  for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(34 + i * 16, 30), 4, 4);
  // Mark and name.
  DrawLogo(p, QRectF(60, 76, 104, 104));
  QFont title = UiFont(46, true);
  p.setFont(title);
  p.setPen(kInk);
  p.drawText(QRectF(186, 74, 300, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quorlux"));
  p.setFont(UiFont(20));
  p.setPen(kBlue);
  p.drawText(QRectF(190, 132, 300, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("局域网协同画板"));
  p.setFont(UiFont(13));
  p.setPen(kInkSoft);
  p.drawText(QRectF(190, 162, 300, 22), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("画图 · 聊天 · 语音 · 传文件"));
  // Hint line.
  p.setPen(QColor(214, 222, 240));
  p.drawLine(QPointF(60, 214.5), QPointF(440, 214.5));
  p.setFont(UiFont(13));
  p.setPen(kInkSoft);
  p.drawText(QRectF(0, 222, kSplashWidth, 30), Qt::AlignCenter,
             QStringLiteral("选择左侧的工具，在白板上开始画吧"));
  // The painter must be ended before Opaque24 reads the image.
  p.end();
  return Opaque24(img);
}

QImage DrawSliderChannel() {
  QImage img = Transparent(kChannelWidth, kChannelHeight);
  img.fill(kBar);
  QPainter p(&img);
  Smooth(p);
  // The track runs between the thumb centres at either end, widened by 2 px each side. With a 12
  // px thumb on a 100 px channel it starts at x = 4 and is 92 wide, ending at 96.
  const QRectF track(kThumbWidth / 2.0 - 2, 7.5, kChannelWidth - kThumbWidth + 4, 5);
  QLinearGradient g(track.topLeft(), track.bottomLeft());
  g.setColorAt(0, QColor(196, 206, 230));
  g.setColorAt(1, QColor(222, 229, 244));
  p.setPen(QPen(QColor(150, 166, 204), 1));
  p.setBrush(g);
  p.drawRoundedRect(track, 2.5, 2.5);
  // Quiet ticks at 0, 25, 50, 75 and 100 %.
  p.setPen(QPen(QColor(176, 190, 222), 1));
  for (int i = 0; i <= 4; ++i) {
    // Ticks fall at thumb-centre positions: 6 + i * 88 / 4 gives x = 6, 28, 50, 72 and 94.
    const qreal x = kThumbWidth / 2.0 + i * (kChannelWidth - kThumbWidth) / 4.0;
    p.drawLine(QPointF(x, 15.5), QPointF(x, 17.5));
  }
  p.end();
  return Opaque24(img);
}

QImage DrawSliderThumb() {
  QImage img = Transparent(kThumbWidth, kThumbHeight);
  {
    QPainter p(&img);
    Smooth(p);
    QLinearGradient g(QPointF(0, 4), QPointF(0, 16));
    g.setColorAt(0, Qt::white);
    g.setColorAt(1, QColor(214, 224, 246));
    p.setPen(QPen(kPressedBorder, 1.2));
    p.setBrush(g);
    p.drawEllipse(QPointF(6, 10), 5.2, 5.2);
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawEllipse(QPointF(6, 10), 1.8, 1.8);
  }
  // The state images, roster icons and thumb pass KeyOut the key colour and the colour behind them
  // before flattening. For the thumb, the colour behind it is the bar colour kBar.
  return Opaque24(KeyOut(img, kThumbKey, kBar));
}

QImage DrawStateImages() {
  // Cell 0 is never painted, so a tree row with state 0 shows only the key colour there.
  QImage img = Transparent(kStateImageSize * kStateImageCount, kStateImageSize);
  {
    QPainter p(&img);
    Smooth(p);
    const qreal s = kStateImageSize;
    // 1 not ticked, 2 ticked.
    for (int i = 1; i <= 2; ++i) {
      // Cells are s = 11 px wide, so cell 1's box spans x 11.5 to 21.5. The half-pixel offset puts
      // the 1 px border on whole pixels.
      const QRectF box(i * s + 0.5, 0.5, s - 1, s - 1);
      p.setPen(QPen(i == 2 ? QColor(40, 80, 160) : kWellBorder.darker(115), 1));
      p.setBrush(i == 2 ? kBlue : Qt::white);
      p.drawRoundedRect(box, 2, 2);
      if (i == 2) {
        p.setPen(RoundPen(Qt::white, 1.6));
        p.drawPolyline(QPolygonF({{i * s + 2.6, 5.6}, {i * s + 4.6, 7.6}, {i * s + 8.4, 3.4}}));
      }
    }
    // 3 collapsed, 4 expanded.
    p.setPen(Qt::NoPen);
    p.setBrush(kInkSoft);
    // Cell 3 draws a right-pointing triangle and cell 4 a downward one, both in the soft ink
    // colour.
    p.drawPolygon(QPolygonF({{3 * s + 3.5, 2}, {3 * s + 8.5, 5.5}, {3 * s + 3.5, 9}}));
    p.drawPolygon(QPolygonF({{4 * s + 2, 3.5}, {4 * s + 9, 3.5}, {4 * s + 5.5, 8.5}}));
  }
  return Opaque24(KeyOut(img, kStateImageKey, Qt::white));
}

std::vector<RosterIcon> DrawRosterIcons() {
  std::vector<RosterIcon> icons;
  // Roster icons are keyed against white and flattened to 24 bits.
  auto keyed = [](const QImage& argb) { return Opaque24(KeyOut(argb, kRosterIconKey, Qt::white)); };
  auto person = [](QPainter& p, QPointF c, qreal scale, const QColor& colour) {
    p.setPen(QPen(Qt::white, 1.0));
    p.setBrush(colour);
    p.drawEllipse(c + QPointF(0, -3.2 * scale), 2.9 * scale, 2.9 * scale);
    QPainterPath body;
    body.addRoundedRect(QRectF(c.x() - 5 * scale, c.y() + 0.6 * scale, 10 * scale, 7 * scale), 4 * scale, 4 * scale);
    p.drawPath(body);
  };
  // The push order fixes the indices 0 to 3 named in each use string. The mockup's tree rows pick
  // icons by these indices, so reordering changes which picture they show.
  for (int variant = 0; variant < 2; ++variant) {
    QImage img = Transparent(kRosterIconSize, kRosterIconSize);
    QPainter p(&img);
    Smooth(p);
    p.setPen(Qt::NoPen);
    p.setBrush(variant == 0 ? QColor(226, 236, 252) : QColor(232, 234, 238));
    p.drawEllipse(QRectF(0.5, 0.5, 17, 17));
    p.save();
    QPainterPath clip;
    // The clip keeps the figure's shoulders inside the disc, so the body is cut off at the
    // circle's edge.
    clip.addEllipse(QRectF(0.5, 0.5, 17, 17));
    p.setClipPath(clip);
    person(p, QPointF(9, 9.5), 1.15, variant == 0 ? kBlue : QColor(150, 156, 170));
    p.restore();
    p.end();
    icons.push_back({variant == 0 ? "head.bmp" : "head2.bmp",
                     variant == 0 ? "user (image 0)" : "user without a peer port (image 1)", keyed(img)});
  }
  {
    QImage img = Transparent(kRosterIconSize, kRosterIconSize);
    QPainter p(&img);
    Smooth(p);
    // The lobby: a hall with a roof and columns.
    p.setPen(QPen(QColor(16, 118, 112), 1.0));
    p.setBrush(kTeal);
    p.drawPolygon(QPolygonF({{9, 1.5}, {17, 6.5}, {1, 6.5}}));
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(16, 118, 112), 1.0));
    // Four columns at x = 2.5, 6.4, 10.3 and 14.2, each 2 wide, stand between the roof and the
    // base.
    for (int i = 0; i < 4; ++i) p.drawRect(QRectF(2.5 + i * 3.9, 7.5, 2, 7));
    p.setBrush(kTeal);
    p.drawRect(QRectF(1.5, 14.5, 15, 2.5));
    p.end();
    icons.push_back({"lobby.bmp", "lobby node (image 2)", keyed(img)});
  }
  {
    QImage img = Transparent(kRosterIconSize, kRosterIconSize);
    QPainter p(&img);
    Smooth(p);
    person(p, QPointF(5.6, 8.5), 0.85, kTeal);
    person(p, QPointF(12.4, 8.5), 0.85, kTeal);
    person(p, QPointF(9, 10.5), 1.0, kOrange);
    p.end();
    icons.push_back({"team.bmp", "group node (image 3)", keyed(img)});
  }
  return icons;
}

std::vector<CursorImage> DrawCursors() {
  std::vector<CursorImage> cursors;
  // This builds a 32 x 32 cursor from one pictogram placed in the given box, with the white halo
  // added.
  auto glyphCursor = [](Glyph g, QRectF box) {
    QImage img = Transparent(32, 32);
    QPainter p(&img);
    DrawGlyph(p, g, box);
    p.end();
    return WithHalo(img);
  };
  {
    QImage img = Transparent(32, 32);
    QPainter p(&img);
    // A thin crosshair with an open centre; crisp, no antialiasing.
    for (const QRect& r : {QRect(15, 2, 1, 10), QRect(15, 19, 1, 11), QRect(2, 15, 10, 1), QRect(19, 15, 11, 1)})
      p.fillRect(r, kInk);
    p.fillRect(QRect(15, 15, 1, 1), kInk);
    p.end();
    cursors.push_back({"cursor_line.png", "line, arrow, shape and fill", 15, 15, WithHalo(img)});
  }
  {
    // Pencil tip lands on the hot spot.
    QImage img = glyphCursor(Glyph::Pen, QRectF(-3, 4, 32, 32));
    // Hot spot 2,30 is the lower-left corner where the shifted pen glyph's tip lands.
    cursors.push_back({"cursor_pen.png", "freehand and patterned pens", 2, 30, img});
  }
  {
    QImage img = Transparent(32, 32);
    QPainter p(&img);
    Smooth(p);
    p.setPen(QPen(kInk, 1, Qt::DotLine));
    p.setBrush(QColor(255, 255, 255, 60));
    // The dotted circle shows the spray area; its centre pixel 10,10 is both the drawn dot and the
    // hot spot.
    p.drawEllipse(QPointF(10.5, 10.5), 8, 8);
    p.fillRect(QRect(10, 10, 1, 1), kInk);
    DrawGlyph(p, Glyph::Spray, QRectF(14, 14, 18, 18));
    p.end();
    cursors.push_back({"cursor_spray.png", "spray gun", 10, 10, WithHalo(img)});
  }
  {
    QImage img = Transparent(32, 32);
    QPainter p(&img);
    // Two bars form a corner bracket at 1,1, marking where the stamp's top-left corner will go;
    // the glyph sits below and to the right of it.
    p.fillRect(QRect(1, 1, 7, 2), kInk);
    p.fillRect(QRect(1, 1, 2, 7), kInk);
    DrawGlyph(p, Glyph::Stamp, QRectF(7, 7, 24, 24));
    p.end();
    cursors.push_back({"cursor_stamp.png", "stamp (top-left corner of the picture)", 1, 1, WithHalo(img)});
  }
  cursors.push_back({"cursor_hand.png", "hand (panning)", 15, 15, glyphCursor(Glyph::Hand, QRectF(3, 3, 26, 26))});
  // Erasers: the square the eraser sweeps, hot spot at its top-left corner.
  const struct { const char* file; int size; int canvas; } erasers[] = {
      {"cursor_e1.png", 8, 32}, {"cursor_e2.png", 32, 32}, {"cursor_e3.cur", 64, 64}, {"cursor_e4.cur", 128, 128}};
  // Each eraser square starts at the canvas origin, matching hot spot 0,0. The 8 px eraser still
  // gets a 32 px canvas.
  for (const auto& e : erasers) {
    QImage img = Transparent(e.canvas, e.canvas);
    QPainter p(&img);
    const QRect sq(0, 0, e.size, e.size);
    p.fillRect(sq.adjusted(1, 1, -1, -1), QColor(255, 255, 255, 110));
    p.setPen(QColor(44, 62, 102, 230));
    p.setBrush(Qt::NoBrush);
    p.drawRect(sq.adjusted(0, 0, -1, -1));
    // Only squares larger than 8 px get the inner white outline.
    if (e.size > 8) {
      p.setPen(QColor(255, 255, 255, 230));
      p.drawRect(sq.adjusted(1, 1, -2, -2));
    }
    p.end();
    // Eraser cursors skip WithHalo; their own outline keeps them visible.
    cursors.push_back({e.file, QStringLiteral("eraser %1 x %1").arg(e.size), 0, 0, img});
  }
  return cursors;
}

QByteArray EncodeCur(const QImage& argb, int hotX, int hotY) {
  const QImage img = argb.convertToFormat(QImage::Format_ARGB32);
  const int w = img.width(), h = img.height();
  // Mask rows are padded to whole 32-bit words. For w = 32 that is 4 bytes a row, and for w = 128
  // it is 16. A 32 x 32 cursor then has 4096 colour bytes and 128 mask bytes, so 4264 bytes with
  // the 40-byte header.
  const int maskStride = ((w + 31) / 32) * 4;
  const quint32 xorBytes = quint32(w * h * 4), andBytes = quint32(maskStride * h);
  const quint32 dibBytes = 40 + xorBytes + andBytes;
  QByteArray out;
  auto u8 = [&](int v) { out.append(char(v & 0xff)); };
  auto u16 = [&](int v) { u8(v); u8(v >> 8); };
  auto u32 = [&](quint32 v) { u16(int(v & 0xffff)); u16(int(v >> 16)); };
  // Directory: reserved, type 2 (cursor), one entry.
  u16(0); u16(2); u16(1);
  // The width and height bytes can hold only 0 to 255, so 256 and above are written as 0.
  u8(w >= 256 ? 0 : w); u8(h >= 256 ? 0 : h); u8(0); u8(0);
  u16(hotX); u16(hotY);
  // Image data starts at byte 22: the 6-byte directory header plus its single 16-byte entry.
  u32(dibBytes); u32(6 + 16);
  // BITMAPINFOHEADER; the height counts the colour and mask halves.
  u32(40); u32(quint32(w)); u32(quint32(2 * h)); u16(1); u16(32); u32(0); u32(xorBytes + andBytes);
  u32(0); u32(0); u32(0); u32(0);
  // Rows go bottom-up, and each pixel is written as blue, green, red, alpha.
  for (int y = h - 1; y >= 0; --y)
    for (int x = 0; x < w; ++x) {
      const QRgb c = img.pixel(x, y);
      u8(qBlue(c)); u8(qGreen(c)); u8(qRed(c)); u8(qAlpha(c));
    }
  for (int y = h - 1; y >= 0; --y) {
    QByteArray row(maskStride, 0);
    for (int x = 0; x < w; ++x)
      if (qAlpha(img.pixel(x, y)) == 0) row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
    out.append(row);
  }
  return out;
}

QImage DrawAppIcon(int size) {
  QImage img = Transparent(size, size);
  QPainter p(&img);
  // The logo fills the whole square, whatever its size.
  DrawLogo(p, QRectF(0, 0, size, size));
  return img;
}

}  // namespace quorlux::art

/*
 * Generates an About-box skin: the INI text plus border, close button, background and OK button
 * bitmaps, and a composed preview image. The Left, Right, Top and Bottom bitmaps each hold the
 * active and the inactive look side by side or stacked. Every title-coloured pixel comes from
 * TitleRow, so the title bar, the side heads and the close button background line up. Pixels in
 * kMagentaKey mark areas outside the rounded corner. The INI metrics are filled from the same
 * constants that size the bitmaps. BuildAboutMockup tiles the same pieces into a frame (head,
 * repeated middle, tail) and paints those key pixels grey.
 */
#include "tools/artwork/skin.h"

#include <QPainterPath>

#include "tools/artwork/art_style.h"
#include "tools/artwork/pictograms.h"

namespace quorlux::art {
namespace {

// Frame metrics: title height, border width, and the parts of the side
// borders that belong to the title (head) and to the bottom corners (tail).
constexpr int kTitle = 28, kBorder = 4, kSideMiddle = 16, kCornerRadius = 7;
// The close button is 18 pixels square at y 5. The mockup places it kCloseX = 24 pixels in from
// the right edge.
constexpr int kCloseSize = 18, kCloseX = 24, kCloseY = 5;
// Size of one OK-button cell. EnterBitmap lays four cells in a row.
constexpr int kEnterW = 75, kEnterH = 25;

// The four frame colours for one window state: title gradient ends, outer outline and border body.
struct Look {
  QColor titleTop, titleBottom, outline, border;
};
const Look kActive{{236, 168, 70}, {198, 114, 30}, {146, 82, 18}, {230, 178, 100}};
const Look kInactive{{222, 204, 172}, {196, 176, 142}, {160, 140, 110}, {214, 200, 176}};
const QColor kCream{255, 250, 240};

// Row 0 is the outline and row 1 is a highlight 12% lighter than the top colour. Rows from 2 on
// blend from top to bottom with t = (row - 1) / 26. Row 14 gets t = 0.5, and row 27, the last
// title row, gets t = 1, exactly titleBottom. Callers stay below kTitle; CloseBitmap reaches at
// most row 5 + 17 = 22.
QColor TitleRow(const Look& look, int row) {
  if (row == 0) return look.outline;
  if (row == 1) return look.titleTop.lighter(112);
  const qreal t = qreal(row - 1) / (kTitle - 2);
  return QColor::fromRgbF(look.titleTop.redF() + (look.titleBottom.redF() - look.titleTop.redF()) * t,
                          look.titleTop.greenF() + (look.titleBottom.greenF() - look.titleTop.greenF()) * t,
                          look.titleTop.blueF() + (look.titleBottom.blueF() - look.titleTop.blueF()) * t);
}

// One side border column of width kBorder: title head, middle, bottom
// corner. `mirror` draws the right border.
void SideColumn(QImage& img, int x0, const Look& look, bool mirror) {
  const int h = img.height();
  for (int y = 0; y < h; ++y) {
    for (int i = 0; i < kBorder; ++i) {
      // For the right border, `mirror` flips the column so that i = 0 still lands on the outer
      // edge.
      const int x = mirror ? x0 + kBorder - 1 - i : x0 + i;  // i = 0 is the outer edge
      QColor c;
      // Within the title rows the inner pixels repeat the title gradient, so the side head
      // continues the title bar.
      if (y < kTitle) c = i == 0 ? look.outline : TitleRow(look, y);
      else c = i == 0 ? look.outline : (i == kBorder - 1 ? look.border.darker(115) : look.border);
      if (y == h - 1) c = look.outline;
      img.setPixel(x, y, c.rgb());
    }
  }
  // Rounded outer top corner: pixels outside the arc are holes (magenta).
  for (int y = 0; y < kBorder; ++y)
    for (int i = 0; i < kBorder; ++i) {
      // The distance from each pixel's centre to a 7-pixel arc centred at (7, 7) decides its
      // colour. More than 7 means outside, painted magenta. Between 5.8 and 7 means on the arc,
      // painted outline. Anything nearer keeps its border colour. For example, (i 0, y 0) gives
      // 9.19, which is magenta. (i 3, y 1) gives 6.52, which is outline. (i 3, y 3) gives 4.95,
      // which is kept.
      const qreal dx = kCornerRadius - i - 0.5, dy = kCornerRadius - y - 0.5;
      const qreal d = std::sqrt(dx * dx + dy * dy);
      const int x = mirror ? x0 + kBorder - 1 - i : x0 + i;
      if (d > kCornerRadius) img.setPixel(x, y, kMagentaKey.rgb());
      else if (d > kCornerRadius - 1.2) img.setPixel(x, y, look.outline.rgb());
    }
}

// The image is 8 x 48: 28 head rows, 16 repeatable middle rows and a 4-row tail. RGB32 keeps the
// magenta key fully opaque.
QImage SideBitmap(bool right) {
  // Two columns side by side: active on the left, inactive on the right.
  QImage img(2 * kBorder, kTitle + kSideMiddle + kBorder, QImage::Format_RGB32);
  SideColumn(img, 0, kActive, right);
  SideColumn(img, kBorder, kInactive, right);
  return img;
}

QImage TopBitmap() {
  // Two rows: active above, inactive below; uniform along x so it tiles.
  QImage img(8, 2 * kTitle, QImage::Format_RGB32);
  for (int y = 0; y < kTitle; ++y)
    for (int x = 0; x < img.width(); ++x) {
      img.setPixel(x, y, TitleRow(kActive, y).rgb());
      img.setPixel(x, kTitle + y, TitleRow(kInactive, y).rgb());
    }
  return img;
}

QImage BottomBitmap() {
  QImage img(8, 2 * kBorder, QImage::Format_RGB32);
  for (int half = 0; half < 2; ++half) {
    const Look& look = half == 0 ? kActive : kInactive;
    for (int y = 0; y < kBorder; ++y)
      for (int x = 0; x < img.width(); ++x) {
        // Row 0, next to the client area, is darker to match the inner side column. The last row
        // is the outer outline.
        QColor c = y == kBorder - 1 ? look.outline : (y == 0 ? look.border.darker(115) : look.border);
        img.setPixel(x, half * kBorder + y, c.rgb());
      }
  }
  return img;
}

QImage CloseBitmap() {
  // Three cells: normal, pressed, hot; drawn over the active title rows.
  QImage img(3 * kCloseSize, kCloseSize, QImage::Format_RGB32);
  for (int y = 0; y < kCloseSize; ++y)
    for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, TitleRow(kActive, kCloseY + y).rgb());
  QPainter p(&img);
  Smooth(p);
  for (int cell = 0; cell < 3; ++cell) {
    // The half-pixel inset aligns the plate edges with pixel boundaries. Only the pressed and hot
    // cells get a plate, and all three get a white cross, drawn with onDark.
    const QRectF r(cell * kCloseSize + 0.5, 0.5, kCloseSize - 1, kCloseSize - 1);
    if (cell == 1) { p.setPen(Qt::NoPen); p.setBrush(QColor(150, 60, 20)); p.drawRoundedRect(r, 4, 4); }
    if (cell == 2) { p.setPen(Qt::NoPen); p.setBrush(kRed); p.drawRoundedRect(r, 4, 4); }
    DrawGlyph(p, Glyph::Close, QRectF(cell * kCloseSize + 1, 1, 16, 16), false, true);
  }
  return img;
}

QImage BackTile() {
  // A warm paper tone with a faint, seamless leaf-vein pattern.
  QImage img(48, 48, QImage::Format_RGB32);
  img.fill(kCream);
  QPainter p(&img);
  Smooth(p);
  p.setPen(QPen(QColor(246, 232, 208), 1));
  // Lines at k = -48, -24, 0, 24, 48 and 72 all run at 45 degrees with a 24-pixel spacing that
  // divides the 48-pixel tile. Each line leaving one edge re-enters on the opposite edge, so tiles
  // join without seams.
  for (int k = -48; k < 96; k += 24) p.drawLine(QPointF(k, 48), QPointF(k + 48, 0));
  return img;
}

QImage EnterBitmap() {
  // Four cells (normal, hover, pressed, inactive), magenta around the corners.
  QImage img(4 * kEnterW, kEnterH, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    Smooth(p);
    const QColor tops[] = {{240, 176, 80}, {248, 192, 100}, {196, 120, 36}, {220, 208, 188}};
    const QColor bottoms[] = {{204, 124, 36}, {220, 140, 50}, {214, 140, 52}, {204, 192, 170}};
    for (int cell = 0; cell < 4; ++cell) {
      const QRectF r(cell * kEnterW + 0.5, 0.5, kEnterW - 1, kEnterH - 1);
      QLinearGradient g(r.topLeft(), r.bottomLeft());
      g.setColorAt(0, tops[cell]);
      g.setColorAt(1, bottoms[cell]);
      p.setPen(cell == 3 ? QColor(180, 168, 150) : kActive.outline);
      p.setBrush(g);
      p.drawRoundedRect(r, 5, 5);
      // The pressed cell moves its label one pixel down-right to look pushed in.
      const int shift = cell == 2 ? 1 : 0;
      DrawCentredText(p, r.translated(shift, shift), QStringLiteral("确定"), UiFont(13, true),
                      cell == 3 ? QColor(250, 246, 238) : Qt::white);
    }
  }
  return KeyOut(img, kMagentaKey, kCream, 60);
}

QString SkinIni() {
  // %1 (kTitle) and %2 (kBorder) give both side bitmaps a 28-row head and a 4-row tail, matching
  // SideBitmap's layout. %3 and %4 position the close button. Lines end with CRLF.
  return QStringLiteral(
             "; About box skin \"GoldenAutumn\" (drawn by quorl-artwork)\r\n"
             "[Personality]\r\n"
             "DialogBmp=Back.bmp\r\n"
             "Top=Top.bmp\r\n"
             "Left=Left.bmp\r\n"
             "Right=Right.bmp\r\n"
             "Bottom=Bottom.bmp\r\n"
             "TopTopHeight=0\r\n"
             "TopBotHeight=0\r\n"
             "LeftTopHeight=%1\r\n"
             "LeftBotHeight=%2\r\n"
             "RightTopHeight=%1\r\n"
             "RightBotHeight=%2\r\n"
             "BottomTopHeight=0\r\n"
             "BottomBotHeight=0\r\n"
             "ButtonCount=1\r\n"
             "ButtonImgCount=3\r\n"
             "TextShift=26\r\n"
             "TextShiftVert=0\r\n"
             "UsesTran=1\r\n"
             "\r\n"
             "[Button0]\r\n"
             "ButtonImage=Close.bmp\r\n"
             "Action=0\r\n"
             "XCoord=%3\r\n"
             "YCoord=%4\r\n"
             "\r\n"
             "[Colours]\r\n"
             "TitleText=255 255 255\r\n"
             "InactiveTitleText=250 240 220\r\n"
             "TransColor=255 0 255\r\n")
      .arg(kTitle)
      .arg(kBorder)
      .arg(kCloseX)
      .arg(kCloseY);
}

}  // namespace

// Only the INI entry carries text and a null image. Every bitmap entry goes through Opaque24 and
// has empty text.
std::vector<SkinFile> BuildAboutSkin() {
  return {
      {QStringLiteral("AboutDlg.ini"), QImage(), SkinIni()},
      {QStringLiteral("Top.bmp"), Opaque24(TopBitmap()), QString()},
      {QStringLiteral("Left.bmp"), Opaque24(SideBitmap(false)), QString()},
      {QStringLiteral("Right.bmp"), Opaque24(SideBitmap(true)), QString()},
      {QStringLiteral("Bottom.bmp"), Opaque24(BottomBitmap()), QString()},
      {QStringLiteral("Close.bmp"), Opaque24(CloseBitmap()), QString()},
      {QStringLiteral("Back.bmp"), Opaque24(BackTile()), QString()},
      {QStringLiteral("Enter.bmp"), Opaque24(EnterBitmap()), QString()},
  };
}

QImage BuildAboutMockup(int W, int H) {
  QImage out(W, H, QImage::Format_RGB32);
  QPainter p(&out);
  // Client background tiled from the top-left corner.
  const QImage tile = BackTile();
  for (int y = kTitle; y < H; y += tile.height())
    for (int x = kBorder; x < W; x += tile.width()) p.drawImage(x, y, tile);
  // Title bar middle, then the side borders (head, repeated middle, tail).
  const QImage top = TopBitmap();
  // Only the first 28 rows of the top bitmap, the active look, are used.
  for (int x = kBorder; x < W - kBorder; x += top.width()) p.drawImage(QPoint(x, 0), top, QRect(0, 0, 8, kTitle));
  const QImage left = SideBitmap(false), right = SideBitmap(true);
  auto side = [&](const QImage& img, int dx) {
    p.drawImage(QPoint(dx, 0), img, QRect(0, 0, kBorder, kTitle));
    // The middle section repeats in 16-row steps, and the last step is cut short before the tail.
    // With H = 200, the final step starts at y 188 and copies min(16, 196 - 188) = 8 rows.
    for (int y = kTitle; y < H - kBorder; y += kSideMiddle)
      p.drawImage(QPoint(dx, y), img, QRect(0, kTitle, kBorder, qMin(kSideMiddle, H - kBorder - y)));
    p.drawImage(QPoint(dx, H - kBorder), img, QRect(0, kTitle + kSideMiddle, kBorder, kBorder));
  };
  side(left, 0);
  side(right, W - kBorder);
  const QImage bottom = BottomBitmap();
  for (int x = kBorder; x < W - kBorder; x += bottom.width())
    p.drawImage(QPoint(x, H - kBorder), bottom, QRect(0, 0, qMin(8, W - kBorder - x), kBorder));
  // Only the normal cell of the close button is shown.
  p.drawImage(QPoint(W - kCloseX, kCloseY), CloseBitmap(), QRect(0, 0, kCloseSize, kCloseSize));
  DrawGlyph(p, Glyph::Logo, QRectF(kBorder, 5, 16, 16));
  Smooth(p);
  p.setFont(UiFont(13, true));
  p.setPen(Qt::white);
  p.drawText(QRect(26, 0, W - 60, kTitle), Qt::AlignVCenter, QStringLiteral("关于 Quorl"));
  p.setFont(UiFont(13));
  p.setPen(QColor(90, 60, 30));
  p.drawText(QRect(24, 44, W - 48, 80), 0, QStringLiteral("Quorlux(局域网版)\n版本 0.1.0\nhttps://quorlux.example"));
  p.drawImage(QPoint(W - kEnterW - 16, H - kEnterH - 14), EnterBitmap(), QRect(0, 0, kEnterW, kEnterH));
  // The painter must end before the pixel loop below reads and writes the image directly.
  p.end();
  // Holes of the window region.
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if ((out.pixel(x, y) & 0xffffff) == (kMagentaKey.rgb() & 0xffffff)) out.setPixel(x, y, qRgb(90, 90, 90));
  return out;
}

}  // namespace quorlux::art

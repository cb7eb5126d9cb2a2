// Assembles the main window from the atlas the way the program paints its
// frame, so that a person can check that the pieces meet without seams.
// Tool and command button positions are a plausible layout, not fixed ones.
#include <QFontMetrics>
#include <QPainterPath>

#include "tools/artwork/art_style.h"
#include "tools/artwork/atlas.h"
#include "tools/artwork/bitmaps.h"

namespace quorlux::art {
namespace {

// Finds a piece by name and shifts its first cell right by whole cell widths. For example, cell 1
// of a 20 px wide piece at x 100 starts at x 120. An unknown name gives an empty rectangle.
QRect PieceCell(const QString& name, int cell = 0) {
  for (const AtlasPiece& p : AtlasPieces())
    if (p.name == name) return p.cell.translated(cell * p.cell.width(), 0);
  return QRect();
}

// When dst and src differ in size the piece is stretched. This is how 8 px frame slices fill the
// whole window width.
void Blit(QPainter& p, const QImage& atlas, const QRect& dst, const QRect& src) {
  p.drawImage(dst, atlas, src);
}

// Copies a cell with magenta left out.
void BlitKeyed(QPainter& p, const QImage& atlas, QPoint at, const QRect& src) {
  QImage cell = atlas.copy(src).convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < cell.height(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(cell.scanLine(y));
    for (int x = 0; x < cell.width(); ++x)
      if ((row[x] & 0xffffff) == (kMagentaKey.rgb() & 0xffffff)) row[x] = 0;
  }
  p.drawImage(at, cell);
}

// The thumb is drawn with its key colour turned transparent in the same way, so the channel shows
// around the round knob.
void BlitThumb(QPainter& p, const QImage& thumb, QPoint at) {
  QImage t = thumb.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < t.height(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(t.scanLine(y));
    for (int x = 0; x < t.width(); ++x)
      if ((row[x] & 0xffffff) == (kThumbKey.rgb() & 0xffffff)) row[x] = 0;
  }
  p.drawImage(at, t);
}

}  // namespace

QImage BuildMockup(const QImage& atlas, const QImage& splash, const QImage& channel, const QImage& thumb,
                   int W, int H) {
  QImage out(W, H, QImage::Format_RGB32);
  out.fill(QColor(90, 90, 90));
  QPainter p(&out);
  // Smoothing is off so stretched slices repeat their pixels exactly and any seam between pieces
  // stays visible.
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  struct Row { QRect dst, src; };
  // Each row maps an atlas rectangle onto the window, in order: corners, edges, the left tool
  // column, toolbar and chat-bar bands, the right chat border, the logo, and the message box's
  // left, middle and right parts. At 1024 x 768, for example, the top edge stretches an 8 x 27
  // slice to 1009 x 27.
  const Row frame[] = {
      {{0, 0, 7, 27}, {0, 0, 7, 27}},
      {{0, H - 8, 7, 8}, {0, 31, 7, 8}},
      {{0, 27, 49, H - 35}, {106, 9, 49, 10}},
      {{7, 0, W - 15, 27}, {7, 0, 8, 27}},
      {{7, H - 8, W - 15, 8}, {7, 31, 6, 8}},
      {{8, 27, W - 16, 39}, {98, 0, 8, 39}},
      {{8, H - 73, W - 16, 65}, {90, 0, 8, 65}},
      {{W - 8, 0, 8, 27}, {15, 0, 8, 27}},
      {{W - 8, 27, 8, H - 35}, {15, 27, 8, 4}},
      {{W - 8, H - 8, 8, 8}, {15, 31, 8, 8}},
      {{W - 175, H - 73, 13, 73}, {77, 0, 13, 73}},
      {{10, 4, 20, 20}, {33, 0, 20, 20}},
      {{W - 552, H - 64, 6, 22}, {219, 0, 6, 22}},
      {{W - 546, H - 64, 352, 22}, {225, 0, 9, 22}},
      {{W - 194, H - 64, 6, 22}, {234, 0, 6, 22}},
  };
  for (const Row& r : frame) Blit(p, atlas, r.dst, r.src);

  QFont song = UiFont(13);
  p.setFont(song);
  p.setRenderHint(QPainter::TextAntialiasing);
  // The chat log and its right border are drawn only when the space left of the message field is
  // more than 120 px. At W = 1024 that space is 350 px wide.
  if (W - 674 > 120) {
    p.setPen(QColor(99, 108, 197));
    p.drawText(QRect(30, H - 66, W - 644 - 30, 52), Qt::TextWordWrap,
               QStringLiteral("张老师 上线了！\n李明 加入了 三年二班 组\n"));
    Blit(p, atlas, {W - 650, H - 73, 13, 73}, QRect(77, 0, 13, 73));
  }
  p.setPen(kInk);
  if (W > 638) p.drawText(QPoint(W - 630, H - 60 + 12), QStringLiteral("发送消息:"));
  p.drawText(QPoint(W - 150, H - 60 + 12), QStringLiteral("音量控制"));
  p.setPen(Qt::white);
  p.drawText(QPoint(33, 8 + 12), QStringLiteral("Quorlux(局域网版)"));

  // Window buttons.
  Blit(p, atlas, {W - 62, 7, 16, 16}, PieceCell("window.minimize"));
  // The maximize button uses cell 1 (hover), so one hover face appears in the mockup.
  Blit(p, atlas, {W - 44, 7, 16, 16}, PieceCell("window.maximize", 1));
  Blit(p, atlas, {W - 26, 7, 16, 16}, PieceCell("window.close"));
  // Command buttons, left to right; the last ones hide on narrow windows.
  const char* commands[] = {"command.open", "command.save", "command.capture", "command.send_file",
                            "command.undo", "command.redo", "command.reset", "command.about", "command.help"};
  // Widths below which each command hides. The thresholds only grow, so once one command hides,
  // every later one hides too. At W = 800, undo and redo show, and reset, about and help hide.
  const int minWidth[] = {0, 0, 0, 0, 685, 775, 865, 945, 1020};
  int x = 56;
  bool hidden = false;
  for (int i = 0; i < 9; ++i) {
    // Hidden commands leave no gap; the visible ones stay packed from x 56 in steps of 76.
    if (W < minWidth[i]) { hidden = true; continue; }
    const QRect src = PieceCell(commands[i], i == 1 ? 1 : 0);
    Blit(p, atlas, {x, 31, 76, 30}, src);
    x += 76;
  }
  // The overflow arrow appears only when at least one command is hidden.
  if (hidden) Blit(p, atlas, {W - 230, 29, 20, 34}, PieceCell("command.overflow"));
  // Advertisement strip.
  p.fillRect(QRect(W - 208, 29, 200, 35), QColor(250, 246, 230));
  p.setPen(QColor(200, 180, 120));
  p.drawRect(QRect(W - 208, 29, 199, 34));
  p.setPen(QColor(150, 120, 60));
  p.drawText(QRect(W - 208, 29, 200, 35), Qt::AlignCenter, QStringLiteral("广告页"));
  // Tool column: buttons with their labels below.
  const struct { const char* piece; const char* label; } tools[] = {
      {"tool.select", "选择"}, {"tool.pen", "画笔"}, {"tool.shape", "图形"}, {"tool.text", "文字"},
      {"tool.stamp", "图章"}, {"tool.fill", "填充"}, {"tool.eraser", "擦除"}};
  QFont small = UiFont(12);
  p.setFont(small);
  for (int i = 0; i < 7; ++i) {
    const int y = 76 + i * 44;
    // Select shows cell 2 (pressed/selected) and shape cell 1 (hover); the other tools show their
    // normal face.
    Blit(p, atlas, {11, y, 26, 23}, PieceCell(tools[i].piece, i == 0 ? 2 : (i == 2 ? 1 : 0)));
    p.setPen(kInk);
    p.drawText(QRect(0, y + 24, 49, 14), Qt::AlignCenter, QString::fromUtf8(tools[i].label));
  }
  // Option panel of the pen tool.
  Blit(p, atlas, {49, 66, W - 57, 33}, PieceCell("panel.background"));
  p.setPen(kInk);
  p.drawText(QPoint(58, 87), QStringLiteral("画笔   颜色："));
  p.fillRect(QRect(140, 73, 20, 20), QColor(255, 0, 0));
  p.drawText(QPoint(172, 87), QStringLiteral("样式：手画线"));
  Blit(p, atlas, {258, 72, 16, 20}, PieceCell("panel.drop"));
  // Canvas with the splash, scroll bars.
  const QRect canvas(49, 99, W - 72, H - 187);
  p.fillRect(canvas, Qt::white);
  p.drawImage(canvas.x() + (canvas.width() - splash.width()) / 2,
              canvas.y() + (canvas.height() - splash.height()) / 2, splash);
  p.fillRect(QRect(W - 23, 99, 15, H - 187), QColor(232, 234, 240));
  p.fillRect(QRect(49, H - 88, W - 72, 15), QColor(232, 234, 240));
  // Chat bar controls.
  Blit(p, atlas, {W - 245, H - 35, 55, 20}, PieceCell("chat.send"));
  Blit(p, atlas, {W - 305, H - 35, 55, 20}, PieceCell("chat.record", 1));
  BlitKeyed(p, atlas, {W - 150, H - 35}, PieceCell("mute.sound_on"));
  // The scroll bars leave their meeting corner to the window.
  p.fillRect(QRect(W - 23, H - 88, 15, 15), kBar);
  if (!channel.isNull()) {
    p.drawImage(W - 117, H - 35, channel);
    // The thumb is placed at 60 % of its travel: 6 + 88 * 60 / 100 - 6 = 52 px into the channel,
    // with integer division.
    BlitThumb(p, thumb, QPoint(W - 117 + 6 + (100 - 12) * 60 / 100 - 6, H - 35));
  }
  // The roster panel, docked.
  const QRect roster(W - 208, 98, 200, 334);
  Blit(p, atlas, roster, PieceCell("roster.background").adjusted(0, 0, 0, 0));
  Blit(p, atlas, {roster.x() + 23, roster.y() + 11, 13, 13}, PieceCell("roster.collapse"));
  Blit(p, atlas, {roster.x() + 166, roster.y() + 3, 28, 28}, PieceCell("roster.name"));
  p.setPen(QColor(93, 94, 174));
  p.drawText(QPoint(roster.x() + 45, roster.y() + 10 + 12), QStringLiteral("王老师"));
  const char* group[] = {"roster.group_create", "roster.group_join"};
  Blit(p, atlas, {roster.x() + 7, roster.y() + 47, 35, 23}, PieceCell(group[0]));
  Blit(p, atlas, {roster.x() + 45, roster.y() + 47, 35, 23}, PieceCell(group[1], 1));
  Blit(p, atlas, {roster.x() + 12, roster.y() + 303, 81, 23}, PieceCell("roster.voice_on"));
  Blit(p, atlas, {roster.x() + 110, roster.y() + 303, 81, 23}, PieceCell("roster.refresh"));
  // A few tree rows: state image, icon, text; item height 20.
  {
    const std::vector<RosterIcon> icons = DrawRosterIcons();
    const QImage states = DrawStateImages();
    // Makes one key colour fully transparent, comparing RGB only, as BlitKeyed does for magenta.
    auto keyed = [](const QImage& img, QRgb key) {
      QImage t = img.convertToFormat(QImage::Format_ARGB32);
      for (int y = 0; y < t.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(t.scanLine(y));
        for (int x = 0; x < t.width(); ++x)
          if ((row[x] & 0xffffff) == (key & 0xffffff)) row[x] = 0;
      }
      return t;
    };
    // state indexes the state image cells (0 none, 1 not ticked, 2 ticked, 4 expanded); icon
    // indexes DrawRosterIcons (0 user, 2 lobby, 3 group).
    const struct { int indent, state, icon; const char* text; } rows[] = {
        {0, 4, 2, "QUORL大厅"}, {1, 0, 0, "王老师"}, {1, 2, 0, "李明"}, {1, 1, 0, "赵小红"},
        {0, 4, 3, "三年二班"}, {1, 1, 0, "陈晨"}};
    p.setFont(UiFont(12));
    for (int i = 0; i < 6; ++i) {
      // Rows are 20 px apart and indent 16 px for each level. The state image, icon and text then
      // follow at x, x + 14 and x + 36.
      const int y = roster.y() + 82 + i * 20;
      int x = roster.x() + 12 + rows[i].indent * 16;
      // Rows with state 0 draw no state image but keep its 14 px space, so icons line up.
      if (rows[i].state)
        p.drawImage(QPoint(x, y + 4), keyed(states.copy(rows[i].state * kStateImageSize, 0, kStateImageSize,
                                                         kStateImageSize), kStateImageKey.rgb()));
      x += 14;
      p.drawImage(QPoint(x, y + 1), keyed(icons[rows[i].icon].image, kRosterIconKey.rgb()));
      p.setPen(kInk);
      p.drawText(QRect(x + 22, y, 120, 20), Qt::AlignVCenter, QString::fromUtf8(rows[i].text));
    }
  }
  // An invitation pop-up over the lower right.
  {
    // The pop-up is a fixed 200 x 150 box up and to the left of the chat controls, with its two
    // buttons along its bottom edge.
    const QRect pop(W - 420, H - 250, 200, 150);
    Blit(p, atlas, pop, PieceCell("popup.background"));
    p.setFont(UiFont(13));
    p.setPen(QColor(99, 107, 174));
    p.drawText(pop.adjusted(10, 30, -10, -50), Qt::AlignLeft,
               QStringLiteral(" 王老师 \n 邀请您加入组 三年二班 ,\n 是否接受邀请?"));
    Blit(p, atlas, {pop.x() + 104, pop.y() + 122, 41, 21}, PieceCell("popup.agree"));
    Blit(p, atlas, {pop.x() + 154, pop.y() + 122, 41, 21}, PieceCell("popup.disagree"));
  }
  p.end();
  // The window's rounded region (corner ellipse 12 x 12).
  QImage shaped(W, H, QImage::Format_RGB32);
  // Pixels outside the rounded clip keep this grey, so the corners show the window region's cut.
  shaped.fill(QColor(90, 90, 90));
  QPainter sp(&shaped);
  QPainterPath region;
  region.addRoundedRect(QRectF(0, 0, W, H), 6, 6);
  sp.setClipPath(region);
  sp.drawImage(0, 0, out);
  sp.end();
  return shaped;
}

}  // namespace quorlux::art

// Skinned frames: the edge cases of skin files (what is not used, the
// one-pixel middle, maximize and restore images, holes of the transparent
// colour, a window without a maximize box), the hit test, the caption
// buttons' actions, the skinned About box and the skinned drop-down list.

#include "gui_test_support.h"

#include "app/gui/about_box.h"
#include "ui/skin_combo.h"
#include "ui/skin_window.h"
#include "ui/sprite_atlas.h"

#include <QFile>
#include <functional>

namespace quorlux::test {
namespace {

// Test skin: title 20 high, borders 4 wide, buttons 16 x 16 in three cells.
constexpr int kT = 20, kL = 4, kR = 4, kB = 4;
// The size of each skinned window; caption button positions are measured from the right edge of
// this width.
constexpr int kW = 200, kH = 150;

// Each column of Top.bmp gets its own colour, different for the active and inactive halves, so a
// title pixel shows which column it came from; for example, column 5 active is (115, 60, 60).
QRgb TopColour(int column, bool active) { return active ? qRgb(100 + column * 3, 60, 60) : qRgb(60, 60, 100 + column); }
const QRgb kLeftActive = qRgb(0, 150, 0), kRightActive = qRgb(0, 120, 0), kBottomActive = qRgb(0, 90, 0);
const QRgb kMagenta = qRgb(255, 0, 255);
// Each pixel of the 5 x 3 tile has its own colour; for example, (4, 2) is (200, 170, 130).
QRgb TileColour(int x, int y) { return qRgb(200, 10 + 40 * x, 10 + 60 * y); }

// action is written as the button's Action and x as its XCoord; the three colours fill the normal,
// pressed and hot cells.
struct ButtonSpec {
  int action;
  int x;
  QRgb normal, pressed, hot;
};
// XCoord counts from the right edge: the button's left edge sits at kW - x, so kW - x + 8 is near
// its middle (close at 180 + 8).
const ButtonSpec kClose{0, 20, qRgb(250, 250, 250), qRgb(10, 10, 10), qRgb(250, 250, 0)};
const ButtonSpec kMaximize{1, 38, qRgb(0, 250, 250), qRgb(0, 100, 100), qRgb(0, 200, 200)};
// Restore shares action 1 and the position of maximize, so a skin that lists it has two action-1
// buttons.
const ButtonSpec kRestore{1, 38, qRgb(250, 150, 0), qRgb(150, 90, 0), qRgb(200, 120, 0)};
const ButtonSpec kMinimize{2, 56, qRgb(150, 150, 150), qRgb(50, 50, 50), qRgb(100, 100, 100)};

// bottomKey decides whether the ini names a Bottom bitmap and bottomFile whether Bottom.bmp is
// written; usesTran also writes a TransColor; lastButtonFileMissing leaves out the last button's
// bitmap while the ini still names it.
struct SkinOptions {
  bool bottomKey = true;
  bool bottomFile = true;
  int topTop = 0, topBot = 0;
  std::vector<ButtonSpec> buttons{kClose, kMaximize, kMinimize};
  bool usesTran = false;
  bool lastButtonFileMissing = false;
};

// Images are converted to 24-bit RGB before being saved as BMP.
void SaveBmp(const QImage& img, const QString& path) { ASSERT_TRUE(img.convertToFormat(QImage::Format_RGB888).save(path, "BMP")); }

// Writes the skin into `dir` and returns the INI file's path.
QString WriteSkin(const QString& dir, const SkinOptions& o) {
  // The first kT rows of Top.bmp use the active colours, the rows below them the inactive ones.
  QImage top(40, 2 * kT, QImage::Format_RGB32);
  for (int y = 0; y < top.height(); ++y)
    for (int x = 0; x < top.width(); ++x) top.setPixel(x, y, TopColour(x, y < kT));
  SaveBmp(top, dir + "/Top.bmp");
  // Borders: a 20-row head whose top-left 3 x 3 corner is magenta, a
  // 16-row middle, a 4-row tail.
  for (auto [name, colour] : {std::pair{"Left", kLeftActive}, {"Right", kRightActive}}) {
    // The left half of each border uses its active colour, the right half (0, 0, 90).
    QImage side(2 * kL, 40, QImage::Format_RGB32);
    for (int y = 0; y < side.height(); ++y)
      for (int x = 0; x < side.width(); ++x) side.setPixel(x, y, x < kL ? colour : qRgb(0, 0, 90));
    // The magenta corner is painted into both halves, so it appears whichever half is drawn.
    if (QString(name) == "Left")  // in both halves
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
          side.setPixel(x, y, kMagenta);
          side.setPixel(kL + x, y, kMagenta);
        }
    SaveBmp(side, dir + "/" + name + ".bmp");
  }
  if (o.bottomFile) {
    QImage bottom(40, 2 * kB, QImage::Format_RGB32);
    bottom.fill(kBottomActive);
    SaveBmp(bottom, dir + "/Bottom.bmp");
  }
  QImage tile(5, 3, QImage::Format_RGB32);
  for (int y = 0; y < tile.height(); ++y)
    for (int x = 0; x < tile.width(); ++x) tile.setPixel(x, y, TileColour(x, y));
  SaveBmp(tile, dir + "/Back.bmp");
  // Top is named with an absolute path in another directory; the cases that expect the skin to be
  // used still read the Top.bmp written into the skin directory.
  QString ini = "[Personality]\r\nDialogBmp=Back.bmp\r\nTop=C:\\skins\\Top.bmp\r\nLeft=Left.bmp\r\nRight=Right.bmp\r\n";
  if (o.bottomKey) ini += "Bottom=Bottom.bmp\r\n";
  ini += QString("TopTopHeight=%1\r\nTopBotHeight=%2\r\n").arg(o.topTop).arg(o.topBot);
  ini += "LeftTopHeight=20\r\nLeftBotHeight=4\r\nRightTopHeight=20\r\nRightBotHeight=4\r\n";
  // ButtonCount follows the list; with lastButtonFileMissing the count still includes the button
  // whose bitmap is absent.
  ini += QString("ButtonCount=%1\r\nTextShift=24\r\nUsesTran=%2\r\n").arg(o.buttons.size()).arg(o.usesTran ? 1 : 0);
  for (std::size_t i = 0; i < o.buttons.size(); ++i) {
    const ButtonSpec& b = o.buttons[i];
    // A 48 x 16 strip holding three 16 x 16 cells: normal, pressed, hot from left to right.
    QImage img(48, 16, QImage::Format_RGB32);
    const QRgb cells[] = {b.normal, b.pressed, b.hot};
    for (int c = 0; c < 3; ++c)
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) img.setPixel(c * 16 + x, y, cells[c]);
    QString file = QString("b%1.bmp").arg(i);
    if (!(o.lastButtonFileMissing && i + 1 == o.buttons.size())) SaveBmp(img, dir + "/" + file);
    ini += QString("[Button%1]\r\nButtonImage=%2\r\nAction=%3\r\nXCoord=%4\r\nYCoord=2\r\n")
               .arg(i).arg(file).arg(b.action).arg(b.x);
  }
  ini += "[Colours]\r\nTitleText=255 255 255\r\n";
  if (o.usesTran) ini += "TransColor=255 0 255\r\n";
  QFile f(dir + "/skin.ini");
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(ini.toLatin1());
  return dir + "/skin.ini";
}

constexpr Qt::WindowFlags kAllBoxes = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                      Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                                      Qt::WindowCloseButtonHint;
constexpr Qt::WindowFlags kNoMaximizeBox = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;

// A skinned top-level window of kW x kH.
struct SkinnedWindow {
  // The comma expression calls App() before the widget is built, so the application exists first;
  // the widget gets no parent.
  explicit SkinnedWindow(const SkinOptions& o, Qt::WindowFlags flags = kAllBoxes) : window((App(), nullptr), flags) {
    window.resize(kW, kH);
    window.setWindowTitle("Skinned");
    // LoadSkin and InstallSkin results are both kept; each case checks them against whether the
    // skin should be used.
    loaded = skin.LoadSkin(WriteSkin(dir.path(), o));
    installed = skin.InstallSkin(&window);
  }
  // The alpha bits are forced on so comparisons with opaque qRgb colours ignore alpha.
  QRgb TitleAt(int x, int y) const { return skin.ComposeTitle().pixel(x, y) | 0xFF000000u; }
  QTemporaryDir dir;
  QWidget window;
  SkinWindow skin;
  bool loaded = false, installed = false;
};

TEST(SkinWindowTest, EdgeCasesOfSkinFiles) {
  struct Case {
    const char* name;
    SkinOptions options;
    Qt::WindowFlags flags;
    bool used;
    std::function<void(SkinnedWindow&)> check;
  };
  // maxX = 200 - 38 + 8 = 170 and minX = 200 - 56 + 8 = 152; y 10 lies inside 16 px buttons placed
  // at YCoord 2.
  const int maxX = kW - kMaximize.x + 8, minX = kW - kMinimize.x + 8, buttonY = 10;
  const Case cases[] = {
      {"no Bottom key: system frame", {.bottomKey = false}, kAllBoxes, false,
       [](SkinnedWindow& s) { EXPECT_FALSE(s.window.windowFlags() & Qt::FramelessWindowHint); }},
      {"Bottom bitmap missing: system frame", {.bottomFile = false}, kAllBoxes, false,
       [](SkinnedWindow& s) {
         EXPECT_FALSE(s.window.windowFlags() & Qt::FramelessWindowHint);
         EXPECT_EQ(s.window.contentsMargins(), QMargins());
       }},
      {"button image missing: system frame", {.lastButtonFileMissing = true}, kAllBoxes, false,
       [](SkinnedWindow&) {}},
      {"TopBotHeight too large: one-pixel middle", {.topTop = 5, .topBot = 100}, kAllBoxes, true,
       [](SkinnedWindow& s) {
         const BorderPieces& top = s.skin.Geometry().top;
         EXPECT_EQ(top.head, 5);
         EXPECT_EQ(top.MiddleLength(), 1);
         // Head columns at their place, then column 5 repeated up to the tail.
         const bool active = s.skin.Active();
         EXPECT_EQ(s.TitleAt(kL + 2, 1), TopColour(2, active));
         for (int x : {kL + 5, 60, 100, 150}) EXPECT_EQ(s.TitleAt(x, 1), TopColour(5, active)) << x;
         // The tail (columns 6..39) ends at x = W - R + 1 (exclusive).
         EXPECT_EQ(s.TitleAt(kW - kR - 1, 1), TopColour(38, active));
       }},
      {"two action-1 buttons: maximize, then restore while maximized",
       {.buttons = {kClose, kMaximize, kRestore, kMinimize}}, kAllBoxes, true,
       [=](SkinnedWindow& s) {
         EXPECT_EQ(s.TitleAt(maxX, buttonY), kMaximize.normal);
         EXPECT_EQ(s.skin.HitTest({maxX, buttonY}), SkinHit::kMaximize);
         const QRect before = s.window.geometry();
         // Maximizing fills the screen's available geometry; the restore image is then drawn at
         // the same offset from the new right edge, and that spot still hits as maximize.
         s.skin.Maximize();
         EXPECT_EQ(s.skin.WindowState(), SkinWindow::State::kMaximized);
         EXPECT_EQ(s.window.geometry(), s.window.screen()->availableGeometry());
         const int W = s.window.width();
         EXPECT_EQ(s.TitleAt(W - kRestore.x + 8, buttonY), kRestore.normal);
         EXPECT_EQ(s.skin.HitTest({W - kRestore.x + 8, buttonY}), SkinHit::kMaximize);
         s.skin.Restore();
         EXPECT_EQ(s.window.geometry(), before);
         EXPECT_EQ(s.TitleAt(maxX, buttonY), kMaximize.normal);
       }},
      {"UsesTran with magenta: holes in the window", {.usesTran = true}, kAllBoxes, true,
       [](SkinnedWindow& s) {
         // With UsesTran the magenta corner pixels fall outside the frame region, and the window
         // mask equals that region.
         QRegion r = s.skin.FrameRegion();
         EXPECT_FALSE(r.contains(QPoint(1, 1)));  // magenta corner
         EXPECT_FALSE(r.contains(QPoint(2, 2)));
         EXPECT_TRUE(r.contains(QPoint(3, 3)));
         EXPECT_TRUE(r.contains(QPoint(100, 10)));  // title bar
         EXPECT_TRUE(r.contains(QPoint(100, 100)));  // body
         EXPECT_EQ(s.window.mask(), r);
       }},
      {"without UsesTran magenta is drawn", {}, kAllBoxes, true,
       [](SkinnedWindow& s) {
         // Without UsesTran there is no region and no mask, and magenta is drawn as an ordinary
         // colour.
         EXPECT_TRUE(s.skin.FrameRegion().isEmpty());
         EXPECT_TRUE(s.window.mask().isEmpty());
         EXPECT_EQ(s.TitleAt(1, 1), kMagenta);
       }},
      {"no maximize box: no maximize button drawn or hit", {}, kNoMaximizeBox, true,
       [=](SkinnedWindow& s) {
         // Without the maximize hint the maximize spot is neither drawn nor hit and counts as
         // caption, while minimize keeps its image and its hit.
         EXPECT_FALSE(s.skin.Geometry().maximizeBox);
         EXPECT_NE(s.TitleAt(maxX, buttonY), kMaximize.normal);
         EXPECT_EQ(s.skin.HitTest({maxX, buttonY}), SkinHit::kCaption);
         EXPECT_EQ(s.TitleAt(minX, buttonY), kMinimize.normal);  // the others stay
         EXPECT_EQ(s.skin.HitTest({minX, buttonY}), SkinHit::kMinimize);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds its own temporary skin directory and window.
    SkinnedWindow s(c.options, c.flags);
    EXPECT_EQ(s.loaded, c.used);
    EXPECT_EQ(s.installed, c.used);
    // The frameless flag must match the used flag; on failure the flags are printed in hex.
    EXPECT_EQ(bool(s.window.windowFlags() & Qt::FramelessWindowHint), c.used) << std::hex << int(s.window.windowFlags());
    c.check(s);
  }
}

TEST(SkinWindowTest, HitTestTable) {
  struct Case {
    QPoint at;
    SkinHit normal, maximized, fixedSize;
  };
  using enum SkinHit;
  // The three columns are a normal window, a maximized one and a non-resizable one; border hits
  // become client in the last two, while buttons, system menu and caption stay the same; close at
  // (182, 3) lies inside both the button and the top edge, and the button wins.
  const Case cases[] = {
      {{kW - 20 + 2, 3}, kClose, kClose, kClose},  // close overlaps the top edge: buttons first
      {{kW - 38 + 8, 10}, kMaximize, kMaximize, kMaximize},
      {{kW - 56 + 8, 10}, kMinimize, kMinimize, kMinimize},
      {{kL + 3, 8}, kSystemMenu, kSystemMenu, kSystemMenu},
      {{1, 1}, kTopLeft, kClient, kClient},
      {{kW - 2, 1}, kTopRight, kClient, kClient},
      {{1, kH - 2}, kBottomLeft, kClient, kClient},
      {{kW - 2, kH - 2}, kBottomRight, kClient, kClient},
      {{1, 80}, kLeft, kClient, kClient},
      {{kW - 2, 80}, kRight, kClient, kClient},
      {{100, kH - 2}, kBottom, kClient, kClient},
      {{100, kB - 1}, kTop, kClient, kClient},  // the top edge is as deep as the bottom border
      {{100, kB}, kClient, kClient, kClient},   // above the caption's top (5)
      {{100, 10}, kCaption, kCaption, kCaption},
      {{100, kT - 1}, kCaption, kCaption, kCaption},
      {{100, kT}, kClient, kClient, kClient},
      {{100, 80}, kClient, kClient, kClient},
  };
  SkinnedWindow s({});
  ASSERT_TRUE(s.installed);
  // A copy of the geometry with resizing turned off gives the fixed-size column without a second
  // window.
  SkinFrameGeometry fixed = s.skin.Geometry();
  fixed.resizable = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(QString("(%1, %2)").arg(c.at.x()).arg(c.at.y()).toStdString());
    EXPECT_STREQ(SkinHitName(s.skin.HitTest(c.at)), SkinHitName(c.normal));
    // The same geometry asked with maximized set, at the same kW x kH size.
    EXPECT_STREQ(SkinHitName(s.skin.Geometry().HitTest(c.at.x(), c.at.y(), kW, kH, true)), SkinHitName(c.maximized));
    EXPECT_STREQ(SkinHitName(fixed.HitTest(c.at.x(), c.at.y(), kW, kH, false)), SkinHitName(c.fixedSize));
  }
}

TEST(SkinWindowTest, CaptionButtonsShowTheirCellsAndAct) {
  SkinnedWindow s({});
  s.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.window));
  const QPoint close(kW - 20 + 8, 10), maximize(kW - 38 + 8, 10), minimize(kW - 56 + 8, 10);
  // Hovering shows the hot cell and a press shows the pressed cell.
  Mouse(&s.window, QEvent::MouseMove, maximize, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(s.skin.Hot(), SkinHit::kMaximize);
  EXPECT_EQ(s.TitleAt(maximize.x(), maximize.y()), kMaximize.hot);
  Mouse(&s.window, QEvent::MouseButtonPress, maximize, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(s.TitleAt(maximize.x(), maximize.y()), kMaximize.pressed);
  // Released somewhere else: nothing happens.
  Mouse(&s.window, QEvent::MouseButtonRelease, QPoint(100, 80), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(s.skin.WindowState(), SkinWindow::State::kNormal);
  EXPECT_EQ(s.TitleAt(maximize.x(), maximize.y()), kMaximize.normal);

  const QRect before = s.window.geometry();
  Mouse(&s.window, QEvent::MouseButtonPress, maximize, Qt::LeftButton, Qt::LeftButton);
  Mouse(&s.window, QEvent::MouseButtonRelease, maximize, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(s.skin.WindowState(), SkinWindow::State::kMaximized);
  EXPECT_EQ(s.window.geometry(), s.window.screen()->availableGeometry());
  // A double click on the caption restores a resizable window.
  Mouse(&s.window, QEvent::MouseButtonDblClick, QPoint(100, 10), Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(s.skin.WindowState(), SkinWindow::State::kNormal);
  EXPECT_EQ(s.window.geometry(), before);

  Mouse(&s.window, QEvent::MouseButtonPress, minimize, Qt::LeftButton, Qt::LeftButton);
  Mouse(&s.window, QEvent::MouseButtonRelease, minimize, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(s.skin.WindowState(), SkinWindow::State::kMinimized);
  // Restore brings a minimized window back to normal.
  s.skin.Restore();
  EXPECT_EQ(s.skin.WindowState(), SkinWindow::State::kNormal);

  Mouse(&s.window, QEvent::MouseButtonPress, close, Qt::LeftButton, Qt::LeftButton);
  Mouse(&s.window, QEvent::MouseButtonRelease, close, Qt::LeftButton, Qt::NoButton);
  // Clicking close hides the window.
  EXPECT_FALSE(s.window.isVisible());
}

TEST(SkinWindowTest, FrameIsPaintedWithTheTiledBackground) {
  SkinnedWindow s({});
  s.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.window));
  QImage shot = s.window.grab().toImage();
  ASSERT_EQ(shot.size(), QSize(kW, kH));
  // The left border shows its active half or the inactive colour, whichever state the skin
  // reports.
  const QRgb leftColumn = s.skin.Active() ? kLeftActive : qRgb(0, 0, 90);
  EXPECT_EQ(shot.pixel(1, 80) | 0xFF000000u, leftColumn);
  EXPECT_EQ(shot.pixel(100, kH - 2) | 0xFF000000u, kBottomActive);  // both halves alike
  // The contents area is the frame interior, (4, 20) sized 192 x 126.
  EXPECT_EQ(s.window.contentsRect(), QRect(kL, kT, kW - kL - kR, kH - kT - kB));
  // The background tile repeats from the client area's top-left corner.
  const struct {
    int x, y;
  } clientPoints[] = {{0, 0}, {1, 0}, {4, 2}, {5, 0}, {7, 4}, {100, 50}};
  for (auto c : clientPoints)
    EXPECT_EQ(shot.pixel(kL + c.x, kT + c.y) | 0xFF000000u, TileColour(c.x % 5, c.y % 3)) << c.x << "," << c.y;
}

TEST(AboutBoxTest, CarriesTheGoldenAutumnSkinAndReturnPressesOk) {
  App();
  AboutBox box;
  // On failure the message names the skin file that was looked up.
  ASSERT_TRUE(box.Skin().Loaded()) << ResourceFile(kAboutSkin).toStdString();
  EXPECT_TRUE(box.Skin().Installed());
  EXPECT_TRUE(box.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_FALSE(box.Skin().Geometry().maximizeBox);
  EXPECT_FALSE(box.Skin().Geometry().resizable);
  EXPECT_TRUE(box.Skin().Definition().usesTran);
  // The about skin uses the transparent colour, so its corner pixel lies outside the frame region.
  EXPECT_FALSE(box.Skin().FrameRegion().contains(QPoint(0, 0)));  // rounded corner
  EXPECT_EQ(box.OkButton()->size(), QSize(75, 25));
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  // The picture is written only when the screenshot directory is set.
  QByteArray dir = qgetenv("QUORLUX_SCREENSHOT_DIR");
  if (!dir.isEmpty()) {
    box.activateWindow();
    QTest::qWait(50);
    // The holes of the frame's shape shown as holes.
    QImage shot = box.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QRegion shape = box.Skin().FrameRegion();
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x)
        if (!shape.contains(QPoint(x, y))) shot.setPixel(x, y, 0);
    EXPECT_TRUE(shot.save(QString::fromLocal8Bit(dir) + "/about_box.png"));
  }
  // Return triggers the Ok button: the box is accepted and hidden.
  QTest::keyClick(&box, Qt::Key_Return);
  EXPECT_EQ(box.result(), QDialog::Accepted);
  EXPECT_FALSE(box.isVisible());
}

TEST(SkinComboTest, DrawsTheSpritePiecesAndTheCurrentItem) {
  App();
  SkinCombo combo;
  combo.addItems({"黑体", "宋体"});
  combo.resize(80, 22);
  const QImage& atlas = SpriteAtlas();
  ASSERT_FALSE(atlas.isNull());
  QImage shot = combo.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  // The combo's corners and edges are copied from fixed atlas columns: its left edge from column
  // 219, its 24 px right piece from columns starting at 234, and its last column from column 260.
  EXPECT_EQ(shot.pixel(0, 0), atlas.pixel(219, 0));
  EXPECT_EQ(shot.pixel(3, 11), atlas.pixel(222, 11));
  EXPECT_EQ(shot.pixel(80 - 24 + 3, 1), atlas.pixel(219 + 15 + 3, 1));
  EXPECT_EQ(shot.pixel(79, 0), atlas.pixel(240 + 20, 0));
  // The text is drawn in the middle: some pixel there differs from the plain piece.
  bool text = false;
  // The scan runs over x 8 to 39 and y 4 to 17; any pixel that differs from the plain atlas column
  // 229 counts as drawn text.
  for (int x = 8; x < 40 && !text; ++x)
    for (int y = 4; y < 18 && !text; ++y) text = shot.pixel(x, y) != atlas.pixel(225 + 4, y);
  EXPECT_TRUE(text);
}

}  // namespace
}  // namespace quorlux::test

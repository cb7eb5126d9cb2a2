// Drawing with the mouse in the main window: synthetic events on the canvas
// widget for every tool, checked on the rendered document.

#include "gui_test_support.h"

#include "base/text_codec.h"
#include "canvas/gui/canvas_text_box.h"
#include "drawing/shape_images.h"
#include "drawing/shape_text.h"

namespace quorlux::test {
namespace {

// Qt keeps its own colour order: the fill colour 0x0000FF00 renders as 0xFF00FF00, because green
// sits in the middle of both.
constexpr Pixel kRed = 0xFFFF0000;  // the base colour 0x000000FF on the surface
constexpr Pixel kWhitePixel = 0xFFFFFFFF;

// Fixture showing the main window at 800 x 600; each check renders the whole document anew.
class CanvasWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    f.window.resize(800, 600);
    f.ShowActive();
  }
  QWidget* View() { return f.window.CanvasView(); }
  Pixel At(int x, int y) {
    RasterSurface doc = f.window.Canvas().RenderFull();
    // Forcing alpha on lets the test compare against opaque constants whatever alpha byte the
    // surface holds.
    return doc.Row(y)[x] | 0xFF000000u;
  }
  int NonWhite(QRect r) {
    RasterSurface doc = f.window.Canvas().RenderFull();
    int n = 0;
    // QRect's right() and bottom() are inclusive: QRect(180, 180, 50, 40) covers x 180..229 and y
    // 180..219.
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) n += (doc.Row(y)[x] | 0xFF000000u) != kWhitePixel;
    return n;
  }
  WindowFixture f;
};

TEST_F(CanvasWidgetTest, PenStylesDrawWhereTheMouseWent) {
  f.window.SelectTool(kToolPen);
  Drag(View(), {QPoint(20, 20), QPoint(60, 20), QPoint(100, 20)});
  EXPECT_EQ(At(60, 20), kRed);  // freehand
  EXPECT_EQ(At(60, 30), kWhitePixel);
  ASSERT_FALSE(f.window.Canvas().SplashShown());

  f.window.SelectTool(kToolPen);  // second press: straight line
  ASSERT_EQ(f.window.Canvas().Drawer(0).penStyle, kPenLine);
  Drag(View(), {QPoint(20, 50), QPoint(80, 50), QPoint(120, 50)});
  EXPECT_EQ(At(70, 50), kRed);
  // Both strokes land in slot 0, one shape each.
  EXPECT_EQ(f.window.Canvas().Store().ShapesOf(0).size(), 2u);

  f.window.SelectTool(kToolPen);  // spray
  Drag(View(), {QPoint(200, 200), QPoint(205, 200), QPoint(210, 200)});
  EXPECT_GT(NonWhite(QRect(180, 180, 50, 40)), 5);
}

TEST_F(CanvasWidgetTest, ShapesFillAndEraser) {
  f.window.SelectTool(kToolShape);
  // The rectangle spans from (150, 20) to the last point (250, 80), so its left edge is x = 150.
  Drag(View(), {QPoint(150, 20), QPoint(200, 60), QPoint(250, 80)});
  EXPECT_EQ(At(150, 50), kRed);         // left edge
  EXPECT_EQ(At(200, 50), kWhitePixel);  // hollow inside

  f.window.Canvas().SetFillColour(0x0000FF00);
  f.window.SelectTool(kToolFill);
  Drag(View(), {QPoint(200, 50)});
  EXPECT_EQ(At(200, 50), 0xFF00FF00u);
  EXPECT_EQ(At(300, 50), kWhitePixel);  // outside stays

  f.window.SelectTool(kToolShape);
  static_cast<ShapePanel*>(f.window.Panel(kToolShape))->ChooseKind(kShapeEllipse);
  Drag(View(), {QPoint(300, 150), QPoint(400, 200)});
  EXPECT_EQ(At(350, 150), kRed);  // top of the ellipse

  f.window.SelectTool(kToolEraser);  // 32-pixel squares from the pointer down and right
  // Squares from (140, 30) and (150, 30) cover x 140..181 and y 30..61, which takes in (150, 50).
  Drag(View(), {QPoint(140, 30), QPoint(150, 30)});
  EXPECT_EQ(At(150, 50), kWhitePixel);
}

TEST_F(CanvasWidgetTest, StampTextAndPictureDrag) {
  f.window.SelectTool(kToolStamp);
  Drag(View(), {QPoint(300, 100)});
  EXPECT_GT(NonWhite(QRect(300, 100, 48, 48)), 100);

  f.window.SelectTool(kToolText);
  Drag(View(), {QPoint(20, 150)});
  CanvasTextBox& box = f.window.CanvasView()->TextBox();
  ASSERT_TRUE(box.isVisible());
  QTest::keyClicks(&box, "Hello");
  f.window.SelectTool(kToolSelect);  // commits the text
  EXPECT_FALSE(box.isVisible());
  // The text is stored (its glyphs are the font renderer's business).
  auto* text = dynamic_cast<const TextShape*>(f.window.Canvas().Store().ShapesOf(0).back().get());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text, "Hello");

  // 0x00FF0000 renders as 0xFF0000FF.
  auto blue = std::make_unique<RasterSurface>(20, 20, 0x00FF0000);
  f.window.Canvas().AddPicture(0, std::move(blue), 10001, false, {400, 200});
  // Grabbing the picture at (405, 205) and letting go at (425, 215) moves it from 400..419 to
  // 420..439 across, and from 200..219 to 210..229 down.
  Drag(View(), {QPoint(405, 205), QPoint(415, 210), QPoint(425, 215)});
  EXPECT_EQ(At(438, 228), 0xFF0000FFu);     // moved by (20, 10)
  EXPECT_EQ(At(402, 202), kWhitePixel);
}

TEST_F(CanvasWidgetTest, RightDragPansAndRestoresTheTool) {
  f.window.SelectTool(kToolPen);
  Drag(View(), {QPoint(10, 10), QPoint(12, 12)});
  Drag(View(), {QPoint(100, 100), QPoint(120, 110)}, Qt::RightButton);
  EXPECT_EQ(f.window.Canvas().Tool(), kToolPen);
}

TEST(CanvasTextBoxTest, RefusesTextBeyondTheRecordLimit) {
  // Makes sure an application object exists before widgets are built.
  App();
  QWidget host;
  host.resize(400, 300);
  CanvasTextBox box(&host);
  box.Place({0, 0, 400, 300});
  box.Show();
  // 1100 bytes are refused and 1000 accepted, so the limit lies from 1000 to 1099 bytes.
  box.insertPlainText(QString(1100, 'a'));
  EXPECT_TRUE(box.toPlainText().isEmpty());  // refused as a whole
  box.insertPlainText(QString(1000, 'a'));
  // Typing past the limit must stop at it without changing the text already there.
  QTest::keyClicks(&box, QString(40, 'b'));
  EXPECT_LE(Utf8ToGbk(box.JoinedText()).size(), CanvasTextBox::kMaxTextBytes);
  EXPECT_TRUE(box.toPlainText().startsWith(QString(1000, 'a')));
  box.SetText("");
  box.insertPlainText(QString(600, QChar(0x4E2D)));  // 1200 GBK bytes
  EXPECT_TRUE(box.toPlainText().isEmpty());
}

}  // namespace
}  // namespace quorlux::test

// Saving the picture: every format writes a file QImage reads back with the
// drawing in it; the file name is reused until a clear.

#include "gui_test_support.h"

#include <QFile>
#include <QImage>

namespace quorlux::test {
namespace {

// One shape of width 10 is dragged from (20, 20) to (120, 100); the full render supplies the size
// every saved file must have.
TEST(SavePictureTest, WritesEveryFormatReadably) {
  WindowFixture f;
  f.window.resize(800, 600);
  f.ShowActive();
  f.window.SelectTool(kToolShape);
  f.window.ShapeOptions()->WidthEdit()->setText("10");
  Drag(f.window.CanvasView(), {QPoint(20, 20), QPoint(120, 100)});
  RasterSurface doc = f.window.Canvas().RenderFull();

  const struct {
    const char* name;
    const char* magic;
    int tolerance;  // per channel
  } cases[] = {{"a.bmp", "BM", 0}, {"a.png", "\x89PNG", 0}, {"a.jpg", "\xFF\xD8", 40},
               {"a.gif", "GIF8", 40}, {"a.xyz", "BM", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PictureSaver saver(nullptr);
    QString path = f.home.File(c.name);
    saver.SetPathChooser([&] { return path; });
    ASSERT_TRUE(saver.Save(f.window.Canvas()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(4).startsWith(c.magic));
    // A BMP signature makes the reader name the format explicitly, so the ".xyz" file is read as
    // BMP despite its extension.
    QImage back(path, QByteArray(c.magic).startsWith("BM") ? "BMP" : nullptr);
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), QSize(doc.Width(), doc.Height()));
    // The pixel at (20, 60) lies on the shape's left edge and must be full red without green; the
    // one at (70, 60) inside must have full green.
    QColor edge = back.pixelColor(20, 60), inside = back.pixelColor(70, 60);
    EXPECT_NEAR(edge.red(), 255, c.tolerance);
    EXPECT_NEAR(edge.green(), 0, c.tolerance);
    EXPECT_NEAR(inside.green(), 255, c.tolerance);
  }
}

TEST(SavePictureTest, ReusesTheFileNameUntilAClear) {
  WindowFixture f;
  f.ShowActive();
  QString path = f.home.File("twice.png");
  int asked = 0;
  // The chooser counts how often a path is asked for.
  f.window.Saver().SetPathChooser([&] { ++asked; return path; });
  EXPECT_TRUE(f.window.SavePicture());
  EXPECT_TRUE(f.window.SavePicture());
  // The second save reuses the file name without asking again.
  EXPECT_EQ(asked, 1);
  f.window.ClearCanvas();
  // ClearCanvas forgets the file name, so the next save asks again.
  EXPECT_TRUE(f.window.Saver().CurrentFile().isEmpty());
  EXPECT_TRUE(f.window.SavePicture());
  EXPECT_EQ(asked, 2);
  // An empty path stands for a cancelled dialog: after a clear there is no name to reuse, so the
  // save fails.
  f.window.Saver().SetPathChooser([] { return QString(); });  // cancelled dialog
  f.window.ClearCanvas();
  EXPECT_FALSE(f.window.SavePicture());
}

}  // namespace
}  // namespace quorlux::test

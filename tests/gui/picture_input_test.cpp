// Pictures entering the window's canvas: "打开", Ctrl+V from the clipboard
// and "抓屏" through the capture helper (the real helper delivering a known
// picture, a helper that dies, one that is missing).

#include "gui_test_support.h"

#include "drawing/image_codec.h"
#include "drawing/shape_images.h"

#include <QClipboard>
#include <QDir>
#include <QSignalSpy>

namespace quorlux::test {
namespace {

QImage Known(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(x * 3 % 256, y * 5 % 256, (x ^ y) % 256));
  return image;
}

// The pictures in the local user's slot, oldest first.
std::vector<const PictureShape*> OwnPictures(MainWindow& w) {
  std::vector<const PictureShape*> out;
  for (const auto& s : w.Canvas().Store().ShapesOf(0))
    if (s->kind == kKindPicture) out.push_back(static_cast<const PictureShape*>(s.get()));
  return out;
}

void ExpectSameImage(const PictureShape& pic, const QImage& want) {
  ASSERT_TRUE(pic.image);
  ASSERT_EQ(pic.image->Width(), want.width());
  ASSERT_EQ(pic.image->Height(), want.height());
  for (int y = 0; y < want.height(); ++y)
    for (int x = 0; x < want.width(); ++x)
      ASSERT_EQ(pic.image->Row(y)[x] & 0xFFFFFFu, want.pixel(x, y) & 0xFFFFFFu) << x << "," << y;
}

TEST(PictureInputTest, OpenedAndPastedPicturesCountOnFromTheFirstNumber) {
  WindowFixture f;
  f.window.show();
  const QImage opened = Known(50, 40);
  ASSERT_TRUE(opened.save(f.home.File("a.png")));
  f.window.SetPictureChooser([&] { return f.home.File("a.png"); });
  f.window.SelectTool(kToolPen);
  f.window.OpenPicture();

  QApplication::clipboard()->setImage(Known(30, 20));
  f.window.PasteClipboardPicture();

  auto pics = OwnPictures(f.window);
  ASSERT_EQ(pics.size(), 2u);
  EXPECT_EQ(pics[0]->pictureId, 10001);
  EXPECT_EQ(pics[1]->pictureId, 10002);
  EXPECT_FALSE(pics[0]->stretch);
  EXPECT_TRUE(pics[1]->stretch) << "a pasted picture is fitted";
  ExpectSameImage(*pics[0], opened);
  ExpectSameImage(*pics[1], Known(30, 20));
  EXPECT_EQ(f.window.Canvas().Tool(), kToolSelect) << "pasting chooses the select tool";
  // The clipboard's picture is kept as bmp/<date and time>.bmp.
  QStringList kept = QDir(f.home.File("bmp")).entryList({"*.bmp"}, QDir::Files);
  ASSERT_EQ(kept.size(), 1);
  EXPECT_TRUE(QRegularExpression("^20\\d{6,12}\\.bmp$").match(kept.front()).hasMatch()) << kept.front().toStdString();
  DecodedImage back = LoadImageFile(f.home.File("bmp/" + kept.front()).toStdString());
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back.image.Width(), 30);

  // A file that is no picture: a message and nothing placed.
  QFile junk(f.home.File("junk.jpg"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("not a picture");
  junk.close();
  f.window.SetPictureChooser([&] { return f.home.File("junk.jpg"); });
  f.window.OpenPicture();
  EXPECT_EQ(OwnPictures(f.window).size(), 2u);
  ASSERT_FALSE(f.ui.Asked().empty());
  EXPECT_EQ(f.ui.Asked().back().rfind("无法打开图片：", 0), 0u) << f.ui.Asked().back();
}

// Each helper ends in the picture on the canvas, or in "抓屏错误" with the
// window restored and nothing placed.
TEST(PictureInputTest, CaptureRunsTheHelperAndPastesWhatItDelivers) {
  struct Case {
    const char* name;
    QString program;
    QStringList arguments;
    bool delivered;
  };
  WindowFixture f;
  const QImage known = Known(64, 48);
  ASSERT_TRUE(known.save(f.home.File("known.png")));
  const Case cases[] = {
      {"helper delivering a known picture", QUORL_CAPTURE_PATH, {"--from-file", f.home.File("known.png")}, true},
      {"missing helper", f.home.File("no-such-helper"), {}, false},
      {"helper dying before DATA READY", "/bin/sh", {"-c", "kill -SEGV $$", "sh"}, false},
      {"helper failing", "/bin/sh", {"-c", "exit 2", "sh"}, false},
  };
  std::size_t placed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.window.show();
    f.ui.Script({});
    std::size_t askedBefore = f.ui.Asked().size();
    f.window.Capture().SetProgram(c.program, c.arguments);
    QSignalSpy delivered(&f.window.Capture(), &ScreenCapture::Delivered);
    QSignalSpy failed(&f.window.Capture(), &ScreenCapture::Failed);
    f.window.CaptureScreen();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delivered.isEmpty() || !failed.isEmpty(); }, 20000));
    EXPECT_FALSE(f.window.isMinimized());
    if (c.delivered) {
      ++placed;
      auto pics = OwnPictures(f.window);
      ASSERT_EQ(pics.size(), placed);
      ExpectSameImage(*pics.back(), known);
      EXPECT_EQ(f.ui.Asked().size(), askedBefore);
      EXPECT_FALSE(QApplication::clipboard()->image().isNull()) << "the picture stays on the clipboard";
    } else {
      EXPECT_EQ(OwnPictures(f.window).size(), placed);
      ASSERT_EQ(f.ui.Asked().size(), askedBefore + 1);
      EXPECT_EQ(f.ui.Asked().back(), "抓屏错误");
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.window.Capture().Running(); }, 10000));
  }
}

}  // namespace
}  // namespace quorlux::test

namespace quorlux::test {
namespace {

// While a member's picture arrives, its marker shows at (100, 100) of the canvas.
TEST(PictureInputTest, TheArrivalMarkerShowsUntilThePictureIsPlaced) {
  WindowFixture f;
  f.window.show();
  CanvasWidget* canvas = f.window.CanvasView();
  const QImage before = canvas->grab().toImage();
  // Pixels of the marker's place that differ from the canvas without it.
  auto changed = [&] {
    QImage shot = canvas->grab().toImage();
    int n = 0;
    for (int y = 100; y < 150; ++y)
      for (int x = 100; x < 140; ++x) n += shot.pixel(x, y) != before.pixel(x, y);
    return n;
  };
  canvas->ShowArrivalMarker();
  EXPECT_TRUE(canvas->ArrivalMarkerShown());
  EXPECT_GT(changed(), 200);
  canvas->HideArrivalMarker();
  EXPECT_EQ(changed(), 0);
}

}  // namespace
}  // namespace quorlux::test

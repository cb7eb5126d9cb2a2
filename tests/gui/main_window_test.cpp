// The main window: layout by width, the overflow menu, the resize grip,
// key routing, the pen button's style cycle, and the closing sequence.

#include "gui_test_support.h"

#include "base/log_file.h"
#include "base/text_codec.h"

#include <QFile>

namespace quorlux::test {
namespace {

TEST(MainLayoutTest, NarrowWindowsHideCommandsIntoTheOverflowMenu) {
  struct Case {
    int width;
    std::vector<int> hidden;
    QStringList menu;
  };
  // At 1020 px everything fits; narrower widths hide help first, then about, then undo, redo and
  // reset, and the menu lists the hidden ones in button order.
  const Case cases[] = {
      {1020, {}, {}},
      {1019, {kCmdHelp}, {"帮助文档"}},
      {944, {kCmdAbout, kCmdHelp}, {"关于QUORL", "帮助文档"}},
      {684,
       {kCmdUndo, kCmdRedo, kCmdReset, kCmdAbout, kCmdHelp},
       {"撤消操作[Ctrl+Z]", "恢复操作[Ctrl+Y]", "重置画布[Ctrl+X]", "关于QUORL", "帮助文档"}},
  };
  WindowFixture f;
  f.ShowActive();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    f.window.resize(c.width, 600);
    for (int id : {kCmdOpen, kCmdSave, kCmdCapture, kCmdUndo, kCmdRedo, kCmdReset, kCmdAbout, kCmdHelp}) {
      bool shouldHide = std::find(c.hidden.begin(), c.hidden.end(), id) != c.hidden.end();
      EXPECT_EQ(f.window.Button(id)->isHidden(), shouldHide) << id;
    }
    // The overflow button shows only when at least one command is hidden.
    EXPECT_EQ(f.window.Button(kCmdOverflow)->isHidden(), c.hidden.empty());
    // The caller owns the built menu, so it is deleted at the end of each case.
    std::unique_ptr<QMenu> menu(f.window.BuildOverflowMenu());
    QStringList texts;
    for (QAction* a : menu->actions()) texts << a->text();
    EXPECT_EQ(texts, c.menu);
    // Whatever shows must not run into the overflow button or the advert.
    for (const CommandSlot& s : ComputeMainLayout(c.width, 600).commands)
      if (s.visible) {
        // The right 230 px are kept free for the overflow button and the advert.
        EXPECT_LE(s.rect.right(), c.width - 230);
      }
  }
}

TEST(MainLayoutTest, GripKeepsTheMinimumSize) {
  struct Case {
    QSize proposed;
    std::optional<QSize> result;
  };
  const Case cases[] = {
      {{500, 500}, QSize(600, 500)},
      {{500, 400}, std::nullopt},
      {{700, 300}, QSize(700, 480)},
      {{900, 700}, QSize(900, 700)},
  };
  // The grip raises the width to at least 600 and the height to at least 480, for example 700x300
  // becomes 700x480; it gives no size when both sides are below the minimum, as with 500x400.
  for (const Case& c : cases) EXPECT_EQ(GripSize(c.proposed), c.result) << c.proposed.width() << "x" << c.proposed.height();
}

TEST(MainWindowTest, DraggingTheGripResizesWithTheMinimum) {
  WindowFixture f;
  f.ShowActive();
  f.window.setGeometry(100, 100, 800, 600);
  // 5 px inside the bottom-right corner of the 800x600 window, where the grip is.
  QPoint grip(795, 595);
  Mouse(&f.window, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
  // A proposed size of 500x500 has its width raised to 600, so the window becomes 600x500.
  Mouse(&f.window, QEvent::MouseMove, QPoint(500, 500) - QPoint(0, 0), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(f.window.size(), QSize(600, 500));
  Mouse(&f.window, QEvent::MouseMove, QPoint(500, 400), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(f.window.size(), QSize(600, 500));  // both below the minimum: unchanged
  Mouse(&f.window, QEvent::MouseButtonRelease, QPoint(500, 400), Qt::LeftButton, Qt::NoButton);
}

TEST(MainWindowTest, ToolKeysWaitForTheChatInputToLoseFocus) {
  WindowFixture f;
  f.ShowActive();
  f.window.SelectTool(kToolPen);
  f.window.ChatInput()->setFocus();
  ASSERT_TRUE(f.window.ChatInput()->hasFocus());
  QTest::keyClicks(f.window.ChatInput(), "pat");
  EXPECT_EQ(f.window.ChatInput()->text(), "pat");
  EXPECT_EQ(f.window.Canvas().Tool(), kToolPen);
  // Escape in the chat input brings back the select tool.
  QTest::keyClick(f.window.ChatInput(), Qt::Key_Escape);
  EXPECT_EQ(f.window.Canvas().Tool(), kToolSelect);

  f.window.CanvasView()->setFocus();
  struct Case {
    Qt::Key key;
    int tool;
  };
  const Case cases[] = {{Qt::Key_P, kToolPen},   {Qt::Key_U, kToolShape}, {Qt::Key_T, kToolText},
                        {Qt::Key_R, kToolStamp}, {Qt::Key_G, kToolFill},  {Qt::Key_E, kToolEraser},
                        {Qt::Key_A, kToolSelect}};
  for (const Case& c : cases) {
    QTest::keyClick(QApplication::focusWidget(), c.key);
    EXPECT_EQ(f.window.Canvas().Tool(), c.tool) << c.key;
    // Each key also shows that tool's option panel.
    EXPECT_FALSE(f.window.Panel(c.tool)->isHidden());
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_S);  // S is not the stamp's key
  EXPECT_EQ(f.window.Canvas().Tool(), kToolSelect);
}

TEST(MainWindowTest, CtrlSSavesWithoutChoosingTheStamp) {
  WindowFixture f;
  f.ShowActive();
  f.window.CanvasView()->setFocus();
  QString path = f.home.File("pic.png");
  int asked = 0;
  f.window.Saver().SetPathChooser([&] { ++asked; return path; });
  // Ctrl+S saves through the path chooser and leaves the tool unchanged; plain R afterwards still
  // chooses the stamp.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(QFile::exists(path));
  EXPECT_EQ(f.window.Canvas().Tool(), kToolSelect);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_R);
  EXPECT_EQ(f.window.Canvas().Tool(), kToolStamp);
}

TEST(MainWindowTest, PenButtonCyclesTheStyles) {
  WindowFixture f;
  SpriteButton* pen = f.window.ToolButton(kToolPen);
  const struct {
    int style;
    const char* label;
  } expected[] = {{0, "手画线"}, {1, "直线"}, {2, "喷枪"}, {3, "箭头"}, {14, "行数线"}, {15, "篱笆线"}, {17, "点划线"}, {0, "手画线"}};
  QTest::mouseClick(pen, Qt::LeftButton);  // chooses the pen, style unchanged
  EXPECT_EQ(f.window.Canvas().Tool(), kToolPen);
  EXPECT_EQ(f.window.Canvas().Drawer(0).penStyle, 0);
  for (std::size_t i = 1; i < std::size(expected); ++i) {
    QTest::mouseClick(pen, Qt::LeftButton);
    EXPECT_EQ(f.window.Canvas().Drawer(0).penStyle, expected[i].style);
    EXPECT_EQ(f.window.PenOptions()->StyleName(), QString::fromUtf8(expected[i].label));
  }
}

TEST(MainWindowTest, CancelOnTheCloseQuestionKeepsEverythingRunning) {
  WindowFixture f;
  f.ShowActive();
  f.window.SelectTool(kToolPen);
  // The drag leaves the canvas changed, so closing asks the save question.
  Drag(f.window.CanvasView(), {QPoint(20, 20), QPoint(60, 40)});
  ASSERT_FALSE(f.window.Canvas().IsClean());

  f.ui.Script({Answer::Cancel});
  // Cancel makes close() return false; the tray icon stays and no shutdown happens.
  EXPECT_FALSE(f.window.close());
  EXPECT_TRUE(f.window.isVisible());
  EXPECT_TRUE(f.window.TrayIconAdded());
  EXPECT_EQ(f.services.shutdowns, 0);
  ASSERT_EQ(f.ui.Asked().size(), 1u);
  EXPECT_EQ(f.ui.Asked()[0], kSaveQuestion);

  // Yes saves, then the window closes, the tray icon goes and the network stops.
  QString path = f.home.File("closing.bmp");
  f.window.Saver().SetPathChooser([&] { return path; });
  bool closedCallback = false;
  f.window.SetOnClosed([&] { closedCallback = true; });
  AppLog().SetThreshold(6);
  f.ui.Script({Answer::Yes});
  EXPECT_TRUE(f.window.close());
  EXPECT_TRUE(QFile::exists(path));
  EXPECT_FALSE(f.window.TrayIconAdded());
  EXPECT_EQ(f.services.shutdowns, 1);
  EXPECT_TRUE(closedCallback);
  QFile log(QString::fromStdString(AppLog().Path()));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  QByteArray bytes = log.readAll();
  // The log is read as GBK and turned into UTF-8 before the search for the closing line.
  EXPECT_NE(GbkToUtf8(std::string_view(bytes.constData(), bytes.size())).find("应用结束"), std::string::npos);
}

TEST(MainWindowTest, CleanCanvasClosesWithoutAsking) {
  WindowFixture f;
  f.ShowActive();
  // An unchanged canvas closes without a question but still shuts the services down once.
  EXPECT_TRUE(f.window.close());
  EXPECT_TRUE(f.ui.Asked().empty());
  EXPECT_EQ(f.services.shutdowns, 1);
}

}  // namespace
}  // namespace quorlux::test

namespace quorlux::test {
namespace {
// Returns -1 when the sizes differ, otherwise the number of differing pixels; for example, two 2x2
// surfaces that differ in one pixel give 1.
int64_t PixelDiffOf(const quorlux::RasterSurface& a, const quorlux::RasterSurface& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return -1;
  int64_t n = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) n += a.Row(y)[x] != b.Row(y)[x];
  return n;
}
}  // namespace

TEST(MainWindowTest, ABoardSavedAsADocumentClosesWithoutAskingAndReopensWithItsPages) {
  WindowFixture f;
  f.ShowActive();
  f.window.SelectTool(kToolPen);
  Drag(f.window.CanvasView(), {QPoint(20, 20), QPoint(60, 40)});
  // A second page, so the saved document must carry two pages with different drawings.
  ASSERT_TRUE(f.window.Canvas().AddPage());
  Drag(f.window.CanvasView(), {QPoint(30, 80), QPoint(90, 20)});
  ASSERT_TRUE(f.window.ChangedSinceSave());
  const QString path = f.home.File("lesson.qlx");
  f.window.Saver().SetPathChooser([&] { return path; });
  // A .qlx path saves the board as a document and clears the changed flag.
  ASSERT_TRUE(f.window.SavePicture());
  EXPECT_TRUE(f.window.StatusText().contains("lesson.qlx"));  // the save shows that it happened
  EXPECT_FALSE(f.window.ChangedSinceSave());
  // Both pages are rendered now, so the reopened board can be compared with them pixel by pixel.
  const RasterSurface page0 = f.window.Canvas().RenderPage(0), page1 = f.window.Canvas().RenderPage(1);

  // Another window opens it: both pages, pixel for pixel.
  WindowFixture g;
  g.ShowActive();
  ASSERT_TRUE(g.window.OpenBoard(path));
  ASSERT_EQ(g.window.Canvas().PageCount(), 2u);
  EXPECT_EQ(PixelDiffOf(g.window.Canvas().RenderPage(0), page0), 0);
  EXPECT_EQ(PixelDiffOf(g.window.Canvas().RenderPage(1), page1), 0);

  // Saved as a document, the board closes with no question.
  EXPECT_TRUE(f.window.close());
  EXPECT_TRUE(f.ui.Asked().empty());
}

}  // namespace quorlux::test

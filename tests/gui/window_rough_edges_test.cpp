// What a user runs into in the main window: tool keys after panel changes,
// editing keys in the chat line, the slider pop-up near its maximum, the
// text panel's colour, a live patterned stroke across a repaint, the title,
// and the pen panel's labels and menu pictures.

#include "gui_test_support.h"

#include "app/gui/app_names.h"

#include <QClipboard>
#include <QWindow>
#include <functional>

namespace quorlux::test {
namespace {

SpriteButton* PanelButton(OptionPanel* panel, int id) {
  for (SpriteButton* b : panel->findChildren<SpriteButton*>())
    if (b->Id() == id) return b;
  return nullptr;
}

QWidget* FocusOrWindow(MainWindow& w) {
  QWidget* f = QApplication::focusWidget();
  return f ? f : &w;
}

TEST(WindowFocusTest, ToolKeysKeepWorkingAfterAnyPanelChange) {
  struct Case {
    const char* name;
    int tool;
    std::function<QWidget*(MainWindow&)> focus;
    std::function<void(MainWindow&)> change;
  };
  auto escape = [](MainWindow& w) { QTest::keyClick(FocusOrWindow(w), Qt::Key_Escape); };
  const Case cases[] = {
      {"Escape in the pen width edit", kToolPen, [](MainWindow& w) { return w.PenOptions()->WidthEdit(); }, escape},
      {"Escape in the shape transparency edit", kToolShape,
       [](MainWindow& w) { return w.ShapeOptions()->TransparencyEdit(); }, escape},
      {"Escape in the fill transparency edit", kToolFill,
       [](MainWindow& w) { return w.FillOptions()->TransparencyEdit(); }, escape},
      {"another tool button clicked", kToolPen, [](MainWindow& w) { return w.PenOptions()->WidthEdit(); },
       [](MainWindow& w) { QTest::mouseClick(w.ToolButton(kToolStamp), Qt::LeftButton); }},
      {"tool chosen while an edit has the focus", kToolShape,
       [](MainWindow& w) { return w.ShapeOptions()->WidthEdit(); }, [](MainWindow& w) { w.SelectTool(kToolText); }},
      {"tool key typed in a panel edit", kToolPen, [](MainWindow& w) { return w.PenOptions()->TransparencyEdit(); },
       [](MainWindow& w) { w.SelectTool(kToolEraser); }},
  };
  WindowFixture f;
  f.ShowActive();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.window.SelectTool(c.tool);
    QWidget* focus = c.focus(f.window);
    focus->setFocus();
    ASSERT_TRUE(focus->hasFocus());
    c.change(f.window);
    EXPECT_NE(QApplication::focusWidget(), f.window.ChatInput());
    EXPECT_TRUE(f.window.ToolShortcutsEnabled());
    QTest::keyClick(FocusOrWindow(f.window), Qt::Key_U);
    EXPECT_EQ(f.window.Canvas().Tool(), kToolShape);
    QTest::keyClick(FocusOrWindow(f.window), Qt::Key_E);
    EXPECT_EQ(f.window.Canvas().Tool(), kToolEraser);
    EXPECT_EQ(f.window.ChatInput()->text(), "");
  }
}

TEST(ChatKeysTest, EditingKeysInTheChatLineEditTheTextAndSpareTheCanvas) {
  WindowFixture f;
  f.ShowActive();
  f.window.SelectTool(kToolPen);
  Drag(f.window.CanvasView(), {QPoint(20, 20), QPoint(60, 20), QPoint(100, 20)});
  auto strokeShown = [&] { return (f.window.Canvas().RenderFull().Row(20)[60] | 0xFF000000u) != 0xFFFFFFFFu; };
  ASSERT_TRUE(strokeShown());

  QLineEdit* chat = f.window.ChatInput();
  QTest::mouseClick(chat, Qt::LeftButton);
  ASSERT_TRUE(chat->hasFocus());
  QTest::keyClicks(chat, "hello");
  QTest::keyClick(chat, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(chat, Qt::Key_X, Qt::ControlModifier);  // cut
  EXPECT_EQ(chat->text(), "");
  EXPECT_EQ(QApplication::clipboard()->text(), "hello");
  EXPECT_TRUE(strokeShown());  // the canvas was not reset
  EXPECT_TRUE(f.ui.Asked().empty());
  QTest::keyClick(chat, Qt::Key_V, Qt::ControlModifier);  // paste the text, not a picture
  EXPECT_EQ(chat->text(), "hello");
  EXPECT_EQ(f.window.Canvas().Tool(), kToolPen);  // a picture paste would choose the selection tool
  QTest::keyClick(chat, Qt::Key_Z, Qt::ControlModifier);  // undoes the paste
  EXPECT_EQ(chat->text(), "");
  EXPECT_TRUE(strokeShown());  // the stroke is not undone

  // Elsewhere the keys keep their canvas meaning.
  f.window.CanvasView()->setFocus();
  QTest::keyClick(f.window.CanvasView(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_FALSE(strokeShown());
  QTest::keyClick(f.window.CanvasView(), Qt::Key_Y, Qt::ControlModifier);
  EXPECT_TRUE(strokeShown());
  QTest::keyClick(f.window.CanvasView(), Qt::Key_X, Qt::ControlModifier);
  EXPECT_FALSE(strokeShown());
}

TEST(SliderPopupTest, DraggingToTheRightEndReachesTheMaximumWithTheWholeThumb) {
  struct Case {
    int tool;
    int button;
    int maximum;
  };
  const Case cases[] = {{kToolPen, 1079, 40}, {kToolPen, 1206, 100}, {kToolShape, 1079, 40}, {kToolFill, 1079, 100}};
  WindowFixture f;
  f.ShowActive();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tool) + "/" + std::to_string(c.button));
    f.window.SelectTool(c.tool);
    OptionPanel* panel = f.window.Panel(c.tool);
    SpriteButton* opener = PanelButton(panel, c.button);
    ASSERT_NE(opener, nullptr);
    QTest::mouseClick(opener, Qt::LeftButton);
    ASSERT_NE(panel->SliderWindow(), nullptr);
    BitmapSlider& s = panel->SliderWindow()->Slider();
    ASSERT_EQ(s.Max(), c.maximum);
    const int thumbHalf = 6;  // the thumb bitmap is 12 wide
    Drag(&s, {QPoint(s.ThumbCentre(s.Pos()), 10), QPoint(s.width() / 2, 10), QPoint(s.width() - 1, 10)});
    EXPECT_EQ(s.Pos(), c.maximum);
    EXPECT_LE(s.ThumbCentre(s.Pos()) + thumbHalf, s.width());
    EXPECT_GE(s.ThumbCentre(s.Min()) - thumbHalf, 0);
    Drag(&s, {QPoint(s.ThumbCentre(s.Pos()), 10), QPoint(0, 10)});
    EXPECT_EQ(s.Pos(), 0);
    if (c.maximum == 40) {
      EXPECT_EQ(f.window.Shared().width, 1);
    }
    panel->SliderWindow()->hide();
  }
}

TEST(TextPanelColourTest, OnlyTheTextPanelSetsTheTextColour) {
  WindowFixture f;
  f.ShowActive();
  Colour next = 0;
  f.window.SetColourChooser([&](Colour, Colour& c) {
    c = next;
    return true;
  });
  struct Case {
    int tool;
    Colour colour;
    Colour textAfter;  // the text colour once the button was used
  };
  // The text colour starts red; the pen and shape colours leave it alone,
  // the text panel's button sets it (and the base colour with it).
  const Case cases[] = {{kToolPen, 0x0000FF00, 0x000000FF},
                        {kToolShape, 0x00FF0000, 0x000000FF},
                        {kToolText, 0x00123456, 0x00123456},
                        {kToolPen, 0x00654321, 0x00123456}};
  for (const Case& c : cases) {
    f.window.SelectTool(c.tool);
    next = c.colour;
    ColourButton* button = c.tool == kToolPen     ? f.window.PenOptions()->ColourBtn()
                           : c.tool == kToolShape ? f.window.ShapeOptions()->ColourBtn()
                                                  : f.window.TextOptions()->ColourBtn();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(f.window.Canvas().BaseColour(), c.colour);
    f.window.SelectTool(kToolText);
    EXPECT_EQ(f.window.TextOptions()->ColourBtn()->GetColour(), c.textAfter);
    EXPECT_EQ(f.window.Canvas().CurrentTextStyle().colour, c.textAfter);
    // A new size keeps the colour.
    f.window.TextOptions()->Sizes()->setCurrentText(f.window.TextOptions()->Sizes()->currentText() == "24" ? "32" : "24");
    EXPECT_EQ(f.window.Canvas().CurrentTextStyle().colour, c.textAfter);
  }
}

TEST(LiveStrokeTest, PatternedStrokeSurvivesARepaintAndAScroll) {
  WindowFixture f;
  f.window.resize(800, 600);
  f.ShowActive();
  f.window.SelectTool(kToolPen);
  f.window.PenOptions()->OnStyleCommand(19);  // a patterned style
  ASSERT_EQ(f.window.Canvas().Drawer(0).penStyle, 4);
  QWidget* view = f.window.CanvasView();
  Mouse(view, QEvent::MouseButtonPress, QPoint(50, 100), Qt::LeftButton, Qt::LeftButton);
  f.window.Canvas().Paint();  // the screen as a repaint composes it, document edges included
  for (int x = 60; x <= 300; x += 10) Mouse(view, QEvent::MouseMove, QPoint(x, 100 + (x % 30)), Qt::NoButton, Qt::LeftButton);
  auto inked = [&](const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += (img.pixel(x, y) | 0xFF000000u) != 0xFFFFFFFFu;
    return n;
  };
  const QImage live = f.window.CanvasView()->ScreenImage();
  ASSERT_GT(inked(live), 100);

  f.window.Canvas().Paint();  // a repaint in the middle of the stroke
  EXPECT_EQ(f.window.CanvasView()->ScreenImage(), live);
  f.window.Canvas().OnVScroll(ScrollCode::LineForward, 0);
  f.window.Canvas().OnVScroll(ScrollCode::LineBack, 0);
  EXPECT_EQ(f.window.CanvasView()->ScreenImage(), live);

  // The stroke goes on from where it was and is stored whole at release.
  for (int x = 310; x <= 400; x += 10) Mouse(view, QEvent::MouseMove, QPoint(x, 100), Qt::NoButton, Qt::LeftButton);
  EXPECT_GT(inked(f.window.CanvasView()->ScreenImage()), inked(live));
  Mouse(view, QEvent::MouseButtonRelease, QPoint(400, 100), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(f.window.Canvas().Store().ShapesOf(0).size(), 1u);
}

TEST(MainWindowTitleTest, TitleIsExactlyTheProductLine) {
  App();
  SetApplicationNames();
  // Qt appends a display name to titles that do not end with it; the
  // program sets none, so the name is the application's own.
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), QGuiApplication::applicationName());
  WindowFixture f;
  f.window.show();
  EXPECT_EQ(f.window.windowTitle(), QString("Quorlux(局域网版)"));
  ASSERT_NE(f.window.windowHandle(), nullptr);
  EXPECT_EQ(f.window.windowHandle()->title(), QString("Quorlux(局域网版)"));
}

TEST(PenPanelTest, LabelsAndReadableStylePictures) {
  WindowFixture f;
  f.window.resize(800, 600);
  f.ShowActive();
  f.window.SelectTool(kToolPen);
  PenPanel* pen = f.window.PenOptions();
  QStringList labels;
  for (QLabel* l : pen->findChildren<QLabel*>()) labels << l->text();
  for (const char* text : {"画笔", "颜色：", "线型：", "样式：", "手画线", "线宽：", "透明："})
    EXPECT_TRUE(labels.contains(QString::fromUtf8(text))) << text;
  QMenu* menu = pen->StyleMenu();
  EXPECT_EQ(menu->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, menu), 48);
  ASSERT_EQ(menu->actions().size(), 7);
  for (QAction* a : menu->actions()) EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();

  pen->OnStyleCommand(43);
  EXPECT_EQ(pen->StyleName(), "珍珠线");
  QByteArray dir = qgetenv("QUORLUX_SCREENSHOT_DIR");
  if (!dir.isEmpty()) {
    pen->OnStyleCommand(38);
    EXPECT_TRUE(pen->grab(QRect(0, 0, 540, pen->height())).save(QString::fromLocal8Bit(dir) + "/pen_panel.png"));
    menu->popup(pen->mapToGlobal(QPoint(185, 30)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    EXPECT_TRUE(menu->grab().save(QString::fromLocal8Bit(dir) + "/pen_style_menu.png"));
    menu->hide();
    f.window.SelectTool(kToolText);  // the skinned drop-down lists
    TextPanel* text = f.window.TextOptions();
    EXPECT_TRUE(text->grab(QRect(0, 0, 400, text->height())).save(QString::fromLocal8Bit(dir) + "/text_panel.png"));
  }
}

}  // namespace
}  // namespace quorlux::test

// What a teacher meets at the board: chat that never looks delivered when
// it reached nobody, undo and redo from the chat line, the zoom, the
// projector mode, the caption's menu and the room kept for the roster panel.

#include "gui_test_support.h"

#include "base/log_file.h"

#include <QFile>
#include <QScrollBar>
#include <QWheelEvent>

namespace quorlux::test {
namespace {

// A chat link on a running network: nobody is ticked; `inGroup` and
// `members` say what the group offers instead.
struct LobbyChatLink final : ChatLink {
  // These fields feed InGroup and GroupMembers. A test sets them before sending, so each case can
  // choose what the group offers.
  bool inGroup = false;
  std::vector<ChatTarget> members;
  // Records the target id of every SendRecord call, so a test can compare who actually received
  // the line.
  std::vector<uint32_t> sentTo;
  uint32_t LocalUserId() const override { return 7; }
  std::string LocalName() const override { return "老师"; }
  bool Running() const override { return true; }
  // An empty selection means nobody is ticked, which forces the window onto its fallback path.
  std::vector<ChatTarget> Selection() const override { return {}; }
  bool MutedByBroadcastGroup() const override { return false; }
  bool InGroup() const override { return inGroup; }
  std::vector<ChatTarget> GroupMembers() const override { return members; }
  std::string NameOf(uint32_t) const override { return "用户"; }
  // Every send succeeds here and the payload is ignored; only the recipient is kept.
  bool SendRecord(const ChatTarget& to, std::span<const uint8_t>) override {
    sentTo.push_back(to.id);
    return true;
  }
};

// The services of a window on a running network. Drawing and pictures have no group, chat uses the
// lobby link above, and the mixer lives in memory.
struct NetworkedServices final : AppServices {
  NetworkedServices() : drawing(7), mixer(std::make_unique<MemoryMixer>()) {}
  DrawingLink& Drawing() override { return drawing; }
  ChatLink& Chat() override { return chat; }
  PictureLink& Pictures() override { return pictures; }
  VolumeMixer& Mixer() override { return *mixer; }
  void ShutdownNetwork() override {}
  NoGroupDrawingLink drawing;
  LobbyChatLink chat;
  NoGroupPictureLink pictures;
  std::unique_ptr<VolumeMixer> mixer;
};

struct NetworkedWindow {
  // The comma expression calls App() before MainWindow is built and then passes services. The
  // members are declared so that home, services and ui exist before the window that uses them and
  // are destroyed after it.
  NetworkedWindow() : window((App(), services), ui) { ui.Script({}); }
  TempHome home;
  NetworkedServices services;
  QtUiPort ui;
  MainWindow window;
};

TEST(TeacherChatTest, ALineWithNobodyTickedGoesToTheGroupOrStaysInTheInputWithAHint) {
  struct Case {
    const char* why;
    bool inGroup;
    std::vector<ChatTarget> members;
    std::vector<uint32_t> sentTo;
    const char* hint;  // null: the line went out
  } cases[] = {
      {"lobby", false, {}, {}, kTickSomeoneHint},
      {"group", true, {{2, "10.0.0.2", 55666}, {3, "10.0.0.3", 55666}}, {2, 3}, nullptr},
      {"group without other members", true, {}, {}, kNoMembersHint},
  };
  // Each case builds a fresh window, so hints, input text and log files do not carry over between
  // cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    NetworkedWindow f;
    f.services.chat.inGroup = c.inGroup;
    f.services.chat.members = c.members;
    f.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
    QLineEdit* chat = f.window.ChatInput();
    QTest::mouseClick(chat, Qt::LeftButton);
    QTest::keyClicks(chat, "look at the board");
    QTest::keyClick(chat, Qt::Key_Return);
    EXPECT_EQ(f.services.chat.sentTo, c.sentTo);
    if (c.hint) {
      EXPECT_EQ(f.window.ChatHint(), QString::fromUtf8(c.hint));
      EXPECT_TRUE(f.window.ChatHintLabel()->isVisible());
      EXPECT_EQ(chat->text(), "look at the board") << "the line waits in the input";
      EXPECT_FALSE(f.window.Bubble()->isVisible()) << "not shown as sent";
      // A line that never went out must leave no chat record behind on disk.
      EXPECT_FALSE(QFile::exists("Log/chatrec.log")) << "not recorded as sent";
    } else {
      EXPECT_TRUE(f.window.ChatHint().isEmpty());
      EXPECT_FALSE(f.window.ChatHintLabel()->isVisible());
      EXPECT_EQ(chat->text(), "");
      EXPECT_TRUE(f.window.Bubble()->isVisible());
    }
  }
}

TEST(TeacherKeysTest, CtrlZAndCtrlYInTheChatLineUndoTheBoardWhenTheLineHasNothingToUndo) {
  WindowFixture f;
  f.ShowActive();
  f.window.SelectTool(kToolPen);
  Drag(f.window.CanvasView(), {QPoint(20, 20), QPoint(60, 20), QPoint(100, 20)});
  // Setting the alpha byte with OR makes the test compare colour only. Any non-white pixel at
  // (60,20), the middle of the drag, counts as the stroke.
  auto strokeShown = [&] { return (f.window.Canvas().RenderFull().Row(20)[60] | 0xFF000000u) != 0xFFFFFFFFu; };
  ASSERT_TRUE(strokeShown());

  QLineEdit* chat = f.window.ChatInput();
  QTest::mouseClick(chat, Qt::LeftButton);
  ASSERT_TRUE(chat->hasFocus());
  // The line has no edit history yet, so Ctrl+Z reaches the board and removes the stroke, and
  // Ctrl+Y restores it.
  QTest::keyClick(chat, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_FALSE(strokeShown()) << "an untouched chat line hands Ctrl+Z to the board";
  QTest::keyClick(chat, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_TRUE(strokeShown());

  // Typing gives the line its own undo; only then is Ctrl+Z the line's.
  QTest::keyClicks(chat, "ab");
  // After typing, Ctrl+Z undoes the typed text and the board stroke stays.
  QTest::keyClick(chat, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(chat->text(), "");
  EXPECT_TRUE(strokeShown());
}

TEST(TeacherZoomTest, CtrlWheelZoomsTheBoardAndPointerAndCtrlZeroResets) {
  WindowFixture f;
  f.ShowActive();
  CanvasWidget* board = f.window.CanvasView();
  // Measures the visible area in document pixels rather than widget pixels.
  auto viewSize = [&] { return QSize(f.window.Canvas().Screen().Width(), f.window.Canvas().Screen().Height()); };
  const QSize before = viewSize();
  auto wheel = [&](int delta, Qt::KeyboardModifiers mods) {
    QPointF at(50, 50);
    QWheelEvent e(at, board->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, mods, Qt::NoScrollPhase,
                  false);
    QApplication::sendEvent(board, &e);
  };
  wheel(120, Qt::NoModifier);
  EXPECT_EQ(board->Zoom(), 1) << "a plain wheel does not zoom";
  wheel(120, Qt::ControlModifier);
  ASSERT_EQ(board->Zoom(), 2);
  // At zoom 2 each view dimension halves and rounds up, so a width of 801 becomes 401.
  EXPECT_EQ(viewSize(), QSize((before.width() + 1) / 2, (before.height() + 1) / 2));

  // A stroke drawn at twice the size lands at half the widget coordinates.
  f.window.SelectTool(kToolPen);
  // Widget points (40..200, 80) map to document points (20..100, 40). Row 40 at column 60 is
  // inked, while row 80 at column 120, the unscaled widget spot, stays white.
  Drag(board, {QPoint(40, 80), QPoint(120, 80), QPoint(200, 80)});
  const RasterSurface doc = f.window.Canvas().RenderFull();
  EXPECT_NE(doc.Row(40)[60] | 0xFF000000u, 0xFFFFFFFFu);
  EXPECT_EQ(doc.Row(80)[120] | 0xFF000000u, 0xFFFFFFFFu);

  // Ten more Ctrl+wheel notches stop at kMaxZoom and go no higher.
  for (int i = 0; i < 10; ++i) wheel(120, Qt::ControlModifier);
  EXPECT_EQ(board->Zoom(), CanvasWidget::kMaxZoom);
  board->setFocus();
  // Ctrl+0 resets the zoom to 1 and restores the original view size.
  QTest::keyClick(board, Qt::Key_0, Qt::ControlModifier);
  EXPECT_EQ(board->Zoom(), 1);
  EXPECT_EQ(viewSize(), before);
}

TEST(TeacherProjectorTest, F11FillsTheScreenWithAWiderPenAndLargerTextAndReturns) {
  WindowFixture f;
  f.ShowActive();
  f.window.CanvasView()->setFocus();
  const QRect normal = f.window.geometry();
  // Entering projector mode sets full screen, a 4-pixel shared pen that the first drawer also
  // uses, and text size 24 in both the combo and the canvas style.
  QTest::keyClick(f.window.CanvasView(), Qt::Key_F11);
  ASSERT_TRUE(f.window.ProjectorMode());
  EXPECT_TRUE(f.window.windowState() & Qt::WindowFullScreen);
  EXPECT_EQ(f.window.Shared().width, 4);
  EXPECT_EQ(f.window.Canvas().Drawer(0).lineWidth, 4);
  EXPECT_EQ(f.window.TextOptions()->Sizes()->currentText(), "24");
  EXPECT_EQ(f.window.Canvas().CurrentTextStyle().height, 24);

  f.window.CanvasView()->setFocus();
  QTest::keyClick(f.window.CanvasView(), Qt::Key_F11);
  EXPECT_FALSE(f.window.ProjectorMode());
  EXPECT_EQ(f.window.Shared().width, 2);
  // Leaving the mode restores width 2 and the combo entry " 9" with its leading space, while the
  // canvas text style height reads 14.
  EXPECT_EQ(f.window.TextOptions()->Sizes()->currentText(), " 9");
  EXPECT_EQ(f.window.Canvas().CurrentTextStyle().height, 14);
  // The geometry from before full screen comes back exactly.
  EXPECT_EQ(f.window.geometry(), normal);
}

TEST(TeacherWindowTest, AProjectorScreenOpensWithEveryCommandAndTheCaptionMenuHasTheAboutBox) {
  struct Case {
    QSize available, window;
  } cases[] = {{{1024, 740}, {1024, 740}}, {{800, 570}, {800, 570}}, {{1280, 1000}, {800, 600}}, {{500, 400}, {600, 480}}};
  for (const Case& c : cases) EXPECT_EQ(DefaultWindowSize(c.available), c.window) << c.available.width();
  // At 1024x740 the layout keeps every command slot visible.
  for (const CommandSlot& s : ComputeMainLayout(1024, 740).commands) EXPECT_TRUE(s.visible) << s.id;

  WindowFixture f;
  f.ShowActive();
  std::unique_ptr<QMenu> menu(f.window.BuildCaptionMenu());
  QStringList texts;
  // Separators are skipped, so the list holds only the texts of the five commands.
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) texts << a->text();
  EXPECT_EQ(texts, QStringList({"还原(&R)", "最小化(&N)", "最大化(&X)", "关闭(&C)", "关于 Quorl(&A)..."}));

  // Its "关闭" runs the closing sequence with the save question.
  f.window.SelectTool(kToolPen);
  // The stroke makes the document unsaved, so closing has to ask the save question.
  Drag(f.window.CanvasView(), {QPoint(20, 20), QPoint(60, 40)});
  // Cancel answers the save question, and the window stays open after the one question is asked.
  f.ui.Script({Answer::Cancel});
  menu->actions()[3]->trigger();
  EXPECT_EQ(f.ui.Asked(), std::vector<std::string>{kSaveQuestion});
  EXPECT_TRUE(f.window.isVisible());
}

TEST(TeacherWindowTest, TheDockedRosterPanelGetsRoomBesideTheBoard) {
  WindowFixture f;
  f.window.resize(1024, 740);
  f.ShowActive();
  const QRect board = f.window.CanvasView()->geometry();
  f.window.SetRosterRoom(200);
  // The board narrows by exactly the reserved room.
  EXPECT_EQ(f.window.CanvasView()->width(), board.width() - 200);
  // Only the window's direct child scroll bars are checked; none of the vertical ones may reach
  // into the panel's area.
  for (const QScrollBar* bar : f.window.findChildren<QScrollBar*>(Qt::FindDirectChildrenOnly)) {
    if (bar->orientation() == Qt::Vertical) {
      EXPECT_LE(bar->geometry().right(), 1024 - 208) << "the bar stays left of the panel";
    }
  }
  f.window.SetRosterRoom(0);
  // Reserving zero room gives the board back its original geometry.
  EXPECT_EQ(f.window.CanvasView()->geometry(), board);
}

}  // namespace
}  // namespace quorlux::test

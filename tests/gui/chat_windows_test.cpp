// The chat bar, the bubble and the chat record window.

#include "gui_test_support.h"

#include "chat/chat_record_file.h"
#include "chat/gui/chat_record_window.h"

#include <QFile>

namespace quorlux::test {
namespace {

// Return with only blanks in the input raises no question; the send button warns about the same
// text.
TEST(ChatWindowsTest, EmptyInputWarnsOnlyFromTheSendButton) {
  WindowFixture f;
  f.ShowActive();
  f.window.ChatInput()->setFocus();
  f.window.ChatInput()->setText("   ");
  QTest::keyClick(f.window.ChatInput(), Qt::Key_Return);
  EXPECT_TRUE(f.ui.Asked().empty());
  QTest::mouseClick(f.window.Button(kCmdSendChat), Qt::LeftButton);
  ASSERT_EQ(f.ui.Asked().size(), 1u);
  EXPECT_EQ(f.ui.Asked()[0], kEmptyChatText);
}

TEST(ChatWindowsTest, InputRefusesTextBeyondTheRecord) {
  WindowFixture f;
  // 575 characters fit; the "y" inserted after them is refused, so the length stays 575.
  f.window.ChatInput()->setText(QString(575, 'x'));
  EXPECT_EQ(f.window.ChatInput()->text().size(), 575);
  f.window.ChatInput()->end(false);
  f.window.ChatInput()->insert("y");
  EXPECT_EQ(f.window.ChatInput()->text().size(), 575);
  f.window.ChatInput()->clear();
  // Each of these characters takes two GBK bytes, so 288 of them make 576, one over the 575 that
  // fit, and the whole insert is refused.
  f.window.ChatInput()->insert(QString(288, QChar(0x4E2D)));  // 576 GBK bytes
  EXPECT_TRUE(f.window.ChatInput()->text().isEmpty());
}

TEST(ChatWindowsTest, SecondLineReplacesTheBubbleAndRestartsTheTimer) {
  WindowFixture f;
  f.ShowActive();
  f.window.ChatInput()->setFocus();
  QTest::keyClicks(f.window.ChatInput(), "first");
  QTest::keyClick(f.window.ChatInput(), Qt::Key_Return);
  SpeechBubble* bubble = f.window.Bubble();
  // A line is shown for 10000 ms by default.
  EXPECT_EQ(bubble->Timer().interval(), 10000);
  EXPECT_TRUE(bubble->isVisible());
  EXPECT_EQ(bubble->Text(), "老师 说:first\n");
  EXPECT_TRUE(f.window.ChatInput()->text().isEmpty());
  // With a shortened display time: the second line restarts the count.
  bubble->SetShowMs(400);
  // The first line, shown with the 400 ms display time, so the wait below falls inside it.
  bubble->ShowLine("a\n");
  QTest::qWait(250);
  QTest::keyClicks(f.window.ChatInput(), "second");
  QTest::keyClick(f.window.ChatInput(), Qt::Key_Return);
  EXPECT_EQ(bubble->Text(), "老师 说:second\n");
  QTest::qWait(250);
  EXPECT_TRUE(bubble->isVisible());  // 500 ms after the first line, 250 after the second
  // Polls in 20 ms steps for up to 2 s until the bubble hides.
  for (int waited = 0; bubble->isVisible() && waited < 2000; waited += 20) QTest::qWait(20);
  EXPECT_FALSE(bubble->isVisible());
  QRect main = f.window.frameGeometry();
  // The bubble sits 360 px left of and 140 px above the window's bottom-right corner; for example,
  // a frame whose right edge is 899 and bottom edge is 599 puts it at (540, 460).
  EXPECT_EQ(bubble->geometry().topLeft(), QPoint(main.right() + 1 - 360, main.bottom() + 1 - 140));
}

TEST(ChatWindowsTest, RecordWindowEmptyFullAndAfterDeletion) {
  TempHome home;
  App();
  QtUiPort ui;
  LogFile record("chatrec.log");
  ChatRecordWindow dialog(ui, nullptr, record);
  dialog.Reload();
  EXPECT_EQ(dialog.Box()->toPlainText(), QString::fromUtf8(kNoChatRecordsText));
  EXPECT_EQ(dialog.Box()->textColor(), QColor(255, 0, 0));
  // An empty script: deleting from an empty record must ask nothing.
  ui.Script({});
  dialog.OnDelete();  // nothing to delete: no question
  EXPECT_TRUE(ui.Asked().empty());

  record.Write("老师 说:你好", 2);
  dialog.Reload();
  EXPECT_TRUE(dialog.Box()->toPlainText().contains("老师 说:你好"));
  ui.Script({Answer::Cancel});
  dialog.OnDelete();
  EXPECT_TRUE(dialog.Box()->toPlainText().contains("你好"));
  // Two answers: one for the confirming question and one for the notice that the record was
  // deleted.
  ui.Script({Answer::Ok, Answer::Ok});
  dialog.OnDelete();
  EXPECT_EQ(dialog.Box()->toPlainText(), QString::fromUtf8(kNoChatRecordsText));
  // The record file lies under Log/ in the test's temporary folder and is emptied to zero bytes.
  EXPECT_EQ(QFile("Log/chatrec.log").size(), 0);
  ASSERT_EQ(ui.Asked().size(), 3u);
  EXPECT_EQ(ui.Asked()[2], kDeletedChatText);
}

}  // namespace
}  // namespace quorlux::test

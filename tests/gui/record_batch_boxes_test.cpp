// Message boxes raised while a batch of received records is handled: shown
// after the batch and without a nested event loop, so that no newer record
// can overtake the rest of the batch.

#include "gui_test_support.h"

#include <QMessageBox>
#include <set>

namespace quorlux::test {
namespace {

std::vector<QMessageBox*> VisibleBoxes() {
  std::vector<QMessageBox*> out;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) out.push_back(box);
  return out;
}

TEST(RecordBatchBoxesTest, OkBoxesWaitForTheEndOfTheBatchAndNeverBlock) {
  App();
  QtUiPort ui;
  ui.BeginRecordBatch();
  // Returns at once: a modal exec() here would never return in this test.
  EXPECT_EQ(ui.MessageBox("原组长a退出了程序，你已成为本组组长!", Buttons::Ok), Answer::Ok);
  ui.BeginRecordBatch();  // batches may nest (a batch handled from inside another)
  EXPECT_EQ(ui.MessageBox("无法写入文件 x", Buttons::Ok), Answer::Ok);
  ui.EndRecordBatch();
  EXPECT_TRUE(VisibleBoxes().empty()) << "nothing is shown inside the batch";
  ui.EndRecordBatch();

  std::vector<QMessageBox*> boxes = VisibleBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(ui.DeferredBoxesOpen(), 2);
  std::set<QString> texts;
  for (QMessageBox* b : boxes) texts.insert(b->text());
  EXPECT_EQ(texts, (std::set<QString>{QString::fromUtf8("原组长a退出了程序，你已成为本组组长!"),
                                      QString::fromUtf8("无法写入文件 x")}));
  EXPECT_EQ(ui.Asked().size(), 2u);
  for (QMessageBox* b : boxes) b->button(QMessageBox::Ok)->click();
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(ui.DeferredBoxesOpen(), 0);
  EXPECT_TRUE(VisibleBoxes().empty());
}

}  // namespace
}  // namespace quorlux::test

/*
 * Shows the chat record read by LoadChatRecord in a read-only box, reloaded by each exec, and
 * offers a button that truncates the file after a question. SetBoxText is the only path text takes
 * into the box, so font and colour stay uniform.
 */
#include "chat/gui/chat_record_window.h"

#include "ui/interface_font.h"

#include "chat/chat_record_file.h"

#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace quorlux {

ChatRecordWindow::ChatRecordWindow(UiPort& ui, QWidget* parent, LogFile& record)
    : QDialog(parent), ui_(ui), record_(record), box_(new QTextEdit(this)) {
  setWindowTitle("Quorl画板----聊天记录");
  resize(460, 380);
  box_->setReadOnly(true);
  box_->setLineWrapMode(QTextEdit::WidgetWidth);
  box_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  box_->setAcceptRichText(false);
  auto* del = new QPushButton("删除记录", this);
  connect(del, &QPushButton::clicked, this, &ChatRecordWindow::OnDelete);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(box_);
  auto* row = new QHBoxLayout();
  row->addStretch();
  row->addWidget(del);
  layout->addLayout(row);
}

void ChatRecordWindow::SetBoxText(const QString& text, const QColor& colour) {
  QFont f = InterfaceFont(9);
  f.setBold(true);
  box_->setFont(f);
  box_->setTextColor(colour);
  box_->setCurrentFont(f);
  box_->setPlainText(text);
  // Merging the format over the whole document gives every character the bold font and colour,
  // whatever format setPlainText left.
  QTextCursor all(box_->document());
  all.select(QTextCursor::Document);
  QTextCharFormat fmt;
  fmt.setForeground(colour);
  fmt.setFont(f);
  all.mergeCharFormat(fmt);
  colour_ = colour;
}

void ChatRecordWindow::Reload() {
  ChatRecordContent content = LoadChatRecord(record_);
  if (content.empty) {
    SetBoxText(kNoChatRecordsText, QColor(255, 0, 0));
    return;
  }
  QString text = QString::fromStdString(content.text);
  // The file ends lines with "\r\n"; plain "\n" keeps stray carriage returns out of the box.
  text.replace("\r\n", "\n");
  SetBoxText(text, QColor(0, 255, 0));
  // The view ends on the newest entries at the bottom.
  box_->moveCursor(QTextCursor::End);
  box_->verticalScrollBar()->setValue(box_->verticalScrollBar()->maximum());
}

void ChatRecordWindow::OnDelete() {
  // With only the placeholder shown there is nothing to delete, and no question is asked.
  if (box_->toPlainText() == kNoChatRecordsText) return;
  if (ui_.MessageBox(kDeleteChatQuestion, Buttons::OkCancel) != Answer::Ok) return;
  DeleteChatRecord(record_);
  ui_.MessageBox(kDeletedChatText, Buttons::Ok);
  // The placeholder keeps the colour of the opened file's text (green).
  SetBoxText(kNoChatRecordsText, QColor(0, 255, 0));
}

int ChatRecordWindow::exec() {
  Reload();
  return QDialog::exec();
}

}  // namespace quorlux

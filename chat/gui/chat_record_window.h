#pragma once
// ChatRecordWindow: the chat record window. Each opening reloads Log/chatrec.log;
// "删除记录" empties it after a question. GUI thread only.

#include "base/log_file.h"
#include "base/ui_port.h"

#include <QDialog>
#include <QTextEdit>

namespace quorlux {

class ChatRecordWindow : public QDialog {
  Q_OBJECT
 public:
  ChatRecordWindow(UiPort& ui, QWidget* parent = nullptr, LogFile& record = ChatLog());
  // Loads the file into the box (done by every opening).
  void Reload();
  // The "删除记录" button.
  void OnDelete();
  QTextEdit* Box() const { return box_; }
  int exec() override;

 private:
  void SetBoxText(const QString& text, const QColor& colour);

  UiPort& ui_;
  LogFile& record_;
  QTextEdit* box_;
  QColor colour_;
};

}  // namespace quorlux

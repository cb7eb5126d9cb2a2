#include "app/gui/qt_ui_port.h"

#include <QMessageBox>

namespace quorlux {

Answer QtUiPort::MessageBox(std::string_view text, Buttons buttons) {
  asked_.emplace_back(text);
  if (scripted_) {
    if (script_.empty()) return buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel;
    Answer a = script_.front();
    script_.pop_front();
    return a;
  }
  QMessageBox::StandardButtons b = QMessageBox::Ok;
  switch (buttons) {
    case Buttons::Ok: b = QMessageBox::Ok; break;
    case Buttons::OkCancel: b = QMessageBox::Ok | QMessageBox::Cancel; break;
    case Buttons::YesNo: b = QMessageBox::Yes | QMessageBox::No; break;
    case Buttons::YesNoCancel: b = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
  }
  QMessageBox box(buttons == Buttons::Ok ? QMessageBox::Information : QMessageBox::Question, "Quorlux",
                  QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), b, parent_);
  switch (box.exec()) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Ok: return Answer::Ok;
    default: return Answer::Cancel;
  }
}

}  // namespace quorlux

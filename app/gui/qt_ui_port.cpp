#include "app/gui/qt_ui_port.h"

#include <QAbstractButton>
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
  // Chinese button texts whatever the system's Qt translations are.
  const struct { QMessageBox::StandardButton b; const char* text; } texts[] = {
      {QMessageBox::Ok, "确定"}, {QMessageBox::Cancel, "取消"}, {QMessageBox::Yes, "是(&Y)"}, {QMessageBox::No, "否(&N)"}};
  for (const auto& t : texts)
    if (QAbstractButton* button = box.button(t.b)) button->setText(QString::fromUtf8(t.text));
  switch (box.exec()) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Ok: return Answer::Ok;
    default: return Answer::Cancel;
  }
}

}  // namespace quorlux

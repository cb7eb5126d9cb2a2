#include "app/gui/qt_ui_port.h"

#include "app/gui/finchet_dlg.h"
#include "net/gui/friendlist_dlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QUrl>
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

// ---- roster, groups and pop-ups

void QtUiPort::AttachMainWindow(CFinchetDlg* window) {
  main_ = window;
  if (window && !parent_) parent_ = window;
}

void QtUiPort::AttachRosterPanel(CFriendlistDlg* panel) { panel_ = panel; }

void QtUiPort::NoticesChanged(const std::vector<std::string>& newestFirst) {
  if (main_) main_->SetNotices(newestFirst);
}

void QtUiPort::NoticeTextChanged(std::string_view text) {
  if (main_) main_->SetStatusText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void QtUiPort::RosterChanged() {
  if (panel_) panel_->RosterChanged();
}

void QtUiPort::GroupStateChanged() {
  if (panel_) panel_->GroupStateChanged();
}

void QtUiPort::ShowPopup(int id, const PopupRequest& request) {
  if (panel_) panel_->ShowPopup(id, request);
}

void QtUiPort::HidePopup(int id) {
  if (panel_) panel_->HidePopup(id);
}

void QtUiPort::FlashCaption() {
  if (main_) QApplication::alert(main_, 1000);
}

void QtUiPort::OpenLink(std::string_view link) {
  QString text = QString::fromUtf8(link.data(), static_cast<qsizetype>(link.size())).trimmed();
  if (text.isEmpty()) return;
  QDesktopServices::openUrl(QUrl::fromUserInput(text, QString(), QUrl::AssumeLocalFile));
}

std::optional<GroupDialogResult> QtUiPort::GroupDialog(std::string_view presetName) {
  if (!panel_) return std::nullopt;
  return panel_->RunTeamDialog(presetName);
}

}  // namespace quorlux

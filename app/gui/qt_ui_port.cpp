/*
 * Implements the lobby and file UI ports with Qt: message boxes, forwarding to the roster and main
 * window, file dialogs and one progress window per transfer. A message box takes one of three
 * paths. OK-only boxes raised inside a record batch are queued and opened non-modally at the
 * outermost EndRecordBatch. Scripted runs pop answers from script_, and all others run a modal
 * exec. Window-bound calls are dropped while main_ or panel_ is null. Callbacks connected to
 * context_ die with the port, and transfer changes re-arm the owner's tick timer through a posted,
 * coalesced call.
 */
#include "app/gui/qt_ui_port.h"

#include "app/gui/main_window.h"
#include "files/file_transfer.h"
#include "lobby/gui/roster_panel.h"
#include "files/gui/transfer_progress_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QMessageBox>

namespace quorlux {

// context_ is a parentless QObject owned here; it only serves as the receiver for connections and
// posted calls.
QtUiPort::QtUiPort(QWidget* parent) : parent_(parent), context_(std::make_unique<QObject>()) {}

QtUiPort::~QtUiPort() {
  // Windows without a parent are not deleted by anyone else.
  for (auto& [id, window] : transfers_) delete window.data();
}

void QtUiPort::EndRecordBatch() {
  // Only the outermost End flushes, and an End with no matching Begin also flushes.
  if (batchDepth_ > 0) --batchDepth_;
  if (batchDepth_ > 0) return;
  std::vector<std::string> boxes;
  // The queue is swapped out before showing, so deferredBoxes_ is empty while the boxes open.
  boxes.swap(deferredBoxes_);
  for (const std::string& text : boxes) ShowWithoutWaiting(text);
}

void QtUiPort::ShowWithoutWaiting(const std::string& text) {
  // open() shows the box window-modal and returns at once: no nested loop.
  auto* box = new QMessageBox(QMessageBox::Information, "Quorlux", QString::fromStdString(text), QMessageBox::Ok,
                              parent_);
  box->setAttribute(Qt::WA_DeleteOnClose);
  if (QAbstractButton* ok = box->button(QMessageBox::Ok)) ok->setText(QString::fromUtf8("确定"));
  // deferredOpen_ counts open deferred boxes and drops back when each box is destroyed on close.
  ++deferredOpen_;
  // Connected through context_, so the decrement is dropped if the port is destroyed before the
  // box.
  QObject::connect(box, &QObject::destroyed, context_.get(), [this] { --deferredOpen_; });
  box->open();
}

Answer QtUiPort::MessageBox(std::string_view text, Buttons buttons) {
  // Every question is recorded, whether deferred, scripted or shown.
  asked_.emplace_back(text);
  // Scripted runs never defer, so tests receive their answers in call order.
  if (batchDepth_ > 0 && buttons == Buttons::Ok && !scripted_) {
    deferredBoxes_.emplace_back(text);
    return Answer::Ok;
  }
  if (scripted_) {
    // An exhausted script answers Ok for OK-only boxes and Cancel for anything else.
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
  // Any result other than Yes, No or Ok, such as closing the box, counts as Cancel.
  switch (box.exec()) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Ok: return Answer::Ok;
    default: return Answer::Cancel;
  }
}

// ---- roster, groups and pop-ups

void QtUiPort::AttachMainWindow(MainWindow* window) {
  main_ = window;
  // The main window becomes the dialogs' parent only when none was given.
  if (window && !parent_) parent_ = window;
}

void QtUiPort::AttachRosterPanel(RosterPanel* panel) { panel_ = panel; }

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
  // Asks the platform to alert the window for 1000 ms.
  if (main_) QApplication::alert(main_, 1000);
}

void QtUiPort::OpenLink(std::string_view link) {
  QString text = QString::fromUtf8(link.data(), static_cast<qsizetype>(link.size())).trimmed();
  // After trimming, an empty link opens nothing.
  if (text.isEmpty()) return;
  QDesktopServices::openUrl(QUrl::fromUserInput(text, QString(), QUrl::AssumeLocalFile));
}

std::optional<GroupDialogResult> QtUiPort::GroupDialog(std::string_view presetName) {
  if (!panel_) return std::nullopt;
  return panel_->RunTeamDialog(presetName);
}

// ---- file transfer

void QtUiPort::AttachFileTransfer(FileTransfer* files, std::function<void()> ticksChanged) {
  files_ = files;
  ticksChanged_ = std::move(ticksChanged);
}

std::optional<std::string> QtUiPort::NextScriptedPath(std::string_view preset) {
  // Every preset is recorded. An exhausted script answers nullopt, which reads as a cancel, as
  // does a scripted nullopt.
  askedPaths_.emplace_back(preset);
  if (paths_.empty()) return std::nullopt;
  std::optional<std::string> path = std::move(paths_.front());
  paths_.pop_front();
  return path;
}

std::optional<std::string> QtUiPort::ChooseFileToSend() {
  if (pathsScripted_) return NextScriptedPath({});
  QString path = QFileDialog::getOpenFileName(parent_, "选择要发送的文件", QDir::homePath());
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

std::optional<std::string> QtUiPort::ChooseSavePath(std::string_view defaultName) {
  if (pathsScripted_) return NextScriptedPath(defaultName);
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  // Falls back to the home folder when there is no download location or it does not exist.
  if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
  QString name = QString::fromUtf8(defaultName.data(), static_cast<qsizetype>(defaultName.size()));
  // The dialog asks before replacing an existing file (Qt's default).
  QString path = QFileDialog::getSaveFileName(parent_, "保存文件", QDir(folder).filePath(name));
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

void QtUiPort::TransferChanged(const TransferDialog& dialog) {
  if (!files_) return;
  // operator[] inserts a null QPointer for an unknown id, so the first report creates the window
  // and later reports refresh it through Show.
  QPointer<TransferProgressDialog>& window = transfers_[dialog.id];
  if (!window) {
    window = new TransferProgressDialog(dialog, parent_);
    const int id = dialog.id;
    // The id is captured by value. files_ is checked again at press time, since AttachFileTransfer
    // can replace or clear it.
    QObject::connect(window, &TransferProgressDialog::ButtonPressed, context_.get(), [this, id] {
      if (!files_) return;
      files_->PressButton(id);
      if (ticksChanged_) ticksChanged_();
    });
    QObject::connect(window, &TransferProgressDialog::CloseRequested, context_.get(), [this, id] {
      if (!files_) return;
      files_->CloseWindow(id);
      if (ticksChanged_) ticksChanged_();
    });
  } else {
    window->Show(dialog);
  }
  // The window stays hidden until dialog.started is true.
  if (dialog.started && !window->isVisible()) window->show();
  TicksChangedLater();
}

void QtUiPort::TransferGone(int id) {
  auto it = transfers_.find(id);
  if (it == transfers_.end()) return;
  if (TransferProgressDialog* window = it->second) {
    window->hide();
    window->deleteLater();
  }
  // Once erased, a second TransferGone for the same id returns early.
  transfers_.erase(it);
  TicksChangedLater();
}

TransferProgressDialog* QtUiPort::TransferWindow(int id) const {
  auto it = transfers_.find(id);
  return it == transfers_.end() ? nullptr : it->second.data();
}

void QtUiPort::TicksChangedLater() {
  // Called from inside the core: its tick schedule is settled only once
  // the call that reported the change has returned.
  if (!ticksChanged_ || rearmPosted_) return;
  rearmPosted_ = true;
  QTimer::singleShot(0, context_.get(), [this] {
    rearmPosted_ = false;
    if (ticksChanged_) ticksChanged_();
  });
}

}  // namespace quorlux

// The main window's pages, board documents, PDF export and autosave.

#include "app/gui/main_window.h"

#include "base/log_file.h"
#include "canvas/board_document.h"
#include "canvas/board_pdf.h"
#include "canvas/board_sync.h"
#include "canvas/gui/canvas_widget.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QToolButton>

#include <chrono>

namespace quorlux {
namespace {

constexpr const char* kRestoredNotice = "已恢复上次意外关闭时的白板";

// Gives steady-clock milliseconds for the autosave ticks; the value does not jump when the wall
// clock changes.
int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void MainWindow::BuildPageStrip() {
  pageStrip_ = new QWidget(this);
  pageStrip_->setObjectName("pageStrip");
  pageStrip_->setStyleSheet(
      "#pageStrip { background: rgba(240, 240, 240, 220); border: 1px solid #a0a0a0; border-radius: 4px; }"
      "QToolButton { border: none; padding: 1px 4px; } QToolButton:hover { background: #dde8f5; }");
  auto* row = new QHBoxLayout(pageStrip_);
  row->setContentsMargins(4, 1, 4, 1);
  row->setSpacing(2);
  // Each button runs its action and then refreshes the strip, so the label and the enabled states
  // follow every click.
  auto button = [&](const QString& text, const QString& tip, auto action) {
    auto* b = new QToolButton(pageStrip_);
    b->setText(text);
    b->setToolTip(tip);
    b->setFocusPolicy(Qt::NoFocus);
    connect(b, &QToolButton::clicked, this, [this, action] {
      action();
      UpdatePageStrip();
    });
    row->addWidget(b);
    return b;
  };
  button("◀", "上一页[Ctrl+PgUp]", [this] {
    // On page 0 there is no previous page, so the click does nothing.
    if (Canvas().Page() > 0) Canvas().GoToPage(Canvas().Page() - 1);
  });
  pageLabel_ = new QLabel(pageStrip_);
  pageLabel_->setAlignment(Qt::AlignCenter);
  pageLabel_->setMinimumWidth(44);
  row->addWidget(pageLabel_);
  button("▶", "下一页[Ctrl+PgDn]", [this] { Canvas().GoToPage(Canvas().Page() + 1); });
  button("+", "新建一页", [this] { Canvas().AddPage(); });
  button("−", "删除本页", [this] {
    // The last remaining page cannot be deleted, and every deletion asks first.
    if (Canvas().PageCount() > 1 && ui_.MessageBox("删除本页?", Buttons::YesNo) == Answer::Yes)
      Canvas().DeletePage(Canvas().Page());
  });
  button("PDF", "导出PDF(全部页)", [this] { ExportPdfAsked(); });
  UpdatePageStrip();
}

void MainWindow::UpdatePageStrip() {
  if (!pageLabel_) return;
  // Pages are 0-based inside the canvas but shown 1-based: page 0 of 3 reads "1/3".
  const QString text = QString("%1/%2").arg(Canvas().Page() + 1).arg(Canvas().PageCount());
  // The text is set only when it changes, because this runs on every one-second autosave tick.
  if (pageLabel_->text() != text) pageLabel_->setText(text);
  // Members of a led group follow the leader's page.
  for (QToolButton* b : pageStrip_->findChildren<QToolButton*>())
    if (b->text() != "PDF") b->setEnabled(Canvas().MayTurnPages());
}

void MainWindow::PlacePageStrip() {
  if (!pageStrip_ || !canvasWidget_) return;
  pageStrip_->adjustSize();
  const QRect board = canvasWidget_->geometry();
  const QSize size = pageStrip_->sizeHint();
  // The strip sits 8 pixels in from the canvas's bottom-right corner and is raised above it.
  pageStrip_->setGeometry(board.right() - size.width() - 8, board.bottom() - size.height() - 8, size.width(),
                          size.height());
  pageStrip_->raise();
}

bool MainWindow::ChangedSinceSave() const {
  // Canvas() is non-const, hence the cast. The check compares content fingerprints, so content
  // that returns to the saved state counts as unchanged.
  return const_cast<MainWindow*>(this)->Canvas().ContentFingerprint() != savedFingerprint_;
}

void MainWindow::StartAutosave() {
  // The working directory is the program's home folder (base/paths.h).
  autosave_ = std::make_unique<BoardAutosave>(Canvas(), kAutosaveFileName);
  DocumentError error = DocumentError::None;
  // Restoring runs once, before the timer starts, so the first tick already sees the restored
  // board.
  const bool restored = autosave_->Restore(&error);
  restoredBoard_ = restored;
  if (restored) {
    SetStatusText(kRestoredNotice);
    AppLog().Write("autosave: board restored", 4);
  } else if (error != DocumentError::None) {
    AppLog().Write("autosave: not restored: " + DocumentErrorText(error), 3);
  }
  // A restored board was never saved by the user: closing still asks.
  savedFingerprint_ = restored ? 0 : Canvas().ContentFingerprint();
  autosaveTimer_ = new QTimer(this);
  autosaveTimer_->setInterval(1000);
  connect(autosaveTimer_, &QTimer::timeout, this, [this] {
    // Each tick passes the current time to the autosave, which decides by itself when to actually
    // save.
    autosave_->Tick(NowMs());
    UpdatePageStrip();
  });
  autosaveTimer_->start();
}

bool MainWindow::OpenBoard(const QString& path) {
  // Only a copy that may turn pages may replace the board. In a group, that means the leader.
  if (!Canvas().MayTurnPages()) {
    ui_.MessageBox("小组中只有组长可以打开白板文档", Buttons::Ok);
    return false;
  }
  DocumentReadResult read = ReadBoardDocumentFile(path.toStdString());
  if (!read.document) {
    ui_.MessageBox(QString("无法打开 %1: %2")
                       .arg(QFileInfo(path).fileName(), QString::fromStdString(DocumentErrorText(read.error)))
                       .toStdString(),
                   Buttons::Ok);
    return false;
  }
  // The document is loaded and painted before it is encoded, so members receive what the leader
  // now sees.
  Canvas().LoadDocument(std::move(*read.document));
  Canvas().Paint();
  // A leader's board becomes every member's.
  DrawingLink& link = services_.Drawing();
  // The document is sent only while in a group, shown by a non-empty group name, and only when the
  // local user is its leader.
  if (BoardSync* sync = services_.Board();
      sync && !link.GroupName().empty() && link.LeaderId() == link.LocalUserId())
    sync->SendDocument(Canvas().EncodeDocument());
  // The saver is told to forget, and the saved fingerprint is reset, so the just-opened board
  // counts as unchanged.
  saver_.Forget();
  savedFingerprint_ = Canvas().ContentFingerprint();
  SetStatusText("已打开: " + QFileInfo(path).fileName());
  UpdatePageStrip();
  return true;
}

bool MainWindow::ExportPdf(const QString& path) {
  // Pending text is committed first, so it appears in the rendered pages.
  Canvas().CommitPendingText();
  std::vector<RasterSurface> pages;
  for (std::size_t i = 0; i < Canvas().PageCount(); ++i) pages.push_back(Canvas().RenderPage(i));
  std::string error;
  // All pages go into one PDF, written atomically. On failure, the error text is shown on the
  // status line.
  if (!WriteFileAtomically(path.toStdString(), BoardPdf(pages), &error)) {
    SetStatusText("导出失败: " + QString::fromStdString(error));
    return false;
  }
  SetStatusText(QString("已导出PDF(%1页): %2").arg(pages.size()).arg(QFileInfo(path).fileName()));
  return true;
}

void MainWindow::ExportPdfAsked() {
  QString path;
  if (pdfChooser_) {
    // A chooser callback, when one is set, replaces the file dialog.
    path = pdfChooser_();
  } else {
    path = QFileDialog::getSaveFileName(this, "导出PDF", PictureDialogFolder() + "/QL未命名.pdf", "PDF(*.pdf)", nullptr,
                                        QFileDialog::DontUseNativeDialog);
    // The extension is added only for the dialog's path. For example, "notes" becomes "notes.pdf",
    // while "A.PDF" is kept as it is.
    if (!path.isEmpty() && !path.endsWith(".pdf", Qt::CaseInsensitive)) path += ".pdf";
  }
  if (!path.isEmpty()) ExportPdf(path);
}

}  // namespace quorlux

#include "files/gui/transfer_progress_dialog.h"

#include "ui/sprite_atlas.h"
#include "ui/sprite_button.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>

namespace quorlux {

namespace {

QString Text(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The core fills a line in at the first tick; until then its caption shows.
QString LineOr(const std::string& text, const char* label) {
  return text.empty() ? QString::fromUtf8(label) : Text(text);
}

}  // namespace

TransferProgressDialog::TransferProgressDialog(const TransferDialog& dialog, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), id_(dialog.id) {
  setModal(false);
  // A transfer still on screen must not keep the program alive once the
  // main window has gone.
  setAttribute(Qt::WA_QuitOnClose, false);
  setStyleSheet(QString("QDialog { background: %1; } QLabel { color: %2; }"
                        "QProgressBar { border: 1px solid %3; background: white; height: 14px; }"
                        "QProgressBar::chunk { background: %4; }")
                    .arg(kBarColour.name(), kInkColour.name(), kBarLineColour.name(), kTitleColour.name()));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 10, 12, 10);
  layout->setSpacing(5);

  file_ = new QLabel(this);
  file_->setTextFormat(Qt::PlainText);
  // A long name is cut at the window's edge (the tooltip has all of it)
  // instead of widening the fixed-size window's layout.
  file_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  layout->addWidget(file_);

  progress_ = new QProgressBar(this);
  progress_->setRange(0, 100);
  progress_->setTextVisible(false);
  progress_->setFixedHeight(14);
  layout->addWidget(progress_);

  for (QLabel** line : {&size_, &time_, &speed_}) {
    *line = new QLabel(this);
    (*line)->setTextFormat(Qt::PlainText);
    (*line)->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(*line);
  }

  auto* row = new QHBoxLayout;
  row->addStretch(1);
  button_ = new SpriteButton(this);
  button_->setFixedSize(64, 24);
  row->addWidget(button_);
  layout->addStretch(1);
  layout->addLayout(row);

  connect(button_, &QAbstractButton::clicked, this, [this] { emit ButtonPressed(id_); });

  setFixedSize(kTransferDialogWidth, kTransferDialogHeight);
  Show(dialog);
}

void TransferProgressDialog::Show(const TransferDialog& dialog) {
  setWindowTitle(Text(dialog.caption));
  file_->setText(Text(dialog.fileLabel));
  file_->setToolTip(Text(dialog.fileName));
  progress_->setValue(std::clamp(dialog.percent, 0, 100));
  size_->setText(LineOr(dialog.sizeText, kTranSizeLabel));
  time_->setText(LineOr(dialog.timeText, kTransferTimeLabel));
  speed_->setText(LineOr(dialog.speedText, kTransferSpeedLabel));
  button_->setText(Text(dialog.buttonText));
  button_->update();
}

void TransferProgressDialog::closeEvent(QCloseEvent* e) {
  // The core decides: it breaks the transfer off and takes the window away.
  e->ignore();
  emit CloseRequested(id_);
}

void TransferProgressDialog::reject() { emit CloseRequested(id_); }

}  // namespace quorlux

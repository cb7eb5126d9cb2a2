#pragma once
// TransferProgressDialog: the progress window of one file transfer. It shows a copy
// of the core's TransferDialog (caption, file name, percent bar, size, time
// and speed lines, the "中止" / "完成" button) and owns nothing of the
// transfer: the button and the close box are only reported (ButtonPressed,
// CloseRequested), and the core answers with a new copy (Show) or by
// taking the transfer away, upon which the owner deletes the window. The
// close box therefore never closes the window by itself. GUI thread only.

#include "files/transfer_texts.h"

#include <QDialog>

class QLabel;
class QProgressBar;

namespace quorlux {

class SpriteButton;

inline constexpr int kTransferDialogWidth = 360;
inline constexpr int kTransferDialogHeight = 170;
// The lines' texts before the first tick has filled them in.
inline constexpr const char* kTranSizeLabel = "文件大小：";
inline constexpr const char* kTransferTimeLabel = "剩余时间：";
inline constexpr const char* kTransferSpeedLabel = "传输速度：";

class TransferProgressDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TransferProgressDialog(const TransferDialog& dialog, QWidget* parent = nullptr);

  // Replaces the shown copy.
  void Show(const TransferDialog& dialog);
  int Id() const { return id_; }

  // ---- parts, for tests ----
  QLabel* FileLabel() const { return file_; }
  QProgressBar* Progress() const { return progress_; }
  QLabel* SizeLabel() const { return size_; }
  QLabel* TimeLabel() const { return time_; }
  QLabel* SpeedLabel() const { return speed_; }
  SpriteButton* Button() const { return button_; }

 signals:
  void ButtonPressed(int id);
  void CloseRequested(int id);

 protected:
  void closeEvent(QCloseEvent* e) override;
  // Escape would reject() the dialog behind the core's back: it counts as
  // the close box.
  void reject() override;

 private:
  int id_;
  QLabel* file_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* size_ = nullptr;
  QLabel* time_ = nullptr;
  QLabel* speed_ = nullptr;
  SpriteButton* button_ = nullptr;
};

}  // namespace quorlux

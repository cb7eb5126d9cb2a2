#pragma once
// The tray's "课堂密码…": sets or clears the classroom passphrase
// (app/settings.h, [Classroom] Passphrase). Typed twice, shown as dots; the
// network takes it from its next start, which the dialog says. App thread.

#include <QDialog>

class QLabel;
class QLineEdit;

namespace quorlux {

class PassphraseDialog : public QDialog {
 public:
  explicit PassphraseDialog(QWidget* parent);

 private:
  // Stores what was typed when both fields agree; otherwise says why and
  // stays open.
  void Store();

  QLineEdit* first_;
  QLineEdit* second_;
  QLabel* problem_;
};

}  // namespace quorlux

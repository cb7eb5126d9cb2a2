/*
 * Builds a modal form for the classroom passphrase: two masked fields, a problem label and
 * OK/Cancel. OK runs Store, which checks the fields and saves through Settings; only a successful
 * save closes the dialog with accept. Cancel rejects directly.
 */
#include "app/gui/passphrase_dialog.h"

#include "app/settings.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace quorlux {

PassphraseDialog::PassphraseDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle("课堂密码");
  auto* layout = new QVBoxLayout(this);
  auto* intro = new QLabel(
      "同一课堂的所有电脑使用同一个密码：通信全部加密，\n"
      "没有该密码的电脑看不到本课堂。留空则不加密。\n"
      "重新启动程序后生效。",
      this);
  layout->addWidget(intro);
  auto* form = new QFormLayout;
  first_ = new QLineEdit(this);
  second_ = new QLineEdit(this);
  first_->setObjectName("passphrase");
  second_->setObjectName("passphraseAgain");
  for (QLineEdit* e : {first_, second_}) e->setEchoMode(QLineEdit::Password);
  // Shown as stored: the dialog never reveals the current passphrase, but
  // says whether one is set.
  const bool isSet = !Settings().ClassroomPassphrase().empty();
  first_->setPlaceholderText(isSet ? "(已设置)" : "(未设置)");
  form->addRow("密码:", first_);
  form->addRow("再输入一次:", second_);
  layout->addLayout(form);
  problem_ = new QLabel(this);
  problem_->setObjectName("problem");
  layout->addWidget(problem_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { Store(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void PassphraseDialog::Store() {
  // The match check uses the raw texts, but the stored value is trimmed. " abc" typed twice saves
  // "abc", and two empty fields store an empty passphrase, which clears it.
  const std::string text = first_->text().trimmed().toStdString();
  if (first_->text() != second_->text()) {
    problem_->setText("两次输入的密码不同。");
    return;
  }
  // On a failed save the dialog stays open with the reason in problem_.
  if (!Settings().SetClassroomPassphrase(text)) {
    problem_->setText("密码无法保存（含有不支持的字符，或配置文件不可写）。");
    return;
  }
  accept();
}

}  // namespace quorlux

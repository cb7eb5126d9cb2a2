/*
 * Runs the modal new-group dialog: the constructor lays out a name box seeded with the preset and
 * fully selected, two kind radios with collaboration checked, and OK and Cancel buttons. OK goes
 * through TryAccept, which checks the name, reports a failure in a message box through UiPort and
 * keeps the dialog open. After acceptance, Result reads the name and kind straight from the
 * widgets.
 */
#include "lobby/gui/new_group_dialog.h"

#include "lobby/groups.h"
#include "ui/sprite_atlas.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace quorlux {

NewGroupDialog::NewGroupDialog(UiPort& ui, NameTaken nameTaken, const QString& preset, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui_(ui), nameTaken_(std::move(nameTaken)) {
  setWindowTitle(QString::fromUtf8(kTeamDlgTitle));
  setModal(true);
  setStyleSheet(QString("QDialog { background: %1; } QLabel, QRadioButton { color: %2; }")
                    .arg(kBarColour.name(), kInkColour.name()));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 12);
  layout->setSpacing(8);

  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(new QLabel("组名称:", this));
  name_ = new QLineEdit(preset, this);
  name_->setMaxLength(kTeamNameMaxChars);
  name_->setMinimumWidth(200);
  name_->selectAll();
  nameRow->addWidget(name_, 1);
  layout->addLayout(nameRow);

  collaboration_ = new QRadioButton(QString::fromUtf8(kTeamKindCollaboration), this);
  broadcast_ = new QRadioButton(QString::fromUtf8(kTeamKindBroadcast), this);
  collaboration_->setChecked(true);
  layout->addWidget(collaboration_);
  layout->addWidget(broadcast_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* ok = new QPushButton("确定", this);
  auto* cancel = new QPushButton("取消", this);
  ok->setDefault(true);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);

  // Routed through a lambda because TryAccept returns a bool that the clicked signal has no use
  // for.
  connect(ok, &QPushButton::clicked, this, [this] { TryAccept(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  setFixedSize(sizeHint());
}

bool NewGroupDialog::TryAccept() {
  std::string name = name_->text().toStdString();
  if (name.find_first_not_of(" \t\r\n") == std::string::npos) {  // as the core trims
    ui_.MessageBox(kEmptyGroupName, Buttons::Ok);
    name_->setFocus();
    return false;
  }
  // With no nameTaken_ callback the duplicate check is skipped; the name passed to it is exactly
  // as typed, surrounding blanks included.
  if (nameTaken_ && nameTaken_(name)) {
    ui_.MessageBox(kDuplicateGroupName, Buttons::Ok);
    name_->setFocus();
    name_->selectAll();
    return false;
  }
  accept();
  return true;
}

GroupDialogResult NewGroupDialog::Result() const {
  // Kind is 2 when broadcast is checked and 1 otherwise; the name is not trimmed here either.
  return {name_->text().toStdString(), broadcast_->isChecked() ? 2 : 1};
}

}  // namespace quorlux

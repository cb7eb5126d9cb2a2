#pragma once
// NewGroupDialog: the modal "新建组" dialog. The name box starts with the preset
// ("<name>的组") and the collaboration kind is checked. "确定" refuses an
// empty name (blanks only) and a name that a top-level node of the roster
// already carries, each with its message box, and stays open; otherwise the
// dialog closes with the name as typed and the kind. GUI thread only.

#include "lobby/lobby_ui.h"

#include <QDialog>
#include <functional>
#include <optional>
#include <string>

class QLineEdit;
class QRadioButton;

namespace quorlux {

inline constexpr const char* kTeamDlgTitle = "新建组";
inline constexpr const char* kTeamKindCollaboration = "协同组(组内成员全部双向通讯)";
inline constexpr const char* kTeamKindBroadcast = "广播组(组员仅接收，组长仅发送)";
// Group names travel in 255 GBK bytes: two bytes per Chinese character.
inline constexpr int kTeamNameMaxChars = 127;

class NewGroupDialog : public QDialog {
  Q_OBJECT
 public:
  using NameTaken = std::function<bool(const std::string& name)>;

  NewGroupDialog(UiPort& ui, NameTaken nameTaken, const QString& preset, QWidget* parent = nullptr);

  // "确定": checks the name; true (and the dialog accepted) when it passes.
  bool TryAccept();
  // The outcome once accepted.
  GroupDialogResult Result() const;

  QLineEdit* NameEdit() const { return name_; }
  QRadioButton* CollaborationRadio() const { return collaboration_; }
  QRadioButton* BroadcastRadio() const { return broadcast_; }

 private:
  UiPort& ui_;
  NameTaken nameTaken_;
  QLineEdit* name_ = nullptr;
  QRadioButton* collaboration_ = nullptr;
  QRadioButton* broadcast_ = nullptr;
};

}  // namespace quorlux

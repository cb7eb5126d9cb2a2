#pragma once
// UiPort with Qt message boxes. Tests replace the answers through
// SetScript (each question pops the next scripted answer and is recorded).

#include "app/ui_port.h"

#include <QPointer>
#include <QWidget>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace quorlux {

class CFinchetDlg;
class CFriendlistDlg;

class QtUiPort final : public UiPort {
 public:
  explicit QtUiPort(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }

  Answer MessageBox(std::string_view text, Buttons buttons) override;

  // ---- roster, groups and pop-ups: handed to the windows attached below ----
  // The main window shows the notices and the waiting text in its notice
  // area and flashes its caption; the roster panel shows the tree, the
  // buttons by role, the pop-ups and the "新建组" dialog. Calls before a
  // window is attached (or after it is gone) are dropped.
  void AttachMainWindow(CFinchetDlg* window);
  void AttachRosterPanel(CFriendlistDlg* panel);
  void NoticesChanged(const std::vector<std::string>& newestFirst) override;
  void NoticeTextChanged(std::string_view text) override;
  void RosterChanged() override;
  void GroupStateChanged() override;
  void ShowPopup(int id, const PopupRequest& request) override;
  void HidePopup(int id) override;
  void FlashCaption() override;
  void OpenLink(std::string_view link) override;
  std::optional<GroupDialogResult> GroupDialog(std::string_view presetName) override;

  // Scripted answers (for tests and automation): while any remain, no box
  // is shown.
  void Script(std::deque<Answer> answers) { script_ = std::move(answers); scripted_ = true; }
  const std::vector<std::string>& Asked() const { return asked_; }

 private:
  QWidget* parent_;
  QPointer<CFinchetDlg> main_;
  QPointer<CFriendlistDlg> panel_;
  bool scripted_ = false;
  std::deque<Answer> script_;
  std::vector<std::string> asked_;
};

}  // namespace quorlux

#pragma once
// The user interface of the headless peer: every question, message box,
// pop-up and notice becomes an event on standard output; answers arrive as
// `answer` commands. A yes/no message box is modal as in the program: the
// peer reads standard input until that box is answered and keeps the other
// commands for afterwards (network events wait in their queue meanwhile).
// An OK-only box needs no answer.

#include "files/files_ui.h"
#include "lobby/lobby_ui.h"
#include "io.h"

#include <deque>
#include <map>
#include <optional>
#include <string>

namespace quorlux::peer {

class HeadlessUi final : public LobbyUi, public FilesUi {
 public:
  explicit HeadlessUi(LineReader& input) : input_(input) {}

  Answer MessageBox(std::string_view text, Buttons buttons) override;
  void NoticesChanged(const std::vector<std::string>& newestFirst) override;
  void NoticeTextChanged(std::string_view text) override;
  void RosterChanged() override { rosterDirty_ = true; }
  void GroupStateChanged() override { rosterDirty_ = true; }
  void IdentityRefused(uint32_t userId, std::string_view ip, std::string_view reason) override;
  void ShowPopup(int id, const PopupRequest& request) override;
  void HidePopup(int id) override;
  void FlashCaption() override;
  void OpenLink(std::string_view link) override;
  std::optional<GroupDialogResult> GroupDialog(std::string_view presetName) override;
  std::optional<std::string> ChooseFileToSend() override;
  std::optional<std::string> ChooseSavePath(std::string_view defaultName) override;
  void TransferChanged(const TransferDialog& dialog) override;
  void TransferGone(int id) override;

  // The answers the next open-file and save-file dialogs give (one each;
  // none means the dialog is cancelled).
  void ScriptOpenFile(std::optional<std::string> path) { openAnswer_ = std::move(path); }
  void ScriptSavePath(std::optional<std::string> path) { saveAnswer_ = std::move(path); }

  // The answer the next "新建组" dialog gives (one dialog only: a refused
  // name ends in "取消").
  void ScriptGroupDialog(GroupDialogResult r) { dialogAnswer_ = std::move(r); }

  // The core's pop-up id behind an event id, if that pop-up is open.
  std::optional<int> PopupFor(int eventId) const;

  // Commands read while a message box waited.
  std::deque<std::string>& Deferred() { return deferred_; }

  // True once after any roster or group change.
  bool TakeRosterDirty() {
    bool d = rosterDirty_;
    rosterDirty_ = false;
    return d;
  }

 private:
  LineReader& input_;
  std::deque<std::string> deferred_;
  std::map<int, int> popupByEvent_;  // event id -> core pop-up id
  int nextEventId_ = 1;
  bool rosterDirty_ = false;
  std::optional<GroupDialogResult> dialogAnswer_;
  std::optional<std::string> openAnswer_;
  std::optional<std::string> saveAnswer_;
};

const char* PopupButtonName(PopupButton b);
std::optional<PopupButton> ParsePopupButton(const std::string& name);

}  // namespace quorlux::peer

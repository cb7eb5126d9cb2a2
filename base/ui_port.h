#pragma once
// What the core asks of the user interface. The Qt GUI implements it with
// windows; the headless peer and the tests with scripted answers. Called on
// the app thread only. Everything but MessageBox has a do-nothing default so
// that a front end implements only what it shows.

#include "lobby/popup_request.h"
#include "files/transfer_dialog.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorlux {

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
enum class Answer { Ok, Cancel, Yes, No };

// What the "新建组" dialog returns on "确定".
struct GroupDialogResult {
  std::string name;  // as typed
  int kind = 1;      // 1 collaboration, 2 broadcast
};

class UiPort {
 public:
  virtual ~UiPort() = default;

  // A modal message box; returns the button the user chose (Ok for Buttons::Ok).
  virtual Answer MessageBox(std::string_view text, Buttons buttons) = 0;

  // The notice list changed; newest first, at most five.
  virtual void NoticesChanged(const std::vector<std::string>& newestFirst) = 0;

  // The main window's notice text was replaced outright (the invitation's
  // waiting text); the next NoticesChanged replaces it again.
  virtual void NoticeTextChanged(std::string_view /*text*/) {}

  // The roster tree or store changed; the roster panel redraws from the core.
  virtual void RosterChanged() {}

  // Role, group kind or leader changed; panel buttons follow (PanelButtonsFor).
  virtual void GroupStateChanged() {}

  // Shows pop-up `id`; the answer comes back through the core's Popups.
  virtual void ShowPopup(int /*id*/, const PopupRequest& /*request*/) {}
  // Pop-up `id` timed out or was answered elsewhere: take it away.
  virtual void HidePopup(int /*id*/) {}

  // Flashes the main window's caption once (an invitation arrived).
  virtual void FlashCaption() {}

  // Opens a link or path with the system's handler ("查看").
  virtual void OpenLink(std::string_view /*link*/) {}

  // The modal "新建组" dialog, preset to `presetName` with the first kind
  // checked. None on "取消". Called again after a refused name (the dialog
  // stays open).
  virtual std::optional<GroupDialogResult> GroupDialog(std::string_view /*presetName*/) {
    return std::nullopt;
  }

  // "传文件": the open-file dialog. None on cancel.
  virtual std::optional<std::string> ChooseFileToSend() { return std::nullopt; }
  // The save-file dialog for an accepted offer, preset to `defaultName`; it
  // asks before overwriting. None on cancel.
  virtual std::optional<std::string> ChooseSavePath(std::string_view /*defaultName*/) {
    return std::nullopt;
  }

  // A progress dialog was created (hidden until `started`), started, or
  // its texts changed. The core owns it; the UI shows a copy.
  virtual void TransferChanged(const TransferDialog& /*dialog*/) {}
  // Progress dialog `id` is gone: destroy its window.
  virtual void TransferGone(int /*id*/) {}
};

}  // namespace quorlux

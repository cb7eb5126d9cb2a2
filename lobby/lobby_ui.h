#pragma once
// What the lobby asks of the user interface beyond message boxes: the
// notice list, the roster tree, the group buttons, pop-ups and the "新建组"
// dialog. App thread only; every call but NoticesChanged has a do-nothing
// default.

#include "base/ui_port.h"
#include "lobby/popup_request.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorlux {

// What the "新建组" dialog returns on "确定".
struct GroupDialogResult {
  std::string name;  // as typed
  int kind = 1;      // 1 collaboration, 2 broadcast
};

class LobbyUi : public virtual UiPort {
 public:
  // The notice list changed; newest first, at most five.
  virtual void NoticesChanged(const std::vector<std::string>& newestFirst) = 0;

  // The main window's notice text was replaced outright (the invitation's
  // waiting text); the next NoticesChanged replaces it again.
  virtual void NoticeTextChanged(std::string_view /*text*/) {}

  // The roster tree or store changed; the roster panel redraws from the core.
  virtual void RosterChanged() {}

  // Role, group kind or leader changed; panel buttons follow (PanelButtonsFor).
  virtual void GroupStateChanged() {}

  // A connection from `ip` claimed user `userId` and was refused (a notice
  // says so too); `reason` is IdentityRefusalName's.
  virtual void IdentityRefused(uint32_t /*userId*/, std::string_view /*ip*/, std::string_view /*reason*/) {}

  // Shows pop-up `id`; the answer comes back through the lobby's Popups.
  virtual void ShowPopup(int /*id*/, const PopupRequest& /*request*/) {}
  // Pop-up `id` timed out or was answered elsewhere: take it away.
  virtual void HidePopup(int /*id*/) {}

  // The modal "新建组" dialog, preset to `presetName` with the first kind
  // checked. None on "取消". Called again after a refused name (the dialog
  // stays open).
  virtual std::optional<GroupDialogResult> GroupDialog(std::string_view /*presetName*/) {
    return std::nullopt;
  }
};

}  // namespace quorlux

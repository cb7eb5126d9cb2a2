#pragma once
// What file transfer asks of the user interface beyond message boxes: the
// file dialogs and the progress dialogs. App thread only.

#include "base/ui_port.h"
#include "files/transfer_dialog.h"

#include <optional>
#include <string>
#include <string_view>

namespace quorlux {

class FilesUi : public virtual UiPort {
 public:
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

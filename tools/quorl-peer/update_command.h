#pragma once
// The `update_check` command: the program's update check, run on a worker
// thread while the app thread waits for it (its questions are the peer's
// modal message boxes, so only one thread reads standard input at a time).

#include "headless_ui.h"
#include "io.h"

namespace quorlux::peer {

// Runs the check as the program does at start (stored switch, configured
// server). `cmd` may carry `public_key` (hex) to replace the release key.
// True when the installer was started and the peer should close.
bool RunUpdateCommand(const Json& cmd, HeadlessUi& ui);

}  // namespace quorlux::peer

#pragma once
// The running copy comes forward when a second copy is started: the second
// copy's start-up check connects to the running copy's instance socket
// (app/single_instance.h), and every such connection from the same user
// brings the main window to the front. GUI thread only.

#include <QObject>
#include <functional>

namespace quorlux {

// Watches the listening instance socket `fd` (not owned; anything but a
// socket, or -1, is ignored) and runs `comeForward` for each connection of
// a process of this user. The watcher lives as long as `owner`.
void AnswerKnocks(int fd, QObject* owner, std::function<void()> comeForward);

}  // namespace quorlux

/*
 * Accepts each connection on the listening socket as it arrives, checks only the peer's user id,
 * closes it again, and calls `comeForward` when that id matches this process's user.
 */
#include "app/gui/instance_knock.h"

#include <QSocketNotifier>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorlux {

void AnswerKnocks(int fd, QObject* owner, std::function<void()> comeForward) {
  struct stat st{};
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return;
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, owner);
  QObject::connect(notifier, &QSocketNotifier::activated, owner, [fd, comeForward] {
    int knock = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (knock < 0) return;
    ucred cred{};
    socklen_t len = sizeof cred;
    // A failed credential query counts as another user's process, so it never brings the window
    // forward.
    const bool ours = getsockopt(knock, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
    close(knock);
    if (ours && comeForward) comeForward();
  });
}

}  // namespace quorlux

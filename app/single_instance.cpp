#include "app/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace quorlux {

namespace {

// The abstract address of `name` (leading NUL, no file, gone with the
// process) and its length.
socklen_t AbstractAddress(const std::string& name, sockaddr_un& addr) {
  addr = {};
  addr.sun_family = AF_UNIX;
  std::size_t n = std::min(name.size(), sizeof addr.sun_path - 2);
  std::memcpy(addr.sun_path + 1, name.data(), n);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
}

enum class Holder { Us, SomeoneElse };

// Who holds the abstract name: a process of our user, or of another one (or
// one that does not listen, which no copy of ours does).
Holder HolderOf(const std::string& name) {
  sockaddr_un addr;
  socklen_t len = AbstractAddress(name, addr);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return Holder::Us;
  Holder holder = Holder::SomeoneElse;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0) {
    ucred cred{};
    socklen_t credLen = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &credLen) == 0 && cred.uid == getuid()) holder = Holder::Us;
  } else if (errno == EAGAIN) {
    // A full queue: a listener that never accepts, as ours; on the safe side.
    holder = Holder::Us;
  }
  close(fd);
  return holder;
}

// The network namespace's number, so that copies in separate namespaces
// (the virtual LAN of the tests) keep separate locks as they do with
// abstract names.
std::string NetworkNamespaceId() {
  char buf[64] = {};
  ssize_t n = readlink("/proc/self/ns/net", buf, sizeof buf - 1);
  std::string id;
  for (ssize_t i = 0; i < n; ++i)
    if (buf[i] >= '0' && buf[i] <= '9') id += buf[i];
  return id.empty() ? "0" : id;
}

}  // namespace

std::string UserInstanceName(const std::string& base) { return base + "." + std::to_string(getuid()); }

SingleInstance::SingleInstance(const std::string& base) {
  const std::string name = UserInstanceName(base);
  fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  sockaddr_un addr;
  socklen_t len = AbstractAddress(name, addr);
  if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) == 0 && listen(fd_, 4) == 0) {
    state_ = State::Acquired;
    return;
  }
  const int err = errno;
  close(fd_);
  fd_ = -1;
  if (err != EADDRINUSE) return;
  if (HolderOf(name) == Holder::Us) {
    state_ = State::AlreadyRunning;
    return;
  }
  state_ = LockInRuntimeDir(name);
}

SingleInstance::State SingleInstance::LockInRuntimeDir(const std::string& name) {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  struct stat st{};
  // Only a folder of our own that nobody else may write into.
  if (!dir || dir[0] != '/' || stat(dir, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
      (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return State::Acquired;
  const std::string path = std::string(dir) + "/" + name + "." + NetworkNamespaceId() + ".lock";
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) return State::Acquired;
  if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return State::Acquired;
  const int err = errno;
  close(fd_);
  fd_ = -1;
  return err == EWOULDBLOCK ? State::AlreadyRunning : State::Acquired;
}

SingleInstance::~SingleInstance() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace quorlux

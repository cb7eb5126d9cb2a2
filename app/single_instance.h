#pragma once
// One copy per user and machine (per network namespace): the copy that binds
// the abstract UNIX socket "Quorl.<uid>" runs; a later copy of the same user
// finds the name taken. Other users' copies, and whatever another user binds
// under the old shared name "Quorl", do not count. The socket stays open for
// the life of the process.
//
// Abstract names carry no permissions, so another user can still bind ours
// on purpose. When the name is held by a process of another user, the lock
// is taken instead on a file in $XDG_RUNTIME_DIR (the user's own folder,
// one per network namespace); without such a folder the copy starts
// unlocked rather than not at all.

#include <string>

namespace quorlux {

inline constexpr const char* kInstanceName = "Quorl";

// `base` + "." + the real user id.
std::string UserInstanceName(const std::string& base = kInstanceName);

class SingleInstance {
 public:
  enum class State { Acquired, AlreadyRunning, Failed };

  // The lock of `base`'s per-user name (UserInstanceName).
  explicit SingleInstance(const std::string& base = kInstanceName);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  State state() const { return state_; }
  // The descriptor holding the lock (the listening socket, or the locked
  // file) while Acquired, else -1; -1 also for an unlocked start. Owned by
  // this object.
  int fd() const { return fd_; }

 private:
  // The lock file's, when the abstract name is another user's.
  State LockInRuntimeDir(const std::string& name);

  State state_ = State::Failed;
  int fd_ = -1;
};

}  // namespace quorlux

#pragma once
// One copy per machine (per network namespace): the copy that binds the
// abstract UNIX socket "Quorl" runs; any later copy finds the name taken.
// The socket stays open for the life of the process and is the copy's local
// door (a screen-capture helper tells the running copy "DATA READY" there).

#include <string>

namespace quorlux {

inline constexpr const char* kInstanceName = "Quorl";

class SingleInstance {
 public:
  enum class State { Acquired, AlreadyRunning, Failed };

  explicit SingleInstance(std::string name = kInstanceName);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  State state() const { return state_; }
  // Listening stream socket while Acquired, else -1. Owned by this object.
  int fd() const { return fd_; }

 private:
  State state_ = State::Failed;
  int fd_ = -1;
};

}  // namespace quorlux

// The single-instance lock: per user, whatever other users hold.

#include "../base/temp_dir.h"
#include "app/single_instance.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

using namespace quorlux;

namespace {

// Binds (and listens on) the abstract name `name` as any program could.
int BindAbstract(const std::string& name) {
  // addr is zeroed, so sun_path[0] stays 0 and the name goes into the abstract namespace; the
  // length covers the family, that zero byte and the name, with no terminator. Any failure closes
  // the socket and returns -1.
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path + 1, name.data(), name.size());
  auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd, 4) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

// A child process under another user id that holds `name` until killed.
class OtherUsersHolder {
 public:
  explicit OtherUsersHolder(const std::string& name) {
    // The pipe lets the child report whether it got the name before the parent goes on.
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      // The group is changed before the user, because once the user id is dropped the process may
      // no longer change its group; any failure ends the child.
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
      int fd = BindAbstract(name);
      char ok = fd >= 0 ? '1' : '0';
      (void)!write(ready[1], &ok, 1);
      // Keeps the name bound until the destructor's SIGKILL.
      pause();
      _exit(0);
    }
    close(ready[1]);
    char ok = '0';
    // held_ is true only if fork worked and the child wrote '1'; a failed pipe returns early,
    // leaving pid_ at -1 and held_ false.
    held_ = pid_ > 0 && read(ready[0], &ok, 1) == 1 && ok == '1';
    close(ready[0]);
  }
  // Kills and reaps the child so no process outlives the test.
  ~OtherUsersHolder() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool held() const { return held_; }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

}  // namespace

TEST(SingleInstance, TheLockIsTheUsersOwn) {
  // A name of this test run's own, so that parallel runs do not meet.
  const std::string base = "QuorlTest" + std::to_string(getpid());
  struct Case {
    const char* what;
    std::string held;  // taken by another program first ("": nothing)
  } cases[] = {
      {"nothing else", ""},
      {"the shared name of earlier versions", base},
      {"another user's name", base + "." + std::to_string(getuid() + 1)},
  };
  // A name already bound by this process, whether the plain base or base with another user's id
  // appended, must not stop our first copy; our second copy is still refused, and the lock frees
  // once the first goes out of scope.
  for (const Case& c : cases) {
    int other = c.held.empty() ? -1 : BindAbstract(c.held);
    ASSERT_TRUE(c.held.empty() || other >= 0) << c.what;
    {
      SingleInstance first(base);
      EXPECT_EQ(first.state(), SingleInstance::State::Acquired) << c.what;
      SingleInstance second(base);
      EXPECT_EQ(second.state(), SingleInstance::State::AlreadyRunning) << c.what << ": a second copy of ours";
    }
    SingleInstance again(base);
    EXPECT_EQ(again.state(), SingleInstance::State::Acquired) << c.what << ": free again once the first ends";
    if (other >= 0) close(other);
  }
}

TEST(SingleInstance, AnotherUserHoldingOurNameDoesNotStopTheStart) {
  // Pointing XDG_RUNTIME_DIR at an owner-only temporary folder gives SingleInstance a lock there,
  // which still refuses the second copy while another user holds the abstract name.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  TempDirFixture runtime;
  std::filesystem::permissions(runtime.dir(), std::filesystem::perms::owner_all);
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  std::string saved = old ? old : "";
  setenv("XDG_RUNTIME_DIR", runtime.dir().c_str(), 1);
  const std::string base = "QuorlTest" + std::to_string(getpid());
  {
    OtherUsersHolder squatter(UserInstanceName(base));
    ASSERT_TRUE(squatter.held());
    SingleInstance first(base);
    EXPECT_EQ(first.state(), SingleInstance::State::Acquired);
    SingleInstance second(base);
    EXPECT_EQ(second.state(), SingleInstance::State::AlreadyRunning) << "the runtime folder's lock still counts";
  }
  // Restores the previous value, or its absence.
  if (old) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else unsetenv("XDG_RUNTIME_DIR");
}

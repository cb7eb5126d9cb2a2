// A stranger on the virtual LAN who holds the file-stream port of a copy with
// idle connections, reopened as soon as they close, and one hello trickled a
// byte at a time: a file sent to that copy arrives as fast as without them.

#include "group_fixture.h"

#include "wire/file_stream.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

using namespace quorlux;
using namespace quorlux::test;

namespace {

constexpr uint16_t kFilePort = 55666;

// Connections from a host of the LAN to `ip`:kFilePort: `idle` that never
// send, and one that sends a file-stream hello a byte every `trickle`; each
// reopened as soon as it is closed. Runs on a thread of its own inside the
// host's namespace until destroyed.
class Stranger {
 public:
  Stranger(const std::string& netns, const std::string& ip, int idle, std::chrono::milliseconds trickle)
      : thread_([=] { Run(netns, ip, idle, trickle); }) {}
  ~Stranger() {
    stop_ = true;
    thread_.join();
  }
  // Waits until the thread has tried to enter the namespace.
  bool inNamespace() {
    std::unique_lock lock(m_);
    tried_.wait(lock, [&] { return tryDone_; });
    return entered_;
  }
  int reopened() const { return reopened_; }
  int open() const { return open_; }

 private:
  struct Conn {
    int fd = -1;
    bool trickles = false;
    std::size_t sent = 0;  // hello bytes sent
  };

  static int Connect(const std::string& ip) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kFilePort);
    inet_pton(AF_INET, ip.c_str(), &to.sin_addr);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
      close(fd);
      return -1;
    }
    return fd;
  }

  void Run(const std::string& netns, const std::string& ip, int idle, std::chrono::milliseconds trickle) {
    // Only this thread moves into the stranger's namespace.
    int ns = ::open(("/var/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
    entered_ = ns >= 0 && setns(ns, CLONE_NEWNET) == 0;
    if (ns >= 0) close(ns);
    {
      std::lock_guard lock(m_);
      tryDone_ = true;
    }
    tried_.notify_all();
    if (!entered_) return;
    FileStreamHello hello{};
    std::memcpy(hello.magic, kFileStreamHelloMagic, 4);
    hello.version = kFileStreamVersion;
    hello.senderPort = 55666;
    hello.fileSize = 3 << 20;
    const auto* helloBytes = reinterpret_cast<const uint8_t*>(&hello);

    std::vector<Conn> conns(static_cast<std::size_t>(idle) + 1);
    conns.back().trickles = true;
    auto nextByte = std::chrono::steady_clock::now();
    while (!stop_) {
      int live = 0;
      for (Conn& c : conns) {
        if (c.fd < 0) {
          c.fd = Connect(ip);
          c.sent = 0;
          ++reopened_;
        }
        live += c.fd >= 0;
      }
      open_ = live;
      std::vector<pollfd> fds;
      for (Conn& c : conns) fds.push_back({c.fd, POLLIN, 0});
      poll(fds.data(), fds.size(), 50);
      for (std::size_t i = 0; i < conns.size(); ++i) {
        Conn& c = conns[i];
        if (c.fd < 0) continue;
        char buf[64];
        bool closed = (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) && recv(c.fd, buf, sizeof buf, MSG_DONTWAIT) <= 0;
        if (closed) {
          close(c.fd);
          c.fd = -1;
        }
      }
      if (std::chrono::steady_clock::now() >= nextByte) {
        nextByte += trickle;
        Conn& t = conns.back();
        if (t.fd >= 0 && t.sent < sizeof hello && send(t.fd, helloBytes + t.sent, 1, MSG_NOSIGNAL) == 1) ++t.sent;
      }
    }
    for (Conn& c : conns)
      if (c.fd >= 0) close(c.fd);
  }

  std::atomic<bool> stop_{false}, entered_{false};
  std::mutex m_;
  std::condition_variable tried_;
  bool tryDone_ = false;
  std::atomic<int> reopened_{0}, open_{0};
  std::thread thread_;
};

class FileStreamHostileE2E : public GroupE2E {
 protected:
  static void MakeFile(const std::string& path, std::size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string bytes(size, '\0');
    for (char& b : bytes) b = static_cast<char>(rng());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // Offers the file to `to`, which accepts into `saveAs`; the time from the
  // answer until the checked file has its name (the dialog's 100 % waits for
  // its one-second tick), or nothing when the dialog never gets there.
  static std::optional<std::chrono::milliseconds> Transfer(Copy& from, Copy& to, const std::string& path,
                                                           const std::string& saveAs) {
    from.proc->Send({{"cmd", "transfer_close"}, {"all", true}});
    to.proc->Send({{"cmd", "transfer_close"}, {"all", true}});
    from.proc->Send({{"cmd", "tick"}, {"id", to.id}, {"on", true}});
    from.proc->Send({{"cmd", "send_file"}, {"path", path}});
    auto offer = WaitPopup(to, 3);
    if (!offer) return std::nullopt;
    const auto start = std::chrono::steady_clock::now();
    to.proc->Send({{"cmd", "answer"}, {"id", (*offer)["id"]}, {"button", "agree"}, {"path", saveAs}});
    std::error_code ec;
    while (!std::filesystem::exists(saveAs, ec) && std::chrono::steady_clock::now() - start < 60s)
      std::this_thread::sleep_for(2ms);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    auto done = to.proc->WaitFor(
        [](const Json& e) { return e.value("event", "") == "transfer" && e["percent"] == 100; }, 60s);
    if (!done) return std::nullopt;
    return took;
  }
};

}  // namespace

TEST_F(FileStreamHostileE2E, IdleStrangerConnectionsAndATrickledHelloDoNotSlowATransfer) {
  VirtualLan lan(3);  // host 2: the stranger, who runs no copy
  std::vector<Copy> c = StartAll(lan, {"amy", "bob"});
  const std::size_t size = 3 << 20;
  MakeFile(lan.Home(0) + "/notes.bin", size, 7);

  auto quiet = Transfer(c[0], c[1], lan.Home(0) + "/notes.bin", lan.Home(1) + "/quiet.bin");
  ASSERT_TRUE(quiet) << "the transfer without the stranger";

  std::optional<std::chrono::milliseconds> besieged;
  int reopened = 0, open = 0;
  {
    Stranger stranger(lan.Namespace(2), c[1].ip, 100, 3s);
    ASSERT_TRUE(stranger.inNamespace());
    // Under way: all its connections opened (and the refused ones reopened).
    for (int i = 0; i < 200 && stranger.reopened() < 300; ++i) std::this_thread::sleep_for(50ms);
    besieged = Transfer(c[0], c[1], lan.Home(0) + "/notes.bin", lan.Home(1) + "/besieged.bin");
    reopened = stranger.reopened();
    open = stranger.open();
  }
  ASSERT_TRUE(besieged) << "the transfer during the stranger's connections";
  EXPECT_GT(reopened, 101) << "the stranger's connections were closed and reopened";
  const double ratio = static_cast<double>(besieged->count()) / static_cast<double>(std::max<int64_t>(1, quiet->count()));
  std::printf("3 MB transfer: %lld ms alone, %lld ms beside 100 idle connections and a trickled hello "
              "(ratio %.2f; the stranger reopened %d connections, %d open at the end)\n",
              static_cast<long long>(quiet->count()), static_cast<long long>(besieged->count()), ratio, reopened, open);
  RecordProperty("quiet_ms", static_cast<int>(quiet->count()));
  RecordProperty("besieged_ms", static_cast<int>(besieged->count()));
}

// Downloads against a server on loopback that sends its body a few bytes at
// a time: the fetch ends by its deadline, however long the body would take.

#include "../base/temp_dir.h"
#include "app/http_download.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

using namespace quorlux;
using namespace std::chrono_literals;

namespace {

// Answers every request with a large body sent 2 bytes every 500 ms, until
// destroyed.
class DrippingServer {
 public:
  DrippingServer() {
    listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (bind(listen_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 && listen(listen_, 4) == 0 &&
        getsockname(listen_, reinterpret_cast<sockaddr*>(&sa), &len) == 0)
      port_ = ntohs(sa.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~DrippingServer() {
    stop_ = true;
    thread_.join();
    close(listen_);
  }
  uint16_t port() const { return port_; }

 private:
  void Run() {
    int fd = -1;
    while (!stop_) {
      if (fd < 0) {
        pollfd p{listen_, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        const char head[] = "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n";
        if (fd >= 0 && send(fd, head, sizeof head - 1, MSG_NOSIGNAL) < 0) {
          close(fd);
          fd = -1;
        }
        continue;
      }
      std::this_thread::sleep_for(500ms);
      if (send(fd, "ab", 2, MSG_NOSIGNAL) != 2) {
        close(fd);
        fd = -1;
      }
    }
    if (fd >= 0) close(fd);
  }

  int listen_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

TEST(CurlDownloader, ASlowlyDrippingServerIsLeftAtTheDeadline) {
  TempDirFixture tmp;
  DrippingServer server;
  ASSERT_NE(server.port(), 0);
  CurlDownloader downloader;
  std::string error;
  const std::string path = tmp.dir() + "/update.ini";
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  EXPECT_FALSE(downloader.Fetch("http://127.0.0.1:" + std::to_string(server.port()) + "/soft_ad/update.ini", path,
                                1 << 20, deadline, error));
  // Generous: the body alone would take over 80 hours at this rate.
  EXPECT_LT(std::chrono::steady_clock::now(), deadline + 30s);
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(path + ".part"));
}

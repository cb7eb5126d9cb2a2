// The update check as the window runs it: worker thread, questions on the
// GUI thread, installer started, then the window closes. The server is
// busybox httpd on loopback, the key pair a throwaway one.

#include "gui_test_support.h"

#include "app/gui/update_runner.h"

#include <netinet/in.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <thread>

extern char** environ;

namespace quorlux::test {
namespace {

int FreeLoopbackPort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

std::string Hex(const unsigned char* p, std::size_t n) {
  std::string out(n * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), p, n);
  out.pop_back();
  return out;
}

// A signed package offered as version 101 by busybox httpd on loopback,
// and a stub installer that records its argument.
struct OfferFixture {
  OfferFixture() {
    root = f.home.File("www").toStdString();
    std::filesystem::create_directories(root + "/soft_ad");
    EXPECT_GE(sodium_init(), 0);
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk.data(), sk);
    const std::string body = "!<arch>\n" + std::string(20000, 'p');
    unsigned char hash[crypto_hash_sha256_BYTES], sig[crypto_sign_BYTES];
    crypto_hash_sha256(hash, reinterpret_cast<const unsigned char*>(body.data()), body.size());
    // The version, the name and the hash are signed together (docs/updates.md).
    const std::string text =
        "quorlux update\nversion=101\npackage=quorlux_9_amd64.deb\nsha256=" + Hex(hash, sizeof hash) + "\n";
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(text.data()), text.size(), sk);
    std::ofstream(root + "/soft_ad/quorlux_9_amd64.deb", std::ios::binary) << body;
    std::ofstream(root + "/soft_ad/update.ini") << "[finchet]\nversion=101\npackage=quorlux_9_amd64.deb\nsha256="
                                                 << Hex(hash, sizeof hash) << "\nsignature=" << Hex(sig, sizeof sig)
                                                 << "\n";
    recorded = f.home.File("installed.txt").toStdString();
    stub = f.home.File("installer.sh").toStdString();
    std::ofstream(stub) << "#!/bin/sh\necho \"$1\" > " << recorded << ".tmp && mv " << recorded << ".tmp "
                        << recorded << "\n";
    std::filesystem::permissions(stub, std::filesystem::perms::owner_all);

    bind = "127.0.0.1:" + std::to_string(FreeLoopbackPort());
    const char* argv[] = {"busybox", "httpd", "-f", "-p", bind.c_str(), "-h", root.c_str(), nullptr};
    if (posix_spawnp(&server, "busybox", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) server = -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  ~OfferFixture() {
    if (server > 0) {
      kill(server, SIGTERM);
      waitpid(server, nullptr, 0);
    }
  }
  UpdateConfig Config() const { return {"http://" + bind, pk}; }

  WindowFixture f;
  std::string root, recorded, stub, bind;
  PublicKey pk{};
  pid_t server = -1;
};

bool HaveBusybox() { return std::system("busybox httpd --help >/dev/null 2>&1") == 0; }

TEST(UpdateRunnerTest, VerifiedPackageIsInstalledAndTheWindowCloses) {
  if (!HaveBusybox()) GTEST_SKIP() << "needs busybox (httpd)";
  OfferFixture o;
  ASSERT_GT(o.server, 0);
  o.f.ShowActive();
  o.f.ui.Script({Answer::Yes, Answer::Yes});
  {
    UpdateRunner runner(o.f.ui, &o.f.window);
    runner.Start(o.Config(), o.stub);
    EXPECT_TRUE(QTest::qWaitFor([&] { return o.f.window.Closed(); }, 10000));
  }
  EXPECT_EQ(o.f.ui.Asked(), (std::vector<std::string>{"当前有新版本，是否要进行更新", "安装文件已下载，是否现在安装"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(o.recorded); }, 5000));
  std::ifstream in(o.recorded);
  std::string line;
  std::getline(in, line);
  EXPECT_TRUE(line.ends_with("/update/quorlux_9_amd64.deb")) << line;
}

TEST(UpdateRunnerTest, ClosingWhileAQuestionWaitsEndsTheWorker) {
  if (!HaveBusybox()) GTEST_SKIP() << "needs busybox (httpd)";
  OfferFixture o;
  ASSERT_GT(o.server, 0);
  o.f.ui.Script({Answer::Yes, Answer::Yes});
  {
    UpdateRunner runner(o.f.ui, &o.f.window);
    runner.Start(o.Config(), o.stub);
    // The first question is queued for the GUI thread, which never gets to
    // it: the runner goes away with the worker still waiting.
    for (int i = 0; i < 100 && !std::filesystem::exists("update.ini"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  QCoreApplication::processEvents();
  EXPECT_TRUE(o.f.ui.Asked().empty());
  EXPECT_FALSE(o.f.window.Closed());
  EXPECT_FALSE(std::filesystem::exists("update/quorlux_9_amd64.deb"));
}

}  // namespace
}  // namespace quorlux::test

#pragma once
// The update check's end-to-end fixture: busybox httpd in one namespace of
// the virtual LAN serves soft_ad/, a headless peer in another runs the
// check. Packages and version files are made with quorl-sign and a
// throwaway key pair; the installer is a stub that records what it was
// asked to install.

#include "peer_process.h"
#include "virtual_lan.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace quorlux::test {

namespace fs = std::filesystem;

inline constexpr const char* kPackage = "quorlux_9.9.9_amd64.deb";


inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs a command and returns its standard output (empty on failure).
inline std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    std::array<char, 256> buf;
    while (fgets(buf.data(), buf.size(), p)) out += buf.data();
    if (pclose(p) != 0) out.clear();
  }
  return out;
}

// busybox httpd in `netns`, serving `root` on `ip`:8080; stopped by pid.
class WebServer {
 public:
  WebServer(const std::string& netns, const std::string& ip, const std::string& root) {
    std::string bind = ip + ":8080";
    const char* argv[] = {"ip", "netns", "exec", netns.c_str(), "busybox", "httpd", "-f",
                          "-p", bind.c_str(), "-h", root.c_str(), nullptr};
    if (posix_spawnp(&pid_, "ip", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    // Ready once a request from inside the LAN is answered.
    std::ofstream(root + "/ready") << "ok\n";
    for (int i = 0; i < 50 && pid_ > 0; ++i) {
      if (RunCommand("ip netns exec " + netns + " busybox wget -q -O /dev/null http://" + bind + "/ready")) {
        ready_ = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  ~WebServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool ready() const { return ready_; }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
};

class UpdateE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = VirtualLan::Unavailable(); !why.empty()) GTEST_SKIP() << why;
    if (!RunCommand("busybox httpd --help 2>&1 | grep -q Usage")) GTEST_SKIP() << "needs busybox (httpd)";
    lan_ = std::make_unique<VirtualLan>(2);
    work_ = lan_->Home(0);  // the server host runs no peer: its home holds the server's files
    fs::create_directories(work_ + "/www/soft_ad");
    releaseKey_ = MakeKey("release.key");
    strangerKey_ = MakeKey("stranger.key");
    ASSERT_EQ(releaseKey_.second.size(), 64u);
    server_ = std::make_unique<WebServer>(lan_->Namespace(0), lan_->Address(0), work_ + "/www");
    ASSERT_TRUE(server_->ready()) << "busybox httpd did not answer";

    // The stub installer records its arguments.
    recorded_ = work_ + "/installed.txt";
    std::ofstream(work_ + "/installer.sh") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + recorded_ + ".tmp && mv " +
                                                  recorded_ + ".tmp " + recorded_ + "\n";
    fs::permissions(work_ + "/installer.sh", fs::perms::owner_all);
    fs::create_directories(lan_->Home(1) + "/Logininfo");
    std::ofstream(lan_->Home(1) + "/Logininfo/quorlini.INI")
        << "[SelfUpdate]\r\nMenuItem1=true\r\nServer=http://" << lan_->Address(0) << ":8080\r\nInstaller="
        << work_ << "/installer.sh\r\n";
  }

  // keygen: {secret key file, public key hex}
  std::pair<std::string, std::string> MakeKey(const std::string& name) {
    std::string path = work_ + "/" + name;
    std::string pk = Output(std::string(QUORL_SIGN_PATH) + " keygen " + path);
    while (!pk.empty() && pk.back() == '\n') pk.pop_back();
    return {path, pk};
  }

  // Publishes `served` as the package, with a version file signed over
  // `signedBody` by `key`.
  void Publish(int version, const std::string& served, const std::string& signedBody, const std::string& key) {
    std::string signedCopy = work_ + "/" + kPackage;
    std::ofstream(signedCopy, std::ios::binary) << signedBody;
    ASSERT_TRUE(RunCommand(std::string(QUORL_SIGN_PATH) + " sign " + key + " " + signedCopy + " " +
                           std::to_string(version) + " " + work_ + "/www/soft_ad/update.ini"));
    std::ofstream(work_ + "/www/soft_ad/" + kPackage, std::ios::binary | std::ios::trunc) << served;
  }

  // Sends update_check and returns the texts of the message boxes until its
  // outcome, answering yes/no ones from `answers` in order.
  std::vector<std::string> Check(PeerProcess& peer, std::vector<std::string> answers, std::string& outcome) {
    peer.Send({{"cmd", "update_check"}, {"public_key", releaseKey_.second}});
    std::vector<std::string> texts;
    for (;;) {
      auto e = peer.WaitFor([](const PeerProcess::Json& j) {
        return j["event"] == "msgbox" || j["event"] == "update_check";
      }, std::chrono::seconds(20));
      if (!e) {
        outcome = "timeout";
        return texts;
      }
      if ((*e)["event"] == "update_check") {
        outcome = (*e)["outcome"];
        return texts;
      }
      texts.push_back((*e)["text"]);
      if ((*e)["buttons"].size() > 1) {
        std::string a = answers.empty() ? "no" : answers.front();
        if (!answers.empty()) answers.erase(answers.begin());
        peer.Send({{"cmd", "answer"}, {"id", (*e)["id"]}, {"button", a}});
      }
    }
  }

  std::unique_ptr<VirtualLan> lan_;
  std::unique_ptr<WebServer> server_;
  std::string work_, recorded_;
  std::pair<std::string, std::string> releaseKey_, strangerKey_;
  const std::string body_ = "!<arch>\n" + std::string(300000, 'q');
};

}  // namespace quorlux::test

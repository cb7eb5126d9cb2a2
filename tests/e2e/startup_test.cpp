/*
 * Starts copies in namespaces of a virtual LAN and checks startup. It covers the ready event's
 * address, MAC and id, a second copy on the same host refusing to run, and the log left after
 * quitting. It also checks that a namespace without a hardware interface makes a copy exit with
 * status 1.
 */
#include "peer_process.h"
#include "virtual_lan.h"

#include "app/identity.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

using namespace quorlux;
using namespace quorlux::test;

namespace {

class StartupE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipped, with the given reason, whenever VirtualLan::Unavailable returns a non-empty string.
    if (std::string why = VirtualLan::Unavailable(); !why.empty()) GTEST_SKIP() << why;
  }
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

TEST_F(StartupE2E, ReadyEventCarriesIdentityAndSecondCopyRefuses) {
  VirtualLan lan(1);
  PeerProcess first(lan.Namespace(0), lan.Home(0));
  auto ready = first.WaitForEvent("ready");
  ASSERT_TRUE(ready) << first.Stderr();
  EXPECT_EQ((*ready)["ip"], lan.Address(0));
  std::string mac = (*ready)["mac"];
  // Upper-case hex pairs joined by dashes, e.g. "0A-1B-2C-3D-4E-5F"; the id must equal what
  // UserIdFromMac derives from it.
  EXPECT_TRUE(std::regex_match(mac, std::regex("([0-9A-F]{2}-){5}[0-9A-F]{2}"))) << mac;
  EXPECT_EQ((*ready)["id"].get<uint32_t>(), *UserIdFromMac(mac));
  EXPECT_FALSE((*ready)["name"].get<std::string>().empty());

  // Another home in the same namespace, and the test still expects status 1.
  PeerProcess second(lan.Namespace(0), lan.Home(0) + "/other");
  EXPECT_EQ(second.WaitExit(), 1);
  EXPECT_NE(second.Stderr().find("程序已运行"), std::string::npos);
  EXPECT_FALSE(second.WaitForEvent("ready", std::chrono::milliseconds(100)));

  first.Send({{"cmd", "quit"}});
  EXPECT_EQ(first.WaitExit(), 0);
  std::string log = Slurp(lan.Home(0) + "/Log/finchet.log");
  // Expects a line beginning "YYYY-MM-DD HH:MM", then CRLF and a space.
  EXPECT_TRUE(std::regex_search(log, std::regex("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d\r\n ")));
  EXPECT_NE(log.find("\xD3\xA6\xD3\xC3\xBD\xE1\xCA\xF8"), std::string::npos) << "应用结束 in GBK";
}

TEST_F(StartupE2E, HostWithoutAdapterShowsTheCommandLineError) {
  // A namespace with only loopback has no interface with a hardware address.
  VirtualLan::RemoveLeftovers();
  // The pid in the name, e.g. "qx1234bare", keeps concurrent runs apart.
  std::string ns = "qx" + std::to_string(getpid()) + "bare";
  std::string output;
  ASSERT_EQ(RunCommandOutput("ip netns add " + ns, output), 0) << output;
  std::string home = MakeOwnTempDir("quorlux-bare");
  {
    // Scoped so the process is killed and reaped before the namespace and home are removed.
    PeerProcess peer(ns, home);
    EXPECT_EQ(peer.WaitExit(), 1);
    EXPECT_NE(peer.Stderr().find("使用命令行出错"), std::string::npos);
  }
  RunCommand("ip netns delete " + ns);
  std::filesystem::remove_all(home);
}

// The update check against a school's own update server (update_fixture.h).

#include "update_fixture.h"

using namespace quorlux::test;

// One peer runs every step against the same server, and each Publish overwrites update.ini and the
// package, so the order matters: these expectations hold only for a peer whose own number is at
// least 100 and below 101.
TEST_F(UpdateE2E, OnlyAVerifiedPackageReachesTheInstaller) {
  PeerProcess peer(lan_->Namespace(1), lan_->Home(1));
  ASSERT_TRUE(peer.WaitForEvent("ready")) << peer.Stderr();
  const std::string downloaded = lan_->Home(1) + "/update/" + kPackage;
  const std::string refused = "安装文件校验失败，已删除！";
  std::string outcome;

  Publish(100, body_, body_, releaseKey_.first);
  EXPECT_TRUE(Check(peer, {}, outcome).empty());
  EXPECT_EQ(outcome, "up_to_date");

  Publish(101, body_, body_, releaseKey_.first);
  EXPECT_EQ(Check(peer, {"no"}, outcome), std::vector<std::string>{"当前有新版本，是否要进行更新"});
  EXPECT_EQ(outcome, "declined");
  EXPECT_FALSE(fs::exists(downloaded));

  std::string tampered = body_;
  // Flips the low bit of byte 1000, inside the run of 'q's, so 'q' becomes 'p'; the version file
  // still signs the untouched body_, so only the downloaded file can fail its check.
  tampered[1000] ^= 1;
  Publish(101, tampered, body_, releaseKey_.first);
  EXPECT_EQ(Check(peer, {"yes"}, outcome), (std::vector<std::string>{"当前有新版本，是否要进行更新", refused}));
  EXPECT_EQ(outcome, "refused");
  EXPECT_FALSE(fs::exists(downloaded)) << "a tampered package is deleted";

  // Signed with another key: refused before the user is asked or anything
  // is fetched.
  Publish(101, body_, body_, strangerKey_.first);
  // Check always sends the release key as public_key, so a file signed by the stranger key must be
  // refused before the offer box appears.
  EXPECT_EQ(Check(peer, {"yes"}, outcome),
            std::vector<std::string>{"更新信息的签名无效（版本号或安装包名被改动），已拒绝此更新！"});
  EXPECT_EQ(outcome, "unsigned");
  EXPECT_FALSE(fs::exists(downloaded)) << "nothing signed with another key is downloaded";
  EXPECT_FALSE(fs::exists(recorded_)) << "nothing reached the installer";

  Publish(101, body_, body_, releaseKey_.first);
  EXPECT_EQ(Check(peer, {"yes", "yes"}, outcome),
            (std::vector<std::string>{"当前有新版本，是否要进行更新", "安装文件已下载，是否现在安装"}));
  EXPECT_EQ(outcome, "installing");
  EXPECT_TRUE(peer.WaitForEvent("bye")) << "the peer closes after handing the package over";
  EXPECT_EQ(peer.WaitExit(), 0);
  // The stub installer writes through a temporary file and mv, so the record appears whole; this
  // polls for it for up to 50 × 100 ms = 5 s.
  for (int i = 0; i < 50 && !fs::exists(recorded_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The stub prints each argument on its own line, so a single argument, the downloaded path,
  // gives exactly that path and a newline.
  EXPECT_EQ(Slurp(recorded_), downloaded + "\n");
  EXPECT_EQ(Slurp(downloaded), body_);
}

TEST_F(UpdateE2E, SwitchedOffOrWithoutServerNoRequestIsMade) {
  Publish(101, body_, body_, releaseKey_.first);
  struct Case {
    const char* settings;
    const char* outcome;
  } cases[] = {
      {"[SelfUpdate]\r\nMenuItem1=True\r\nServer=http://10.231.0.2:8080\r\n", "off"},
      {"[SelfUpdate]\r\nMenuItem1=true\r\n", "no_server"},
  };
  for (const Case& c : cases) {
    // Each case overwrites the fixture's settings before a new peer starts; "True" with a capital
    // is expected to count as off, and a missing Server line as no_server.
    std::ofstream(lan_->Home(1) + "/Logininfo/quorlini.INI", std::ios::trunc) << c.settings;
    PeerProcess peer(lan_->Namespace(1), lan_->Home(1));
    ASSERT_TRUE(peer.WaitForEvent("ready")) << peer.Stderr();
    std::string outcome;
    EXPECT_TRUE(Check(peer, {}, outcome).empty()) << c.settings;
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_FALSE(fs::exists(lan_->Home(1) + "/update.ini")) << c.settings;
    peer.Send({{"cmd", "quit"}});
    EXPECT_EQ(peer.WaitExit(), 0);
  }
}

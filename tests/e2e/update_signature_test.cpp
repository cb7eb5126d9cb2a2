// The update server offers an old release's package, properly signed in its
// day, under a higher version number or another name: the copy refuses it
// before asking, says why, and fetches nothing.

#include "update_fixture.h"

using namespace quorlux::test;

namespace {

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

}  // namespace

TEST_F(UpdateE2E, AnOldSignedPackageOfferedUnderAHigherVersionIsRefused) {
  PeerProcess peer(lan_->Namespace(1), lan_->Home(1));
  ASSERT_TRUE(peer.WaitForEvent("ready")) << peer.Stderr();
  const std::string ini = work_ + "/www/soft_ad/update.ini";
  const std::string refused = "更新信息的签名无效（版本号或安装包名被改动），已拒绝此更新！";
  std::string outcome;

  // The old release as it was published: its number is not above ours.
  Publish(50, body_, body_, releaseKey_.first);
  const std::string old = Slurp(ini);
  ASSERT_NE(old.find("version=50\r\n"), std::string::npos) << old;
  EXPECT_TRUE(Check(peer, {"yes", "yes"}, outcome).empty());
  EXPECT_EQ(outcome, "up_to_date");

  struct Case {
    const char* what;
    std::string file;
  } cases[] = {
      {"version raised", Replaced(old, "version=50\r\n", "version=999\r\n")},
      {"version raised, package renamed",
       Replaced(Replaced(old, "version=50\r\n", "version=999\r\n"), kPackage, "quorlux_99.0_amd64.deb")},
  };
  for (const Case& c : cases) {
    std::ofstream(ini, std::ios::binary | std::ios::trunc) << c.file;
    fs::copy_file(work_ + "/www/soft_ad/" + kPackage, work_ + "/www/soft_ad/quorlux_99.0_amd64.deb",
                  fs::copy_options::overwrite_existing);
    EXPECT_EQ(Check(peer, {"yes", "yes"}, outcome), std::vector<std::string>{refused}) << c.what;
    EXPECT_EQ(outcome, "unsigned") << c.what;
    EXPECT_FALSE(fs::exists(lan_->Home(1) + "/update")) << c.what << ": nothing downloaded";
    EXPECT_FALSE(fs::exists(recorded_)) << c.what << ": nothing reached the installer";
  }
}

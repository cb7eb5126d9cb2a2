// A file offered to many, and a picture shared with a group, travel once by
// multicast on the virtual LAN: every receiver ends with the same bytes, a
// receiver the group does not reach gets them on its own stream, and a
// broken-off transfer still resumes.

#include "transfer_fixture.h"

#include "drawing/image_codec.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <thread>

using namespace quorlux;
using namespace quorlux::test;

namespace {

class MulticastE2E : public TransferE2E {
 protected:
  static Json Stats(Copy& c) {
    c.proc->Send({{"cmd", "stats"}});
    auto e = c.proc->WaitForEvent("stats");
    return e ? *e : Json::object();
  }
  // Multicast rounds and fallbacks take longer than one stream.
  static std::optional<Json> WaitTransfer(Copy& c, const std::function<bool(const Json&)>& match,
                                          std::chrono::milliseconds wait = 60s) {
    return TransferE2E::WaitTransfer(c, match, wait);
  }
  // Offers `file` from c[0] to each of `to` and has each accept into `got`
  // in its home.
  void OfferAndAccept(VirtualLan& lan, std::vector<Copy>& c, const std::vector<int>& to, const std::string& file,
                      const std::string& got) {
    for (int i : to) c[0].proc->Send({{"cmd", "tick"}, {"id", c[i].id}, {"on", true}});
    c[0].proc->Send({{"cmd", "send_file"}, {"path", lan.Home(0) + "/" + file}});
    for (int i : to) {
      auto offer = WaitPopup(c[i], 3);
      ASSERT_TRUE(offer) << c[i].name;
      c[i].proc->Send({{"cmd", "answer"}, {"id", (*offer)["id"]}, {"button", "agree"}, {"path", lan.Home(i) + "/" + got}});
    }
  }
};

std::vector<std::string> Names(int n) {
  std::vector<std::string> names{"老师"};
  for (int i = 1; i < n; ++i) names.push_back("s" + std::to_string(i));
  return names;
}

}  // namespace

// Ten students get the file by multicast, byte for byte; an eleventh, whose
// machine drops the group's packets, gets it on his own stream.
TEST_F(MulticastE2E, TenReceiversByMulticastAndOneUnreachedByUnicast) {
  VirtualLan lan(12);
  std::vector<Copy> c = StartAll(lan, Names(12));
  ASSERT_TRUE(lan.BlockMulticast(11));
  const std::size_t size = 9 * 1048576 + 4321;
  std::string sent = MakeFile(lan.Home(0) + "/lesson.bin", size, 7);
  std::vector<int> to;
  for (int i = 1; i < 12; ++i) to.push_back(i);
  OfferAndAccept(lan, c, to, "lesson.bin", "lesson.bin");
  for (int i : to) {
    ASSERT_TRUE(WaitTransfer(c[i], [](const Json& e) { return e["percent"] == 100; })) << c[i].name;
    EXPECT_TRUE(Read(lan.Home(i) + "/lesson.bin") == sent) << c[i].name << ": the received file differs";
    EXPECT_FALSE(std::filesystem::exists(lan.Home(i) + "/lesson.bin.part")) << c[i].name;
    Json s = Stats(c[i]);
    if (i < 11) {
      EXPECT_EQ(s["files_via_group"], 1) << c[i].name;
    } else {
      EXPECT_EQ(s["files_via_group"], 0) << c[i].name;
      EXPECT_EQ(s["group_fallbacks"], 1) << c[i].name;
    }
  }
  // The sender's dialogs reach 100 % in any order.
  std::set<uint32_t> done;
  EXPECT_TRUE(WaitTransfer(c[0], [&](const Json& e) {
    if (e["percent"] == 100) done.insert(e["peer"].get<uint32_t>());
    return done.size() == to.size();
  })) << done.size() << " of the sender's dialogs reached 100 %";
}

TEST_F(MulticastE2E, APictureSharedWithAGroupOfFiveArrivesAlikeOnAll) {
  VirtualLan lan(6);
  std::vector<Copy> c = StartAll(lan, Names(6));
  std::vector<Copy*> members;
  for (int i = 1; i < 6; ++i) members.push_back(&c[i]);
  FormGroup(c[0], members, "G");
  RasterSurface s(400, 300);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) s.Row(y)[x] = 0xFF000000u | ((x * 7 & 0xFF) << 16) | ((y * 5 & 0xFF) << 8) | ((x ^ y) & 0xFF);
  std::vector<uint8_t> png = EncodePng(s).bytes;
  const std::string path = lan.Home(0) + "/class.png";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  c[0].proc->Send({{"cmd", "open_picture"}, {"path", path}});
  const std::string sent = Read(path);
  for (Copy* m : members) {
    auto arrived = m->proc->WaitForEvent("picture_arrived", 20s);
    ASSERT_TRUE(arrived) << m->name;
    EXPECT_TRUE(Read(lan.Home(&*m - &c[0]) + "/" + (*arrived)["path"].get<std::string>()) == sent) << m->name;
    EXPECT_EQ(Stats(*m)["files_via_group"], 1) << m->name;
  }
}

// A student whose transfer broke off midway (his copy killed) holds a part;
// offered again to him with the class, he resumes after it on his own
// stream while the others get the file by multicast.
TEST_F(MulticastE2E, AReceiverWithAPartResumesWhileTheOthersGetTheGroupTransmission) {
  VirtualLan lan(4);
  std::vector<Copy> c = StartAll(lan, Names(4));
  ASSERT_TRUE(RunCommand("ip netns exec " + lan.Namespace(0) +
                         " tc qdisc replace dev eth0 root tbf rate 40mbit burst 64kb latency 400ms"));
  const std::size_t size = 24 * 1048576 + 77;
  std::string sent = MakeFile(lan.Home(0) + "/video.bin", size, 4);
  const std::string got = lan.Home(1) + "/video.bin", part = got + ".part";
  OfferAndAccept(lan, c, {1}, "video.bin", "video.bin");
  auto held = [&] {
    std::error_code ec;
    uintmax_t n = std::filesystem::file_size(part, ec);
    return ec ? uintmax_t{0} : n;
  };
  auto deadline = std::chrono::steady_clock::now() + 30s;
  while (held() < size * 4 / 10 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  c[1].proc->Kill(SIGKILL);
  c[1].proc->WaitExit();
  ASSERT_GE(held(), size * 4 / 10);
  ASSERT_LT(held(), size);

  std::this_thread::sleep_for(300ms);
  c[1] = Start(lan, 1, "s1");
  ASSERT_TRUE(WaitUsers(c[1], {c[0].id, c[1].id, c[2].id, c[3].id}, 30s));
  ASSERT_TRUE(RunCommand("ip netns exec " + lan.Namespace(0) + " tc qdisc del dev eth0 root"));
  c[0].proc->Send({{"cmd", "transfer_close"}, {"all", true}});
  OfferAndAccept(lan, c, {1, 2, 3}, "video.bin", "video.bin");
  auto first = WaitTransfer(c[1], [](const Json& e) { return e["started"] == true; });
  ASSERT_TRUE(first);
  EXPECT_GE((*first)["percent"].get<int>(), 30) << "bob resumes after his part";
  for (int i : {1, 2, 3}) {
    ASSERT_TRUE(WaitTransfer(c[i], [](const Json& e) { return e["percent"] == 100; })) << c[i].name;
    EXPECT_TRUE(Read(lan.Home(i) + "/video.bin") == sent) << c[i].name;
    EXPECT_EQ(Stats(c[i])["files_via_group"], i == 1 ? 0 : 1) << c[i].name;
  }
  EXPECT_FALSE(std::filesystem::exists(part));
}

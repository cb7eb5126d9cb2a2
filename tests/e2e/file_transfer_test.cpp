// Files between copies on a virtual LAN: offers, answers, the data itself,
// break-offs and pictures received without asking.

#include "transfer_fixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include <csignal>

using namespace quorlux;
using namespace quorlux::test;

namespace {

// Fixture for transfers between copies; it adds only a wait for a dialog's removal to the helpers
// of TransferE2E.
class FileTransferE2E : public TransferE2E {
 protected:
  // Reads the copy's events until a transfer_gone event carries the given dialog id, and returns
  // that event, or nothing once `t` (ten seconds by default) has passed.
  static std::optional<Json> WaitGone(Copy& c, int id, std::chrono::milliseconds t = 10s) {
    return c.proc->WaitFor(
        [&](const Json& e) { return e.value("event", "") == "transfer_gone" && e["id"] == id; }, t);
  }
};

}  // namespace

// Amy ticks bob and carol and offers one file; bob agrees with a path of his own, carol declines,
// and only bob ends up with the file.
TEST_F(FileTransferE2E, TheAcceptingUserGetsTheFileTheDecliningOneNothing) {
  VirtualLan lan(3);
  std::vector<Copy> c = StartAll(lan, {"老师", "bob", "carol"});
  // 5 * 1048576 + 123 is 5243003 bytes, which the offer and the sender's size text below must
  // still show as 5M.
  const std::size_t size = 5 * 1048576 + 123;  // three chunks
  std::string sent = MakeFile(lan.Home(0) + "/lesson.bin", size, 1);
  c[0].proc->Send({{"cmd", "tick"}, {"id", c[1].id}});
  c[0].proc->Send({{"cmd", "tick"}, {"id", c[2].id}});
  c[0].proc->Send({{"cmd", "send_file"}, {"path", lan.Home(0) + "/lesson.bin"}});

  // Carol's dialog on the sender's side is awaited first, so that its id is known before her
  // refusal removes it.
  auto toCarol = WaitTransfer(c[0], [&](const Json& e) { return e["peer"] == c[2].id; });
  ASSERT_TRUE(toCarol);
  for (int i : {1, 2}) {
    auto offer = WaitPopup(c[i], 3);
    ASSERT_TRUE(offer) << c[i].name;
    EXPECT_EQ((*offer)["text"], "老师\n给您发送文件\nlesson.bin \n文件大小: 5M,\n是否接收该文件?");
    EXPECT_EQ((*offer)["seconds"], 30);
    // Bob's answer gives the path to save into; carol's goes through Answer, which carries no
    // path.
    if (i == 1)
      c[1].proc->Send({{"cmd", "answer"}, {"id", (*offer)["id"]}, {"button", "agree"},
                       {"path", lan.Home(1) + "/got.bin"}});
    else
      Answer(c[2], *offer, "disagree");
  }
  // Carol's refusal takes her dialog away on the sender's side.
  EXPECT_TRUE(WaitGone(c[0], (*toCarol)["id"]));

  // Only a dialog that has reached 100 % counts as received, so the file is compared after the
  // transfer is complete.
  auto received = WaitTransfer(c[1], [](const Json& e) { return e["percent"] == 100; });
  ASSERT_TRUE(received);
  EXPECT_EQ((*received)["caption"], "正在接收 老师 发来的文件");
  EXPECT_EQ((*received)["button"], "完成");
  EXPECT_TRUE(Read(lan.Home(1) + "/got.bin") == sent) << "the received file differs";
  // The receiver writes into the target path plus ".part", as the resume test below also relies
  // on, and no such file may be left once the transfer completes.
  EXPECT_FALSE(std::filesystem::exists(lan.Home(1) + "/got.bin.part"));
  // Carol declined, so nothing may appear in her home under the file's name.
  EXPECT_FALSE(std::filesystem::exists(lan.Home(2) + "/lesson.bin"));

  auto sending = WaitTransfer(c[0], [&](const Json& e) { return e["peer"] == c[1].id && e["percent"] == 100; });
  ASSERT_TRUE(sending);
  EXPECT_EQ((*sending)["caption"], "正在向 bob 发送文件");
  EXPECT_EQ((*sending)["size_text"], "文件大小：5M,已完成：5M(100 %)");
}

TEST_F(FileTransferE2E, BreakingOffClosesThePeersDialogAndLeavesNoPartFile) {
  VirtualLan lan(2);
  // The sender's clock stands still, so its dialog never reaches 100 % and
  // "中止" always breaks off.
  std::vector<Copy> c = StartAll(lan, {"amy", "bob"}, {{"QUORLUX_MANUAL_CLOCK=1"}, {}});
  // 24 MiB keeps the transfer running long enough for both dialogs to report it started before the
  // break-off.
  MakeFile(lan.Home(0) + "/big.bin", 24 * 1048576, 2);
  c[0].proc->Send({{"cmd", "tick"}, {"id", c[1].id}});
  c[0].proc->Send({{"cmd", "send_file"}, {"path", lan.Home(0) + "/big.bin"}});
  auto offer = WaitPopup(c[1], 3);
  ASSERT_TRUE(offer);
  c[1].proc->Send({{"cmd", "answer"}, {"id", (*offer)["id"]}, {"button", "agree"},
                   {"path", lan.Home(1) + "/big.bin"}});
  // Both sides must report started before the button is pressed, so the break-off hits a running
  // stream.
  auto receiving = WaitTransfer(c[1], [](const Json& e) { return e["started"] == true; });
  ASSERT_TRUE(receiving);
  auto sending = WaitTransfer(c[0], [](const Json& e) { return e["started"] == true; });
  ASSERT_TRUE(sending);
  EXPECT_EQ((*sending)["button"], "中止");

  // transfer_button presses the dialog's single button, checked above to read "中止".
  c[0].proc->Send({{"cmd", "transfer_button"}, {"id", (*sending)["id"]}});
  EXPECT_TRUE(WaitGone(c[0], (*sending)["id"]));
  EXPECT_TRUE(WaitGone(c[1], (*receiving)["id"]));
  EXPECT_FALSE(std::filesystem::exists(lan.Home(1) + "/big.bin.part"));

  // Not busy any more: a new offer (bob is still ticked) asks again.
  c[0].proc->Send({{"cmd", "send_file"}, {"path", lan.Home(0) + "/big.bin"}});
  EXPECT_TRUE(WaitPopup(c[1], 3));
}

TEST_F(FileTransferE2E, PicturesArriveWithoutAskingInRecvFile) {
  VirtualLan lan(3);
  std::vector<Copy> c = StartAll(lan, {"amy", "bob", "cat"});
  // Pictures come only from fellow group members: cat, in the lobby, is not heard.
  FormGroup(c[0], {&c[1]}, "G");
  // Cat's picture is sent before amy's; the first picture_arrived below must still be amy's, and
  // the final 500 ms wait shows cat's never arrives.
  MakeFile(lan.Home(2) + "/pic.bmp", 5000, 9);
  c[2].proc->Send({{"cmd", "send_picture"}, {"path", lan.Home(2) + "/pic.bmp"}, {"to", c[1].id}});
  std::string sent = MakeFile(lan.Home(0) + "/pic.bmp", 70000, 3);
  c[0].proc->Send({{"cmd", "send_picture"}, {"path", lan.Home(0) + "/pic.bmp"}, {"to", c[1].id},
                   {"picture", 4}, {"display", 1}});
  auto arrived = c[1].proc->WaitForEvent("picture_arrived", 10s);
  ASSERT_TRUE(arrived);
  // The reported path is relative to the receiver's home and uses the sender's file name.
  EXPECT_EQ((*arrived)["path"], "RecvFile/pic.bmp");
  EXPECT_EQ((*arrived)["sender"], c[0].id);
  EXPECT_EQ((*arrived)["picture"], 4);
  EXPECT_TRUE(Read(lan.Home(1) + "/RecvFile/pic.bmp") == sent);

  // The same name again never replaces the first picture.
  c[0].proc->Send({{"cmd", "send_picture"}, {"path", lan.Home(0) + "/pic.bmp"}, {"to", c[1].id},
                   {"picture", 5}, {"display", 1}});
  arrived = c[1].proc->WaitForEvent("picture_arrived", 10s);
  ASSERT_TRUE(arrived);
  // A second picture with the same name gets " (1)" before the extension, and the first stays in
  // place.
  EXPECT_EQ((*arrived)["path"], "RecvFile/pic (1).bmp");
  EXPECT_TRUE(Read(lan.Home(1) + "/RecvFile/pic (1).bmp") == sent);
  EXPECT_FALSE(c[1].proc->WaitForEvent("picture_arrived", 500ms)) << "nothing from cat";
}

TEST_F(FileTransferE2E, AReceiverKilledMidwayResumesWhereItsPartEndsWhenOfferedAgain) {
  VirtualLan lan(2);
  std::vector<Copy> c = StartAll(lan, {"amy", "bob"});
  // A slow link (shaped at the sender) so that the transfer can be caught
  // at about 40 %.
  ASSERT_TRUE(RunCommand("ip netns exec " + lan.Namespace(0) +
                         " tc qdisc replace dev eth0 root tbf rate 40mbit burst 64kb latency 400ms"));
  // 24 * 1048576 + 77 is 25165901 bytes; 40 % of it in integer steps is 100663604 / 10 = 10066360
  // bytes.
  const std::size_t size = 24 * 1048576 + 77;
  std::string sent = MakeFile(lan.Home(0) + "/video.bin", size, 4);
  const std::string got = lan.Home(1) + "/video.bin", part = got + ".part";
  c[0].proc->Send({{"cmd", "tick"}, {"id", c[1].id}});
  c[0].proc->Send({{"cmd", "send_file"}, {"path", lan.Home(0) + "/video.bin"}});
  auto offer = WaitPopup(c[1], 3);
  ASSERT_TRUE(offer);
  c[1].proc->Send({{"cmd", "answer"}, {"id", (*offer)["id"]}, {"button", "agree"}, {"path", got}});
  auto deadline = std::chrono::steady_clock::now() + 30s;
  // Gives the part file's current size, or 0 while it does not exist yet.
  auto held = [&] {
    std::error_code ec;
    uintmax_t n = std::filesystem::file_size(part, ec);
    return ec ? uintmax_t{0} : n;
  };
  while (held() < size * 4 / 10 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  // SIGKILL leaves the receiver no chance to tidy up, and waiting for the exit makes the part size
  // final before it is measured.
  c[1].proc->Kill(SIGKILL);
  c[1].proc->WaitExit();
  ASSERT_GE(held(), size * 4 / 10);
  // The part must hold less than the whole file, or there would be nothing left to resume.
  ASSERT_LT(held(), size);

  // Started again at once, as a student would; offered the same file again.
  // The sender outlives the broken stream and the new copy finds everyone
  // while the old connection is still waiting for its time-out.
  std::this_thread::sleep_for(300ms);
  c[1] = Start(lan, 1, "bob");
  ASSERT_TRUE(WaitUsers(c[1], {c[0].id, c[1].id}, 5s));
  // The shaping is removed, so the resumed rest fits within the 30 seconds allowed below.
  ASSERT_TRUE(RunCommand("ip netns exec " + lan.Namespace(0) + " tc qdisc del dev eth0 root"));
  c[0].proc->Send({{"cmd", "transfer_close"}, {"all", true}});
  // The tick is set explicitly on for the new copy after all of the sender's old dialogs are
  // closed.
  c[0].proc->Send({{"cmd", "tick"}, {"id", c[1].id}, {"on", true}});
  c[0].proc->Send({{"cmd", "send_file"}, {"path", lan.Home(0) + "/video.bin"}});
  offer = WaitPopup(c[1], 3);
  ASSERT_TRUE(offer) << "the first offer after the restart reaches the new copy";
  c[1].proc->Send({{"cmd", "answer"}, {"id", (*offer)["id"]}, {"button", "agree"}, {"path", got}});
  // The dialog starts from the resumed share, not from zero.
  auto first = WaitTransfer(c[1], [](const Json& e) { return e["started"] == true; });
  ASSERT_TRUE(first);
  // The part held at least 40 %, so a first started event below 30 % would mean the transfer
  // restarted from zero.
  EXPECT_GE((*first)["percent"].get<int>(), 30);
  ASSERT_TRUE(WaitTransfer(c[1], [](const Json& e) { return e["percent"] == 100; }, 30s));
  EXPECT_TRUE(Read(got) == sent) << "the resumed file differs";
  EXPECT_FALSE(std::filesystem::exists(part));
}

TEST_F(FileTransferE2E, AFileDamagedOnTheWayIsRefusedAndLeavesNothing) {
  VirtualLan lan(2);
  // Only the sender is started with this variable; the receiver is expected to detect the damage
  // itself.
  std::vector<Copy> c = StartAll(lan, {"amy", "bob"}, {{"QUORLUX_TEST_FLIP_BYTE=3000000"}, {}});
  MakeFile(lan.Home(0) + "/exam.bin", 5 * 1048576, 5);
  c[0].proc->Send({{"cmd", "tick"}, {"id", c[1].id}});
  c[0].proc->Send({{"cmd", "send_file"}, {"path", lan.Home(0) + "/exam.bin"}});
  auto offer = WaitPopup(c[1], 3);
  ASSERT_TRUE(offer);
  const std::string got = lan.Home(1) + "/exam.bin";
  c[1].proc->Send({{"cmd", "answer"}, {"id", (*offer)["id"]}, {"button", "agree"}, {"path", got}});
  // The message box names the full saved path and is allowed 20 seconds to appear.
  EXPECT_TRUE(WaitMsgbox(c[1], "文件 " + got + " 在传输中损坏，已删除", 20s));
  EXPECT_FALSE(std::filesystem::exists(got));
  // Neither the damaged file nor its part may remain after the refusal.
  EXPECT_FALSE(std::filesystem::exists(got + ".part"));
}

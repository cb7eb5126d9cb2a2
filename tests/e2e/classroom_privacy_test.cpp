// A private classroom on a virtual LAN: copies with one passphrase find each
// other and talk sealed; copies with another passphrase or none see nobody
// of the class; a capture of the wire shows nothing of what was said or
// sent, nor the passphrase.

#include "group_fixture.h"

#include "base/text_codec.h"
#include "voice/wav_file.h"
#include "voice_signal.h"

#include <algorithm>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <thread>

using namespace quorlux;
using namespace quorlux::test;

namespace {

// Every frame on every interface of one namespace, from the moment it is
// made until it is destroyed (an AF_PACKET socket opened inside it).
class Capture {
 public:
  explicit Capture(const std::string& ns) {
    std::thread([&] {
      // setns moves this short-lived thread alone; the socket stays bound
      // to the namespace it was made in.
      int nsFd = open(("/var/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
      if (nsFd >= 0 && setns(nsFd, CLONE_NEWNET) == 0)
        fd_ = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
      if (nsFd >= 0) close(nsFd);
      // A file stream comes in bursts far faster than one busy core reads
      // frames one by one: the queue must hold a whole transfer.
      int bytes = 256 << 20;
      if (fd_ >= 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes);
    }).join();
    if (fd_ >= 0) reader_ = std::thread([this] { Read(); });
  }
  ~Capture() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (fd_ >= 0) close(fd_);
  }
  bool Ok() const { return fd_ >= 0; }
  std::string Bytes() {
    std::lock_guard lock(m_);
    return bytes_;
  }

 private:
  void Read() {
    std::vector<char> frame(70000);
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      ssize_t n = recv(fd_, frame.data(), frame.size(), 0);
      if (n <= 0) continue;
      std::lock_guard lock(m_);
      if (bytes_.size() < (256u << 20)) bytes_.append(frame.data(), static_cast<std::size_t>(n));
    }
  }
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread reader_;
  std::mutex m_;
  std::string bytes_;
};

class ClassroomPrivacyE2E : public GroupE2E {
 protected:
  static void SetPassphrase(VirtualLan& lan, int host, const std::string& passphrase) {
    std::filesystem::create_directories(lan.Home(host) + "/Logininfo");
    std::ofstream(lan.Home(host) + "/Logininfo/quorlini.INI", std::ios::binary)
        << "[Classroom]\r\nPassphrase=" << Utf8ToGbk(passphrase) << "\r\n";
  }
  // Shapes the copy shows on its board (a snapshot's count).
  static int Visible(Copy& c, const std::string& path) {
    c.proc->Send({{"cmd", "snapshot"}, {"path", path}});
    auto e = c.proc->WaitForEvent("snapshot");
    int visible = 0;
    if (e)
      for (const Json& v : (*e)["visible"]) visible += v.get<int>();
    return visible;
  }
  static std::optional<Json> Stats(Copy& c) {
    c.proc->Send({{"cmd", "stats"}});
    return c.proc->WaitForEvent("stats");
  }
};

}  // namespace

TEST_F(ClassroomPrivacyE2E, OnlyCopiesOfOnePassphraseMeetAndNothingTheySayShowsOnTheWire) {
  VirtualLan lan(4);
  const std::string passphrase = "三年二班 opens the door";
  SetPassphrase(lan, 0, passphrase);
  SetPassphrase(lan, 1, passphrase);
  SetPassphrase(lan, 2, "another class entirely");
  Capture wire(lan.Namespace(0));
  ASSERT_TRUE(wire.Ok()) << "no packet socket in the namespace";

  // The teacher's microphone plays speech; bob's loudspeaker is a file.
  const std::vector<int16_t> speech = SpeechLikeSignal(4.0, 7);
  const std::string source = lan.Home(0) + "/speech.wav", heardPath = lan.Home(1) + "/heard.wav";
  ASSERT_TRUE(WriteWav(source, speech, 16000));
  const std::vector<std::vector<std::string>> env = {
      {"QUORLUX_AUDIO_IN=" + source, "QUORLUX_AUDIO_OUT=" + lan.Home(0) + "/heard.wav"},
      {"QUORLUX_AUDIO_OUT=" + heardPath}, {}, {}};
  std::vector<Copy> c;
  for (int i = 0; i < 4; ++i)
    c.push_back(Start(lan, i, std::vector<std::string>{"teacher", "bob", "eve", "mallory"}[i], env[static_cast<std::size_t>(i)]));
  EXPECT_TRUE(WaitUsers(c[0], {c[0].id, c[1].id}));
  EXPECT_TRUE(WaitUsers(c[1], {c[0].id, c[1].id}));

  // Chat, sealed.
  const std::string line = "the answer to question seven is 42";
  c[0].proc->Send({{"cmd", "tick"}, {"id", c[1].id}});
  c[0].proc->Send({{"cmd", "chat"}, {"text", line}});
  EXPECT_TRUE(c[1].proc->WaitFor(
      [&](const Json& e) { return e.value("event", "") == "chat" && e["text"] == "teacher 说: " + line; }, 10s));

  // A file, sealed, and whole at the other end.
  std::mt19937 rng(7);
  std::string sent(3 * 1048576 + 17, '\0');
  for (char& b : sent) b = static_cast<char>(rng());
  std::ofstream(lan.Home(0) + "/secret.bin", std::ios::binary) << sent;
  c[0].proc->Send({{"cmd", "send_file"}, {"path", lan.Home(0) + "/secret.bin"}});
  auto offer = c[1].proc->WaitFor(
      [](const Json& e) { return e.value("event", "") == "popup" && e["kind"] == 3; }, 10s);
  ASSERT_TRUE(offer);
  c[1].proc->Send({{"cmd", "answer"}, {"id", (*offer)["id"]}, {"button", "agree"},
                   {"path", lan.Home(1) + "/got.bin"}});
  EXPECT_TRUE(c[1].proc->WaitFor(
      [](const Json& e) { return e.value("event", "") == "transfer" && e["percent"] == 100; }, 30s));
  std::ifstream got(lan.Home(1) + "/got.bin", std::ios::binary);
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(got), {}) == sent) << "the received file differs";

  // A group of the two: the board and voice, sealed.
  c[0].proc->Send({{"cmd", "tick"}, {"id", c[1].id}, {"on", false}});
  FormGroup(c[0], {&c[1]}, "G");
  const std::string boardText = "板书 secret 17";
  c[0].proc->Send({{"cmd", "drag"}, {"tool", 1}, {"style", 0}, {"width", 5}, {"colour", 0x00A03020},
                   {"points", {{10, 10}, {60, 40}, {120, 15}}}});
  c[0].proc->Send({{"cmd", "text"}, {"x", 40}, {"y", 120}, {"lines", {boardText}}});
  c[0].proc->Send({{"cmd", "set"}, {"tool", 0}});
  int drawn = 0;
  for (auto until = std::chrono::steady_clock::now() + 20s; drawn < 2 && std::chrono::steady_clock::now() < until;)
    drawn = Visible(c[0], lan.Home(0) + "/board.png");
  EXPECT_EQ(drawn, 2) << "the teacher's board";
  bool same = false;
  for (auto until = std::chrono::steady_clock::now() + 20s; !same && std::chrono::steady_clock::now() < until;)
    same = Visible(c[1], lan.Home(1) + "/board.png") == drawn;
  EXPECT_TRUE(same) << "bob's board never showed the teacher's drawing";
  // The mark may have come while the boards were compared.
  auto speaks = [&](const Json& e) {
    return e.value("event", "") == "speaking" && e["id"].get<uint32_t>() == c[0].id && e["speaking"] == true;
  };
  const auto& seen = c[1].proc->History();
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), speaks) || c[1].proc->WaitFor(speaks, 20s))
      << "bob never heard the teacher speak";
  std::this_thread::sleep_for(3s);  // what bob plays is recorded
  c[1].proc->Send({{"cmd", "quit"}});
  EXPECT_EQ(c[1].proc->WaitExit(), 0);
  {
    // The last two seconds bob played are the teacher's speech: the median
    // of four half seconds, each aligned on its own with the source.
    std::string error;
    std::vector<int16_t> heard = ReadWav(heardPath, 16000, error).value_or(std::vector<int16_t>{});
    ASSERT_GE(heard.size(), 48000u) << error;
    std::vector<double> parts;
    for (std::size_t k = 0; k < 4; ++k)
      parts.push_back(BestAlignment(heard, heard.size() - 40000 + k * 8000, 8000, speech).correlation);
    std::sort(parts.begin(), parts.end());
    EXPECT_GE((parts[1] + parts[2]) / 2, 0.6) << "bob heard something else than the teacher's speech";
  }

  // The others list nobody of the class, and the class lists neither of
  // them, however long discovery runs; what reached them failed to open.
  EXPECT_TRUE(WaitUsers(c[2], {c[2].id}, 1s));
  EXPECT_TRUE(WaitUsers(c[3], {c[3].id}, 1s));
  EXPECT_FALSE(WaitRoster(c[0], [&](const Json& r) { return UserIds(r).size() > 2; }, 3s))
      << "a copy outside the class was listed";
  for (int i : {2, 3}) {
    EXPECT_FALSE(WaitRoster(c[i], [&](const Json& r) { return UserIds(r).size() != 1; }, 100ms)) << c[i].name;
    auto s = Stats(c[i]);
    ASSERT_TRUE(s);
    EXPECT_GT((*s)["auth_failed"].get<uint64_t>(), 0u) << c[i].name;
  }

  // The wire: sealed discovery went out, and none of the clear text did.
  const std::string bytes = wire.Bytes();
  EXPECT_NE(bytes.find("QXDS"), std::string::npos) << "the capture saw no sealed discovery";
  EXPECT_GT(bytes.size(), sent.size()) << "the capture missed the file stream";
  EXPECT_EQ(bytes.find(Utf8ToGbk(line)), std::string::npos) << "chat text in clear";
  EXPECT_EQ(bytes.find("question seven"), std::string::npos) << "chat text in clear";
  EXPECT_EQ(bytes.find(Utf8ToGbk(passphrase)), std::string::npos) << "passphrase in clear";
  EXPECT_EQ(bytes.find(passphrase), std::string::npos) << "passphrase in clear";
  EXPECT_EQ(bytes.find(Utf8ToGbk("teacher")), std::string::npos) << "a user name in clear";
  EXPECT_EQ(bytes.find(Utf8ToGbk(boardText)), std::string::npos) << "board text in clear";
  EXPECT_EQ(bytes.find("secret 17"), std::string::npos) << "board text in clear";
  for (std::size_t at : {std::size_t{0}, std::size_t{1048576 + 5}, sent.size() - 32})
    EXPECT_EQ(bytes.find(sent.substr(at, 24)), std::string::npos) << "file bytes at " << at << " in clear";
}

#include "tests/unit/fakes.h"

#include "../base/temp_dir.h"
#include "base/text_codec.h"
#include "app/running_copy.h"
#include "wire/file_chunk.h"
#include "wire/msg_bodies.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace quorlux;
using namespace quorlux::test;

namespace {

TEST(TransferTexts, SizesSpeedsAndTimes) {
  struct Case {
    uint32_t size;
    uint64_t done;
    int percent;
    const char* text;
  } cases[] = {
      {1048575, 524288, 50, "文件大小：1023K,已完成：512K (50 %)"},
      {1048576, 1048576, 100, "文件大小：1M,已完成：1M(100 %)"},
      {5 * 1048576 + 7, 2097152, 39, "文件大小：5M,已完成：2M(39 %)"},
  };
  for (const Case& c : cases) EXPECT_EQ(TransferSizeText(c.size, c.done, c.percent), c.text) << c.size;

  EXPECT_EQ(TransferSpeedText(1048576.0f * 2.5f), "传输速度：2.5M/秒");
  EXPECT_EQ(TransferSpeedText(1536.0f), "传输速度：1.5K/秒");
  EXPECT_EQ(TransferTimeText(4, 1000, 400, 100.0f), "已用时间：4秒，估计剩余时间：6秒");
  EXPECT_EQ(TransferTimeText(3, 1000, 0, 0.0f), "已用时间：3秒，估计剩余时间：未知");
}

TEST(TransferTexts, OfferQuestionSwitchesFromKToMAboveOneMebibyte) {
  EXPECT_EQ(FileOfferQuestion("bob", "a.txt", 1048576), "bob\n给您发送文件\na.txt \n文件大小: 1024K,\n是否接收该文件?");
  EXPECT_EQ(FileOfferQuestion("bob", "a.txt", 1048577), "bob\n给您发送文件\na.txt \n文件大小: 1M,\n是否接收该文件?");
}

TEST(TransferTexts, OfferedNamesNeverLeaveTheFolder) {
  struct Case {
    const char* offered;
    const char* safe;
  } cases[] = {
      {"report.doc", "report.doc"}, {"../../etc/passwd", "passwd"}, {"C:\\Users\\x\\pic.bmp", "pic.bmp"},
      {"dir/", ""},                 {"..", ""},                     {"a\nb", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SafeFileName(c.offered), c.safe) << c.offered;
}

std::vector<uint8_t> Chunk(uint32_t size, uint32_t part, std::size_t dataLen, uint32_t partTotal = 0,
                           uint32_t offset = UINT32_MAX) {
  FileChunkHeader h{};
  std::memcpy(h.magic, kFileChunkMagic, 4);
  h.fileSize = size;
  h.partIndex = part;
  h.partTotal = partTotal ? partTotal : FileChunkCount(size);
  h.offset = offset == UINT32_MAX ? part * kFileChunkBytes : offset;
  h.length = static_cast<uint32_t>(dataLen);
  std::vector<uint8_t> out(sizeof h + dataLen, 0x5a);
  std::memcpy(out.data(), &h, sizeof h);
  return out;
}

TEST(FileChunkFormat, AcceptsOnlyConsistentChunks) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool ok;
  } cases[] = {
      {"small file", Chunk(10, 0, 10), true},
      {"empty file", Chunk(0, 0, 0), true},
      {"last part of three", Chunk(2 * kFileChunkBytes + 5, 2, 5), true},
      {"data shorter than its file part", Chunk(10, 0, 9), false},
      {"part beyond the total", Chunk(10, 1, 0, 1), false},
      {"total that does not fit the size", Chunk(10, 0, 10, 2), false},
      {"offset not the part's", Chunk(3 * kFileChunkBytes, 1, kFileChunkBytes, 0, 7), false},
      {"header only, cut", std::vector<uint8_t>(20, 0), false},
  };
  for (Case& c : cases) {
    EXPECT_EQ(ParseFileChunk(c.bytes.data(), c.bytes.size()).has_value(), c.ok) << c.what;
  }
  auto bad = Chunk(10, 0, 10);
  bad[0] = 'X';
  EXPECT_FALSE(ParseFileChunk(bad.data(), bad.size()));
}

// The local user (id 10) with three known users 21, 22, 23 in the lobby.
class FileTransferTest : public ::testing::Test, public TempDirFixture {
 protected:
  FileTransferTest() : me(TestIdentity(10, "me", "10.0.0.10")), core(me, link, ui, ui, clock, [] { return true; }) {
    core.Start();
    for (uint32_t id : {10u, 21u, 22u, 23u}) Announce(id, id == 10 ? "me" : "u" + std::to_string(id));
    link.Take();
  }
  // Each user's records come over his own connection; the local user's over
  // the loopback.
  static std::string IpOf(uint32_t id) { return id == 10 ? "10.0.0.10" : "10.0.1." + std::to_string(id); }
  void Announce(uint32_t id, const std::string& name) {
    auto r = MakeRecord<AnnounceRecord>(MSG_ANNOUNCE_REPLY, id);
    r.user = MakeUserRecord(id, name, "02-00-00-00-00-01", IpOf(id));
    Receive(r, id);
  }
  template <class R>
  void Receive(const R& r, uint32_t from) {
    NetEvent e;
    e.kind = NetEvent::Kind::Record;
    e.ip = IpOf(from);
    e.port = kPeerPort;
    const auto* p = reinterpret_cast<const uint8_t*>(&r);
    e.data.assign(p, p + sizeof r);
    e.data.push_back(0);
    core.OnNetEvent(e);
  }
  void Reply(uint32_t from, bool accepted) {
    auto r = MakeRecord<HeaderOnlyRecord>(MSG_FILE_REPLY, from);
    r.h.argA = accepted ? 1 : 0;
    Receive(r, from);
  }
  void Offer(uint32_t from, const std::string& name, uint32_t size, int ask = 1) {
    auto r = MakeRecord<FileOfferRecord>(MSG_FILE_OFFER, from);
    SetField(r.fileName, name);
    r.ask = ask;
    r.fileSize = size;
    Receive(r, from);
  }
  void Data(uint32_t from, std::vector<uint8_t> bytes) {
    NetEvent e;
    e.kind = NetEvent::Kind::FileChunk;
    e.ip = IpOf(from);
    e.port = kPeerPort;
    e.data = std::move(bytes);
    core.OnNetEvent(e);
  }
  // A chunk the stream wrote into the part file itself (or failed to):
  // its header alone.
  void Written(uint32_t from, std::vector<uint8_t> chunk, bool failed = false) {
    NetEvent e;
    e.kind = NetEvent::Kind::FileChunk;
    e.ip = IpOf(from);
    e.port = kPeerPort;
    e.data.assign(chunk.begin(), chunk.begin() + sizeof(FileChunkHeader));
    e.written = !failed;
    e.writeFailed = failed;
    core.OnNetEvent(e);
  }
  // The stream's content check after the last chunk.
  void Verified(uint32_t from, bool ok = true) {
    NetEvent e;
    e.kind = NetEvent::Kind::FileVerified;
    e.ip = IpOf(from);
    e.port = kPeerPort;
    e.verified = ok;
    core.OnNetEvent(e);
  }
  void Seconds(int n) {
    for (int i = 0; i < n; ++i) {
      clock.Advance(1000);
      core.files().Tick();
    }
  }
  std::string WriteFile(const std::string& name, std::size_t size) {
    std::ofstream(name, std::ios::binary) << std::string(size, 'x');
    return dir() + "/" + name;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::vector<SentRecord> Sent(uint16_t code) {
    std::vector<SentRecord> out;
    for (SentRecord& r : link.Take())
      if (r.code() == code) out.push_back(r);
    return out;
  }
  // The local user accepts the offer in its pop-up, saving to `path`.
  void AcceptOffer(const std::string& path) {
    ASSERT_EQ(ui.popups.size(), 1u);
    ui.savePath = path;
    core.popups().Answer(ui.popups.begin()->first, PopupButton::Agree);
  }

  LocalIdentity me;
  FakeLink link;
  FakeUi ui;
  ManualClock clock;
  RunningCopy core;
  FileTransfer& files = core.files();
};

TEST_F(FileTransferTest, OfferToThreeTickedUsersEachStartsOnItsOwnAnswer) {
  ui.openPath = WriteFile("notes.txt", 3 * 1048576 + 1);
  for (uint32_t id : {21u, 22u, 23u}) core.roster().ClickNode(core.roster().FindFriend(id)->item);
  files.OfferFile();

  auto offers = Sent(MSG_FILE_OFFER);
  ASSERT_EQ(offers.size(), 3u);
  auto o = offers[0].as<FileOfferRecord>();
  EXPECT_EQ(FieldUtf8(o.fileName), "notes.txt");
  EXPECT_EQ(o.ask, 1);
  EXPECT_EQ(o.fileSize, 3u * 1048576 + 1);
  ASSERT_EQ(files.Dialogs().size(), 3u);
  for (const TransferDialog& d : files.Dialogs()) EXPECT_FALSE(d.started);

  Reply(22, false);  // declining removes only that receiver's dialog
  EXPECT_EQ(files.Dialogs().size(), 2u);
  Reply(21, true);
  ASSERT_EQ(link.filePushes.size(), 1u);
  EXPECT_EQ(link.filePushes[0], ui.openPath.value() + "|3145729|" + IpOf(21) + ":55666");
  const TransferDialog* started = nullptr;
  for (const TransferDialog& d : files.Dialogs())
    if (d.started) started = &d;
  ASSERT_TRUE(started);
  EXPECT_EQ(started->caption, "正在向 u21 发送文件");
  EXPECT_TRUE(files.Busy());

  // The network reports the second chunk handed over: 4 MiB of 3 MiB + 1 is all.
  NetEvent pushed;
  pushed.kind = NetEvent::Kind::FilePushed;
  pushed.ip = IpOf(21);
  pushed.port = kPeerPort;
  pushed.offset = kFileChunkBytes;
  core.OnNetEvent(pushed);
  Seconds(1);
  EXPECT_EQ(started->percent, 100);
  EXPECT_EQ(started->buttonText, "完成");
  EXPECT_EQ(started->sizeText, "文件大小：3M,已完成：3M(100 %)");
  int id = started->id;
  files.PressButton(id);  // "完成": nothing is cancelled
  EXPECT_TRUE(Sent(MSG_FILE_CANCEL).empty());
  EXPECT_EQ(files.Find(id), nullptr);
  EXPECT_FALSE(files.Busy());
}

TEST_F(FileTransferTest, ReceivedFileIsWrittenChunkByChunkUnderTheChosenName) {
  Offer(21, "../../photo.png", 2 * kFileChunkBytes + 3);
  ASSERT_EQ(ui.popups.size(), 1u);
  EXPECT_EQ(ui.popups.begin()->second.kind, PopupKind::FileOffer);
  EXPECT_EQ(ui.popups.begin()->second.seconds, 30);
  EXPECT_EQ(ui.flashes, 1);
  AcceptOffer(dir() + "/saved.png");
  EXPECT_EQ(ui.savePresets, std::vector<std::string>{"photo.png"});
  auto replies = Sent(MSG_FILE_REPLY);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].header().argA, 1);
  ASSERT_EQ(files.Dialogs().size(), 1u);
  EXPECT_EQ(files.Dialogs().front().caption, "正在接收 u21 发来的文件");

  Data(21, Chunk(2 * kFileChunkBytes + 3, 0, kFileChunkBytes));
  Data(22, Chunk(2 * kFileChunkBytes + 3, 1, kFileChunkBytes));  // not from the sender: dropped
  EXPECT_EQ(files.ReceiveProgress(), 33);
  Data(21, Chunk(2 * kFileChunkBytes + 3, 1, kFileChunkBytes));
  EXPECT_FALSE(std::filesystem::exists("saved.png"));  // only complete files carry the name
  Data(21, Chunk(2 * kFileChunkBytes + 3, 2, 3));
  EXPECT_FALSE(std::filesystem::exists("saved.png"));  // not before the content check
  Verified(21);
  EXPECT_EQ(files.ReceiveProgress(), 100);
  EXPECT_EQ(Read("saved.png").size(), 2u * kFileChunkBytes + 3);
  EXPECT_FALSE(std::filesystem::exists("saved.png.part"));
  Seconds(1);
  EXPECT_EQ(files.Dialogs().front().buttonText, "完成");

  // Busy until "完成" is pressed: another offer asks nothing.
  Offer(22, "b.txt", 5);
  EXPECT_EQ(ui.popups.size(), 0u);
  files.PressButton(files.Dialogs().front().id);
  Offer(22, "b.txt", 5);
  EXPECT_EQ(ui.popups.size(), 1u);
}

TEST_F(FileTransferTest, DataThatDoesNotFitTheOfferBreaksTheTransferOff) {
  struct Case {
    const char* what;
    uint32_t offered;
    std::vector<uint8_t> chunk;
  } cases[] = {
      {"a size other than offered", 10, Chunk(11, 0, 11)},
      {"a part out of order", 3 * kFileChunkBytes, Chunk(3 * kFileChunkBytes, 1, kFileChunkBytes)},
  };
  for (Case& c : cases) {
    Offer(21, "f.bin", c.offered);
    AcceptOffer(dir() + "/f.bin");
    link.Take();
    Data(21, c.chunk);
    EXPECT_EQ(Sent(MSG_FILE_CANCEL).size(), 1u) << c.what;
    EXPECT_TRUE(files.Dialogs().empty()) << c.what;
    EXPECT_FALSE(std::filesystem::exists("f.bin")) << c.what;
    EXPECT_FALSE(std::filesystem::exists("f.bin.part")) << c.what;
    EXPECT_EQ(ui.boxes.back(), "无法写入文件 " + dir() + "/f.bin") << c.what;
  }
}

TEST_F(FileTransferTest, ChunksTheStreamWroteAreCountedNotWrittenAgain) {
  const uint32_t size = kFileChunkBytes + 7;
  Offer(21, "f.bin", size);
  AcceptOffer(dir() + "/f.bin");
  // What the stream put into the part file stays as it is.
  std::string bytes(size, 'w');
  std::ofstream("f.bin.part", std::ios::binary) << bytes;
  Written(21, Chunk(size, 0, kFileChunkBytes));
  EXPECT_EQ(files.ReceiveProgress(), 50);
  Written(21, Chunk(size, 1, 7));
  Verified(21);
  EXPECT_EQ(files.ReceiveProgress(), 100);
  EXPECT_TRUE(Read("f.bin") == bytes);
  files.PressButton(files.Dialogs().front().id);

  // A chunk the stream could not write breaks the transfer off.
  Offer(21, "g.bin", size);
  AcceptOffer(dir() + "/g.bin");
  link.Take();
  Written(21, Chunk(size, 0, kFileChunkBytes), true);
  EXPECT_EQ(Sent(MSG_FILE_CANCEL).size(), 1u);
  EXPECT_TRUE(files.Dialogs().empty());
  EXPECT_FALSE(std::filesystem::exists("g.bin.part"));
  EXPECT_EQ(ui.boxes.back(), "无法写入文件 " + dir() + "/g.bin");
}

TEST_F(FileTransferTest, DataThatFailsTheContentCheckIsDeletedAndTheUserTold) {
  Offer(21, "f.bin", 5);
  AcceptOffer(dir() + "/f.bin");
  link.Take();
  Data(21, Chunk(5, 0, 5));
  Verified(21, false);
  EXPECT_EQ(Sent(MSG_FILE_CANCEL).size(), 1u);
  EXPECT_TRUE(files.Dialogs().empty());
  EXPECT_FALSE(std::filesystem::exists("f.bin"));
  EXPECT_FALSE(std::filesystem::exists("f.bin.part"));
  EXPECT_EQ(ui.boxes.back(), "文件 " + dir() + "/f.bin 在传输中损坏，已删除");
}

TEST_F(FileTransferTest, APartLeftByAnEarlierTryIsResumedInWholeChunks) {
  const uint32_t size = 3 * kFileChunkBytes + 10;
  struct Case {
    const char* what;
    uint64_t held;        // bytes in the part file before the offer
    uint32_t resumeAt;    // what the stream is asked to resume after
    bool senderResumes;   // the sender's prefix matched
  } cases[] = {
      {"no part", 0, 0, false},
      {"less than a chunk", 100, 0, false},
      {"one and a half chunks", kFileChunkBytes + kFileChunkBytes / 2, kFileChunkBytes, true},
      {"all of it: the last chunk comes again", size, 3 * kFileChunkBytes, true},
      {"sender's file differs: from the start", 2 * kFileChunkBytes, 2 * kFileChunkBytes, false},
  };
  for (const Case& c : cases) {
    std::filesystem::remove("r.bin");
    std::filesystem::remove("r.bin.part");
    if (c.held > 0) {
      std::ofstream part("r.bin.part", std::ios::binary);
      part << std::string(c.held, 'P');
    }
    link.expectedFiles.clear();
    Offer(21, "r.bin", size);
    AcceptOffer(dir() + "/r.bin");
    ASSERT_EQ(link.expectedFiles.size(), 1u) << c.what;
    EXPECT_EQ(link.expectedFiles[0], IpOf(21) + ":55666|" + std::to_string(size) + "|" + dir() + "/r.bin.part|" +
                                         std::to_string(c.resumeAt))
        << c.what;
    EXPECT_EQ(files.ReceiveProgress(), static_cast<int>(c.resumeAt / kFileChunkBytes * 100 / 4)) << c.what;
    uint32_t first = c.senderResumes ? c.resumeAt / kFileChunkBytes : 0;
    for (uint32_t part = first; part < 4; ++part)
      Data(21, Chunk(size, part, part == 3 ? 10 : kFileChunkBytes));
    Verified(21);
    EXPECT_EQ(std::filesystem::file_size(dir() + "/r.bin"), size) << c.what;
    EXPECT_EQ(Read("r.bin").substr(0, 1), c.senderResumes ? "P" : "Z") << c.what;
    files.PressButton(files.Dialogs().front().id);
  }
}

TEST_F(FileTransferTest, DeclinedCancelledOrUnwritableOffersLeaveNothingBehind) {
  // 不同意
  Offer(21, "a.txt", 5);
  core.popups().Answer(ui.popups.begin()->first, PopupButton::Disagree);
  EXPECT_EQ(Sent(MSG_FILE_REPLY).at(0).header().argA, 0);
  EXPECT_TRUE(files.Dialogs().empty());

  // 同意, then the save dialog is cancelled: a refusal.
  Offer(21, "a.txt", 5);
  AcceptOffer("");
  EXPECT_EQ(Sent(MSG_FILE_REPLY).at(0).header().argA, 0);
  EXPECT_TRUE(files.Dialogs().empty());

  // A folder that cannot be written: told, and refused.
  Offer(21, "a.txt", 5);
  AcceptOffer(dir() + "/no/such/folder/a.txt");
  EXPECT_EQ(Sent(MSG_FILE_REPLY).at(0).header().argA, 0);
  EXPECT_EQ(ui.boxes.back(), "无法写入文件 " + dir() + "/no/such/folder/a.txt");

  // Left alone for 30 s: nothing is sent.
  Offer(21, "a.txt", 5);
  clock.Advance(kPopupSlideMs + 30000);
  core.popups().Tick();
  EXPECT_TRUE(Sent(MSG_FILE_REPLY).empty());
  EXPECT_TRUE(files.Dialogs().empty());

  // The sender breaks off a running transfer: the dialog closes, the part file goes.
  Offer(21, "a.txt", 5);
  AcceptOffer(dir() + "/a.txt");
  Receive(MakeRecord<HeaderOnlyRecord>(MSG_FILE_CANCEL, 21), 21);
  EXPECT_TRUE(files.Dialogs().empty());
  EXPECT_FALSE(files.Busy());
  EXPECT_FALSE(std::filesystem::exists("a.txt.part"));

  // The sender breaks off while the save dialog is open: nothing is accepted.
  Offer(21, "b.txt", 5);
  link.Take();
  ui.duringSave = [&] { Receive(MakeRecord<HeaderOnlyRecord>(MSG_FILE_CANCEL, 21), 21); };
  AcceptOffer(dir() + "/b.txt");
  ui.duringSave = nullptr;
  EXPECT_TRUE(Sent(MSG_FILE_REPLY).empty());
  EXPECT_FALSE(std::filesystem::exists("b.txt.part"));

  // Offers from unknown users, or with names that are only a folder, are ignored.
  Offer(99, "a.txt", 5);
  Offer(21, "dir/", 5);
  EXPECT_TRUE(ui.popups.empty());
}

TEST_F(FileTransferTest, TransferWithoutProgressForSixtySecondsIsBrokenOff) {
  ui.openPath = WriteFile("big.bin", 100);
  core.roster().ClickNode(core.roster().FindFriend(21)->item);
  files.OfferFile();
  Reply(21, true);
  link.Take();
  Seconds(59);
  ASSERT_EQ(files.Dialogs().size(), 1u);
  EXPECT_EQ(files.Dialogs().front().timeText, "已用时间：59秒，估计剩余时间：未知");
  Seconds(1);
  EXPECT_TRUE(files.Dialogs().empty());
  EXPECT_EQ(Sent(MSG_FILE_CANCEL).size(), 1u);
  EXPECT_EQ(link.fileStops, std::vector<std::string>{IpOf(21) + ":55666"});
}

TEST_F(FileTransferTest, PicturesArriveWithoutAskingIntoRecvFile) {
  // The local user and 21 are in group "G"; 22 stays in the lobby.
  core.roster().InsertGroupNode("G");
  core.roster().MoveToGroup(10, "G", true);
  core.roster().MoveToGroup(21, "G", true);
  std::vector<std::string> arrived;
  int markers = 0;
  files.Hooks().arrivalMarker = [&] { ++markers; };
  files.Hooks().pictureArrived = [&](const std::string& path, uint32_t sender, int64_t no, uint8_t flag,
                                     uint32_t clock) {
    arrived.push_back(path + "|" + std::to_string(sender) + "|" + std::to_string(no) + "|" +
                      std::to_string(flag) + "|" + std::to_string(clock));
  };
  auto picture = [&](uint32_t from, uint32_t size, int64_t no = 7) {
    auto r = MakeRecord<FileOfferRecord>(MSG_FILE_OFFER, from);
    r.h.argA = no;
    r.h.reserved = static_cast<uint32_t>(no * 10);  // the picture's clock
    SetField(r.fileName, "..\\pic.bmp");
    r.displayFlag = 1;
    r.fileSize = size;
    Receive(r, from);
  };
  picture(21, 4);
  EXPECT_TRUE(ui.popups.empty());
  EXPECT_EQ(markers, 1);
  Data(21, Chunk(4, 0, 4));
  Verified(21);
  EXPECT_EQ(arrived, std::vector<std::string>{"RecvFile/pic.bmp|21|7|1|70"});
  EXPECT_EQ(Read("RecvFile/pic.bmp"), "ZZZZ");

  // The same name again never replaces the first picture. (Data that
  // overtakes its offer waits in its stream, transport/file_stream.h.)
  picture(21, 3, 8);
  Data(21, Chunk(3, 0, 3));
  Verified(21);
  ASSERT_EQ(arrived.size(), 2u);
  EXPECT_EQ(arrived[1], "RecvFile/pic (1).bmp|21|8|1|80");
  EXPECT_EQ(Read("RecvFile/pic.bmp"), "ZZZZ");
  EXPECT_EQ(Read("RecvFile/pic (1).bmp"), "ZZZ");

  // Refused without a word: a sender outside the group, a picture above the
  // size limit, one that would take the folder past its quota.
  picture(22, 4);
  picture(21, static_cast<uint32_t>(kMaxPictureBytes + 1));
  std::filesystem::resize_file(WriteFile("RecvFile/big.bin", 0), kRecvFileQuotaBytes - 4);
  picture(21, 5);
  EXPECT_EQ(markers, 2);
  Data(21, Chunk(5, 0, 5));
  Data(22, Chunk(4, 0, 4));
  EXPECT_EQ(arrived.size(), 2u);
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_TRUE(ui.popups.empty());
}

TEST_F(FileTransferTest, BreakOffEndsOnlyTheTransferItNames) {
  // We offer 21 a file while 21 offers us one: two dialogs with one peer.
  ui.openPath = WriteFile("ours.bin", 100);
  core.roster().ClickNode(core.roster().FindFriend(21)->item);
  files.OfferFile();
  Offer(21, "hers.bin", 5);
  ASSERT_EQ(files.Dialogs().size(), 2u);
  ASSERT_EQ(ui.popups.size(), 1u);

  // 21 withdraws her offer: our outgoing offer stays, her pop-up's dialog goes.
  auto cancel = MakeRecord<HeaderOnlyRecord>(MSG_FILE_CANCEL, 21);
  cancel.h.argA = kCancelOwnSend;
  Receive(cancel, 21);
  ASSERT_EQ(files.Dialogs().size(), 1u);
  EXPECT_EQ(files.Dialogs().front().direction, TransferDirection::Sending);
  EXPECT_TRUE(ui.popups.empty()) << "her withdrawn offer takes its pop-up along";
  EXPECT_TRUE(link.fileStops.empty());

  // Now she accepts ours and then breaks off her receive of it.
  Reply(21, true);
  ASSERT_TRUE(files.Busy());
  Offer(22, "other.bin", 5);  // busy: ignored
  cancel.h.argA = kCancelOwnReceive;
  Receive(cancel, 21);
  EXPECT_TRUE(files.Dialogs().empty());
  EXPECT_EQ(link.fileStops, std::vector<std::string>{IpOf(21) + ":55666"});

  // Our own break-offs say which side we were on.
  Offer(21, "again.bin", 5);
  AcceptOffer(dir() + "/again.bin");
  link.Take();
  files.PressButton(files.Dialogs().front().id);
  auto sent = Sent(MSG_FILE_CANCEL);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header().argA, kCancelOwnReceive);
}

TEST_F(FileTransferTest, RepeatedOffersFromOneSenderShowOnePopup) {
  for (int i = 0; i < 50; ++i) Offer(21, "spam" + std::to_string(i) + ".bin", 5);
  Offer(22, "fine.bin", 5);
  EXPECT_EQ(ui.popups.size(), 2u);
  EXPECT_EQ(files.Dialogs().size(), 2u);
  // Once answered, the next offer from the same sender is shown again.
  core.popups().Answer(ui.popups.begin()->first, PopupButton::Disagree);
  Offer(21, "later.bin", 5);
  EXPECT_EQ(ui.popups.size(), 2u);
}

TEST_F(FileTransferTest, FilesThatCannotBeSentAreRefusedBeforeAnyOffer) {
  core.roster().ClickNode(core.roster().FindFriend(21)->item);
  ui.openPath = dir() + "/missing.txt";
  files.OfferFile();
  ui.openPath = dir();  // a folder
  files.OfferFile();
  EXPECT_TRUE(Sent(MSG_FILE_OFFER).empty());
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(ui.boxes[0], "无法读取文件 " + dir() + "/missing.txt");
}

// One stream runs to each peer: what is sent to him while another file or
// picture is on its way waits its turn, and a picture never takes the place
// of a file offered before it.
TEST_F(FileTransferTest, SendsToOnePeerTakeTurnsAndAPictureNeverReplacesAnOfferedFile) {
  auto ended = [&](uint32_t id, NetEvent::Kind kind = NetEvent::Kind::FileSendDone) {
    NetEvent e;
    e.kind = kind;
    e.ip = IpOf(id);
    e.port = kPeerPort;
    core.OnNetEvent(e);
  };
  const std::string file = WriteFile("lesson.pdf", 5000), pic = WriteFile("pic.bmp", 300),
                    pic2 = WriteFile("pic2.bmp", 200);
  ui.openPath = file;
  for (uint32_t id : {21u, 22u}) core.roster().ClickNode(core.roster().FindFriend(id)->item);
  files.OfferFile();
  Sent(MSG_FILE_OFFER);

  // A picture goes to 21 while the file's offer waits for its answer.
  ASSERT_TRUE(files.PreparePicture(pic));
  EXPECT_TRUE(files.OfferPicture(IpOf(21), kPeerPort, 10001, 1));
  EXPECT_EQ(Sent(MSG_FILE_OFFER).size(), 1u);
  ASSERT_EQ(link.filePushes.size(), 1u);
  EXPECT_EQ(link.filePushes[0], pic + "|300|" + IpOf(21) + ":55666");

  // 21 agrees while the picture is still on its way: the file waits for it,
  // and it is the file that goes, not the picture prepared last.
  Reply(21, true);
  EXPECT_EQ(link.filePushes.size(), 1u);
  EXPECT_TRUE(link.fileStops.empty()) << "the picture is not cut off";
  // A second picture waits behind the file, its offer included.
  ASSERT_TRUE(files.PreparePicture(pic2));
  EXPECT_TRUE(files.OfferPicture(IpOf(21), kPeerPort, 10002, 1));
  EXPECT_TRUE(Sent(MSG_FILE_OFFER).empty());
  ended(21);
  ASSERT_EQ(link.filePushes.size(), 2u);
  EXPECT_EQ(link.filePushes[1], file + "|5000|" + IpOf(21) + ":55666");
  EXPECT_TRUE(Sent(MSG_FILE_OFFER).empty());
  ended(21, NetEvent::Kind::FileSendBroken);  // 21 went away: the next one still goes
  ASSERT_EQ(link.filePushes.size(), 3u);
  EXPECT_EQ(link.filePushes[2], pic2 + "|200|" + IpOf(21) + ":55666");
  auto offers = Sent(MSG_FILE_OFFER);
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_EQ(offers[0].as<FileOfferRecord>().h.argA, 10002);

  // 22 agrees while a picture runs to him, then the user breaks the file
  // off before its turn: it never starts, and the picture is not touched.
  ASSERT_TRUE(files.PreparePicture(pic));
  EXPECT_TRUE(files.OfferPicture(IpOf(22), kPeerPort, 10003, 1));
  Reply(22, true);
  const TransferDialog* waiting = nullptr;
  for (const TransferDialog& d : files.Dialogs())
    if (d.started && d.peerIp == IpOf(22)) waiting = &d;
  ASSERT_TRUE(waiting);
  files.PressButton(waiting->id);
  ended(22);
  EXPECT_EQ(link.filePushes.size(), 4u) << "only the picture went to 22";
  EXPECT_TRUE(link.fileStops.empty());

  // A file that cannot be read any more ends its stream once: of the two
  // pictures behind it, one starts.
  ended(21);
  files.OfferFile();
  Reply(21, true);
  ASSERT_EQ(link.filePushes.size(), 5u);
  ASSERT_TRUE(files.PreparePicture(pic));
  EXPECT_TRUE(files.OfferPicture(IpOf(21), kPeerPort, 10004, 1));
  EXPECT_TRUE(files.OfferPicture(IpOf(21), kPeerPort, 10005, 1));
  Sent(MSG_FILE_CANCEL);
  ended(21, NetEvent::Kind::FileSendFailed);
  EXPECT_EQ(Sent(MSG_FILE_CANCEL).size(), 1u) << "21 is told";
  ASSERT_EQ(link.filePushes.size(), 6u);
  EXPECT_EQ(link.filePushes[5], pic + "|300|" + IpOf(21) + ":55666");
  EXPECT_TRUE(link.fileStops.empty());
}

}  // namespace

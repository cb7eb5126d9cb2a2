// File streams over loopback: what reaches the receiving side, in which
// order, and what it refuses.

#include "../base/temp_dir.h"
#include "base/sha256.h"
#include "transport/file_stream.h"
#include "wire/file_chunk.h"
#include "wire/file_stream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

using namespace quorlux;
using namespace std::chrono_literals;

namespace {

// Collects what a FileStreams hands to the app thread.
struct Collector {
  std::mutex m;
  std::condition_variable cv;
  std::vector<NetEvent> events;

  FileStreams::Sink Sink() {
    return [this](NetEvent e) {
      std::lock_guard lock(m);
      e.hold.reset();  // consumed at once
      events.push_back(std::move(e));
      cv.notify_all();
    };
  }
  // Waits for an event of `kind`; returns it or nothing after `timeout`.
  std::optional<NetEvent> Wait(NetEvent::Kind kind, std::chrono::milliseconds timeout = 5s) {
    std::unique_lock lock(m);
    std::optional<NetEvent> found;
    cv.wait_for(lock, timeout, [&] {
      for (auto& e : events)
        if (e.kind == kind) return found = e, true;
      return false;
    });
    return found;
  }
  std::size_t Count(NetEvent::Kind kind) {
    std::lock_guard lock(m);
    std::size_t n = 0;
    for (auto& e : events) n += e.kind == kind;
    return n;
  }
};

class FileStreamTest : public ::testing::Test, protected TempDirFixture {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(receiver.Listen(0, error)) << error;
    port = receiver.ListeningPort();
  }
  std::string MakeFile(const std::string& name, std::size_t size, char fill) {
    std::string path = dir() + "/" + name;
    std::ofstream(path, std::ios::binary) << std::string(size, fill);
    return path;
  }
  static bool SameBytes(const std::string& a, const std::string& b) {
    auto all = [](const std::string& path) {
      std::ifstream f(path, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(f), {});
    };
    return all(a) == all(b);
  }
  Collector in, out;
  FileStreams receiver{in.Sink()};
  FileStreams sender{out.Sink()};
  uint16_t port = 0;
  const uint16_t senderPort = 41000;  // the sender's name in the hello
};

TEST_F(FileStreamTest, DataThatComesBeforeItsOfferWaitsForIt) {
  std::string path = MakeFile("a.bin", kFileChunkBytes + 5, 'a');
  sender.Send(path, kFileChunkBytes + 5, "127.0.0.1", port, senderPort);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(in.Count(NetEvent::Kind::FileChunk), 0u);
  receiver.Expect("127.0.0.1", senderPort, {kFileChunkBytes + 5, dir() + "/a.part", 0});
  auto verified = in.Wait(NetEvent::Kind::FileVerified);
  ASSERT_TRUE(verified);
  EXPECT_TRUE(verified->verified);
  EXPECT_EQ(verified->port, senderPort);
  EXPECT_EQ(in.Count(NetEvent::Kind::FileChunk), 2u);
}

TEST_F(FileStreamTest, StreamsNobodyExpectsDeliverNothing) {
  struct Case {
    const char* what;
    uint32_t expectedSize;  // 0: no expectation at all
  } cases[] = {{"no offer accepted", 0}, {"another size than offered", 7}};
  for (const Case& c : cases) {
    in.events.clear();
    if (c.expectedSize) receiver.Expect("127.0.0.1", senderPort, {c.expectedSize, dir() + "/x.part", 0});
    std::string path = MakeFile("b.bin", 100, 'b');
    sender.Send(path, 100, "127.0.0.1", port, senderPort);
    EXPECT_TRUE(out.Wait(NetEvent::Kind::FileSendBroken, 15s)) << c.what;
    EXPECT_EQ(in.Count(NetEvent::Kind::FileChunk), 0u) << c.what;
    receiver.Forget("127.0.0.1", senderPort);
    out.events.clear();
  }
}

TEST_F(FileStreamTest, ResumesOnlyAfterAPrefixTheSenderShares) {
  const uint32_t size = 3 * kFileChunkBytes;
  struct Case {
    const char* what;
    char partFill;          // what the receiver's part holds
    uint32_t firstPart;     // the first chunk that travels
  } cases[] = {{"same bytes: after the part", 'c', 2}, {"other bytes: from the start", 'x', 0}};
  for (const Case& c : cases) {
    in.events.clear();
    std::string part = MakeFile("c.part", 2 * kFileChunkBytes, c.partFill);
    std::string path = MakeFile("c.bin", size, 'c');
    receiver.Expect("127.0.0.1", senderPort, {size, part, 2 * kFileChunkBytes});
    sender.Send(path, size, "127.0.0.1", port, senderPort);
    auto chunk = in.Wait(NetEvent::Kind::FileChunk);
    ASSERT_TRUE(chunk) << c.what;
    // The part the receiver holds is written by the stream: the app thread
    // gets the headers only.
    EXPECT_TRUE(chunk->written) << c.what;
    auto h = ParseFileChunkHeader(chunk->data.data(), chunk->data.size());
    ASSERT_TRUE(h) << c.what;
    EXPECT_EQ(chunk->data.size(), sizeof(FileChunkHeader)) << c.what;
    EXPECT_EQ(h->partIndex, c.firstPart) << c.what;
    auto verified = in.Wait(NetEvent::Kind::FileVerified);
    ASSERT_TRUE(verified) << c.what;
    EXPECT_TRUE(verified->verified) << c.what;
    EXPECT_TRUE(SameBytes(part, path)) << c.what;
  }
}

TEST_F(FileStreamTest, AFileRewrittenBetweenTwoSendsIsHashedAgain) {
  // Same name, size and file time (file times advance in coarse steps):
  // only the bytes differ.
  std::filesystem::file_time_type written{};
  for (char fill : {'f', 'g'}) {
    in.events.clear();
    std::string path = MakeFile("f.bin", 3000, fill);
    if (fill == 'f') written = std::filesystem::last_write_time(path);
    else std::filesystem::last_write_time(path, written);
    receiver.Expect("127.0.0.1", senderPort, {3000, dir() + "/f.part", 0});
    sender.Send(path, 3000, "127.0.0.1", port, senderPort);
    auto verified = in.Wait(NetEvent::Kind::FileVerified);
    ASSERT_TRUE(verified) << fill;
    EXPECT_TRUE(verified->verified) << fill;
  }
}

TEST_F(FileStreamTest, ADamagedByteFailsTheContentCheck) {
  std::string path = MakeFile("d.bin", 1000, 'd');
  sender.SetFlipByteForTests(500);
  receiver.Expect("127.0.0.1", senderPort, {1000, dir() + "/d.part", 0});
  sender.Send(path, 1000, "127.0.0.1", port, senderPort);
  auto verified = in.Wait(NetEvent::Kind::FileVerified);
  ASSERT_TRUE(verified);
  EXPECT_FALSE(verified->verified);
}

}  // namespace

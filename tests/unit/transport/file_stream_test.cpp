// File streams over loopback: what reaches the receiving side, in which
// order, and what it refuses.

#include "../base/temp_dir.h"
#include "base/sha256.h"
#include "transport/file_stream.h"
#include "wire/file_chunk.h"
#include "wire/file_stream.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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
  // Sink pushes and Wait or Count read, possibly from different threads, so every touch of events
  // goes through m. cv wakes a waiting Wait on each push.
  std::mutex m;
  std::condition_variable cv;
  std::vector<NetEvent> events;

  // The callback captures this. The Collector must therefore outlive every FileStreams given it;
  // in the fixture, in and out are declared before receiver and sender, so they are destroyed
  // after them.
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
    // The predicate is checked before the first wait too, so an event that already arrived returns
    // at once. The comma expression copies the first match into found and ends the wait with true.
    cv.wait_for(lock, timeout, [&] {
      for (auto& e : events)
        if (e.kind == kind) return found = e, true;
      return false;
    });
    // found stays empty when the timeout passes without a matching event.
    return found;
  }
  std::size_t Count(NetEvent::Kind kind) {
    std::lock_guard lock(m);
    std::size_t n = 0;
    // Each comparison adds 1 for a match and 0 otherwise.
    for (auto& e : events) n += e.kind == kind;
    return n;
  }
};

// A plain TCP connection to 127.0.0.1:`port` from `source` (any 127/8
// address), as a stranger's program would open; -1 on failure.
int ConnectFrom(const char* source, uint16_t port) {
  // Binding to source before connecting makes the connection come from that 127/8 address. The
  // zero port in from lets the system choose the source port.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in from{}, to{};
  from.sin_family = to.sin_family = AF_INET;
  inet_pton(AF_INET, source, &from.sin_addr);
  to.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  // The fd check comes first, so bind never sees -1. Any failing step closes the socket and
  // returns -1.
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

// Whether the other side closed `fd` within `wait` (without sending).
bool ClosedWithin(int fd, std::chrono::milliseconds wait) {
  pollfd p{fd, POLLIN, 0};
  // A timeout (0) or a poll error (-1) counts as not closed.
  if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
  char byte;
  // Readable with recv giving 0 means an orderly close, and -1 after a reset also counts as
  // closed. A byte that arrives means the peer sent data, so the result is false.
  return recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

class FileStreamTest : public ::testing::Test, protected TempDirFixture {
 protected:
  // Listening on port 0 lets the system pick a free port, which ListeningPort then reads back for
  // the senders to target.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(receiver.Listen(0, error)) << error;
    port = receiver.ListeningPort();
  }
  std::string MakeFile(const std::string& name, std::size_t size, char fill) {
    std::string path = dir() + "/" + name;
    // The temporary stream is closed at the end of the statement, so the file is complete when the
    // path is returned. Same name, size and fill always give identical bytes.
    std::ofstream(path, std::ios::binary) << std::string(size, fill);
    return path;
  }
  static bool SameBytes(const std::string& a, const std::string& b) {
    auto all = [](const std::string& path) {
      std::ifstream f(path, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(f), {});
    };
    // Reads both files whole and compares the bytes, so a missing file reads as empty.
    return all(a) == all(b);
  }
  Collector in, out;
  // The receiver's events land in in and the sender's in out, so each side can be waited on
  // separately.
  FileStreams receiver{in.Sink()};
  FileStreams sender{out.Sink()};
  uint16_t port = 0;
  const uint16_t senderPort = 41000;  // the sender's name in the hello
};

TEST_F(FileStreamTest, DataThatComesBeforeItsOfferWaitsForIt) {
  // kFileChunkBytes + 5 bytes split into one full chunk and one of 5 bytes, hence the two
  // FileChunk events expected below.
  std::string path = MakeFile("a.bin", kFileChunkBytes + 5, 'a');
  sender.Send(path, kFileChunkBytes + 5, "127.0.0.1", port, senderPort);
  // This gives the stream time to arrive while no expectation exists. No chunk may be delivered
  // during it; once Expect is called, the held stream goes through.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(in.Count(NetEvent::Kind::FileChunk), 0u);
  // The third value matches the bytes already held in the part file, as in the resume test; here
  // there are none.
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
    // A refused stream shows on the sender's side as FileSendBroken, and none of its chunks
    // reaches the receiver's app thread.
    EXPECT_TRUE(out.Wait(NetEvent::Kind::FileSendBroken, 15s)) << c.what;
    EXPECT_EQ(in.Count(NetEvent::Kind::FileChunk), 0u) << c.what;
    // Drops the expectation so the next case starts from a receiver that expects nothing.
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
    // The event carries only the chunk header: written says the bytes are already in the part.
    EXPECT_EQ(chunk->data.size(), sizeof(FileChunkHeader)) << c.what;
    EXPECT_EQ(h->partIndex, c.firstPart) << c.what;
    auto verified = in.Wait(NetEvent::Kind::FileVerified);
    ASSERT_TRUE(verified) << c.what;
    EXPECT_TRUE(verified->verified) << c.what;
    // In both cases the finished part equals the source, so for 'x' the two wrong chunks were
    // rewritten.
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
  // Byte 500 is flipped in what the sender transmits. The receiver still gets FileVerified, but
  // with verified false.
  sender.SetFlipByteForTests(500);
  receiver.Expect("127.0.0.1", senderPort, {1000, dir() + "/d.part", 0});
  sender.Send(path, 1000, "127.0.0.1", port, senderPort);
  auto verified = in.Wait(NetEvent::Kind::FileVerified);
  ASSERT_TRUE(verified);
  EXPECT_FALSE(verified->verified);
}

TEST_F(FileStreamTest, IdleConnectionsNeverKeepTheSenderOut) {
  // However many connections sit idle, from a stranger or from the sender's
  // own address, the sender's stream gets in; the listener holds at most
  // kMaxStreamsPerAddress of them open.
  struct Case {
    const char* what;
    const char* idleFrom;
    int idle;
    int mostLeftOpen;
  } cases[] = {
      {"a stranger's address", "127.0.0.9", 100, 0},
      {"the sender's own address", "127.0.0.1", kMaxIncomingStreams + 8, kMaxStreamsPerAddress},
  };
  for (const Case& c : cases) {
    in.events.clear();
    receiver.Expect("127.0.0.1", senderPort, {3000, dir() + "/i.part", 0});
    std::vector<int> idle;
    for (int i = 0; i < c.idle; ++i) {
      int fd = ConnectFrom(c.idleFrom, port);
      ASSERT_GE(fd, 0) << c.what;
      idle.push_back(fd);
    }
    std::string path = MakeFile("i.bin", 3000, 'i');
    sender.Send(path, 3000, "127.0.0.1", port, senderPort);
    // The longer timeout allows for the listener working through the idle connections before the
    // sender's stream.
    auto verified = in.Wait(NetEvent::Kind::FileVerified, 20s);
    ASSERT_TRUE(verified) << c.what;
    EXPECT_TRUE(verified->verified) << c.what;
    int open = 0;
    for (int fd : idle) {
      // A zero wait polls without blocking, so this counts the idle connections the listener has
      // not closed by now.
      open += ClosedWithin(fd, 0ms) ? 0 : 1;
      close(fd);
    }
    EXPECT_LE(open, c.mostLeftOpen) << c.what;
  }
}

TEST_F(FileStreamTest, AHelloTrickledByteByByteLosesItsConnection) {
  receiver.Expect("127.0.0.1", senderPort, {3000, dir() + "/t.part", 0});
  int fd = ConnectFrom("127.0.0.1", port);
  ASSERT_GE(fd, 0);
  FileStreamHello hello{};
  std::memcpy(hello.magic, kFileStreamHelloMagic, 4);
  hello.version = kFileStreamVersion;
  hello.senderPort = senderPort;
  hello.fileSize = 3000;
  const auto* bytes = reinterpret_cast<const uint8_t*>(&hello);
  // One byte a second: every read gets a byte long before any per-read
  // limit, but the whole hello would take longer than the handshake may.
  bool closed = false;
  // The loop stops one byte short, so the hello never completes. closed turns true when a send
  // fails or the receiver drops the connection within a second of a byte.
  for (std::size_t i = 0; i + 1 < sizeof hello && !closed; ++i) {
    closed = send(fd, bytes + i, 1, MSG_NOSIGNAL) != 1 || ClosedWithin(fd, 1s);
  }
  // Each byte waits up to a second, so a connection that survived kept it for about one second per
  // byte sent.
  EXPECT_TRUE(closed) << "the hello kept its connection for " << sizeof hello - 1 << " s";
  close(fd);
}

}  // namespace

namespace {

// send may write fewer bytes than asked, so this loops until all are out. MSG_NOSIGNAL makes a
// closed peer return false instead of raising SIGPIPE.
bool WriteBytes(int fd, const void* data, std::size_t len) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (len > 0) {
    ssize_t n = send(fd, p, len, MSG_NOSIGNAL);
    if (n <= 0) return false;
    p += n;
    len -= static_cast<std::size_t>(n);
  }
  return true;
}

// Loops over short reads. A close (0) or an error before len bytes arrive returns false.
bool ReadBytes(int fd, void* data, std::size_t len) {
  auto* p = static_cast<uint8_t*>(data);
  while (len > 0) {
    ssize_t n = recv(fd, p, len, 0);
    if (n <= 0) return false;
    p += n;
    len -= static_cast<std::size_t>(n);
  }
  return true;
}

ContentDigest DigestOf(const std::string& bytes, DigestKind kind) {
  ContentHash h(kind);
  h.Update(bytes.data(), bytes.size());
  // Peek gives the digest of the bytes fed so far, here the whole body.
  return h.Peek();
}

}  // namespace

// Either end may be a copy that knows only SHA-256 (it sends zero features
// and answers "QXFR"): both ends then check with SHA-256, and a digest of
// the other kind never passes.
TEST_F(FileStreamTest, TheReceiverChecksWithTheDigestTheSenderCanSend) {
  struct Case {
    const char* what;
    uint32_t features;   // the hello's
    DigestKind sent;     // the digest the scripted sender sends
    const char* answer;  // the resume magic expected
    bool verified;
  } cases[] = {
      {"older sender, SHA-256", 0, DigestKind::Sha256, "QXFR", true},
      {"older sender, XXH3 sent anyway", 0, DigestKind::Xxh3, "QXFR", false},
      {"XXH3 offered and sent", kStreamFeatureXxh3, DigestKind::Xxh3, "QXFX", true},
      {"XXH3 offered, SHA-256 sent", kStreamFeatureXxh3, DigestKind::Sha256, "QXFX", false},
  };
  const std::string body(3000, 'o');
  for (const Case& c : cases) {
    in.events.clear();
    // A zero-byte part means nothing is held, so the scripted sender can start at the first byte.
    receiver.Expect("127.0.0.1", senderPort, {3000, MakeFile("o.part", 0, 0), 0});
    int fd = ConnectFrom("127.0.0.1", port);
    ASSERT_GE(fd, 0) << c.what;
    FileStreamHello hello{};
    std::memcpy(hello.magic, kFileStreamHelloMagic, 4);
    hello.version = kFileStreamVersion;
    hello.senderPort = senderPort;
    hello.fileSize = 3000;
    hello.features = c.features;
    FileStreamResume resume{};
    ASSERT_TRUE(WriteBytes(fd, &hello, sizeof hello)) << c.what;
    // The receiver answers the hello with a resume record. Its magic says which digest the
    // receiver will check with, depending only on the features offered.
    ASSERT_TRUE(ReadBytes(fd, &resume, sizeof resume)) << c.what;
    EXPECT_EQ(std::string(resume.magic, 4), c.answer) << c.what;
    FileStreamStart start{};
    std::memcpy(start.magic, kFileStreamStartMagic, 4);
    FileChunkHeader h{};
    std::memcpy(h.magic, kFileChunkMagic, 4);
    h.fileSize = 3000;
    // One chunk carries the whole 3000-byte body, so a single header is followed by all its bytes.
    h.partTotal = 1;
    h.length = 3000;
    FileStreamDigest digest{};
    std::memcpy(digest.magic, kFileStreamDigestMagic, 4);
    ContentDigest d = DigestOf(body, c.sent);
    // The digest field is filled with whichever kind c.sent produced, copying d.size() bytes. A
    // digest of the kind the receiver does not use must then fail its check.
    std::memcpy(digest.sha256, d.data(), d.size());
    // The order is start, chunk header, body and digest, as the receiver reads them.
    ASSERT_TRUE(WriteBytes(fd, &start, sizeof start) && WriteBytes(fd, &h, sizeof h) &&
                WriteBytes(fd, body.data(), body.size()) && WriteBytes(fd, &digest, sizeof digest))
        << c.what;
    auto verified = in.Wait(NetEvent::Kind::FileVerified);
    // The socket is closed only after the result arrives, so the receiver reads everything before
    // it sees the end of the stream.
    close(fd);
    ASSERT_TRUE(verified) << c.what;
    EXPECT_EQ(verified->verified, c.verified) << c.what;
  }
}

TEST_F(FileStreamTest, AnOlderReceiverIsServedWithSha256) {
  // The listener plays the receiver. Binding to port 0 and then calling getsockname yields the
  // port the sender should target.
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
  socklen_t len = sizeof sa;
  ASSERT_TRUE(bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 && listen(listener, 1) == 0 &&
              getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len) == 0);
  const std::string body(5000, 's');
  std::string path = MakeFile("s.bin", body.size(), 's');
  sender.Send(path, 5000, "127.0.0.1", ntohs(sa.sin_port), senderPort);
  int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(fd, 0);
  FileStreamHello hello{};
  ASSERT_TRUE(ReadBytes(fd, &hello, sizeof hello));
  // The sender offers XXH3 in its hello, but the plain resume magic below answers without it.
  EXPECT_TRUE(hello.features & kStreamFeatureXxh3);
  FileStreamResume resume{};
  std::memcpy(resume.magic, kFileStreamResumeMagic, 4);  // knows nothing of the features
  FileStreamStart start{};
  FileChunkHeader h{};
  std::string got(5000, 0);
  FileStreamDigest digest{};
  // The test reads one header and then all 5000 bytes, so the body has to come as a single chunk
  // followed by the digest.
  ASSERT_TRUE(WriteBytes(fd, &resume, sizeof resume) && ReadBytes(fd, &start, sizeof start) &&
              ReadBytes(fd, &h, sizeof h) && ReadBytes(fd, got.data(), got.size()) &&
              ReadBytes(fd, &digest, sizeof digest));
  close(fd);
  close(listener);
  EXPECT_EQ(got, body);
  Sha256 sha;
  sha.Update(body.data(), body.size());
  Sha256Digest want = sha.Peek();
  // The digest must be the SHA-256 of the body, because the answer carried no XXH3 feature.
  EXPECT_EQ(std::memcmp(digest.sha256, want.data(), want.size()), 0);
  EXPECT_TRUE(out.Wait(NetEvent::Kind::FileSendDone));
}

#include "transport/file_stream.h"

#include "base/ipv4.h"
#include "base/log_file.h"
#include "base/sha256.h"
#include "transport/stream_seal.h"
#include "base/content_hash.h"
#include "wire/file_chunk.h"
#include "transport/multicast_receiver.h"
#include "transport/multicast_sender.h"
#include "wire/file_stream.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <filesystem>
#include <optional>
#include <vector>

namespace quorlux {

namespace {

using SteadyClock = std::chrono::steady_clock;

// A connection gets this long, in all, from its accept to the end of a hello
// that names an accepted offer which no other stream serves; however slowly
// its bytes come, it then goes.
constexpr auto kHelloDeadline = std::chrono::seconds(10);
// Each later step of the handshake (the answer to the resume offer, the
// sender's digest, the receiver closing at the end) gets this long in all.
constexpr int kHandshakeTimeoutMs = 20000;
constexpr int kDataTimeoutMs = 70000;  // per read, longer than the dialog's stall break-off
constexpr int kConnectTimeoutMs = 5000;
// A receiver told to listen to the group falls back to the TCP stream when
// no data of the object has come this long after it said it listens (the
// group does not reach it: no route, a switch dropping it)...
constexpr auto kMulticastSilence = std::chrono::seconds(3);
// ...or when the object, once there, makes no progress this long.
constexpr auto kMulticastStall = std::chrono::seconds(10);
constexpr auto kMulticastPoll = std::chrono::milliseconds(20);
// A sender whose connection the receiver turns away before answering (its
// offer has not reached the receiver yet: a picture's data can overtake its
// offer record) tries again, at growing intervals, for this long.
constexpr auto kRefusedRetryWindow = std::chrono::seconds(10);
constexpr auto kFirstRetryPause = std::chrono::milliseconds(50);
constexpr auto kLongestRetryPause = std::chrono::milliseconds(1000);
// Files whose digest is kept for further sends.
constexpr std::size_t kDigestsKept = 4;
constexpr time_t kDigestTimeSlackSeconds = 2;
// The piece a hash reads at a time: small enough to stay in the core's
// cache between the read and the hash.
constexpr std::size_t kHashPieceBytes = 256 * 1024;

// Waits until `fd` is ready for `events`; false on time-out or error.
bool WaitFd(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  for (;;) {
    int r = poll(&p, 1, timeoutMs);
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

// Reads the whole of `len`; each time the socket runs dry, `waitForMore()`
// waits for it and says whether more may come.
template <class WaitForMore>
bool RawReadAllWaiting(int fd, void* buf, std::size_t len, WaitForMore waitForMore) {
  auto* p = static_cast<uint8_t*>(buf);
  while (len > 0) {
    ssize_t n = recv(fd, p, len, 0);
    if (n > 0) {
      p += n;
      len -= static_cast<std::size_t>(n);
    } else if (n == 0) {
      return false;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!waitForMore()) return false;
    } else if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

// A stream sealed under the classroom key (transport/stream_seal.h): the
// socket it belongs to, both directions' state and the clear bytes read
// ahead. One per stream thread, for the socket that thread serves now; the
// reads and writes below go through it for that socket.
struct SealedSocket {
  SealedSocket(int socket, const SymmetricKey& key, std::atomic<uint64_t>* failures)
      : fd(socket), writer(key), reader(key), authFailed(failures) {}
  int fd;
  StreamSealWriter writer;
  StreamSealReader reader;
  std::vector<uint8_t> clear;  // opened, not yet read
  std::size_t at = 0;          // how much of `clear` was read
  std::vector<uint8_t> frame;  // reused for what goes out
  std::vector<uint8_t> piece;  // reused for file data read before sealing
  std::atomic<uint64_t>* authFailed;
  bool failed = false;

  void Fail() {
    if (!failed) ++*authFailed;
    failed = true;
  }
};

thread_local std::unique_ptr<SealedSocket> tSealed;

SealedSocket* SealOf(int fd) { return tSealed && tSealed->fd == fd ? tSealed.get() : nullptr; }

// Reads the whole of `len`, opening frames as they are needed; a frame that
// does not open ends the stream (counted once).
template <class WaitForMore>
bool ReadAllWaiting(int fd, void* buf, std::size_t len, WaitForMore waitForMore) {
  SealedSocket* sealed = SealOf(fd);
  if (!sealed) return RawReadAllWaiting(fd, buf, len, waitForMore);
  auto* p = static_cast<uint8_t*>(buf);
  while (len > 0) {
    if (sealed->failed) return false;
    if (sealed->at < sealed->clear.size()) {
      const std::size_t n = std::min(len, sealed->clear.size() - sealed->at);
      std::memcpy(p, sealed->clear.data() + sealed->at, n);
      sealed->at += n;
      p += n;
      len -= n;
      continue;
    }
    sealed->clear.clear();
    sealed->at = 0;
    if (!sealed->reader.Started()) {
      uint8_t header[kStreamSealHeaderBytes];
      if (!RawReadAllWaiting(fd, header, sizeof header, waitForMore)) return false;
      if (!sealed->reader.Start(header)) {
        sealed->Fail();
        return false;
      }
    }
    uint8_t lengthBytes[4];
    if (!RawReadAllWaiting(fd, lengthBytes, sizeof lengthBytes, waitForMore)) return false;
    std::optional<std::size_t> n = StreamSealReader::FrameLength(lengthBytes);
    if (!n) {
      sealed->Fail();
      return false;
    }
    sealed->frame.resize(*n);
    if (!RawReadAllWaiting(fd, sealed->frame.data(), *n, waitForMore)) return false;
    if (!sealed->reader.Open(sealed->frame.data(), *n, sealed->clear)) {
      sealed->Fail();
      return false;
    }
  }
  return true;
}

// `timeoutMs` for each wait.
bool ReadAll(int fd, void* buf, std::size_t len, int timeoutMs) {
  return ReadAllWaiting(fd, buf, len, [&] { return WaitFd(fd, POLLIN, timeoutMs); });
}

// Like ReadAll, but the whole of `len` must have come by `deadline`: a peer
// that trickles its bytes gains nothing.
bool ReadAllBy(int fd, void* buf, std::size_t len, SteadyClock::time_point deadline) {
  return ReadAllWaiting(fd, buf, len, [&] {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return left > 0 && WaitFd(fd, POLLIN, static_cast<int>(std::min<int64_t>(left, 1 << 30)));
  });
}

SteadyClock::time_point In(int ms) { return SteadyClock::now() + std::chrono::milliseconds(ms); }

bool RawWriteAll(int fd, const void* buf, std::size_t len, int timeoutMs, int flags = 0) {
  const auto* p = static_cast<const uint8_t*>(buf);
  while (len > 0) {
    ssize_t n = send(fd, p, len, MSG_NOSIGNAL | flags);
    if (n > 0) {
      p += n;
      len -= static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFd(fd, POLLOUT, timeoutMs)) return false;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

bool WriteAll(int fd, const void* buf, std::size_t len, int timeoutMs, int flags = 0) {
  SealedSocket* sealed = SealOf(fd);
  if (!sealed) return RawWriteAll(fd, buf, len, timeoutMs, flags);
  const auto* p = static_cast<const uint8_t*>(buf);
  while (len > 0) {
    const std::size_t n = std::min(len, kStreamSealMaxMessage);
    sealed->frame.clear();
    sealed->writer.Seal(p, n, sealed->frame);
    if (!RawWriteAll(fd, sealed->frame.data(), sealed->frame.size(), timeoutMs, flags)) return false;
    p += n;
    len -= n;
  }
  return true;
}

// A sealed stream's file data: read, sealed and sent piece by piece (the
// page cache can no longer go to the socket untouched).
bool SendSealedFileRange(SealedSocket& sealed, int file, uint32_t offset, uint32_t length, int timeoutMs) {
  sealed.piece.resize(kStreamSealMaxMessage);
  while (length > 0) {
    const std::size_t want = std::min<std::size_t>(length, kStreamSealMaxMessage);
    ssize_t n = pread(file, sealed.piece.data(), want, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // an error, or the file shrank
    if (!WriteAll(sealed.fd, sealed.piece.data(), static_cast<std::size_t>(n), timeoutMs)) return false;
    offset += static_cast<uint32_t>(n);
    length -= static_cast<uint32_t>(n);
  }
  return true;
}

// Buffer sizes are left to the kernel: setting them turns TCP's own
// autotuning off and caps them at a small system maximum.
bool SendFileRange(int sock, int file, uint32_t offset, uint32_t length, int timeoutMs) {
  if (SealedSocket* sealed = SealOf(sock)) return SendSealedFileRange(*sealed, file, offset, length, timeoutMs);
  off_t at = offset;
  std::size_t left = length;
  while (left > 0) {
    ssize_t n = sendfile(sock, file, &at, left);
    if (n > 0) {
      left -= static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFd(sock, POLLOUT, timeoutMs)) return false;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return false;  // an error, or the file shrank
    }
  }
  return true;
}

void TuneSocket(int fd) {
  int flags = fcntl(fd, F_GETFL, 0);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

int ConnectTo(const std::string& ip, uint16_t port) {
  auto addr = ParseIpv4(ip);
  if (!addr) return -1;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  TuneSocket(fd);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = *addr;
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    int err = 0;
    socklen_t len = sizeof err;
    if (errno != EINPROGRESS || !WaitFd(fd, POLLOUT, kConnectTimeoutMs) ||
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
      close(fd);
      return -1;
    }
  }
  return fd;
}

// The digest of the pieces a stream receives, on a thread of its own, so
// that hashing runs beside the socket and the disk instead of after them.
// The stream fills the free pieces in order (Next, Filled); the thread
// hashes them and hands them back. Stream thread only, apart from Run.
class HashPipe {
 public:
  explicit HashPipe(ContentHash start)
      : hash_(std::move(start)), pieces_(kPieces, std::vector<uint8_t>(kHashPieceBytes)), thread_([this] { Run(); }) {}
  ~HashPipe() {
    {
      std::lock_guard lock(m_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  HashPipe(const HashPipe&) = delete;
  HashPipe& operator=(const HashPipe&) = delete;

  // The next piece to fill, kHashPieceBytes long; waits while every piece
  // is still to be hashed.
  uint8_t* Next() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return filled_ - hashed_ < kPieces; });
    return pieces_[filled_ % kPieces].data();
  }
  // The piece from Next holds `n` bytes to hash.
  void Filled(std::size_t n) {
    {
      std::lock_guard lock(m_);
      sizes_[filled_ % kPieces] = n;
      ++filled_;
    }
    cv_.notify_all();
  }
  // The hash of everything filled so far, once it is hashed.
  ContentDigest Digest() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return hashed_ == filled_; });
    return hash_.Peek();
  }

 private:
  static constexpr uint64_t kPieces = 8;

  void Run() {
    for (;;) {
      std::size_t index, n;
      {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return stop_ || hashed_ < filled_; });
        if (stop_) return;
        index = hashed_ % kPieces;
        n = sizes_[index];
      }
      hash_.Update(pieces_[index].data(), n);  // the stream leaves this piece alone until hashed_ passes it
      {
        std::lock_guard lock(m_);
        ++hashed_;
      }
      cv_.notify_all();
    }
  }

  std::mutex m_;
  std::condition_variable cv_;
  ContentHash hash_;
  std::vector<std::vector<uint8_t>> pieces_;
  std::size_t sizes_[kPieces] = {};
  uint64_t filled_ = 0, hashed_ = 0;
  bool stop_ = false;
  std::thread thread_;  // last: starts once the rest is in place
};

// Closes the descriptor it holds, if any, when it goes.
class ScopedFd {
 public:
  explicit ScopedFd(int fd = -1) : fd_(fd) {}
  ~ScopedFd() { reset(); }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;

  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// ----------------------------------------------------------- receiving side

// The hello a stream opens with, whole by `deadline`; false when none comes
// or it is not ours. Feature bits this copy does not know are ignored.
bool ReadHello(int sock, FileStreamHello& hello, SteadyClock::time_point deadline) {
  if (!ReadAllBy(sock, &hello, sizeof hello, deadline)) return false;
  return std::memcmp(hello.magic, kFileStreamHelloMagic, 4) == 0 && hello.version == kFileStreamVersion;
}

// The digest a stream is checked with: XXH3-128 when the sender offers it.
DigestKind KindFor(const FileStreamHello& hello) {
  return (hello.features & kStreamFeatureXxh3) ? DigestKind::Xxh3 : DigestKind::Sha256;
}

// Answers the hello with how much of the part file the stream may resume
// after and that prefix's digest, of the kind `hash` has, which `hash` then
// holds. The offset offered (0: from the start), or nothing when the answer
// could not be sent.
std::optional<uint32_t> AnswerResume(int sock, const ExpectedStream& expected, uint32_t size, ContentHash& hash,
                                     bool offerGroup) {
  uint32_t resume = expected.resumeOffset == 0 ? 0 : FileResumeOffset(expected.resumeOffset, size);
  if (resume > 0 && !HashFilePrefix(expected.partPath, resume, hash)) {
    hash = ContentHash(hash.Kind());
    resume = 0;
  }
  FileStreamResume answer{};
  std::memcpy(answer.magic,
              offerGroup                          ? kFileStreamResumeGroupMagic
              : hash.Kind() == DigestKind::Xxh3 ? kFileStreamResumeXxh3Magic
                                                  : kFileStreamResumeMagic,
              4);
  answer.offset = resume;
  ContentDigest prefix = hash.Peek();
  std::memcpy(answer.prefixSha256, prefix.data(), prefix.size());
  if (!WriteAll(sock, &answer, sizeof answer, kHandshakeTimeoutMs)) return std::nullopt;
  return resume;
}

// Where the sender starts: the offset offered (`resume`) or 0; nothing when
// it sends anything else or not all of it in time. A multicast start (only
// when `groupOffered`) fills `group`.
std::optional<uint32_t> ReadStart(int sock, uint32_t resume, bool groupOffered,
                                  std::optional<FileStreamMulticast>& group) {
  FileStreamMulticast start{};
  if (!ReadAllBy(sock, &start, sizeof(FileStreamStart), In(kHandshakeTimeoutMs))) return std::nullopt;
  if (groupOffered && std::memcmp(start.magic, kFileStreamMulticastMagic, 4) == 0) {
    auto* rest = reinterpret_cast<uint8_t*>(&start) + sizeof(FileStreamStart);
    if (start.offset != 0 ||
        !ReadAllBy(sock, rest, sizeof start - sizeof(FileStreamStart), In(kHandshakeTimeoutMs)) ||
        !ValidMulticastStart(start))
      return std::nullopt;
    group = start;
    return 0;
  }
  if (std::memcmp(start.magic, kFileStreamStartMagic, 4) != 0 || (start.offset != resume && start.offset != 0))
    return std::nullopt;
  return start.offset;
}

// The part file the receiver prepared, open for writing, and emptied first
// when `startOver` (the sender did not take up the resume: its file
// differs). -1 when it cannot be opened or emptied.
int OpenPartFile(const std::string& path, bool startOver) {
  int part = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (part >= 0 && startOver && ftruncate(part, 0) != 0) {
    close(part);
    return -1;
  }
  return part;
}

bool WriteAllAt(int fd, const uint8_t* data, uint32_t len, off_t at) {
  for (uint32_t w = 0; w < len;) {
    ssize_t k = pwrite(fd, data + w, len - w, at + w);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    w += static_cast<uint32_t>(k);
  }
  return true;
}

// Reads the data of the chunk `h` piece by piece into `pipe`, which hashes
// it, and writes each piece into the part file at its place. After a write
// fails (`writeFailed`) the rest of the chunk is still read and hashed but
// no longer written. False when the socket fails.
bool ReceiveIntoPart(int sock, int part, HashPipe& pipe, const FileChunkHeader& h, bool& writeFailed) {
  for (uint32_t done = 0; done < h.length;) {
    uint32_t n = std::min<uint32_t>(h.length - done, static_cast<uint32_t>(kHashPieceBytes));
    uint8_t* piece = pipe.Next();
    if (!ReadAll(sock, piece, n, kDataTimeoutMs)) return false;
    if (!writeFailed) writeFailed = !WriteAllAt(part, piece, n, static_cast<off_t>(h.offset) + done);
    pipe.Filled(n);
    done += n;
  }
  return true;
}

// ------------------------------------------------------------- sending side

// Where the data starts for a receiver that offers to resume: at its offset
// when our own prefix of the file is the receiver's, byte for byte, else 0.
uint32_t StartOffsetFor(const FileStreamResume& resume, DigestKind kind, const std::string& path, uint32_t size) {
  if (resume.offset == 0 || resume.offset != FileResumeOffset(resume.offset, size)) return 0;
  ContentHash prefix(kind);
  if (!HashFilePrefix(path, resume.offset, prefix)) return 0;
  ContentDigest mine = prefix.Peek();
  return std::memcmp(mine.data(), resume.prefixSha256, mine.size()) == 0 ? resume.offset : 0;
}

// How the sender's side of the handshake ended.
struct Handshake {
  enum class End {
    Agreed,   // `startAt` says where the data starts
    Refused,  // the receiver closed before any answer: it expects no such stream (yet)
    Broken,   // it timed out, went away later, or answered what is not ours
  } end = End::Broken;
  uint32_t startAt = 0;
  DigestKind digest = DigestKind::Sha256;  // the check the receiver chose
  bool group = false;  // the receiver can take the data by multicast; no start sent yet
};

// True when the socket reports the other side closed or reset: nothing
// more is to be read, as opposed to a time-out.
bool ClosedByPeer(int sock) {
  if (SealedSocket* sealed = SealOf(sock); sealed && sealed->at < sealed->clear.size()) return false;
  uint8_t byte;
  ssize_t n = recv(sock, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

// Reads and drops what the other side still sends until it closes, the
// deadline passes or `cancelled` turns true.
void WaitForClose(int sock, SteadyClock::time_point deadline, const std::atomic<bool>& cancelled) {
  uint8_t sink[256];
  while (!cancelled) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    if (left <= 0 || !WaitFd(sock, POLLIN, static_cast<int>(std::min<int64_t>(left, 1 << 30)))) return;
    ssize_t n = recv(sock, sink, sizeof sink, 0);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) return;
  }
}

// The sender's side of the handshake: the hello, the receiver's resume
// offer (and with it the digest it checks with), and where the data starts.
// With `offerGroup` and a receiver that can take the data by multicast and
// holds nothing to resume, the start is left to the caller (`group`).
Handshake NegotiateStart(int sock, const std::string& path, uint32_t size, uint16_t ownPort, bool offerGroup) {
  FileStreamHello hello{};
  std::memcpy(hello.magic, kFileStreamHelloMagic, 4);
  hello.version = kFileStreamVersion;
  hello.senderPort = ownPort;
  hello.fileSize = size;
  hello.features = kStreamFeatureXxh3 | (offerGroup ? kStreamFeatureMulticast : 0);
  FileStreamResume resume{};
  if (!WriteAll(sock, &hello, sizeof hello, kHandshakeTimeoutMs) ||
      !ReadAllBy(sock, &resume, sizeof resume, In(kHandshakeTimeoutMs)))
    return {ClosedByPeer(sock) ? Handshake::End::Refused : Handshake::End::Broken};
  DigestKind kind;
  bool group = false;
  if (std::memcmp(resume.magic, kFileStreamResumeMagic, 4) == 0) {
    kind = DigestKind::Sha256;  // an older receiver
  } else if (std::memcmp(resume.magic, kFileStreamResumeXxh3Magic, 4) == 0) {
    kind = DigestKind::Xxh3;
  } else if (offerGroup && std::memcmp(resume.magic, kFileStreamResumeGroupMagic, 4) == 0) {
    kind = DigestKind::Xxh3;
    group = true;
  } else {
    return {};
  }
  FileStreamStart start{};
  std::memcpy(start.magic, kFileStreamStartMagic, 4);
  start.offset = StartOffsetFor(resume, kind, path, size);
  // A receiver that resumes takes the rest on its own stream.
  if (group && start.offset == 0) return {Handshake::End::Agreed, 0, kind, true};
  if (!WriteAll(sock, &start, sizeof start, kHandshakeTimeoutMs)) return {};
  return {Handshake::End::Agreed, start.offset, kind};
}

FileChunkHeader ChunkHeader(uint32_t size, uint32_t part) {
  FileChunkHeader h{};
  std::memcpy(h.magic, kFileChunkMagic, 4);
  h.fileSize = size;
  h.offset = part * kFileChunkBytes;
  h.partIndex = part;
  h.partTotal = FileChunkCount(size);
  h.length = std::min<uint32_t>(kFileChunkBytes, size - h.offset);
  return h;
}

bool ReadByteAt(int file, uint32_t at, uint8_t& byte) {
  for (;;) {
    ssize_t n = pread(file, &byte, 1, at);
    if (n < 0 && errno == EINTR) continue;
    return n == 1;
  }
}

enum class ChunkSent { Whole, Broken, FileUnreadable };

// One chunk on the stream: its header, then its data, passed from the page
// cache straight to the socket. When the testing aid's byte (`flipAt`, a
// file offset; negative: none) lies in this chunk, that byte goes out
// flipped, from a one-byte copy sent between the data before and after it:
// the receiver gets the file with that one byte damaged, as a damaged link
// would deliver it.
ChunkSent SendChunk(int sock, int file, const FileChunkHeader& h, int64_t flipAt) {
  const uint32_t end = h.offset + h.length;
  const bool damaged = flipAt >= h.offset && flipAt < int64_t{end};
  const uint32_t cut = damaged ? static_cast<uint32_t>(flipAt) : end;  // where the file's own bytes pause
  uint8_t flipped = 0;
  if (damaged && !ReadByteAt(file, cut, flipped)) return ChunkSent::FileUnreadable;
  flipped ^= 0xFF;
  bool sent = WriteAll(sock, &h, sizeof h, kDataTimeoutMs, MSG_MORE) &&
              SendFileRange(sock, file, h.offset, cut - h.offset, kDataTimeoutMs);
  if (sent && damaged)
    sent = WriteAll(sock, &flipped, 1, kDataTimeoutMs) &&
           SendFileRange(sock, file, cut + 1, end - cut - 1, kDataTimeoutMs);
  return sent ? ChunkSent::Whole : ChunkSent::Broken;
}

}  // namespace

struct FileStreams::Stream {
  int fd = -1;
  std::thread thread;
  std::atomic<bool> finished{false};
  std::atomic<bool> cancelled{false};
  Key key;
  // A receiving stream's, guarded by FileStreams::mutex_: `claimed` once its
  // hello named an accepted offer it now serves.
  bool incoming = false;
  bool claimed = false;
  bool toMany = false;  // a sending stream whose file goes to several receivers at once
  std::mutex m;  // guards inFlight
  std::condition_variable cv;
  int inFlight = 0;

  void Cancel() {
    cancelled = true;
    if (fd >= 0) shutdown(fd, SHUT_RDWR);
    std::lock_guard lock(m);
    cv.notify_all();
  }
};

// The digest of a file being sent, of one kind, computed once on a thread of its own
// while the data flows (the digest travels after the data) and shared by
// every send of the same, unchanged file that is checked with that kind:
// the teacher's file is read for its hash once, not once per student. A file changed while it is sent
// fails the receiver's check (its bytes and this digest differ), never
// passes it.
struct FileStreams::Digest {
  std::string path;
  DigestKind kind = DigestKind::Sha256;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec started{};  // when the computation began (CLOCK_REALTIME, as file times)
  std::mutex m;  // guards state and value
  std::condition_variable cv;
  enum class State { Running, Done, Failed } state = State::Running;
  ContentDigest value{};

  bool Same(const struct stat& st) const {
    return st.st_dev == device && st.st_ino == inode && st.st_size == size &&
           st.st_mtim.tv_sec == modified.tv_sec && st.st_mtim.tv_nsec == modified.tv_nsec;
  }
  // A finished digest serves a later send only for a file last written
  // well before it was computed: file times advance in coarse steps, so a
  // file rewritten at once can keep its time.
  bool StillValid(const struct stat& st) const {
    return Same(st) && st.st_mtim.tv_sec + kDigestTimeSlackSeconds <= started.tv_sec;
  }
  // Waits for the end of the computation while `cancelled` stays false;
  // the digest, or nothing when it failed or the wait was called off.
  std::optional<ContentDigest> Wait(const std::atomic<bool>& cancelled) {
    std::unique_lock lock(m);
    while (state == State::Running && !cancelled) cv.wait_for(lock, std::chrono::milliseconds(50));
    if (state != State::Done) return std::nullopt;
    return value;
  }
};

// A receiving stream whose hello named an offer it expects. Stream thread
// only.
struct FileStreams::Receiving {
  Key key;                  // the sender's address and ENet port
  uint32_t size = 0;        // of the whole file
  uint32_t startOffset = 0; // where the sender's data starts
  ScopedFd part;            // the part file; -1: the chunks go to the app thread whole
  ContentHash hash;         // what the pipe starts from; the data so far while no part is written
  std::unique_ptr<HashPipe> pipe;  // hashes what goes into the part; set exactly while it is open
  std::string partPath;
  bool groupOffered = false;  // we answered that we can take the data by multicast
  std::optional<FileStreamMulticast> group;  // the sender's multicast start
  bool multicastWrote = false;  // the part came whole by multicast (the stream put it there)
};

FileStreams::FileStreams(Sink sink) : sink_(std::move(sink)) {}

FileStreams::~FileStreams() { Stop(); }

bool FileStreams::Listen(uint16_t port, std::string& error) {
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  int one = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_ANY);
  if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      listen(listenFd_, SOMAXCONN) != 0) {
    error = "TCP port " + std::to_string(port) + ": " + std::strerror(errno);
    if (listenFd_ >= 0) close(listenFd_);
    listenFd_ = -1;
    return false;
  }
  stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  acceptThread_ = std::make_unique<std::thread>([this] { AcceptLoop(); });
  return true;
}

uint16_t FileStreams::ListeningPort() const {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (listenFd_ < 0 || getsockname(listenFd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
  return ntohs(sa.sin_port);
}

void FileStreams::Stop() {
  std::list<std::shared_ptr<Stream>> streams;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    for (auto& s : all_) s->Cancel();
    changed_.notify_all();
  }
  if (stopFd_ >= 0) {
    uint64_t one = 1;
    ssize_t ignored = write(stopFd_, &one, sizeof one);
    (void)ignored;
  }
  if (acceptThread_) acceptThread_->join();
  {
    std::lock_guard lock(mutex_);
    streams.swap(all_);
  }
  for (auto& s : streams) {
    if (s->thread.joinable()) s->thread.join();
    if (s->fd >= 0) close(s->fd);
    s->fd = -1;
  }
  if (listenFd_ >= 0) close(listenFd_);
  if (stopFd_ >= 0) close(stopFd_);
  listenFd_ = stopFd_ = -1;
  // No stream uses them any more.
  if (multicastReceiver_) multicastReceiver_->Stop();
  if (multicastSender_) multicastSender_->Stop();
}

std::shared_ptr<FileStreams::Digest> FileStreams::DigestFor(const std::string& path, DigestKind kind) {
  struct stat st{};
  if (stopping_ || ::stat(path.c_str(), &st) != 0) return nullptr;
  for (auto it = digests_.begin(); it != digests_.end(); ++it) {
    if ((*it)->path != path || (*it)->kind != kind) continue;
    std::shared_ptr<Digest> d = *it;
    bool usable;
    {
      std::lock_guard lock(d->m);
      // Sends started together share the computation under way.
      usable = d->state == Digest::State::Running ? d->Same(st)
                                                  : d->state == Digest::State::Done && d->StillValid(st);
    }
    digests_.erase(it);
    if (!usable) break;
    digests_.push_front(d);
    return d;
  }
  auto d = std::make_shared<Digest>();
  d->path = path;
  d->kind = kind;
  d->device = st.st_dev;
  d->inode = st.st_ino;
  d->size = st.st_size;
  d->modified = st.st_mtim;
  clock_gettime(CLOCK_REALTIME, &d->started);
  digests_.push_front(d);
  if (digests_.size() > kDigestsKept) digests_.pop_back();

  auto job = std::make_shared<Stream>();
  all_.push_back(job);
  job->thread = std::thread([job, d] {
    ContentHash hash(d->kind);
    bool ok = false;
    int file = open(d->path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file >= 0) {
      posix_fadvise(file, 0, 0, POSIX_FADV_SEQUENTIAL);
      std::vector<uint8_t> buf(kHashPieceBytes);
      off_t at = 0;
      while (at < d->size && !job->cancelled) {
        ssize_t n = pread(file, buf.data(), static_cast<std::size_t>(std::min<off_t>(d->size - at, buf.size())), at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        hash.Update(buf.data(), static_cast<std::size_t>(n));
        at += n;
      }
      ok = at == d->size && !job->cancelled;
      close(file);
    }
    {
      std::lock_guard lock(d->m);
      d->state = ok ? Digest::State::Done : Digest::State::Failed;
      d->value = hash.Peek();
      d->cv.notify_all();
    }
    job->finished = true;
  });
  return d;
}

void FileStreams::Spawn(std::shared_ptr<Stream> s, std::function<void()> body) {
  std::lock_guard lock(mutex_);
  StartLocked(std::move(s), std::move(body));
}

void FileStreams::StartLocked(std::shared_ptr<Stream> s, std::function<void()> body) {
  all_.push_back(s);
  s->thread = std::thread([s, body = std::move(body)] {
    body();
    s->finished = true;
  });
}

void FileStreams::Reap() {
  std::list<std::shared_ptr<Stream>> done;
  {
    std::lock_guard lock(mutex_);
    for (auto it = all_.begin(); it != all_.end();) {
      if ((*it)->finished) {
        done.push_back(*it);
        it = all_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& s : done) {
    if (s->thread.joinable()) s->thread.join();
    if (s->fd >= 0) close(s->fd);
    s->fd = -1;
  }
}

void FileStreams::AcceptLoop() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    // Everything waiting is taken at once, so that a flood of connections
    // turned away never fills the queue a wanted one waits in.
    for (;;) {
      sockaddr_in from{};
      socklen_t len = sizeof from;
      int fd = accept4(listenFd_, reinterpret_cast<sockaddr*>(&from), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) break;
      ServeConnection(fd, FormatIpv4(from.sin_addr.s_addr));
    }
    Reap();
  }
}

bool FileStreams::ServeConnection(int fd, const std::string& ip) {
  Reap();
  auto s = std::make_shared<Stream>();
  s->fd = fd;
  s->key = {ip, 0};
  s->incoming = true;
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || !MakeRoomFor(ip)) {
      // Reset rather than closed in order: a stranger who reconnects at
      // once leaves no connection behind here waiting out its TIME_WAIT.
      linger reset{1, 0};
      setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      close(fd);
      return false;
    }
    // Counted from now on, so that the next connection sees it.
    StartLocked(s, [this, s] {
      Serve(s);
      std::lock_guard lock(mutex_);
      // The other side learns at once that the stream is over; the
      // descriptor itself is closed when the thread is joined.
      shutdown(s->fd, SHUT_RDWR);
      auto it = serving_.find(s->key);
      if (it != serving_.end() && it->second == s) {
        serving_.erase(it);
        // A stream of the same sender may be waiting for this one to end.
        changed_.notify_all();
      }
    });
  }
  return true;
}

bool FileStreams::MakeRoomFor(const std::string& ip) {
  bool offered = false;
  for (const auto& [key, expected] : expected_) offered = offered || key.first == ip;
  for (const auto& [key, stream] : serving_) offered = offered || key.first == ip;
  if (!offered) return false;
  int total = 0, fromIp = 0;
  std::shared_ptr<Stream> oldestIdle, oldestIdleFromIp;  // unclaimed: still in its hello
  for (const auto& s : all_) {
    if (!s->incoming || s->cancelled || s->finished) continue;
    ++total;
    if (s->key.first == ip) ++fromIp;
    if (s->claimed) continue;
    if (!oldestIdle) oldestIdle = s;
    if (!oldestIdleFromIp && s->key.first == ip) oldestIdleFromIp = s;
  }
  std::shared_ptr<Stream> evict;
  if (fromIp >= kMaxStreamsPerAddress) {
    if (!oldestIdleFromIp) return false;
    evict = oldestIdleFromIp;
  } else if (total >= kMaxIncomingStreams) {
    if (!oldestIdle) return false;
    evict = oldestIdle;
  }
  if (evict) {
    evict->Cancel();
    changed_.notify_all();  // it may wait for its offer
  }
  return true;
}

void FileStreams::Expect(const std::string& ip, uint16_t port, ExpectedStream expected) {
  std::lock_guard lock(mutex_);
  Key key{ip, port};
  if (auto it = serving_.find(key); it != serving_.end()) it->second->Cancel();
  expected_[key] = std::move(expected);
  changed_.notify_all();
}

void FileStreams::Forget(const std::string& ip, uint16_t port) {
  std::lock_guard lock(mutex_);
  Key key{ip, port};
  expected_.erase(key);
  if (auto it = serving_.find(key); it != serving_.end()) it->second->Cancel();
}

void FileStreams::Serve(const std::shared_ptr<Stream>& s) {
  if (key_) tSealed = std::make_unique<SealedSocket>(s->fd, *key_, &authFailed_);
  struct Unseal {
    ~Unseal() { tSealed.reset(); }
  } unseal;
  const auto deadline = SteadyClock::now() + kHelloDeadline;
  FileStreamHello hello{};
  if (!ReadHello(s->fd, hello, deadline)) return;
  const Key key{s->key.first, hello.senderPort};
  std::optional<ExpectedStream> expected = ClaimExpected(s, key, hello.fileSize, deadline);
  if (!expected) return;
  Receiving in;
  in.key = key;
  in.size = hello.fileSize;
  in.hash = ContentHash(KindFor(hello));
  in.partPath = expected->partPath;
  in.groupOffered = (hello.features & kStreamFeatureMulticast) && (hello.features & kStreamFeatureXxh3) &&
                    multicastReceiver_ && expected->resumeOffset == 0;
  if (!StartReceiving(s->fd, *expected, in)) return;
  if (in.group) {
    bool viaGroup = false;
    if (!ReceiveByMulticast(s, in, viaGroup)) return;
    if (!viaGroup && !ReceiveChunks(s, in)) return;
  } else if (!ReceiveChunks(s, in)) {
    return;
  }
  CheckDigest(s, in);
}

std::optional<ExpectedStream> FileStreams::ClaimExpected(const std::shared_ptr<Stream>& s, const Key& key,
                                                         uint32_t size, SteadyClock::time_point deadline) {
  std::unique_lock lock(mutex_);
  bool found = changed_.wait_until(lock, deadline, [&] {
    return stopping_ || s->cancelled || (expected_.count(key) && !serving_.count(key));
  });
  if (!found || stopping_ || s->cancelled) return std::nullopt;
  ExpectedStream expected = expected_[key];
  expected_.erase(key);
  if (expected.fileSize != size) return std::nullopt;
  s->key = key;
  s->claimed = true;
  serving_[key] = s;
  return expected;
}

bool FileStreams::StartReceiving(int sock, const ExpectedStream& expected, Receiving& in) {
  std::optional<uint32_t> resume = AnswerResume(sock, expected, in.size, in.hash, in.groupOffered);
  if (!resume) return false;
  std::optional<uint32_t> start = ReadStart(sock, *resume, in.groupOffered, in.group);
  if (!start) return false;
  in.startOffset = *start;
  if (in.startOffset == 0) in.hash = ContentHash(in.hash.Kind());
  // The stream writes the data into the part file the receiver prepared
  // (the app thread only follows the progress), piece by piece, and a
  // thread of its own hashes the pieces meanwhile. When the part cannot be
  // opened the chunks go to the app thread whole.
  in.part.reset(OpenPartFile(expected.partPath, in.startOffset == 0 && *resume > 0));
  if (in.part.get() >= 0) in.pipe = std::make_unique<HashPipe>(in.hash);
  return true;
}

bool FileStreams::ReceiveChunks(const std::shared_ptr<Stream>& s, Receiving& in) {
  const uint32_t total = FileChunkCount(in.size);
  for (uint32_t index = in.startOffset / kFileChunkBytes; index < total; ++index) {
    FileChunkHeader h{};
    if (!ReadAll(s->fd, &h, sizeof h, kDataTimeoutMs)) return false;
    auto parsed = ParseFileChunkHeader(reinterpret_cast<const uint8_t*>(&h), sizeof h);
    if (!parsed || parsed->partIndex != index || parsed->fileSize != in.size) return false;
    std::vector<uint8_t> packet(sizeof h + (in.pipe ? 0 : h.length));
    std::memcpy(packet.data(), &h, sizeof h);
    bool writeFailed = false;
    if (in.pipe) {
      if (!ReceiveIntoPart(s->fd, in.part.get(), *in.pipe, h, writeFailed)) return false;
    } else {
      if (!ReadAll(s->fd, packet.data() + sizeof h, h.length, kDataTimeoutMs)) return false;
      in.hash.Update(packet.data() + sizeof h, h.length);
    }
    if (!DeliverChunk(s, in, std::move(packet), writeFailed) || writeFailed) return false;
  }
  return true;
}

bool FileStreams::DeliverChunk(const std::shared_ptr<Stream>& s, const Receiving& in, std::vector<uint8_t> packet,
                               bool writeFailed) {
  {
    std::unique_lock lock(s->m);
    s->cv.wait(lock, [&] { return s->inFlight < kStreamChunksInFlight || s->cancelled; });
    if (s->cancelled) return false;
    ++s->inFlight;
  }
  NetEvent e{NetEvent::Kind::FileChunk, in.key.first, in.key.second, false, std::move(packet)};
  e.written = (in.pipe || in.multicastWrote) && !writeFailed;
  e.writeFailed = writeFailed;
  e.hold = std::shared_ptr<void>(s.get(), [s](void*) {
    std::lock_guard lock(s->m);
    --s->inFlight;
    s->cv.notify_all();
  });
  sink_(std::move(e));
  return true;
}

void FileStreams::CheckDigest(const std::shared_ptr<Stream>& s, Receiving& in) {
  FileStreamDigest digest{};
  if (!ReadAllBy(s->fd, &digest, sizeof digest, In(kDataTimeoutMs))) return;
  if (std::memcmp(digest.magic, kFileStreamDigestMagic, 4) != 0) return;
  ContentDigest got = in.pipe ? in.pipe->Digest() : in.hash.Peek();
  NetEvent e{NetEvent::Kind::FileVerified, in.key.first, in.key.second, false, {}};
  e.verified = std::memcmp(got.data(), digest.sha256, got.size()) == 0;
  if (!s->cancelled) sink_(std::move(e));
}

void FileStreams::Send(const std::string& path, uint32_t size, const std::string& ip, uint16_t port,
                       uint16_t ownPort, bool toMany) {
  Reap();
  auto s = std::make_shared<Stream>();
  s->key = {ip, port};
  s->toMany = toMany && size > 0;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    if (auto it = sending_.find(s->key); it != sending_.end()) it->second->Cancel();
    sending_[s->key] = s;
  }
  Spawn(s, [this, s, path, size, ownPort] {
    Push(s, path, size, ownPort);
    std::lock_guard lock(mutex_);
    if (s->fd >= 0) shutdown(s->fd, SHUT_RDWR);
    auto it = sending_.find(s->key);
    if (it != sending_.end() && it->second == s) sending_.erase(it);
  });
}

void FileStreams::PrepareDigest(const std::string& path) {
  std::lock_guard lock(mutex_);
  DigestFor(path, DigestKind::Xxh3);  // what copies that know it check with
}

void FileStreams::StopSend(const std::string& ip, uint16_t port) {
  std::lock_guard lock(mutex_);
  if (auto it = sending_.find({ip, port}); it != sending_.end()) it->second->Cancel();
}

void FileStreams::Push(const std::shared_ptr<Stream>& s, std::string path, uint32_t size, uint16_t ownPort) {
  ScopedFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return Tell(s, NetEvent::Kind::FileSendFailed);
  const auto giveUp = SteadyClock::now() + kRefusedRetryWindow;
  auto pause = std::chrono::duration_cast<std::chrono::milliseconds>(kFirstRetryPause);
  Handshake shake;
  for (;;) {
    shake = ConnectStream(s) ? NegotiateStart(s->fd, path, size, ownPort, s->toMany && multicastSender_)
                             : Handshake{Handshake::End::Refused};
    if (shake.end == Handshake::End::Agreed) break;
    if (shake.end == Handshake::End::Broken || SteadyClock::now() + pause > giveUp) return TellBroken(s);
    if (!PauseUnlessCancelled(s, pause)) return;
    pause = std::min(pause * 2, std::chrono::duration_cast<std::chrono::milliseconds>(kLongestRetryPause));
  }
  if (shake.startAt > 0) AppLog().Write("文件续传自 " + std::to_string(shake.startAt) + " 字节", 4);
  // Started beside the data, for the check the receiver chose.
  std::shared_ptr<Digest> digest;
  {
    std::lock_guard lock(mutex_);
    digest = DigestFor(path, shake.digest);
  }
  if (shake.group)
    PushByMulticast(s, path, file.get(), size, digest);
  else if (SendChunks(s, file.get(), size, shake.startAt))
    FinishSend(s, digest);
  tSealed.reset();
}

bool FileStreams::ConnectStream(const std::shared_ptr<Stream>& s) {
  int fd = ConnectTo(s->key.first, s->key.second);
  {
    std::lock_guard lock(mutex_);
    if (s->fd >= 0) close(s->fd);  // an earlier try's, turned away
    s->fd = fd;
  }
  // Each connection is a stream of its own, with its own header.
  tSealed.reset();
  if (key_ && fd >= 0) tSealed = std::make_unique<SealedSocket>(fd, *key_, &authFailed_);
  return fd >= 0 && !s->cancelled;
}

bool FileStreams::PauseUnlessCancelled(const std::shared_ptr<Stream>& s, std::chrono::milliseconds pause) {
  std::unique_lock lock(s->m);
  return !s->cv.wait_for(lock, pause, [&] { return s->cancelled.load(); });
}

bool FileStreams::SendChunks(const std::shared_ptr<Stream>& s, int file, uint32_t size, uint32_t startAt) {
  const int64_t flipAt = flipByte_;
  const uint32_t total = FileChunkCount(size);
  for (uint32_t part = startAt / kFileChunkBytes; part < total; ++part) {
    if (s->cancelled) return false;
    const FileChunkHeader h = ChunkHeader(size, part);
    switch (SendChunk(s->fd, file, h, flipAt)) {
      case ChunkSent::Whole:
        break;
      case ChunkSent::Broken:
        TellBroken(s);
        return false;
      case ChunkSent::FileUnreadable:
        Tell(s, NetEvent::Kind::FileSendFailed);
        return false;
    }
    NetEvent pushed{NetEvent::Kind::FilePushed, s->key.first, s->key.second, false, {}};
    pushed.offset = h.offset;
    sink_(std::move(pushed));
  }
  return true;
}

void FileStreams::FinishSend(const std::shared_ptr<Stream>& s, const std::shared_ptr<Digest>& digest) {
  std::optional<ContentDigest> whole = digest ? digest->Wait(s->cancelled) : std::nullopt;
  if (s->cancelled) return;
  if (!whole) return Tell(s, NetEvent::Kind::FileSendFailed);
  FileStreamDigest message{};
  std::memcpy(message.magic, kFileStreamDigestMagic, 4);
  std::memcpy(message.sha256, whole->data(), whole->size());
  if (!WriteAll(s->fd, &message, sizeof message, kDataTimeoutMs)) return TellBroken(s);
  // Let the receiver read everything before the connection goes away; a
  // receiver that keeps sending instead of closing is left after the
  // handshake's time.
  shutdown(s->fd, SHUT_WR);
  WaitForClose(s->fd, In(kHandshakeTimeoutMs), s->cancelled);
  if (!s->cancelled) Tell(s, NetEvent::Kind::FileSendDone);
}

void FileStreams::Tell(const std::shared_ptr<Stream>& s, NetEvent::Kind kind) {
  sink_({kind, s->key.first, s->key.second, false, {}});
}

void FileStreams::TellBroken(const std::shared_ptr<Stream>& s) {
  if (!s->cancelled) Tell(s, NetEvent::Kind::FileSendBroken);
}

}  // namespace quorlux

namespace quorlux {

bool FileStreams::EnableMulticast(const MulticastGroup& group, std::string& error) {
  auto sender = std::make_unique<MulticastSender>(group);
  if (!sender->Start(error)) return false;
  std::error_code ec;
  auto cache = std::filesystem::temp_directory_path(ec) / ("quorlux-multicast-" + std::to_string(getpid()));
  multicastSender_ = std::move(sender);
  multicastReceiver_ = std::make_unique<MulticastReceiver>(cache.string(), group.interfaceName);
  return true;
}

void FileStreams::PushByMulticast(const std::shared_ptr<Stream>& s, const std::string& path, int file, uint32_t size,
                                  const std::shared_ptr<Digest>& digest) {
  std::shared_ptr<MulticastSender::Round> round = multicastSender_->Join(path, size);
  struct LeaveRound {
    MulticastSender& sender;
    std::shared_ptr<MulticastSender::Round> round;
    ~LeaveRound() {
      if (round) sender.Leave(round);
    }
  } leave{*multicastSender_, round};
  const MulticastGroup& group = multicastSender_->Group();
  FileStreamMulticast start{};
  std::memcpy(start.magic, kFileStreamMulticastMagic, 4);
  auto address = ParseIpv4(group.address);
  if (address) std::memcpy(start.group, &*address, 4);
  start.port = group.port;
  start.transferId = round ? MulticastSender::TransferId(*round) : 0;
  if (!round || !address || !WriteAll(s->fd, &start, sizeof start, kHandshakeTimeoutMs)) return TellBroken(s);
  // The receiver's reports, until it has the file or wants it on this
  // stream; meanwhile the round starts once it is due.
  auto lastHeard = SteadyClock::now();
  for (;;) {
    if (s->cancelled) return;
    multicastSender_->StartIfDue(round);  // a round that cannot be queued: the receiver falls back
    if (!WaitFd(s->fd, POLLIN, static_cast<int>(kMulticastPoll.count()))) {
      if (SteadyClock::now() - lastHeard > std::chrono::milliseconds(kDataTimeoutMs)) return TellBroken(s);
      continue;
    }
    FileStreamReport report{};
    if (!ReadAllBy(s->fd, &report, sizeof report, In(kHandshakeTimeoutMs))) return TellBroken(s);
    lastHeard = SteadyClock::now();
    std::optional<StreamReport> kind = ParseStreamReport(report, size);
    if (!kind) return TellBroken(s);
    switch (*kind) {
      case StreamReport::Joined:
        multicastSender_->Ready(round);
        break;
      case StreamReport::Progress: {
        NetEvent pushed{NetEvent::Kind::FilePushed, s->key.first, s->key.second, false, {}};
        pushed.offset = report.value - kFileChunkBytes;
        sink_(std::move(pushed));
        break;
      }
      case StreamReport::Done: {
        leave.sender.Leave(round);
        leave.round.reset();
        NetEvent pushed{NetEvent::Kind::FilePushed, s->key.first, s->key.second, false, {}};
        pushed.offset = (FileChunkCount(size) - 1) * kFileChunkBytes;
        sink_(std::move(pushed));
        return FinishSend(s, digest);
      }
      case StreamReport::Unicast:
        leave.sender.Leave(round);
        leave.round.reset();
        AppLog().Write("组播未到达 " + s->key.first + "，改为单独发送", 4);
        if (SendChunks(s, file, size, 0)) FinishSend(s, digest);
        return;
    }
  }
}

bool FileStreams::ReceiveByMulticast(const std::shared_ptr<Stream>& s, Receiving& in, bool& viaGroup) {
  const FileStreamMulticast& g = *in.group;
  const std::string group = std::to_string(g.group[0]) + "." + std::to_string(g.group[1]) + "." +
                            std::to_string(g.group[2]) + "." + std::to_string(g.group[3]);
  auto report = [&](StreamReport kind, uint32_t value) {
    FileStreamReport r = MakeStreamReport(kind, value);
    return WriteAll(s->fd, &r, sizeof r, kHandshakeTimeoutMs);
  };
  // The stream, not the pipe, fills the part here.
  in.pipe.reset();
  std::shared_ptr<MulticastReceiver::Watch> watch =
      multicastReceiver_->Listen(group, g.port, in.key.first, g.transferId, in.size);
  const uint32_t total = FileChunkCount(in.size);
  uint32_t delivered = 0;  // chunks told to the app thread
  bool fallBack = !watch;
  if (watch) {
    if (!report(StreamReport::Joined, 0)) return multicastReceiver_->Unwatch(watch, false), false;
    const auto joined = SteadyClock::now();
    auto lastProgress = joined;
    uint64_t lastReceived = 0;
    in.multicastWrote = true;
    for (;;) {
      if (s->cancelled || ClosedByPeer(s->fd)) return multicastReceiver_->Unwatch(watch, false), false;
      if (watch->completed || watch->failed) break;
      uint64_t received = watch->received;
      auto now = SteadyClock::now();
      if (received != lastReceived) lastReceived = received, lastProgress = now;
      // Every chunk but the last shows progress as it is in; the last only
      // with the whole file.
      uint32_t whole = static_cast<uint32_t>(std::min<uint64_t>(received / kFileChunkBytes, total - 1));
      for (; delivered < whole; ++delivered) {
        FileChunkHeader h = ChunkHeader(in.size, delivered);
        std::vector<uint8_t> packet(sizeof h);
        std::memcpy(packet.data(), &h, sizeof h);
        if (!DeliverChunk(s, in, std::move(packet), false) ||
            !report(StreamReport::Progress, (delivered + 1) * kFileChunkBytes))
          return multicastReceiver_->Unwatch(watch, false), false;
      }
      if ((!watch->seen && now - joined > kMulticastSilence) || (watch->seen && now - lastProgress > kMulticastStall))
        break;
      std::this_thread::sleep_for(kMulticastPoll);
    }
    std::string got;
    if (watch->completed) {
      std::lock_guard lock(watch->m);
      got = watch->filePath;
    }
    std::error_code ec;
    if (!got.empty()) {
      std::filesystem::rename(got, in.partPath, ec);
      if (ec) {  // NORM's cache lies on another file system
        ec.clear();
        std::filesystem::copy_file(got, in.partPath, std::filesystem::copy_options::overwrite_existing, ec);
        std::filesystem::remove(got);
      }
    }
    multicastReceiver_->Unwatch(watch, false);
    fallBack = got.empty() || ec || !HashFilePrefix(in.partPath, in.size, in.hash);
  }
  if (fallBack) {
    // The data comes on this stream, from the start, into an emptied part.
    in.multicastWrote = false;
    in.hash = ContentHash(in.hash.Kind());
    in.startOffset = 0;
    in.part.reset(OpenPartFile(in.partPath, true));
    if (in.part.get() >= 0) in.pipe = std::make_unique<HashPipe>(in.hash);
    viaGroup = false;
    ++groupFallbacks_;
    return report(StreamReport::Unicast, 0);
  }
  for (; delivered < total; ++delivered) {
    FileChunkHeader h = ChunkHeader(in.size, delivered);
    std::vector<uint8_t> packet(sizeof h);
    std::memcpy(packet.data(), &h, sizeof h);
    if (!DeliverChunk(s, in, std::move(packet), false)) return false;
  }
  viaGroup = true;
  ++filesViaGroup_;
  return report(StreamReport::Done, in.size);
}

}  // namespace quorlux

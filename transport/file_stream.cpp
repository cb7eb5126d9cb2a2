#include "transport/file_stream.h"

#include "base/ipv4.h"
#include "base/log_file.h"
#include "base/sha256.h"
#include "wire/file_chunk.h"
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
#include <optional>
#include <vector>

namespace quorlux {

namespace {

// How long a stream may wait for its offer to be accepted (a picture's data
// can arrive before its offer record), for the other side's answer, and for
// data in the middle of a file.
constexpr auto kExpectWait = std::chrono::seconds(10);
constexpr int kHandshakeTimeoutMs = 20000;
constexpr int kDataTimeoutMs = 70000;  // longer than the dialog's stall break-off
constexpr int kConnectTimeoutMs = 5000;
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

bool ReadAll(int fd, void* buf, std::size_t len, int timeoutMs) {
  auto* p = static_cast<uint8_t*>(buf);
  while (len > 0) {
    ssize_t n = recv(fd, p, len, 0);
    if (n > 0) {
      p += n;
      len -= static_cast<std::size_t>(n);
    } else if (n == 0) {
      return false;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!WaitFd(fd, POLLIN, timeoutMs)) return false;
    } else if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

bool WriteAll(int fd, const void* buf, std::size_t len, int timeoutMs, int flags = 0) {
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

// Buffer sizes are left to the kernel: setting them turns TCP's own
// autotuning off and caps them at a small system maximum.
bool SendFileRange(int sock, int file, uint32_t offset, uint32_t length, int timeoutMs) {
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

// The SHA-256 of the pieces a stream receives, on a thread of its own, so
// that hashing runs beside the socket and the disk instead of after them.
// The stream fills the free pieces in order (Next, Filled); the thread
// hashes them and hands them back. Stream thread only, apart from Run.
class HashPipe {
 public:
  explicit HashPipe(Sha256 start)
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
  Sha256Digest Digest() {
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
  Sha256 hash_;
  std::vector<std::vector<uint8_t>> pieces_;
  std::size_t sizes_[kPieces] = {};
  uint64_t filled_ = 0, hashed_ = 0;
  bool stop_ = false;
  std::thread thread_;  // last: starts once the rest is in place
};

}  // namespace

struct FileStreams::Stream {
  int fd = -1;
  std::thread thread;
  std::atomic<bool> finished{false};
  std::atomic<bool> cancelled{false};
  Key key;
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

// The SHA-256 of a file being sent, computed once on a thread of its own
// while the data flows (the digest travels after the data) and shared by
// every send of the same, unchanged file: the teacher's file is read for
// its hash once, not once per student. A file changed while it is sent
// fails the receiver's check (its bytes and this digest differ), never
// passes it.
struct FileStreams::Digest {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec started{};  // when the computation began (CLOCK_REALTIME, as file times)
  std::mutex m;  // guards state and value
  std::condition_variable cv;
  enum class State { Running, Done, Failed } state = State::Running;
  Sha256Digest value{};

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
  std::optional<Sha256Digest> Wait(const std::atomic<bool>& cancelled) {
    std::unique_lock lock(m);
    while (state == State::Running && !cancelled) cv.wait_for(lock, std::chrono::milliseconds(50));
    if (state != State::Done) return std::nullopt;
    return value;
  }
};

FileStreams::FileStreams(Sink sink) : sink_(std::move(sink)) {}

FileStreams::~FileStreams() { Stop(); }

bool FileStreams::Listen(uint16_t port, std::string& error) {
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_ANY);
  if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      listen(listenFd_, 64) != 0) {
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
}

std::shared_ptr<FileStreams::Digest> FileStreams::DigestFor(const std::string& path) {
  struct stat st{};
  if (stopping_ || ::stat(path.c_str(), &st) != 0) return nullptr;
  for (auto it = digests_.begin(); it != digests_.end(); ++it) {
    if ((*it)->path != path) continue;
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
    Sha256 hash;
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
    sockaddr_in from{};
    socklen_t len = sizeof from;
    int fd = accept4(listenFd_, reinterpret_cast<sockaddr*>(&from), &len, SOCK_CLOEXEC);
    if (fd < 0) continue;
    Reap();
    auto s = std::make_shared<Stream>();
    s->fd = fd;
    s->key = {FormatIpv4(from.sin_addr.s_addr), 0};
    {
      std::lock_guard lock(mutex_);
      if (stopping_ || incoming_ >= kMaxIncomingStreams) {
        close(fd);
        continue;
      }
      ++incoming_;
    }
    TuneSocket(fd);
    Spawn(s, [this, s] {
      Serve(s);
      std::lock_guard lock(mutex_);
      // The other side learns at once that the stream is over; the
      // descriptor itself is closed when the thread is joined.
      shutdown(s->fd, SHUT_RDWR);
      --incoming_;
      auto it = serving_.find(s->key);
      if (it != serving_.end() && it->second == s) {
        serving_.erase(it);
        // A stream of the same sender may be waiting for this one to end.
        changed_.notify_all();
      }
    });
  }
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
  FileStreamHello hello{};
  if (!ReadAll(s->fd, &hello, sizeof hello, kHandshakeTimeoutMs)) return;
  if (std::memcmp(hello.magic, kFileStreamHelloMagic, 4) != 0 || hello.version != kFileStreamVersion) return;
  const std::string ip = s->key.first;
  const Key key{ip, hello.senderPort};
  const uint32_t size = hello.fileSize;

  // Only an expected stream is served: its offer was accepted (or, for a
  // picture, is about to arrive on the record channel).
  ExpectedStream expected;
  {
    std::unique_lock lock(mutex_);
    bool found = changed_.wait_for(lock, kExpectWait, [&] {
      return stopping_ || s->cancelled || (expected_.count(key) && !serving_.count(key));
    });
    if (!found || stopping_ || s->cancelled) return;
    expected = expected_[key];
    expected_.erase(key);
    if (expected.fileSize != size) return;
    s->key = key;
    serving_[key] = s;
  }

  Sha256 hash;
  uint32_t resume = expected.resumeOffset == 0 ? 0 : FileResumeOffset(expected.resumeOffset, size);
  if (resume > 0 && !HashFilePrefix(expected.partPath, resume, hash)) {
    hash = Sha256();
    resume = 0;
  }
  FileStreamResume answer{};
  std::memcpy(answer.magic, kFileStreamResumeMagic, 4);
  answer.offset = resume;
  Sha256Digest prefix = hash.Peek();
  std::memcpy(answer.prefixSha256, prefix.data(), prefix.size());
  if (!WriteAll(s->fd, &answer, sizeof answer, kHandshakeTimeoutMs)) return;

  FileStreamStart start{};
  if (!ReadAll(s->fd, &start, sizeof start, kHandshakeTimeoutMs)) return;
  if (std::memcmp(start.magic, kFileStreamStartMagic, 4) != 0 || (start.offset != resume && start.offset != 0))
    return;
  if (start.offset == 0) hash = Sha256();

  // The stream writes the data into the part file the receiver prepared
  // (the app thread only follows the progress), piece by piece, and a
  // thread of its own hashes the pieces meanwhile. When
  // the part cannot be opened the chunks go to the app thread whole.
  int part = open(expected.partPath.c_str(), O_WRONLY | O_CLOEXEC);
  struct Closer {
    int fd;
    ~Closer() {
      if (fd >= 0) close(fd);
    }
  } closer{part};
  // The sender did not take up the resume (its file differs): start over.
  if (part >= 0 && start.offset == 0 && resume > 0 && ftruncate(part, 0) != 0) {
    close(part);
    closer.fd = part = -1;
  }
  std::unique_ptr<HashPipe> pipe = part >= 0 ? std::make_unique<HashPipe>(hash) : nullptr;

  const uint32_t total = FileChunkCount(size);
  for (uint32_t index = start.offset / kFileChunkBytes; index < total; ++index) {
    FileChunkHeader h{};
    if (!ReadAll(s->fd, &h, sizeof h, kDataTimeoutMs)) return;
    auto parsed = ParseFileChunkHeader(reinterpret_cast<const uint8_t*>(&h), sizeof h);
    if (!parsed || parsed->partIndex != index || parsed->fileSize != size) return;
    std::vector<uint8_t> packet(sizeof h + (part >= 0 ? 0 : h.length));
    std::memcpy(packet.data(), &h, sizeof h);
    bool writeFailed = false;
    if (part >= 0) {
      for (uint32_t done = 0; done < h.length;) {
        uint32_t n = std::min<uint32_t>(h.length - done, static_cast<uint32_t>(kHashPieceBytes));
        uint8_t* piece = pipe->Next();
        if (!ReadAll(s->fd, piece, n, kDataTimeoutMs)) return;
        if (!writeFailed) {
          off_t at = static_cast<off_t>(h.offset) + done;
          for (uint32_t w = 0; w < n;) {
            ssize_t k = pwrite(part, piece + w, n - w, at + w);
            if (k < 0 && errno == EINTR) continue;
            if (k <= 0) {
              writeFailed = true;
              break;
            }
            w += static_cast<uint32_t>(k);
          }
        }
        pipe->Filled(n);
        done += n;
      }
    } else {
      if (!ReadAll(s->fd, packet.data() + sizeof h, h.length, kDataTimeoutMs)) return;
      hash.Update(packet.data() + sizeof h, h.length);
    }
    {
      std::unique_lock lock(s->m);
      s->cv.wait(lock, [&] { return s->inFlight < kStreamChunksInFlight || s->cancelled; });
      if (s->cancelled) return;
      ++s->inFlight;
    }
    NetEvent e{NetEvent::Kind::FileChunk, ip, hello.senderPort, false, std::move(packet)};
    e.written = part >= 0 && !writeFailed;
    e.writeFailed = writeFailed;
    e.hold = std::shared_ptr<void>(s.get(), [s](void*) {
      std::lock_guard lock(s->m);
      --s->inFlight;
      s->cv.notify_all();
    });
    sink_(std::move(e));
    if (writeFailed) return;
  }

  FileStreamDigest digest{};
  if (!ReadAll(s->fd, &digest, sizeof digest, kDataTimeoutMs)) return;
  if (std::memcmp(digest.magic, kFileStreamDigestMagic, 4) != 0) return;
  Sha256Digest got = pipe ? pipe->Digest() : hash.Peek();
  NetEvent e{NetEvent::Kind::FileVerified, ip, hello.senderPort, false, {}};
  e.verified = std::memcmp(got.data(), digest.sha256, got.size()) == 0;
  if (!s->cancelled) sink_(std::move(e));
}

void FileStreams::Send(const std::string& path, uint32_t size, const std::string& ip, uint16_t port,
                       uint16_t ownPort) {
  Reap();
  auto s = std::make_shared<Stream>();
  s->key = {ip, port};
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
  DigestFor(path);
}

void FileStreams::StopSend(const std::string& ip, uint16_t port) {
  std::lock_guard lock(mutex_);
  if (auto it = sending_.find({ip, port}); it != sending_.end()) it->second->Cancel();
}

void FileStreams::Push(const std::shared_ptr<Stream>& s, std::string path, uint32_t size, uint16_t ownPort) {
  const std::string ip = s->key.first;
  const uint16_t port = s->key.second;
  auto broken = [&] {
    if (!s->cancelled) sink_({NetEvent::Kind::FileSendBroken, ip, port, false, {}});
  };
  int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) {
    sink_({NetEvent::Kind::FileSendFailed, ip, port, false, {}});
    return;
  }
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{file};
  std::shared_ptr<Digest> digest;
  {
    std::lock_guard lock(mutex_);
    digest = DigestFor(path);
  }

  int fd = ConnectTo(ip, port);
  {
    std::lock_guard lock(mutex_);
    s->fd = fd;
  }
  if (fd < 0 || s->cancelled) return broken();

  FileStreamHello hello{};
  std::memcpy(hello.magic, kFileStreamHelloMagic, 4);
  hello.version = kFileStreamVersion;
  hello.senderPort = ownPort;
  hello.fileSize = size;
  FileStreamResume resume{};
  if (!WriteAll(fd, &hello, sizeof hello, kHandshakeTimeoutMs) ||
      !ReadAll(fd, &resume, sizeof resume, kHandshakeTimeoutMs) ||
      std::memcmp(resume.magic, kFileStreamResumeMagic, 4) != 0)
    return broken();

  // Resume only where our own prefix is the receiver's, byte for byte.
  uint32_t startAt = 0;
  if (resume.offset > 0 && resume.offset == FileResumeOffset(resume.offset, size)) {
    Sha256 prefix;
    if (HashFilePrefix(path, resume.offset, prefix)) {
      Sha256Digest mine = prefix.Peek();
      if (std::memcmp(mine.data(), resume.prefixSha256, mine.size()) == 0) startAt = resume.offset;
    }
  }
  FileStreamStart start{};
  std::memcpy(start.magic, kFileStreamStartMagic, 4);
  start.offset = startAt;
  if (!WriteAll(fd, &start, sizeof start, kHandshakeTimeoutMs)) return broken();
  if (startAt > 0) AppLog().Write("文件续传自 " + std::to_string(startAt) + " 字节", 4);

  // The test hook sends from a buffer it can damage; otherwise the data goes
  // from the page cache straight to the socket.
  std::vector<uint8_t> buf(flipByte_ >= 0 ? kFileChunkBytes : 0);
  const uint32_t total = FileChunkCount(size);
  for (uint32_t part = startAt / kFileChunkBytes; part < total; ++part) {
    if (s->cancelled) return;
    uint32_t offset = part * kFileChunkBytes;
    uint32_t length = std::min<uint32_t>(kFileChunkBytes, size - offset);
    FileChunkHeader h{};
    std::memcpy(h.magic, kFileChunkMagic, 4);
    h.fileSize = size;
    h.offset = offset;
    h.partIndex = part;
    h.partTotal = total;
    h.length = length;
    bool sent;
    if (buf.empty()) {
      sent = WriteAll(fd, &h, sizeof h, kDataTimeoutMs, MSG_MORE) &&
             SendFileRange(fd, file, offset, length, kDataTimeoutMs);
    } else {
      std::size_t got = 0;
      while (got < length) {
        ssize_t n = pread(file, buf.data() + got, length - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      if (got < length) {
        sink_({NetEvent::Kind::FileSendFailed, ip, port, false, {}});
        return;
      }
      if (flipByte_ >= offset && flipByte_ < int64_t{offset} + length) buf[flipByte_ - offset] ^= 0xFF;
      sent = WriteAll(fd, &h, sizeof h, kDataTimeoutMs) && WriteAll(fd, buf.data(), length, kDataTimeoutMs);
    }
    if (!sent) return broken();
    NetEvent pushed{NetEvent::Kind::FilePushed, ip, port, false, {}};
    pushed.offset = offset;
    sink_(std::move(pushed));
  }
  std::optional<Sha256Digest> whole = digest ? digest->Wait(s->cancelled) : std::nullopt;
  if (s->cancelled) return;
  if (!whole) {
    sink_({NetEvent::Kind::FileSendFailed, ip, port, false, {}});
    return;
  }
  FileStreamDigest message{};
  std::memcpy(message.magic, kFileStreamDigestMagic, 4);
  std::memcpy(message.sha256, whole->data(), whole->size());
  if (!WriteAll(fd, &message, sizeof message, kDataTimeoutMs)) return broken();
  // Let the receiver read everything before the connection goes away.
  shutdown(fd, SHUT_WR);
  uint8_t sink;
  while (!s->cancelled && WaitFd(fd, POLLIN, kHandshakeTimeoutMs) && recv(fd, &sink, 1, 0) > 0) {
  }
  if (!s->cancelled) sink_({NetEvent::Kind::FileSendDone, ip, port, false, {}});
}

}  // namespace quorlux

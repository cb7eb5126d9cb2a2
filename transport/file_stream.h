#pragma once
// File data over TCP (wire/file_stream.h): a listener on the peer port for
// streams this copy expects, and one sender per peer a file is pushed to.
// Each stream runs on a thread of its own, so the data moves at the speed of
// the link while the ENet thread and the app thread stay free; a receiving
// stream hashes on a second thread, and the sender hashes each file once, on
// a thread of its own, for all its sends. Every such thread ends when its
// work does, and all of them before Stop returns.
//
// What a stream delivers goes to `sink` as NetEvents, called on the stream's
// thread: FileChunk (the header of a chunk the stream wrote into the part
// file, or, when it could not open the part, the whole chunk packet for the
// app thread to write), FileVerified (the whole file's digest, SHA-256 or
// XXH3-128 as the two ends agreed, matched or not), FilePushed and FileSendFailed on the sending side. A receiving stream
// holds at most kStreamChunksInFlight chunk events that the app thread has
// not consumed yet (a chunk counts until its event, and every copy of it, is
// destroyed), so memory stays flat in the file size however slow the app
// thread or the disk is.
//
// The listener serves only senders it waits for: a connection from an
// address with no accepted offer (Expect) is closed as soon as it is
// accepted, one whose hello does not name such an offer within a fixed time
// in all is closed then, and one address holds at most
// kMaxStreamsPerAddress streams. A connection from an address with an
// accepted offer always gets in: when a limit is reached, the oldest stream
// still in its hello makes room. A sender turned away before any answer
// (its offer record has not arrived yet) tries again for a few seconds.

#include "base/content_hash.h"
#include "transport/class_key.h"
#include "transport/net_event.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quorlux {

struct MulticastGroup;
class MulticastSender;
class MulticastReceiver;

inline constexpr int kStreamChunksInFlight = 4;
// Receiving streams at once, in all and from one address.
inline constexpr int kMaxIncomingStreams = 32;
inline constexpr int kMaxStreamsPerAddress = 4;

// A stream the receiver waits for: from ip:port (the sender's ENet
// address), `fileSize` bytes, resuming after `resumeOffset` bytes already
// in `partPath` (0: from the start).
struct ExpectedStream {
  uint32_t fileSize = 0;
  std::string partPath;
  uint32_t resumeOffset = 0;
};

class FileStreams {
 public:
  using Sink = std::function<void(NetEvent)>;
  explicit FileStreams(Sink sink);
  ~FileStreams();  // Stop()
  FileStreams(const FileStreams&) = delete;
  FileStreams& operator=(const FileStreams&) = delete;

  // Listens on TCP `port` of every address. False (with `error`) when the
  // port cannot be bound.
  bool Listen(uint16_t port, std::string& error);
  // Ends every stream and joins every thread.
  void Stop();
  // The port listened on (the one asked for, or the one the system chose
  // for port 0).
  uint16_t ListeningPort() const;

  // Sends and receives the data of files that go to several receivers at
  // once by NORM multicast on `group` (transport/multicast_sender.h);
  // before Listen. False (with `error`) when the NORM session cannot start:
  // every stream then carries its own data.
  bool EnableMulticast(const MulticastGroup& group, std::string& error);

  // Sends the file at `path` (`size` bytes) to the peer at ip:port; our own
  // ENet port `ownPort` names us in the hello. Replaces a send to the same
  // peer. With `toMany` (the file goes to several receivers at about the
  // same time) and multicast enabled, a receiver that can listen to the
  // group gets the data in one transmission with the others, and through
  // this stream when the group does not reach it. Any thread.
  void Send(const std::string& path, uint32_t size, const std::string& ip, uint16_t port, uint16_t ownPort,
            bool toMany = false);
  void StopSend(const std::string& ip, uint16_t port);
  // Starts the digest of the file at `path` now, for sends of it that
  // follow (an offer waiting for its answer). Any thread.
  void PrepareDigest(const std::string& path);

  // The receiver's side: serve one stream from ip:port; Forget ends it.
  void Expect(const std::string& ip, uint16_t port, ExpectedStream expected);
  void Forget(const std::string& ip, uint16_t port);

  // Serves the connected socket `fd` (non-blocking; owned from now on) from
  // the IPv4 address `ip` as if the listener had accepted it: closed at once
  // unless an offer from `ip` is expected and there is room (false then).
  // The listener's thread; tests and fuzzing hand in their own sockets.
  bool ServeConnection(int fd, const std::string& ip);

  // Seals every stream from now on, both ways, under `key`
  // (transport/stream_seal.h); a stream that does not open is ended and
  // counted. Before Listen.
  void SetKey(const SymmetricKey& key) { key_ = key; }
  // Streams ended because what came did not open under the key.
  uint64_t AuthFailed() const { return authFailed_; }
  // Received files whose data came by multicast, and receptions told to
  // listen to the group that fell back to their stream. Any thread.
  uint64_t FilesViaGroup() const { return filesViaGroup_; }
  uint64_t GroupFallbacks() const { return groupFallbacks_; }

  // A test hook: every sender flips the byte at this file offset on the wire
  // (after hashing), as a damaged link would. Negative: off.
  void SetFlipByteForTests(int64_t offset) { flipByte_ = offset; }

 private:
  struct Stream;
  struct Digest;
  struct Receiving;
  using Key = std::pair<std::string, uint16_t>;

  void AcceptLoop();
  // Whether a new connection from `ip` may be served, making room for it
  // by ending the oldest stream still in its hello when a limit is
  // reached. Caller holds mutex_.
  bool MakeRoomFor(const std::string& ip);

  // A receiving stream, on its own thread: the hello, the expected offer it
  // names, the resume handshake, the chunks, the digest check. Each step
  // ends the stream quietly when the sender breaks the protocol or goes away.
  void Serve(const std::shared_ptr<Stream>& s);
  // The offer from `key` expected for a file of `size` bytes, waiting until
  // `deadline` for it to be free (another stream of the same sender may
  // still end, another offer from the same address may be accepted first);
  // the stream then serves it. Nothing when none comes or the size differs.
  std::optional<ExpectedStream> ClaimExpected(const std::shared_ptr<Stream>& s, const Key& key, uint32_t size,
                                              std::chrono::steady_clock::time_point deadline);
  // Offers to resume, learns where the sender starts and opens the part file.
  static bool StartReceiving(int sock, const ExpectedStream& expected, Receiving& in);
  // Every chunk from the start offset to the end; false when the stream
  // ended before them.
  bool ReceiveChunks(const std::shared_ptr<Stream>& s, Receiving& in);
  // Hands a chunk to the sink once fewer than kStreamChunksInFlight of the
  // stream's chunks are unconsumed; false when the stream was cancelled.
  bool DeliverChunk(const std::shared_ptr<Stream>& s, const Receiving& in, std::vector<uint8_t> packet,
                    bool writeFailed);
  // After a multicast start: the file from the group into the part, the
  // app thread told of the chunks as they are in (`viaGroup`), or, when
  // the group does not deliver it, the stream asked for the chunks, the
  // part emptied and `in` ready for ReceiveChunks. False when the stream
  // ended.
  bool ReceiveByMulticast(const std::shared_ptr<Stream>& s, Receiving& in, bool& viaGroup);
  // Compares the sender's digest with what was received (FileVerified).
  void CheckDigest(const std::shared_ptr<Stream>& s, Receiving& in);

  // A sending stream, on its own thread: connect, handshake, the chunks,
  // the digest. Its end goes to the sink: FileSendDone, FileSendBroken or
  // FileSendFailed (the file could not be read); a send cancelled meanwhile
  // is never told done or broken.
  void Push(const std::shared_ptr<Stream>& s, std::string path, uint32_t size, uint16_t ownPort);
  // The sending side after the receiver took up multicast: a member of the
  // file's round until the receiver reports the file in (the digest
  // follows) or asks for the chunks on this stream.
  void PushByMulticast(const std::shared_ptr<Stream>& s, const std::string& path, int file, uint32_t size,
                       const std::shared_ptr<Digest>& digest);
  // False when the connection fails or the send was cancelled meanwhile.
  bool ConnectStream(const std::shared_ptr<Stream>& s);
  // Waits `pause`; false when the send was cancelled meanwhile.
  static bool PauseUnlessCancelled(const std::shared_ptr<Stream>& s, std::chrono::milliseconds pause);
  // Sends every chunk from `startAt` on, a FilePushed after each; false when
  // the send ended early, which is then told.
  bool SendChunks(const std::shared_ptr<Stream>& s, int file, uint32_t size, uint32_t startAt);
  // Sends the file's digest once it is computed and waits for the receiver
  // to close.
  void FinishSend(const std::shared_ptr<Stream>& s, const std::shared_ptr<Digest>& digest);
  void Tell(const std::shared_ptr<Stream>& s, NetEvent::Kind kind);
  void TellBroken(const std::shared_ptr<Stream>& s);

  // The digest of the file at `path` as it is now: a finished or running
  // computation of an earlier send of the same file, else a new one. Null
  // when the file cannot be opened. Caller holds mutex_.
  std::shared_ptr<Digest> DigestFor(const std::string& path, DigestKind kind);
  void Spawn(std::shared_ptr<Stream> s, std::function<void()> body);
  void StartLocked(std::shared_ptr<Stream> s, std::function<void()> body);  // caller holds mutex_
  void Reap();

  Sink sink_;
  int listenFd_ = -1;
  int stopFd_ = -1;
  std::atomic<int64_t> flipByte_{-1};  // set by the app thread, read by sending streams
  std::optional<SymmetricKey> key_;  // set before Listen, read by stream threads
  std::atomic<uint64_t> authFailed_{0};  // counted by stream threads, read by any
  std::atomic<uint64_t> filesViaGroup_{0}, groupFallbacks_{0};  // counted by stream threads, read by any

  std::mutex mutex_;  // guards everything below
  std::condition_variable changed_;
  bool stopping_ = false;
  std::map<Key, ExpectedStream> expected_;
  std::map<Key, std::shared_ptr<Stream>> serving_;  // receiving streams by sender
  std::map<Key, std::shared_ptr<Stream>> sending_;  // sending streams by receiver
  std::list<std::shared_ptr<Stream>> all_;          // every stream whose thread may still run
  std::list<std::shared_ptr<Digest>> digests_;      // the files sent last, newest first
  std::unique_ptr<std::thread> acceptThread_;
  // Set before Listen, then only used (their calls take any thread).
  std::unique_ptr<MulticastSender> multicastSender_;
  std::unique_ptr<MulticastReceiver> multicastReceiver_;
};

}  // namespace quorlux

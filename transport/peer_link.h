#pragma once
// What the core needs from the peer network: the connect, close, send and
// discovery primitives. The ENet network layer implements it; unit tests
// use a recording fake. Called on the app thread.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "wire/record.h"

namespace quorlux {

inline constexpr uint16_t kPeerPort = 55666;
inline constexpr uint16_t kCentralPort = 56666;
inline constexpr int kMaxConnections = 255;

class PeerLink {
 public:
  virtual ~PeerLink() = default;

  // Hands one record (its bytes, without the transport's extra byte) to the
  // network: to every connected system when `toAll`, else to the peer at
  // `ip`:`port`. A record for the own address and port loops back to the own
  // receive loop. False when the target is not connected; the record is then
  // lost.
  virtual bool SendRecord(std::span<const uint8_t> record, const std::string& ip, int port,
                          bool toAll) = 0;

  // As SendRecord to one peer, but the record may be lost or dropped when a
  // newer unreliable one overtakes it (positions that the next one makes
  // stale). Networks without such a mode send it reliably.
  virtual bool SendRecordUnreliable(std::span<const uint8_t> record, const std::string& ip, int port) {
    return SendRecord(record, ip, port, false);
  }

  // True when a connection to ip:port exists or an attempt could be started
  // (also for the own address, which is served by the loopback).
  virtual bool ConnectPeer(const std::string& ip, int port) = 0;

  // Drops the connection at once without telling the other side.
  virtual void ClosePeer(const std::string& ip, int port) = 0;

  // Broadcasts the discovery ping; every copy answers with a pong.
  virtual void DiscoverPeers() = 0;

  // Pushes the file at `path` (of `size` bytes, read chunk by chunk) to the
  // connected peer at ip:port on a file stream (wire/file_stream.h),
  // replacing a push to the same peer. Progress comes back as FilePushed
  // events, a read failure as FileSendFailed, a broken stream as
  // FileSendBroken. False when the peer is not connected.
  virtual bool SendFile(const std::string& /*path*/, uint32_t /*size*/, const std::string& /*ip*/,
                        int /*port*/) {
    return false;
  }
  // As SendFile, for a file that goes to several peers at about the same
  // time: the network may carry it to all of them in one transmission.
  virtual bool SendFileToMany(const std::string& path, uint32_t size, const std::string& ip, int port) {
    return SendFile(path, size, ip, port);
  }
  // Stops a push to ip:port.
  virtual void StopFileSend(const std::string& /*ip*/, int /*port*/) {}
  // The file at `path` is about to be offered: work that does not depend on
  // the receiver (its content digest) may start while the offer waits for
  // an answer.
  virtual void PrepareFileSend(const std::string& /*path*/) {}

  // One packet on the voice channel to the connected peer at ip:port:
  // unsequenced and unreliable (frames), or reliable (channel opening and
  // closing). Callable from any thread. False when the peer is not connected.
  virtual bool SendVoice(const std::string& /*ip*/, int /*port*/, std::vector<uint8_t> /*packet*/,
                         bool /*reliable*/) {
    return false;
  }

  // The receiving side: accept the file stream of the offer from ip:port,
  // `size` bytes, of which the first `resumeOffset` are already in `partPath`
  // (0: from the start). ForgetFile ends it.
  virtual void ExpectFile(const std::string& /*ip*/, int /*port*/, uint32_t /*size*/,
                          const std::string& /*partPath*/, uint32_t /*resumeOffset*/) {}
  virtual void ForgetFile(const std::string& /*ip*/, int /*port*/) {}
};

template <class R>
bool SendTo(PeerLink& link, const R& record, const std::string& ip, int port) {
  return link.SendRecord({reinterpret_cast<const uint8_t*>(&record), sizeof(R)}, ip, port, false);
}

template <class R>
bool SendToAll(PeerLink& link, const R& record) {
  return link.SendRecord({reinterpret_cast<const uint8_t*>(&record), sizeof(R)}, {}, 0, true);
}

}  // namespace quorlux

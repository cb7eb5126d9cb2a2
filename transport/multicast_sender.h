#pragma once
// One NORM transmission (RFC 5740: NACK-based reliable multicast with
// congestion control) of a file for every receiver that listens for it at
// about the same time. The receivers' streams (transport/file_stream.h) join
// a round of the file, say when their receiver listens, and leave when it
// has the file or went back to the TCP stream; a round is sent once, and
// receivers that come while it is on the way wait for the next one.
//
// Threads: every public function may be called from any thread (the
// sending streams call them); NORM runs its own protocol thread inside the
// library, and a thread of this class drains its events. Stop (or the
// destructor) joins it.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace quorlux {

// The group every copy sends to and listens on, and how fast a
// transmission may go.
struct MulticastGroup {
  // Administratively scoped (RFC 2365, 239.255/16: the site's own), so a
  // school router never forwards it beyond the site; TTL 1 keeps it on the
  // classroom's segment anyway.
  std::string address = "239.255.81.66";
  uint16_t port = 55667;
  std::string interfaceName;  // empty: the interface the route to the group names
  // Bounds of NORM's congestion-controlled rate, in bits per second.
  double minRate = 1e6;
  double maxRate = 2e9;
};

class MulticastSender {
 public:
  struct Round;

  explicit MulticastSender(MulticastGroup group);
  ~MulticastSender();  // Stop()
  MulticastSender(const MulticastSender&) = delete;
  MulticastSender& operator=(const MulticastSender&) = delete;

  // Opens the NORM session as a sender; false (with `error`) when it cannot.
  bool Start(std::string& error);
  void Stop();
  const MulticastGroup& Group() const { return group_; }

  // A receiver of the file at `path` (`size` bytes) is about to listen:
  // the round, not started yet, it belongs to. Null when not started.
  std::shared_ptr<Round> Join(const std::string& path, uint32_t size);
  static uint32_t TransferId(const Round& round);
  // The member's receiver listens to the group now.
  void Ready(const std::shared_ptr<Round>& round);
  // Queues the round's file once it is due: every member ready and
  // kGatherTime passed since the round began, or kJoinWait passed in any
  // case. The members' streams call it while they wait. False when the
  // file could not be queued (the members then go back to TCP).
  bool StartIfDue(const std::shared_ptr<Round>& round);
  // The member is done with the round (it has the file, it went back to
  // TCP, or it is gone). The last to leave ends the transmission.
  void Leave(const std::shared_ptr<Round>& round);

  // Receivers that begin within this time of each other share a round.
  static constexpr auto kGatherTime = std::chrono::milliseconds(100);
  // A round waits at most this long for a member's receiver to listen.
  static constexpr auto kJoinWait = std::chrono::milliseconds(1500);

 private:
  void Events();

  MulticastGroup group_;
  const void* instance_ = nullptr;  // NormInstanceHandle
  const void* session_ = nullptr;   // NormSessionHandle
  std::thread events_;
  std::mutex mutex_;  // guards what follows
  std::map<std::string, std::shared_ptr<Round>> gathering_;  // rounds not started, by path
  uint32_t nextId_ = 1;
};

}  // namespace quorlux

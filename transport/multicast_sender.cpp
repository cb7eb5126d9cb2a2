#include "transport/multicast_sender.h"

#include "transport/norm_node_id.h"

#include "base/log_file.h"
#include "wire/file_stream.h"

#include <normApi.h>

#include <cstring>
#include <filesystem>

namespace quorlux {

namespace {

using SteadyClock = std::chrono::steady_clock;

// NORM's FEC blocks: 64 data segments of 1400 bytes (fits a 1500-byte
// Ethernet frame with NORM's headers) and up to 8 repair segments, which
// serve any 8 losses of a block with one repair each.
constexpr uint16_t kSegmentBytes = 1400;
constexpr uint16_t kBlockSegments = 64;
constexpr uint16_t kParitySegments = 8;
// The sender's buffer for repair state of the objects in flight.
constexpr uint32_t kSenderBufferBytes = 32u << 20;
// The UDP socket's kernel buffer (capped by net.core.wmem_max).
constexpr unsigned kSocketBufferBytes = 4u << 20;

NormInstanceHandle Instance(const void* p) { return static_cast<NormInstanceHandle>(p); }
NormSessionHandle Session(const void* p) { return static_cast<NormSessionHandle>(p); }

}  // namespace

struct MulticastSender::Round {
  std::string path;
  uint32_t size = 0;
  uint32_t id = 0;
  SteadyClock::time_point began = SteadyClock::now();
  // Guarded by MulticastSender::mutex_.
  int members = 0, ready = 0;
  bool started = false, failed = false;
  NormObjectHandle object = NORM_OBJECT_INVALID;
};

MulticastSender::MulticastSender(MulticastGroup group) : group_(std::move(group)) {}

MulticastSender::~MulticastSender() { Stop(); }

bool MulticastSender::Start(std::string& error) {
  NormInstanceHandle instance = NormCreateInstance(false);
  if (instance == NORM_INSTANCE_INVALID) {
    error = "NORM instance";
    return false;
  }
  NormSessionHandle session = NormCreateSession(instance, group_.address.c_str(), group_.port, RandomNormNodeId());
  if (session == NORM_SESSION_INVALID) {
    NormDestroyInstance(instance);
    error = "NORM session " + group_.address;
    return false;
  }
  NormSetTTL(session, 1);
  NormSetLoopback(session, false);
  NormSetRxPortReuse(session, true);
  if (!group_.interfaceName.empty()) NormSetMulticastInterface(session, group_.interfaceName.c_str());
  // A classroom's round trip is well below a millisecond; NORM's default
  // first guess (half a second) would make its first repairs wait for it.
  NormSetGrttEstimate(session, 0.001);
  // Every receiver NACKs at once instead of waiting a random time to hear
  // another's: on one LAN segment a class's NACKs cost less than the
  // delay of suppressing them.
  NormSetBackoffFactor(session, 0.0);
  NormSetCongestionControl(session, true);
  // NORM starts the sender at the lower bound whatever rate was set
  // before, and slow-starts from there; a higher start (900 Mbit/s at each
  // round) measured no faster, since a class's receivers, not the link,
  // bound the rate (docs/file-transfer.md).
  NormSetTxRateBounds(session, group_.minRate, group_.maxRate);
  // Room for the bursts NORM's rate timer sends between its wakeups.
  NormSetTxSocketBuffer(session, kSocketBufferBytes);
  // Objects stay repairable until their round ends, never longer.
  NormSetTxCacheBounds(session, NormSize(4) << 30, 1, 64);
  std::random_device seed;
  if (!NormStartSender(session, static_cast<NormSessionId>(seed()), kSenderBufferBytes, kSegmentBytes, kBlockSegments,
                       kParitySegments)) {
    NormDestroySession(session);
    NormDestroyInstance(instance);
    error = "NORM sender " + group_.address + ":" + std::to_string(group_.port);
    return false;
  }
  instance_ = instance;
  session_ = session;
  events_ = std::thread([this] { Events(); });
  return true;
}

void MulticastSender::Stop() {
  if (!instance_) return;
  NormStopInstance(Instance(instance_));  // ends the wait in Events()
  if (events_.joinable()) events_.join();
  NormStopSender(Session(session_));
  NormDestroySession(Session(session_));
  NormDestroyInstance(Instance(instance_));
  instance_ = session_ = nullptr;
}

void MulticastSender::Events() {
  // The sender acts on no event: rounds start and end from the streams.
  // Draining them keeps NORM's queue of events short.
  NormEvent e;
  while (NormGetNextEvent(Instance(instance_), &e, true)) {
  }
}

std::shared_ptr<MulticastSender::Round> MulticastSender::Join(const std::string& path, uint32_t size) {
  if (!session_) return nullptr;
  std::lock_guard lock(mutex_);
  auto& round = gathering_[path];
  if (!round || round->size != size) {
    round = std::make_shared<Round>();
    round->path = path;
    round->size = size;
    round->id = nextId_++;
    if (nextId_ == 0) nextId_ = 1;
  }
  ++round->members;
  return round;
}

uint32_t MulticastSender::TransferId(const Round& round) { return round.id; }

void MulticastSender::Ready(const std::shared_ptr<Round>& round) {
  std::lock_guard lock(mutex_);
  ++round->ready;
}

bool MulticastSender::StartIfDue(const std::shared_ptr<Round>& round) {
  std::lock_guard lock(mutex_);
  if (round->started) return !round->failed;
  auto age = SteadyClock::now() - round->began;
  if (age < kJoinWait && (round->ready < round->members || age < kGatherTime)) return true;
  round->started = true;
  if (auto it = gathering_.find(round->path); it != gathering_.end() && it->second == round) gathering_.erase(it);
  MulticastObjectInfo info{};
  std::memcpy(info.magic, kMulticastObjectMagic, 4);
  info.transferId = round->id;
  info.fileSize = round->size;
  // NORM opens the file again for repairs, by a name of its own: an
  // absolute one holds whatever NORM does with it.
  std::error_code ec;
  const std::string whole = std::filesystem::absolute(round->path, ec).string();
  round->object = NormFileEnqueue(Session(session_), whole.c_str(), reinterpret_cast<const char*>(&info), sizeof info);
  round->failed = round->object == NORM_OBJECT_INVALID;
  if (!round->failed) {
    NormObjectRetain(round->object);
    AppLog().Write("组播发送 " + std::to_string(round->size) + " 字节给 " + std::to_string(round->ready) + " 人", 4);
  }
  return !round->failed;
}

void MulticastSender::Leave(const std::shared_ptr<Round>& round) {
  std::lock_guard lock(mutex_);
  if (--round->members > 0) return;
  if (!round->started) {
    if (auto it = gathering_.find(round->path); it != gathering_.end() && it->second == round) gathering_.erase(it);
    return;
  }
  if (round->object != NORM_OBJECT_INVALID) {
    NormObjectCancel(round->object);
    NormObjectRelease(round->object);
    round->object = NORM_OBJECT_INVALID;
  }
}

}  // namespace quorlux

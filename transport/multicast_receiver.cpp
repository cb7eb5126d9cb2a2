/*
 * Receives files sent by NORM multicast into a cache folder, on behalf of streams that registered
 * a Watch for them. Listen starts one NORM instance with its event thread on first use, plus one
 * receiving session per group and port, and then adds a Watch naming the sender address, transfer
 * id and size. Events matches each new file object to an unseen watch and records its progress,
 * path or failure there. Unwatch drops a watch and cancels its object; Stop ends the event thread
 * before destroying the sessions and deleting the cache folder. mutex_ guards the instance,
 * sessions and watch list, and is always taken before a watch's own mutex.
 */
#include "transport/multicast_receiver.h"

#include "transport/norm_node_id.h"

#include "wire/file_stream.h"

#include <normApi.h>

#include <algorithm>
#include <filesystem>

namespace quorlux {

namespace {

// NORM's receive buffer per sender: the FEC blocks in repair at once.
constexpr uint32_t kReceiverBufferBytes = 32u << 20;
// Objects of one sender in reception at once (NORM's default is far more).
constexpr unsigned short kObjectsPerSender = 16;
// The UDP socket's kernel buffer (capped by net.core.rmem_max).
constexpr unsigned kSocketBufferBytes = 4u << 20;

NormInstanceHandle Instance(const void* p) { return static_cast<NormInstanceHandle>(p); }

std::string SenderIp(NormObjectHandle object) {
  char addr[16];
  unsigned int len = sizeof addr;
  if (!NormNodeGetAddress(NormObjectGetSender(object), addr, &len) || len != 4) return {};
  return std::to_string(static_cast<uint8_t>(addr[0])) + "." + std::to_string(static_cast<uint8_t>(addr[1])) + "." +
         std::to_string(static_cast<uint8_t>(addr[2])) + "." + std::to_string(static_cast<uint8_t>(addr[3]));
}

}  // namespace

MulticastReceiver::MulticastReceiver(std::string cacheFolder, std::string interfaceName)
    : cacheFolder_(std::move(cacheFolder)), interfaceName_(std::move(interfaceName)) {}

MulticastReceiver::~MulticastReceiver() { Stop(); }

void MulticastReceiver::Stop() {
  const void* instance;
  {
    std::lock_guard lock(mutex_);
    instance = instance_;
  }
  if (!instance) return;
  // Stopping the instance makes the blocking NormGetNextEvent in Events return false, so the join
  // below ends. mutex_ is not held here, because Events takes it for every event and the join
  // would otherwise wait on itself.
  NormStopInstance(Instance(instance));
  if (events_.joinable()) events_.join();
  std::lock_guard lock(mutex_);
  // Sessions are destroyed only once the event thread is gone, so Events can no longer be handling
  // one of their events.
  for (auto& [key, session] : groups_) {
    NormStopReceiver(static_cast<NormSessionHandle>(session));
    NormDestroySession(static_cast<NormSessionHandle>(session));
  }
  groups_.clear();
  NormDestroyInstance(Instance(instance_));
  instance_ = nullptr;
  // Files of objects that never completed, or that no stream took.
  std::error_code ec;
  std::filesystem::remove_all(cacheFolder_, ec);
}

// Starts the NORM instance on first use and does nothing after that; the caller holds mutex_. The
// cache directory is passed with a trailing slash, so "cache" becomes "cache/". On failure
// instance_ stays null, so a later call tries again.
bool MulticastReceiver::StartLocked(std::string& error) {
  if (instance_) return true;
  std::error_code ec;
  std::filesystem::create_directories(cacheFolder_, ec);
  NormInstanceHandle instance = NormCreateInstance(false);
  if (instance == NORM_INSTANCE_INVALID) {
    error = "NORM instance";
    return false;
  }
  std::string folder = cacheFolder_;
  if (folder.empty() || folder.back() != '/') folder += '/';
  if (!NormSetCacheDirectory(instance, folder.c_str())) {
    NormDestroyInstance(instance);
    error = "NORM cache " + folder;
    return false;
  }
  instance_ = instance;
  events_ = std::thread([this] { Events(); });
  return true;
}

// Null when the instance or the session cannot start. A later Listen for the same group and port
// only adds a watch, so several watches share one session.
std::shared_ptr<MulticastReceiver::Watch> MulticastReceiver::Listen(const std::string& group, uint16_t port,
                                                                    const std::string& senderIp, uint32_t transferId,
                                                                    uint32_t size) {
  std::lock_guard lock(mutex_);
  std::string error;
  if (!StartLocked(error)) return nullptr;
  auto key = std::make_pair(group, port);
  if (!groups_.count(key)) {
    NormSessionHandle session = NormCreateSession(Instance(instance_), group.c_str(), port, RandomNormNodeId());
    if (session == NORM_SESSION_INVALID) return nullptr;
    NormSetRxPortReuse(session, true);
    NormSetTTL(session, 1);
    NormSetLoopback(session, false);
    if (!interfaceName_.empty()) NormSetMulticastInterface(session, interfaceName_.c_str());
    NormSetDefaultSyncPolicy(session, NORM_SYNC_ALL);
    NormSetRxCacheLimit(session, kObjectsPerSender);
    // A gigabit of data arriving while this copy is not scheduled: the
    // kernel's default buffer (about 200 KiB) holds 2 ms of it.
    NormSetRxSocketBuffer(session, kSocketBufferBytes);
    // A session that fails to start is destroyed and not recorded, so the next Listen for this
    // pair retries it.
    if (!NormStartReceiver(session, kReceiverBufferBytes)) {
      NormDestroySession(session);
      return nullptr;
    }
    groups_[key] = session;
  }
  auto watch = std::make_shared<Watch>();
  watch->senderIp = senderIp;
  watch->transferId = transferId;
  watch->size = size;
  watches_.push_back(watch);
  return watch;
}

// The watch leaves the list first, so Events can no longer match or update it. An object still in
// reception is cancelled, and the reference taken at NORM_RX_OBJECT_INFO is released. With
// keepFile, a completed file stays for the caller.
void MulticastReceiver::Unwatch(const std::shared_ptr<Watch>& watch, bool keepFile) {
  std::lock_guard lock(mutex_);
  watches_.erase(std::remove(watches_.begin(), watches_.end(), watch), watches_.end());
  std::lock_guard w(watch->m);
  if (watch->object) {
    NormObjectCancel(static_cast<NormObjectHandle>(watch->object));
    NormObjectRelease(static_cast<NormObjectHandle>(watch->object));
    watch->object = nullptr;
  }
  if (!keepFile && !watch->filePath.empty()) {
    std::error_code ec;
    std::filesystem::remove(watch->filePath, ec);
  }
}

// Caller holds mutex_. True when an unseen watch expects `size` bytes from `ip`; a watch marked
// seen already has its object.
bool MulticastReceiver::AnyWatchFor(const std::string& ip, uint64_t size) const {
  for (const auto& w : watches_)
    if (w->senderIp == ip && w->size == size && !w->seen) return true;
  return false;
}

void MulticastReceiver::Events() {
  NormEvent e;
  // Blocks for each NORM event until Stop stops the instance. Events that carry no object are
  // skipped.
  while (NormGetNextEvent(Instance(instance_), &e, true)) {
    if (e.object == NORM_OBJECT_INVALID) continue;
    std::lock_guard lock(mutex_);
    // The watch holding this object, if any, found by taking each watch's mutex after mutex_.
    auto watching = [&]() -> std::shared_ptr<Watch> {
      for (auto& w : watches_) {
        std::lock_guard wl(w->m);
        if (w->object == e.object) return w;
      }
      return nullptr;
    };
    switch (e.type) {
      case NORM_RX_OBJECT_NEW:
        // Only a file of a size some stream waits for from that address
        // is received at all; the info then names the one it is.
        if (NormObjectGetType(e.object) != NORM_OBJECT_FILE ||
            !AnyWatchFor(SenderIp(e.object), static_cast<uint64_t>(NormObjectGetSize(e.object))))
          NormObjectCancel(e.object);
        break;
      case NORM_RX_OBJECT_INFO: {
        char buf[64];
        UINT16 len = NormObjectGetInfo(e.object, buf, sizeof buf);
        auto info = ParseMulticastObjectInfo(reinterpret_cast<const uint8_t*>(buf), std::min<std::size_t>(len, sizeof buf));
        std::string ip = SenderIp(e.object);
        std::shared_ptr<Watch> match;
        // Info that does not parse matches nothing, and the object is cancelled. When several
        // watches match, the last one in the list takes the object.
        for (auto& w : watches_)
          if (info && w->senderIp == ip && w->transferId == info->transferId && w->size == info->fileSize &&
              NormObjectGetSize(e.object) == NormSize(w->size) && !w->seen)
            match = w;
        if (!match) {
          NormObjectCancel(e.object);
          break;
        }
        std::lock_guard wl(match->m);
        // Retained so the handle stays valid while the watch holds it, until COMPLETED, ABORTED or
        // Unwatch releases it. Setting seen keeps a second object from claiming the same watch.
        NormObjectRetain(e.object);
        match->object = e.object;
        match->seen = true;
        break;
      }
      case NORM_RX_OBJECT_UPDATED:
        if (auto w = watching())
          w->received = w->size - static_cast<uint64_t>(std::max<NormSize>(0, NormObjectGetBytesPending(e.object)));
        break;
      case NORM_RX_OBJECT_COMPLETED:
        if (auto w = watching()) {
          char name[4096];
          std::lock_guard wl(w->m);
          // The completed file's path in the cache folder. A name that cannot be read marks the
          // watch failed instead.
          if (NormFileGetName(e.object, name, sizeof name)) {
            w->filePath = name;
            w->received = w->size;
            w->completed = true;
          } else {
            w->failed = true;
          }
          NormObjectRelease(e.object);
          w->object = nullptr;
        }
        break;
      case NORM_RX_OBJECT_ABORTED:
        if (auto w = watching()) {
          std::lock_guard wl(w->m);
          w->failed = true;
          NormObjectRelease(e.object);
          w->object = nullptr;
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace quorlux

#pragma once
// Listening for files that a sender carries to several receivers in one
// NORM transmission (transport/multicast_sender.h). A receiving stream
// (transport/file_stream.h) watches for the one object its sender named on
// the TCP stream; NORM writes the object into a file of its own in the
// cache folder, which the stream then takes over. Objects nobody watches
// for (another sender's, a stranger's, one of another size) are cancelled
// as soon as they show up, so nothing else is kept.
//
// Threads: every public function may be called from any thread (the
// receiving streams call them). NORM runs its own protocol thread inside
// the library; a thread of this class handles its events and updates the
// watches, which the streams read. Stop (or the destructor) joins it.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quorlux {

class MulticastReceiver {
 public:
  // What a receiving stream waits for, updated by the event thread.
  struct Watch {
    std::string senderIp;
    uint32_t transferId = 0;
    uint32_t size = 0;
    std::atomic<uint64_t> received{0};  // bytes of the object NORM holds so far
    std::atomic<bool> seen{false};      // the object has shown up
    std::atomic<bool> completed{false};
    std::atomic<bool> failed{false};    // aborted: the sender gave it up or we fell too far behind
    std::mutex m;                       // guards filePath and object
    std::string filePath;               // NORM's file of the object, once completed
    const void* object = nullptr;             // NormObjectHandle while in reception
  };

  // `cacheFolder`: where NORM writes objects as they arrive (created when
  // missing); `interfaceName` as in MulticastGroup.
  MulticastReceiver(std::string cacheFolder, std::string interfaceName);
  ~MulticastReceiver();  // Stop()
  MulticastReceiver(const MulticastReceiver&) = delete;
  MulticastReceiver& operator=(const MulticastReceiver&) = delete;

  void Stop();

  // Watches the group `group`:`port` (joined on first use) for the object
  // `transferId` of `size` bytes from `senderIp`. Null when the group
  // cannot be joined.
  std::shared_ptr<Watch> Listen(const std::string& group, uint16_t port, const std::string& senderIp,
                                uint32_t transferId, uint32_t size);
  // Ends a watch: an object still in reception is cancelled and NORM's
  // file of it deleted unless the stream took it (`keepFile`).
  void Unwatch(const std::shared_ptr<Watch>& watch, bool keepFile);

 private:
  struct Group;
  void Events();
  bool StartLocked(std::string& error);  // caller holds mutex_
  // The watch an object of `size` bytes from `ip` may belong to, while its
  // info is not known yet; caller holds mutex_.
  bool AnyWatchFor(const std::string& ip, uint64_t size) const;

  std::string cacheFolder_, interfaceName_;
  std::mutex mutex_;  // guards what follows
  const void* instance_ = nullptr;  // NormInstanceHandle
  std::map<std::pair<std::string, uint16_t>, const void*> groups_;  // NormSessionHandle by group
  std::vector<std::shared_ptr<Watch>> watches_;
  std::thread events_;
};

}  // namespace quorlux

#pragma once
// Waiting for a threaded picture decoder in tests: a gate that holds its
// worker, and pumping until a condition holds (never a fixed sleep).

#include "canvas/picture_decoder.h"

#include <poll.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quorlux::test {

// A loader around LoadImageFile that records the threads it ran on and
// holds every file until Open is called.
class GatedLoader {
 public:
  DecodedImage operator()(const std::string& path) {
    std::unique_lock lock(mutex_);
    threads_.push_back(std::this_thread::get_id());
    open_.wait(lock, [this] { return isOpen_; });
    lock.unlock();
    return LoadImageFile(path);
  }
  void Open() {
    {
      std::lock_guard lock(mutex_);
      isOpen_ = true;
    }
    open_.notify_all();
  }
  std::vector<std::thread::id> Threads() const {
    std::lock_guard lock(mutex_);
    return threads_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable open_;
  bool isOpen_ = false;
  std::vector<std::thread::id> threads_;
};

// Pumps `d` whenever its descriptor wakes until `done` holds; false when a
// generous deadline passes first.
inline bool PumpUntil(ThreadedPictureDecoder& d, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    pollfd p{d.WakeFd(), POLLIN, 0};
    poll(&p, 1, 200);
    d.Pump();
  }
  return true;
}

}  // namespace quorlux::test

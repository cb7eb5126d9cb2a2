#include "canvas/picture_decoder.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

namespace quorlux {

ThreadedPictureDecoder::ThreadedPictureDecoder(Loader load)
    : load_(load ? std::move(load) : Loader(LoadImageFile)),
      wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      worker_([this] { Run(); }) {}

ThreadedPictureDecoder::~ThreadedPictureDecoder() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  worker_.join();
  if (wakeFd_ >= 0) close(wakeFd_);
}

void ThreadedPictureDecoder::Decode(std::string path, Done done) {
  {
    std::lock_guard lock(mutex_);
    todo_.push_back({std::move(path), std::move(done), {}});
  }
  wake_.notify_one();
}

void ThreadedPictureDecoder::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !todo_.empty(); });
    if (stop_) return;
    Job job = std::move(todo_.front());
    todo_.pop_front();
    busy_ = true;
    lock.unlock();
    job.result = load_(job.path);
    lock.lock();
    busy_ = false;
    // One worker taking jobs oldest first finishes them in call order.
    finished_.push_back(std::move(job));
    const uint64_t one = 1;
    if (write(wakeFd_, &one, sizeof one) < 0) {
      // The counter is full only if nobody pumps for 2^64 - 1 decodes.
    }
  }
}

int ThreadedPictureDecoder::Pump() {
  uint64_t count = 0;
  if (read(wakeFd_, &count, sizeof count) < 0) {
    // Nothing signalled; results may still be there (signalled after a
    // previous Pump took them), which is harmless.
  }
  std::deque<Job> ready;
  {
    std::lock_guard lock(mutex_);
    ready.swap(finished_);
  }
  // Outside the lock: `done` may call Decode again.
  int ran = 0;
  for (Job& job : ready) {
    job.done(std::move(job.result));
    ++ran;
  }
  return ran;
}

std::size_t ThreadedPictureDecoder::Pending() const {
  std::lock_guard lock(mutex_);
  return todo_.size() + finished_.size() + (busy_ ? 1 : 0);
}

}  // namespace quorlux

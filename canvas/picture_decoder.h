#pragma once
// Decoding received picture files away from the app thread. A picture file
// may be up to 256 MiB; reading and decoding it on the app thread would
// freeze the windows and the network pump for as long as that takes.
//
// PictureDecoder::Decode is called on the app thread and its `done` runs on
// the app thread too, once per call, in the order of the calls. The inline
// decoder runs `done` before Decode returns (tests, fuzzing, tools that
// have no event loop). The threaded one decodes on a worker thread of its
// own and keeps the results until the app thread calls Pump, which it
// should do whenever WakeFd is readable.

#include "drawing/image_codec.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorlux {

class PictureDecoder {
 public:
  using Done = std::function<void(DecodedImage)>;
  virtual ~PictureDecoder() = default;
  // Reads and decodes the file at `path`; `done` gets the image or the error.
  virtual void Decode(std::string path, Done done) = 0;
};

class InlinePictureDecoder final : public PictureDecoder {
 public:
  void Decode(std::string path, Done done) override { done(LoadImageFile(path)); }
};

class ThreadedPictureDecoder final : public PictureDecoder {
 public:
  // What the worker runs per file (tests replace it); LoadImageFile when empty.
  using Loader = std::function<DecodedImage(const std::string& path)>;

  explicit ThreadedPictureDecoder(Loader load = {});
  // Waits for the file being decoded (if any); results not yet pumped and
  // files not yet started are dropped without their `done`.
  ~ThreadedPictureDecoder() override;
  ThreadedPictureDecoder(const ThreadedPictureDecoder&) = delete;
  ThreadedPictureDecoder& operator=(const ThreadedPictureDecoder&) = delete;

  void Decode(std::string path, Done done) override;
  // Readable while results wait for Pump.
  int WakeFd() const { return wakeFd_; }
  // App thread: runs the `done` of every finished decode, in call order.
  // Returns how many ran.
  int Pump();
  // Decodes called and not yet pumped.
  std::size_t Pending() const;

 private:
  struct Job {
    std::string path;
    Done done;
    DecodedImage result;
  };
  void Run();

  Loader load_;
  int wakeFd_ = -1;
  mutable std::mutex mutex_;  // guards the queues and stop_
  std::condition_variable wake_;
  std::deque<Job> todo_;      // not yet decoded, oldest first
  std::deque<Job> finished_;  // decoded, waiting for Pump, oldest first
  bool busy_ = false;         // the worker holds a job
  bool stop_ = false;
  std::thread worker_;        // last: starts after everything above exists
};

}  // namespace quorlux

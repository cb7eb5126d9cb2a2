/*
 * Keeps a copy of the whiteboard on disk, written by a background thread. The app thread calls
 * Tick, which compares the board's content fingerprint with the last one handed over and encodes
 * the document only when they differ. Tick leaves the bytes in a single pending slot under the
 * mutex. Run, on the thread the constructor starts, takes that slot and writes it outside the
 * lock. Flush and Discard wait on idle_ until the writer is done. The destructor sets stop_ and
 * joins, and Run returns only once pending_ is empty, so bytes handed over before destruction are
 * still written.
 */
#include "canvas/board_autosave.h"

#include "base/log_file.h"
#include "canvas/whiteboard.h"

#include <chrono>
#include <cstdio>

#include <unistd.h>

namespace quorlux {

BoardAutosave::BoardAutosave(Whiteboard& board, std::string path, int64_t checkMs)
    : board_(board), path_(std::move(path)), checkMs_(checkMs), savedFingerprint_(board.ContentFingerprint()) {
  // Started in the body, after every member that Run reads has been initialized.
  thread_ = std::thread([this] { Run(); });
}

BoardAutosave::~BoardAutosave() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void BoardAutosave::Tick(int64_t now) {
  // With lastCheck_ at -1 the first call always looks. For example, with checkMs 2000 and
  // lastCheck_ 1000, a call at 2500 returns at once and a call at 3000 looks.
  if (lastCheck_ >= 0 && now - lastCheck_ < checkMs_) return;
  lastCheck_ = now;
  const auto start = std::chrono::steady_clock::now();
  const uint64_t fp = board_.ContentFingerprint();
  // An unchanged board costs only the fingerprint, with no encoding and no locking.
  if (fp == savedFingerprint_) return;
  savedFingerprint_ = fp;
  std::vector<uint8_t> bytes = board_.EncodeDocument();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_ = std::move(bytes);  // an older board not yet written is overtaken
    const int64_t us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    // The stall covers fingerprinting, encoding and taking the lock, all of it time spent on the
    // app thread.
    stats_.longestStallUs = std::max(stats_.longestStallUs, us);
  }
  wake_.notify_all();
}

int64_t BoardAutosave::MsUntilNextTick(int64_t now) const {
  // Returns 0 before the first check, so the caller ticks at once.
  return lastCheck_ < 0 ? 0 : std::max<int64_t>(0, lastCheck_ + checkMs_ - now);
}

void BoardAutosave::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // The predicate covers spurious wakeups. A stop with bytes still pending falls through, so the
    // last board is written before Run returns.
    wake_.wait(lock, [this] { return stop_ || pending_; });
    if (!pending_) return;  // stopping, nothing left
    std::vector<uint8_t> bytes = std::move(*pending_);
    pending_.reset();
    // pending_ is already empty here, so writing_ is what tells Flush and Discard that a write is
    // still under way.
    writing_ = true;
    // The disk write runs unlocked, so Tick can hand over a newer board meanwhile.
    lock.unlock();
    std::string error;
    const bool ok = WriteFileAtomically(path_, bytes, &error);
    lock.lock();
    writing_ = false;
    if (ok)
      ++stats_.writes;
    else
      stats_.lastError = error;
    idle_.notify_all();
    if (!ok) AppLog().Write("autosave: " + error, 3);
  }
}

void BoardAutosave::Flush() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return !pending_ && !writing_; });
}

void BoardAutosave::Discard() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    pending_.reset();
    // Waits out a write in progress, so its rename cannot bring the file back after the unlink
    // below.
    idle_.wait(lock, [this] { return !writing_; });
  }
  ::unlink(path_.c_str());
  // The current board counts as saved, so the next Tick writes nothing until the board changes
  // again.
  savedFingerprint_ = board_.ContentFingerprint();
}

bool BoardAutosave::Restore(DocumentError* error) {
  // A missing file returns false and leaves `error` untouched.
  if (::access(path_.c_str(), F_OK) != 0) return false;
  DocumentReadResult read = ReadBoardDocumentFile(path_);
  if (error) *error = read.error;
  if (!read.document) {
    // Renamed aside, so the next start does not try the same damaged file again.
    std::rename(path_.c_str(), (path_ + ".bad").c_str());
    return false;
  }
  board_.LoadDocument(std::move(*read.document));
  board_.Paint();
  savedFingerprint_ = board_.ContentFingerprint();
  return true;
}

BoardAutosave::Stats BoardAutosave::stats() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stats_;
}

}  // namespace quorlux

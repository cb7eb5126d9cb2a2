#pragma once
// Autosave: the board is written to a file in the working directory soon
// after it changes (checkMs apart at most, so within 10 s), so that a copy
// that crashed or was killed finds it on its next start; a clean exit
// removes it.
//
// Threads: Tick, Restore and Discard run on the app thread, which owns the
// whiteboard: Tick only looks at the board's content fingerprint and, when
// it changed, encodes the document (the part that reads shapes). Writing
// the bytes (atomically, by rename) happens on the saver's own thread.

#include "canvas/board_document.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quorlux {

class Whiteboard;

inline constexpr char kAutosaveFileName[] = "autosave.qlx";

class BoardAutosave {
 public:
  struct Stats {
    uint64_t writes = 0;         // files written
    int64_t longestStallUs = 0;  // longest Tick on the app thread
    std::string lastError;       // of the last failed write
  };

  BoardAutosave(Whiteboard& board, std::string path, int64_t checkMs = 2000);
  ~BoardAutosave();
  BoardAutosave(const BoardAutosave&) = delete;
  BoardAutosave& operator=(const BoardAutosave&) = delete;

  // Hands a changed board to the writer when a check is due. `nowMs`:
  // monotonic milliseconds.
  void Tick(int64_t nowMs);
  int64_t MsUntilNextTick(int64_t nowMs) const;
  // Looks at once, whenever the last look was.
  void TickNow(int64_t nowMs) {
    lastCheck_ = -1;
    Tick(nowMs);
  }
  // Waits until every handed board is on disk (tests, benchmarks).
  void Flush();
  // A clean exit: nothing is left to restore.
  void Discard();
  // At start: the board left by a copy that did not exit cleanly. When it
  // reads, the board becomes it and true is returned; a damaged file is
  // set aside (renamed .bad) with `error` set.
  bool Restore(DocumentError* error = nullptr);

  Stats stats() const;
  const std::string& path() const { return path_; }

 private:
  void Run();

  Whiteboard& board_;
  std::string path_;
  int64_t checkMs_;
  int64_t lastCheck_ = -1;
  uint64_t savedFingerprint_;

  mutable std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::optional<std::vector<uint8_t>> pending_;
  bool writing_ = false, stop_ = false;
  Stats stats_;
  std::thread thread_;
};

}  // namespace quorlux

#pragma once
// The canvas's part of the record registry: the drawing records (151-153,
// 165-169, 173, 250) and the page record (199) replayed on the whiteboard, and the board-sync records
// (190-192) handled by BoardSync. App thread only.

#include "canvas/board_sync.h"
#include "canvas/whiteboard.h"
#include "session/record_registry.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace quorlux {

// Testing aids around the drawing records (the headless peer's); empty ones
// do nothing.
struct DrawingRecordHooks {
  // True while received drawing records are to be dropped, as if lost.
  std::function<bool()> dropping;
  // A drawing record was applied to the whiteboard.
  std::function<void(const uint8_t* data, std::size_t len)> applied;
};

// `nowMs`: a monotonic millisecond clock for the board sync.
void RegisterBoardRecords(RecordRegistry& records, Whiteboard& board, BoardSync& sync,
                          std::function<int64_t()> nowMs, DrawingRecordHooks hooks = {});

}  // namespace quorlux

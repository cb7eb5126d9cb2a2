/*
 * Connects the canvas to the record registry. The drawing and page codes share one handler that
 * passes each record to the whiteboard, with optional hooks to drop records or watch applied ones.
 * The three board-sync codes share another handler that passes each record to BoardSync with the
 * current time.
 */
#include "canvas/board_records.h"

#include "wire/msg_codes.h"

#include <utility>

namespace quorlux {

void RegisterBoardRecords(RecordRegistry& records, Whiteboard& board, BoardSync& sync,
                          std::function<int64_t()> nowMs, DrawingRecordHooks hooks) {
  // board and sync are captured by reference, so they must outlive the registry's use of these
  // handlers.
  auto drawing = [&board, hooks = std::move(hooks)](const uint8_t* d, std::size_t n, const RecordSource&) {
    // A dropped record is neither applied nor reported to `applied`.
    if (hooks.dropping && hooks.dropping()) return;
    board.HandleRecord(d, n);
    if (hooks.applied) hooks.applied(d, n);
  };
  for (uint16_t code : {MSG_DRAW_BEGIN, MSG_DRAW_MOVE, MSG_DRAW_END, MSG_DRAW_RBUTTON, MSG_DRAW_UNDO,
                        MSG_DRAW_REDO, MSG_DRAW_CLEAR, MSG_DRAW_STAMP, MSG_DRAW_PICTURE_MOVE, MSG_DRAW_TEXT,
                        MSG_BOARD_PAGE})
    records.Register(RecordOwner::Canvas, code, drawing);
  auto boardSync = [&sync, nowMs = std::move(nowMs)](const uint8_t* d, std::size_t n, const RecordSource&) {
    // The clock is read for each record, not once at registration.
    sync.HandleRecord(d, n, nowMs());
  };
  for (uint16_t code : {MSG_BOARD_DIGEST, MSG_BOARD_REQUEST, MSG_BOARD_SLOTS}) records.Register(RecordOwner::Canvas, code, boardSync);
}

}  // namespace quorlux

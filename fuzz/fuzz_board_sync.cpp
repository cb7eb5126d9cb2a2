// Board-sync streams as a fellow member sends them: the slot decoder on its
// own, then the same bytes cut into 192 pieces and reassembled, decoded and
// applied by a BoardSync that is entering a group (so every fellow was
// asked and the leader's keeper part is taken).
//
// Input: byte 0 picks the sender (bit 0: the leader or another member),
// the keeper flag (bit 1), a piece size (bits 2-7); bytes 1-2 the slot
// count; the rest the slots. A stream that does not start with the magic
// gets the magic, the version and that count put in front.

#include "canvas/board_sync.h"
#include "canvas/shape_codec.h"
#include "canvas/text_box.h"
#include "canvas/whiteboard.h"
#include "wire/msg_bodies.h"
#include "wire/record.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace quorlux;

namespace {

constexpr uint32_t kLocal = 100, kLeader = 101, kOther = 102;

struct Host : CanvasHost {
  void ScreenChanged() override {}
  void ScrollBarsChanged(const ScrollBarState&, const ScrollBarState&) override {}
  void CursorChanged(CanvasCursor) override {}
};

struct Link : DrawingLink {
  uint32_t LocalUserId() const override { return kLocal; }
  bool MaySendDrawing() const override { return true; }
  std::vector<GroupMember> FellowMembers() const override {
    return {{kLeader, "10.0.0.1", 1}, {kOther, "10.0.0.2", 1}};
  }
  std::optional<std::size_t> SlotOf(uint32_t sender) const override {
    if (sender == kLeader) return 1;
    if (sender == kOther) return 2;
    return std::nullopt;
  }
  void Send(const GroupMember&, std::span<const uint8_t>) override {}
  std::string GroupName() const override { return "g"; }
  uint32_t LeaderId() const override { return kLeader; }
};

// Small bounds so that a run explores them instead of allocating.
BoardSync::Limits FuzzLimits() {
  BoardSync::Limits l;
  l.decodedBytes = 32u << 20;
  l.streamBytes = 4u << 20;
  l.incomingBytes = 8u << 20;
  l.departedSlots = 4;
  l.departedBytes = 16u << 20;
  return l;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 3 || size > (1u << 20)) return 0;
  const uint8_t control = data[0];
  std::vector<uint8_t> stream;
  const uint32_t magic = 0x53425851;
  if (size >= 11 && std::memcmp(data + 3, &magic, 4) == 0) {
    stream.assign(data + 3, data + size);
  } else {
    stream.resize(8);
    const uint16_t version = 1;
    std::memcpy(stream.data(), &magic, 4);
    std::memcpy(stream.data() + 4, &version, 2);
    std::memcpy(stream.data() + 6, data + 1, 2);
    stream.insert(stream.end(), data + 3, data + size);
  }
  const BoardSync::Limits limits = FuzzLimits();

  // The decoder alone, slot by slot.
  {
    SlotDecodeLimits decode;
    decode.shapesPerSlot = static_cast<uint32_t>(Whiteboard::kMaxHistoryShapes);
    decode.slotBytes = Whiteboard::kMaxHistoryBytes;
    decode.totalBytes = limits.decodedBytes;
    SlotDecoder d(std::span<const uint8_t>(stream).subspan(8), decode);
    for (int i = 0; i < 8 && d.Next(); ++i) {
    }
  }

  // Through the pieces, as received.
  Host host;
  Link link;
  MemoryTextBox textBox;
  Whiteboard board(host, link, textBox, nullptr);
  for (int i = 0; i < 4; ++i) board.AddDrawerSlot();
  board.OnSize(64, 48);
  BoardSync sync(board, link, BoardSync::Timing{}, limits);
  sync.Tick(0);  // enters "g": asks both fellows
  const uint32_t sender = (control & 1) ? kOther : kLeader;
  const std::size_t piece = 1 + (static_cast<std::size_t>(control >> 2) * 997) % kBoardPieceMaxBytes;
  std::vector<uint8_t> record;
  for (std::size_t off = 0; off < stream.size(); off += piece) {
    auto r = MakeRecord<BoardChunkRecord>(MSG_BOARD_SLOTS, sender);
    r.senderId = sender;
    r.transfer = 1;
    r.flags = (control & 2) ? kBoardFromKeeper : 0;
    r.totalBytes = static_cast<uint32_t>(stream.size());
    r.offset = static_cast<uint32_t>(off);
    r.length = static_cast<uint32_t>(std::min(piece, stream.size() - off));
    record.assign(reinterpret_cast<const uint8_t*>(&r), reinterpret_cast<const uint8_t*>(&r) + sizeof r);
    record.insert(record.end(), stream.begin() + static_cast<std::ptrdiff_t>(off),
                  stream.begin() + static_cast<std::ptrdiff_t>(off + r.length));
    sync.HandleRecord(record.data(), record.size(), 1);
  }
  sync.Tick(10);
  (void)sync.DocumentDigest();
  return 0;
}

// The worst single board-sync record a fellow member or a stranger can send:
// a forged digest against a full slot, a request repeated, and a stream of
// the largest size (one image referenced by every shape, or one huge
// image), answered by a copy that asked for it. Prints CPU milliseconds per
// record and the peak RSS. Every case should cost well under a millisecond
// except the stream, which costs what its bytes decode to.

#include "canvas/board_sync.h"
#include "canvas/shape_codec.h"
#include "canvas/text_box.h"
#include "drawing/shape_images.h"
#include "wire/msg_bodies.h"
#include "wire/record.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

using namespace quorlux;

namespace {

// The peer, id 7, is the only member Link lists and the only id SlotOf maps, to slot 1; every
// other id gets no slot.
constexpr uint32_t kLocal = 1, kPeer = 7;

// Drops every canvas callback, so the Whiteboard runs with no screen behind it.
struct NoHost : CanvasHost {
  void ScreenChanged() override {}
  void ScrollBarsChanged(const ScrollBarState&, const ScrollBarState&) override {}
  void CursorChanged(CanvasCursor) override {}
};

struct Link : DrawingLink {
  uint32_t LocalUserId() const override { return kLocal; }
  bool MaySendDrawing() const override { return true; }
  std::vector<GroupMember> FellowMembers() const override { return {{kPeer, "10.0.0.7", 1}}; }
  std::optional<std::size_t> SlotOf(uint32_t id) const override {
    return id == kPeer ? std::optional<std::size_t>(1) : std::nullopt;
  }
  // Counts the bytes of each record rather than sending it; main reads differences of this total
  // to see what a run of requests sent.
  void Send(const GroupMember&, std::span<const uint8_t> r) override { sent += r.size(); }
  std::string GroupName() const override { return "g"; }
  uint32_t LeaderId() const override { return kLocal; }
  std::size_t sent = 0;
};

// Uses process CPU time, so the time spent waiting is left out: tv_sec 2 and tv_nsec 500000 give
// 2000.5 ms.
double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Divides ru_maxrss by 1024, which gives MiB where the field counts KiB, as on Linux; the figure
// is a high-water mark, so it never falls between cases.
long PeakRssMiB() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss / 1024;
}

// Copies the raw object bytes of a record struct, padding included, as the buffer HandleRecord is
// given.
template <class R>
std::vector<uint8_t> Bytes(const R& r) {
  return {reinterpret_cast<const uint8_t*>(&r), reinterpret_cast<const uint8_t*>(&r) + sizeof r};
}

// Divides the CPU time of the whole run by records; 10,000 records taking 50 ms report 0.005 ms
// each.
void Report(const char* what, int records, const std::function<void()>& run) {
  const double start = CpuMs();
  run();
  const double ms = (CpuMs() - start) / records;
  std::printf("%-58s %10.4f ms per record, peak RSS %ld MiB\n", what, ms, PeakRssMiB());
}

}  // namespace

int main() {
  NoHost host;
  Link link;
  MemoryTextBox box;
  Whiteboard board(host, link, box, nullptr);
  board.AddDrawerSlot();
  board.OnSize(640, 480);
  BoardSync sync(board, link);
  sync.Tick(0);  // the local user made the group: settled
  // The peer's slot and the own one full: 95 distinct stamps of 1 MiB each.
  for (std::size_t slot : {std::size_t{0}, *board.SlotForAuthor(kPeer)}) {
    ShapeList shapes;
    for (int i = 0; i < 95; ++i) {
      // Colour i + 1 makes each of the 95 images differ from the others.
      auto image = std::make_shared<RasterSurface>(512, 512, static_cast<Colour>(i + 1));
      shapes.push_back(std::make_unique<StampShape>(0, i, i, std::move(image)));
      shapes.back()->order = MakeOrderKey(static_cast<uint32_t>(i + 1), slot ? kPeer : kLocal);
    }
    board.ReplaceSlot(slot, std::move(shapes), 0);
  }
  (void)sync.DocumentDigest();  // the digests as the periodic digest makes them

  // A digest of 1 from the peer, set against the full slot's digest made just above.
  auto digest = MakeRecord<BoardDigestRecord>(MSG_BOARD_DIGEST, kPeer);
  digest.senderId = kPeer;
  digest.digest = 1;
  std::vector<uint8_t> d = Bytes(digest);
  Report("190 with a wrong digest against a 95 MiB slot", 10000, [&] {
    for (int i = 0; i < 10000; ++i) sync.HandleRecord(d.data(), d.size(), 1);
  });
  auto request = MakeRecord<BoardRequestRecord>(MSG_BOARD_REQUEST, kPeer);
  request.senderId = kPeer;
  request.author = kLocal;
  std::vector<uint8_t> q = Bytes(request);
  // Taking the count before the run means the printed total holds only the replies to these 2,000
  // requests.
  const std::size_t before = link.sent;
  Report("191 for the own 95 MiB slot, 2,000 times", 2000, [&] {
    for (int i = 0; i < 2000; ++i) sync.HandleRecord(q.data(), q.size(), 1);
    // Ticks at times 100, 101 and onward until nothing is queued, stopping after 2,000 ticks at
    // most.
    for (int t = 0; t < 2000 && sync.QueuedBytes(); ++t) sync.Tick(100 + t);
  });
  std::printf("  bytes sent for 2,000 requests of %zu bytes: %zu\n", q.size(), link.sent - before);
  // Keeps senderId as kPeer but puts in the header that MakeRecord builds for id 99.
  auto forged = request;
  forged.h = MakeRecord<BoardRequestRecord>(MSG_BOARD_REQUEST, 99).h;
  std::vector<uint8_t> f = Bytes(forged);
  Report("191 naming another user", 10000, [&] {
    for (int i = 0; i < 10000; ++i) sync.HandleRecord(f.data(), f.size(), 1);
  });

  // Streams: the peer answers a request with the worst it can send.
  auto stream = [&](const char* what, const std::vector<uint8_t>& slots) {
    // The first eight bytes are the stream header as this bench writes it, and the slot bytes
    // follow them.
    std::vector<uint8_t> s = {0x51, 0x58, 0x42, 0x53, 1, 0, 1, 0};
    s.insert(s.end(), slots.begin(), slots.end());
    std::vector<std::vector<uint8_t>> pieces;
    // Cuts the stream into kChunkBytes pieces, and the last one takes the rest. With 2.5 chunks of
    // bytes this makes three pieces, the third half a chunk long.
    for (std::size_t off = 0; off < s.size(); off += BoardSync::kChunkBytes) {
      auto r = MakeRecord<BoardChunkRecord>(MSG_BOARD_SLOTS, kPeer);
      r.senderId = kPeer;
      r.transfer = 1;
      r.totalBytes = static_cast<uint32_t>(s.size());
      r.offset = static_cast<uint32_t>(off);
      r.length = static_cast<uint32_t>(std::min(BoardSync::kChunkBytes, s.size() - off));
      std::vector<uint8_t> rec = Bytes(r);
      rec.insert(rec.end(), s.begin() + static_cast<std::ptrdiff_t>(off), s.begin() + static_cast<std::ptrdiff_t>(off + r.length));
      pieces.push_back(std::move(rec));
    }
    // The peer sends digest 2 so that the local copy asks it for the slot. The Tick just before it
    // moves the clock to 100000 first.
    auto ask = MakeRecord<BoardDigestRecord>(MSG_BOARD_DIGEST, kPeer);
    ask.senderId = kPeer;
    ask.digest = 2;
    std::vector<uint8_t> a = Bytes(ask);
    sync.Tick(100000);
    sync.HandleRecord(a.data(), a.size(), 100000);  // the local copy asks
    Report(what, 1, [&] {
      for (auto& p : pieces) sync.HandleRecord(p.data(), p.size(), 100000);
    });
    std::printf("  %zu pieces, %zu stream bytes, slot now %zu shapes\n", pieces.size(), s.size(),
                board.Store().ShapesOf(*board.SlotForAuthor(kPeer)).size());
  };
  // Writes the low byte first, so 0x01020304 goes out as 04 03 02 01.
  auto put32 = [](std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  {
    std::vector<uint8_t> slot;
    put32(slot, kPeer), put32(slot, 8192), put32(slot, 0);
    for (uint32_t i = 0; i < 8192; ++i) {
      // Each shape is written as byte 13, then an id, x and y. The first shape carries byte 1, a
      // width, a height and the pixels inline. Every later one carries byte 2 and a 0.
      slot.push_back(13), put32(slot, 1000 + i), put32(slot, i % 600), put32(slot, i % 400);
      if (i == 0) {
        slot.push_back(1), put32(slot, 1024), put32(slot, 1024);
        // 1024 × 1024 × 4 bytes makes a 4 MiB pixel block, written only once.
        slot.insert(slot.end(), std::size_t(1024) * 1024 * 4, 0x11);
      } else {
        slot.push_back(2), put32(slot, 0);
      }
    }
    stream("192: 8,192 stamps of one 1024 x 1024 image (refused)", slot);
    slot.clear();
    put32(slot, kPeer), put32(slot, 24), put32(slot, 0);
    for (uint32_t i = 0; i < 24; ++i) {
      slot.push_back(13), put32(slot, 2000 + i), put32(slot, i), put32(slot, i);
      if (i == 0) {
        slot.push_back(1), put32(slot, 1024), put32(slot, 1024);
        slot.insert(slot.end(), std::size_t(1024) * 1024 * 4, 0x22);
      } else {
        slot.push_back(2), put32(slot, 0);
      }
    }
    stream("192: 24 stamps of one 1024 x 1024 image (taken)", slot);
    slot.clear();
    put32(slot, kPeer), put32(slot, 1), put32(slot, 0);
    // A single shape of kind 14 is given 4096 × 4095 × 4 = 67,092,480 bytes of pixels, just under
    // 64 MiB.
    slot.push_back(14), put32(slot, 3000), put32(slot, 0), put32(slot, 0), put32(slot, 1), slot.push_back(0);
    slot.push_back(1), put32(slot, 4096), put32(slot, 4095);
    slot.insert(slot.end(), std::size_t(4096) * 4095 * 4, 0x33);
    stream("192: one picture of 64 MiB (taken)", slot);
  }
  return 0;
}

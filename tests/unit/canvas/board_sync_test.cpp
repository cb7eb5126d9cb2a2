// The board sync in memory: late joiners, missed records and restarted
// members all end with the picture the others have.

#include "canvas_fixture.h"

#include "canvas/board_sync.h"
#include "canvas/shape_codec.h"
#include "drawing/shape_figures.h"
#include "drawing/shape_images.h"
#include "wire/record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

using namespace quorlux;
using namespace quorlux::test;

namespace {

// Declared ahead because Peer keeps a reference to Lan and reads its peers.
class Lan;

// One copy: a canvas and its board sync behind a link that knows the
// group from the shared Lan.
class Peer : public DrawingLink {
 public:
  // Defined after Lan, since it reads the Lan's timing and limits.
  Peer(Lan& lan, uint32_t id);

  uint32_t LocalUserId() const override { return id_; }
  // Drawing goes out only while the copy is in a group.
  bool MaySendDrawing() const override { return !group.empty(); }
  std::vector<GroupMember> FellowMembers() const override;
  std::optional<std::size_t> SlotOf(uint32_t sender) const override;
  void Send(const GroupMember& to, std::span<const uint8_t> record) override;
  std::string GroupName() const override { return group; }
  uint32_t LeaderId() const override;

  // Tests move a copy into or out of a group just by setting this string; an empty string means
  // the lobby.
  std::string group;

 private:
  // The Peer must not outlive this Lan.
  Lan& lan_;
  uint32_t id_;

 public:
  // These four come after lan_ and id_ and in this order, so each is built after what it takes:
  // the canvas from host, link and text box, the sync from the canvas.
  NullHost host;
  MemoryTextBox textBox;
  Whiteboard canvas;
  BoardSync sync;
};

class Lan {
 public:
  // `n` copies with ids 100.., all in the lobby, slots for everyone.
  explicit Lan(int n, BoardSync::Timing t = BoardSync::Timing{}, BoardSync::Limits l = BoardSync::Limits{})
      : timing(t), limits(l) {
    // Copies get ids 100, 101, ..., and their place in peers is the index operator[] takes.
    for (int i = 0; i < n; ++i) Add(100 + static_cast<uint32_t>(i));
  }
  // Adds a copy and gives every copy, old and new, at least one slot more than there are copies,
  // so every 1-based slot that SlotOf can hand out exists everywhere.
  Peer& Add(uint32_t id) {
    peers.push_back(std::make_unique<Peer>(*this, id));
    for (auto& p : peers) {
      while (p->canvas.SlotCount() < peers.size() + 1) p->canvas.AddDrawerSlot();
    }
    // Only the new canvas is sized; earlier ones were sized when they were added.
    peers.back()->canvas.OnSize(300, 220);
    return *peers.back();
  }
  // Lets `ms` pass in steps, delivering records and ticking every copy.
  void Run(int64_t ms = 100) {
    // Time moves in 10 ms steps with the end included: from now = 0, Run(100) ticks at 0, 10, ...,
    // 100, eleven steps, and leaves now at 110.
    for (int64_t end = now + ms; now <= end; now += 10) {
      // Every copy ticks before any record of this step is delivered.
      for (auto& p : peers) p->sync.Tick(now);
      // Records sent while handling go to the back and are still delivered in this step, so a
      // request and its answer can both finish within one step.
      while (!queue.empty()) {
        auto [to, bytes] = std::move(queue.front());
        queue.pop_front();
        // A test's drop hook sees every record first; returning true discards it.
        if (drop && drop(to, bytes)) continue;
        Peer& p = *peers[to];
        // The sync gets the first look; a record it does not take goes to the canvas as drawing.
        if (!p.sync.HandleRecord(bytes.data(), bytes.size(), now)) p.canvas.HandleRecord(bytes.data(), bytes.size());
      }
    }
  }
  Peer& operator[](int i) { return *peers[i]; }

  std::vector<std::unique_ptr<Peer>> peers;
  // Each entry is the index of the receiving copy and the record bytes.
  std::deque<std::pair<int, std::vector<uint8_t>>> queue;
  std::function<bool(int to, const std::vector<uint8_t>&)> drop;
  // Stays 0 until a test picks a leader.
  uint32_t leader = 0;
  int64_t now = 0;
  BoardSync::Timing timing;
  BoardSync::Limits limits;
};

Peer::Peer(Lan& lan, uint32_t id)
    : lan_(lan), id_(id), canvas(host, *this, textBox, TestStamp), sync(canvas, *this, lan.timing, lan.limits) {}

// Lists the other copies in the same group; a copy in the lobby has no fellows, and every fellow
// gets the same address and port.
std::vector<GroupMember> Peer::FellowMembers() const {
  std::vector<GroupMember> out;
  if (group.empty()) return out;
  for (auto& p : lan_.peers)
    if (p->id_ != id_ && p->group == group) out.push_back({p->id_, "10.231.0.2", 55666});
  return out;
}

// Gives the 1-based position of sender among the group's copies, counting this copy too, so a
// sender has the same slot on every copy: with ids 100, 101 and 102 in one group, 102 is slot 3
// everywhere. The copy itself and non-members get none, leaving slot 0 for its own drawing.
std::optional<std::size_t> Peer::SlotOf(uint32_t sender) const {
  if (group.empty() || sender == id_) return std::nullopt;
  std::size_t n = 0;
  for (auto& p : lan_.peers) {
    if (p->group != group) continue;
    ++n;
    if (p->id_ == sender) return n;
  }
  return std::nullopt;
}

// Delivers by user id, not index: the record is copied, given a trailing zero byte and queued for
// the copy with that id.
void Peer::Send(const GroupMember& to, std::span<const uint8_t> record) {
  for (std::size_t i = 0; i < lan_.peers.size(); ++i)
    if (lan_.peers[i]->id_ == to.id) {
      std::vector<uint8_t> bytes(record.begin(), record.end());
      // Inject adds the same zero byte, so records built by tests look like sent ones.
      bytes.push_back(0);
      lan_.queue.emplace_back(static_cast<int>(i), std::move(bytes));
    }
}

uint32_t Peer::LeaderId() const { return lan_.leader; }

// A bit of everything: strokes, shapes, a fill, a stamp, a text, an undo.
void Scribble(Peer& p, int dx) {
  Whiteboard& c = p.canvas;
  c.SetTool(kToolPen);
  // Five pen styles, each a six-point stroke in its own band, moved down by style * 8.
  for (int32_t style : {0, 1, 2, 3, 14}) {
    c.SetPenStyle(style);
    c.SetLineWidth(3);
    Drag(c, {{dx + 5, 10 + style * 8}, {dx + 30, 14 + style * 8}, {dx + 50, 8 + style * 8}, {dx + 60, 20 + style * 8},
             {dx + 70, 12 + style * 8}, {dx + 80, 10 + style * 8}});
  }
  c.SetTool(kToolShape);
  c.SetShapeKind(0);
  Drag(c, {{dx + 10, 150}, {dx + 60, 200}});
  c.SetTool(kToolFill);
  c.SetFillColour(0x0000C000 + static_cast<Colour>(dx));
  // The fill point (dx + 30, 170) lies inside the rectangle dragged from (dx + 10, 150) to (dx +
  // 60, 200).
  Drag(c, {{dx + 30, 170}});
  c.SetTool(kToolStamp);
  c.SetStampNumber(2);
  Drag(c, {{dx + 20, 120}});
  c.SetTool(kToolText);
  Drag(c, {{dx + 10, 100}});
  // The text box opened by the click above is given its text.
  p.textBox.SetText("hi");
  c.SetTool(kToolPen);
  c.SetPenStyle(1);
  Drag(c, {{dx, 0}, {dx + 90, 90}});
  // The last line is undone, leaving each drawer with one redo step that later tests replay.
  c.Undo();
}

// Compares each copy in who with the first, both as rendered pixels and as the sync's document
// digest.
void ExpectSamePicture(Lan& lan, std::vector<int> who) {
  RasterSurface reference = lan[who[0]].canvas.RenderFull();
  for (std::size_t i = 1; i < who.size(); ++i) {
    EXPECT_EQ(PixelDiff(reference, lan[who[i]].canvas.RenderFull()), 0) << "copy " << who[i];
    EXPECT_EQ(lan[who[0]].sync.DocumentDigest(), lan[who[i]].sync.DocumentDigest()) << "copy " << who[i];
  }
}

// Three members in group "g" led by the first, who have each drawn.
void ThreeDrew(Lan& lan) {
  // The first copy leads; the Run below lets the group form before anyone draws.
  lan.leader = lan[0].LocalUserId();
  for (int i = 0; i < 3; ++i) lan[i].group = "g";
  lan.Run();
  for (int i = 0; i < 3; ++i) {
    // Offsets 0, 95 and 190 keep the three scribbles apart on the 300 px wide canvas.
    Scribble(lan[i], i * 95);
    lan.Run();
  }
}

}  // namespace

TEST(SlotCodec, EverySlotSurvivesTheRoundTrip) {
  Lan lan(3);
  ThreeDrew(lan);
  lan[0].canvas.AddPicture(0, std::make_unique<RasterSurface>(30, 20, 0x00123456), 7, false, {40, 40});
  // Every non-empty slot of copy 0, its own slot with the picture included, goes through one
  // encode and decode with undo depth 1.
  for (std::size_t slot = 0; slot < lan[0].canvas.SlotCount(); ++slot) {
    const ShapeList& shapes = lan[0].canvas.Store().ShapesOf(slot);
    uint32_t author = lan[0].canvas.AuthorOf(slot);
    if (shapes.empty()) continue;
    SlotEncoder e;
    e.Encode(author, shapes, 1);
    SlotDecoder d(e.Bytes());
    auto back = d.Next();
    ASSERT_TRUE(back);
    EXPECT_TRUE(d.AtEnd());
    EXPECT_EQ(back->shapes.size(), shapes.size());
    EXPECT_EQ(SlotDigest(author, back->shapes, back->undoDepth), SlotDigest(author, shapes, 1));
    // Any cut of the bytes is refused, never read past.
    for (std::size_t cut = 0; cut < e.Bytes().size(); cut += 1 + e.Bytes().size() / 200) {
      SlotDecoder part(std::span<const uint8_t>(e.Bytes()).first(cut));
      EXPECT_FALSE(part.Next()) << cut;
    }
  }
}

TEST(BoardSync, ALateJoinerGetsEveryMembersSlotWithItsHistory) {
  Lan lan(3);
  ThreeDrew(lan);
  // Copy 1 clears and then undoes the clear, so its slot carries history that a joiner must also
  // get.
  lan[1].canvas.Clear();
  lan[1].canvas.Undo();
  // A picture reaches the others only through the owner's slot (its file
  // transfer is not part of this test).
  lan[0].canvas.AddPicture(0, std::make_unique<RasterSurface>(40, 30, 0x00A05030), 1, false, {150, 60});
  lan.Run(1000);
  ExpectSamePicture(lan, {0, 1, 2});
  // Copy 3 is added only after the others agree, so everything it ends up with comes through the
  // sync.
  Peer& late = lan.Add(200);
  late.group = "g";
  lan.Run(500);
  ExpectSamePicture(lan, {0, 1, 2, 3});
  // Redo travels with the slot: the owner's redo shows everywhere alike.
  lan[0].canvas.Redo();
  lan.Run(500);
  ExpectSamePicture(lan, {0, 1, 2, 3});
}

TEST(BoardSync, ALateJoinerWhoseFirstRequestsWereRefusedHasTheBoardBeforeAnyRetry) {
  // On a LAN the entering user often asks before the members see him
  // enter: they refuse his request, then greet him with their digest. He
  // must not wait for the retry (2 s) to ask again.
  struct Case {
    const char* what;
    std::vector<int> refusing;  // members whose first request from him is lost
  } cases[] = {
      {"every member refuses", {0, 1, 2}},
      {"only the keeper refuses", {0}},
      {"only another member refuses", {2}},
  };
  for (const Case& c : cases) {
    Lan lan(3);
    ThreeDrew(lan);
    lan.Run(1000);
    Peer& late = lan.Add(200);
    const uint32_t lateId = late.LocalUserId();
    std::set<int> refused;
    // Drops only the joiner's board requests to members on the case's list, and to each just once:
    // insert reports true only the first time.
    lan.drop = [&](int to, const std::vector<uint8_t>& r) {
      const MsgHeader h = ReadHeader(r.data());
      if (h.type != MSG_BOARD_REQUEST || HeaderSender(h) != lateId) return false;
      if (std::find(c.refusing.begin(), c.refusing.end(), to) == c.refusing.end()) return false;
      return refused.insert(to).second;
    };
    late.group = "g";
    // 400 ms is shorter than the retry interval, so a settled board here came from asking again on
    // the greeting digests.
    lan.Run(400);
    EXPECT_EQ(refused.size(), c.refusing.size()) << c.what;
    EXPECT_TRUE(late.sync.Settled()) << c.what;
    ExpectSamePicture(lan, {0, 1, 2, 3});
    // Each member asked once more at most, not once per digest.
    EXPECT_LE(late.sync.stats().requestsSent, 3u + 3u + 3u) << c.what;
  }
}

TEST(BoardSync, ACopyThatMissedRecordsCatchesUpFromTheOwnersDigest) {
  Lan lan(3);
  ThreeDrew(lan);
  // Copy 2 loses everything copy 0 draws for a while.
  lan.drop = [&](int to, const std::vector<uint8_t>& r) {
    // Copy 2 loses copy 0's drawing records, the types below 190, but still gets the board sync
    // records.
    return to == 2 && HeaderSender(ReadHeader(r.data())) == lan[0].LocalUserId() && ReadHeader(r.data()).type < 190;
  };
  Scribble(lan[0], 200);
  lan.Run(100);
  lan.drop = nullptr;
  // The loss is real before catching up starts.
  EXPECT_NE(lan[0].sync.DocumentDigest(), lan[2].sync.DocumentDigest());
  lan.Run(3000);
  ExpectSamePicture(lan, {0, 1, 2});
}

TEST(BoardSync, AnAnswerArrivingAfterTheLastRetryIsStillTaken) {
  // A busy owner answers late. The owner answers a request once per change
  // of his slot, so an answer refused for coming after the retries were
  // spent would leave the asker different for good.
  Lan lan(3);
  ThreeDrew(lan);
  lan.Run(1000);
  const uint32_t owner = lan[0].LocalUserId();
  std::vector<std::pair<int, std::vector<uint8_t>>> held;
  // Holds back copy 0's slot answers to copy 2 and drops its drawing, so copy 2 stays behind until
  // the held answers are released.
  lan.drop = [&](int to, const std::vector<uint8_t>& r) {
    const MsgHeader h = ReadHeader(r.data());
    if (to != 2 || HeaderSender(h) != owner) return false;
    if (h.type == MSG_BOARD_SLOTS) held.emplace_back(to, r);
    return h.type < 190 || h.type == MSG_BOARD_SLOTS;  // his drawing lost, his answer late
  };
  Scribble(lan[0], 200);
  // Ten seconds outlast every retry of copy 2's request.
  lan.Run(10000);  // past every retry
  ASSERT_FALSE(held.empty());
  EXPECT_NE(lan[0].sync.DocumentDigest(), lan[2].sync.DocumentDigest());
  lan.drop = nullptr;
  // The held answers are queued again in the order they were sent.
  for (auto& record : held) lan.queue.push_back(std::move(record));
  lan.Run(500);
  ExpectSamePicture(lan, {0, 1, 2});
}

TEST(BoardSync, ARestartedMemberGetsHisOwnSlotBackFromTheKeeper) {
  Lan lan(3);
  ThreeDrew(lan);
  RasterSurface before = lan[0].canvas.RenderFull();
  // Copy 2 restarts: a new canvas, same user id, back in the lobby.
  uint32_t id = lan[2].LocalUserId();
  // The restarted copy keeps its user id but starts with an empty canvas and no group.
  lan.peers[2] = std::make_unique<Peer>(lan, id);
  // Four drawer slots, as Lan::Add would give with three copies.
  for (std::size_t i = 0; i < 4; ++i) lan[2].canvas.AddDrawerSlot();
  lan[2].canvas.OnSize(300, 220);
  lan.Run(300);
  lan[2].group = "g";
  lan.Run(4000);
  // Matching copy 0's earlier render shows that its own strokes came back too.
  EXPECT_EQ(PixelDiff(before, lan[2].canvas.RenderFull()), 0);
  ExpectSamePicture(lan, {0, 1, 2});
  // His old strokes are his again: his undo reaches them on every copy.
  lan[2].canvas.Undo();
  lan.Run(500);
  ExpectSamePicture(lan, {0, 1, 2});
  EXPECT_NE(PixelDiff(before, lan[2].canvas.RenderFull()), 0);
}

TEST(BoardSync, AnIdleGroupSendsOnlyARareDigest) {
  Lan lan(3);
  ThreeDrew(lan);
  // The first 2000 ms let the group settle before counting starts.
  lan.Run(2000);
  uint64_t before = lan[0].sync.stats().digestBytesSent;
  uint64_t requests = lan[1].sync.stats().requestsSent + lan[2].sync.stats().requestsSent;
  lan.Run(60000);
  // Digest bytes copy 0 sent over 60 s, per second; under 10 means a rare, small digest.
  uint64_t perSecond = (lan[0].sync.stats().digestBytesSent - before) / 60;
  EXPECT_LT(perSecond, 10u);
  EXPECT_GT(lan[0].sync.stats().digestBytesSent, before) << "the idle digest still goes out";
  // Nothing differs, so nobody asks for anything.
  EXPECT_EQ(lan[1].sync.stats().requestsSent + lan[2].sync.stats().requestsSent, requests);
}

TEST(BoardSync, WhatAJoinerDrawsBeforeTheBoardArrivesStaysAndReachesEveryone) {
  Lan lan(3);
  ThreeDrew(lan);
  // Copy 2 leaves, the others draw on, and it comes back.
  lan[2].group.clear();
  lan.Run();
  Scribble(lan[0], 180);
  lan.Run();
  lan[2].group = "g";
  // One Tick by hand makes the entry happen now, before any reply can be delivered.
  lan[2].sync.Tick(lan.now);  // enters: its board is emptied and asked for
  EXPECT_FALSE(lan[2].sync.Settled());
  Scribble(lan[2], 20);       // ... and it draws before any answer is in
  lan.Run(3000);
  EXPECT_TRUE(lan[2].sync.Settled());
  ExpectSamePicture(lan, {0, 1, 2});
  // Its old slot came back and its new strokes follow it.
  std::size_t mine = lan[2].canvas.Store().ShapesOf(0).size();
  std::size_t seen = lan[0].canvas.Store().ShapesOf(*lan[0].canvas.SlotForAuthor(lan[2].LocalUserId())).size();
  EXPECT_EQ(mine, seen);
  // The count covers both the slot it got back and what it drew while waiting.
  EXPECT_GT(mine, 12u);
}

TEST(SlotCodec, DamagedBytesAreRefusedOrDecodedButNeverReadPast) {
  Lan lan(3);
  ThreeDrew(lan);
  lan[0].canvas.AddPicture(0, std::make_unique<RasterSurface>(8, 8, 0x00123456), 3, false, {4, 4});
  SlotEncoder e;
  e.Encode(lan[0].LocalUserId(), lan[0].canvas.Store().ShapesOf(0), 0);
  // A fixed seed keeps the 2000 trials the same on every run.
  std::mt19937 rng(5);
  for (int trial = 0; trial < 2000; ++trial) {
    std::vector<uint8_t> bytes = e.Bytes();
    // Each trial overwrites 1 to 4 random bytes of a fresh copy of the encoding.
    for (int k = 0, n = 1 + static_cast<int>(rng() % 4); k < n; ++k)
      bytes[rng() % bytes.size()] = static_cast<uint8_t>(rng());
    SlotDecoder d(bytes);
    // A slot that still decodes must keep its order keys strictly rising, all above 0.
    if (auto slot = d.Next()) {
      OrderKey previous = 0;
      for (const auto& s : slot->shapes) {
        EXPECT_GT(s->order, previous);
        previous = s->order;
      }
    }
  }
}

TEST(BoardSync, StrokesAndFillsAtLowOpacityArriveAsTheAuthorDrewThem) {
  Lan lan(3);
  ThreeDrew(lan);
  lan.Run(2000);
  uint64_t requests = lan[1].sync.stats().requestsSent + lan[2].sync.stats().requestsSent;
  Whiteboard& c = lan[0].canvas;
  // Opacity 0.4 applies to the pen stroke, the rectangle and the fill that follow.
  c.SetOpacity(0.4f);
  c.SetTool(kToolPen);
  c.SetPenStyle(0);
  Drag(c, {{20, 20}, {120, 60}, {200, 30}});
  c.SetTool(kToolShape);
  c.SetShapeKind(0);
  Drag(c, {{40, 90}, {140, 150}});
  c.SetTool(kToolFill);
  Drag(c, {{90, 120}});
  // Right after the records, before any digest could repair anything.
  lan.Run(50);
  ExpectSamePicture(lan, {0, 1, 2});
  lan.Run(5000);
  // No new request means no member found its copy of the author's slot differing from the author's
  // digest.
  EXPECT_EQ(lan[1].sync.stats().requestsSent + lan[2].sync.stats().requestsSent, requests)
      << "no member found the author's slot different";
}

// ---------------------------------------------------------------- hostile members and strangers

namespace {

// Stream header magic, written in host byte order by StreamOf.
constexpr uint32_t kMagic = 0x53425851;

// Builds a stream of 8 header bytes (magic, version 1 in two bytes, slot count in two) followed by
// the slot bytes as given; the count is not checked against them.
std::vector<uint8_t> StreamOf(const std::vector<uint8_t>& slots, uint16_t count) {
  std::vector<uint8_t> out(8);
  const uint16_t version = 1;
  std::memcpy(out.data(), &kMagic, 4);
  std::memcpy(out.data() + 4, &version, 2);
  std::memcpy(out.data() + 6, &count, 2);
  out.insert(out.end(), slots.begin(), slots.end());
  return out;
}

// A slot of `author`: `lines` lines keyed from clock 1 on.
std::vector<uint8_t> LinesSlot(uint32_t author, int lines) {
  ShapeList shapes;
  for (int i = 0; i < lines; ++i) {
    // Each line runs from (5i, 5) to (200 - 5i, 150) in one colour and width 3.
    shapes.push_back(std::make_unique<LineShape>(5 * i, 5, 200 - 5 * i, 150, 0, 0x00FF0000, 3, 0));
    shapes.back()->order = MakeOrderKey(static_cast<uint32_t>(i + 1), author);
  }
  SlotEncoder e;
  e.Encode(author, shapes, 0);
  return e.Take();
}

// Queues `record` (any of 190-192) for copy `to` as if it came over the
// connection of `from`.
template <class R>
void Inject(Lan& lan, int to, const R& record, std::span<const uint8_t> tail = {}) {
  // The record struct's bytes are copied as they lie in memory, then the tail and a zero byte as
  // Peer::Send adds; only the header says who sent it.
  std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(&record), reinterpret_cast<const uint8_t*>(&record) + sizeof record);
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  bytes.push_back(0);
  lan.queue.emplace_back(to, std::move(bytes));
}

void InjectStream(Lan& lan, int to, uint32_t headerSender, uint32_t bodySender, uint32_t flags,
                  const std::vector<uint8_t>& stream) {
  // One chunk per kChunkBytes, all under transfer 77 with the same total, so the receiver can join
  // them by offset.
  for (std::size_t off = 0; off < stream.size(); off += BoardSync::kChunkBytes) {
    auto r = MakeRecord<BoardChunkRecord>(MSG_BOARD_SLOTS, headerSender);
    r.senderId = bodySender;
    r.transfer = 77;
    r.flags = flags;
    r.totalBytes = static_cast<uint32_t>(stream.size());
    r.offset = static_cast<uint32_t>(off);
    // The last chunk is shorter: a stream of 2.5 chunks gives lengths of kChunkBytes, kChunkBytes
    // and half of it.
    r.length = static_cast<uint32_t>(std::min(BoardSync::kChunkBytes, stream.size() - off));
    Inject(lan, to, r, std::span<const uint8_t>(stream).subspan(off, r.length));
  }
}

uint64_t BytesSent(Lan& lan) {
  uint64_t n = 0;
  // Sums stream and digest bytes over every copy, so any answer provoked by the injected records
  // shows up.
  for (auto& p : lan.peers) n += p->sync.stats().streamBytesSent + p->sync.stats().digestBytesSent;
  return n;
}

}  // namespace

TEST(BoardSyncHostile, RecordsNamingAnotherMemberOrUnaskedChangeNoBoardAndCostNoStream) {
  // Copies 0-2 in group "g" (0 leads), copy 3 a stranger in the lobby.
  struct Case {
    const char* what;
    int from;          // whose connection it comes over
    int named;         // the member the body names
    uint16_t code;
    uint32_t flags = 0;
  } cases[] = {
      {"a stranger's slots in a member's name", 3, 1, MSG_BOARD_SLOTS},
      {"a member's slots in another member's name", 2, 1, MSG_BOARD_SLOTS},
      {"a member's slots nobody asked for", 1, 1, MSG_BOARD_SLOTS},
      {"a member's keeper part nobody asked for", 1, 1, MSG_BOARD_SLOTS, kBoardFromKeeper},
      {"a stranger's request in a member's name", 3, 1, MSG_BOARD_REQUEST},
      {"a member's request in another member's name", 2, 1, MSG_BOARD_REQUEST},
      {"a stranger's request in his own name", 3, 3, MSG_BOARD_REQUEST},
      {"a stranger's digest in a member's name", 3, 1, MSG_BOARD_DIGEST},
      {"a member's digest in another member's name", 2, 1, MSG_BOARD_DIGEST},
  };
  for (const Case& c : cases) {
    // Four copies; ThreeDrew puts only the first three in "g", leaving copy 3 in the lobby.
    Lan lan(4);
    ThreeDrew(lan);
    lan.Run(3000);
    const RasterSurface before = lan[0].canvas.RenderFull();
    const uint64_t digest = lan[0].sync.DocumentDigest(), sent = BytesSent(lan);
    const uint64_t requests = lan[0].sync.stats().requestsSent;
    const uint32_t from = lan[c.from].LocalUserId(), named = lan[c.named].LocalUserId();
    if (c.code == MSG_BOARD_SLOTS) {
      // Named's slot emptied but for one line, and the keeper's part: the
      // victim's own slot and a departed user's.
      std::vector<uint8_t> slots = LinesSlot(named, 1);
      // The keeper case adds copy 0's own slot with two lines and three lines under the departed
      // id 999.
      if (c.flags) {
        std::vector<uint8_t> more = LinesSlot(lan[0].LocalUserId(), 2), gone = LinesSlot(999, 3);
        slots.insert(slots.end(), more.begin(), more.end());
        slots.insert(slots.end(), gone.begin(), gone.end());
      }
      InjectStream(lan, 0, from, named, c.flags, StreamOf(slots, c.flags ? 3 : 1));
    } else if (c.code == MSG_BOARD_REQUEST) {
      auto r = MakeRecord<BoardRequestRecord>(MSG_BOARD_REQUEST, from);
      r.senderId = named;
      // Both an entering request (author 0) and one for copy 0's slot, each 50 times.
      for (uint32_t author : {0u, lan[0].LocalUserId()}) {
        r.author = author;
        for (int i = 0; i < 50; ++i) Inject(lan, 0, r);
      }
    } else {
      auto r = MakeRecord<BoardDigestRecord>(MSG_BOARD_DIGEST, from);
      r.senderId = named;
      r.digest = 12345;
      for (int i = 0; i < 50; ++i) Inject(lan, 0, r);
    }
    // 100 ms is time enough for any answer to go out.
    lan.Run(100);
    EXPECT_EQ(PixelDiff(before, lan[0].canvas.RenderFull()), 0) << c.what;
    EXPECT_EQ(lan[0].sync.DocumentDigest(), digest) << c.what;
    // Nobody sent a stream or digest byte in reply.
    EXPECT_EQ(BytesSent(lan), sent) << c.what;
    EXPECT_EQ(lan[0].sync.stats().requestsSent, requests) << c.what;
    // Copy 0 counted what it refused.
    EXPECT_GT(lan[0].sync.stats().recordsRefused, 0u) << c.what;
  }
}

TEST(BoardSyncHostile, AMemberGetsOneAnswerPerChangeOfWhatHeAsks) {
  Lan lan(3);
  ThreeDrew(lan);
  lan.Run(3000);
  const uint32_t asker = lan[1].LocalUserId(), owner = lan[0].LocalUserId();
  // Nothing is forged here: the asker's own id is in both header and body, and each batch is
  // followed by 50 ms.
  auto ask = [&](uint32_t author, int times) {
    auto r = MakeRecord<BoardRequestRecord>(MSG_BOARD_REQUEST, asker);
    r.senderId = asker;
    r.author = author;
    for (int i = 0; i < times; ++i) Inject(lan, 0, r);
    lan.Run(50);
  };
  struct Step {
    const char* what;
    uint32_t author;
    int times;
    bool drawFirst;
    uint64_t streams;  // answers sent by the owner since the start
    // Time waited before asking, so that the earlier answer ages.
    int64_t restFirst = 0;  // ms
  } steps[] = {
      {"the first request for his slot", owner, 1, false, 1},
      {"2,000 more of them", owner, 2000, false, 1},
      {"after the owner drew", owner, 2000, true, 2},
      {"an entering request (his slot and the keeper's part)", 0, 2000, false, 3},
      {"the same again", 0, 50, false, 3},
      // An asker whose copy went wrong after his answer is served again.
      {"the same 10 s after the answer", 0, 50, false, 4, BoardSync::Timing{}.reanswerMs},
  };
  const uint64_t start = lan[0].sync.stats().streamsSent;
  for (const Step& s : steps) {
    if (s.drawFirst) {
      Drag(lan[0].canvas, {{3, 3}, {40, 60}});
      lan.Run(1000);
    }
    if (s.restFirst) lan.Run(s.restFirst);
    const uint64_t before = lan[0].sync.stats().streamsSent;
    ask(s.author, s.times);
    // The total since start must match the step, and each step adds at most one stream.
    EXPECT_EQ(lan[0].sync.stats().streamsSent - start, s.streams) << s.what;
    EXPECT_LE(lan[0].sync.stats().streamsSent - before, 1u) << s.what;
  }
  // Requests that got no new stream are counted as repeats; thousands came over the steps.
  EXPECT_GE(lan[0].sync.stats().answersRepeated, 4000u);
  ExpectSamePicture(lan, {0, 1, 2});
}

TEST(BoardSyncHostile, CachedDigestsFollowEveryChangeOfASlot) {
  Lan lan(3);
  ThreeDrew(lan);
  lan[0].canvas.AddPicture(0, std::make_unique<RasterSurface>(20, 20, 0x00102030), 5, false, {30, 30});
  lan.Run(3000);
  Whiteboard& c = lan[0].canvas;
  // The digest computed afresh from copy 0's own slot 0 and its undo depth.
  auto fresh = [&] { return SlotDigest(lan[0].LocalUserId(), c.Store().ShapesOf(0), c.Drawer(0).undoDepth); };
  struct Change {
    const char* what;
    std::function<void()> act;
  } changes[] = {
      {"a stroke", [&] { Drag(c, {{10, 10}, {50, 50}}); }},
      {"an undo", [&] { c.Undo(); }},
      {"a redo", [&] { c.Redo(); }},
      {"a picture move", [&] {
         c.SetTool(kToolSelect);
         Drag(c, {{35, 35}, {60, 70}});
       }},
      {"a clear", [&] { c.Clear(); }},
  };
  for (const Change& ch : changes) {
    const uint64_t before = lan[0].sync.Slots().front().digest;
    ch.act();
    // Read straight after the change, with no Run between, so the cached digest has to follow at
    // once.
    std::vector<BoardSync::SlotState> slots = lan[0].sync.Slots();
    auto own = std::find_if(slots.begin(), slots.end(), [&](auto& s) { return s.author == lan[0].LocalUserId(); });
    ASSERT_NE(own, slots.end());
    EXPECT_EQ(own->digest, fresh()) << ch.what;
    EXPECT_NE(own->digest, before) << ch.what;
    // Every copy catches up before the next change.
    lan.Run(3000);
    ExpectSamePicture(lan, {0, 1, 2});
  }
}

namespace {

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  // Two hex digits per byte; a lone last digit is dropped.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Seven bits per byte, lowest first, with the top bit set on all but the last: 300 becomes 0xAC
// 0x02.
void PutVarint(std::vector<uint8_t>& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<uint8_t>(v));
}

// Maps signed to unsigned so small magnitudes stay small: 0, -1, 1, -2 become 0, 1, 2, 3; v >> 63
// is all ones for a negative v.
uint64_t ZigZag(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }

// Little-endian.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A slot of one freehand stroke of `width` whose points are the given steps.
std::vector<uint8_t> StrokeSlot(std::initializer_list<std::pair<int64_t, int64_t>> steps, int32_t width = 0) {
  std::vector<uint8_t> out;
  // Three header words: author 7, shape count 1 and 0.
  PutU32(out, 7), PutU32(out, 1), PutU32(out, 0);
  out.push_back(7);  // freehand
  // The fields after the kind byte: 1, the width, 0 and 0.
  PutU32(out, 1), PutU32(out, static_cast<uint32_t>(width)), PutU32(out, 0), PutU32(out, 0);
  // Point count, then each step as zigzag varints of dx and dy.
  PutVarint(out, steps.size());
  for (auto [dx, dy] : steps) PutVarint(out, ZigZag(dx)), PutVarint(out, ZigZag(dy));
  return out;
}

// A slot of `n` stamps (`pictures`: pictures) all showing one image of
// `side` x `side`, sent once and then referenced.
std::vector<uint8_t> SameImageSlot(uint32_t author, int n, int side, bool pictures = false) {
  std::vector<uint8_t> out;
  // Header words: author, shape count n and 0.
  PutU32(out, author), PutU32(out, static_cast<uint32_t>(n)), PutU32(out, 0);
  for (int i = 0; i < n; ++i) {
    // Kind 14 for pictures, 13 for stamps; pictures add a word i and a zero byte after the two
    // zero words.
    out.push_back(pictures ? 14 : 13);
    PutU32(out, static_cast<uint32_t>(i + 1));
    PutU32(out, 0), PutU32(out, 0);
    if (pictures) PutU32(out, static_cast<uint32_t>(i)), out.push_back(0);
    // Only the first shape carries the image, after marker 1: side, side and side * side * 4 bytes
    // of 0x11, which is 16384 bytes for side 64. Every other shape uses marker 2 and refers to
    // image 0.
    if (i == 0) {
      out.push_back(1);
      PutU32(out, static_cast<uint32_t>(side)), PutU32(out, static_cast<uint32_t>(side));
      out.insert(out.end(), std::size_t(side) * side * 4, 0x11);
    } else {
      out.push_back(2);
      PutU32(out, 0);
    }
  }
  return out;
}

}  // namespace

TEST(SlotCodec, PointStepsOutsideThirtyTwoBitsAreRefusedBeforeTheyAdd) {
  constexpr int64_t k32 = int64_t{1} << 32;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool ok;
  } cases[] = {
      // Found by fuzzing: a step of nearly 2^63 after another overflowed
      // the running sum (byte 0 picked the sender, bytes 1-2 the count).
      {"fuzz finding", [] {
         auto b = FromHex("000100e8e8e8cd050000000000000009" "0004fbff870005000058588003"
                          "00ffff0101010105010101ffffffffffffffffff0bf5f5f5f5ffff00ffff2104ff05000044");
         // The first three bytes of the found input are skipped, leaving the slot bytes.
         return std::vector<uint8_t>(b.begin() + 3, b.end());
       }(), false},
      {"the largest steps there and back", StrokeSlot({{INT32_MAX, INT32_MIN}, {-int64_t{INT32_MAX} + INT32_MIN, k32 - 1}}), true},
      {"a step of 2^32 and one", StrokeSlot({{0, 0}, {k32 + 1, 0}}), false},
      {"a step near 2^63", StrokeSlot({{INT32_MAX, 0}, {INT64_MAX, 0}}), false},
      {"a step near -2^63", StrokeSlot({{INT32_MIN, 0}, {INT64_MIN, 0}}), false},
      {"steps that leave 32 bits", StrokeSlot({{INT32_MAX, 0}, {1, 0}}), false},
  };
  // Summed from 0, the largest steps first reach (INT32_MAX, INT32_MIN), then x falls to INT32_MIN
  // and y rises by 2^32 - 1 to INT32_MAX, touching both ends and passing; INT32_MAX followed by a
  // step of 1 leaves 32 bits.
  for (const Case& c : cases) {
    SlotDecoder d(c.bytes);
    EXPECT_EQ(d.Next().has_value(), c.ok) << c.what;
  }
}

TEST(SlotCodec, ShapesCostingMoreToDrawThanLiveDrawingAllowsAreRefused) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool ok;
  } cases[] = {
      {"a stroke of width 1000", StrokeSlot({{10, 10}, {300, 200}}, 1000), true},
      {"a stroke of width 1001", StrokeSlot({{10, 10}, {300, 200}}, 1001), false},
      // Found by fuzzing: a negative width took seconds to draw.
      {"a stroke of negative width", StrokeSlot({{10, 10}, {30, 20}}, -2147483646), false},
      {"a wide stroke past the stroke budget", StrokeSlot({{0, 0}, {60000, 0}, {-60000, 0}, {60000, 0}}, 1000), false},
  };
  // Width 1000 passes and 1001 fails, while width 1000 over three 60000 px segments is past the
  // budget.
  for (const Case& c : cases) {
    SlotDecoder d(c.bytes);
    EXPECT_EQ(d.Next().has_value(), c.ok) << c.what;
  }
}

TEST(SlotCodec, ImageReferencesShareOneImageAndAStreamCostsItsDecodedSize) {
  const std::size_t mib = std::size_t(1) << 20;
  struct Case {
    const char* what;
    std::vector<uint8_t> slot;
    std::size_t decodedLimit;
    bool ok;
    std::size_t decodedAtMost;
  } cases[] = {
      {"4,000 stamps of one 64 x 64 image", SameImageSlot(7, 4000, 64), 256 * mib, true, 16384 + 4000 * 64 + 64},
      {"24 pictures of one 1024 x 1024 image", SameImageSlot(7, 24, 1024, true), 256 * mib, true, 4 * mib + 24 * 64},
      // Past the history bound: 96 MiB before the newest shape.
      {"200 stamps of one 1024 x 1024 image", SameImageSlot(7, 200, 1024), 256 * mib, false, 0},
      {"past the history's shape count", SameImageSlot(7, 8193, 1), 256 * mib, false, 0},
      {"an image past the decoded bound", SameImageSlot(7, 1, 1024), 2 * mib, false, 0},
  };
  // The bounds: one 64 x 64 image of 16384 bytes plus 64 per stamp and 64 spare, or 4 MiB plus 64
  // per picture; a lone 1024 x 1024 image needs 4 MiB, twice the 2 MiB bound of the last case.
  for (const Case& c : cases) {
    BoardSync::Limits limits;
    limits.decodedBytes = c.decodedLimit;
    // The slot is wrapped in a one-slot stream and decoded under the case's decoded-size bound.
    auto slots = BoardSync::DecodeStream(StreamOf(c.slot, 1), limits);
    ASSERT_EQ(slots.has_value(), c.ok) << c.what;
    if (!c.ok) continue;
    const ShapeList& shapes = slots->front().shapes;
    const RasterSurface* first = nullptr;
    // Every shape's image is the very surface of the first, so the references share it.
    for (const auto& s : shapes) {
      const RasterSurface* image = s->kind == kKindPicture ? static_cast<PictureShape*>(s.get())->image.get()
                                                            : static_cast<StampShape*>(s.get())->image.get();
      if (!first) first = image;
      EXPECT_EQ(image, first) << c.what;
    }
    // Decoded again on its own to read how much memory the slot cost.
    SlotDecoder d(std::span<const uint8_t>(c.slot));
    ASSERT_TRUE(d.Next());
    EXPECT_LE(d.DecodedBytes(), c.decodedAtMost) << c.what;
  }
}

TEST(BoardSyncHostile, AReplacedSlotKeepsTheHistoryBoundOfLiveDrawing) {
  Lan lan(2);
  Whiteboard& c = lan[0].canvas;
  const std::size_t mib = std::size_t(1) << 20;
  struct Case {
    const char* what;
    int shapes;
    int side;  // stamps of side x side, else lines
    std::size_t keptShapes;
  } cases[] = {
      {"9,000 lines", 9000, 0, Whiteboard::kMaxHistoryShapes},
      {"151 stamps of 1 MiB", 151, 512, 96},
      {"a few lines", 10, 0, 10},
  };
  for (const Case& k : cases) {
    ShapeList shapes;
    // Lines cases make an unused 1 x 1 image; side 512 gives 512 * 512 * 4 = 1 MiB per stamp.
    auto image = std::make_shared<const RasterSurface>(std::max(k.side, 1), std::max(k.side, 1), 0x00112233);
    for (int i = 0; i < k.shapes; ++i) {
      if (k.side)
        shapes.push_back(std::make_unique<StampShape>(0, i, i, image));
      else
        shapes.push_back(std::make_unique<LineShape>(i, 0, i, 50, 0, 0, 1, 0));
      shapes.back()->order = MakeOrderKey(static_cast<uint32_t>(i + 1), 101);
    }
    // Author 101 is copy 1, so this is copy 1's slot on copy 0.
    std::size_t slot = *c.SlotForAuthor(101);
    // Replaced with undo depth 3, which must survive the trimming.
    c.ReplaceSlot(slot, std::move(shapes), 3);
    EXPECT_EQ(c.Store().ShapesOf(slot).size(), k.keptShapes) << k.what;
    const ShapeList& kept = c.Store().ShapesOf(slot);
    // Without the newest shape the slot stays within the history byte bound.
    EXPECT_LE(c.Store().SlotBytes(slot) - kept.back()->MemoryBytes(), Whiteboard::kMaxHistoryBytes) << k.what;
    // The last kept shape carries the highest clock, equal to the shape count, so trimming drops
    // the oldest.
    EXPECT_EQ(ClockOf(kept.back()->order), static_cast<uint32_t>(k.shapes)) << k.what << ": the newest stay";
    EXPECT_EQ(c.Drawer(slot).undoDepth, 3) << k.what;
    (void)mib;
  }
}

TEST(BoardSyncHostile, SlotsOfDepartedUsersAreFreedWhenNotNeededAndWithinBounds) {
  BoardSync::Limits limits;
  // At most one departed user's slot may be kept.
  limits.departedSlots = 1;
  Lan lan(4, BoardSync::Timing{}, limits);
  lan.leader = lan[0].LocalUserId();
  for (int i = 0; i < 4; ++i) lan[i].group = "g";
  lan.Run();
  // Copy 2 draws, copy 3 does not; both leave, 2 first.
  Scribble(lan[2], 0);
  lan.Run(3000);
  const uint32_t drew = lan[2].LocalUserId(), idle = lan[3].LocalUserId();
  // Taken before anyone leaves, to see later whether the slot is given up.
  std::size_t idleSlot = *lan[0].canvas.SlotForAuthor(idle);
  struct Step {
    const char* what;
    std::function<void()> act;
    bool drewKept, idleHeld;
  } steps[] = {
      {"both present", [] {}, true, true},
      {"the idle one left: his empty slot is given up", [&] { lan[3].group.clear(); }, true, false},
      {"the one who drew left: kept for entering users", [&] { lan[2].group.clear(); }, true, false},
      {"one more drew and left: the first to leave goes", [&] {
         // Copy 1 leaves, comes back, draws and leaves again, so two departed users have drawn and
         // only copy 2, the first to leave, loses its slot.
         lan[1].group.clear();
         lan.Run();
         lan[1].group = "g";
         lan.Run(4000);
         Scribble(lan[1], 60);
         lan.Run(3000);
         lan[1].group.clear();
       }, false, false},
  };
  for (const Step& s : steps) {
    s.act();
    lan.Run(500);
    bool drewKept = false;
    // Slot 0 is copy 0's own, so the search starts at 1.
    for (std::size_t slot = 1; slot < lan[0].canvas.SlotCount(); ++slot)
      if (lan[0].canvas.AuthorOf(slot) == drew) drewKept = !lan[0].canvas.Store().ShapesOf(slot).empty();
    EXPECT_EQ(drewKept, s.drewKept) << s.what;
    EXPECT_EQ(lan[0].canvas.AuthorOf(idleSlot) == idle, s.idleHeld) << s.what;
  }
  EXPECT_GE(lan[0].sync.stats().slotsFreed, 1u);
}

TEST(BoardSyncHostile, AnEnteringRetryStillAsksForTheKeepersPart) {
  Lan lan(3);
  ThreeDrew(lan);
  RasterSurface before = lan[0].canvas.RenderFull();
  uint32_t id = lan[2].LocalUserId();
  lan.peers[2] = std::make_unique<Peer>(lan, id);
  for (std::size_t i = 0; i < 4; ++i) lan[2].canvas.AddDrawerSlot();
  lan[2].canvas.OnSize(300, 220);
  lan.Run(300);
  // The first requests of the restarted copy are lost.
  int lost = 0;
  // Drops the restarted copy's first two board requests; lost counts every one checked, so 4 means
  // two dropped and two retries let through.
  lan.drop = [&](int to, const std::vector<uint8_t>& r) {
    (void)to;
    return ReadHeader(r.data()).type == MSG_BOARD_REQUEST && HeaderSender(ReadHeader(r.data())) == id && lost++ < 2;
  };
  lan[2].group = "g";
  lan.Run(6000);
  EXPECT_EQ(lost, 4) << "both first requests were dropped, the retries were not";
  EXPECT_EQ(PixelDiff(before, lan[2].canvas.RenderFull()), 0);
  ExpectSamePicture(lan, {0, 1, 2});
  const std::size_t seen = lan[0].canvas.Store().ShapesOf(*lan[0].canvas.SlotForAuthor(id)).size();
  EXPECT_GT(seen, 0u);
  // His own slot 0 matches what copy 0 holds for him, so it came back.
  EXPECT_EQ(lan[2].canvas.Store().ShapesOf(0).size(), seen) << "his own slot came back from the keeper";
}

TEST(BoardSyncHostile, TheKeepersPartIsTakenOnlyFromTheLeader) {
  for (bool fromLeader : {true, false}) {
    Lan lan(3);
    ThreeDrew(lan);
    // Copy 2 leaves and comes back; before anyone answers, a keeper's part
    // arrives from copy 0 (the leader) or copy 1 with a forged own slot
    // for copy 2 and a departed user's slot.
    lan[2].group.clear();
    lan.Run();
    lan[2].group = "g";
    lan[2].sync.Tick(lan.now);
    // Copy 0 is the leader; copy 1 is a plain member.
    const int keeper = fromLeader ? 0 : 1;
    const uint32_t kid = lan[keeper].LocalUserId();
    std::vector<uint8_t> slots = LinesSlot(kid, 2), own = LinesSlot(lan[2].LocalUserId(), 1), gone = LinesSlot(999, 3);
    slots.insert(slots.end(), own.begin(), own.end());
    slots.insert(slots.end(), gone.begin(), gone.end());
    // Everything already queued is thrown away, the real entering requests included.
    lan.queue.clear();  // the real requests and answers are lost
    InjectStream(lan, 2, kid, kid, kBoardFromKeeper, StreamOf(slots, 3));
    // The injected chunks are delivered straight to the syncs, with no ticks or other records
    // between them.
    const auto head = lan.queue;
    lan.queue.clear();
    for (auto& q : head) {
      Peer& p = lan[q.first];
      p.sync.HandleRecord(q.second.data(), q.second.size(), lan.now);
    }
    // Only a keeper's part from the leader settles the entering copy.
    EXPECT_EQ(lan[2].sync.Settled(), fromLeader);
    // When taken, the injected own slot of one line lands in slot 0.
    EXPECT_EQ(lan[2].canvas.Store().ShapesOf(0).size(), fromLeader ? 1u : 0u) << fromLeader;
    bool goneHeld = false;
    for (std::size_t slot = 1; slot < lan[2].canvas.SlotCount(); ++slot)
      goneHeld = goneHeld || (lan[2].canvas.AuthorOf(slot) == 999 && !lan[2].canvas.Store().ShapesOf(slot).empty());
    EXPECT_EQ(goneHeld, fromLeader);
  }
}

TEST(BoardSyncHostile, LargeStreamsGoInPiecesBetweenOtherRecordsAndOversizedOnesAreCounted) {
  BoardSync::Timing timing;
  // At most two pieces of a stream go out per tick.
  timing.piecesPerTick = 2;
  struct Case {
    const char* what;
    std::size_t streamLimit;
    bool arrives;
  } cases[] = {
      {"a 480 KB slot", BoardSync::kMaxStreamBytes, true},
      {"a slot over the stream bound", 100000, false},
  };
  for (const Case& c : cases) {
    BoardSync::Limits limits;
    limits.streamBytes = c.streamLimit;
    Lan lan(3, timing, limits);
    ThreeDrew(lan);
    // A 400 x 300 picture is 480000 raw bytes, enough to need many pieces.
    lan[0].canvas.AddPicture(0, std::make_unique<RasterSurface>(400, 300, 0x00A05030), 1, false, {10, 10});
    lan.Run(3000);
    // A late joiner asks everyone; count what comes between the pieces.
    Peer& late = lan.Add(200);
    late.group = "g";
    int pieces = 0, between = 0, maxPerTick = 0, thisTick = 0;
    int64_t tick = -1;
    // Counts but never drops: pieces from copy 0 to the joiner, the most in one tick, and drawing
    // records that arrive after the first piece.
    lan.drop = [&](int to, const std::vector<uint8_t>& r) {
      if (lan.peers[to].get() != &late || HeaderSender(ReadHeader(r.data())) != lan[0].LocalUserId()) return false;
      // The per-tick counter restarts whenever now moves on.
      if (tick != lan.now) tick = lan.now, thisTick = 0;
      if (ReadHeader(r.data()).type == MSG_BOARD_SLOTS) {
        ++pieces;
        maxPerTick = std::max(maxPerTick, ++thisTick);
      } else if (pieces > 0 && ReadHeader(r.data()).type < 190) {
        ++between;
      }
      return false;
    };
    lan.Run(100);
    Drag(lan[0].canvas, {{5, 200}, {80, 210}});  // while the pieces go out
    lan.Run(4000);
    EXPECT_LE(maxPerTick, 2) << c.what;
    if (c.arrives) {
      // At least eight pieces, so the stream was split.
      EXPECT_GE(pieces, 8) << c.what;
      EXPECT_GT(between, 0) << c.what << ": the drawing went out between the pieces";
      ExpectSamePicture(lan, {0, 1, 2, 3});
      EXPECT_EQ(lan[0].sync.stats().streamsRefused, 0u);
    } else {
      EXPECT_EQ(pieces, 0) << c.what;
      EXPECT_GE(lan[0].sync.stats().streamsRefused, 1u) << c.what;
      // Asking again is refused without encoding the slot again.
      const uint64_t refused = lan[0].sync.stats().streamsRefused;
      auto r = MakeRecord<BoardRequestRecord>(MSG_BOARD_REQUEST, late.LocalUserId());
      r.senderId = late.LocalUserId();
      r.author = lan[0].LocalUserId();
      // A hundred more requests for the same slot.
      for (int i = 0; i < 100; ++i) Inject(lan, 0, r);
      lan.Run(100);
      // At most one more refusal; the rest are counted as repeats.
      EXPECT_LE(lan[0].sync.stats().streamsRefused, refused + 1) << c.what;
      EXPECT_GE(lan[0].sync.stats().answersRepeated, 99u) << c.what;
    }
    // Nothing is left waiting to go out.
    EXPECT_EQ(lan[0].sync.QueuedBytes(), 0u);
  }
}

// ---------------------------------------------------------------- pages

namespace {

// Every page of copy `a` and `b` alike, pixel for pixel.
void ExpectSamePages(Lan& lan, int a, int b) {
  // Compares the page count, the shown page and each page's render.
  ASSERT_EQ(lan[a].canvas.PageCount(), lan[b].canvas.PageCount());
  EXPECT_EQ(lan[a].canvas.Page(), lan[b].canvas.Page());
  for (std::size_t p = 0; p < lan[a].canvas.PageCount(); ++p)
    EXPECT_EQ(PixelDiff(lan[a].canvas.RenderPage(p), lan[b].canvas.RenderPage(p)), 0) << "page " << p;
}

}  // namespace

TEST(BoardPages, EachPageKeepsItsShapesAndEveryAuthorsUndo) {
  Lan lan(3);
  ThreeDrew(lan);
  Whiteboard& c = lan[0].canvas;
  const RasterSurface first = c.RenderFull();
  // The content fingerprint changes with the new empty page.
  const uint64_t before = c.ContentFingerprint();
  ASSERT_TRUE(c.AddPage());
  EXPECT_EQ(c.PageCount(), 2u);
  EXPECT_EQ(c.Page(), 1u);
  EXPECT_NE(c.ContentFingerprint(), before);
  Scribble(lan[0], 120);
  lan.Run(500);
  const RasterSurface second = c.RenderFull();
  EXPECT_NE(PixelDiff(first, second), 0);
  // Page 0 comes back as it was, and undo there is page 0's own.
  ASSERT_TRUE(c.GoToPage(0));
  // Going back to page 0 restores ThreeDrew's picture exactly.
  EXPECT_EQ(PixelDiff(c.RenderFull(), first), 0);
  EXPECT_EQ(PixelDiff(c.RenderPage(1), second), 0);
  c.Redo();  // the undone line of page 0's scribble
  lan.Run(500);
  // Page 0 changed while page 1 did not.
  EXPECT_NE(PixelDiff(c.RenderFull(), first), 0);
  EXPECT_EQ(PixelDiff(c.RenderPage(1), second), 0);
  ExpectSamePages(lan, 0, 1);
  ExpectSamePages(lan, 0, 2);
}

TEST(BoardPages, MembersFollowTheLeadersPageAndCannotTurnItThemselves) {
  Lan lan(3);
  ThreeDrew(lan);
  ASSERT_TRUE(lan[0].canvas.AddPage());
  lan.Run();
  for (int i : {1, 2}) {
    EXPECT_EQ(lan[i].canvas.PageCount(), 2u);
    EXPECT_EQ(lan[i].canvas.Page(), 1u);
    // Members can neither turn nor add pages.
    EXPECT_FALSE(lan[i].canvas.GoToPage(0));
    EXPECT_FALSE(lan[i].canvas.AddPage());
  }
  // A member draws on the new page; everyone holds it on page 1 only.
  Scribble(lan[2], 40);
  lan.Run(1000);
  ExpectSamePages(lan, 0, 2);
  ExpectSamePages(lan, 1, 2);
  ASSERT_TRUE(lan[0].canvas.AddPage());
  // Adding a third page and deleting page 0 leaves two on every copy.
  ASSERT_TRUE(lan[0].canvas.DeletePage(0));
  lan.Run(1000);
  EXPECT_EQ(lan[1].canvas.PageCount(), 2u);
  ExpectSamePages(lan, 0, 1);
  ExpectSamePages(lan, 0, 2);
}

TEST(BoardPages, RecordsOfAnotherPageChangeNothingAndTheSyncMendsThePageWhenShown) {
  Lan lan(2);
  lan.leader = lan[0].LocalUserId();
  lan[0].group = lan[1].group = "g";
  lan.Run();
  ASSERT_TRUE(lan[0].canvas.AddPage());
  lan.Run();
  // The member misses the page turn back: the leader's drawing on page 0
  // reaches him while he shows page 1.
  lan.drop = [](int, const std::vector<uint8_t>& r) { return ReadHeader(r.data()).type == MSG_BOARD_PAGE; };
  ASSERT_TRUE(lan[0].canvas.GoToPage(0));
  Scribble(lan[0], 30);
  lan.Run(1000);
  EXPECT_EQ(lan[1].canvas.Page(), 1u);
  // His page 1 holds nothing of it: it is still the leader's page 1.
  EXPECT_EQ(PixelDiff(lan[1].canvas.RenderPage(1), lan[0].canvas.RenderPage(1)), 0);
  lan.drop = nullptr;
  // Turning away and back sends page records again, now that nothing is dropped.
  ASSERT_TRUE(lan[0].canvas.GoToPage(1));
  ASSERT_TRUE(lan[0].canvas.GoToPage(0));
  lan.Run(3000);
  ExpectSamePages(lan, 0, 1);
}

TEST(BoardPages, ALateJoinerTakesTheLeadersPageAndGetsEachPageWhenShown) {
  Lan lan(2);
  lan.leader = lan[0].LocalUserId();
  lan[0].group = lan[1].group = "g";
  lan.Run();
  Scribble(lan[0], 0);
  ASSERT_TRUE(lan[0].canvas.AddPage());
  Scribble(lan[1], 50);
  ASSERT_TRUE(lan[0].canvas.AddPage());
  Scribble(lan[0], 100);
  lan.Run(1000);
  Peer& late = lan.Add(300);
  late.group = "g";
  lan.Run(4000);
  EXPECT_EQ(late.canvas.PageCount(), 3u);
  // The joiner shows the leader's current page, the third.
  EXPECT_EQ(late.canvas.Page(), 2u);
  EXPECT_EQ(PixelDiff(late.canvas.RenderFull(), lan[0].canvas.RenderFull()), 0);
  // Each page is shown in turn and the joiner given 3 s to get it.
  for (std::size_t p : {0u, 1u, 2u}) {
    ASSERT_TRUE(lan[0].canvas.GoToPage(p));
    lan.Run(3000);
    EXPECT_EQ(PixelDiff(late.canvas.RenderFull(), lan[0].canvas.RenderFull()), 0) << "page " << p;
  }
  ExpectSamePages(lan, 0, 2);
}

TEST(BoardPages, ADocumentOpenedByTheLeaderBecomesEveryMembersBoard) {
  Lan lan(3);
  ThreeDrew(lan);
  // A document of two pages made on another copy.
  Lan other(1);
  Scribble(other[0], 10);
  ASSERT_TRUE(other[0].canvas.AddPage());
  Scribble(other[0], 150);
  other[0].canvas.AddPicture(0, std::make_unique<RasterSurface>(40, 30, 0x00A05030), 1, false, {50, 60});
  const std::vector<uint8_t> file = other[0].canvas.EncodeDocument();
  DocumentReadResult read = DecodeBoardDocument(file);
  ASSERT_TRUE(read.document);
  // The leader loads the document itself, then sends the same file bytes.
  lan[0].canvas.LoadDocument(std::move(*read.document));
  ASSERT_TRUE(lan[0].sync.SendDocument(file));
  lan.Run(2000);
  for (int i : {0, 1, 2}) {
    ASSERT_EQ(lan[i].canvas.PageCount(), 2u) << i;
    for (std::size_t p : {0u, 1u})
      EXPECT_EQ(PixelDiff(lan[i].canvas.RenderPage(p), other[0].canvas.RenderPage(p)), 0) << i << " page " << p;
  }
  // A member cannot push a document.
  Lan third(1);
  Scribble(third[0], 70);
  // A member's attempt; the check below shows page 1 of copy 2 still matches the first document.
  lan[1].sync.SendDocument(third[0].canvas.EncodeDocument());
  lan.Run(1000);
  EXPECT_EQ(PixelDiff(lan[2].canvas.RenderPage(1), other[0].canvas.RenderPage(1)), 0);
}

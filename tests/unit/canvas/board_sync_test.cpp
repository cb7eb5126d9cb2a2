// The board sync in memory: late joiners, missed records and restarted
// members all end with the picture the others have.

#include "canvas_fixture.h"

#include "canvas/board_sync.h"
#include "canvas/shape_codec.h"
#include "wire/record.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace quorlux;
using namespace quorlux::test;

namespace {

class Lan;

// One copy: a canvas and its board sync behind a link that knows the
// group from the shared Lan.
class Peer : public DrawingLink {
 public:
  Peer(Lan& lan, uint32_t id) : lan_(lan), id_(id), canvas(host, *this, textBox, TestStamp), sync(canvas, *this) {}

  uint32_t LocalUserId() const override { return id_; }
  bool MaySendDrawing() const override { return !group.empty(); }
  std::vector<GroupMember> FellowMembers() const override;
  std::optional<std::size_t> SlotOf(uint32_t sender) const override;
  void Send(const GroupMember& to, std::span<const uint8_t> record) override;
  std::string GroupName() const override { return group; }
  uint32_t LeaderId() const override;

  std::string group;

 private:
  Lan& lan_;
  uint32_t id_;

 public:
  NullHost host;
  MemoryTextBox textBox;
  Whiteboard canvas;
  BoardSync sync;
};

class Lan {
 public:
  // `n` copies with ids 100.., all in the lobby, slots for everyone.
  explicit Lan(int n) {
    for (int i = 0; i < n; ++i) Add(100 + static_cast<uint32_t>(i));
  }
  Peer& Add(uint32_t id) {
    peers.push_back(std::make_unique<Peer>(*this, id));
    for (auto& p : peers) {
      while (p->canvas.SlotCount() < peers.size() + 1) p->canvas.AddDrawerSlot();
    }
    peers.back()->canvas.OnSize(300, 220);
    return *peers.back();
  }
  // Lets `ms` pass in steps, delivering records and ticking every copy.
  void Run(int64_t ms = 100) {
    for (int64_t end = now + ms; now <= end; now += 10) {
      for (auto& p : peers) p->sync.Tick(now);
      while (!queue.empty()) {
        auto [to, bytes] = std::move(queue.front());
        queue.pop_front();
        if (drop && drop(to, bytes)) continue;
        Peer& p = *peers[to];
        if (!p.sync.HandleRecord(bytes.data(), bytes.size(), now)) p.canvas.HandleRecord(bytes.data(), bytes.size());
      }
    }
  }
  Peer& operator[](int i) { return *peers[i]; }

  std::vector<std::unique_ptr<Peer>> peers;
  std::deque<std::pair<int, std::vector<uint8_t>>> queue;
  std::function<bool(int to, const std::vector<uint8_t>&)> drop;
  uint32_t leader = 0;
  int64_t now = 0;
};

std::vector<GroupMember> Peer::FellowMembers() const {
  std::vector<GroupMember> out;
  if (group.empty()) return out;
  for (auto& p : lan_.peers)
    if (p->id_ != id_ && p->group == group) out.push_back({p->id_, "10.231.0.2", 55666});
  return out;
}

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

void Peer::Send(const GroupMember& to, std::span<const uint8_t> record) {
  for (std::size_t i = 0; i < lan_.peers.size(); ++i)
    if (lan_.peers[i]->id_ == to.id) {
      std::vector<uint8_t> bytes(record.begin(), record.end());
      bytes.push_back(0);
      lan_.queue.emplace_back(static_cast<int>(i), std::move(bytes));
    }
}

uint32_t Peer::LeaderId() const { return lan_.leader; }

// A bit of everything: strokes, shapes, a fill, a stamp, a text, an undo.
void Scribble(Peer& p, int dx) {
  Whiteboard& c = p.canvas;
  c.SetTool(kToolPen);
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
  Drag(c, {{dx + 30, 170}});
  c.SetTool(kToolStamp);
  c.SetStampNumber(2);
  Drag(c, {{dx + 20, 120}});
  c.SetTool(kToolText);
  Drag(c, {{dx + 10, 100}});
  p.textBox.SetText("hi");
  c.SetTool(kToolPen);
  c.SetPenStyle(1);
  Drag(c, {{dx, 0}, {dx + 90, 90}});
  c.Undo();
}

void ExpectSamePicture(Lan& lan, std::vector<int> who) {
  RasterSurface reference = lan[who[0]].canvas.RenderFull();
  for (std::size_t i = 1; i < who.size(); ++i) {
    EXPECT_EQ(PixelDiff(reference, lan[who[i]].canvas.RenderFull()), 0) << "copy " << who[i];
    EXPECT_EQ(lan[who[0]].sync.DocumentDigest(), lan[who[i]].sync.DocumentDigest()) << "copy " << who[i];
  }
}

// Three members in group "g" led by the first, who have each drawn.
void ThreeDrew(Lan& lan) {
  lan.leader = lan[0].LocalUserId();
  for (int i = 0; i < 3; ++i) lan[i].group = "g";
  lan.Run();
  for (int i = 0; i < 3; ++i) {
    Scribble(lan[i], i * 95);
    lan.Run();
  }
}

}  // namespace

TEST(SlotCodec, EverySlotSurvivesTheRoundTrip) {
  Lan lan(3);
  ThreeDrew(lan);
  lan[0].canvas.AddPicture(0, std::make_unique<RasterSurface>(30, 20, 0x00123456), 7, false, {40, 40});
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
  lan[1].canvas.Clear();
  lan[1].canvas.Undo();
  // A picture reaches the others only through the owner's slot (its file
  // transfer is not part of this test).
  lan[0].canvas.AddPicture(0, std::make_unique<RasterSurface>(40, 30, 0x00A05030), 1, false, {150, 60});
  lan.Run(1000);
  ExpectSamePicture(lan, {0, 1, 2});
  Peer& late = lan.Add(200);
  late.group = "g";
  lan.Run(500);
  ExpectSamePicture(lan, {0, 1, 2, 3});
  // Redo travels with the slot: the owner's redo shows everywhere alike.
  lan[0].canvas.Redo();
  lan.Run(500);
  ExpectSamePicture(lan, {0, 1, 2, 3});
}

TEST(BoardSync, ACopyThatMissedRecordsCatchesUpFromTheOwnersDigest) {
  Lan lan(3);
  ThreeDrew(lan);
  // Copy 2 loses everything copy 0 draws for a while.
  lan.drop = [&](int to, const std::vector<uint8_t>& r) {
    return to == 2 && HeaderSender(ReadHeader(r.data())) == lan[0].LocalUserId() && ReadHeader(r.data()).type < 190;
  };
  Scribble(lan[0], 200);
  lan.Run(100);
  lan.drop = nullptr;
  EXPECT_NE(lan[0].sync.DocumentDigest(), lan[2].sync.DocumentDigest());
  lan.Run(3000);
  ExpectSamePicture(lan, {0, 1, 2});
}

TEST(BoardSync, ARestartedMemberGetsHisOwnSlotBackFromTheKeeper) {
  Lan lan(3);
  ThreeDrew(lan);
  RasterSurface before = lan[0].canvas.RenderFull();
  // Copy 2 restarts: a new canvas, same user id, back in the lobby.
  uint32_t id = lan[2].LocalUserId();
  lan.peers[2] = std::make_unique<Peer>(lan, id);
  for (std::size_t i = 0; i < 4; ++i) lan[2].canvas.AddDrawerSlot();
  lan[2].canvas.OnSize(300, 220);
  lan.Run(300);
  lan[2].group = "g";
  lan.Run(4000);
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
  lan.Run(2000);
  uint64_t before = lan[0].sync.stats().digestBytesSent;
  uint64_t requests = lan[1].sync.stats().requestsSent + lan[2].sync.stats().requestsSent;
  lan.Run(60000);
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
  EXPECT_GT(mine, 12u);
}

TEST(SlotCodec, DamagedBytesAreRefusedOrDecodedButNeverReadPast) {
  Lan lan(3);
  ThreeDrew(lan);
  lan[0].canvas.AddPicture(0, std::make_unique<RasterSurface>(8, 8, 0x00123456), 3, false, {4, 4});
  SlotEncoder e;
  e.Encode(lan[0].LocalUserId(), lan[0].canvas.Store().ShapesOf(0), 0);
  std::mt19937 rng(5);
  for (int trial = 0; trial < 2000; ++trial) {
    std::vector<uint8_t> bytes = e.Bytes();
    for (int k = 0, n = 1 + static_cast<int>(rng() % 4); k < n; ++k)
      bytes[rng() % bytes.size()] = static_cast<uint8_t>(rng());
    SlotDecoder d(bytes);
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
  EXPECT_EQ(lan[1].sync.stats().requestsSent + lan[2].sync.stats().requestsSent, requests)
      << "no member found the author's slot different";
}

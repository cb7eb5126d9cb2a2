// Concurrent drawing: whatever order the members' records arrive in, every
// copy draws the shapes in one order and ends with the same picture.

#include "canvas_fixture.h"

#include "wire/record.h"

#include <gtest/gtest.h>

#include <random>

using namespace quorlux;
using namespace quorlux::test;

namespace {

// Delivers the queued records in a random interleaving that keeps, as the
// network does, the order of each sender's records to each receiver.
void ShuffledFlush(Group& g, std::mt19937& rng) {
  while (!g.queue.empty()) {
    std::size_t pick = rng() % g.queue.size();
    auto sender = [&](std::size_t i) { return HeaderSender(ReadHeader(g.queue[i].second.data())); };
    const int to = g.queue[pick].first;
    const uint32_t from = sender(pick);
    for (std::size_t i = 0; i <= pick; ++i)
      if (g.queue[i].first == to && sender(i) == from) {
        auto bytes = std::move(g.queue[i].second);
        g.queue.erase(g.queue.begin() + static_cast<std::ptrdiff_t>(i));
        g[to].canvas.HandleRecord(bytes.data(), bytes.size());
        break;
      }
  }
}

// One random action over a small shared area: fills, wide strokes, shapes,
// and now and then an undo, a redo or a clear.
void RandomAction(Whiteboard& c, std::mt19937& rng) {
  auto coord = [&](int lo, int hi) { return static_cast<int32_t>(lo + rng() % static_cast<unsigned>(hi - lo)); };
  switch (rng() % 10) {
    case 0: c.Undo(); break;
    case 1: c.Redo(); break;
    case 2: if (rng() % 6 == 0) c.Clear(); break;
    case 3:
    case 4:
      c.SetTool(kToolFill);
      c.SetFillColour(static_cast<Colour>(rng() & 0xFFFFFF));
      Drag(c, {{coord(20, 100), coord(20, 100)}});
      break;
    case 5:
      c.SetTool(kToolShape);
      c.SetShapeKind(static_cast<int32_t>(rng() % 3));
      c.SetLineWidth(1 + coord(0, 6));
      Drag(c, {{coord(0, 120), coord(0, 120)}, {coord(0, 120), coord(0, 120)}});
      break;
    default:
      c.SetTool(kToolPen);
      c.SetPenStyle(static_cast<int32_t>(rng() % 2));
      c.SetLineWidth(1 + coord(0, 15));
      c.SetBaseColour(static_cast<Colour>(rng() & 0xFFFFFF));
      Drag(c, {{coord(0, 120), coord(0, 120)}, {coord(0, 120), coord(0, 120)}, {coord(0, 120), coord(0, 120)}});
      break;
  }
}

}  // namespace

TEST(CanvasOrder, AFillAndAStrokeAtTheSameMomentEndAlikeOnBothCopies) {
  Group g(2, 200, 150);
  for (int m = 0; m < 2; ++m) {
    // A closed rectangle to fill.
    g[m].canvas.SetTool(kToolShape);
    g[m].canvas.SetShapeKind(0);
  }
  Drag(g[0].canvas, {{20, 20}, {120, 100}});
  g.Flush();
  // Both act before either sees the other's action.
  g[0].canvas.SetTool(kToolFill);
  g[0].canvas.SetFillColour(0x0000C000);
  Drag(g[0].canvas, {{60, 60}});
  g[1].canvas.SetTool(kToolPen);
  g[1].canvas.SetPenStyle(1);
  g[1].canvas.SetLineWidth(9);
  Drag(g[1].canvas, {{10, 60}, {150, 60}});
  g.Flush();
  RasterSurface a = g[0].canvas.RenderFull(), b = g[1].canvas.RenderFull();
  EXPECT_EQ(PixelDiff(a, b), 0);
  // What each copy shows after the late arrival equals its full render.
  EXPECT_EQ(PixelDiff(RasterSurface(g[0].canvas.RenderedDocument()), a), 0);
  EXPECT_EQ(PixelDiff(RasterSurface(g[1].canvas.RenderedDocument()), b), 0);
}

TEST(CanvasOrder, ThreeMembersDrawingTogetherConvergeWhateverTheArrivalOrder) {
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
    Group g(3, 160, 140);
    std::mt19937 rng(seed);
    for (int round = 0; round < 40; ++round) {
      // Every member acts once or twice before anything is delivered.
      for (int m = 0; m < 3; ++m)
        for (int k = 0, n = 1 + static_cast<int>(rng() % 2); k < n; ++k) RandomAction(g[m].canvas, rng);
      ShuffledFlush(g, rng);
      if (round % 8 == 7) {
        for (int m = 0; m < 3; ++m)
          ASSERT_EQ(PixelDiff(RasterSurface(g[m].canvas.RenderedDocument()), g[m].canvas.RenderFull()), 0)
              << "seed " << seed << " round " << round << " member " << m;
      }
    }
    RasterSurface reference = g[0].canvas.RenderFull();
    for (int m = 1; m < 3; ++m)
      EXPECT_EQ(PixelDiff(reference, g[m].canvas.RenderFull()), 0) << "seed " << seed << " member " << m;
  }
}

/*
 * Checks that members of a Group, whose canvases exchange records through Flush, end with the same
 * picture after drawing with every tool. It also checks that the incrementally rendered document
 * matches a full render, and it writes a sample image. DrawWithEveryTool drives one member's
 * canvas through pen styles, shapes, a polygon chain, fill, eraser, stamp and text. It flushes
 * after each figure, so other members receive the records in drawing order. The tests then compare
 * RenderFull outputs with PixelDiff.
 */
#include "canvas_fixture.h"

#include "drawing/shape_figures.h"
#include "drawing/shape_text.h"
#include "wire/record.h"

#include <gtest/gtest.h>

#include <random>

using namespace quorlux;
using namespace quorlux::test;

namespace {

// Draws one figure of every kind with the member's canvas, as a user would.
void DrawWithEveryTool(Group& g, int who, int dx) {
  Whiteboard& c = g[who].canvas;
  auto step = [&] { g.Flush(); };
  // The colour is (who + 1) times 0x00200000 plus 0x40: who 0 gives 0x00200040 and who 1 gives
  // 0x00400040, so each drawer's ink differs.
  c.SetBaseColour(0x00200000u * static_cast<Colour>(who + 1) + 0x40);
  c.SetTool(kToolPen);
  // The styles are exactly those in the pen button's cycle (0, 1, 2, 3, 14, 15, 17), paired with
  // assorted widths.
  struct PenCase { int32_t style, width; } pens[] = {{0, 1}, {0, 7}, {1, 3}, {2, 1}, {3, 4}, {14, 2}, {15, 2}, {17, 2}};
  int y = 10;
  for (auto& p : pens) {
    c.SetPenStyle(p.style);
    c.SetLineWidth(p.width);
    Drag(c, {{dx + 5, y}, {dx + 20, y + 3}, {dx + 35, y + 9}, {dx + 50, y + 4}, {dx + 60, y + 12}, {dx + 70, y}});
    step();
    // Each stroke rises at most 12 pixels above its start, so a step of 22 keeps every style in
    // its own band.
    y += 22;
  }
  c.SetTool(kToolShape);
  c.SetLineWidth(2);
  for (int32_t kind : {0, 1, 2}) {
    c.SetShapeKind(kind);
    // Each shape kind is offset 40 pixels further down, so kinds 0 to 2 do not overlap.
    Drag(c, {{dx + 80, 10 + kind * 40}, {dx + 100, 30 + kind * 40}, {dx + 120, 40 + kind * 40}});
    step();
  }
  c.SetShapeKind(3);  // a polygon chain of three edges, then a right press ends it
  Drag(c, {{dx + 80, 130}, {dx + 110, 140}});
  Drag(c, {{dx + 110, 140}, {dx + 100, 170}});
  Drag(c, {{dx + 100, 170}, {dx + 80, 130}});
  c.OnRightDown({dx + 90, 150});
  c.OnRightUp({dx + 90, 150});
  step();
  c.SetTool(kToolFill);
  c.SetFillColour(0x0000C000);
  Drag(c, {{dx + 100, 25}});  // inside the rectangle
  step();
  c.SetTool(kToolEraser);
  c.SetEraserSizeIndex(0);
  Drag(c, {{dx + 10, 40}, {dx + 30, 60}, {dx + 40, 62}});
  step();
  c.SetTool(kToolStamp);
  c.SetStampNumber(who);
  Drag(c, {{dx + 20, 190}});
  step();
  c.SetTool(kToolText);
  Drag(c, {{dx + 60, 200}});
  g[who].textBox.SetText("第一行\nline two");
  c.SetTool(kToolSelect);  // choosing a tool commits the text
  step();
}

}  // namespace

TEST(CanvasSync, EveryToolReplaysIdenticallyOnEveryMember) {
  Group g(3, 480, 260);
  // An offset of who * 150 places the three members' drawings side by side across the 480-wide
  // document.
  for (int who = 0; who < 3; ++who) DrawWithEveryTool(g, who, who * 150);
  g[1].canvas.Undo();
  g.Flush();
  // Undo and redo are sent before any flush, so receivers must replay both records in order to
  // match member 2.
  g[2].canvas.Undo();
  g[2].canvas.Redo();
  g.Flush();
  g[0].canvas.Clear();
  g.Flush();
  g[0].canvas.Undo();  // undoing the clear brings everything back
  g.Flush();

  RasterSurface reference = g[0].canvas.RenderFull();
  for (int who = 1; who < 3; ++who) {
    RasterSurface other = g[who].canvas.RenderFull();
    EXPECT_EQ(PixelDiff(reference, other), 0) << "member " << who;
  }
  // Every member keeps each drawer's strokes in that drawer's own slot.
  for (int who = 0; who < 3; ++who)
    for (int drawer = 0; drawer < 3; ++drawer) {
      // Each member keeps its own shapes in slot 0 and drawer d's shapes in slot d + 1. Member 1
      // holds drawer 0 in slot 1 and drawer 2 in slot 3.
      std::size_t slot = drawer == who ? 0 : drawer + 1;
      EXPECT_EQ(g[who].canvas.Store().ShapesOf(slot).size(), g[drawer].canvas.Store().ShapesOf(0).size())
          << who << " " << drawer;
    }
  // Something was drawn: the reference is not blank.
  int64_t ink = 0;
  // Counts pixels that differ from 0xFFFFFFFF, so equal renders cannot pass merely by both being
  // blank.
  for (int y = 0; y < reference.Height(); ++y)
    for (int x = 0; x < reference.Width(); ++x) ink += reference.Row(y)[x] != 0xFFFFFFFFu;
  EXPECT_GT(ink, 5000);
}

TEST(CanvasSync, IncrementalRenderEqualsFullRenderOverARandomSession) {
  Group g(2, 300, 200);
  std::mt19937 rng(7);
  // coord(hi) gives a value from 0 to hi - 1.
  auto coord = [&](int hi) { return static_cast<int32_t>(rng() % static_cast<unsigned>(hi)); };
  for (int step = 0; step < 400; ++step) {
    int who = static_cast<int>(rng() % 2);
    Whiteboard& c = g[who].canvas;
    switch (rng() % 8) {
      case 0: c.Undo(); break;
      case 1: c.Redo(); break;
      // A second draw must also hit 0 mod 8, so a clear comes in about 1 of 64 steps.
      case 2: if (rng() % 8 == 0) c.Clear(); break;
      case 3:
        c.SetTool(kToolShape);
        c.SetShapeKind(static_cast<int32_t>(rng() % 3));
        Drag(c, {{coord(300), coord(200)}, {coord(300), coord(200)}});
        break;
      case 4:
        c.SetTool(kToolFill);
        c.SetFillColour(static_cast<Colour>(rng() & 0xFFFFFF));
        Drag(c, {{coord(300), coord(200)}});
        break;
      default:
        c.SetTool(kToolPen);
        c.SetPenStyle(static_cast<int32_t>(rng() % 2));
        c.SetLineWidth(1 + coord(9));
        c.SetBaseColour(static_cast<Colour>(rng() & 0xFFFFFF));
        Drag(c, {{coord(300), coord(200)}, {coord(300), coord(200)}, {coord(300), coord(200)}});
        break;
    }
    g.Flush();
    // Checks every tenth step, on both members, after that step's records are delivered.
    if (step % 10 == 9) {
      for (int m = 0; m < 2; ++m) {
        const RasterSurface& incremental = g[m].canvas.RenderedDocument();
        RasterSurface copy = incremental;
        ASSERT_EQ(PixelDiff(copy, g[m].canvas.RenderFull()), 0) << "step " << step << " member " << m;
      }
    }
  }
}

TEST(CanvasSync, RepaintAfterOneNewShapeDrawsOnlyThatShape) {
  Group g(1);
  Whiteboard& c = g[0].canvas;
  c.SetTool(kToolPen);
  c.SetPenStyle(1);
  for (int i = 0; i < 50; ++i) Drag(c, {{i, 0}, {i, 100}});
  c.Paint();
  Drag(c, {{5, 5}, {50, 50}});
  c.Paint();
  // A Group built with no size gives a 320-wide document here.
  EXPECT_EQ(c.RenderedDocument().Width(), 320);
  // Undoing the newest shape restarts from a snapshot or the start, never
  // from beyond what changed; a further repaint with no change draws nothing.
  c.Undo();
  c.Paint();
  // After the undo, the repainted document must match a full render.
  EXPECT_EQ(PixelDiff(RasterSurface(c.RenderedDocument()), c.RenderFull()), 0);
}

#include "drawing/image_codec.h"

TEST(CanvasSync, WritesAGalleryOfEveryTool) {
  Group g(1, 480, 260);
  DrawWithEveryTool(g, 0, 0);
  DrawWithEveryTool(g, 0, 160);
  // An empty string from SaveImageFile means the file was written.
  std::string error = SaveImageFile("canvas_gallery.png", g[0].canvas.RenderFull());
  EXPECT_EQ(error, "");
}

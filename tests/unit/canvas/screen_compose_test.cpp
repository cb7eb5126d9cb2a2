// A repaint redoes only the changed part of the screen; what it shows must
// equal a screen composed whole (white, then the view's part of a full
// render) after every kind of change.

#include "canvas/document_renderer.h"

#include "canvas_fixture.h"

#include <gtest/gtest.h>

#include <random>

namespace quorlux::test {
namespace {

// The whole composition the partial one must equal.
RasterSurface ComposedWhole(int w, int h, const RasterSurface& doc, const Rect& view) {
  RasterSurface screen(w, h);
  screen.Clear(kWhite);
  screen.Blit(0, 0, static_cast<int>(view.Width()), static_cast<int>(view.Height()), doc, view.left, view.top);
  return screen;
}

struct ComposeCase {
  const char* what;
  int docW, docH;      // the document, before the step
  Rect view;           // before the step
  int step;            // 0: draw on the document, 1: draw on the screen, 2: move the view,
                       // 3: grow the document, 4: resize the screen, 5: nothing
};

TEST(ScreenCompose, EqualsAWholeCompositionAfterEveryKindOfChange) {
  const ComposeCase cases[] = {
      {"a shape on the document", 300, 200, {0, 0, 160, 120}, 0},
      {"a shape on the document, scrolled", 300, 200, {50, 30, 210, 150}, 0},
      {"a marker drawn on the screen", 300, 200, {20, 10, 180, 130}, 1},
      {"the view moved", 300, 200, {0, 0, 160, 120}, 2},
      {"the document grew", 120, 100, {0, 0, 160, 120}, 3},
      {"the screen resized", 300, 200, {0, 0, 160, 120}, 4},
      {"nothing at all", 300, 200, {10, 10, 170, 130}, 5},
      {"a document smaller than the view", 100, 80, {0, 0, 160, 120}, 0},
  };
  for (const ComposeCase& c : cases) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
      std::mt19937 rng(seed);
      auto r = [&](int hi) { return static_cast<int>(rng() % static_cast<unsigned>(hi)); };
      RasterSurface doc(c.docW, c.docH);
      for (int k = 0; k < 5; ++k) doc.FillRect({r(c.docW), r(c.docH), r(c.docW), r(c.docH)}, rng() & 0xFFFFFF);
      RasterSurface screen(160, 120);
      Rect view = c.view;
      ScreenComposer composer;
      composer.Compose(screen, doc, doc.TakeChanged(), view);
      ASSERT_EQ(PixelDiff(screen, ComposedWhole(160, 120, doc, view)), 0) << c.what;
      for (int round = 0; round < 4; ++round) {
        switch (c.step) {
          case 0:
            doc.SelectPen(1 + r(9), rng() & 0xFFFFFF);
            doc.SelectSolidBrush(rng() & 0xFFFFFF);
            doc.Ellipse(r(c.docW) - 20, r(c.docH) - 20, r(c.docW) + 10, r(c.docH) + 10);
            break;
          case 1:
            screen.SetPenMode(PenMode::kNotXor);
            screen.SelectPen(1, kBlack);
            screen.SelectHollowBrush();
            screen.Rectangle(r(200) - 20, r(150) - 20, r(200), r(150));
            break;
          case 2: {
            const int dx = r(40), dy = r(30);
            view = {dx, dy, dx + 160, dy + 120};
            doc.SetPixel(r(c.docW), r(c.docH), rng() & 0xFFFFFF);
            break;
          }
          case 3: {
            RasterSurface grown(doc.Width() + 40, doc.Height() + 30, 0x00FFFF00);
            grown.Blit(0, 0, doc.Width(), doc.Height(), doc, 0, 0);
            doc = grown;
            break;
          }
          case 4:
            screen = RasterSurface(140 + r(40), 100 + r(40));
            view = {0, 0, screen.Width(), screen.Height()};
            break;
          default: break;
        }
        composer.Compose(screen, doc, doc.TakeChanged(), view);
        ASSERT_EQ(PixelDiff(screen, ComposedWhole(screen.Width(), screen.Height(), doc, view)), 0)
            << c.what << " seed " << seed << " round " << round;
      }
    }
  }
}

// Every random action, remote or local, scrolling included: the screen a
// repaint leaves equals the full render seen through the view.
TEST(ScreenCompose, TheCanvasScreenEqualsTheFullRenderAfterEveryAction) {
  for (unsigned seed : {1u, 2u, 3u}) {
    Group g(2, 160, 120);
    std::mt19937 rng(seed);
    auto r = [&](int hi) { return static_cast<int32_t>(rng() % static_cast<unsigned>(hi)); };
    for (int round = 0; round < 60; ++round) {
      const int m = r(2);
      Whiteboard& c = g[m].canvas;
      const int act = r(8);
      switch (act) {
        case 0: c.Undo(); break;
        case 1: c.Redo(); break;
        case 2:
          c.SetTool(kToolFill);
          c.SetFillColour(static_cast<Colour>(rng() & 0xFFFFFF));
          Drag(c, {{r(160), r(120)}});
          break;
        case 3:
          c.SetTool(kToolShape);
          c.SetShapeKind(r(3));
          c.SetLineWidth(1 + r(8));
          Drag(c, {{r(160), r(120)}, {r(160), r(120)}, {r(200), r(160)}});
          break;
        case 4: c.OnHScroll(r(2) ? ScrollCode::LineForward : ScrollCode::LineBack, 0); break;
        case 5: c.OnVScroll(r(2) ? ScrollCode::PageForward : ScrollCode::ToStart, 0); break;
        default:
          c.SetTool(kToolPen);
          c.SetPenStyle(r(2));
          c.SetLineWidth(1 + r(15));
          // Far points grow the document, so the bars have room to move.
          Drag(c, {{r(160), r(120)}, {r(300), r(260)}, {r(160), r(120)}});
          break;
      }
      g.Flush();
      for (int k = 0; k < 2; ++k) {
        Whiteboard& w = g[k].canvas;
        w.Paint();
        if (w.SplashShown()) continue;  // the start picture until the first stroke
        const RasterSurface full = w.RenderFull();
        const Rect& v = w.View().View();
        ASSERT_EQ(PixelDiff(w.Screen(), ComposedWhole(w.Screen().Width(), w.Screen().Height(), full, v)), 0)
            << "seed " << seed << " round " << round << " member " << k << " action " << act;
      }
    }
  }
}

}  // namespace
}  // namespace quorlux::test

#include "canvas/canvas_view.h"

#include <gtest/gtest.h>

using namespace quorlux;

TEST(CanvasView, FreshControlShowsWholeDocumentWithoutScrolling) {
  CanvasView v;
  v.OnSize(600, 400);
  EXPECT_EQ(v.Document(), (CanvasRect{0, 0, 600, 400}));
  EXPECT_EQ(v.HBar(), ScrollBarState{});
  EXPECT_EQ(v.VBar(), ScrollBarState{});
  EXPECT_EQ(v.Offset(), (CanvasPoint{0, 0}));
}

TEST(CanvasView, DocumentGrowsButNeverShrinks) {
  CanvasView v;
  v.OnSize(600, 400);
  v.GrowDocument({900, 300});
  v.OnSize(600, 400);
  EXPECT_EQ(v.Document().right, 900);
  EXPECT_EQ(v.HBar().max, 300);
  EXPECT_EQ(v.VBar().max, 0);
  v.OnSize(300, 200);  // shrinking the window
  EXPECT_EQ(v.Document(), (CanvasRect{0, 0, 900, 400}));
  EXPECT_EQ(v.HBar().max, 600);
  // Hostile coordinates: growth stops at the limit, negatives change nothing.
  v.GrowDocument({2'000'000'000, -5});
  EXPECT_EQ(v.Document().right, CanvasView::kMaxDocumentSide);
  EXPECT_EQ(v.Document().bottom, 400);
}

TEST(CanvasView, ScrollSteps) {
  CanvasView v;
  v.OnSize(100, 100);
  v.GrowDocument({110, 100});
  v.RefreshBars();
  ASSERT_EQ(v.HBar().max, 10);
  struct Step { ScrollCode code; int32_t thumb; int32_t pos; } steps[] = {
      {ScrollCode::LineBack, 0, 0},      // already at the start
      {ScrollCode::LineForward, 0, 1},
      {ScrollCode::ThumbTrack, 8, 8},
      {ScrollCode::LineForward, 0, 9},
      {ScrollCode::LineForward, 0, 9},   // one short of the largest position: no step
      {ScrollCode::PageBack, 0, 9},      // page steps do nothing
      {ScrollCode::ThumbPosition, 2, 9},
      {ScrollCode::ToStart, 0, 0},
      {ScrollCode::ThumbTrack, 99, 10},  // clamped to the range
  };
  for (auto& s : steps) {
    v.OnHScroll(s.code, s.thumb);
    EXPECT_EQ(v.HBar().pos, s.pos);
    EXPECT_EQ(v.Offset().x, s.pos);
    EXPECT_EQ(v.View().Width(), 100);
  }
}

TEST(CanvasView, PanningStaysInsideTheDocumentAndTheArea) {
  CanvasView v;
  v.OnSize(100, 100);
  CanvasPoint pan{50, 50};
  EXPECT_FALSE(v.Pan({60, 50}, pan)) << "no area before the first left press";
  v.GrowDocument({300, 300});
  v.RefreshBars();
  v.SetPanArea({0, 0, 100, 100});
  EXPECT_TRUE(v.Pan({100 - 1, 50}, pan));  // drag right: view would move left past 0
  EXPECT_EQ(v.Offset().x, 0);
  EXPECT_TRUE(v.Pan({9, 9}, pan));          // drag left/up by 90: view moves right/down
  EXPECT_EQ(v.Offset(), (CanvasPoint{90, 41}));
  EXPECT_EQ(v.HBar().pos, 90);
  EXPECT_FALSE(v.Pan({150, 10}, pan));      // outside the area
}

#include "canvas_fixture.h"

#include "../base/temp_dir.h"
#include "base/log_file.h"
#include "base/text_codec.h"
#include "drawing/shape_figures.h"
#include "drawing/shape_images.h"
#include "drawing/shape_text.h"
#include "wire/record.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace quorlux;
using namespace quorlux::test;

namespace {

int CountSent(const Member& m, MsgCode code) {
  int n = 0;
  for (auto& r : m.sent) n += ReadHeader(r.data()).type == code;
  return n;
}

template <class T>
const T* ShapeAt(const Whiteboard& c, std::size_t slot, std::size_t i) {
  return dynamic_cast<const T*>(c.Store().ShapesOf(slot).at(i).get());
}

}  // namespace

TEST(CanvasRules, LocalToolEdgeCases) {
  Group g(2, 300, 200);
  Whiteboard& c = g[0].canvas;

  // A single click with the freehand pen stores a stroke of two points.
  c.SetTool(kToolPen);
  Drag(c, {{10, 10}});
  auto* hand = ShapeAt<FreehandStroke>(c, 0, 0);
  ASSERT_NE(hand, nullptr);
  EXPECT_EQ(hand->points.size(), 2u);

  // A rectangle released where it was pressed stores nothing, but the
  // pointer-up record still goes out.
  c.SetTool(kToolShape);
  c.SetShapeKind(0);
  int ups = CountSent(g[0], MSG_DRAW_END);
  Drag(c, {{50, 50}, {60, 60}, {50, 50}});
  EXPECT_EQ(c.Store().ShapesOf(0).size(), 1u);
  EXPECT_EQ(CountSent(g[0], MSG_DRAW_END), ups + 1);

  // Three polygon drags chain their edges; a right press starts a new polygon.
  c.SetShapeKind(3);
  Drag(c, {{10, 100}, {40, 110}});
  Drag(c, {{70, 70}, {80, 130}});   // continues from (40, 110), wherever pressed
  Drag(c, {{0, 0}, {10, 100}});
  c.OnRightDown({5, 5});
  c.OnRightUp({5, 5});
  Drag(c, {{200, 100}, {220, 120}});
  struct Edge { int x1, y1, x2, y2; } edges[] = {
      {10, 100, 40, 110}, {40, 110, 80, 130}, {80, 130, 10, 100}, {200, 100, 220, 120}};
  for (std::size_t i = 0; i < 4; ++i) {
    auto* e = ShapeAt<PolygonEdge>(c, 0, 1 + i);  // after the freehand dot
    ASSERT_NE(e, nullptr) << i;
    EXPECT_EQ(e->x1, edges[i].x1) << i;
    EXPECT_EQ(e->y1, edges[i].y1) << i;
    EXPECT_EQ(e->x2, edges[i].x2) << i;
    EXPECT_EQ(e->y2, edges[i].y2) << i;
  }

  // A stamp within 40 pixels of the document's right or bottom edge is
  // neither stored nor sent.
  c.SetTool(kToolStamp);
  std::size_t before = c.Store().ShapesOf(0).size();
  Drag(c, {{265, 20}});
  Drag(c, {{20, 165}});
  EXPECT_EQ(c.Store().ShapesOf(0).size(), before);
  EXPECT_EQ(CountSent(g[0], MSG_DRAW_STAMP), 0);
  Drag(c, {{255, 155}});
  EXPECT_EQ(c.Store().ShapesOf(0).size(), before + 1);
  EXPECT_EQ(CountSent(g[0], MSG_DRAW_STAMP), 1);

  // Opacity 0.5 with red gives the lightened colour on the local shape and
  // in the record, so that every member draws what the author sees.
  c.SetTool(kToolPen);
  c.SetPenStyle(1);
  c.SetOpacity(0.5f);
  c.SetBaseColour(0x000000FF);
  g[0].sent.clear();
  Drag(c, {{5, 5}, {30, 30}});
  auto* line = dynamic_cast<const LineShape*>(c.Store().ShapesOf(0).back().get());
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->colour, 0x007F7FFFu);
  auto begin = *ReadRecord<DrawBeginRecord>(g[0].sent.front().data(), g[0].sent.front().size());
  EXPECT_EQ(begin.colour, 0x007F7FFFu);
  EXPECT_EQ(begin.subType, 1);
  EXPECT_FALSE(c.IsClean());
}

TEST(CanvasRules, HistoryActsOnOneSlotEverywhere) {
  Group g(2, 200, 150);
  Whiteboard& a = g[0].canvas;
  Whiteboard& b = g[1].canvas;
  a.SetTool(kToolPen);
  a.SetPenStyle(1);
  b.SetTool(kToolPen);
  b.SetPenStyle(1);

  a.Undo();  // nothing to undo: nothing sent
  EXPECT_EQ(CountSent(g[0], MSG_DRAW_UNDO), 0);

  Drag(a, {{10, 10}, {100, 10}});  // A1
  Drag(b, {{10, 50}, {100, 50}});  // B1
  Drag(a, {{10, 90}, {100, 90}});  // A2
  g.Flush();
  a.Undo();
  b.Undo();
  g.Flush();
  // A2 and B1 are hidden on both copies, A1 remains.
  EXPECT_EQ(a.Drawer(0).undoDepth, 1);
  EXPECT_EQ(b.Drawer(1).undoDepth, 1);
  EXPECT_EQ(PixelDiff(a.RenderFull(), b.RenderFull()), 0);
  // Drawing after an undo drops the undone shape for good.
  Drag(a, {{10, 120}, {100, 120}});
  g.Flush();
  EXPECT_EQ(a.Store().ShapesOf(0).size(), 2u);
  EXPECT_EQ(b.Store().ShapesOf(1).size(), 2u);
  a.Redo();
  EXPECT_EQ(CountSent(g[0], MSG_DRAW_REDO), 0) << "nothing left to redo";

  // Clear, then undo the clear: everything is back, on both copies.
  RasterSurface beforeClear = a.RenderFull();
  a.Clear();
  g.Flush();
  EXPECT_NE(PixelDiff(beforeClear, b.RenderFull()), 0);
  a.Undo();
  g.Flush();
  EXPECT_EQ(PixelDiff(beforeClear, a.RenderFull()), 0);
  EXPECT_EQ(PixelDiff(beforeClear, b.RenderFull()), 0);
}

TEST(CanvasRules, FirstDrawingWipesTheSplashSilently) {
  Group g(2, 200, 150);
  // The fixture's canvases still show the splash: nothing was drawn yet.
  ASSERT_TRUE(g[0].canvas.SplashShown());
  g[0].canvas.SetTool(kToolPen);
  Drag(g[0].canvas, {{10, 10}, {20, 20}});
  EXPECT_FALSE(g[0].canvas.SplashShown());
  EXPECT_EQ(CountSent(g[0], MSG_DRAW_CLEAR), 0);
  EXPECT_EQ(g[0].canvas.Store().ShapesOf(0).size(), 1u) << "no clear marker";
  g.Flush();
  EXPECT_FALSE(g[1].canvas.SplashShown()) << "a received press clears it too";
}

TEST(CanvasRules, ReceivedRecordsAreCheckedAndMended) {
  TempDirFixture tmp;
  AppLog().SetThreshold(6);
  Group g(2, 200, 150);
  Whiteboard& b = g[1].canvas;
  auto begin = MakeRecord<DrawBeginRecord>(MSG_DRAW_BEGIN, 100);
  begin.senderId = 100;
  begin.tool = kToolPen;
  begin.subType = 1;
  begin.width = 1;
  begin.x = begin.y = 10;
  auto deliver = [&](const auto& r, std::size_t len = 0) {
    b.HandleRecord(reinterpret_cast<const uint8_t*>(&r), len ? len : sizeof r);
  };
  deliver(begin);
  EXPECT_EQ(b.Drawer(1).tool, kToolPen);

  // Tool 9: logged, and the press replays with the slot's previous tool.
  begin.tool = 9;
  deliver(begin);
  EXPECT_EQ(b.Drawer(1).tool, kToolPen);
  std::ifstream log("Log/finchet.log", std::ios::binary);
  std::stringstream ss;
  ss << log.rdbuf();
  EXPECT_NE(ss.str().find(Utf8ToGbk("类型错误")), std::string::npos);

  auto end = MakeRecord<DrawPointRecord>(MSG_DRAW_END, 100);
  end.senderId = 100;
  end.x = 50;
  end.y = 60;
  deliver(end);
  ASSERT_EQ(b.Store().ShapesOf(1).size(), 1u);

  // Short records, unknown senders: nothing happens.
  deliver(end, sizeof end - 1);
  auto stranger = end;
  stranger.senderId = 555;
  deliver(stranger);
  EXPECT_EQ(b.Store().ShapesOf(1).size(), 1u);

  // Absurd coordinates do not grow the document past its limit.
  auto move = MakeRecord<DrawPointRecord>(MSG_DRAW_MOVE, 100);
  move.senderId = 100;
  move.x = 2'000'000'000;
  move.y = -2'000'000'000;
  deliver(move);
  EXPECT_EQ(b.View().Document().right, CanvasView::kMaxDocumentSide);
  EXPECT_EQ(b.View().Document().bottom, 150);

  // A text replacing a number that is not there is added, removing nothing.
  TextRecord text;
  FillTextRecord(text, 100, 101, 999, 5, 5, "你好", 0, "宋体", 14, 200, 150);
  deliver(text);
  EXPECT_EQ(b.Store().ShapesOf(1).size(), 2u);
  FillTextRecord(text, 100, 102, 101, 5, 5, "再见", 0, "宋体", 14, 200, 150);
  deliver(text);
  ASSERT_EQ(b.Store().ShapesOf(1).size(), 2u) << "101 replaced by 102";
  EXPECT_EQ(ShapeAt<TextShape>(b, 1, 1)->textId, 102);
}

TEST(CanvasRules, TextCommitAndReEdit) {
  Group g(2, 300, 200);
  Whiteboard& a = g[0].canvas;
  a.SetTool(kToolText);
  Drag(a, {{10, 20}});
  g[0].textBox.SetText("a longer first line\nshort");
  a.SetTool(kToolSelect);
  Drag(a, {{250, 180}});  // the select tool on empty board: nothing
  a.SetTool(kToolText);
  Drag(a, {{10, 120}});
  g[0].textBox.SetText("  \n ");
  a.SetTool(kToolSelect);  // blank: nothing stored
  g.Flush();
  ASSERT_EQ(a.Store().ShapesOf(0).size(), 1u);
  auto* t = ShapeAt<TextShape>(a, 0, 0);
  EXPECT_EQ(t->textId, 100);
  EXPECT_EQ(t->text, "a longer first line\nshort");
  EXPECT_EQ(t->x1, 10);
  EXPECT_EQ(t->y1, 20);
  EXPECT_EQ(t->y2, 20 + 2 * 14 + 8);
  EXPECT_GT(t->x2, 10 + 3);

  // Picking the text up and committing an edit replaces it everywhere.
  Drag(a, {{12, 22}});  // select tool press on the text: re-edit
  EXPECT_EQ(a.Tool(), kToolText);
  EXPECT_EQ(g[0].textBox.text(), "a longer first line\nshort");
  g[0].textBox.SetText("edited");
  a.SetTool(kToolSelect);
  g.Flush();
  ASSERT_EQ(a.Store().ShapesOf(0).size(), 1u);
  EXPECT_EQ(ShapeAt<TextShape>(a, 0, 0)->textId, 101);
  ASSERT_EQ(g[1].canvas.Store().ShapesOf(1).size(), 1u);
  EXPECT_EQ(ShapeAt<TextShape>(g[1].canvas, 1, 0)->text, "edited");

  // Emptying a re-edited text puts the original back on every copy.
  Drag(a, {{12, 22}});
  g[0].textBox.SetText("");
  a.SetTool(kToolSelect);
  g.Flush();
  ASSERT_EQ(g[1].canvas.Store().ShapesOf(1).size(), 1u);
  EXPECT_EQ(ShapeAt<TextShape>(g[1].canvas, 1, 0)->text, "edited");
  EXPECT_EQ(ShapeAt<TextShape>(a, 0, 0)->text, "edited");
}

TEST(CanvasRules, BroadcastMemberDrawsLocallyButSendsNothing) {
  Group g(2, 200, 150);
  g[1].maySend = false;
  g[1].canvas.SetTool(kToolPen);
  Drag(g[1].canvas, {{10, 10}, {50, 50}});
  g.Flush();
  EXPECT_TRUE(g[1].sent.empty());
  EXPECT_EQ(g[1].canvas.Store().ShapesOf(0).size(), 1u);
  EXPECT_EQ(g[0].canvas.Store().ShapesOf(2).size(), 0u);
}

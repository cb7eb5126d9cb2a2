// What a peer's records can make a copy hold and do: the document cap, the
// stroke budget, the history limit and memory for texts.

#include "canvas_fixture.h"

#include "base/text_codec.h"
#include "drawing/image_codec.h"
#include "drawing/shape_images.h"
#include "drawing/shape_text.h"
#include "drawing/stroke_budget.h"
#include "wire/record.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <random>
#include <string>

using namespace quorlux;
using namespace quorlux::test;

namespace {

// Resident memory of this process, MiB, by its /proc/self/status key.
int64_t StatusMiB(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::stoll(line.substr(std::string(key).size())) / 1024;
  return -1;
}

// The growth of resident memory at its peak since construction. Tests that
// ran before in the same process (a whole-binary run rather than ctest's one
// process per test) must not count: the high-water mark is reset first.
class PeakGrowth {
 public:
  PeakGrowth() {
    std::ofstream("/proc/self/clear_refs") << "5";
    base_ = StatusMiB("VmRSS:");
  }
  int64_t MiB() const { return StatusMiB("VmHWM:") - base_; }

 private:
  int64_t base_ = 0;
};

template <class R>
void Deliver(Whiteboard& c, const R& r) {
  c.HandleRecord(reinterpret_cast<const uint8_t*>(&r), sizeof r);
}

// Records from member 0 (id 100), as member 1 receives them.
DrawBeginRecord Begin(int tool, int sub, int width, Point p) {
  auto r = MakeRecord<DrawBeginRecord>(MSG_DRAW_BEGIN, 100);
  r.senderId = 100;
  r.tool = tool;
  r.subType = sub;
  r.width = width;
  r.colour = 0x0000FF;
  r.x = p.x;
  r.y = p.y;
  return r;
}

DrawPointRecord At(MsgCode code, Point p) {
  auto r = MakeRecord<DrawPointRecord>(code, 100);
  r.senderId = 100;
  r.x = p.x;
  r.y = p.y;
  return r;
}

int64_t InkedPixels(const RasterSurface& s, Rect box) {
  int64_t n = 0;
  for (int y = box.top; y < box.bottom; ++y)
    for (int x = box.left; x < box.right; ++x) n += (s.Row(y)[x] & 0xFFFFFF) != 0xFFFFFF;
  return n;
}

}  // namespace

TEST(CanvasLimits, DocumentGrowsWithinTheSurfaceCaps) {
  struct Case {
    DocumentArea from;
    int64_t w, h;
    DocumentArea to;
  } cases[] = {
      {{320, 240}, 900, 100, {900, 240}},                     // ordinary growth, never shrinking
      {{320, 240}, 16383, 16383, {16383, 4096}},              // width first, the height takes the rest
      {{320, 240}, INT64_MAX, INT64_MAX, {16384, 4096}},
      {{320, 8000}, 16383, 0, {8388, 8000}},                  // the pixel cap limits the width too
      {{16384, 4096}, 20000, 20000, {16384, 4096}},           // full: nothing moves
      {{0, 0}, -5, -7, {0, 0}},
  };
  for (const Case& c : cases) {
    const DocumentArea got = GrownArea(c.from, c.w, c.h);
    EXPECT_EQ(got.width, c.to.width) << c.w << " x " << c.h;
    EXPECT_EQ(got.height, c.to.height) << c.w << " x " << c.h;
    EXPECT_LE(int64_t(got.width) * got.height, kMaxDocumentPixels);
  }
}

// A point at the far end of the coordinate range grows the document only to
// the cap the raster surface can hold: the copy keeps painting and saving,
// and the snapshots of a huge document do not multiply its memory.
TEST(CanvasLimits, HugePointsLeaveTheCanvasPaintingAndSaving) {
  PeakGrowth memory;
  for (Point far : {Point{16383, 16383}, Point{INT_MAX, INT_MAX}}) {
    SCOPED_TRACE(far.x);
    Group g(2, 320, 240);
    Whiteboard& b = g[1].canvas;
    Deliver(b, Begin(kToolPen, kPenFreehand, 3, {10, 10}));
    Deliver(b, At(MSG_DRAW_MOVE, far));
    Deliver(b, At(MSG_DRAW_END, far));
    const Rect& doc = b.View().Document();
    EXPECT_LE(doc.Width(), kMaxDocumentSide);
    EXPECT_LE(doc.Width() * doc.Height(), kMaxDocumentPixels);
    EXPECT_GT(doc.Width() * doc.Height(), int64_t(16) << 20);  // it did grow, as far as allowed

    // Later drawing still shows, on screen, in the kept document and in a
    // full render; hundreds of shapes on the huge document keep no pile of
    // full-size snapshots.
    for (int i = 0; i < 600; ++i) {
      Deliver(b, Begin(kToolPen, kPenFreehand, 5, {50 + i % 100, 60}));
      Deliver(b, At(MSG_DRAW_END, {60 + i % 100, 100}));
      if (i % 100 == 0) b.Paint();
    }
    b.Paint();
    EXPECT_GT(InkedPixels(b.Screen(), {40, 50, 180, 110}), 100);
    EXPECT_EQ(b.RenderedDocument().Width(), doc.Width());
    RasterSurface saved = b.RenderFull();
    ASSERT_FALSE(saved.IsEmpty());
    EXPECT_EQ(saved.Width(), doc.Width());
    EXPECT_EQ(saved.Height(), doc.Height());
    EXPECT_GT(InkedPixels(saved, {40, 50, 180, 110}), 100);
    EncodedImage bmp = EncodeImage(saved, ImageFormat::kBmp);
    EXPECT_TRUE(bmp.ok()) << bmp.error;
  }
  // Document 256 MiB, the render for saving another 256 MiB; four
  // snapshots of the document would add a gigabyte.
  EXPECT_LT(memory.MiB(), 900);
}

// Every kind of stroke stops taking points at its budget, on the sender's
// copy and the receiver's alike, and an ordinary stroke never meets it.
TEST(CanvasLimits, StrokesStopAtTheirBudgetOnEveryCopy) {
  struct Case {
    const char* what;
    int tool, sub, width;
    Point a, b;
  } cases[] = {
      {"freehand w1000 far", kToolPen, kPenFreehand, 1000, {0, 0}, {16383, 4095}},
      {"freehand w1000 dense", kToolPen, kPenFreehand, 1000, {300, 200}, {301, 201}},
      {"spray", kToolPen, kPenSpray, 1, {5, 5}, {6, 6}},
      {"eraser 128", kToolEraser, 3, 1, {0, 0}, {300, 200}},
      {"railway far", kToolPen, 8, 1, {0, 0}, {16383, 4095}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Group g(2, 320, 240);
    Whiteboard& a = g[0].canvas;
    a.SetTool(c.tool);
    a.SetLineWidth(c.width);
    if (c.tool == kToolPen) a.SetPenStyle(c.sub);
    if (c.tool == kToolEraser) a.SetEraserSizeIndex(c.sub);
    a.OnLeftDown(c.a);
    for (int i = 0; i < 300000; ++i) a.OnMouseMove(i % 2 ? c.b : c.a, true, false, false);
    a.OnLeftUp(c.b);
    g.Flush();
    const ShapeList& mine = a.Store().ShapesOf(0);
    const ShapeList& theirs = g[1].canvas.Store().ShapesOf(1);
    ASSERT_EQ(mine.size(), 1u);
    ASSERT_EQ(theirs.size(), 1u);
    EXPECT_EQ(mine[0]->MemoryBytes(), theirs[0]->MemoryBytes());  // the same points
    EXPECT_LT(mine[0]->MemoryBytes(), 300000 * sizeof(Point));     // not all of them
  }
  // A long ordinary stroke: fifty times across the screen at width 20.
  StrokeBudget budget;
  for (int i = 0; i < 50 * 192; ++i)
    ASSERT_TRUE(budget.Spend(PenSegmentCost({i % 192 * 10, 500}, {i % 192 * 10 + 10, 505}, 20)));
}

// A million clear records do not make a million shapes: the slot's history
// stops at its limit, dropping its oldest shapes, and still undoes.
TEST(CanvasLimits, HistoryOfASlotIsBounded) {
  Group g(2, 64, 48);
  Whiteboard& b = g[1].canvas;
  auto clear = MakeRecord<DrawSenderRecord>(MSG_DRAW_CLEAR, 100);
  clear.senderId = 100;
  for (int i = 0; i < 1000000; ++i) {
    Deliver(b, clear);
    if (i % 100000 == 0) b.Paint();
  }
  b.Paint();
  EXPECT_LE(b.Store().ShapesOf(1).size(), Whiteboard::kMaxHistoryShapes);
  EXPECT_GE(b.Store().ShapesOf(1).size(), Whiteboard::kMaxHistoryShapes - Whiteboard::kHistoryTrim);

  // Drawn after the clears, undone, redone: as before the limit.
  Deliver(b, Begin(kToolPen, kPenFreehand, 4, {5, 5}));
  Deliver(b, At(MSG_DRAW_END, {40, 30}));
  b.Paint();
  const int64_t inked = InkedPixels(b.Screen(), {0, 0, 64, 48});
  EXPECT_GT(inked, 20);
  auto undo = MakeRecord<DrawSenderRecord>(MSG_DRAW_UNDO, 100);
  undo.senderId = 100;
  Deliver(b, undo);
  EXPECT_EQ(InkedPixels(b.Screen(), {0, 0, 64, 48}), 0);
  auto redo = undo;
  redo.h.type = MSG_DRAW_REDO;
  Deliver(b, redo);
  EXPECT_EQ(InkedPixels(b.Screen(), {0, 0, 64, 48}), inked);

  // By memory: big pictures push the oldest out; the newest always stays.
  for (int i = 0; i < 12; ++i)
    b.AddPicture(1, std::make_unique<RasterSurface>(2000, 2000, 0x00336699), i, false, {0, 0});
  EXPECT_LE(b.Store().SlotBytes(1), Whiteboard::kMaxHistoryBytes + 2000u * 2000u * 4u + 64u);
  EXPECT_EQ(static_cast<const PictureShape*>(b.Store().ShapesOf(1).back().get())->pictureId, 11);
}

// A thousand texts with random heights, faces and characters: fonts come
// from one bounded cache, so the copy stays small.
TEST(CanvasLimits, ThousandTextsOfRandomHeightsStaySmall) {
  PeakGrowth memory;
  Group g(2, 1024, 768);
  Whiteboard& b = g[1].canvas;
  Deliver(b, Begin(kToolPen, kPenFreehand, 1, {0, 0}));  // the first drawing ends the splash
  Deliver(b, At(MSG_DRAW_END, {0, 0}));
  std::mt19937 rng(13);
  const char* faces[] = {"宋体", "黑体", "楷体_GB2312", "仿宋", "No Such Face"};
  for (int i = 0; i < 1000; ++i) {
    std::string gbk;
    const int chars = 1 + static_cast<int>(rng() % 511);
    for (int k = 0; k < chars; ++k) {
      if (rng() % 8 == 0) {
        gbk += rng() % 4 ? static_cast<char>('A' + rng() % 26) : '\n';
        continue;
      }
      gbk += static_cast<char>(0xB0 + rng() % 0x38);  // a GB2312 hanzi
      gbk += static_cast<char>(0xA1 + rng() % 0x5E);
    }
    std::string face = rng() % 3 ? faces[rng() % 5] : "face" + std::to_string(rng() % 100000);
    const int32_t height = rng() % 2 ? static_cast<int32_t>(rng()) : static_cast<int32_t>(rng() % 600) - 300;
    TextRecord t;
    FillTextRecord(t, 100, static_cast<uint16_t>(100 + i), 0, static_cast<int32_t>(rng() % 900),
                   static_cast<int32_t>(rng() % 700), GbkToUtf8(CutGbk(gbk, 1023)), rng() & 0xFFFFFF, face,
                   height, 1024, 768);
    Deliver(b, t);
    if (i % 100 == 99) b.Paint();
  }
  b.Paint();
  EXPECT_EQ(b.Store().ShapesOf(1).size(), 1001u);  // the dot and the texts
  EXPECT_GT(InkedPixels(b.Screen(), {0, 0, 1024, 768}), 10000);
  EXPECT_LT(memory.MiB(), 300);
}

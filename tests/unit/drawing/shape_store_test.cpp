// The shape store: slots, appends, copies of the point lists, limits,
// removal and finding, and the text record's limits.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/text_codec.h"
#include "drawing/raster_surface.h"
#include "drawing/shape_figures.h"
#include "drawing/shape_images.h"
#include "drawing/shape_patterned.h"
#include "drawing/shape_store.h"
#include "drawing/shape_strokes.h"
#include "drawing/shape_text.h"
#include "wire/msg_bodies.h"

namespace quorlux {
namespace {

// Gathers the serial of each shape in the slot, in stored order, so tests can compare order after
// appends and removals as one vector; an unknown slot gives an empty vector, as ShapesOf returns
// nothing for it.
std::vector<int32_t> Serials(const ShapeStore& store, std::size_t slot) {
  std::vector<int32_t> out;
  for (const auto& g : store.ShapesOf(slot)) out.push_back(g->serial);
  return out;
}

// A fresh store already has slot 0, so shapes can be added without calling AddSlot first.
TEST(ShapeStore, NewStoreHasOneEmptySlot) {
  ShapeStore store;
  EXPECT_EQ(store.SlotCount(), 1u);
  EXPECT_TRUE(store.ShapesOf(0).empty());
  EXPECT_TRUE(store.StrokePoints(0).empty());
  EXPECT_TRUE(store.PatternPoints(0).empty());
}

// The slot is the last argument. The line (serial 1) and the clear marker (serial 3) go to slot 0
// and the rectangle (serial 2) to slot 1, so each slot keeps its own order whatever the
// interleaving.
TEST(ShapeStore, AppendsPerSlotInOrder) {
  ShapeStore store;
  ASSERT_TRUE(store.AddSlot());
  EXPECT_TRUE(store.AddLine(0, 0, 5, 5, 1, kBlack, 1, 0, 0));
  EXPECT_TRUE(store.AddRectangle(0, 0, 5, 5, 2, kBlack, 1, 0, 1));
  EXPECT_TRUE(store.AddClear(3, 0));
  EXPECT_EQ(Serials(store, 0), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(Serials(store, 1), (std::vector<int32_t>{2}));
}

// The loop makes 256 calls on top of the initial slot, reaching 257; the next AddSlot fails and
// leaves the count as it was.
TEST(ShapeStore, SlotLimitIs257) {
  ShapeStore store;
  for (int i = 1; i < 257; ++i) ASSERT_TRUE(store.AddSlot());
  EXPECT_EQ(store.SlotCount(), 257u);
  EXPECT_FALSE(store.AddSlot());
  EXPECT_EQ(store.SlotCount(), 257u);
  // The last slot works like any other, patterned strokes included (every
  // slot has its own pattern point list).
  store.PatternPoints(256) = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}};
  // Slot 30 gets a different list so the check below shows AddPatterned on slot 256 reads only
  // that slot's list and leaves other slots' lists untouched.
  store.PatternPoints(30) = {{9, 9}};
  EXPECT_TRUE(store.AddPatterned(14, 7, 256));
  ASSERT_EQ(store.ShapesOf(256).size(), 1u);
  // The static_cast is sound here because the size check above proves the slot's only shape came
  // from AddPatterned.
  EXPECT_EQ(static_cast<PatternedShape*>(store.ShapeAt(256, 0))->points.size(), 5u);
  EXPECT_EQ(store.PatternPoints(30).size(), 1u);
}

// Slot 1 does not exist in a new store. Every Add call reports false and stores nothing.
// AddPicture takes its slot as its second argument, not its last.
TEST(ShapeStore, BadSlotStoresNothing) {
  ShapeStore store;
  TextRecord rec{};
  const std::size_t bad = 1;
  EXPECT_FALSE(store.AddLine(0, 0, 1, 1, 1, kBlack, 1, 0, bad));
  EXPECT_FALSE(store.AddArrow(0, 0, 1, 1, 1, kBlack, 1, 0, bad));
  EXPECT_FALSE(store.AddRectangle(0, 0, 1, 1, 1, kBlack, 1, 0, bad));
  EXPECT_FALSE(store.AddEllipse(0, 0, 1, 1, 1, kBlack, 1, 0, bad));
  EXPECT_FALSE(store.AddCircle(0, 0, 1, 1, 1, kBlack, 1, 0, bad));
  EXPECT_FALSE(store.AddPolygonEdge(0, 0, 1, 1, 1, kBlack, 1, 0, bad));
  EXPECT_FALSE(store.AddHand(1, kBlack, 1, 0, bad));
  EXPECT_FALSE(store.AddSpray(1, kBlack, 1, 0, bad));
  EXPECT_FALSE(store.AddEraser(1, kBlack, 8, 1, 0, bad));
  EXPECT_FALSE(store.AddFill(0, 0, 1, kBlack, bad));
  EXPECT_FALSE(store.AddPicture(1, bad, 5, false, 0, 0));
  EXPECT_FALSE(store.AddStamp(1, 0, 0, nullptr, bad));
  EXPECT_FALSE(store.AddText(1, 0, 0, 9, 9, rec, bad));
  EXPECT_FALSE(store.AddPatterned(5, 1, bad));
  EXPECT_FALSE(store.AddClear(1, bad));
  EXPECT_TRUE(store.ShapesOf(0).empty());
  EXPECT_TRUE(store.ShapesOf(bad).empty());
  EXPECT_EQ(store.ShapeAt(bad, 0), nullptr);
  EXPECT_FALSE(store.RemoveShapeAt(bad, 0));
  // The point lists of a bad slot are a scratch list that never keeps points.
  store.StrokePoints(bad).push_back({1, 1});
  // The push went into a list that is empty again on the next call, and slot 0's list is not
  // touched.
  EXPECT_TRUE(store.StrokePoints(bad).empty());
  EXPECT_TRUE(store.StrokePoints(0).empty());
}

// Hand and spray are added while the list holds one point. The push after them changes only what
// the eraser copies, so the first two keep one point and the eraser gets two.
TEST(ShapeStore, PointListShapesCopyTheSlotList) {
  ShapeStore store;
  store.StrokePoints(0) = {{7, 8}};
  ASSERT_TRUE(store.AddHand(1, kBlack, 3, 0, 0));
  ASSERT_TRUE(store.AddSpray(2, kBlack, 3, 0, 0));
  store.StrokePoints(0).push_back({9, 9});
  ASSERT_TRUE(store.AddEraser(3, kBlack, 32, 3, 0, 0));
  // A copy: the slot's list is still there (the caller empties it).
  EXPECT_EQ(store.StrokePoints(0).size(), 2u);
  // dynamic_cast yields null if a slot holds the wrong class, and the ASSERT below then stops the
  // test before any dereference.
  auto* hand = dynamic_cast<FreehandStroke*>(store.ShapeAt(0, 0));
  auto* spray = dynamic_cast<SprayStroke*>(store.ShapeAt(0, 1));
  auto* eraser = dynamic_cast<EraserStroke*>(store.ShapeAt(0, 2));
  ASSERT_TRUE(hand && spray && eraser);
  EXPECT_EQ(hand->points, (std::vector<Point>{{7, 8}}));
  EXPECT_EQ(spray->points, (std::vector<Point>{{7, 8}}));
  EXPECT_EQ(eraser->points.size(), 2u);
  EXPECT_EQ(eraser->size, 32);
  EXPECT_EQ(hand->width, 3);
}

TEST(ShapeStore, AddPatternedTakesAndEmptiesThePatternList) {
  struct Case {
    int style;
    bool stored;
  };
  // Every patterned style 4..18 has a class (4 and 6 included, so that such
  // strokes survive a repaint); 0..3 and ids out of range have none.
  std::vector<Case> cases;
  // Styles -1 through 19 step one past each end of the stored range 4..18, so 15 of the 21 cases
  // are expected to succeed.
  for (int style = -1; style <= 19; ++style) cases.push_back({style, style >= 4 && style <= 18});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    ShapeStore store;
    store.PatternPoints(0) = {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}};
    // On success the slot's pattern list moves into the shape and is emptied. On failure the list
    // is kept, as checked just below.
    EXPECT_EQ(store.AddPatterned(c.style, 1, 0), c.stored);
    if (!c.stored) {
      EXPECT_TRUE(store.ShapesOf(0).empty());
      EXPECT_EQ(store.PatternPoints(0).size(), 5u);  // left alone
      continue;
    }
    auto* shape = dynamic_cast<PatternedShape*>(store.ShapeAt(0, 0));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->Style(), c.style);
    EXPECT_EQ(shape->points.size(), 5u);
    // Patterned shapes report the plain kind, like every shape that is not a picture or a text.
    EXPECT_EQ(shape->kind, kKindPlain);
    EXPECT_TRUE(store.PatternPoints(0).empty());
    // A second one right after has no points.
    ASSERT_TRUE(store.AddPatterned(c.style, 2, 0));
    // The first AddPatterned emptied the list, so this second shape is built from no points.
    EXPECT_TRUE(static_cast<PatternedShape*>(store.ShapeAt(0, 1))->points.empty());
  }
}

TEST(ShapeStore, PatternedClassNames) {
  // MakePatternedShape returns an owning pointer; the temporary lives until the end of the full
  // expression, so get() stays valid for the cast.
  EXPECT_NE(dynamic_cast<RailwayStyle*>(MakePatternedShape(5, 1).get()), nullptr);
  EXPECT_NE(dynamic_cast<LadderStyle*>(MakePatternedShape(7, 1).get()), nullptr);
  EXPECT_NE(dynamic_cast<DottedStarTwinStyle*>(MakePatternedShape(16, 1).get()), nullptr);
  EXPECT_NE(dynamic_cast<PowerLineStyle*>(MakePatternedShape(18, 1).get()), nullptr);
  EXPECT_NE(dynamic_cast<CityWallStyle*>(MakePatternedShape(4, 1).get()), nullptr);
  EXPECT_NE(dynamic_cast<CanalBankStyle*>(MakePatternedShape(6, 1).get()), nullptr);
}

// Four clear markers take serials 1 to 4. Removing index 1 drops serial 2 and moves 3 and 4
// forward. Index 3 is then past the end of three shapes, so the second removal fails and changes
// nothing.
TEST(ShapeStore, RemoveShiftsLaterShapesForward) {
  ShapeStore store;
  for (int s = 1; s <= 4; ++s) store.AddClear(s, 0);
  EXPECT_TRUE(store.RemoveShapeAt(0, 1));
  EXPECT_EQ(Serials(store, 0), (std::vector<int32_t>{1, 3, 4}));
  EXPECT_FALSE(store.RemoveShapeAt(0, 3));
  EXPECT_EQ(Serials(store, 0).size(), 3u);
}

// AddPicture moves the store's held bitmap into the new shape, leaving pictureBitmap null. The
// shape's image keeps the 30-pixel width. Arguments are serial, slot, picture id, stretch, x, y.
TEST(ShapeStore, PictureTakesTheHeldImage) {
  ShapeStore store;
  store.pictureBitmap = std::make_unique<RasterSurface>(30, 20);
  ASSERT_TRUE(store.AddPicture(4, 0, 77, true, 5, 6));
  EXPECT_EQ(store.pictureBitmap, nullptr);
  auto* pic = dynamic_cast<PictureShape*>(store.ShapeAt(0, 0));
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->kind, kKindPicture);
  EXPECT_EQ(pic->pictureId, 77);
  EXPECT_TRUE(pic->stretch);
  EXPECT_EQ(pic->x, 5);
  EXPECT_EQ(pic->y, 6);
  ASSERT_NE(pic->image, nullptr);
  EXPECT_EQ(pic->image->Width(), 30);
}

// The sender is 0xABCD. A nonzero replaces marks the record as replacing that text id; the default
// 0 marks a new text.
TextRecord MakeText(uint16_t id, const std::string& text, uint16_t replaces = 0) {
  TextRecord rec;
  FillTextRecord(rec, 0xABCD, id, replaces, 10, 20, text, Rgb(1, 2, 3), "宋体", 14, 300, 200);
  return rec;
}

// The third argument bounds which shapes count as live. Picture 41 sits at index 3, so it is found
// with a bound of 4 but not with 3. Text and picture ids are searched separately, and slot 5 does
// not exist.
TEST(ShapeStore, FindsLivePicturesAndTextsById) {
  ShapeStore store;
  store.AddPicture(1, 0, 40, false, 0, 0);
  store.AddText(2, 0, 0, 10, 10, MakeText(100, "a"), 0);
  store.AddText(3, 0, 0, 10, 10, MakeText(101, "b"), 0);
  store.AddPicture(4, 0, 41, false, 0, 0);
  EXPECT_EQ(store.FindPicture(0, 40, 4), 0u);
  EXPECT_EQ(store.FindPicture(0, 41, 4), 3u);
  EXPECT_EQ(store.FindPicture(0, 41, 3), std::nullopt);  // undone: not live
  EXPECT_EQ(store.FindText(0, 101, 4), 2u);
  EXPECT_EQ(store.FindText(0, 40, 4), std::nullopt);     // a picture id is no text id
  EXPECT_EQ(store.FindPicture(5, 40, 4), std::nullopt);
}

TEST(TextRecordShape, TakesItsFieldsFromTheRecord) {
  TextRecord rec = MakeText(123, "第一行\n2");
  // Padding bytes of the header carry nothing.
  rec.h.pad0 = 0xFFFF;
  // Filling both padding fields with nonzero bytes shows that no shape field is read from them.
  std::memset(rec.h.pad1, 0xEE, sizeof rec.h.pad1);
  ShapeStore store;
  // The shape takes its corners from AddText's arguments (x1 is 1, y2 is 200). Id, text, face,
  // colour and height come from the record.
  ASSERT_TRUE(store.AddText(9, 1, 2, 300, 200, rec, 0));
  ASSERT_EQ(store.ShapesOf(0).size(), 1u);
  auto* t = dynamic_cast<TextShape*>(store.ShapeAt(0, 0));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->kind, kKindText);
  EXPECT_EQ(t->textId, 123);
  EXPECT_EQ(t->text, "第一行\n2");
  EXPECT_EQ(t->faceName, "宋体");
  EXPECT_EQ(t->colour, Rgb(1, 2, 3));
  EXPECT_EQ(t->height, 14);
  EXPECT_EQ(t->x1, 1);
  EXPECT_EQ(t->y2, 200);
  // The header's senderId serves as the replace flag. It stays 0 here because MakeText was given
  // no replaced id.
  EXPECT_EQ(rec.h.senderId, 0);  // replace flag
  EXPECT_EQ(rec.h.argA, 0);
}

TEST(TextRecordShape, RecordFieldsNeverExceedTheirLimits) {
  struct Case {
    std::string name;
    std::string text;          // UTF-8 given to FillTextRecord
    std::size_t expectBytes;   // GBK bytes the shape keeps
  };
  // Worked case for the last entry: "x" takes 1 GBK byte and each "中" takes 2. 1 + 511 * 2 = 1023
  // fits; one more character would need 1025, so the cut falls between characters.
  const std::vector<Case> cases = {
      {"exactly 1023", std::string(1023, 'a'), 1023},
      {"1024 is cut", std::string(1024, 'a'), 1023},
      {"far too long", std::string(5000, 'b'), 1023},
      // 511 two-byte characters plus one: the cut never splits a character.
      {"cut on a character boundary", std::string(1, 'x') + [] {
         std::string s;
         for (int i = 0; i < 600; ++i) s += "中";
         return s;
       }(), 1023},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TextRecord rec = MakeText(1, c.text);
    // Byte 1023 is always the terminator, so the stored text is at most 1023 bytes whatever length
    // comes in.
    EXPECT_EQ(rec.text[1023], '\0');
    EXPECT_EQ(std::strlen(rec.text), c.expectBytes);
    TextShape shape(1, 0, 0, 10, 10, rec);
    // The shape holds UTF-8. Converting it back to GBK gives the same byte count as the record, so
    // nothing is lost or added.
    EXPECT_EQ(Utf8ToGbk(shape.text).size(), c.expectBytes);
  }
}

// With no terminator in either array, the shape stops at 1023 text bytes and 19 face-name bytes
// instead of reading past the record. The single-byte letters are the same in GBK and UTF-8.
TEST(TextRecordShape, HostileRecordWithoutNulIsCut) {
  TextRecord rec = MakeText(5, "x");
  std::memset(rec.text, 'z', sizeof rec.text);          // no NUL anywhere
  std::memset(rec.faceName, 'f', sizeof rec.faceName);  // no NUL either
  TextShape shape(1, 0, 0, 10, 10, rec);
  EXPECT_EQ(shape.text, std::string(1023, 'z'));
  EXPECT_EQ(shape.faceName, std::string(19, 'f'));
}

TEST(TextRecordShape, ReplacingTextSetsFlagAndId) {
  const TextRecord rec = MakeText(105, "new", 101);
  // A replacing record has header type 250. The replaced id is in argA, the flag 1 in senderId and
  // the new id in argB. The record's own senderId keeps the sender.
  EXPECT_EQ(rec.h.type, 250);
  EXPECT_EQ(rec.h.argA, 101);
  EXPECT_EQ(rec.h.senderId, 1);
  EXPECT_EQ(rec.h.argB, 105);
  EXPECT_EQ(rec.senderId, 0xABCDu);
  EXPECT_EQ(std::strlen(rec.faceName), 4u);  // "宋体" in GBK
}

// A stamp with no image and a picture with no image still report their kinds, so kind depends on
// the class alone.
TEST(ShapeKinds, OnlyPicturesAndTextsHaveAKind) {
  TextRecord rec = MakeText(1, "t");
  EXPECT_EQ(LineShape(0, 0, 1, 1, 1, kBlack, 1, 0).kind, kKindPlain);
  EXPECT_EQ(StampShape(1, 0, 0, nullptr).kind, kKindPlain);
  EXPECT_EQ(ClearMarker(1).kind, kKindPlain);
  EXPECT_EQ(PictureShape(1, nullptr, false, 0, 0).kind, kKindPicture);
  EXPECT_EQ(TextShape(1, 0, 0, 1, 1, rec).kind, kKindText);
}

}  // namespace
}  // namespace quorlux

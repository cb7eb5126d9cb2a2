// The board document format: what is written reads back the same, and
// every damaged form is refused with the right error.

#include "canvas/board_document.h"
#include "canvas/order_key.h"
#include "drawing/raster_surface.h"
#include "drawing/shape_figures.h"
#include "drawing/shape_images.h"
#include "drawing/shape_strokes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace quorlux {
namespace {

// Owns the picture and the shape lists that the encoded pages point into, so it must outlive the
// PageViews built from them.
struct Sample {
  std::shared_ptr<const RasterSurface> picture = std::make_shared<const RasterSurface>(64, 48, 0x0011AA33);
  std::vector<ShapeList> slotList;  // page 0: authors 7, 9; page 1: author 7; page 2: author 9
};

// Builds `lines` lines, one freehand stroke and, when a picture is given, a picture with id 4, all
// keyed under `author`.
ShapeList SlotOf(uint32_t author, int lines, std::shared_ptr<const RasterSurface> picture) {
  ShapeList shapes;
  for (int i = 0; i < lines; ++i)
    shapes.push_back(std::make_unique<LineShape>(i, 2 * i, 100 + i, 50, 0, 0x00FF00 + i, 1 + i % 4, 0));
  auto hand = std::make_unique<FreehandStroke>(0, 0x0000FF, 3, 0);
  hand->points = {{1, 1}, {40, 9}, {3, 44}};
  shapes.push_back(std::move(hand));
  if (picture) {
    auto p = std::make_unique<PictureShape>(0, picture, false, 10, 20);
    p->pictureId = 4;
    shapes.push_back(std::move(p));
  }
  // Keys are given after all shapes are in, so clocks rise in list order; for three lines, a
  // stroke and a picture they run 1 to 5.
  for (std::size_t i = 0; i < shapes.size(); ++i) shapes[i]->order = MakeOrderKey(uint32_t(i + 1), author);
  return shapes;
}

std::vector<uint8_t> SampleBytes(Sample& s) {
  s.slotList.push_back(SlotOf(7, 3, s.picture));
  s.slotList.push_back(SlotOf(9, 2, nullptr));
  s.slotList.push_back(SlotOf(7, 1, s.picture));
  s.slotList.push_back(SlotOf(9, 5, s.picture));
  // All four lists are pushed before any pointer is taken, because a later push_back could move
  // the vector's elements and leave earlier pointers dangling.
  std::vector<PageView> pages(3);
  // The third value of each entry is the undo depth; page 0 gives 1 and 0, which the round trip
  // test reads back per slot.
  pages[0] = {800, 600, {{7, &s.slotList[0], 1}, {9, &s.slotList[1], 0}}};
  pages[1] = {1200, 900, {{7, &s.slotList[2], 2}}};
  pages[2] = {800, 600, {{9, &s.slotList[3], 0}}};
  // The second argument is the shown page, read back as shownPage 1.
  return EncodeBoardDocument(pages, 1);
}

TEST(BoardDocument, RoundTripKeepsPagesSlotsUndoAndOnePictureForAllPages) {
  Sample s;
  const std::vector<uint8_t> bytes = SampleBytes(s);
  DocumentReadResult r = DecodeBoardDocument(bytes);
  ASSERT_EQ(r.error, DocumentError::None);
  const BoardDocument& d = *r.document;
  ASSERT_EQ(d.pages.size(), 3u);
  EXPECT_EQ(d.shownPage, 1u);
  EXPECT_EQ(d.pages[1].width, 1200);
  EXPECT_EQ(d.pages[1].height, 900);
  ASSERT_EQ(d.pages[0].slotList.size(), 2u);
  EXPECT_EQ(d.pages[0].slotList[0].author, 7u);
  EXPECT_EQ(d.pages[0].slotList[0].undoDepth, 1);
  EXPECT_EQ(d.pages[1].slotList[0].undoDepth, 2);
  // Each slot re-encodes to the same bytes: the same shapes, keys and depth.
  const std::size_t expect[][2] = {{0, 0}, {0, 1}, {1, 0}, {2, 0}};
  // expect maps list i to its page and slot in the decoded document, in the order SampleBytes
  // pushed the lists.
  for (std::size_t i = 0; i < 4; ++i) {
    const SlotContent& got = d.pages[expect[i][0]].slotList[expect[i][1]];
    EXPECT_EQ(SlotDigest(got.author, got.shapes, got.undoDepth),
              SlotDigest(got.author, s.slotList[i], got.undoDepth)) << "slot " << i;
  }
  // The picture is stored once: three pages show it, one image comes back.
  auto imageOf = [](const SlotContent& c) {
    return static_cast<const PictureShape*>(c.shapes.back().get())->image.get();
  };
  EXPECT_EQ(imageOf(d.pages[0].slotList[0]), imageOf(d.pages[1].slotList[0]));
  EXPECT_EQ(imageOf(d.pages[0].slotList[0]), imageOf(d.pages[2].slotList[0]));
  // Raw pixels take 64 * 48 * 4 = 12288 bytes; three pages show the picture, so three stored
  // copies would pass 36000 bytes, and a file under 14288 bytes can hold only one.
  const std::size_t pixels = 64 * 48 * 4;
  EXPECT_LT(bytes.size(), pixels + 2000);
}

// Damaged forms of a good file, and the error each gives.
struct Damage {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> apply;
  DocumentError expect;
};

// Writes the FNV-1a of all but the last eight bytes into those eight, low byte first.
void Resum(std::vector<uint8_t>& b) {
  // Keeps the checksum right, so that what is behind it is checked.
  const uint64_t sum = Fnv1a(std::span<const uint8_t>(b).first(b.size() - 8));
  for (int i = 0; i < 8; ++i) b[b.size() - 8 + i] = static_cast<uint8_t>(sum >> (8 * i));
}

class BoardDocumentDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(BoardDocumentDamage, IsRefusedWithItsError) {
  Sample s;
  std::vector<uint8_t> bytes = SampleBytes(s);
  // Each case damages its own fresh copy of the sample bytes.
  GetParam().apply(bytes);
  DocumentReadResult r = DecodeBoardDocument(bytes);
  EXPECT_FALSE(r.document.has_value());
  EXPECT_EQ(r.error, GetParam().expect);
  // Every refusal also has text to show.
  EXPECT_FALSE(DocumentErrorText(r.error).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, BoardDocumentDamage,
    ::testing::Values(
        Damage{"Empty", [](auto& b) { b.clear(); }, DocumentError::Foreign},
        Damage{"Png", [](auto& b) { b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13}; },
               DocumentError::Foreign},
        Damage{"MagicOnly", [](auto& b) { b.resize(8); }, DocumentError::Truncated},
        Damage{"HalfMagic", [](auto& b) { b.resize(4); }, DocumentError::Truncated},
        Damage{"CutInTheManifest", [](auto& b) { b.resize(40); }, DocumentError::Truncated},
        Damage{"CutInTheSlots", [](auto& b) { b.resize(b.size() / 2); }, DocumentError::Truncated},
        Damage{"LastByteMissing", [](auto& b) { b.pop_back(); }, DocumentError::Truncated},
        Damage{"BytesAppended", [](auto& b) { b.push_back(0); }, DocumentError::Corrupted},
        Damage{"BitFlippedInAShape", [](auto& b) { b[b.size() - 100] ^= 0x10; }, DocumentError::Corrupted},
        Damage{"BitFlippedInTheChecksum", [](auto& b) { b.back() ^= 1; }, DocumentError::Corrupted},
        Damage{"FutureVersion", [](auto& b) { b[8] = 2; }, DocumentError::Newer},
        Damage{"FarFutureVersionCutShort",
               [](auto& b) {
                 // Byte 9, beside the version byte at 8, is changed and the file is cut to 30
                 // bytes; Newer is still expected, so the version is judged before any length.
                 b[9] = 7;
                 b.resize(30);
               },
               DocumentError::Newer},
        Damage{"ShownPageOutside",
               [](auto& b) {
                 // With three pages the shown page can be 0 to 2; 3 is outside, and re-summing
                 // means the range check, not the checksum, must refuse it.
                 b[28] = 3;
                 Resum(b);
               },
               DocumentError::Corrupted},
        Damage{"MorePagesThanEntries",
               [](auto& b) {
                 // A page count of 4 with only three entries behind it.
                 b[24] = 4;
                 Resum(b);
               },
               DocumentError::Corrupted},
        Damage{"SlotCountPastTheSlots",
               [](auto& b) {
                 // The last page entry's slot count (12 bytes per entry).
                 const std::size_t at = 24 + 12 + 7 + 2 * 12 + 8;
                 // The offset works out to 75; a count of 2 there claims more slots than page 2
                 // holds.
                 b[at] = 2;
                 Resum(b);
               },
               DocumentError::Corrupted},
        Damage{"ShapeBytesDamagedUnderAGoodChecksum",
               [](auto& b) {
                 // Bytes 80 to 119 become 0xFF under a fresh checksum, so the shape decoding
                 // itself has to find the damage.
                 for (std::size_t i = 80; i < 120; ++i) b[i] = 0xFF;
                 Resum(b);
               },
               DocumentError::Corrupted}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

TEST(BoardDocument, FileWriteIsAtomicAndReadsBack) {
  Sample s;
  const std::vector<uint8_t> bytes = SampleBytes(s);
  const std::string path = ::testing::TempDir() + "/board_document_test.qlx";
  std::string error;
  // The first write leaves a 3-byte file, so the second must replace it whole for the read below
  // to succeed.
  ASSERT_TRUE(WriteFileAtomically(path, std::vector<uint8_t>{1, 2, 3}, &error)) << error;
  ASSERT_TRUE(WriteFileAtomically(path, bytes, &error)) << error;
  DocumentReadResult r = ReadBoardDocumentFile(path);
  EXPECT_EQ(r.error, DocumentError::None);
  EXPECT_TRUE(LooksLikeBoardDocument(bytes));
  // A missing file is an Io error, distinct from the format errors above.
  EXPECT_EQ(ReadBoardDocumentFile(path + ".missing").error, DocumentError::Io);
  EXPECT_FALSE(WriteFileAtomically("/nonexistent-dir/x.qlx", bytes, &error));
  EXPECT_FALSE(error.empty());
  // The file sits in the test framework's shared temp folder, so it is removed by hand.
  std::remove(path.c_str());
}

}  // namespace
}  // namespace quorlux

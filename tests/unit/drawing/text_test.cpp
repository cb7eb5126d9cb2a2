// Fonts and text on the raster surface: face mapping, the platform's height
// convention, extents, line breaks, clipping and the transparent background.
#include <gtest/gtest.h>

#include <climits>

#include "drawing/raster_surface.h"
#include "drawing/text_font.h"

namespace quorlux {
namespace {

TEST(TextFont, ProgramFaceNamesMapToTheInstalledChineseFonts) {
  const struct {
    const char* face;
    const char* file;
  } cases[] = {
      {"宋体", "uming.ttc"},
      {"黑体", "wqy-zenhei.ttc"},
      {"楷体_GB2312", "ukai.ttc"},
  };
  for (const auto& c : cases) {
    const std::string path = Font::ResolveFaceFile(c.face);
    ASSERT_FALSE(path.empty()) << c.face;
    EXPECT_NE(path.find(c.file), std::string::npos) << c.face << " -> " << path;
  }
  // Unknown names still give a font (the sans-serif fallback).
  EXPECT_NE(Font::Create(FontSpec{14, 400, false, "No Such Face"}), nullptr);
}

TEST(TextFont, PositiveHeightIsTheCellNegativeTheCharacterHeight) {
  for (const char* face : {"宋体", "黑体", "楷体_GB2312"}) {
    for (int h : {8, 13, 14, 20, 37}) {
      const auto cell = Font::Create(FontSpec{h, 400, false, face});
      ASSERT_NE(cell, nullptr);
      EXPECT_EQ(cell->Metrics().height, h) << face;
      EXPECT_EQ(cell->Metrics().ascent + cell->Metrics().descent, h) << face;
      const auto em = Font::Create(FontSpec{-h, 400, false, face});
      ASSERT_NE(em, nullptr);
      // The cell of an em-sized font is the em plus the internal leading.
      EXPECT_GE(em->Metrics().height, h) << face;
      EXPECT_EQ(em->Metrics().height - em->Metrics().internalLeading, h) << face << " " << h;
    }
  }
  // Absurd heights from a record are bounded, never a giant allocation.
  for (int h : {INT_MIN, INT_MAX, 0}) EXPECT_NE(Font::Create(FontSpec{h, 400, false, "宋体"}), nullptr) << h;
}

TEST(RasterText, ExtentIsTheSumOfAdvancesAndTheCellHeight) {
  const auto font = Font::Create(FontSpec{14, 400, false, "宋体"});
  RasterSurface s(10, 10);
  s.SelectFont(font);
  EXPECT_EQ(s.TextExtent("").width, 0);
  EXPECT_EQ(s.TextExtent("Ab中").width, font->Advance(U'A') + font->Advance(U'b') + font->Advance(U'中'));
  EXPECT_EQ(s.TextExtent("Ab中").height, 14);
  EXPECT_GT(font->Advance(U'中'), font->Advance(U'i'));
  // Malformed UTF-8 is measured as replacement characters, not read past.
  EXPECT_GT(s.TextExtent(std::string("\xE4\xB8", 2)).width, 0);
}

struct Ink {
  int top = INT_MAX, bottom = INT_MIN, left = INT_MAX, right = INT_MIN;
  long count = 0;
};

Ink InkOf(const RasterSurface& s, Colour background, int y0, int y1) {
  Ink ink;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < s.Width(); ++x)
      if (s.GetPixel(x, y) != background) {
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
        ++ink.count;
      }
  return ink;
}

TEST(RasterText, LinesBreakAtNewlinesOnTransparentBackgroundInsideTheRectangle) {
  const Colour paper = Rgb(200, 230, 255);
  RasterSurface s(200, 100, paper);
  s.SelectFont(Font::Create(FontSpec{20, 400, false, "黑体"}));
  s.SetTextColour(Rgb(255, 0, 0));
  const Rect box{10, 10, 120, 70};
  s.DrawText(box, "中文 Text\n第二行 line two that is far too long for the box\nthird\nfourth never shows");
  // Nothing outside the box changed.
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x)
      if (!box.Contains(x, y)) {
        ASSERT_EQ(s.GetPixel(x, y), paper) << x << "," << y;
      }
  // One line per cell height: rows 10-29, 30-49, 50-69 (the third is cut).
  const Ink first = InkOf(s, paper, 10, 30), second = InkOf(s, paper, 30, 50), third = InkOf(s, paper, 50, 70);
  EXPECT_GT(first.count, 50);
  EXPECT_GT(second.count, 50);
  EXPECT_GT(third.count, 10);
  EXPECT_LE(first.left, 13);
  EXPECT_GE(second.right, 110);  // the long line runs up to the right edge and is clipped there
  // Transparent background: the paper still shows between the glyphs, and
  // no pixel became the white a filled background would leave.
  long paperInBox = 0, white = 0;
  for (int y = box.top; y < box.bottom; ++y)
    for (int x = box.left; x < box.right; ++x) {
      paperInBox += s.GetPixel(x, y) == paper;
      white += s.GetPixel(x, y) == kWhite;
    }
  EXPECT_GT(paperInBox, (box.right - box.left) * (box.bottom - box.top) / 2);
  EXPECT_EQ(white, 0);
  // Fully covered glyph pixels have the text colour.
  EXPECT_GT(InkOf(s, paper, 10, 70).count, 0);
  bool sawInk = false;
  for (int y = 10; y < 70 && !sawInk; ++y)
    for (int x = 10; x < 120; ++x) sawInk |= s.GetPixel(x, y) == Rgb(255, 0, 0);
  EXPECT_TRUE(sawInk);
}

TEST(RasterText, RectanglesOffTheSurfaceAndEmptyTextDrawNothing) {
  RasterSurface s(50, 50);
  s.SelectFont(Font::Create(FontSpec{14, 400, false, "宋体"}));
  s.DrawText(Rect{INT_MAX - 10, INT_MAX - 10, INT_MAX, INT_MAX}, "abc");
  s.DrawText(Rect{INT_MIN, INT_MIN, INT_MIN + 100, INT_MIN + 100}, "abc\nabc");
  s.DrawText(Rect{0, 0, 50, 50}, "");
  s.DrawText(Rect{0, 0, 50, 50}, "\n\n\n");
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 50; ++x) ASSERT_EQ(s.GetPixel(x, y), kWhite);
}

TEST(TextFont, HeightsAreClampedAndFontsComeFromOneBoundedCache) {
  struct Case {
    int asked, drawn;
  } cases[] = {{0, 16}, {14, 14}, {-20, -20}, {256, 256}, {257, 256}, {2014, 256}, {-2048, -256},
               {INT_MAX, 256}, {INT_MIN, -256}};
  for (const Case& c : cases) EXPECT_EQ(Font::ClampHeight(c.asked), c.drawn) << c.asked;
  const auto big = Font::Create(FontSpec{100000, 400, false, "宋体"});
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->Metrics().height, Font::kMaxHeight);

  // Two names for one font file share one font.
  std::shared_ptr<const Font> a = Font::Create(FontSpec{20, 400, false, "宋体"});
  std::shared_ptr<const Font> b = Font::Create(FontSpec{20, 400, false, "SimSun"});
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a.get(), b.get());
  // The cache keeps only the most recent fonts: after many other heights it
  // has let go of the first one, which lives only while a caller holds it.
  const std::weak_ptr<const Font> first = a;
  for (int h = 30; h < 30 + 2 * static_cast<int>(Font::kFontCacheSize); ++h)
    ASSERT_NE(Font::Create(FontSpec{h, 400, false, "宋体"}), nullptr);
  a.reset();
  b.reset();
  EXPECT_TRUE(first.expired());
  EXPECT_NE(Font::Create(FontSpec{20, 400, false, "宋体"}), nullptr);
}

}  // namespace
}  // namespace quorlux

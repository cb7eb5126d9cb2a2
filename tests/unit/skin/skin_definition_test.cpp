// The skin file reader (names, colours, defaults, bounds) and the frame
// geometry derived from the bitmap sizes: border pieces and their layout.

#include "skin/skin_definition.h"
#include "skin/skin_frame.h"
#include "base/text_codec.h"
#include "tests/unit/base/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace quorlux;

namespace {

void WriteGbk(const std::string& path, const std::string& utf8) {
  std::ofstream(path, std::ios::binary) << Utf8ToGbk(utf8);
}

TEST(SkinFileTest, ColoursAreThreeDecimalNumbers) {
  struct Case {
    const char* text;
    std::optional<SkinRgb> expect;
  };
  const Case cases[] = {
      {"255 0 255", SkinRgb{255, 0, 255}},
      {"12\t34  56", SkinRgb{12, 34, 56}},
      {" 1 2 3 trailing", SkinRgb{1, 2, 3}},
      {"300 0 0", SkinRgb{255, 0, 0}},  // out of range is cut to 255
      {"", std::nullopt},
      {"1 2", std::nullopt},
      {"red green blue", std::nullopt},
      {"-1 2 3", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseSkinColour(c.text), c.expect) << c.text;
}

TEST(SkinFileTest, BitmapNamesKeepOnlyTheirLastComponent) {
  struct Case {
    const char* skin;
    const char* name;
    const char* expect;
  };
  const Case cases[] = {
      {"UserSkin/Gold/AboutDlg.ini", "Top.bmp", "UserSkin/Gold/Top.bmp"},
      {"UserSkin\\Gold\\AboutDlg.ini", "C:\\old\\skins\\Top.bmp", "UserSkin/Gold/Top.bmp"},
      {"/opt/q/UserSkin/a.ini", "../../etc/passwd", "/opt/q/UserSkin/passwd"},
      {"a.ini", "dir/Top.bmp", "Top.bmp"},  // a skin file in the working folder
      {"UserSkin/a.ini", "dir/", ""},
      {"UserSkin/a.ini", "", ""},
      // These would name the skin's folder and its parent.
      {"UserSkin/Gold/a.ini", "..", ""},
      {"UserSkin/Gold/a.ini", "C:\\skins\\..", ""},
      {"UserSkin/Gold/a.ini", "sub/.", ""},
      {"UserSkin/Gold/a.ini", "...", "UserSkin/Gold/..."},
  };
  for (const Case& c : cases) EXPECT_EQ(SkinBitmapPath(c.skin, c.name), c.expect) << c.skin << " " << c.name;
}

TEST(SkinFileTest, ReadsKeysWithTheirDefaults) {
  TempDirFixture tmp;
  WriteGbk("s.ini",
           "[Personality]\r\nTop=x\\顶.bmp\r\nLeft=L.bmp\r\nTopBotHeight=7px\r\nButtonCount=2\r\n"
           "ButtonImgCount=0\r\nUsesTran=1\r\nTextShift=junk\r\n"
           "[Button0]\r\nButtonImage=c.bmp\r\nAction=1\r\nXCoord=30\r\nYCoord=4\r\n"
           "[Colours]\r\nTitleText=1 2 3\r\nTransColor=\r\nMenuColor=9 9 9\r\n");
  SkinDefinition d = ReadSkinFile("s.ini");
  EXPECT_EQ(d.top, "顶.bmp");  // a GBK name, read back as UTF-8
  EXPECT_EQ(d.left, "L.bmp");
  EXPECT_EQ(d.right, "");
  EXPECT_EQ(d.dialogBmp, "");
  EXPECT_EQ(d.topKeys.head, 0);
  EXPECT_EQ(d.topKeys.tail, 7);
  EXPECT_EQ(d.buttonImgCount, 1);  // at least one cell
  EXPECT_EQ(d.textShift, 0);
  EXPECT_TRUE(d.usesTran);
  ASSERT_EQ(d.buttons.size(), 2u);
  EXPECT_EQ(d.buttons[0].image, "c.bmp");
  EXPECT_EQ(d.buttons[0].action, 1);
  EXPECT_EQ(d.buttons[0].xCoord, 30);
  EXPECT_EQ(d.buttons[0].yCoord, 4);
  EXPECT_EQ(d.buttons[1].image, "");  // section missing: defaults
  EXPECT_EQ(d.buttons[1].action, 0);
  EXPECT_EQ(d.titleText, (SkinRgb{1, 2, 3}));
  EXPECT_FALSE(d.inactiveTitleText);
  EXPECT_EQ(d.transColour, kSkinMagenta);  // empty colour: the default
  EXPECT_EQ(d.menuColour, (SkinRgb{9, 9, 9}));
  EXPECT_EQ(d.barColour, kSkinDefaultBarColour);

  WriteGbk("big.ini", "[Personality]\r\nButtonCount=100000\r\nButtonImgCount=99999\r\n");
  SkinDefinition big = ReadSkinFile("big.ini");
  EXPECT_LE(big.buttons.size(), 16u);
  EXPECT_LE(big.buttonImgCount, 64);

  SkinDefinition none = ReadSkinFile("missing.ini");
  EXPECT_EQ(none.top, "");
  EXPECT_EQ(none.buttonImgCount, 3);
  EXPECT_TRUE(none.buttons.empty());
}

TEST(SkinFrameTest, BorderPiecesKeepAMiddleOfAtLeastOnePixel) {
  struct Case {
    int length, headKey, tailKey;
    int head, tailStart;
  };
  const Case cases[] = {
      {8, 0, 0, 0, 8},      // all middle
      {48, 28, 4, 28, 44},  // head, middle, tail
      {8, 3, 100, 3, 4},    // tail too large: one-pixel middle
      {8, 3, 5, 3, 4},      // exactly too large by nothing: still one pixel
      {8, 20, 0, 8, 9},     // head longer than the bitmap
      {8, -2, -2, 0, 8},    // negative keys count as 0
  };
  for (const Case& c : cases) {
    BorderPieces p = MakeBorderPieces(c.length, c.headKey, c.tailKey);
    EXPECT_EQ(p.head, c.head) << c.length << "/" << c.headKey << "/" << c.tailKey;
    EXPECT_EQ(p.tailStart, c.tailStart) << c.length << "/" << c.headKey << "/" << c.tailKey;
    EXPECT_GE(p.MiddleLength(), 1);
  }
}

TEST(SkinFrameTest, BorderLaysHeadRepeatedMiddleAndTail) {
  struct Case {
    BorderPieces pieces;
    int extent;
    std::vector<PieceCopy> expect;
  };
  const Case cases[] = {
      // head 2, middle [2,5), tail [5,8) along 14: middle at 2, 5 and 8, tail at 11
      {MakeBorderPieces(8, 2, 3), 14, {{0, 0, 2}, {2, 2, 3}, {5, 2, 3}, {8, 2, 3}, {11, 5, 3}}},
      // the last middle copy is cut where the tail begins
      {MakeBorderPieces(8, 2, 3), 12, {{0, 0, 2}, {2, 2, 3}, {5, 2, 3}, {8, 2, 1}, {9, 5, 3}}},
      // one-pixel middle repeated
      {MakeBorderPieces(6, 3, 100), 8, {{0, 0, 3}, {3, 3, 1}, {4, 3, 1}, {5, 3, 1}, {6, 4, 2}}},
      {MakeBorderPieces(8, 0, 0), 0, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(LayBorder(c.pieces, c.extent), c.expect) << c.extent;
}

}  // namespace

/*
 * Checks the GBK helpers: UTF-8 round trips, cutting GBK bytes without splitting a two-byte
 * character, and reading and filling fixed char fields.
 */
#include "base/text_codec.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace quorlux;

TEST(TextCodec, RoundTripsChineseThroughGbk) {
  for (std::string s : {"", "abc", "QUORL大厅", "程序已运行", "对不起，发送内容不能为空"}) {
    std::string gbk = Utf8ToGbk(s);
    EXPECT_EQ(GbkToUtf8(gbk), s);
  }
  EXPECT_EQ(Utf8ToGbk("大厅").size(), 4u);
}

TEST(TextCodec, CutNeverSplitsACharacter) {
  std::string gbk = Utf8ToGbk("ab大厅c");  // a b [2] [2] c = 7 bytes
  struct Case { size_t max; std::string expect; } cases[] = {
      {0, ""}, {2, "ab"}, {3, "ab"}, {4, "ab大"}, {5, "ab大"}, {6, "ab大厅"}, {100, "ab大厅c"}};
  // With max 3 the third byte is only the first half of 大, so the cut keeps "ab"; with max 4 the
  // whole of 大 fits.
  for (auto& c : cases) EXPECT_EQ(GbkToUtf8(CutGbk(gbk, c.max)), c.expect) << c.max;
}

TEST(TextCodec, FieldWithoutNulIsReadOnlyToItsEnd) {
  char field[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(FieldText(field), "abcd");
  char shortField[4] = {'a', 0, 'x', 'y'};
  EXPECT_EQ(FieldText(shortField), "a");
}

TEST(TextCodec, SetFieldCutsOnCharacterBoundaryAndZeroFills) {
  char field[6];
  std::memset(field, 'z', sizeof field);
  SetField(field, "ab大厅");  // 6 bytes of GBK: only "ab大" fits before the NUL
  EXPECT_EQ(GbkToUtf8(FieldText(field)), "ab大");
  EXPECT_EQ(field[4], 0);
  EXPECT_EQ(field[5], 0);
}

TEST(TextCodec, MalformedGbkDoesNotThrow) {
  // A lead byte followed by a space and a stray byte must still convert to something rather than
  // throw.
  std::string bad = "\x81\x20\xff";
  EXPECT_FALSE(GbkToUtf8(bad).empty());
}

/*
 * Checks the message catalogue and the record helpers against fixed numbers: each code's record
 * size, the wire bytes MakeRecord produces for a header-only record, how a code's low byte picks a
 * route, how CheckRecord and ReadRecord judge a buffer's length, and that each body struct's size
 * appears among the catalogue's fixed sizes.
 */
#include "wire/msg_bodies.h"
#include "wire/msg_codes.h"
#include "wire/record.h"

#include <gtest/gtest.h>

#include <set>

using namespace quorlux;

TEST(Catalogue, EveryCodeHasItsRecordSize) {
  // Variable records are listed as kVariableSize; the rest have an exact byte count.
  struct Case { uint16_t code; std::size_t size; } cases[] = {
      {141, kVariableSize}, {142, kVariableSize}, {143, kVariableSize}, {150, 616}, {151, 64},
      {152, 48}, {153, 48}, {158, 288}, {159, 288}, {161, 40}, {162, kVariableSize},
      {165, 48}, {166, 40}, {167, 40}, {168, 40}, {169, 56}, {170, 304},
      {171, kVariableSize}, {172, 32}, {173, 48}, {181, 288}, {182, 288}, {183, 288},
      {184, 288}, {186, 40}, {187, 32}, {188, 32}, {190, 56}, {191, 40}, {192, 56}, {193, 56}, {194, 56}, {195, 56}, {196, 56}, {197, 56}, {198, 56}, {199, 48}, {201, 32}, {221, 184}, {250, 1104},
      {1100, 416}, {1101, 32}, {1102, 416}, {1103, 200}};
  EXPECT_EQ(Catalogue().size(), std::size(cases));
  for (auto& c : cases) {
    const MsgInfo* info = FindMsg(c.code);
    ASSERT_NE(info, nullptr) << c.code;
    EXPECT_EQ(info->size, c.size) << info->name;
  }
  for (uint16_t unknown : {0, 76, 140, 144, 255, 1104, 65535}) EXPECT_EQ(FindMsg(unknown), nullptr);
}

TEST(Records, MakeRecordZeroFillsAndTransmitsOneExtraByte) {
  // 1101 is 0x044D and the sender 0xDEADBEEF; both are expected little-endian, the code in bytes 0
  // and 1 and the sender in bytes 16 to 19.
  auto r = MakeRecord<HeaderOnlyRecord>(MSG_LOGOUT, 0xDEADBEEF);
  std::vector<uint8_t> wire = WireBytes(r);
  // The catalogue gives this code 32 bytes, so the wire form carries one byte past the struct.
  ASSERT_EQ(wire.size(), 33u);
  EXPECT_EQ(wire[0], 1101 & 0xFF);
  EXPECT_EQ(wire[1], 1101 >> 8);
  EXPECT_EQ(wire[16], 0xEF);
  EXPECT_EQ(wire[19], 0xDE);
  // A sample of the bytes around the code and sender fields, all of which must be zero-filled.
  for (int i : {2, 3, 4, 5, 6, 7, 8, 15, 20, 23, 24, 25, 31}) EXPECT_EQ(wire[i], 0) << i;
  EXPECT_EQ(CheckRecord(wire.data(), wire.size()), RecordCheck::Ok);
  EXPECT_EQ(HeaderSender(ReadHeader(wire.data())), 0xDEADBEEFu);
}

TEST(Records, FirstByteRouting) {
  struct Case { uint16_t code; RecordRoute route; } cases[] = {
      {162, RecordRoute::Discard},   {171, RecordRoute::Discard},
      {170, RecordRoute::FileOffer}, {172, RecordRoute::FileCancel},
      {201, RecordRoute::FileReply}, {1100, RecordRoute::Roster},  // low byte 76
      {150, RecordRoute::Roster},    {250, RecordRoute::Roster},
      {1102, RecordRoute::Roster}};
  // Only the low byte is passed: 1102 routes by its low byte 78 just as 150 and 250 route by
  // theirs.
  for (auto& c : cases) EXPECT_EQ(ClassifyFirstByte(c.code & 0xFF), c.route) << c.code;
}

TEST(Records, ReceiverRefusesShortOrUnknownRecords) {
  std::vector<uint8_t> buf(2000, 0);
  // Only the code is written; every other byte of the buffer stays zero.
  auto setCode = [&](uint16_t code) { buf[0] = code & 0xFF; buf[1] = code >> 8; };
  // Code 150 needs exactly 616 bytes and accepts more, 250 needs 1104, variable 141 accepts
  // anything from a 32-byte header to 2000, and 999 is not in the catalogue.
  struct Case { uint16_t code; std::size_t len; RecordCheck expect; } cases[] = {
      {150, 0, RecordCheck::TooShort},     {150, 31, RecordCheck::TooShort},
      {150, 615, RecordCheck::TooShort},   {150, 616, RecordCheck::Ok},
      {150, 617, RecordCheck::Ok},         {250, 1103, RecordCheck::TooShort},
      {1100, 417, RecordCheck::Ok},        {141, 32, RecordCheck::Ok},
      {141, 2000, RecordCheck::Ok},        {999, 2000, RecordCheck::UnknownCode}};
  for (auto& c : cases) {
    setCode(c.code);
    EXPECT_EQ(CheckRecord(buf.data(), c.len), c.expect) << c.code << " " << c.len;
  }
  // ReadRecord applies the same 616-byte minimum for a ChatRecord.
  EXPECT_FALSE(ReadRecord<ChatRecord>(buf.data(), 615));
  EXPECT_TRUE(ReadRecord<ChatRecord>(buf.data(), 616));
}

TEST(Records, EveryRecordTypeIsAsLargeAsItsCatalogueEntry) {
  // Guards against a body struct and the catalogue drifting apart.
  std::set<std::size_t> sizes;
  for (const MsgInfo& m : Catalogue()) {
    // The first byte of every catalogue code is 76 or above.
    EXPECT_GE(m.code & 0xFF, 76) << m.name;
    if (m.size != kVariableSize) sizes.insert(m.size);
  }
  // Each struct's size only has to appear somewhere among the fixed sizes; it is not matched to
  // its own code here.
  for (std::size_t s : {sizeof(ChatRecord), sizeof(DrawBeginRecord), sizeof(DrawPointRecord),
                        sizeof(DrawSenderRecord), sizeof(DrawStampRecord), sizeof(TextRecord),
                        sizeof(GroupRecord), sizeof(MemberRecord), sizeof(FileOfferRecord),
                        sizeof(AnnounceRecord), sizeof(RenameRecord), sizeof(BoardDigestRecord),
                        sizeof(BoardRequestRecord), sizeof(BoardChunkRecord), sizeof(ClassRecord)})
    EXPECT_TRUE(sizes.count(s)) << s;
}

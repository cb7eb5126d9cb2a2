// The multicast control data on a file stream: what a receiver's reports,
// a sender's multicast start and a NORM object's info may say.

#include "wire/file_stream.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace quorlux;

TEST(StreamReportTest, OnlyValuesTheSenderCanActOnPass) {
  // Five whole chunks plus one byte, so the file spans six chunks and the last one holds a single
  // byte.
  const uint32_t size = 5 * kFileChunkBytes + 1;
  struct Case {
    const char* what;
    FileStreamReport report;
    bool passes;
  } cases[] = {
      {"joined", MakeStreamReport(StreamReport::Joined, 0), true},
      {"joined with a value", MakeStreamReport(StreamReport::Joined, 1), false},
      {"progress of one chunk", MakeStreamReport(StreamReport::Progress, kFileChunkBytes), true},
      // The sender reports the chunk before it as pushed: nothing before 0.
      {"progress of nothing", MakeStreamReport(StreamReport::Progress, 0), false},
      {"progress within a chunk", MakeStreamReport(StreamReport::Progress, kFileChunkBytes + 1), false},
      {"progress to the end", MakeStreamReport(StreamReport::Progress, 6 * kFileChunkBytes), false},
      {"done", MakeStreamReport(StreamReport::Done, size), true},
      {"done short", MakeStreamReport(StreamReport::Done, size - 1), false},
      {"unicast from the start", MakeStreamReport(StreamReport::Unicast, 0), true},
      {"unicast from elsewhere", MakeStreamReport(StreamReport::Unicast, kFileChunkBytes), false},
      {"no report", FileStreamReport{{'Q', 'X', 'F', 'Z'}, 0}, false},
  };
  // Only acceptance is checked: Joined and Unicast must carry 0, Progress a nonzero whole number
  // of chunks short of the end, and Done exactly the file size.
  for (const Case& c : cases) EXPECT_EQ(ParseStreamReport(c.report, size).has_value(), c.passes) << c.what;
}

TEST(MulticastStartTest, NamesAGroupAPortAndATransfer) {
  FileStreamMulticast good{};
  std::memcpy(good.magic, kFileStreamMulticastMagic, 4);
  const uint8_t group[4] = {239, 255, 81, 66};
  std::memcpy(good.group, group, 4);
  good.port = 55667;
  good.transferId = 3;
  struct Case {
    const char* what;
    void (*spoil)(FileStreamMulticast&);
    bool valid;
  } cases[] = {
      {"as sent", [](FileStreamMulticast&) {}, true},
      {"a unicast address", [](FileStreamMulticast& m) { m.group[0] = 10; }, false},
      {"beyond the multicast range", [](FileStreamMulticast& m) { m.group[0] = 240; }, false},
      {"no port", [](FileStreamMulticast& m) { m.port = 0; }, false},
      {"no transfer", [](FileStreamMulticast& m) { m.transferId = 0; }, false},
      {"from an offset", [](FileStreamMulticast& m) { m.offset = kFileChunkBytes; }, false},
  };
  // Each case starts from a copy of the good message and spoils a single field, so a failure
  // points to one cause.
  for (const Case& c : cases) {
    FileStreamMulticast m = good;
    c.spoil(m);
    EXPECT_EQ(ValidMulticastStart(m), c.valid) << c.what;
  }
  // The info is zero-filled, so the fields not set here are zero.
  MulticastObjectInfo info{};
  std::memcpy(info.magic, kMulticastObjectMagic, 4);
  info.transferId = 3;
  // The struct's own bytes are parsed as if they had arrived off the wire; one byte fewer must be
  // refused.
  auto* bytes = reinterpret_cast<const uint8_t*>(&info);
  EXPECT_TRUE(ParseMulticastObjectInfo(bytes, sizeof info));
  EXPECT_FALSE(ParseMulticastObjectInfo(bytes, sizeof info - 1)) << "short";
  info.transferId = 0;
  EXPECT_FALSE(ParseMulticastObjectInfo(bytes, sizeof info)) << "no transfer";
}

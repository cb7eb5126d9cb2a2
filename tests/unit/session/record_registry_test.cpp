// The one dispatch path: which handler a received record reaches, if any.

#include "session/record_registry.h"
#include "wire/msg_bodies.h"
#include "wire/record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace quorlux {
namespace {

// Builds a zero-filled record of len bytes with code copied into its first two bytes in host byte
// order. A one-byte record keeps only the code's low byte, and an empty one carries no code. For
// example, Record(MSG_FILE_CANCEL, 1) is that code's low byte alone.
std::vector<uint8_t> Record(uint16_t code, std::size_t len) {
  std::vector<uint8_t> r(len, 0);
  if (len >= 2) std::memcpy(r.data(), &code, 2);
  else if (len == 1) r[0] = static_cast<uint8_t>(code);
  return r;
}

TEST(RecordRegistryTest, EveryRecordReachesOneHandlerOrIsDropped) {
  RecordRegistry registry;
  std::vector<uint16_t> reached;
  const std::pair<RecordOwner, uint16_t> owned[] = {{RecordOwner::Files, MSG_FILE_OFFER},
                                                    {RecordOwner::Files, MSG_FILE_CANCEL},
                                                    {RecordOwner::Chat, MSG_CHAT},
                                                    {RecordOwner::Canvas, MSG_DRAW_BEGIN}};
  // Each handler pushes the code it was registered under, so a case checks which handler ran, not
  // just that one did.
  for (auto [owner, code] : owned)
    registry.Register(owner, code, [&reached, code = code](const uint8_t*, std::size_t, const RecordSource&) {
      reached.push_back(code);
    });
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int reachedCode;  // -1: dropped
    bool counted;     // dropped and counted as ignored
  };
  // The counted column separates two kinds of drop. Short records, unregistered codes and unknown
  // codes raise Ignored, while records whose first byte is reserved are dropped without counting.
  // Adding 256 changes only the second byte, so a file code plus 256 still reaches the file
  // handler.
  const Case cases[] = {
      {"a whole record of a registered code", Record(MSG_CHAT, sizeof(ChatRecord) + 1), MSG_CHAT, false},
      {"one byte short of its size", Record(MSG_CHAT, sizeof(ChatRecord) - 1), -1, true},
      {"shorter than a header", Record(MSG_CHAT, 31), -1, true},
      {"a known code nobody registered", Record(MSG_RENAME, sizeof(RenameRecord)), -1, true},
      {"an unknown code", Record(999, 64), -1, true},
      {"a reserved first byte", Record(MSG_RESERVED_162, 64), -1, false},
      {"a reserved first byte under another code", Record(MSG_RESERVED_171 + 256, 64), -1, false},
      {"a file code's first byte decides", Record(MSG_FILE_OFFER + 256, 8), MSG_FILE_OFFER, false},
      {"a file code's first byte alone", Record(MSG_FILE_CANCEL, 1), MSG_FILE_CANCEL, false},
      {"a file code nobody registered", Record(MSG_FILE_REPLY, 40), -1, true},
  };
  for (const Case& c : cases) {
    reached.clear();
    // Ignored is a running total over every case, so each case checks the difference rather than
    // the value.
    const uint64_t ignoredBefore = registry.Ignored();
    registry.Dispatch(c.bytes.data(), c.bytes.size(), {"10.0.0.2", 55666, false});
    if (c.reachedCode < 0) {
      EXPECT_TRUE(reached.empty()) << c.what;
    } else {
      EXPECT_EQ(reached, std::vector<uint16_t>{static_cast<uint16_t>(c.reachedCode)}) << c.what;
    }
    // A case expecting a drop with counted false fails if the record is counted as ignored.
    EXPECT_EQ(registry.Ignored() - ignoredBefore, c.counted ? 1u : 0u) << c.what;
  }
}

// Each refused registration must die with a message naming the rule it broke: code outside the
// schema, wrong owner, reserved code, or a second handler.
TEST(RecordRegistryDeathTest, OnlyTheOwnerRegistersAKnownCodeOnce) {
  RecordRegistry registry;
  auto none = [](const uint8_t*, std::size_t, const RecordSource&) {};
  EXPECT_DEATH(registry.Register(RecordOwner::Chat, 999, none), "schema entry");
  EXPECT_DEATH(registry.Register(RecordOwner::Lobby, MSG_CHAT, none), "owns");
  EXPECT_DEATH(registry.Register(RecordOwner::None, MSG_RESERVED_162, none), "reserved");
  // This first registration must succeed so that the next line exercises only the duplicate rule.
  registry.Register(RecordOwner::Chat, MSG_CHAT, none);
  EXPECT_DEATH(registry.Register(RecordOwner::Chat, MSG_CHAT, none), "one handler");
}

}  // namespace
}  // namespace quorlux

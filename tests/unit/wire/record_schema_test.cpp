// The record schema against itself, the structs, the catalogue and the
// "Record codes" table of docs/protocol.md.

#include "canvas/board_sync.h"
#include "wire/msg_bodies.h"
#include "wire/record.h"
#include "wire/record_schema.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace quorlux;

namespace {

// Every field type other than Text and Bytes counts as an integer.
bool IsInteger(FieldType t) { return t != FieldType::Text && t != FieldType::Bytes; }

// Walks each schema row and checks it against the layout rules the receiver depends on.
TEST(RecordSchema, EveryRowIsWellFormed) {
  uint32_t previous = 0;
  for (const RecordSchema& s : RecordSchemas()) {
    SCOPED_TRACE(s.name);
    // Because previous starts at 0 and must be strictly exceeded, codes are unique and nonzero.
    EXPECT_GT(s.code, previous) << "codes ascend and are unique";
    previous = s.code;
    // Only the low byte counts here: 1100 is 4 * 256 + 76, so its first byte is 76 and it passes.
    EXPECT_GE(s.code & 0xFF, 76) << "a first byte below 76 is a library notification";
    // Every record is at least a header long.
    EXPECT_GE(s.minSize, sizeof(MsgHeader));
    EXPECT_LE(s.minSize, s.maxSize);
    EXPECT_EQ(s.owner == RecordOwner::None, s.route == RecordRoute::Discard)
        << "only the reserved codes, dropped on receipt, have no owner";

    // Fields ascend without overlapping; the header's stay in it; the
    // body's cover every byte of the fixed part; a variable record, and only
    // such, ends with a tail that starts where its fixed part ends.
    EXPECT_EQ(!s.fields.empty() && s.fields.back().size == kToRecordEnd, !s.Fixed()) << "a tail iff variable";
    // end follows the last fixed field across the whole record; bodyEnd starts right after the
    // header, so the first body field must begin at sizeof(MsgHeader).
    uint32_t end = 0, bodyEnd = sizeof(MsgHeader);
    for (std::size_t i = 0; i < s.fields.size(); ++i) {
      const FieldSchema& f = s.fields[i];
      SCOPED_TRACE(f.name);
      EXPECT_GE(f.offset, end) << "fields ascend and do not overlap";
      // Header fields are recognised by the "h." prefix and must start inside the header.
      const bool inHeader = std::string(f.name).starts_with("h.");
      EXPECT_EQ(inHeader, f.offset < sizeof(MsgHeader));
      if (!inHeader) {
        // Each body field begins exactly where the previous body field ended.
        EXPECT_EQ(f.offset, bodyEnd) << "a gap in the body";
      }
      // A tail must be the last field, start at minSize, and hold text or bytes; continue keeps
      // its kToRecordEnd size out of end.
      if (f.size == kToRecordEnd) {
        EXPECT_EQ(i + 1, s.fields.size()) << "a tail ends the record";
        EXPECT_EQ(f.offset, s.minSize);
        EXPECT_FALSE(IsInteger(f.type));
        continue;
      }
      end = f.offset + f.size;
      // Header fields are checked for staying inside the header but do not advance bodyEnd.
      if (inHeader) {
        EXPECT_LE(end, sizeof(MsgHeader));
      } else {
        bodyEnd = end;
      }
      // Any field with a non-Plain role must be a 4- or 8-byte integer.
      if (f.role != FieldRole::Plain) {
        EXPECT_TRUE(IsInteger(f.type) && (f.size == 4 || f.size == 8)) << "a user id is a 32-bit integer's low bits";
      }
    }
    // For a header-only record no body field exists, so bodyEnd stays at sizeof(MsgHeader), which
    // must then equal minSize.
    EXPECT_EQ(bodyEnd, s.minSize) << "the body's fields cover its fixed part";
  }
}

// Pairs each code with the struct that carries it; matching counts plus a successful lookup for
// each listed code tie every schema row to a struct, and the catalogue's name and addressing must
// agree with the schema.
TEST(RecordSchema, EveryCodeIsAsLargeAsItsStruct) {
  struct Case {
    uint16_t code;
    std::size_t structSize;
  } cases[] = {
      {141, sizeof(NoticeRecord)},       {142, sizeof(NoticeRecord)},
      {143, sizeof(NoticeRecord)},       {150, sizeof(ChatRecord)},
      {151, sizeof(DrawBeginRecord)},    {152, sizeof(DrawPointRecord)},
      {153, sizeof(DrawPointRecord)},    {158, sizeof(GroupRecord)},
      {159, sizeof(GroupRecord)},        {161, sizeof(MemberRecord)},
      {162, sizeof(HeaderOnlyRecord)},   {165, sizeof(DrawPointRecord)},
      {166, sizeof(DrawSenderRecord)},   {167, sizeof(DrawSenderRecord)},
      {168, sizeof(DrawSenderRecord)},   {169, sizeof(DrawStampRecord)},
      {170, sizeof(FileOfferRecord)},    {171, sizeof(HeaderOnlyRecord)},
      {172, sizeof(HeaderOnlyRecord)},   {173, sizeof(DrawPictureMoveRecord)},
      {181, sizeof(GroupRecord)},        {182, sizeof(GroupRecord)},
      {183, sizeof(GroupRecord)},        {184, sizeof(GroupRecord)},
      {186, sizeof(MemberRecord)},       {187, sizeof(HeaderOnlyRecord)},
      {188, sizeof(HeaderOnlyRecord)},   {190, sizeof(BoardDigestRecord)},
      {191, sizeof(BoardRequestRecord)}, {192, sizeof(BoardChunkRecord)},
      {193, sizeof(ClassRecord)},        {194, sizeof(ClassRecord)},
      {195, sizeof(ClassRecord)},        {196, sizeof(ClassRecord)},
      {197, sizeof(ClassRecord)},        {198, sizeof(ClassRecord)},        {199, sizeof(BoardPageRecord)},
      {201, sizeof(HeaderOnlyRecord)},   {221, sizeof(RenameRecord)},
      {250, sizeof(TextRecord)},         {1100, sizeof(AnnounceRecord)},
      {1101, sizeof(HeaderOnlyRecord)},  {1102, sizeof(AnnounceRecord)},
      {1103, sizeof(IdentityRecord)},
  };
  EXPECT_EQ(RecordSchemas().size(), std::size(cases));
  for (const Case& c : cases) {
    const RecordSchema* s = FindRecordSchema(c.code);
    ASSERT_NE(s, nullptr) << c.code;
    EXPECT_EQ(s->minSize, c.structSize) << s->name;
    const MsgInfo* info = FindMsg(c.code);
    ASSERT_NE(info, nullptr) << c.code;
    EXPECT_STREQ(info->name, s->name);
    EXPECT_EQ(info->addressing, s->addressing) << s->name;
  }
  // Codes just beside and between the listed ones must not be found.
  for (uint16_t unknown : {0, 76, 140, 144, 163, 185, 255, 1104, 65535})
    EXPECT_EQ(FindRecordSchema(unknown), nullptr) << unknown;
  // A 192 carries at most the piece board sync cuts its streams into.
  EXPECT_EQ(FindRecordSchema(MSG_BOARD_SLOTS)->maxSize, sizeof(BoardChunkRecord) + BoardSync::kChunkBytes);
}

// Byte i of the buffer holds i + 1 and integers are read little-endian: bytes 37, 38, 39 and 40 at
// offset 36 give 0x28272625.
TEST(RecordSchema, IntegerFieldsAreReadWithinTheRecord) {
  std::vector<uint8_t> buf(40, 0);
  for (std::size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<uint8_t>(i + 1);
  struct Case {
    FieldSchema field;
    std::size_t len;
    std::optional<uint64_t> expect;
  } cases[] = {
      {{"u32", 36, 4, FieldType::U32, FieldRole::Plain}, 40, 0x28272625},
      {{"u32 past the end", 36, 4, FieldType::U32, FieldRole::Plain}, 39, std::nullopt},
      {{"offset past the end", 44, 4, FieldType::U32, FieldRole::Plain}, 40, std::nullopt},
      {{"i64", 8, 8, FieldType::I64, FieldRole::Plain}, 16, 0x100F0E0D0C0B0A09},
      {{"u16", 24, 2, FieldType::U16, FieldRole::Plain}, 26, 0x1A19},
      {{"u8", 0, 1, FieldType::U8, FieldRole::Plain}, 1, 0x01},
      {{"size disagrees with type", 32, 2, FieldType::U32, FieldRole::Plain}, 40, std::nullopt},
      {{"text", 32, 4, FieldType::Text, FieldRole::Plain}, 40, std::nullopt},
  };
  // Reads that run past len, whose size disagrees with their type, or that target a text field all
  // yield nullopt.
  for (const Case& c : cases) EXPECT_EQ(ReadIntField(c.field, buf.data(), c.len), c.expect) << c.field.name;
}

// ---- the table in docs/protocol.md ----

std::string SizeText(const RecordSchema& s) {
  // Sizes are rendered as "N", "N or more" or "N to M"; for example, a variable record bounded at
  // 40 with minimum 32 reads "32 to 40".
  if (s.Fixed()) return std::to_string(s.minSize);
  if (s.maxSize == kUnboundedSize) return std::to_string(s.minSize) + " or more";
  return std::to_string(s.minSize) + " to " + std::to_string(s.maxSize);
}

std::string OwnerText(RecordOwner o) {
  switch (o) {
    case RecordOwner::None: return "none";
    case RecordOwner::Lobby: return "lobby";
    case RecordOwner::Files: return "files";
    case RecordOwner::Voice: return "voice";
    case RecordOwner::Canvas: return "canvas";
    case RecordOwner::Chat: return "chat";
    case RecordOwner::Session: return "session";
  }
  // Reached only for a value outside the enumerators, so a bad owner shows up as a mismatch in the
  // table check.
  return "?";
}

std::string AddressingText(Addressing a) {
  switch (a) {
    case Addressing::NotSent: return "not sent";
    case Addressing::OnePeer: return "one peer";
    case Addressing::OneSystem: return "one system";
    case Addressing::Members: return "members";
    case Addressing::Selected: return "selected";
    case Addressing::SelectedInLobby: return "selected in lobby";
    case Addressing::All: return "all";
  }
  return "?";
}

std::string RouteText(RecordRoute r) {
  switch (r) {
    // The three file routes all render as "by first byte", so the table cannot tell them apart.
    case RecordRoute::Roster: return "by code";
    case RecordRoute::Discard: return "dropped";
    case RecordRoute::FileOffer:
    case RecordRoute::FileCancel:
    case RecordRoute::FileReply: return "by first byte";
  }
  return "?";
}

// Lists only Sender-role fields, comma-separated with their offsets, such as "a at 16, b at 40";
// it is empty when there are none.
std::string SenderFieldsText(const RecordSchema& s) {
  std::string out;
  for (const FieldSchema& f : s.fields) {
    if (f.role != FieldRole::Sender) continue;
    if (!out.empty()) out += ", ";
    out += std::string(f.name) + " at " + std::to_string(f.offset);
  }
  return out;
}

// Drops the leading '|', splits on '|' and trims spaces: "| 150 | x |" gives "150" and "x", with
// no empty cell after the trailing bar, and an all-space cell becomes "".
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream in(line.substr(1));
  std::string cell;
  while (std::getline(in, cell, '|')) {
    const auto first = cell.find_first_not_of(' ');
    const auto last = cell.find_last_not_of(' ');
    cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
  }
  return cells;
}

// The rows of the table under "### Record codes", header and rule left out.
std::vector<std::vector<std::string>> DocumentedRows() {
  // If the file cannot be opened, nothing is read and the result is empty, which the test then
  // reports.
  std::ifstream in(QUORLUX_TEST_DATA "/../../docs/protocol.md");
  std::vector<std::vector<std::string>> rows;
  std::string line;
  bool inSection = false;
  int tableLine = 0;
  while (std::getline(in, line)) {
    // Any heading ends the section once inside it; otherwise only the exact "### Record codes"
    // heading starts it.
    if (line.starts_with("#")) {
      if (inSection) break;
      inSection = line == "### Record codes";
      continue;
    }
    if (!inSection || !line.starts_with("|")) continue;
    // tableLine counts only table lines inside the section, so the first two, the header and the
    // rule, are skipped.
    if (++tableLine > 2) rows.push_back(Cells(line));
  }
  return rows;
}

TEST(RecordSchema, ProtocolDocumentListsEveryCodeAsTheSchemaHasIt) {
  std::vector<std::vector<std::string>> rows = DocumentedRows();
  ASSERT_FALSE(rows.empty()) << "no \"### Record codes\" table in docs/protocol.md";
  std::map<std::string, std::vector<std::string>> byCode;
  for (const auto& row : rows) {
    ASSERT_FALSE(row.empty());
    // Rows are keyed by their code cell, and a second row with the same code fails.
    EXPECT_TRUE(byCode.emplace(row[0], row).second) << "code " << row[0] << " listed twice";
  }
  for (const RecordSchema& s : RecordSchemas()) {
    // The expected row has seven cells and is compared whole, so a change in any column of the
    // document or the schema fails.
    const std::vector<std::string> expect = {std::to_string(s.code), std::string("`") + s.name + "`", SizeText(s),
                                             OwnerText(s.owner),       AddressingText(s.addressing),
                                             RouteText(s.route),       SenderFieldsText(s)};
    auto it = byCode.find(expect[0]);
    if (it == byCode.end()) {
      ADD_FAILURE() << s.name << " is missing from docs/protocol.md";
      continue;
    }
    EXPECT_EQ(it->second, expect) << s.name;
    // Matched rows are removed, so whatever is left at the end is a documented code with no
    // schema.
    byCode.erase(it);
  }
  for (const auto& [code, row] : byCode) ADD_FAILURE() << "docs/protocol.md lists code " << code << ", the schema has none";
}

}  // namespace

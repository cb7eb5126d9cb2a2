#pragma once
// Every record layout, header included, with its size and field offsets
// checked at compile time. Text fields are NUL-terminated GBK; a received
// field may lack the NUL, so read them with FieldText()/FieldUtf8().

#include "wire/msg_header.h"
#include "wire/user_record.h"

#include <cstddef>
#include <cstdint>

namespace quorlux {

// 141, 143: header + NUL-terminated text; 142: text of n-1 bytes at 32
// (n in the sender-id field) followed by a NUL-terminated link.
struct NoticeRecord {
  MsgHeader h;
  // variable-length text follows
};
static_assert(sizeof(NoticeRecord) == 32);

// 1101 logout, 187/188 voice on/off, 201 file reply, 172 file cancel.
struct HeaderOnlyRecord {
  MsgHeader h;
};
static_assert(sizeof(HeaderOnlyRecord) == 32);

// 150
struct ChatRecord {
  MsgHeader h;
  uint32_t senderId;  // the copy a receiver reads
  uint32_t unused;
  char text[576];     // at most 575 bytes + NUL
};
static_assert(sizeof(ChatRecord) == 616);
static_assert(offsetof(ChatRecord, senderId) == 32);
static_assert(offsetof(ChatRecord, text) == 40);

// 151
struct DrawBeginRecord {
  MsgHeader h;
  int32_t zero;
  int32_t senderId;
  int32_t tool;
  int32_t subType;   // pen style, shape kind, eraser size index; 0 otherwise
  int32_t width;
  uint32_t colour;   // COLORREF 0x00BBGGRR, base colour (never lightened)
  int32_t x, y;      // document coordinates
};
static_assert(sizeof(DrawBeginRecord) == 64);
static_assert(offsetof(DrawBeginRecord, senderId) == 36);
static_assert(offsetof(DrawBeginRecord, tool) == 40);
static_assert(offsetof(DrawBeginRecord, subType) == 44);
static_assert(offsetof(DrawBeginRecord, width) == 48);
static_assert(offsetof(DrawBeginRecord, colour) == 52);
static_assert(offsetof(DrawBeginRecord, x) == 56);
static_assert(offsetof(DrawBeginRecord, y) == 60);

// 152 move, 153 end (document coordinates), 165 right button (view
// coordinates).
struct DrawPointRecord {
  MsgHeader h;
  int32_t zero;
  int32_t senderId;
  int32_t x, y;
};
static_assert(sizeof(DrawPointRecord) == 48);
static_assert(offsetof(DrawPointRecord, senderId) == 36);
static_assert(offsetof(DrawPointRecord, x) == 40);
static_assert(offsetof(DrawPointRecord, y) == 44);

// 166 undo, 167 redo, 168 clear
struct DrawSenderRecord {
  MsgHeader h;
  int32_t zero;
  int32_t senderId;
};
static_assert(sizeof(DrawSenderRecord) == 40);
static_assert(offsetof(DrawSenderRecord, senderId) == 36);

// 169
struct DrawStampRecord {
  MsgHeader h;
  int32_t zero;
  int32_t stamp;
  int32_t x, y;      // document coordinates
  int32_t senderId;
  int32_t pad;
};
static_assert(sizeof(DrawStampRecord) == 56);
static_assert(offsetof(DrawStampRecord, stamp) == 36);
static_assert(offsetof(DrawStampRecord, x) == 40);
static_assert(offsetof(DrawStampRecord, y) == 44);
static_assert(offsetof(DrawStampRecord, senderId) == 48);

// 173; the sender is read from the header.
struct DrawPictureMoveRecord {
  MsgHeader h;
  int32_t zero;
  int32_t picture;
  int32_t x, y;      // new document position
};
static_assert(sizeof(DrawPictureMoveRecord) == 48);
static_assert(offsetof(DrawPictureMoveRecord, picture) == 36);
static_assert(offsetof(DrawPictureMoveRecord, x) == 40);

// 250. Header use: argA = text number replaced (0 if none), senderId field =
// replace flag (1/0), argB = this text's number.
struct TextRecord {
  MsgHeader h;
  uint32_t senderId;
  int32_t x, y;          // top-left corner, document coordinates
  char text[1024];       // lines separated by "\n", at most 1023 bytes + NUL
  uint32_t colour;
  char faceName[20];     // at most 19 bytes + NUL
  int32_t fontHeight;
  int32_t farX, farY;    // far corner of the text's box
};
static_assert(sizeof(TextRecord) == 1104);
static_assert(offsetof(TextRecord, senderId) == 32);
static_assert(offsetof(TextRecord, x) == 36);
static_assert(offsetof(TextRecord, y) == 40);
static_assert(offsetof(TextRecord, text) == 44);
static_assert(offsetof(TextRecord, colour) == 1068);
static_assert(offsetof(TextRecord, faceName) == 1072);
static_assert(offsetof(TextRecord, fontHeight) == 1092);
static_assert(offsetof(TextRecord, farX) == 1096);
static_assert(offsetof(TextRecord, farY) == 1100);

// 190: the digest of the sender's own drawer slot (board sync).
struct BoardDigestRecord {
  MsgHeader h;
  uint32_t senderId;
  uint32_t clock;      // the sender's logical clock
  uint64_t digest;     // of his slot as every copy should hold it
  uint32_t shapes;     // shapes in his slot, undone ones included
  int32_t undoDepth;
};
static_assert(sizeof(BoardDigestRecord) == 56);
static_assert(offsetof(BoardDigestRecord, senderId) == 32);
static_assert(offsetof(BoardDigestRecord, clock) == 36);
static_assert(offsetof(BoardDigestRecord, digest) == 40);
static_assert(offsetof(BoardDigestRecord, shapes) == 48);
static_assert(offsetof(BoardDigestRecord, undoDepth) == 52);

// 191: asks one member for slots.
struct BoardRequestRecord {
  MsgHeader h;
  uint32_t senderId;
  uint32_t author;     // the slot wanted; 0: the sender enters the group
};
static_assert(sizeof(BoardRequestRecord) == 40);
static_assert(offsetof(BoardRequestRecord, author) == 36);

// 192: one piece of a stream of slots; `length` bytes of it follow the
// fixed part (the catalogue size is that fixed part).
struct BoardChunkRecord {
  MsgHeader h;
  uint32_t senderId;
  uint32_t transfer;    // numbers the sender's streams
  uint32_t flags;       // kBoardFromKeeper
  uint32_t totalBytes;  // of the whole stream
  uint32_t offset;      // of this piece in the stream
  uint32_t length;      // of this piece
};
static_assert(sizeof(BoardChunkRecord) == 56);
static_assert(offsetof(BoardChunkRecord, transfer) == 36);
static_assert(offsetof(BoardChunkRecord, flags) == 40);
static_assert(offsetof(BoardChunkRecord, totalBytes) == 44);
static_assert(offsetof(BoardChunkRecord, offset) == 48);
static_assert(offsetof(BoardChunkRecord, length) == 52);
inline constexpr uint32_t kBoardFromKeeper = 1;  // the group's board for an entering user

// 158, 159, 181, 182, 183, 184. In 184 argA = admitting leader, senderId =
// admitted user; 158 and 184 carry the group kind in argB.
struct GroupRecord {
  MsgHeader h;
  char groupName[256];
};
static_assert(sizeof(GroupRecord) == 288);
static_assert(offsetof(GroupRecord, groupName) == 32);

// 161 leave, 186 kick
struct MemberRecord {
  MsgHeader h;
  uint32_t memberId;
  uint32_t zero;
};
static_assert(sizeof(MemberRecord) == 40);
static_assert(offsetof(MemberRecord, memberId) == 32);

// 170; argA = picture number for automatic transfers.
struct FileOfferRecord {
  MsgHeader h;
  char fileName[256];   // name only, no folder
  uint8_t displayFlag;  // pictures only
  uint8_t pad[3];
  int32_t ask;          // 1 ask the receiver, 0 receive automatically
  uint32_t fileSize;
  uint32_t zero;
};
static_assert(sizeof(FileOfferRecord) == 304);
static_assert(offsetof(FileOfferRecord, fileName) == 32);
static_assert(offsetof(FileOfferRecord, displayFlag) == 288);
static_assert(offsetof(FileOfferRecord, ask) == 292);
static_assert(offsetof(FileOfferRecord, fileSize) == 296);

// 1100 announce, 1102 reply (argB = 65535)
struct AnnounceRecord {
  MsgHeader h;
  UserRecord user;
};
static_assert(sizeof(AnnounceRecord) == 416);
static_assert(offsetof(AnnounceRecord, user) == 32);

// 221
struct RenameRecord {
  MsgHeader h;
  uint32_t senderId;
  char newName[148];
};
static_assert(sizeof(RenameRecord) == 184);
static_assert(offsetof(RenameRecord, senderId) == 32);
static_assert(offsetof(RenameRecord, newName) == 36);

}  // namespace quorlux

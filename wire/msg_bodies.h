#pragma once
// Every record layout, header included. The record schema
// (record_schema.cpp) names each struct's size and every member's offset,
// size and type, and the build fails where a struct differs from it. Text
// fields are NUL-terminated GBK; a received field may lack the NUL, so read
// them with FieldText()/FieldUtf8().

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

// 1101 logout, 187/188 voice on/off, 201 file reply, 172 file cancel; the
// part of reserved 162 and 171 that is known.
struct HeaderOnlyRecord {
  MsgHeader h;
};

// 150
struct ChatRecord {
  MsgHeader h;
  uint32_t senderId;  // the copy a receiver reads
  uint32_t unused;
  char text[576];     // at most 575 bytes + NUL
};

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

// 152 move, 153 end (document coordinates), 165 right button (view
// coordinates).
struct DrawPointRecord {
  MsgHeader h;
  int32_t zero;
  int32_t senderId;
  int32_t x, y;
};

// 166 undo, 167 redo, 168 clear
struct DrawSenderRecord {
  MsgHeader h;
  int32_t zero;
  int32_t senderId;
};

// 169
struct DrawStampRecord {
  MsgHeader h;
  int32_t zero;
  int32_t stamp;
  int32_t x, y;      // document coordinates
  int32_t senderId;
  int32_t pad;
};

// 173; the sender is read from the header.
struct DrawPictureMoveRecord {
  MsgHeader h;
  int32_t zero;
  int32_t picture;
  int32_t x, y;      // new document position
};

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

// 190: the digest of the sender's own drawer slot (board sync).
struct BoardDigestRecord {
  MsgHeader h;
  uint32_t senderId;
  uint32_t clock;      // the sender's logical clock
  uint64_t digest;     // of his slot as every copy should hold it
  uint32_t shapes;     // shapes in his slot, undone ones included
  int32_t undoDepth;
};

// 191: asks one member for slots.
struct BoardRequestRecord {
  MsgHeader h;
  uint32_t senderId;
  uint32_t author;     // the slot wanted; 0: the sender enters the group
};

// 192: one piece of a stream of slots; `length` bytes of it, at most
// kBoardPieceMaxBytes, follow the fixed part (the least record a receiver
// takes is that fixed part).
struct BoardChunkRecord {
  MsgHeader h;
  uint32_t senderId;
  uint32_t transfer;    // numbers the sender's streams
  uint32_t flags;       // kBoardFromKeeper
  uint32_t totalBytes;  // of the whole stream
  uint32_t offset;      // of this piece in the stream
  uint32_t length;      // of this piece
};
inline constexpr uint32_t kBoardFromKeeper = 1;  // the group's board for an entering user
inline constexpr uint32_t kBoardDocument = 2;    // a whole board document the leader opened
// The largest piece one 192 carries: what board sync cuts its streams into.
inline constexpr uint32_t kBoardPieceMaxBytes = 60000;

// 199: the page a group's copies show (its leader's, or any member's in a
// group without one) and how many pages the board has.
struct BoardPageRecord {
  MsgHeader h;
  uint32_t senderId;
  uint32_t page;   // shown page, from 0
  uint32_t count;  // pages, 1..999
  uint32_t change; // what made the count change: kPageInserted or kPageDeleted | index; 0 otherwise
};
inline constexpr uint32_t kPageInserted = 1u << 16;
inline constexpr uint32_t kPageDeleted = 2u << 16;

// 193-198: a group leader's classroom controls, and a member's raised
// hand (docs/protocol.md, "Classroom controls"). Positions are document
// pixels.
struct ClassRecord {
  MsgHeader h;
  uint32_t senderId;  // the sender again
  uint32_t member;    // 194: the member handed the pen, 0 taken back; else 0
  int32_t x;          // 195-197: the leader's view origin or pointer
  int32_t y;
  uint32_t on;        // 193 locked, 195 follow on, 197 pointer shown, 198 hand up
  uint32_t zero;
};

// 158, 159, 181, 182, 183, 184. In 184 argA = admitting leader, senderId =
// admitted user; 158 and 184 carry the group kind in argB.
struct GroupRecord {
  MsgHeader h;
  char groupName[256];
};

// 161 leave, 186 kick
struct MemberRecord {
  MsgHeader h;
  uint32_t memberId;
  uint32_t zero;
};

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

// 1100 announce, 1102 reply (argB = 65535)
struct AnnounceRecord {
  MsgHeader h;
  UserRecord user;
};

// 1103: the sender's identity key, his challenge to the receiver, and
// (flag kIdentityHasProof) his signature over the receiver's challenge
// (docs/protocol.md, "Identity keys"). Older copies drop the unknown code.
struct IdentityRecord {
  MsgHeader h;
  uint32_t senderId;       // the sender again
  uint32_t flags;          // kIdentityHasProof
  uint8_t publicKey[32];   // Ed25519
  uint8_t challenge[32];   // the sender's nonce for this connection: the receiver signs it
  uint8_t answered[32];    // the receiver's nonce the signature covers (zero without a proof)
  uint8_t signature[64];   // Ed25519 over IdentityProofMessage (session/identity_key.h)
};
inline constexpr uint32_t kIdentityHasProof = 1;

// 221
struct RenameRecord {
  MsgHeader h;
  uint32_t senderId;
  char newName[148];
};

}  // namespace quorlux

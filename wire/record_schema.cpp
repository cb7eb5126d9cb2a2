#include "wire/record_schema.h"

#include "wire/msg_bodies.h"

#include <algorithm>
#include <array>
#include <type_traits>
#include <utility>

namespace quorlux {
namespace {

// Whether a struct member of type M may be described as `type`.
template <class M>
constexpr bool FitsType(FieldType type) {
  using T = FieldType;
  if constexpr (std::is_array_v<M>) {
    using E = std::remove_extent_t<M>;
    if constexpr (std::is_same_v<E, char>) return type == T::Text || type == T::Bytes;
    else return std::is_same_v<E, uint8_t> && type == T::Bytes;
  } else {
    switch (type) {
      case T::U8: return std::is_same_v<M, uint8_t>;
      case T::U16: return std::is_same_v<M, uint16_t>;
      case T::U32: return std::is_same_v<M, uint32_t>;
      case T::I32: return std::is_same_v<M, int32_t>;
      case T::U64: return std::is_same_v<M, uint64_t>;
      case T::I64: return std::is_same_v<M, int64_t>;
      case T::Text:
      case T::Bytes: return false;
    }
    return false;
  }
}

// One field of the table that is also a member of the struct S: the build
// fails unless the member sits at `off`, takes `bytes` and has `type`, so
// the struct and the table cannot drift apart.
#define QX_FIELD_AS(S, label, member, off, bytes, type, role)                                        \
  [] {                                                                                               \
    using Member = decltype(std::declval<S&>().member);                                              \
    static_assert(offsetof(S, member) == (off), #S "::" #member ": offset differs from the schema"); \
    static_assert(sizeof(Member) == (bytes), #S "::" #member ": size differs from the schema");      \
    static_assert(FitsType<Member>(FieldType::type), #S "::" #member ": type differs from the schema"); \
    return FieldSchema{label, off, bytes, FieldType::type, FieldRole::role};                         \
  }()
#define QX_FIELD(S, member, off, bytes, type, role) QX_FIELD_AS(S, #member, member, off, bytes, type, role)
// Header fields are checked against MsgHeader, which every record holds at
// offset 0 (QX_RECORD checks that).
#define QX_HEADER(member, off, bytes, type, role) QX_FIELD_AS(MsgHeader, "h." #member, member, off, bytes, type, role)

// One row: the code, the struct that is its layout (its fixed part when the
// record is variable) and the rest of what the schema says of it.
#define QX_RECORD(code, S, minSize, maxSize, owner, addressing, route, fields)                            \
  [] {                                                                                                     \
    static_assert(sizeof(S) == (minSize), #S ": size differs from the schema's " #code);                 \
    static_assert(offsetof(S, h) == 0 && std::is_same_v<decltype(S::h), MsgHeader>,                       \
                  #S ": a record starts with its header");                                                \
    static_assert(std::is_standard_layout_v<S> && std::is_trivially_copyable_v<S>,                        \
                  #S ": records are copied byte for byte");                                              \
    return RecordSchema{code,          #code, minSize, maxSize, RecordOwner::owner, Addressing::addressing, \
                        RecordRoute::route, fields};                                                       \
  }()
#define QX_FIXED(code, S, size, owner, addressing, route, fields) \
  QX_RECORD(code, S, size, size, owner, addressing, route, fields)

template <class P>
constexpr std::size_t kFieldCount = 1;
template <std::size_t N>
constexpr std::size_t kFieldCount<std::array<FieldSchema, N>> = N;

// Header fields and body parts, in the order given.
template <class... P>
constexpr auto Fields(const P&... parts) {
  std::array<FieldSchema, (kFieldCount<P> + ...)> out{};
  std::size_t i = 0;
  auto put = [&](const auto& part) {
    if constexpr (std::is_same_v<std::decay_t<decltype(part)>, FieldSchema>) {
      out[i++] = part;
    } else {
      for (const FieldSchema& f : part) out[i++] = f;
    }
  };
  (put(parts), ...);
  return out;
}

constexpr FieldSchema Tail(const char* name, uint32_t offset, FieldType type) {
  return FieldSchema{name, offset, kToRecordEnd, type, FieldRole::Plain};
}

// ---- header fields ----

// The author's logical clock of the shape or picture a record stores
// (docs/protocol.md, "Drawing order").
constexpr FieldSchema kClock = QX_HEADER(reserved, 4, 4, U32, Plain);
constexpr FieldSchema kArgA = QX_HEADER(argA, 8, 8, I64, Plain);
constexpr FieldSchema kSentBy = QX_HEADER(senderId, 16, 8, I64, Sender);
constexpr FieldSchema kArgB = QX_HEADER(argB, 24, 2, U16, Plain);

// ---- bodies shared by several codes ----

constexpr std::array kGroupBody = {QX_FIELD(GroupRecord, groupName, 32, 256, Text, Plain)};

constexpr std::array kDrawPointBody = {
    QX_FIELD(DrawPointRecord, zero, 32, 4, I32, Plain),
    QX_FIELD(DrawPointRecord, senderId, 36, 4, I32, Sender),
    QX_FIELD(DrawPointRecord, x, 40, 4, I32, Plain),
    QX_FIELD(DrawPointRecord, y, 44, 4, I32, Plain),
};

constexpr std::array kDrawSenderBody = {
    QX_FIELD(DrawSenderRecord, zero, 32, 4, I32, Plain),
    QX_FIELD(DrawSenderRecord, senderId, 36, 4, I32, Sender),
};

constexpr std::array kUserBody = {
    QX_FIELD(AnnounceRecord, user.userId, 32, 4, U32, Sender),
    QX_FIELD(AnnounceRecord, user.reserved, 36, 20, Bytes, Plain),
    QX_FIELD(AnnounceRecord, user.displayName, 56, 64, Text, Plain),
    QX_FIELD(AnnounceRecord, user.macText, 120, 18, Text, Plain),
    QX_FIELD(AnnounceRecord, user.ipText, 138, 22, Text, Plain),
    QX_FIELD(AnnounceRecord, user.groupName, 160, 256, Text, Plain),
};

// ---- fields of each code ----

// Notices name no user: 142's sender field holds the length of its text
// plus one. Their sender fields keep the role every header has because the
// binding passes or refuses a notice by its connection before it compares
// any sender.
constexpr auto kNoticeText = Fields(kSentBy, Tail("text", 32, FieldType::Text));
constexpr auto kNoticeLink = Fields(kSentBy, Tail("textThenLink", 32, FieldType::Bytes));
// Reserved codes are dropped on receipt, but the binding checks their
// header's sender first like that of any other record.
constexpr auto kReserved = Fields(kSentBy, Tail("body", 32, FieldType::Bytes));

constexpr auto kChat = Fields(kSentBy, std::array{
    QX_FIELD(ChatRecord, senderId, 32, 4, U32, Sender),
    QX_FIELD(ChatRecord, unused, 36, 4, U32, Plain),
    QX_FIELD(ChatRecord, text, 40, 576, Text, Plain),
});

constexpr auto kDrawBegin = Fields(kSentBy, std::array{
    QX_FIELD(DrawBeginRecord, zero, 32, 4, I32, Plain),
    QX_FIELD(DrawBeginRecord, senderId, 36, 4, I32, Sender),
    QX_FIELD(DrawBeginRecord, tool, 40, 4, I32, Plain),
    QX_FIELD(DrawBeginRecord, subType, 44, 4, I32, Plain),
    QX_FIELD(DrawBeginRecord, width, 48, 4, I32, Plain),
    QX_FIELD(DrawBeginRecord, colour, 52, 4, U32, Plain),
    QX_FIELD(DrawBeginRecord, x, 56, 4, I32, Plain),
    QX_FIELD(DrawBeginRecord, y, 60, 4, I32, Plain),
});
constexpr auto kDrawPoint = Fields(kSentBy, kDrawPointBody);
constexpr auto kDrawEnd = Fields(kClock, kSentBy, kDrawPointBody);
constexpr auto kDrawSender = Fields(kSentBy, kDrawSenderBody);
constexpr auto kDrawClear = Fields(kClock, kSentBy, kDrawSenderBody);

constexpr auto kDrawStamp = Fields(kClock, kSentBy, std::array{
    QX_FIELD(DrawStampRecord, zero, 32, 4, I32, Plain),
    QX_FIELD(DrawStampRecord, stamp, 36, 4, I32, Plain),
    QX_FIELD(DrawStampRecord, x, 40, 4, I32, Plain),
    QX_FIELD(DrawStampRecord, y, 44, 4, I32, Plain),
    QX_FIELD(DrawStampRecord, senderId, 48, 4, I32, Sender),
    QX_FIELD(DrawStampRecord, pad, 52, 4, I32, Plain),
});

// Argument A: the picture number of an automatic transfer.
constexpr auto kFileOffer = Fields(kClock, kArgA, kSentBy, std::array{
    QX_FIELD(FileOfferRecord, fileName, 32, 256, Text, Plain),
    QX_FIELD(FileOfferRecord, displayFlag, 288, 1, U8, Plain),
    QX_FIELD(FileOfferRecord, pad, 289, 3, Bytes, Plain),
    QX_FIELD(FileOfferRecord, ask, 292, 4, I32, Plain),
    QX_FIELD(FileOfferRecord, fileSize, 296, 4, U32, Plain),
    QX_FIELD(FileOfferRecord, zero, 300, 4, U32, Plain),
});
// Argument A: 172 which transfer ends, 201 accepted or declined.
constexpr auto kFileAnswer = Fields(kArgA, kSentBy);

constexpr auto kPictureMove = Fields(kSentBy, std::array{
    QX_FIELD(DrawPictureMoveRecord, zero, 32, 4, I32, Plain),
    QX_FIELD(DrawPictureMoveRecord, picture, 36, 4, I32, Plain),
    QX_FIELD(DrawPictureMoveRecord, x, 40, 4, I32, Plain),
    QX_FIELD(DrawPictureMoveRecord, y, 44, 4, I32, Plain),
});

constexpr auto kGroup = Fields(kSentBy, kGroupBody);
// Argument B: the group's kind.
constexpr auto kGroupInvite = Fields(kSentBy, kArgB, kGroupBody);
// The admitting leader sends it; the sender field names the admitted user.
constexpr auto kGroupAdmit = Fields(QX_HEADER(argA, 8, 8, I64, Sender), QX_HEADER(senderId, 16, 8, I64, User),
                                    kArgB, kGroupBody);

// A member leaves only himself; a kick names the member removed.
constexpr auto kGroupLeave = Fields(kSentBy, std::array{
    QX_FIELD(MemberRecord, memberId, 32, 4, U32, Sender),
    QX_FIELD(MemberRecord, zero, 36, 4, U32, Plain),
});
constexpr auto kGroupKick = Fields(kSentBy, std::array{
    QX_FIELD(MemberRecord, memberId, 32, 4, U32, User),
    QX_FIELD(MemberRecord, zero, 36, 4, U32, Plain),
});

constexpr auto kHeaderOnly = Fields(kSentBy);

// Board sync: the body's sender id at offset 32 names the sender too and is
// bound like the header's (the board sync acts on the body's).
constexpr auto kBoardDigest = Fields(kSentBy, std::array{
    QX_FIELD(BoardDigestRecord, senderId, 32, 4, U32, Sender),
    QX_FIELD(BoardDigestRecord, clock, 36, 4, U32, Plain),
    QX_FIELD(BoardDigestRecord, digest, 40, 8, U64, Plain),
    QX_FIELD(BoardDigestRecord, shapes, 48, 4, U32, Plain),
    QX_FIELD(BoardDigestRecord, undoDepth, 52, 4, I32, Plain),
});
constexpr auto kBoardRequest = Fields(kSentBy, std::array{
    QX_FIELD(BoardRequestRecord, senderId, 32, 4, U32, Sender),
    QX_FIELD(BoardRequestRecord, author, 36, 4, U32, User),
});
constexpr auto kBoardSlots = Fields(kSentBy, std::array{
    QX_FIELD(BoardChunkRecord, senderId, 32, 4, U32, Sender),
    QX_FIELD(BoardChunkRecord, transfer, 36, 4, U32, Plain),
    QX_FIELD(BoardChunkRecord, flags, 40, 4, U32, Plain),
    QX_FIELD(BoardChunkRecord, totalBytes, 44, 4, U32, Plain),
    QX_FIELD(BoardChunkRecord, offset, 48, 4, U32, Plain),
    QX_FIELD(BoardChunkRecord, length, 52, 4, U32, Plain),
}, Tail("piece", 56, FieldType::Bytes));

constexpr auto kBoardPage = Fields(kSentBy, std::array{
    QX_FIELD(BoardPageRecord, senderId, 32, 4, U32, Sender),
    QX_FIELD(BoardPageRecord, page, 36, 4, U32, Plain),
    QX_FIELD(BoardPageRecord, count, 40, 4, U32, Plain),
    QX_FIELD(BoardPageRecord, change, 44, 4, U32, Plain),
});

// Classroom controls: the body repeats the sender; 194 names the member
// handed the pen, whom the binding does not check.
constexpr FieldSchema kClassSender = QX_FIELD(ClassRecord, senderId, 32, 4, U32, Sender);
constexpr std::array kClassTail = {
    QX_FIELD(ClassRecord, x, 40, 4, I32, Plain),
    QX_FIELD(ClassRecord, y, 44, 4, I32, Plain),
    QX_FIELD(ClassRecord, on, 48, 4, U32, Plain),
    QX_FIELD(ClassRecord, zero, 52, 4, U32, Plain),
};
constexpr auto kClass = Fields(kSentBy, kClassSender, QX_FIELD(ClassRecord, member, 36, 4, U32, Plain), kClassTail);
constexpr auto kClassPen = Fields(kSentBy, kClassSender, QX_FIELD(ClassRecord, member, 36, 4, U32, User), kClassTail);

// Receivers read the renamed user from the header; the body's copy is not
// bound.
constexpr auto kRename = Fields(kSentBy, std::array{
    QX_FIELD(RenameRecord, senderId, 32, 4, U32, User),
    QX_FIELD(RenameRecord, newName, 36, 148, Text, Plain),
});

// Argument A: the text number replaced (0: none); the sender field: the
// replace flag; argument B: this text's number. Only the body names the
// sender.
constexpr auto kDrawText = Fields(kClock, kArgA, QX_HEADER(senderId, 16, 8, I64, Plain), kArgB, std::array{
    QX_FIELD(TextRecord, senderId, 32, 4, U32, Sender),
    QX_FIELD(TextRecord, x, 36, 4, I32, Plain),
    QX_FIELD(TextRecord, y, 40, 4, I32, Plain),
    QX_FIELD(TextRecord, text, 44, 1024, Text, Plain),
    QX_FIELD(TextRecord, colour, 1068, 4, U32, Plain),
    QX_FIELD(TextRecord, faceName, 1072, 20, Text, Plain),
    QX_FIELD(TextRecord, fontHeight, 1092, 4, I32, Plain),
    QX_FIELD(TextRecord, farX, 1096, 4, I32, Plain),
    QX_FIELD(TextRecord, farY, 1100, 4, I32, Plain),
});

constexpr auto kAnnounce = Fields(kSentBy, kUserBody);
// Argument B: 65535.
constexpr auto kAnnounceReply = Fields(kSentBy, kArgB, kUserBody);

// The identity proof: the body repeats the sender, whom it proves.
constexpr auto kIdentity = Fields(kSentBy, std::array{
    QX_FIELD(IdentityRecord, senderId, 32, 4, U32, Sender),
    QX_FIELD(IdentityRecord, flags, 36, 4, U32, Plain),
    QX_FIELD(IdentityRecord, publicKey, 40, 32, Bytes, Plain),
    QX_FIELD(IdentityRecord, challenge, 72, 32, Bytes, Plain),
    QX_FIELD(IdentityRecord, answered, 104, 32, Bytes, Plain),
    QX_FIELD(IdentityRecord, signature, 136, 64, Bytes, Plain),
});

constexpr std::array kSchemas = {
    QX_RECORD(MSG_NOTICE_TEXT, NoticeRecord, 32, kUnboundedSize, Lobby, NotSent, Roster, kNoticeText),
    QX_RECORD(MSG_NOTICE_LINK, NoticeRecord, 32, kUnboundedSize, Lobby, NotSent, Roster, kNoticeLink),
    QX_RECORD(MSG_NOTICE_VIEW, NoticeRecord, 32, kUnboundedSize, Lobby, NotSent, Roster, kNoticeText),
    QX_FIXED(MSG_CHAT, ChatRecord, 616, Chat, Selected, Roster, kChat),
    QX_FIXED(MSG_DRAW_BEGIN, DrawBeginRecord, 64, Canvas, Members, Roster, kDrawBegin),
    QX_FIXED(MSG_DRAW_MOVE, DrawPointRecord, 48, Canvas, Members, Roster, kDrawPoint),
    QX_FIXED(MSG_DRAW_END, DrawPointRecord, 48, Canvas, Members, Roster, kDrawEnd),
    QX_FIXED(MSG_GROUP_INVITE, GroupRecord, 288, Lobby, SelectedInLobby, Roster, kGroupInvite),
    QX_FIXED(MSG_GROUP_INVITE_ACCEPT, GroupRecord, 288, Lobby, All, Roster, kGroup),
    QX_FIXED(MSG_GROUP_LEAVE, MemberRecord, 40, Lobby, All, Roster, kGroupLeave),
    QX_RECORD(MSG_RESERVED_162, HeaderOnlyRecord, 32, kUnboundedSize, None, NotSent, Discard, kReserved),
    // View coordinates, unlike 152 and 153.
    QX_FIXED(MSG_DRAW_RBUTTON, DrawPointRecord, 48, Canvas, Members, Roster, kDrawPoint),
    QX_FIXED(MSG_DRAW_UNDO, DrawSenderRecord, 40, Canvas, Members, Roster, kDrawSender),
    QX_FIXED(MSG_DRAW_REDO, DrawSenderRecord, 40, Canvas, Members, Roster, kDrawSender),
    QX_FIXED(MSG_DRAW_CLEAR, DrawSenderRecord, 40, Canvas, Members, Roster, kDrawClear),
    QX_FIXED(MSG_DRAW_STAMP, DrawStampRecord, 56, Canvas, Members, Roster, kDrawStamp),
    QX_FIXED(MSG_FILE_OFFER, FileOfferRecord, 304, Files, OnePeer, FileOffer, kFileOffer),
    QX_RECORD(MSG_RESERVED_171, HeaderOnlyRecord, 32, kUnboundedSize, None, NotSent, Discard, kReserved),
    QX_FIXED(MSG_FILE_CANCEL, HeaderOnlyRecord, 32, Files, OnePeer, FileCancel, kFileAnswer),
    QX_FIXED(MSG_DRAW_PICTURE_MOVE, DrawPictureMoveRecord, 48, Canvas, Members, Roster, kPictureMove),
    QX_FIXED(MSG_GROUP_CREATE, GroupRecord, 288, Lobby, All, Roster, kGroup),
    QX_FIXED(MSG_GROUP_DISSOLVE, GroupRecord, 288, Lobby, All, Roster, kGroup),
    QX_FIXED(MSG_GROUP_JOIN_REQUEST, GroupRecord, 288, Lobby, All, Roster, kGroup),
    QX_FIXED(MSG_GROUP_JOIN_ACCEPT, GroupRecord, 288, Lobby, All, Roster, kGroupAdmit),
    QX_FIXED(MSG_GROUP_KICK, MemberRecord, 40, Lobby, All, Roster, kGroupKick),
    QX_FIXED(MSG_VOICE_ON, HeaderOnlyRecord, 32, Voice, All, Roster, kHeaderOnly),
    QX_FIXED(MSG_VOICE_OFF, HeaderOnlyRecord, 32, Voice, All, Roster, kHeaderOnly),
    QX_FIXED(MSG_BOARD_DIGEST, BoardDigestRecord, 56, Canvas, Members, Roster, kBoardDigest),
    QX_FIXED(MSG_BOARD_REQUEST, BoardRequestRecord, 40, Canvas, OnePeer, Roster, kBoardRequest),
    QX_RECORD(MSG_BOARD_SLOTS, BoardChunkRecord, 56, 56 + kBoardPieceMaxBytes, Canvas, OnePeer, Roster, kBoardSlots),
    QX_FIXED(MSG_CLASS_LOCK, ClassRecord, 56, Lobby, Members, Roster, kClass),
    QX_FIXED(MSG_CLASS_PEN, ClassRecord, 56, Lobby, Members, Roster, kClassPen),
    QX_FIXED(MSG_CLASS_FOLLOW, ClassRecord, 56, Lobby, Members, Roster, kClass),
    QX_FIXED(MSG_CLASS_SCROLL, ClassRecord, 56, Lobby, Members, Roster, kClass),
    // Unreliable: a lost position is overtaken by the next one.
    QX_FIXED(MSG_CLASS_POINTER, ClassRecord, 56, Lobby, Members, Roster, kClass),
    QX_FIXED(MSG_CLASS_HAND, ClassRecord, 56, Lobby, OnePeer, Roster, kClass),
    QX_FIXED(MSG_BOARD_PAGE, BoardPageRecord, 48, Canvas, Members, Roster, kBoardPage),
    QX_FIXED(MSG_FILE_REPLY, HeaderOnlyRecord, 32, Files, OnePeer, FileReply, kFileAnswer),
    QX_FIXED(MSG_RENAME, RenameRecord, 184, Lobby, All, Roster, kRename),
    QX_FIXED(MSG_DRAW_TEXT, TextRecord, 1104, Canvas, Members, Roster, kDrawText),
    QX_FIXED(MSG_ANNOUNCE, AnnounceRecord, 416, Lobby, OneSystem, Roster, kAnnounce),
    QX_FIXED(MSG_LOGOUT, HeaderOnlyRecord, 32, Lobby, All, Roster, kHeaderOnly),
    QX_FIXED(MSG_ANNOUNCE_REPLY, AnnounceRecord, 416, Lobby, OnePeer, Roster, kAnnounceReply),
    QX_FIXED(MSG_IDENTITY, IdentityRecord, 200, Session, OnePeer, Roster, kIdentity),
};

constexpr bool Ascending() {
  for (std::size_t i = 1; i < kSchemas.size(); ++i)
    if (kSchemas[i - 1].code >= kSchemas[i].code) return false;
  return true;
}
static_assert(Ascending(), "FindRecordSchema searches the table by bisection");

constexpr bool LowBytesClearOfLibrary() {
  for (const RecordSchema& s : kSchemas)
    if ((s.code & 0xFF) < 76) return false;
  return true;
}
static_assert(LowBytesClearOfLibrary(), "a record's first byte must never look like a library notification");

// ClassifyFirstByte sees only the first byte: a code routed by it must fit
// in that byte, and no code routed by its full value may share it (it
// would never reach its handler).
constexpr bool FirstByteRoutesAreUnambiguous() {
  for (const RecordSchema& s : kSchemas) {
    if (s.route == RecordRoute::Roster) continue;
    if (s.code > 0xFF) return false;
    for (const RecordSchema& other : kSchemas)
      if (other.code != s.code && (other.code & 0xFF) == s.code) return false;
  }
  return true;
}
static_assert(FirstByteRoutesAreUnambiguous());

// The catalogue's size column as it always was: the least whole record,
// except that the records which are a bare header followed by free text
// say kVariableSize.
constexpr std::size_t CatalogueSize(const RecordSchema& s) {
  return !s.Fixed() && s.minSize == sizeof(MsgHeader) ? kVariableSize : s.minSize;
}

constexpr auto kCatalogue = [] {
  std::array<MsgInfo, kSchemas.size()> out{};
  for (std::size_t i = 0; i < kSchemas.size(); ++i)
    out[i] = MsgInfo{kSchemas[i].code, kSchemas[i].name, CatalogueSize(kSchemas[i]), kSchemas[i].addressing};
  return out;
}();

}  // namespace

std::span<const RecordSchema> RecordSchemas() { return kSchemas; }

const RecordSchema* FindRecordSchema(uint16_t code) {
  auto it = std::lower_bound(kSchemas.begin(), kSchemas.end(), code,
                             [](const RecordSchema& s, uint16_t c) { return s.code < c; });
  return it != kSchemas.end() && it->code == code ? &*it : nullptr;
}

std::span<const MsgInfo> Catalogue() { return kCatalogue; }

const MsgInfo* FindMsg(uint16_t code) {
  const RecordSchema* s = FindRecordSchema(code);
  return s ? &kCatalogue[static_cast<std::size_t>(s - kSchemas.data())] : nullptr;
}

std::optional<uint64_t> ReadIntField(const FieldSchema& field, const uint8_t* data, std::size_t len) {
  std::size_t bytes = 0;
  switch (field.type) {
    case FieldType::U8: bytes = 1; break;
    case FieldType::U16: bytes = 2; break;
    case FieldType::U32:
    case FieldType::I32: bytes = 4; break;
    case FieldType::U64:
    case FieldType::I64: bytes = 8; break;
    case FieldType::Text:
    case FieldType::Bytes: return std::nullopt;
  }
  if (field.size != bytes || field.offset > len || len - field.offset < bytes) return std::nullopt;
  uint64_t value = 0;
  for (std::size_t i = 0; i < bytes; ++i) value |= uint64_t{data[field.offset + i]} << (8 * i);
  return value;
}

}  // namespace quorlux

/*
 * Holds a compile-time table of record codes, each with its name, its least record size and how it
 * goes out, and looks entries up by code. The rows must stay in strictly ascending code order
 * because FindMsg bisects them with std::lower_bound; a static_assert enforces that at build time,
 * and another keeps each code's low byte at 76 or above. Catalogue hands out the whole table as a
 * read-only span, and FindMsg returns a pointer into it or nullptr.
 */
#include "wire/msg_bodies.h"
#include "wire/msg_codes.h"

#include <algorithm>
#include <array>

namespace quorlux {
namespace {

using A = Addressing;

// A new row must go in code order, or the Ascending check fails the build. The size column comes
// from sizeof of each record struct, header included; kVariableSize marks the records that are a
// bare header followed by free text.
constexpr std::array kCatalogue = {
    MsgInfo{MSG_NOTICE_TEXT, "MSG_NOTICE_TEXT", kVariableSize, A::NotSent},
    MsgInfo{MSG_NOTICE_LINK, "MSG_NOTICE_LINK", kVariableSize, A::NotSent},
    MsgInfo{MSG_NOTICE_VIEW, "MSG_NOTICE_VIEW", kVariableSize, A::NotSent},
    MsgInfo{MSG_CHAT, "MSG_CHAT", sizeof(ChatRecord), A::Selected},
    MsgInfo{MSG_DRAW_BEGIN, "MSG_DRAW_BEGIN", sizeof(DrawBeginRecord), A::Members},
    MsgInfo{MSG_DRAW_MOVE, "MSG_DRAW_MOVE", sizeof(DrawPointRecord), A::Members},
    MsgInfo{MSG_DRAW_END, "MSG_DRAW_END", sizeof(DrawPointRecord), A::Members},
    MsgInfo{MSG_GROUP_INVITE, "MSG_GROUP_INVITE", sizeof(GroupRecord), A::SelectedInLobby},
    MsgInfo{MSG_GROUP_INVITE_ACCEPT, "MSG_GROUP_INVITE_ACCEPT", sizeof(GroupRecord), A::All},
    MsgInfo{MSG_GROUP_LEAVE, "MSG_GROUP_LEAVE", sizeof(MemberRecord), A::All},
    MsgInfo{MSG_RESERVED_162, "MSG_RESERVED_162", kVariableSize, A::NotSent},
    MsgInfo{MSG_DRAW_RBUTTON, "MSG_DRAW_RBUTTON", sizeof(DrawPointRecord), A::Members},
    MsgInfo{MSG_DRAW_UNDO, "MSG_DRAW_UNDO", sizeof(DrawSenderRecord), A::Members},
    MsgInfo{MSG_DRAW_REDO, "MSG_DRAW_REDO", sizeof(DrawSenderRecord), A::Members},
    MsgInfo{MSG_DRAW_CLEAR, "MSG_DRAW_CLEAR", sizeof(DrawSenderRecord), A::Members},
    MsgInfo{MSG_DRAW_STAMP, "MSG_DRAW_STAMP", sizeof(DrawStampRecord), A::Members},
    MsgInfo{MSG_FILE_OFFER, "MSG_FILE_OFFER", sizeof(FileOfferRecord), A::OnePeer},
    MsgInfo{MSG_RESERVED_171, "MSG_RESERVED_171", kVariableSize, A::NotSent},
    MsgInfo{MSG_FILE_CANCEL, "MSG_FILE_CANCEL", sizeof(HeaderOnlyRecord), A::OnePeer},
    MsgInfo{MSG_DRAW_PICTURE_MOVE, "MSG_DRAW_PICTURE_MOVE", sizeof(DrawPictureMoveRecord), A::Members},
    MsgInfo{MSG_GROUP_CREATE, "MSG_GROUP_CREATE", sizeof(GroupRecord), A::All},
    MsgInfo{MSG_GROUP_DISSOLVE, "MSG_GROUP_DISSOLVE", sizeof(GroupRecord), A::All},
    MsgInfo{MSG_GROUP_JOIN_REQUEST, "MSG_GROUP_JOIN_REQUEST", sizeof(GroupRecord), A::All},
    MsgInfo{MSG_GROUP_JOIN_ACCEPT, "MSG_GROUP_JOIN_ACCEPT", sizeof(GroupRecord), A::All},
    MsgInfo{MSG_GROUP_KICK, "MSG_GROUP_KICK", sizeof(MemberRecord), A::All},
    MsgInfo{MSG_VOICE_ON, "MSG_VOICE_ON", sizeof(HeaderOnlyRecord), A::All},
    MsgInfo{MSG_VOICE_OFF, "MSG_VOICE_OFF", sizeof(HeaderOnlyRecord), A::All},
    MsgInfo{MSG_BOARD_DIGEST, "MSG_BOARD_DIGEST", sizeof(BoardDigestRecord), A::Members},
    MsgInfo{MSG_BOARD_REQUEST, "MSG_BOARD_REQUEST", sizeof(BoardRequestRecord), A::OnePeer},
    MsgInfo{MSG_BOARD_SLOTS, "MSG_BOARD_SLOTS", sizeof(BoardChunkRecord), A::OnePeer},
    MsgInfo{MSG_FILE_REPLY, "MSG_FILE_REPLY", sizeof(HeaderOnlyRecord), A::OnePeer},
    MsgInfo{MSG_RENAME, "MSG_RENAME", sizeof(RenameRecord), A::All},
    MsgInfo{MSG_DRAW_TEXT, "MSG_DRAW_TEXT", sizeof(TextRecord), A::Members},
    MsgInfo{MSG_ANNOUNCE, "MSG_ANNOUNCE", sizeof(AnnounceRecord), A::OneSystem},
    MsgInfo{MSG_LOGOUT, "MSG_LOGOUT", sizeof(HeaderOnlyRecord), A::All},
    MsgInfo{MSG_ANNOUNCE_REPLY, "MSG_ANNOUNCE_REPLY", sizeof(AnnounceRecord), A::OnePeer},
};

constexpr bool Ascending() {
  // Each neighbouring pair is compared. Because the test is >=, a repeated code such as 150
  // followed by 150 fails just as a reversed pair does.
  for (std::size_t i = 1; i < kCatalogue.size(); ++i)
    if (kCatalogue[i - 1].code >= kCatalogue[i].code) return false;
  return true;
}
static_assert(Ascending(), "FindMsg searches the catalogue by bisection");

constexpr bool LowBytesClearOfLibrary() {
  // Only the low byte counts. For example, 1100 is 0x44C, so its low byte is 0x4C, which is 76;
  // that is not below 76, so it passes.
  for (const MsgInfo& m : kCatalogue)
    if ((m.code & 0xFF) < 76) return false;
  return true;
}
static_assert(LowBytesClearOfLibrary(), "a record's first byte must never look like a library notification");

}  // namespace

// The span views a static array, so it and any pointer taken from it stay valid for the life of
// the program.
std::span<const MsgInfo> Catalogue() { return kCatalogue; }

const MsgInfo* FindMsg(uint16_t code) {
  // lower_bound yields the first row whose code is not below the one sought. For example, 160
  // lands on MSG_GROUP_LEAVE (161).
  auto it = std::lower_bound(kCatalogue.begin(), kCatalogue.end(), code,
                             [](const MsgInfo& m, uint16_t c) { return m.code < c; });
  // The equality test turns a near miss, such as 161 found for 160, or the end of the table into
  // nullptr.
  return it != kCatalogue.end() && it->code == code ? &*it : nullptr;
}

}  // namespace quorlux

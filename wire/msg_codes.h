#pragma once
// Record type codes, how a record goes out, and the catalogue: the view of
// the record schema (record_schema.h) that most code needs.

#include <cstddef>
#include <cstdint>
#include <span>

namespace quorlux {

enum MsgCode : uint16_t {
  MSG_NOTICE_TEXT = 141,
  MSG_NOTICE_LINK = 142,
  MSG_NOTICE_VIEW = 143,
  MSG_CHAT = 150,
  MSG_DRAW_BEGIN = 151,
  MSG_DRAW_MOVE = 152,
  MSG_DRAW_END = 153,
  MSG_GROUP_INVITE = 158,
  MSG_GROUP_INVITE_ACCEPT = 159,
  MSG_GROUP_LEAVE = 161,
  MSG_RESERVED_162 = 162,
  MSG_DRAW_RBUTTON = 165,
  MSG_DRAW_UNDO = 166,
  MSG_DRAW_REDO = 167,
  MSG_DRAW_CLEAR = 168,
  MSG_DRAW_STAMP = 169,
  MSG_FILE_OFFER = 170,
  MSG_RESERVED_171 = 171,
  MSG_FILE_CANCEL = 172,
  MSG_DRAW_PICTURE_MOVE = 173,
  MSG_GROUP_CREATE = 181,
  MSG_GROUP_DISSOLVE = 182,
  MSG_GROUP_JOIN_REQUEST = 183,
  MSG_GROUP_JOIN_ACCEPT = 184,
  MSG_GROUP_KICK = 186,
  MSG_VOICE_ON = 187,
  MSG_VOICE_OFF = 188,
  MSG_BOARD_DIGEST = 190,
  MSG_BOARD_REQUEST = 191,
  MSG_BOARD_SLOTS = 192,
  MSG_CLASS_LOCK = 193,
  MSG_CLASS_PEN = 194,
  MSG_CLASS_FOLLOW = 195,
  MSG_CLASS_SCROLL = 196,
  MSG_CLASS_POINTER = 197,
  MSG_CLASS_HAND = 198,
  MSG_BOARD_PAGE = 199,
  MSG_FILE_REPLY = 201,
  MSG_RENAME = 221,
  MSG_DRAW_TEXT = 250,
  MSG_ANNOUNCE = 1100,
  MSG_LOGOUT = 1101,
  MSG_ANNOUNCE_REPLY = 1102,
  MSG_IDENTITY = 1103,
};

// How a record goes out.
enum class Addressing {
  NotSent,          // received only (central notices, reserved codes)
  OnePeer,          // one peer by address and port
  OneSystem,        // the system a connection was just made with
  Members,          // each fellow member of the local user's group
  Selected,         // each ticked user
  SelectedInLobby,  // each ticked user who is in the lobby
  All,              // broadcast to every connected system
};

inline constexpr std::size_t kVariableSize = 0;  // size column of 141-143, 162, 171

struct MsgInfo {
  MsgCode code;
  const char* name;
  // The least whole record a receiver takes, header included (192: its
  // fixed part); kVariableSize for the records that are a bare header and
  // free text after it.
  std::size_t size;
  Addressing addressing;
};

// Every code, in ascending order; one entry per row of the record schema.
std::span<const MsgInfo> Catalogue();

// The entry for `code`, or nullptr when the code is unknown.
const MsgInfo* FindMsg(uint16_t code);

}  // namespace quorlux

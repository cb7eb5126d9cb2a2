#pragma once
// The one description of every application record: its code, its size, its
// fields and which of them name a user, which feature owns it, how it goes
// out and how it is routed when it comes in. The table (record_schema.cpp)
// checks the structs of msg_bodies.h at compile time; the catalogue
// (msg_codes.h), CheckRecord and ClassifyFirstByte (record.h), the sender
// binding and the fuzz seeds are derived from it, and a unit test holds the
// "Record codes" table of docs/protocol.md to it. A code missing here is
// unknown everywhere.

#include "wire/msg_codes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quorlux {

enum class FieldType : uint8_t {
  U8,
  U16,
  U32,
  I32,
  U64,
  I64,
  Text,   // NUL-terminated GBK, at most size - 1 bytes of text
  Bytes,  // opaque: padding, reserved bytes, a stream's piece
};

enum class FieldRole : uint8_t {
  Plain,
  // Names the user who sent the record (its low 32 bits are the user id).
  // The sender binding requires it to equal the id bound to the connection
  // the record arrived over.
  Sender,
  // Names a user the binding does not check: the one a record is about, or
  // a copy of the sender that is not bound yet.
  User,
};

// Runs to the end of the received record: the last field of a variable one.
inline constexpr uint32_t kToRecordEnd = 0;

struct FieldSchema {
  const char* name = "";  // the struct member, "h." for the header's
  uint32_t offset = 0;    // from the record's first byte
  uint32_t size = 0;      // bytes, or kToRecordEnd
  FieldType type = FieldType::Bytes;
  FieldRole role = FieldRole::Plain;
};

// The feature whose handlers take the code (and whose code sends it).
// Session: the session itself (identity proofs), before any feature.
enum class RecordOwner : uint8_t { None, Lobby, Files, Voice, Canvas, Chat, Session };

// How the receive loop routes a message, decided by its first byte.
enum class RecordRoute {
  Discard,     // reserved codes 162 and 171
  FileOffer,   // 170
  FileCancel,  // 172
  FileReply,   // 201
  Roster,      // everything else: by the full 16-bit code
};

// No upper bound: the record ends where its packet does.
inline constexpr uint32_t kUnboundedSize = UINT32_MAX;

struct RecordSchema {
  MsgCode code;
  const char* name;
  uint32_t minSize;  // whole record, header included: its struct's size
  uint32_t maxSize;  // minSize when fixed, else the largest a sender makes or kUnboundedSize
  RecordOwner owner;
  Addressing addressing;
  RecordRoute route;
  std::span<const FieldSchema> fields;  // by ascending offset, header fields first

  constexpr bool Fixed() const { return minSize == maxSize; }
};

// Every code, in ascending order.
std::span<const RecordSchema> RecordSchemas();

// The entry for `code`, or nullptr when the code is unknown.
const RecordSchema* FindRecordSchema(uint16_t code);

// An integer field of a received record of `len` bytes, zero-extended;
// nullopt when the record is too short to hold it or the field is text or
// bytes. Signed fields come back as their two's-complement bits.
std::optional<uint64_t> ReadIntField(const FieldSchema& field, const uint8_t* data, std::size_t len);

}  // namespace quorlux

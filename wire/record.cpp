#include "wire/record.h"

namespace quorlux {

RecordRoute ClassifyFirstByte(uint8_t firstByte) {
  switch (firstByte) {
    case MSG_RESERVED_162:
    case MSG_RESERVED_171: return RecordRoute::Discard;
    case MSG_FILE_OFFER: return RecordRoute::FileOffer;
    case MSG_FILE_CANCEL: return RecordRoute::FileCancel;
    case MSG_FILE_REPLY: return RecordRoute::FileReply;
    default: return RecordRoute::Roster;
  }
}

RecordCheck CheckRecord(const uint8_t* data, std::size_t len) {
  if (len < sizeof(MsgHeader)) return RecordCheck::TooShort;
  const MsgInfo* info = FindMsg(ReadHeader(data).type);
  if (!info) return RecordCheck::UnknownCode;
  if (info->size != kVariableSize && len < info->size) return RecordCheck::TooShort;
  return RecordCheck::Ok;
}

}  // namespace quorlux

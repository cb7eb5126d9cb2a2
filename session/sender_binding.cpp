#include "session/sender_binding.h"

#include "wire/msg_bodies.h"
#include "wire/record.h"

#include <algorithm>

namespace quorlux {

namespace {

template <class R, class F>
void BodyField(const uint8_t* data, std::size_t len, std::vector<uint32_t>& out, F field) {
  if (auto r = ReadRecord<R>(data, len)) out.push_back(static_cast<uint32_t>(field(*r)));
}

bool IsNotice(uint16_t code) {
  return code == MSG_NOTICE_TEXT || code == MSG_NOTICE_LINK || code == MSG_NOTICE_VIEW;
}

}  // namespace

std::vector<uint32_t> ClaimedSenders(const uint8_t* data, std::size_t len) {
  std::vector<uint32_t> out;
  if (len < sizeof(MsgHeader)) return out;
  MsgHeader h = ReadHeader(data);
  switch (h.type) {
    case MSG_GROUP_JOIN_ACCEPT:
      out.push_back(static_cast<uint32_t>(h.argA));
      return out;
    case MSG_DRAW_TEXT:
      BodyField<TextRecord>(data, len, out, [](const TextRecord& r) { return r.senderId; });
      return out;
    default:
      break;
  }
  out.push_back(HeaderSender(h));
  switch (h.type) {
    case MSG_ANNOUNCE:
    case MSG_ANNOUNCE_REPLY:
      BodyField<AnnounceRecord>(data, len, out, [](const AnnounceRecord& r) { return r.user.userId; });
      break;
    case MSG_CHAT:
      BodyField<ChatRecord>(data, len, out, [](const ChatRecord& r) { return r.senderId; });
      break;
    case MSG_DRAW_BEGIN:
      BodyField<DrawBeginRecord>(data, len, out, [](const DrawBeginRecord& r) { return r.senderId; });
      break;
    case MSG_DRAW_MOVE:
    case MSG_DRAW_END:
    case MSG_DRAW_RBUTTON:
      BodyField<DrawPointRecord>(data, len, out, [](const DrawPointRecord& r) { return r.senderId; });
      break;
    case MSG_DRAW_UNDO:
    case MSG_DRAW_REDO:
    case MSG_DRAW_CLEAR:
      BodyField<DrawSenderRecord>(data, len, out, [](const DrawSenderRecord& r) { return r.senderId; });
      break;
    case MSG_DRAW_STAMP:
      BodyField<DrawStampRecord>(data, len, out, [](const DrawStampRecord& r) { return r.senderId; });
      break;
    case MSG_GROUP_LEAVE:  // a member leaves only himself
      BodyField<MemberRecord>(data, len, out, [](const MemberRecord& r) { return r.memberId; });
      break;
    default:
      break;
  }
  return out;
}

void SenderBinding::BindLoopback(const std::string& ip, uint16_t port) { bound_[{ip, port}] = {localId_, false}; }

bool SenderBinding::Admit(const uint8_t* data, std::size_t len, const RecordSource& source) {
  // Records too short for a header are left to the handlers, which count
  // and drop them. Anything longer is checked, unknown codes and short
  // bodies included: the receive loop routes 170, 172 and 201 by their
  // first byte alone.
  if (len < sizeof(MsgHeader)) return true;
  bool whole = CheckRecord(data, len) == RecordCheck::Ok;
  uint16_t code = ReadHeader(data).type;
  if (IsNotice(code)) return source.fromCentral || Refuse();
  std::vector<uint32_t> claimed = ClaimedSenders(data, len);
  if (claimed.empty()) return true;
  uint32_t id = claimed.front();
  if (std::any_of(claimed.begin(), claimed.end(), [&](uint32_t c) { return c != id; })) return Refuse();

  bool announcement = whole && (code == MSG_ANNOUNCE || code == MSG_ANNOUNCE_REPLY);
  Key key{source.ip, source.port};
  auto it = bound_.find(key);
  if (it != bound_.end() && it->second.id == id) {
    if (announcement) it->second.reopened = false;
    return true;
  }
  // Only a whole announcement binds: on a fresh connection, or on one
  // reopened by a restarted copy.
  if (!announcement || (it != bound_.end() && !it->second.reopened)) return Refuse();
  // An id already speaking over another connection (the local user's own
  // included) cannot be taken over by a newcomer.
  for (const auto& [other, binding] : bound_)
    if (binding.id == id) return Refuse();
  if (it != bound_.end()) {
    replaced_ = it->second.id;
    it->second = {id, false};
  } else {
    bound_.emplace(std::move(key), Binding{id, false});
  }
  return true;
}

void SenderBinding::Forget(const std::string& ip, uint16_t port) {
  auto it = bound_.find({ip, port});
  if (it != bound_.end() && it->second.id != localId_) bound_.erase(it);
}

void SenderBinding::Reopened(const std::string& ip, uint16_t port) {
  auto it = bound_.find({ip, port});
  if (it != bound_.end() && it->second.id != localId_) it->second.reopened = true;
}

std::optional<uint32_t> SenderBinding::TakeReplaced() {
  std::optional<uint32_t> r = replaced_;
  replaced_.reset();
  return r;
}

std::optional<uint32_t> SenderBinding::BoundId(const std::string& ip, uint16_t port) const {
  auto it = bound_.find({ip, port});
  if (it == bound_.end()) return std::nullopt;
  return it->second.id;
}

}  // namespace quorlux

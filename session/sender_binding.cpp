#include "session/sender_binding.h"

#include "wire/record.h"
#include "wire/record_schema.h"

#include <algorithm>

namespace quorlux {

namespace {

bool IsNotice(uint16_t code) {
  return code == MSG_NOTICE_TEXT || code == MSG_NOTICE_LINK || code == MSG_NOTICE_VIEW;
}

}  // namespace

std::vector<uint32_t> ClaimedSenders(const uint8_t* data, std::size_t len) {
  std::vector<uint32_t> out;
  if (len < sizeof(MsgHeader)) return out;
  MsgHeader h = ReadHeader(data);
  const RecordSchema* schema = FindRecordSchema(h.type);
  if (!schema) {  // still bound: the receive loop routes some unknown codes by their first byte
    out.push_back(HeaderSender(h));
    return out;
  }
  // A body shorter than its record's least size is refused by every
  // handler, so only the header's claims count for it.
  const bool whole = len >= schema->minSize;
  for (const FieldSchema& field : schema->fields) {
    if (field.role != FieldRole::Sender || (field.offset >= sizeof(MsgHeader) && !whole)) continue;
    if (std::optional<uint64_t> id = ReadIntField(field, data, len)) out.push_back(static_cast<uint32_t>(*id));
  }
  return out;
}

void SenderBinding::BindLoopback(const std::string& ip, uint16_t port) { bound_[{ip, port}] = {localId_, false}; }

bool SenderBinding::Admit(const uint8_t* data, std::size_t len, const RecordSource& source) {
  // Records too short for a header are left to the record registry, which
  // drops them. Anything longer is checked, unknown codes and short bodies
  // included: the registry routes 170, 172 and 201 by their first byte
  // alone.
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

bool SenderBinding::IsReopened(const std::string& ip, uint16_t port) const {
  auto it = bound_.find({ip, port});
  return it != bound_.end() && it->second.reopened;
}

void SenderBinding::Confirm(const std::string& ip, uint16_t port) {
  auto it = bound_.find({ip, port});
  if (it != bound_.end()) it->second.reopened = false;
}

std::optional<std::pair<std::string, uint16_t>> SenderBinding::ConnectionOf(uint32_t userId) const {
  for (const auto& [key, binding] : bound_)
    if (binding.id == userId) return key;
  return std::nullopt;
}

}  // namespace quorlux

#pragma once
// What chat needs from the network side: the ticked users, the send
// primitive and the group rule. The app wires it to the roster; tests use a
// fake. App thread only.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quorlux {

struct ChatTarget {
  uint32_t id = 0;
  std::string ip;
  int32_t port = 0;
};

class ChatLink {
 public:
  virtual ~ChatLink() = default;
  virtual uint32_t LocalUserId() const = 0;
  virtual std::string LocalName() const = 0;
  // The network layer's running flag.
  virtual bool Running() const = 0;
  // The selection list (ticked users), in order.
  virtual std::vector<ChatTarget> Selection() const = 0;
  // True when the local user is a plain member of a broadcast group: such a
  // member's lines stay on his machine.
  virtual bool MutedByBroadcastGroup() const = 0;
  // True when the local user is in a group (not in the lobby).
  virtual bool InGroup() const = 0;
  // The fellow members of the local user's group, in roster order; empty in
  // the lobby. A line sent with nobody ticked goes to them.
  virtual std::vector<ChatTarget> GroupMembers() const = 0;
  // The display name of a user id, "用户" when unknown.
  virtual std::string NameOf(uint32_t id) const = 0;
  // One record to one peer; false when the peer is not connected.
  virtual bool SendRecord(const ChatTarget& to, std::span<const uint8_t> record) = 0;
};

}  // namespace quorlux

#pragma once
// What the canvas needs from the roster and the groups to mirror drawing to
// the group and to accept drawing from it. The app wires it to the roster;
// tests use a fake. App thread only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorlux {

struct GroupMember {
  uint32_t id = 0;
  std::string ip;
  uint16_t port = 0;
};

class DrawingLink {
 public:
  virtual ~DrawingLink() = default;

  virtual uint32_t LocalUserId() const = 0;

  // The send rule: the network runs, the local user has a roster entry and
  // is in a group that is either a collaboration group or a broadcast group
  // he leads.
  virtual bool MaySendDrawing() const = 0;

  // The fellow members of the local user's group (himself excluded), in
  // roster order.
  virtual std::vector<GroupMember> FellowMembers() const = 0;

  // The drawer slot of a sender, or none when the record must be ignored
  // (unknown sender, local user in the lobby, sender in another group). The
  // slot is the sender's position among the roster entries of the local
  // user's group, counting the local user's own entry; slot 0 is the local
  // user.
  virtual std::optional<std::size_t> SlotOf(uint32_t senderId) const = 0;

  // Sends one record unicast (reliable, ordered). Failures are not reported.
  virtual void Send(const GroupMember& to, std::span<const uint8_t> record) = 0;

  // For the board sync (board_sync.h): the local user's group, empty in the
  // lobby; and its leader's user id, 0 when unknown.
  virtual std::string GroupName() const { return {}; }
  virtual uint32_t LeaderId() const { return 0; }

  // The group's controls (a locked collaboration group, a broadcast group's
  // pen): whether drawing records of `senderId`, who has a slot, change the
  // board; and whether the local user's own drawing does.
  virtual bool AcceptsDrawingFrom(uint32_t /*senderId*/) const { return true; }
  virtual bool MayDrawLocally() const { return true; }
  // The local user moved his view (scroll bars, panning); its top-left
  // corner in document pixels. Views moved on the group's behalf do not
  // count.
  virtual void LocalViewMoved(int32_t /*x*/, int32_t /*y*/) {}
};

// Sends `record` to every fellow member when the send rule allows it.
template <class R>
void SendToGroup(DrawingLink& link, const R& record) {
  if (!link.MaySendDrawing()) return;
  auto bytes = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(&record), sizeof(R));
  for (const GroupMember& m : link.FellowMembers()) link.Send(m, bytes);
}

}  // namespace quorlux

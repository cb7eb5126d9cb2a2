/*
 * Implements the roster-backed group links. Each method reads the roster, the group state or the
 * class controls at the moment it is called, so nothing is cached between calls. Drawing decisions
 * refresh the class controls first and then pass the current gate to the free permission
 * functions.
 */
#include "app/group_links.h"

#include "app/identity.h"

namespace quorlux {

bool RosterDrawingLink::MaySendDrawing() const {
  // Refresh runs before Gate is read, so the decision uses the current class state.
  controls_.Refresh();
  return running_() && roster_.LocalEntry() && !roster_.LocalInLobby() &&
         MaySendDrawingNow(groups_.role(), roster_.Me().userId, controls_.Gate());
}

bool RosterDrawingLink::AcceptsDrawingFrom(uint32_t senderId) const {
  controls_.Refresh();
  return quorlux::AcceptsDrawingFrom(senderId, controls_.Gate());
}

bool RosterDrawingLink::MayDrawLocally() const {
  controls_.Refresh();
  return quorlux::MayDrawLocally(groups_.role(), controls_.Gate());
}

std::vector<GroupMember> RosterDrawingLink::FellowMembers() const {
  std::vector<GroupMember> out;
  for (const FriendNode& f : roster_.Store())
    if (roster_.IsFellow(f))
      out.push_back({f.userId, f.ip, static_cast<uint16_t>(f.port)});
  return out;
}

std::optional<std::size_t> RosterDrawingLink::SlotOf(uint32_t senderId) const {
  // Slots are 1-based positions among the local group's entries in roster order. They count the
  // local user and the established fellows. For example, with entries me, A (not established) and
  // B, B gets slot 2. The local user, and any sender while in the lobby, have no slot.
  if (roster_.LocalInLobby() || senderId == roster_.Me().userId) return std::nullopt;
  const std::string group = roster_.LocalGroup();
  std::size_t count = 0;
  for (const FriendNode& f : roster_.Store()) {
    if (f.group != group || (f.userId != roster_.Me().userId && !f.established)) continue;
    ++count;
    if (f.userId == senderId) return count;
  }
  return std::nullopt;  // unknown, or not an established member of the local user's group
}

void RosterDrawingLink::Send(const GroupMember& to, std::span<const uint8_t> record) {
  link_.SendRecord(record, to.ip, to.port, false);
}

std::vector<ChatTarget> RosterChatLink::Selection() const {
  std::vector<ChatTarget> out;
  for (const FriendNode& f : roster_.Selection()) out.push_back({f.userId, f.ip, f.port});
  return out;
}

std::vector<ChatTarget> RosterChatLink::GroupMembers() const {
  std::vector<ChatTarget> out;
  if (!InGroup()) return out;
  for (const FriendNode& f : roster_.Store())
    if (roster_.IsFellow(f)) out.push_back({f.userId, f.ip, f.port});
  return out;
}

}  // namespace quorlux

namespace quorlux {

std::vector<GroupMember> RosterPictureLink::PictureMembers() const {
  std::vector<GroupMember> out;
  for (const FriendNode& f : roster_.Store()) {
    // Ports outside 1..65535 are skipped, so the cast to uint16_t cannot wrap.
    if (!roster_.IsFellow(f) || f.port <= 0 || f.port > 65535) continue;
    out.push_back({f.userId, f.ip, static_cast<uint16_t>(f.port)});
  }
  return out;
}

}  // namespace quorlux

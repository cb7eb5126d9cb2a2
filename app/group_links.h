/*
 * Declares the adapters that give the canvas, picture sharing and chat their view of the group.
 * They hold only references to the roster, group state, class controls, file transfer and peer
 * link, so those objects must outlive them. The running flag is taken as a callable, so each query
 * sees the network layer's state at that moment.
 */
#pragma once
// The canvas's and the chat's view of the group, backed by the roster, the
// group state and the peer network layer. App thread only.

#include "canvas/drawing_link.h"
#include "canvas/picture_link.h"
#include "chat/chat_link.h"
#include "files/file_transfer.h"
#include "lobby/class_controls.h"
#include "lobby/groups.h"
#include "transport/peer_link.h"
#include "lobby/roster.h"

#include <functional>

namespace quorlux {

// Sends drawing records to fellow members through the peer link. Permission comes from the group
// role and the class controls' gate.
class RosterDrawingLink final : public DrawingLink {
 public:
  // `running`: the network layer's running flag.
  RosterDrawingLink(Roster& roster, Groups& groups, ClassControls& controls, PeerLink& link,
                    std::function<bool()> running)
      : roster_(roster), groups_(groups), controls_(controls), link_(link), running_(std::move(running)) {}

  uint32_t LocalUserId() const override { return roster_.Me().userId; }
  bool MaySendDrawing() const override;
  std::vector<GroupMember> FellowMembers() const override;
  std::optional<std::size_t> SlotOf(uint32_t senderId) const override;
  void Send(const GroupMember& to, std::span<const uint8_t> record) override;
  std::string GroupName() const override {
    // In the lobby the group name is empty, and OpenBoard reads an empty name as no group.
    return roster_.LocalInLobby() ? std::string() : roster_.LocalGroup();
  }
  uint32_t LeaderId() const override { return groups_.leaderId(); }
  bool AcceptsDrawingFrom(uint32_t senderId) const override;
  bool MayDrawLocally() const override;
  // Local view moves are handed to the class controls, which decide whether anything is sent.
  void LocalViewMoved(int32_t x, int32_t y) override { controls_.LocalViewMoved(x, y); }

 private:
  Roster& roster_;
  Groups& groups_;
  ClassControls& controls_;
  PeerLink& link_;
  std::function<bool()> running_;
};

class RosterPictureLink final : public PictureLink {
 public:
  RosterPictureLink(Roster& roster, FileTransfer& files) : roster_(roster), files_(files) {}

  std::vector<GroupMember> PictureMembers() const override;
  bool PreparePictureFile(const std::string& path) override {
    // The picture is prepared for as many recipients as PictureMembers lists at this moment.
    return files_.PreparePicture(path, PictureMembers().size());
  }
  bool OfferPicture(const GroupMember& to, int32_t number, uint8_t display, uint32_t clock) override {
    return files_.OfferPicture(to.ip, to.port, number, display, clock);
  }

 private:
  Roster& roster_;
  FileTransfer& files_;
};

// Chat targets are the roster's ticked selection or, while in a group, every fellow member.
class RosterChatLink final : public ChatLink {
 public:
  RosterChatLink(Roster& roster, Groups& groups, PeerLink& link, std::function<bool()> running)
      : roster_(roster), groups_(groups), link_(link), running_(std::move(running)) {}

  uint32_t LocalUserId() const override { return roster_.Me().userId; }
  std::string LocalName() const override { return roster_.Me().displayName; }
  bool Running() const override { return running_(); }
  std::vector<ChatTarget> Selection() const override;
  // Chat is reported muted whenever the group state does not allow chat traffic.
  bool MutedByBroadcastGroup() const override { return !groups_.MaySend(Traffic::Chat); }
  // Being in a group means having a local roster entry that is not in the lobby.
  bool InGroup() const override { return roster_.LocalEntry() && !roster_.LocalInLobby(); }
  std::vector<ChatTarget> GroupMembers() const override;
  std::string NameOf(uint32_t id) const override { return roster_.NameOf(id); }
  bool SendRecord(const ChatTarget& to, std::span<const uint8_t> record) override {
    return link_.SendRecord(record, to.ip, to.port, false);
  }

 private:
  Roster& roster_;
  Groups& groups_;
  PeerLink& link_;
  std::function<bool()> running_;
};

}  // namespace quorlux

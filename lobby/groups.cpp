/*
 * Runs group membership among the copies without a server: create, dissolve, invite, join, leave
 * and kick. Each is a command that updates the local roster and sends a record, and a handler that
 * checks a received record against the sender's standing before changing the roster. leaders_ maps
 * group names to known leaders, bounded by kMaxKnownLeaders. ActsAsLeader trusts that map when it
 * has an entry and otherwise accepts any current member of the group. invited_ and joinRequest_
 * hold the answers this copy waits for, each valid until its untilMs. Roster hooks run the leader
 * elections when a member leaves.
 */
#include "lobby/groups.h"

#include "base/text_codec.h"
#include "wire/msg_codes.h"
#include "wire/record.h"

#include <algorithm>

namespace quorlux {

namespace {

std::string Trim(const std::string& s) {
  const char* blanks = " \t\r\n";
  // Only spaces, tabs, CR and LF are stripped from both ends; an all-blank name gives an empty
  // string.
  std::size_t a = s.find_first_not_of(blanks);
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(blanks) - a + 1);
}

// What a group name becomes on the wire (255 GBK bytes at most), read back,
// so the local node carries the same text as every other copy's.
std::string WireName(const std::string& utf8) {
  std::string gbk = Utf8ToGbk(utf8);
  // The GBK form is cut to the record's name field less its terminator, then read back to UTF-8.
  return GbkToUtf8(CutGbk(gbk, sizeof(GroupRecord::groupName) - 1));
}

std::string GroupNameOf(const GroupRecord& r) { return GbkToUtf8(FieldText(r.groupName)); }

// Only 1 and 2 name a kind; any other argB makes the record be ignored.
std::optional<GroupKind> KindFrom(uint16_t argB) {
  if (argB == 1) return GroupKind::Collaboration;
  if (argB == 2) return GroupKind::Broadcast;
  return std::nullopt;
}

}  // namespace

std::string JoinedNotice(const std::string& name, const std::string& group) {
  static const std::string kGroupWord = "组";
  // A group name that already ends in kGroupWord gets its own format instead of kJoinedNotice.
  if (group.size() >= kGroupWord.size() && group.compare(group.size() - kGroupWord.size(), kGroupWord.size(), kGroupWord) == 0)
    return Fill("%s 加入了 %s", {name, group});
  return Fill(kJoinedNotice, {name, group});
}

namespace {
// How long an invitation's or a join request's answer counts: the pop-up's
// display time, its slide and a margin for a busy network.
constexpr int64_t kAnswerWindowMs = 2 * 1000 * int64_t{kInviteSeconds};
}  // namespace

Groups::Groups(Roster& roster, Popups& popups, const Clock& clock) : roster_(roster), popups_(popups), clock_(clock) {
  // Each hook runs an election before the leaving user's entry leaves its group, while his group
  // is still readable.
  RosterHooks& h = roster_.Hooks();
  h.beforeLeaveLocalGroup = [this](const FriendNode& leaving) { ElectLeader(leaving); };
  h.beforeLeaveOtherGroup = [this](const FriendNode& leaving) { ElectOtherLeader(leaving); };
  h.localGroupDissolved = [this] {
    leaderId_ = 0;
    groupNodeName_.clear();
  };
}

TreeItem Groups::groupNode() const {
  // The node is looked up by name each time, so kNoItem also covers a node removed since.
  if (groupNodeName_.empty()) return kNoItem;
  return roster_.Tree().FindTop(groupNodeName_);
}

bool Groups::LocalInGroup(const std::string& group) const {
  return group != kLobbyName && roster_.LocalGroup() == group;
}

// An entry counts only while that user is still in that group on this copy.
std::optional<uint32_t> Groups::LeaderOf(const std::string& group) const {
  auto it = leaders_.find(group);
  if (it == leaders_.end()) return std::nullopt;
  const FriendNode* f = roster_.FindFriend(it->second);
  if (!f || f->group != group) return std::nullopt;
  return it->second;
}

// A recorded leader must be the sender exactly, and trusted reports whether one is recorded.
// Without one, a member of the local user's own group is never accepted. Otherwise any user this
// copy places in that group is.
bool Groups::ActsAsLeader(uint32_t sender, const std::string& group, bool* trusted) const {
  std::optional<uint32_t> leader = LeaderOf(group);
  if (trusted) *trusted = leader.has_value();
  if (leader) return *leader == sender;
  if (LocalInGroup(group)) return false;
  const FriendNode* f = roster_.FindFriend(sender);
  return f && f->group == group;
}

GroupRecord Groups::MakeGroupRecord(MsgCode code, const std::string& group) const {
  auto r = MakeRecord<GroupRecord>(code, roster_.Me().userId);
  SetField(r.groupName, group);
  return r;
}

void Groups::SendAll(const GroupRecord& r) { SendToAll(roster_.Link(), r); }

void Groups::SetRole(Role role) {
  role_ = role;
  // Voice is open in any group and closed in the lobby. Only a leader keeps the group node's name.
  voiceOpen_ = role != Role::Lobby;
  if (role != Role::Leader) groupNodeName_.clear();
  if (hooks_.roleChanged) hooks_.roleChanged(role);
  roster_.Ui().GroupStateChanged();
}

void Groups::ApplyGroupKind(GroupKind kind) {
  kind_ = kind;
  // Choosing a kind, by creating, joining or succeeding, always turns the audio pump on.
  audioPump_ = true;
  if (hooks_.enableAudioPump) hooks_.enableAudioPump();
  roster_.Ui().GroupStateChanged();
}

// ---- commands ----

void Groups::CreateOrDissolve() {
  if (role_ == Role::Leader) Dissolve();
  else Create();
}

void Groups::Create() {
  if (role_ == Role::Leader || !roster_.LocalInLobby()) return;
  LobbyUi& ui = roster_.Ui();
  std::string preset = Fill(kGroupPreset, {roster_.Me().displayName});
  std::string name;
  GroupKind kind = GroupKind::Collaboration;
  // The dialog comes back until it gives a non-blank name that is free, or is cancelled.
  for (;;) {
    std::optional<GroupDialogResult> r = ui.GroupDialog(preset);
    if (!r) return;  // "取消"
    if (Trim(r->name).empty()) {
      ui.MessageBox(kEmptyGroupName, Buttons::Ok);
      continue;
    }
    // The duplicate check uses the name as it will arrive on other copies, after the GBK cut.
    name = WireName(r->name);
    if (roster_.Tree().FindTop(name) != kNoItem) {
      ui.MessageBox(kDuplicateGroupName, Buttons::Ok);
      continue;
    }
    kind = r->kind == 2 ? GroupKind::Broadcast : GroupKind::Collaboration;
    break;
  }
  roster_.InsertGroupNode(name);
  groupNodeName_ = name;
  ApplyGroupKind(kind);
  SendAll(MakeGroupRecord(MSG_GROUP_CREATE, name));
  roster_.MoveToGroup(roster_.Me().userId, name, true);
  leaderId_ = roster_.Me().userId;
  // A leader is remembered only while the map has room.
  if (leaders_.size() < kMaxKnownLeaders) leaders_[name] = leaderId_;
  SetRole(Role::Leader);
  groupNodeName_ = name;  // SetRole keeps it for a leader; stated for clarity
}

void Groups::Dissolve() {
  if (role_ != Role::Leader || groupNode() == kNoItem) return;
  if (roster_.Ui().MessageBox(kAskDissolve, Buttons::YesNo) != Answer::Yes) return;
  // The question is modal, and the group may have been dissolved while it was open.
  if (groupNode() == kNoItem) return;  // gone while the question was open
  std::string name = groupNodeName_;
  SendAll(MakeGroupRecord(MSG_GROUP_DISSOLVE, name));
  roster_.DissolveGroupNodes(name);
  leaders_.erase(name);
  groupNodeName_.clear();
  SetRole(Role::Lobby);
}

void Groups::Invite() {
  if (role_ != Role::Leader || groupNode() == kNoItem) return;
  LobbyUi& ui = roster_.Ui();
  const std::vector<FriendNode>& selected = roster_.Selection();
  if (selected.empty()) {
    ui.MessageBox(kNobodySelected, Buttons::Ok);
    return;
  }
  // Nothing is sent when the selection is empty or larger than kMaxInvite.
  if (selected.size() > kMaxInvite) {
    ui.MessageBox(Fill(kTooManySelected, {std::to_string(kMaxInvite)}), Buttons::Ok);
    return;
  }
  leaderId_ = roster_.Me().userId;
  GroupRecord r = MakeGroupRecord(MSG_GROUP_INVITE, groupNodeName_);
  // argB carries the group kind, which the invitee reads with KindFrom.
  r.h.argB = static_cast<uint16_t>(kind_);
  std::string names;
  const int64_t now = clock_.NowMs();
  // Expired invitations are dropped before new ones are counted against kMaxSentInvitations.
  std::erase_if(invited_, [&](const auto& i) { return i.second.untilMs < now; });
  for (const FriendNode& s : selected) {
    names += s.name + ",";
    const FriendNode* f = roster_.FindFriend(s.userId);
    // Only users still in the lobby are invited and recorded, though every selected name goes into
    // the waiting text.
    if (!f || f->group != kLobbyName) continue;
    SendTo(roster_.Link(), r, f->ip, f->port);
    // Only an answer to this invitation admits him (bounded: the oldest
    // invitations give way).
    if (invited_.size() >= kMaxSentInvitations && !invited_.count(f->userId)) {
      auto oldest = std::min_element(invited_.begin(), invited_.end(), [](const auto& a, const auto& b) {
        return a.second.untilMs < b.second.untilMs;
      });
      invited_.erase(oldest);
    }
    invited_[f->userId] = {groupNodeName_, now + kAnswerWindowMs};
  }
  roster_.ResetMarks(kStateUnticked);
  roster_.ClearSelection();
  ui.NoticeTextChanged(Fill(kWaitingForReply, {names}));
}

void Groups::AskToJoin(TreeItem item) {
  const RosterTree& tree = roster_.Tree();
  if (!tree.IsTop(item) || item == tree.Lobby()) return;
  if (role_ != Role::Lobby) return;  // the button only exists in the lobby
  std::string group = tree.Get(item)->text;
  // The member count is checked on this copy only; the leader decides on admission.
  if (roster_.MembersOf(group).size() > kMaxMembers) {
    roster_.Ui().MessageBox(kGroupFull, Buttons::Ok);
    return;
  }
  SendAll(MakeGroupRecord(MSG_GROUP_JOIN_REQUEST, group));
  // A new request replaces any earlier one, so only the last group asked can answer it.
  joinRequest_ = SentInvitation{group, clock_.NowMs() + kAnswerWindowMs};
}

void Groups::Kick(TreeItem item) {
  if (role_ != Role::Leader) return;
  TreeItem own = groupNode();
  const TreeNode* n = roster_.Tree().Get(item);
  // The target must be a child of the leader's own node and not the leader himself.
  if (own == kNoItem || !n || n->parent != own || n->data == roster_.Me().userId) return;
  uint32_t member = n->data;
  std::string question = std::string(kAskKickPrefix) + roster_.NameOf(member) + kAskKickSuffix;
  if (roster_.Ui().MessageBox(question, Buttons::YesNo) != Answer::Yes) return;
  const FriendNode* f = roster_.FindFriend(member);
  // The member may have left while the question was open.
  if (!f || !LocalInGroup(f->group)) return;  // gone while the question was open
  auto r = MakeRecord<MemberRecord>(MSG_GROUP_KICK, roster_.Me().userId);
  r.memberId = member;
  SendToAll(roster_.Link(), r);
  // The broadcast does not come back to us: the leader's own channel to the
  // removed member ends here, as every other member's does on receipt.
  if (hooks_.closeVoice) hooks_.closeVoice(f->ip, f->port);
  roster_.MoveToLobby(member);
}

void Groups::Leave() {
  if (role_ != Role::Member) return;
  if (roster_.Ui().MessageBox(kAskLeave, Buttons::YesNo) != Answer::Yes) return;
  // The role is checked again because it may have changed while the question was open.
  if (role_ != Role::Member) return;
  if (hooks_.redrawCanvas) hooks_.redrawCanvas();
  auto r = MakeRecord<MemberRecord>(MSG_GROUP_LEAVE, roster_.Me().userId);
  r.memberId = roster_.Me().userId;
  SendToAll(roster_.Link(), r);
  roster_.MoveToLobby(roster_.Me().userId);
  roster_.ClearSelection();
  leaderId_ = 0;
  SetRole(Role::Lobby);
}

// ---- received records ----

void Groups::OnInvite(const GroupRecord& r) {
  uint32_t inviter = HeaderSender(r.h);
  const FriendNode* from = roster_.FindFriend(inviter);
  std::optional<GroupKind> kind = KindFrom(r.h.argB);
  std::string group = GroupNameOf(r);
  // Only a lobby user can be invited, by the leader of that group.
  if (!from || !kind || role_ != Role::Lobby || !roster_.LocalInLobby() || from->group != group ||
      group == kLobbyName || !ActsAsLeader(inviter, group, nullptr))
    return;
  // One open invitation per inviter: repeats change nothing.
  if (popups_.OpenFrom(inviter, PopupKind::Invitation)) return;
  roster_.Ui().FlashCaption();
  PopupRequest p;
  p.kind = PopupKind::Invitation;
  p.seconds = kInviteSeconds;
  p.text = Fill(kInvitationText, {from->name, group});
  p.argText = group;
  GroupKind k = *kind;
  popups_.ShowFrom(inviter, std::move(p), [this, inviter, group, k](PopupButton b) {
    if (b == PopupButton::Agree) {
      AcceptInvitation(inviter, group, k);
      return;
    }
    // "不同意" or no answer: nothing is sent; the inviter is not told.
    roster_.ClearSelection();
    // A declined invitation leaves any leader id set by a group joined meanwhile alone.
    if (role_ == Role::Lobby) leaderId_ = 0;
    roster_.Ui().GroupStateChanged();
  });
}

void Groups::AcceptInvitation(uint32_t inviter, const std::string& group, GroupKind kind) {
  // The world may have moved while the pop-up was open.
  const FriendNode* from = roster_.FindFriend(inviter);
  // The inviter must still be in that group and the local user still in the lobby; otherwise
  // agreeing does nothing.
  if (role_ != Role::Lobby || !roster_.LocalInLobby() || !from || from->group != group) return;
  kind_ = kind;
  ApplyGroupKind(kind);
  leaderId_ = inviter;
  // The cap on leaders_ does not stop overwriting a group already in the map.
  if (leaders_.size() < kMaxKnownLeaders || leaders_.count(group)) leaders_[group] = inviter;
  SendAll(MakeGroupRecord(MSG_GROUP_INVITE_ACCEPT, group));
  roster_.MoveToGroup(roster_.Me().userId, group, true);
  // The inviter becomes an established fellow on this copy, so his classroom records and voice
  // count.
  roster_.SetEstablished(inviter);
  SetRole(Role::Member);
}

void Groups::OnInviteAccept(const GroupRecord& r) {
  // Counts only here, on the inviting leader's copy, as the answer to an
  // invitation he sent that user; everyone else learns of it from his
  // admission (184).
  uint32_t sender = HeaderSender(r.h);
  std::string group = GroupNameOf(r);
  if (role_ != Role::Leader || groupNode() == kNoItem || group != groupNodeName_) return;
  auto it = invited_.find(sender);
  // The answer must match an unexpired invitation to this group. The entry is erased even if the
  // user then turns out not to be in the lobby, so it cannot be used twice.
  if (it == invited_.end() || it->second.group != group || it->second.untilMs < clock_.NowMs()) return;
  invited_.erase(it);
  const FriendNode* f = roster_.FindFriend(sender);
  if (!f || f->group != kLobbyName) return;
  Admit(sender, group);
}

void Groups::Admit(uint32_t member, const std::string& group) {
  roster_.MoveToGroup(member, group, true);
  const FriendNode* f = roster_.FindFriend(member);
  if (!f) return;
  if (hooks_.openVoice) hooks_.openVoice(f->ip, f->port);
  roster_.AddNotice(JoinedNotice(f->name, f->group));
  GroupRecord r = MakeGroupRecord(MSG_GROUP_JOIN_ACCEPT, group);
  // argA names the admitting leader, argB the kind, and the sender field the admitted user.
  r.h.argA = roster_.Me().userId;
  r.h.argB = static_cast<uint16_t>(kind_);
  r.h.senderId = member;
  SendAll(r);
  // The newcomer learns from the leader who the members are: the group
  // names others claim in their announcements do not make them members.
  const std::string ip = f->ip;
  const int port = f->port;
  for (const FriendNode& m : roster_.Store()) {
    // For example, with members 7 and 9 and newcomer 12, the broadcast names 12. Then 12 alone
    // gets the same record twice, naming 7 and then 9.
    if (m.group != group || !m.established || m.userId == member || m.userId == roster_.Me().userId) continue;
    r.h.senderId = m.userId;
    SendTo(roster_.Link(), r, ip, port);
  }
}

void Groups::OnLeave(const MemberRecord& r) {
  uint32_t leaver = r.memberId;
  const FriendNode* f = roster_.FindFriend(leaver);
  // A member leaves only himself.
  if (!f || leaver != HeaderSender(r.h) || f->group == kLobbyName) return;
  if (LocalInGroup(f->group) && hooks_.closeVoice) hooks_.closeVoice(f->ip, f->port);
  roster_.AddNotice(Fill(kLeftNotice, {f->name, f->group}));
  roster_.MoveToLobby(leaver);
}

void Groups::OnCreate(const GroupRecord& r) {
  uint32_t sender = HeaderSender(r.h);
  const FriendNode* f = roster_.FindFriend(sender);
  std::string group = GroupNameOf(r);
  // Only a lobby user can create a group, and only under a name not in use.
  if (!f || f->group != kLobbyName || group.empty() || group == kLobbyName) return;
  // A name already in use is not a new group: joining one goes through its
  // leader.
  if (roster_.Tree().FindTop(group) != kNoItem) return;
  roster_.InsertGroupNode(group);
  roster_.MoveToGroup(sender, group, true);
  if (leaders_.size() < kMaxKnownLeaders) leaders_[group] = sender;
}

void Groups::OnDissolve(const GroupRecord& r) {
  uint32_t sender = HeaderSender(r.h);
  const FriendNode* f = roster_.FindFriend(sender);
  std::string group = GroupNameOf(r);
  // Only the group's acting leader, still in the group, dissolves it.
  if (!f || group == kLobbyName || f->group != group || !ActsAsLeader(sender, group, nullptr)) return;
  if (LocalInGroup(group)) {
    SetRole(Role::Lobby);
    roster_.AddNotice(Fill(kDissolvedNotice, {roster_.NameOf(leaderId_), group}));
  }
  leaders_.erase(group);
  roster_.DissolveGroupNodes(group);
}

void Groups::OnJoinRequest(const GroupRecord& r) {
  uint32_t requester = HeaderSender(r.h);
  const FriendNode* f = roster_.FindFriend(requester);
  std::string group = GroupNameOf(r);
  // Only the leader of the named group is asked, and only about a lobby user.
  if (role_ != Role::Leader || groupNode() == kNoItem || group != groupNodeName_) return;
  if (!f || f->group != kLobbyName) return;
  PopupRequest p;
  p.kind = PopupKind::JoinRequest;
  p.seconds = kJoinRequestSeconds;
  p.param = requester;
  p.text = f->name + kJoinRequestText;
  popups_.ShowFrom(requester, std::move(p), [this, requester](PopupButton b) {
    if (b == PopupButton::Agree) AdmitRequester(requester);
  });
}

void Groups::AdmitRequester(uint32_t requester) {
  const FriendNode* f = roster_.FindFriend(requester);
  // Everything is checked again, since the pop-up may be answered after the world changed.
  if (role_ != Role::Leader || groupNode() == kNoItem || !f || f->group != kLobbyName) return;
  Admit(requester, groupNodeName_);
  roster_.Ui().MessageBox(std::to_string(static_cast<int32_t>(requester)), Buttons::Ok);
}

void Groups::OnJoinAccept(const GroupRecord& r) {
  uint32_t admitted = HeaderSender(r.h);
  bool highHalfZero = (static_cast<uint64_t>(r.h.senderId) >> 32) == 0;
  uint32_t leader = static_cast<uint32_t>(r.h.argA);
  std::string group = GroupNameOf(r);
  const FriendNode* admitter = roster_.FindFriend(leader);
  const FriendNode* f = roster_.FindFriend(admitted);
  std::optional<GroupKind> kind = KindFrom(r.h.argB);
  // The admitting leader must be known and in that group; the group must
  // exist; nobody admits himself.
  if (!admitter || !f || !kind || group == kLobbyName || admitter->group != group || admitted == leader ||
      roster_.Tree().FindTop(group) == kNoItem)
    return;
  // An echo of an accepted invitation fails the lobby check here, because the local user already
  // moved.
  if (admitted == roster_.Me().userId) {
    // Counts only as the answer to the local user's own join request (an
    // accepted invitation already made him a member: this is its echo).
    if (!highHalfZero || f->group != kLobbyName || !joinRequest_ || joinRequest_->group != group ||
        joinRequest_->untilMs < clock_.NowMs())
      return;
    joinRequest_.reset();
    roster_.MoveToGroup(admitted, group, true);
    roster_.SetEstablished(leader);
    leaderId_ = leader;
    if (leaders_.size() < kMaxKnownLeaders || leaders_.count(group)) leaders_[group] = leader;
    ApplyGroupKind(*kind);
    SetRole(Role::Member);
    // The members' openings may have come before this admission and been
    // refused: the newcomer opens his side to everyone established.
    if (hooks_.openVoice)
      for (const FriendNode& m : std::vector<FriendNode>(roster_.Store()))
        if (roster_.IsFellow(m)) hooks_.openVoice(m.ip, m.port);
    // The entry is read again after the move, so the notice shows the new group.
    f = roster_.FindFriend(admitted);
    roster_.AddNotice(JoinedNotice(f->name, f->group));
    return;
  }
  bool trusted = false;
  // For other users, the admitter must act as leader; trusted tells whether he is the recorded
  // one.
  if (!ActsAsLeader(leader, group, &trusted)) return;
  if (f->group == group) {
    // The leader names a member to a newcomer (or repeats an admission).
    if (!trusted || f->established) return;
    roster_.SetEstablished(admitted);
    if (LocalInGroup(group) && hooks_.openVoice) hooks_.openVoice(f->ip, f->port);
    return;
  }
  if (f->group != kLobbyName) return;
  // Someone admitted by a leader this copy never learned is placed in the group but not
  // established.
  roster_.MoveToGroup(admitted, group, trusted);
  f = roster_.FindFriend(admitted);
  // Fellow members open their voice channel to him, however he was
  // admitted.
  if (trusted && LocalInGroup(group) && hooks_.openVoice) hooks_.openVoice(f->ip, f->port);
  roster_.AddNotice(JoinedNotice(f->name, f->group));
}

void Groups::OnKick(const MemberRecord& r) {
  uint32_t sender = HeaderSender(r.h);
  const FriendNode* by = roster_.FindFriend(sender);
  const FriendNode* f = roster_.FindFriend(r.memberId);
  // The kicker must share the target's group, and nobody kicks himself.
  if (!by || !f || by->group != f->group || f->group == kLobbyName || sender == r.memberId) return;
  if (!ActsAsLeader(sender, f->group, nullptr)) return;
  std::string group = f->group;
  // The names are kept by value before MoveToLobby changes the roster.
  std::string byName = by->name;
  bool local = r.memberId == roster_.Me().userId;
  if (LocalInGroup(group) && hooks_.closeVoice) hooks_.closeVoice(f->ip, f->port);
  roster_.AddNotice(Fill(kLeftNotice, {f->name, group}));
  roster_.MoveToLobby(r.memberId);
  if (local) {
    leaderId_ = 0;
    SetRole(Role::Lobby);
    roster_.AddNotice(Fill(kKickedNotice, {byName}));
  }
}

std::optional<uint32_t> Groups::Winner(const std::string& group, uint32_t leaving) const {
  const FriendNode* winner = nullptr;
  for (const FriendNode& f : roster_.Store()) {
    if (f.userId == leaving || f.group != group || !f.established) continue;
    // Ids are compared as signed 32-bit values. For example, 5 beats 0x80000001, which reads as
    // negative.
    if (!winner || static_cast<int32_t>(f.userId) > static_cast<int32_t>(winner->userId)) winner = &f;
  }
  if (!winner) return std::nullopt;
  return winner->userId;
}

void Groups::ElectOtherLeader(const FriendNode& leaving) {
  auto it = leaders_.find(leaving.group);
  // Only a departure of the recorded leader matters. With no established member left, the group's
  // entry is dropped.
  if (it == leaders_.end() || it->second != leaving.userId) return;
  if (std::optional<uint32_t> w = Winner(leaving.group, leaving.userId)) it->second = *w;
  else leaders_.erase(it);
}

void Groups::ElectLeader(const FriendNode& leaving) {
  // Only the local group's current leader leaving starts an election. Without an established
  // successor the leader id stays as it was.
  if (leaving.userId != leaderId_) return;
  std::string group = roster_.LocalGroup();
  // Only members the leader established take part (the local user is).
  std::optional<uint32_t> winner = Winner(group, leaving.userId);
  if (!winner) return;
  leaderId_ = *winner;
  leaders_[group] = *winner;
  roster_.Ui().GroupStateChanged();
  // When the local user wins, he takes the leader's role, the group node's name and the group's
  // kind.
  if (*winner != roster_.Me().userId) return;
  std::string former = leaving.name;
  SetRole(Role::Leader);
  groupNodeName_ = group;
  ApplyGroupKind(kind_);
  roster_.Ui().MessageBox(Fill(kSuccessionText, {former}), Buttons::Ok);
}

MenuItems Groups::MenuFor(TreeItem item) const {
  const RosterTree& tree = roster_.Tree();
  const TreeNode* n = tree.Get(item);
  if (!n) return {};
  MenuNode m;
  m.topLevel = n->parent == kNoItem;
  m.lobby = item == tree.Lobby();
  // A user node's group is its parent's text.
  m.group = m.topLevel ? n->text : tree.Get(n->parent)->text;
  m.localGroup = roster_.LocalGroup();
  m.localIsLeader = role_ == Role::Leader;
  return ContextMenuFor(m);
}

}  // namespace quorlux

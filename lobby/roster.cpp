/*
 * Keeps the lobby's roster: a store of friend entries with their tree nodes, the user's ticked
 * selection, and the recent notices and identity refusals. A move between groups deletes the
 * entry's tree node, inserts a fresh one under the new parent, stores the new item back in the
 * entry and removes a group node left empty. Network records and tree clicks call in here, and
 * most changes end with a RosterChanged call.
 */
#include "lobby/roster.h"

#include "base/ini_file.h"
#include "base/ipv4.h"
#include "base/log_file.h"
#include "base/text_codec.h"
#include "wire/msg_codes.h"
#include "wire/record.h"

#include <algorithm>

namespace quorlux {

// Substitutes the arguments in order for each %s, %d or %u; a percent sign followed by anything
// else is copied as is. Once the arguments run out, later placeholders stay literal: Fill("%s left
// %d", {"Ann"}) gives "Ann left %d".
std::string Fill(std::string_view pattern, std::initializer_list<std::string> args) {
  std::string out;
  auto arg = args.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() &&
        (pattern[i + 1] == 's' || pattern[i + 1] == 'd' || pattern[i + 1] == 'u') &&
        arg != args.end()) {
      out += *arg++;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

namespace {

// The first `n` characters of a UTF-8 string.
std::string FirstChars(const std::string& s, std::size_t n) {
  // Steps by the length each UTF-8 lead byte announces and counts one character per step; for "ab"
  // plus a three-byte character and n = 3, i ends at 5.
  std::size_t i = 0, chars = 0;
  while (i < s.size() && chars < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    ++chars;
  }
  return s.substr(0, std::min(i, s.size()));
}

}  // namespace

// Creates the lobby node only when the tree has no top nodes at all, so repeated calls from
// InsertFriend and InsertGroupNode change nothing.
void Roster::CreateLobby() {
  if (tree_.Tops().empty()) {
    TreeItem lobby = tree_.InsertTop(kLobbyName, kImageLobby, kStateExpanded);
    tree_.Get(lobby)->expanded = true;
    ui_.RosterChanged();
  }
}

FriendNode* Roster::FindFriend(uint32_t id) {
  for (FriendNode& f : store_)
    if (f.userId == id) return &f;
  return nullptr;
}

const FriendNode* Roster::FindFriend(uint32_t id) const {
  for (const FriendNode& f : store_)
    if (f.userId == id) return &f;
  return nullptr;
}

std::string Roster::NameOf(uint32_t id) const {
  const FriendNode* f = FindFriend(id);
  return f ? f->name : kUnknownUserName;
}

std::string Roster::LocalGroup() const {
  if (const FriendNode* f = LocalEntry()) return f->group;
  return GbkToUtf8(FieldText(me_.record.groupName));
}

bool Roster::IsSelected(uint32_t id) const {
  return std::any_of(selection_.begin(), selection_.end(),
                     [&](const FriendNode& f) { return f.userId == id; });
}

std::vector<const FriendNode*> Roster::MembersOf(const std::string& group) const {
  std::vector<const FriendNode*> out;
  for (const FriendNode& f : store_)
    if (f.group == group) out.push_back(&f);
  return out;
}

void Roster::SetLocalGroupField(const std::string& group) {
  SetField(me_.record.groupName, group);
}

// Fails, inserting nothing, when no top node carries the entry's group name. The local user's row
// gets no tick box; everyone else starts unticked. The store keeps its own copy of entry, which
// holds the new tree item.
bool Roster::InsertFriend(FriendNode entry) {
  CreateLobby();
  TreeItem parent = tree_.FindTop(entry.group);
  if (parent == kNoItem) return false;
  bool local = entry.userId == me_.userId;
  entry.item = tree_.InsertChild(parent, entry.name, ImageFor(entry),
                                 local ? kStateNone : kStateUnticked, entry.userId);
  store_.push_back(entry);
  AppLog().Write("向列表中插入一个好友(id:" + std::to_string(entry.userId) + ",name:" + entry.name +
                     ",ip:" + entry.ip + ",port:" + std::to_string(entry.port) + ")",
                 5);
  tree_.Get(parent)->expanded = true;
  ui_.RosterChanged();
  return true;
}

// A fellow is another user whose membership is established and who shares the local user's group;
// while the local user is in the lobby, nobody is.
bool Roster::IsFellow(const FriendNode& f) const {
  if (f.userId == me_.userId || !f.established || LocalInLobby()) return false;
  return f.group == LocalGroup();
}

void Roster::SetEstablished(uint32_t id) {
  if (FriendNode* f = FindFriend(id); f && f->group != kLobbyName) f->established = true;
}

void Roster::MoveToGroup(uint32_t id, const std::string& group, bool established) {
  FriendNode* f = FindFriend(id);
  if (!f) return;
  TreeItem parent = tree_.FindTop(group);
  if (parent == kNoItem) return;
  bool local = id == me_.userId;
  // A user leaving a group node behind empty takes it away, as going back
  // to the lobby does (a group exists while it has a node with members).
  TreeItem oldParent = kNoItem;
  // The old parent is read before the node is deleted, so it is still known afterwards.
  if (const TreeNode* n = tree_.Get(f->item)) oldParent = n->parent;
  f->group = group;
  f->established = established && group != kLobbyName;
  tree_.Delete(f->item);
  f->item = tree_.InsertChild(parent, f->name, ImageFor(*f), local ? kStateNone : kStateUnticked, id);
  // The lobby node stays even when its last member leaves.
  if (oldParent != kNoItem && oldParent != parent && oldParent != tree_.Lobby()) {
    const TreeNode* old = tree_.Get(oldParent);
    if (old && old->children.empty()) tree_.Delete(oldParent);
  }
  if (local) {
    SetLocalGroupField(group);
    tree_.Get(parent)->expanded = true;
  }
  ui_.RosterChanged();
}

void Roster::MoveToLobby(uint32_t id) {
  FriendNode* f = FindFriend(id);
  if (!f) return;
  // The leave hook runs while the entry still sits in its group. One hook covers the local user's
  // group and another covers any other group; lobby members trigger neither.
  if (f->group != kLobbyName && f->group == LocalGroup()) {
    if (hooks_.beforeLeaveLocalGroup) hooks_.beforeLeaveLocalGroup(*f);
  } else if (f->group != kLobbyName && hooks_.beforeLeaveOtherGroup) {
    hooks_.beforeLeaveOtherGroup(*f);
  }
  f = FindFriend(id);  // the hook may not remove entries, but stay safe
  if (!f) return;
  TreeItem oldParent = kNoItem;
  if (const TreeNode* n = tree_.Get(f->item)) oldParent = n->parent;
  tree_.Delete(f->item);
  if (oldParent != kNoItem && oldParent != tree_.Lobby()) {
    const TreeNode* old = tree_.Get(oldParent);
    if (old && old->children.empty()) tree_.Delete(oldParent);
  }
  bool local = id == me_.userId;
  f->item = tree_.InsertChild(tree_.Lobby(), f->name, ImageFor(*f),
                              local ? kStateNone : kStateUnticked, id);
  f->group = kLobbyName;
  f->established = false;
  if (local) SetLocalGroupField(kLobbyName);
  ui_.RosterChanged();
}

void Roster::DissolveGroupNodes(const std::string& group) {
  if (group == kLobbyName) return;
  // Read before the loop, which moves the local user to the lobby and so changes LocalGroup.
  bool localWasMember = LocalGroup() == group;
  for (FriendNode& f : store_) {
    if (f.group != group) continue;
    tree_.Delete(f.item);
    bool local = f.userId == me_.userId;
    f.item = tree_.InsertChild(tree_.Lobby(), f.name, ImageFor(f),
                               local ? kStateNone : kStateUnticked, f.userId);
    f.group = kLobbyName;
    f.established = false;
    if (local) SetLocalGroupField(kLobbyName);
  }
  if (TreeItem node = tree_.FindTop(group); node != kNoItem) tree_.Delete(node);
  if (localWasMember && hooks_.localGroupDissolved) hooks_.localGroupDissolved();
  ui_.RosterChanged();
}

TreeItem Roster::InsertGroupNode(const std::string& name) {
  CreateLobby();
  TreeItem t = tree_.InsertTop(name, name == kLobbyName ? kImageLobby : kImageGroup, kStateExpanded);
  ui_.RosterChanged();
  return t;
}

// With closeVoiceAndConnection set, the voice hook and the link close are given the entry's
// address before the entry is erased.
void Roster::EraseEntry(uint32_t id, bool closeVoiceAndConnection) {
  auto it = std::find_if(store_.begin(), store_.end(),
                         [&](const FriendNode& f) { return f.userId == id; });
  if (it == store_.end()) return;
  tree_.Delete(it->item);
  if (closeVoiceAndConnection) {
    if (hooks_.closeVoice) hooks_.closeVoice(it->ip, it->port);
    // Never our own loopback: closing it would be meaningless.
    if (it->userId != me_.userId) link_.ClosePeer(it->ip, it->port);
  }
  // The selection holds copies of entries, so the user's copy is found by id and removed too;
  // otherwise a later IsSelected would still report him.
  selection_.erase(std::remove_if(selection_.begin(), selection_.end(),
                                  [&](const FriendNode& f) { return f.userId == id; }),
                   selection_.end());
  store_.erase(it);
  ui_.RosterChanged();
}

// Moves the user to the lobby first, so the leave hooks run and an emptied group node goes, then
// erases the entry and closes its voice and connection.
void Roster::RemoveFriendById(uint32_t id) {
  if (!FindFriend(id)) return;
  MoveToLobby(id);
  EraseEntry(id, true);
}

void Roster::PeerLost(const std::string& ip) {
  // Removes only the first other user at that address. The return also stops the loop over a store
  // the two calls have changed, and the id is copied first because the erase removes the entry f
  // refers to.
  for (const FriendNode& f : store_) {
    if (f.ip != ip || f.userId == me_.userId) continue;
    uint32_t id = f.userId;
    MoveToLobby(id);
    EraseEntry(id, true);
    return;
  }
}

// Leaves the voice and connection open, since the id now belongs to a restarted copy. The local
// user is never forgotten.
void Roster::ForgetUser(uint32_t id) {
  if (id == me_.userId || !FindFriend(id)) return;
  MoveToLobby(id);
  EraseEntry(id, false);
}

void Roster::ResetMarks(int stateImage) {
  for (const FriendNode& f : store_) {
    if (f.userId == me_.userId) continue;
    if (TreeNode* n = tree_.Get(f.item)) n->stateImage = stateImage;
  }
  // Iterates over a copy of the top nodes because deleting one changes the tree's list. Groups
  // with members are expanded; empty ones other than the lobby are deleted.
  for (TreeItem t : std::vector<TreeItem>(tree_.Tops())) {
    TreeNode* n = tree_.Get(t);
    if (!n->children.empty()) {
      n->expanded = true;
    } else if (t != tree_.Lobby()) {
      tree_.Delete(t);
    }
  }
  ui_.RosterChanged();
}

void Roster::AddNotice(const std::string& text) {
  notices_.push_front(text);
  while (notices_.size() > kNoticeCount) notices_.pop_back();
  ui_.NoticesChanged({notices_.begin(), notices_.end()});
}

void Roster::RenameSelf(const std::string& newName, bool writeIni) {
  // The name is cut to kRenameMaxChars characters; a name that is empty after cutting leaves
  // everything unchanged.
  std::string name = FirstChars(newName, kRenameMaxChars);
  if (name.empty()) return;  // an empty box is just hidden
  SetField(me_.record.displayName, name);
  // Read back from the record field, so the name that is stored, written and sent is exactly what
  // the field holds.
  me_.displayName = GbkToUtf8(FieldText(me_.record.displayName));
  if (writeIni) IniFile(kIdentityIni).Write(kIdentitySection, me_.hostName, me_.displayName);
  if (FriendNode* f = FindFriend(me_.userId)) {
    f->name = me_.displayName;
    if (TreeNode* n = tree_.Get(f->item)) n->text = f->name;
  }
  auto r = MakeRecord<RenameRecord>(MSG_RENAME, me_.userId);
  r.senderId = me_.userId;
  SetField(r.newName, me_.displayName);
  SendToAll(link_, r);
  ui_.RosterChanged();
}

void Roster::RefreshUsers() {
  ResetMarks(kStateUnticked);
  selection_.clear();
  link_.DiscoverPeers();
}

void Roster::ClickNode(TreeItem item) {
  TreeNode* n = tree_.Get(item);
  if (!n) return;
  // Clicking the node already selected folds or unfolds it; clicking another node selects it.
  if (tree_.Selected() == item) n->expanded = !n->expanded;
  else tree_.Select(item);
  // User rows (those with a parent) toggle the tick. The local user's row and rows whose id has no
  // entry stop here without a RosterChanged.
  if (n->parent != kNoItem) {
    uint32_t id = n->data;
    if (id == me_.userId) return;
    const FriendNode* f = FindFriend(id);
    if (!f) return;
    if (IsSelected(id)) {
      selection_.erase(std::remove_if(selection_.begin(), selection_.end(),
                                      [&](const FriendNode& s) { return s.userId == id; }),
                       selection_.end());
      n->stateImage = kStateUnticked;
    } else {
      selection_.push_back(*f);
      n->stateImage = kStateTicked;
    }
  } else if (n->stateImage == kStateCollapsed) {
    n->stateImage = kStateExpanded;
    n->expanded = true;
  } else if (n->stateImage == kStateExpanded) {
    n->stateImage = kStateCollapsed;
    n->expanded = false;
  }
  ui_.RosterChanged();
}

// Selects the node, and ticks a lobby member's row if it was not ticked. Returns false only for a
// lobby row that is the local user's or has no entry.
bool Roster::RightClickNode(TreeItem item) {
  TreeNode* n = tree_.Get(item);
  if (!n) return false;
  tree_.Select(item);
  if (n->parent == tree_.Lobby() && n->parent != kNoItem) {
    const FriendNode* f = FindFriend(n->data);
    if (!f || f->userId == me_.userId) return false;
    if (!IsSelected(f->userId)) {
      selection_.push_back(*f);
      n->stateImage = kStateTicked;
      ui_.RosterChanged();
    }
  }
  return true;
}

void Roster::OnAnnounce(const AnnounceRecord& r, bool isReply, const std::string& sourceIp, bool verified) {
  const UserRecord& u = r.user;
  // A known user only updates his verified flag, and an announcement that is not a reply goes on
  // to OnAnnouncedAgain. The local user's entry never changes its flag here.
  if (FriendNode* known = FindFriend(u.userId)) {
    if (u.userId != me_.userId && known->verified != verified) {
      known->verified = verified;
      ui_.RosterChanged();
    }
    if (!isReply && u.userId != me_.userId) OnAnnouncedAgain(r);
    return;
  }
  // One entry per address: a second id speaking from an address already
  // listed is not another classmate (a restarted copy keeps its id).
  if (!sourceIp.empty() && u.userId != me_.userId &&
      std::any_of(store_.begin(), store_.end(), [&](const FriendNode& x) { return x.ip == sourceIp; }))
    return;
  FriendNode f;
  f.userId = u.userId;
  // The user is reached where his announcement came from: the address the
  // record names is his own claim (and a hostile one would divert what we
  // send him). Without a source (never over the network) the claim stands.
  f.ip = sourceIp;
  if (f.ip.empty()) f.ip = std::string(FieldText(u.ipText));
  f.port = kPeerPort;
  f.verified = verified || u.userId == me_.userId;
  f.name = GbkToUtf8(FieldText(u.displayName));
  f.group = GbkToUtf8(FieldText(u.groupName));
  if (f.group.empty()) f.group = kLobbyName;
  // The claimed group is kept aside, and the entry is first inserted in the lobby, so any move
  // below goes through MoveToGroup.
  std::string group = f.group;
  f.group = kLobbyName;  // inserted in the lobby first, then moved
  if (!InsertFriend(f)) return;
  if (hooks_.addDrawerSlot) hooks_.addDrawerSlot(f.userId);
  // The group a newcomer names is shown, never trusted: membership of the
  // local user's group comes only from its leader's records, so a claim
  // naming it leaves him in the lobby.
  if (group != kLobbyName && (f.userId == me_.userId || group != LocalGroup())) {
    if (tree_.FindTop(group) == kNoItem) InsertGroupNode(group);
    MoveToGroup(f.userId, group, f.userId == me_.userId);
  }
  // Only a first announcement gets a reply and an online notice; replies are not answered, so two
  // copies do not keep replying to each other.
  if (!isReply) {
    auto reply = MakeRecord<AnnounceRecord>(MSG_ANNOUNCE_REPLY, me_.userId);
    reply.h.argB = 65535;
    reply.user = me_.record;
    SendTo(link_, reply, f.ip, kPeerPort);
    AddNotice(Fill(kOnlineNotice, {f.name}));
  }
}

void Roster::OnAnnouncedAgain(const AnnounceRecord& r) {
  const UserRecord& u = r.user;
  FriendNode* f = FindFriend(u.userId);
  // A known user announces himself again over a new connection: his copy was
  // restarted and starts afresh, in the lobby, perhaps under a new name. He
  // takes our reply to list us. The group he names never moves him into a
  // group (only the group's leader admits); naming the lobby takes him out
  // of his, as leaving does.
  std::string name = GbkToUtf8(FieldText(u.displayName));
  std::string group = GbkToUtf8(FieldText(u.groupName));
  if (group.empty()) group = kLobbyName;
  if (f->name != name) {
    f->name = name;
    if (TreeNode* n = tree_.Get(f->item)) n->text = name;
    ui_.RosterChanged();
  }
  // Only a move to the lobby is taken from the record. f is looked up again afterwards because the
  // leave hooks run inside MoveToLobby.
  if (f->group != group && group == kLobbyName) MoveToLobby(u.userId);
  f = FindFriend(u.userId);
  if (!f) return;
  auto reply = MakeRecord<AnnounceRecord>(MSG_ANNOUNCE_REPLY, me_.userId);
  reply.h.argB = 65535;
  reply.user = me_.record;
  SendTo(link_, reply, f->ip, kPeerPort);
}

void Roster::SetVerified(uint32_t id) {
  FriendNode* f = FindFriend(id);
  if (!f || f->verified) return;
  f->verified = true;
  ui_.RosterChanged();
}

void Roster::OnIdentityRefused(uint32_t id, const std::string& ip, IdentityRefusal why) {
  const char* text = why == IdentityRefusal::WrongKey  ? kIdentityWrongKeyNotice
                     : why == IdentityRefusal::NoProof ? kIdentityNoProofNotice
                                                       : kIdentityBadProofNotice;
  // A refused copy tries again at every ping (30 s): the user is told once
  // until something else is refused.
  const bool again = !refusals_.empty() && refusals_.front().userId == id && refusals_.front().ip == ip &&
                     refusals_.front().why == why;
  // again was computed before this erase, so only the newest refusal decides: two refusals of user
  // 7 from one address for one reason give one notice, and another user's refusal in between gives
  // a second. Each user then keeps one entry, at the front.
  refusals_.erase(std::remove_if(refusals_.begin(), refusals_.end(),
                                 [&](const RefusedClaim& r) { return r.userId == id; }),
                  refusals_.end());
  refusals_.push_front({id, ip, why});
  while (refusals_.size() > kRefusalsKept) refusals_.pop_back();
  if (!again) AddNotice(Fill(text, {ip, std::to_string(static_cast<int32_t>(id))}));
  ui_.IdentityRefused(id, ip, IdentityRefusalName(why));
}

void Roster::OnLogout(uint32_t senderId) {
  if (!FindFriend(senderId)) return;  // unknown senders change nothing
  AddNotice(Fill(kLogoutNotice, {NameOf(senderId)}));
  RemoveFriendById(senderId);
}

void Roster::OnRename(const RenameRecord& r) {
  FriendNode* f = FindFriend(HeaderSender(r.h));
  if (!f) return;
  std::string name = GbkToUtf8(FieldText(r.newName));
  f->name = name;
  if (TreeNode* n = tree_.Get(f->item)) n->text = name;
  AddNotice(Fill(kRenameNotice, {std::to_string(static_cast<int32_t>(f->userId)), name}));
  ui_.RosterChanged();
}

}  // namespace quorlux

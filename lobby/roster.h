#pragma once
// The lobby roster: every known user (the store), the users the local user
// has ticked (the selection list), the tree the roster panel shows, and the
// five newest notices. Store and tree always change together. App thread
// only, so nothing here locks.

#include "lobby/lobby_ui.h"
#include "lobby/friend_node.h"
#include "session/local_identity.h"
#include "session/session.h"
#include "transport/peer_link.h"
#include "lobby/roster_tree.h"
#include "wire/msg_bodies.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <string>
#include <vector>

namespace quorlux {

inline constexpr const char* kOnlineNotice = "%s 上线了！";
inline constexpr const char* kLogoutNotice = "%s 退出了QUORL";
inline constexpr const char* kRenameNotice = "用户 %d 变更用户名为 %s";
inline constexpr const char* kConnectFailedNotice = "连接 IP地址为 %s 的用户时失败!";
// The network thread hit an error it cannot recover from (the log has it too).
inline constexpr const char* kNetworkFailedNotice = "网络出错: %s";
inline constexpr const char* kUnknownUserName = "用户";
// A connection claimed a user id and was refused (docs/protocol.md, "Identity keys").
inline constexpr const char* kIdentityWrongKeyNotice = "来自 %s 的连接自称用户 %d，但密钥与记住的不符，已拒绝";
inline constexpr const char* kIdentityNoProofNotice = "来自 %s 的连接自称用户 %d，但未证明身份，已拒绝";
inline constexpr const char* kIdentityBadProofNotice = "来自 %s 的连接自称用户 %d，但身份证明无效，已拒绝";
inline constexpr std::size_t kNoticeCount = 5;
inline constexpr std::size_t kRenameMaxChars = 20;

// A connection's claim to a user id that the session refused: he is not
// listed, so the user forgets his key from here (a reinstalled machine).
struct RefusedClaim {
  uint32_t userId = 0;
  std::string ip;
  IdentityRefusal why = IdentityRefusal::WrongKey;
};
inline constexpr std::size_t kRefusalsKept = 8;

// Calls other features fill in.
struct RosterHooks {
  // A new user became known: the canvas adds his drawer slot.
  std::function<void(uint32_t userId)> addDrawerSlot;
  // `leaving` is about to go back to the lobby from the local user's group
  // (the group's leader rule runs here).
  std::function<void(const FriendNode& leaving)> beforeLeaveLocalGroup;
  // `leaving` is about to go back to the lobby from another group.
  std::function<void(const FriendNode& leaving)> beforeLeaveOtherGroup;
  // The voice channel to a user who goes away.
  std::function<void(const std::string& ip, int port)> closeVoice;
  // The local user's group ended for him by a dissolution (leader id reset).
  std::function<void()> localGroupDissolved;
};

class Roster {
 public:
  Roster(LocalIdentity& me, PeerLink& link, LobbyUi& ui) : me_(me), link_(link), ui_(ui) {}

  RosterHooks& Hooks() { return hooks_; }

  // Creates the lobby node if the tree has no top-level node yet.
  void CreateLobby();

  FriendNode* FindFriend(uint32_t id);
  const FriendNode* FindFriend(uint32_t id) const;
  // The display name, or "用户" when the id is unknown.
  std::string NameOf(uint32_t id) const;
  const FriendNode* LocalEntry() const { return FindFriend(me_.userId); }
  // The local user's group name (the lobby's name when in no group).
  std::string LocalGroup() const;
  bool LocalInLobby() const { return LocalGroup() == kLobbyName; }

  // False when no top-level node carries the entry's group (then the entry
  // is neither shown nor stored).
  bool InsertFriend(FriendNode entry);
  // `established`: the group's leader placed him there (FriendNode).
  void MoveToGroup(uint32_t id, const std::string& group, bool established);
  void SetEstablished(uint32_t id);
  // A fellow member of the local user's group whose membership its leader
  // established: the only users voice, drawings and pictures go to and come
  // from.
  bool IsFellow(const FriendNode& f) const;
  void MoveToLobby(uint32_t id);
  void DissolveGroupNodes(const std::string& group);
  TreeItem InsertGroupNode(const std::string& name);
  void RemoveFriendById(uint32_t id);
  void PeerLost(const std::string& ip);
  // Takes the user away without a notice and without closing anything (his
  // address is now someone else's).
  void ForgetUser(uint32_t id);
  void ResetMarks(int stateImage);
  void AddNotice(const std::string& text);
  // Commits a new local display name (at most 20 characters are kept).
  // `writeIni`: the "头像" button stores it for the next start; a click
  // elsewhere in the panel does not.
  void RenameSelf(const std::string& newName, bool writeIni);
  // "更新用户": unticks everyone, empties the selection, pings again.
  void RefreshUsers();
  // A left click on a node: selects it (or toggles a selected node's
  // expansion), then ticks or unticks a user / collapses or expands a group.
  void ClickNode(TreeItem item);
  // A right click; true when the group context menu opens.
  bool RightClickNode(TreeItem item);
  void ClearSelection() { selection_.clear(); }
  bool IsSelected(uint32_t id) const;

  // Records handled here. `sourceIp` is where the record came from.
  // `verified`: the connection it came over proved the user's key.
  void OnAnnounce(const AnnounceRecord& r, bool isReply, const std::string& sourceIp, bool verified = false);
  // A listed user proved his key after he was listed without.
  void SetVerified(uint32_t id);
  // The session refused a connection's claim to `id`: a notice, and the
  // user interface hears of it.
  void OnIdentityRefused(uint32_t id, const std::string& ip, IdentityRefusal why);
  void OnLogout(uint32_t senderId);
  void OnRename(const RenameRecord& r);

  // Members of a group: store entries with that group name.
  std::vector<const FriendNode*> MembersOf(const std::string& group) const;

  const std::vector<FriendNode>& Store() const { return store_; }
  const std::vector<FriendNode>& Selection() const { return selection_; }
  const std::deque<std::string>& Notices() const { return notices_; }
  // The latest refused claims, newest first, one per user id.
  const std::deque<RefusedClaim>& Refusals() const { return refusals_; }
  const RosterTree& Tree() const { return tree_; }
  RosterTree& Tree() { return tree_; }
  LocalIdentity& Me() { return me_; }
  const LocalIdentity& Me() const { return me_; }
  PeerLink& Link() { return link_; }
  LobbyUi& Ui() { return ui_; }

 private:
  int ImageFor(const FriendNode& f) const { return f.port == 0 ? kImageUserNoPort : kImageUser; }
  void SetLocalGroupField(const std::string& group);
  void EraseEntry(uint32_t id, bool closeVoiceAndConnection);
  void OnAnnouncedAgain(const AnnounceRecord& r);

  LocalIdentity& me_;
  PeerLink& link_;
  LobbyUi& ui_;
  RosterHooks hooks_;
  std::vector<FriendNode> store_;
  std::vector<FriendNode> selection_;
  std::deque<std::string> notices_;
  std::deque<RefusedClaim> refusals_;
  RosterTree tree_;
};

// The fixed texts with their "%s", "%d" and "%u" replaced by `args` in
// order (numbers already formatted by the caller).
std::string Fill(std::string_view pattern, std::initializer_list<std::string> args);

}  // namespace quorlux

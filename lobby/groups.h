#pragma once
// Groups, as every copy keeps them: no server anywhere. Each group
// operation is a record that every copy applies to its own roster; each copy
// knows its own role, its group's kind and the leader of every group it saw
// created or entered. When a leader goes, every remaining member runs the
// same election on the same roster and reaches the same successor without a
// word exchanged. App thread only.
//
// Authority (docs/protocol.md, "Who may do what"): only a group's leader
// invites, admits, kicks and dissolves. An acceptance (159) counts only on
// the leader's copy and only as the answer to his invitation; the leader
// then tells everyone with an admission (184), and tells the newcomer who
// the members are. Received records that do not fit the roster or come from
// someone without the authority change nothing.

#include "lobby/lobby_ui.h"
#include "lobby/group_rules.h"
#include "lobby/popups.h"
#include "lobby/roster.h"
#include "wire/msg_bodies.h"

#include "base/clock.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorlux {

inline constexpr std::size_t kMaxInvite = 10;
inline constexpr std::size_t kMaxMembers = 10;
inline constexpr int kInviteSeconds = 30;
inline constexpr int kJoinRequestSeconds = 20;

// Texts the user sees.
inline constexpr const char* kGroupPreset = "%s的组";
inline constexpr const char* kEmptyGroupName = "组名不能为空!";
inline constexpr const char* kDuplicateGroupName = "已有相同名字的协同组，请重新为组命名";
inline constexpr const char* kAskDissolve = "确定要解散所建的组吗？";
inline constexpr const char* kNobodySelected = "您还没选择任何好友，请选择好友后进行邀请！";
inline constexpr const char* kTooManySelected = "选中用户过多，当前组中人数上限为 %d 人";
inline constexpr const char* kWaitingForReply = "等待%s回复协同请求...";
inline constexpr const char* kInvitationText = " %s \n 邀请您加入组 %s ,\n 是否接受邀请?";
inline constexpr const char* kJoinedNotice = "%s 加入了 %s 组";
// kJoinedNotice filled in; a group name that already ends in "组" (the
// dialog's preset "<name>的组") does not get a second one.
std::string JoinedNotice(const std::string& name, const std::string& group);
inline constexpr const char* kGroupFull = "该组人数已达到上限，无法加入";
inline constexpr const char* kJoinRequestText = "\n 申请加入您的Quorl组 \n 是否允许其加入？";
inline constexpr const char* kDissolvedNotice = "%s 解散了 %s 组";
inline constexpr const char* kAskKickPrefix = "确定要把 ";
inline constexpr const char* kAskKickSuffix = " 从组中踢除吗?";
inline constexpr const char* kLeftNotice = "%s 退出了 %s 组";
inline constexpr const char* kKickedNotice = "你被%s踢出了协同组";
inline constexpr const char* kAskLeave = "确定要退出协同组吗？";
inline constexpr const char* kSuccessionText = "原组长%s退出了程序，你已成为本组组长!";

// Calls other features fill in.
struct GroupHooks {
  std::function<void(const std::string& ip, int port)> openVoice;
  std::function<void(const std::string& ip, int port)> closeVoice;
  std::function<void()> enableAudioPump;  // the local user entered a group
  std::function<void()> redrawCanvas;     // before leaving a group
  // After every role change (the voice channels end when the local user is
  // back in the lobby).
  std::function<void(Role role)> roleChanged;
};

class Groups {
 public:
  Groups(Roster& roster, Popups& popups, const Clock& clock);

  GroupHooks& Hooks() { return hooks_; }

  // Commands (panel buttons and context-menu items).
  void CreateOrDissolve();  // "建组/解散"
  void Create();
  void Dissolve();
  void Invite();
  // "加入" with `item` the selected tree node (a group's node).
  void AskToJoin(TreeItem item);
  // "踢人" with `item` the selected node (a member of the own group).
  void Kick(TreeItem item);
  void Leave();

  // Received records (the sender is known to be valid records of the size).
  void OnInvite(const GroupRecord& r);
  void OnInviteAccept(const GroupRecord& r);
  void OnLeave(const MemberRecord& r);
  void OnCreate(const GroupRecord& r);
  void OnDissolve(const GroupRecord& r);
  void OnJoinRequest(const GroupRecord& r);
  void OnJoinAccept(const GroupRecord& r);
  void OnKick(const MemberRecord& r);

  void SetRole(Role role);
  void ApplyGroupKind(GroupKind kind);
  // The leader rule, run while `leaving` is still in the local user's group.
  void ElectLeader(const FriendNode& leaving);

  Role role() const { return role_; }
  GroupKind kind() const { return kind_; }
  uint32_t leaderId() const { return leaderId_; }
  bool voiceOpen() const { return voiceOpen_; }
  // The voice button pressed: the new state of the voice-open flag.
  void SetVoiceOpen(bool open) { voiceOpen_ = open; }
  bool audioPumpEnabled() const { return audioPump_; }
  // The node of the group the local user leads, or kNoItem.
  TreeItem groupNode() const;

  PanelButtons Buttons() const { return PanelButtonsFor(role_); }
  MenuItems MenuFor(TreeItem item) const;
  bool MaySend(Traffic t) const { return quorlux::MaySend(role_, kind_, t); }

 private:
  GroupRecord MakeGroupRecord(MsgCode code, const std::string& group) const;
  void SendAll(const GroupRecord& r);
  void AcceptInvitation(uint32_t inviter, const std::string& group, GroupKind kind);
  void AdmitRequester(uint32_t requester);
  bool LocalInGroup(const std::string& group) const;
  // The leader of `group` as this copy learned it (its creation, the local
  // user's entry, an election), if it did.
  std::optional<uint32_t> LeaderOf(const std::string& group) const;
  // Whether a record from `sender` may act for the leader of `group`: he is
  // its known leader; or nobody here knows its leader (a group seen only in
  // announcements, never the local one) and he is listed in it, which only
  // changes what is shown (`trusted` false).
  bool ActsAsLeader(uint32_t sender, const std::string& group, bool* trusted) const;
  // The leader's part of an admission: the local roster, the voice channel,
  // the notice, an admission (184) to everyone and the members to him.
  void Admit(uint32_t member, const std::string& group);
  // A leader left `leaving`'s group (not the local one): the same election
  // its members run.
  void ElectOtherLeader(const FriendNode& leaving);
  std::optional<uint32_t> Winner(const std::string& group, uint32_t leaving) const;

  // Invitations the local leader sent: the invitee's id -> the group and
  // when his answer stops counting (ms on the clock).
  struct SentInvitation {
    std::string group;
    int64_t untilMs = 0;
  };
  static constexpr std::size_t kMaxSentInvitations = 64;
  std::map<uint32_t, SentInvitation> invited_;
  // The local user's join request: the group and when it stops counting.
  std::optional<SentInvitation> joinRequest_;
  static constexpr std::size_t kMaxKnownLeaders = 256;
  std::map<std::string, uint32_t> leaders_;

  Roster& roster_;
  Popups& popups_;
  const Clock& clock_;
  GroupHooks hooks_;
  Role role_ = Role::Lobby;
  GroupKind kind_ = GroupKind::Collaboration;
  uint32_t leaderId_ = 0;
  std::string groupNodeName_;  // the led group's node text; empty when not leading
  bool voiceOpen_ = false;
  bool audioPump_ = false;
};

}  // namespace quorlux

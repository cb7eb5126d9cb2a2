/*
 * Builds the lobby's roster, pop-ups and groups and connects them to a session. The constructor
 * points the session's connection hooks at the roster, then registers a handler for each lobby
 * record code. Each handler parses the raw bytes into its record type, drops records that fail to
 * parse, and forwards the result to the roster, the pop-ups or the groups. Group records first
 * pass a shared check that their sender has a roster entry.
 */
#include "lobby/lobby.h"

#include "lobby/central_notice.h"
#include "wire/msg_bodies.h"
#include "wire/record.h"

namespace quorlux {

// The members are built in declaration order: roster_, then popups_, then groups_. Because groups_
// is handed the first two, reordering the fields in the header would give it unbuilt references.
// Every hook captures this, so the Lobby must stay in place while the session can fire them.
Lobby::Lobby(Session& session, LobbyUi& ui, const Clock& clock)
    : roster_(session.Me(), session.Link(), ui), popups_(ui, clock), groups_(roster_, popups_, clock) {
  SessionHooks& hooks = session.Hooks();
  hooks.connectFailed = [this](const std::string& ip) { roster_.AddNotice(Fill(kConnectFailedNotice, {ip})); };
  hooks.peerLost = [this](const std::string& ip) { roster_.PeerLost(ip); };
  hooks.userReplaced = [this](uint32_t id) { roster_.ForgetUser(id); };
  hooks.networkFailed = [this](const std::string& what) { roster_.AddNotice(Fill(kNetworkFailedNotice, {what})); };
  hooks.identityRefused = [this](uint32_t id, const std::string& ip, IdentityRefusal why) {
    roster_.OnIdentityRefused(id, ip, why);
  };
  hooks.identityVerified = [this](uint32_t id) { roster_.SetVerified(id); };
  RegisterRosterRecords(session);
  RegisterGroupRecords(session.Records());
}

void Lobby::RegisterRosterRecords(Session& session) {
  RecordRegistry& records = session.Records();
  // Returns a handler with isReply bound, so both announce codes share one parse; the source's
  // address and verification travel with the record to the roster.
  auto announce = [this](bool isReply) {
    return [this, isReply](const uint8_t* d, std::size_t n, const RecordSource& s) {
      if (auto r = ReadRecord<AnnounceRecord>(d, n)) roster_.OnAnnounce(*r, isReply, s.ip, s.verified);
    };
  };
  records.Register(RecordOwner::Lobby, MSG_ANNOUNCE, announce(false));
  records.Register(RecordOwner::Lobby, MSG_ANNOUNCE_REPLY, announce(true));
  // Captures session by reference, so the session must outlive the registry that holds this
  // handler.
  records.Register(RecordOwner::Lobby, MSG_LOGOUT, [this, &session](const uint8_t* d, std::size_t, const RecordSource& s) {
    roster_.OnLogout(HeaderSender(ReadHeader(d)));
    // The connection is closed with the entry: its id is free again.
    session.Senders().Forget(s.ip, s.port);
  });
  records.Register(RecordOwner::Lobby, MSG_RENAME, [this](const uint8_t* d, std::size_t n, const RecordSource&) {
    if (auto r = ReadRecord<RenameRecord>(d, n)) roster_.OnRename(*r);
  });
  // Notices may make the user open a link or path: only the central
  // endpoint may send them, never an arbitrary peer.
  auto notice = [this](const uint8_t* d, std::size_t n, const RecordSource& s) {
    if (!s.fromCentral) return;
    if (auto p = ParseCentralNotice(d, n)) popups_.Show(std::move(*p));
  };
  for (uint16_t code : {MSG_NOTICE_TEXT, MSG_NOTICE_LINK, MSG_NOTICE_VIEW}) records.Register(RecordOwner::Lobby, code, notice);
}

void Lobby::RegisterGroupRecords(RecordRegistry& records) {
  // Group records from users nobody knows are dropped here once; each
  // handler then checks that the record fits the roster.
  auto group = [this](void (Groups::*handler)(const GroupRecord&), bool senderIsAdmitted) {
    // Builds the handler for one Groups member function. The flag picks where the checked sender
    // comes from: normally the header's sender field, or argument A when the header carries the
    // admitted user instead.
    return [this, handler, senderIsAdmitted](const uint8_t* d, std::size_t n, const RecordSource&) {
      auto r = ReadRecord<GroupRecord>(d, n);
      if (!r) return;
      uint32_t sender = senderIsAdmitted ? static_cast<uint32_t>(r->h.argA) : HeaderSender(r->h);
      if (!roster_.FindFriend(sender)) return;
      (groups_.*handler)(*r);
    };
  };
  // Leave and kick records use their own record type and always check the header's sender.
  auto member = [this](void (Groups::*handler)(const MemberRecord&)) {
    return [this, handler](const uint8_t* d, std::size_t n, const RecordSource&) {
      auto r = ReadRecord<MemberRecord>(d, n);
      if (!r || !roster_.FindFriend(HeaderSender(r->h))) return;
      (groups_.*handler)(*r);
    };
  };
  records.Register(RecordOwner::Lobby, MSG_GROUP_INVITE, group(&Groups::OnInvite, false));
  records.Register(RecordOwner::Lobby, MSG_GROUP_INVITE_ACCEPT, group(&Groups::OnInviteAccept, false));
  records.Register(RecordOwner::Lobby, MSG_GROUP_CREATE, group(&Groups::OnCreate, false));
  records.Register(RecordOwner::Lobby, MSG_GROUP_DISSOLVE, group(&Groups::OnDissolve, false));
  records.Register(RecordOwner::Lobby, MSG_GROUP_JOIN_REQUEST, group(&Groups::OnJoinRequest, false));
  // 184 carries the admitted user in the sender field; its sender is the
  // leader in argument A.
  records.Register(RecordOwner::Lobby, MSG_GROUP_JOIN_ACCEPT, group(&Groups::OnJoinAccept, true));
  records.Register(RecordOwner::Lobby, MSG_GROUP_LEAVE, member(&Groups::OnLeave));
  records.Register(RecordOwner::Lobby, MSG_GROUP_KICK, member(&Groups::OnKick));
}

}  // namespace quorlux

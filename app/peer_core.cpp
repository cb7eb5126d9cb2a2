/*
 * Wires one copy's network side together. The constructor builds the roster, pop-ups, groups and
 * file transfer over the same identity and link, and registers every record handler. OnNetEvent
 * then routes each event from the network thread: connection events update the sender bindings and
 * the roster directly, and file events go to the file hooks. Data records must pass the sender
 * check before their first byte picks either the file hooks or the record table.
 */
#include "app/peer_core.h"

#include "base/log_file.h"
#include "lobby/central_notice.h"
#include "wire/msg_bodies.h"
#include "wire/record.h"

namespace quorlux {

PeerCore::PeerCore(LocalIdentity& me, PeerLink& link, UiPort& ui, const Clock& clock)
    : me_(me), link_(link), ui_(ui), clock_(clock), roster_(me, link, ui), popups_(ui, clock),
      groups_(roster_, popups_), files_(roster_, link, ui, popups_, clock), senders_(me.userId) {
  senders_.BindLoopback(me.ipText, kPeerPort);
  // FileTransfer fills its entries in receiveHooks_ here; OnNetEvent calls them later.
  files_.Register(receiveHooks_);
  RegisterRosterRecords();
  RegisterGroupRecords();
  RegisterOtherRecords();
}

void PeerCore::Start() {
  AppLog().Write(kReceiveStartedLog, 4);
  roster_.CreateLobby();
  link_.DiscoverPeers();
}

void PeerCore::RegisterRosterRecords() {
  auto announce = [this](bool isReply) {
    // One factory builds both the announce handler and the reply handler, which differ only in the
    // flag handed to the roster.
    return [this, isReply](const uint8_t* d, std::size_t n, const RecordSource& s) {
      if (auto r = ReadRecord<AnnounceRecord>(d, n)) roster_.OnAnnounce(*r, isReply, s.ip);
    };
  };
  records_.Register(MSG_ANNOUNCE, announce(false));
  records_.Register(MSG_ANNOUNCE_REPLY, announce(true));
  records_.Register(MSG_LOGOUT, [this](const uint8_t* d, std::size_t, const RecordSource& s) {
    // The logout's user comes from the record header, and its connection from the source.
    roster_.OnLogout(HeaderSender(ReadHeader(d)));
    // The connection is closed with the entry: its id is free again.
    senders_.Forget(s.ip, s.port);
  });
  records_.Register(MSG_RENAME, [this](const uint8_t* d, std::size_t n, const RecordSource&) {
    if (auto r = ReadRecord<RenameRecord>(d, n)) roster_.OnRename(*r);
  });
  // Notices may make the user open a link or path: only the central
  // endpoint may send them, never an arbitrary peer.
  auto notice = [this](const uint8_t* d, std::size_t n, const RecordSource& s) {
    if (!s.fromCentral) return;
    if (auto p = ParseCentralNotice(d, n)) popups_.Show(std::move(*p));
  };
  for (uint16_t code : {MSG_NOTICE_TEXT, MSG_NOTICE_LINK, MSG_NOTICE_VIEW})
    records_.Register(code, notice);
}

void PeerCore::RegisterGroupRecords() {
  // Group records from users nobody knows are dropped here once; each
  // handler then checks that the record fits the roster.
  auto group = [this](void (Groups::*handler)(const GroupRecord&), bool senderIsAdmitted) {
    return [this, handler, senderIsAdmitted](const uint8_t* d, std::size_t n, const RecordSource&) {
      auto r = ReadRecord<GroupRecord>(d, n);
      if (!r) return;
      // This is who must be a known friend: normally the header's sender, but for join-accept the
      // user in argument A.
      uint32_t sender = senderIsAdmitted ? static_cast<uint32_t>(r->h.argA) : HeaderSender(r->h);
      if (!roster_.FindFriend(sender)) return;
      (groups_.*handler)(*r);
    };
  };
  auto member = [this](void (Groups::*handler)(const MemberRecord&)) {
    return [this, handler](const uint8_t* d, std::size_t n, const RecordSource&) {
      auto r = ReadRecord<MemberRecord>(d, n);
      // Leave and kick records only need a known sender.
      if (!r || !roster_.FindFriend(HeaderSender(r->h))) return;
      (groups_.*handler)(*r);
    };
  };
  records_.Register(MSG_GROUP_INVITE, group(&Groups::OnInvite, false));
  records_.Register(MSG_GROUP_INVITE_ACCEPT, group(&Groups::OnInviteAccept, false));
  records_.Register(MSG_GROUP_CREATE, group(&Groups::OnCreate, false));
  records_.Register(MSG_GROUP_DISSOLVE, group(&Groups::OnDissolve, false));
  records_.Register(MSG_GROUP_JOIN_REQUEST, group(&Groups::OnJoinRequest, false));
  // 184 carries the admitted user in the sender field; its sender is the
  // leader in argument A.
  records_.Register(MSG_GROUP_JOIN_ACCEPT, group(&Groups::OnJoinAccept, true));
  records_.Register(MSG_GROUP_LEAVE, member(&Groups::OnLeave));
  records_.Register(MSG_GROUP_KICK, member(&Groups::OnKick));
}

void PeerCore::RegisterOtherRecords() {
  auto route = [](ReceiveHooks::Route& r) {
    // The hook is captured by reference, so whatever is assigned to it after registration is what
    // runs. An empty hook drops the record.
    return [&r](const uint8_t* d, std::size_t n, const RecordSource& s) {
      if (r) r(d, n, s);
    };
  };
  records_.Register(MSG_CHAT, route(receiveHooks_.chat));
  for (uint16_t code : {MSG_DRAW_BEGIN, MSG_DRAW_MOVE, MSG_DRAW_END, MSG_DRAW_RBUTTON, MSG_DRAW_UNDO,
                        MSG_DRAW_REDO, MSG_DRAW_CLEAR, MSG_DRAW_STAMP, MSG_DRAW_PICTURE_MOVE,
                        MSG_DRAW_TEXT, MSG_BOARD_DIGEST, MSG_BOARD_REQUEST, MSG_BOARD_SLOTS})
    records_.Register(code, route(receiveHooks_.drawing));
  for (uint16_t code : {MSG_VOICE_ON, MSG_VOICE_OFF}) records_.Register(code, route(receiveHooks_.voice));
}

void PeerCore::SendAnnounce(const std::string& ip, uint16_t port) {
  auto r = MakeRecord<AnnounceRecord>(MSG_ANNOUNCE, me_.userId);
  r.user = me_.record;
  SendTo(link_, r, ip, port);
}

void PeerCore::OnPong(const std::string& ip, uint16_t port) {
  // A failed connect only leaves a notice in the roster; nothing is announced.
  if (!link_.ConnectPeer(ip, port)) {
    roster_.AddNotice(Fill(kConnectFailedNotice, {ip}));
    return;
  }
  // Our own pong: announce ourselves to ourselves through the loopback, so
  // the local user enters his own roster like everyone else.
  if (ip == me_.ipText) SendAnnounce(ip, port);
}

void PeerCore::OnNetEvent(const NetEvent& e) {
  switch (e.kind) {
    case NetEvent::Kind::Connected:
      senders_.Reopened(e.ip, e.port);
      // This copy announces itself on every new connection.
      SendAnnounce(e.ip, e.port);
      return;
    case NetEvent::Kind::Lost:
      // A lost connection frees its sender binding and tells the roster which IP went away.
      senders_.Forget(e.ip, e.port);
      roster_.PeerLost(e.ip);
      return;
    case NetEvent::Kind::Pong:
      OnPong(e.ip, e.port);
      return;
    case NetEvent::Kind::FileChunk:
    case NetEvent::Kind::FilePushed:
    case NetEvent::Kind::FileSendFailed:
    case NetEvent::Kind::FileSendBroken:
    case NetEvent::Kind::FileSendDone:
    case NetEvent::Kind::FileVerified:
      // File progress and outcome events skip the sender check and go straight to the file hook,
      // when one is set.
      if (receiveHooks_.fileData) receiveHooks_.fileData(e);
      return;
    case NetEvent::Kind::Record:
      break;
  }
  // Checked first because d[0] is read below to pick the route.
  if (e.data.empty()) return;
  RecordSource source{e.ip, e.port, e.fromCentral};
  const uint8_t* d = e.data.data();
  std::size_t n = e.data.size();
  // Records that the sender binding rejects go nowhere, not even to the file hooks.
  if (!senders_.Admit(d, n, source)) return;
  // A restarted copy came back under another id: its old user is gone
  // (silently, as with a lost connection; the new connection stays).
  if (auto gone = senders_.TakeReplaced()) roster_.ForgetUser(*gone);
  // Only Roster-class records reach the handler table registered above; file offers, cancels and
  // replies go straight to their hooks.
  switch (ClassifyFirstByte(d[0])) {
    case RecordRoute::Discard:
      return;
    case RecordRoute::FileOffer:
      if (receiveHooks_.fileOffer) receiveHooks_.fileOffer(d, n, source);
      return;
    case RecordRoute::FileCancel:
      if (receiveHooks_.fileCancel) receiveHooks_.fileCancel(d, n, source);
      return;
    case RecordRoute::FileReply:
      if (receiveHooks_.fileReply) receiveHooks_.fileReply(d, n, source);
      return;
    case RecordRoute::Roster:
      records_.HandleRecord(d, n, source);
      return;
  }
}

void PeerCore::BroadcastLogout() {
  SendToAll(link_, MakeRecord<HeaderOnlyRecord>(MSG_LOGOUT, me_.userId));
}

}  // namespace quorlux

#include "session/session.h"

#include "base/log_file.h"
#include "wire/msg_bodies.h"
#include "wire/record.h"

namespace quorlux {

Session::Session(LocalIdentity& me, PeerLink& link) : me_(me), link_(link), senders_(me.userId) {
  senders_.BindLoopback(me.ipText, kPeerPort);
}

void Session::Start() {
  AppLog().Write(kReceiveStartedLog, 4);
  link_.DiscoverPeers();
}

void Session::SendAnnounce(const std::string& ip, uint16_t port) {
  auto r = MakeRecord<AnnounceRecord>(MSG_ANNOUNCE, me_.userId);
  r.user = me_.record;
  SendTo(link_, r, ip, port);
}

void Session::OnPong(const std::string& ip, uint16_t port) {
  if (!link_.ConnectPeer(ip, port)) {
    if (hooks_.connectFailed) hooks_.connectFailed(ip);
    return;
  }
  // Our own pong: announce ourselves to ourselves through the loopback, so
  // the local user enters his own roster like everyone else.
  if (ip == me_.ipText) SendAnnounce(ip, port);
}

void Session::OnNetEvent(const NetEvent& e) {
  switch (e.kind) {
    case NetEvent::Kind::Connected:
      senders_.Reopened(e.ip, e.port);
      SendAnnounce(e.ip, e.port);
      return;
    case NetEvent::Kind::Lost:
      senders_.Forget(e.ip, e.port);
      if (hooks_.peerLost) hooks_.peerLost(e.ip);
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
      if (hooks_.fileEvent) hooks_.fileEvent(e);
      return;
    case NetEvent::Kind::Record:
      OnRecord(e);
      return;
    case NetEvent::Kind::Failed:
      if (hooks_.networkFailed) hooks_.networkFailed(e.error);
      return;
  }
}

void Session::OnRecord(const NetEvent& e) {
  if (e.data.empty()) return;
  RecordSource source{e.ip, e.port, e.fromCentral};
  const uint8_t* d = e.data.data();
  std::size_t n = e.data.size();
  if (!senders_.Admit(d, n, source)) return;
  // A restarted copy came back under another id: its old user is gone
  // (silently, as with a lost connection; the new connection stays).
  if (auto gone = senders_.TakeReplaced(); gone && hooks_.userReplaced) hooks_.userReplaced(*gone);
  records_.Dispatch(d, n, source);
}

void Session::BroadcastLogout() {
  SendToAll(link_, MakeRecord<HeaderOnlyRecord>(MSG_LOGOUT, me_.userId));
}

}  // namespace quorlux

#include "voice/voice_service.h"

#include "base/log_file.h"
#include "wire/msg_bodies.h"
#include "wire/record.h"

namespace quorlux {

VoiceService::VoiceService(Lobby& lobby, Session& session, VoiceEngine& engine)
    : lobby_(lobby), me_(session.Me()), link_(session.Link()), engine_(engine) {
  GroupHooks& g = lobby_.groups().Hooks();
  g.openVoice = [this](const std::string& ip, int port) { OpenVoice(ip, port, true); };
  g.closeVoice = [this](const std::string& ip, int port) { CloseVoice(ip, port, true); };
  g.enableAudioPump = [this] { engine_.SetEnabled(true); };
  g.roleChanged = [this](Role role) {
    // The voice-open flag follows the role (set entering a group, cleared in
    // the lobby); the microphone follows the flag, so the button's face
    // never says "on" over a muted microphone.
    SetMuted(role == Role::Lobby);
    if (role == Role::Lobby) CloseAll();
  };
  lobby_.roster().Hooks().closeVoice = [this](const std::string& ip, int port) { CloseVoice(ip, port, false); };
  for (uint16_t code : {MSG_VOICE_ON, MSG_VOICE_OFF})
    session.Records().Register(RecordOwner::Voice, code, [this](const uint8_t* d, std::size_t n, const RecordSource&) { OnNotice(d, n); });
}

void VoiceService::SetMuted(bool muted) {
  muted_ = muted;
  engine_.SetMuted(muted);
}

void VoiceService::SetVoiceOpen(bool open) {
  lobby_.groups().SetVoiceOpen(open);
  SetMuted(!open);
  SendToAll(link_, MakeRecord<HeaderOnlyRecord>(open ? MSG_VOICE_ON : MSG_VOICE_OFF, me_.userId));
}

void VoiceService::OpenVoice(const std::string& ip, int port, bool tellPeer) {
  const FriendNode* f = nullptr;
  for (const FriendNode& x : lobby_.roster().Store())
    if (x.ip == ip && x.port == port) f = &x;
  if (!f || f->userId == me_.userId) return;
  open_[{ip, port}] = f->userId;
  engine_.OpenChannel(ip, port, f->userId);
  if (tellPeer) engine_.SendControl(VoicePacketKind::Open, ip, port);
  AppLog().Write("语音通道打开: " + ip, 4);
}

void VoiceService::CloseVoice(const std::string& ip, int port, bool tellPeer) {
  auto it = open_.find({ip, port});
  if (it == open_.end()) return;
  if (speaking_.erase(it->second) && hooks_.speakingChanged) hooks_.speakingChanged(it->second, false);
  open_.erase(it);
  engine_.CloseChannel(ip, port);
  if (tellPeer) engine_.SendControl(VoicePacketKind::Close, ip, port);
  AppLog().Write("语音通道关闭: " + ip, 4);
}

void VoiceService::CloseAll() {
  while (!open_.empty()) {
    Key k = open_.begin()->first;
    CloseVoice(k.first, k.second, true);
  }
}

void VoiceService::OnControl(const VoiceEvent& e) {
  // The sender must be the user at that address: a packet cannot speak for
  // someone else.
  const FriendNode* f = lobby_.roster().FindFriend(e.header.senderId);
  if (!f || f->ip != e.ip || f->port != e.port) return;
  if (static_cast<VoicePacketKind>(e.header.kind) == VoicePacketKind::Close) {
    CloseVoice(e.ip, e.port, false);
    return;
  }
  // An opening is accepted only from a member of the local user's group
  // whose membership its leader established.
  if (!lobby_.roster().IsFellow(*f)) return;
  OpenVoice(e.ip, e.port, false);
}

void VoiceService::OnNotice(const uint8_t* d, std::size_t n) {
  auto r = ReadRecord<HeaderOnlyRecord>(d, n);
  if (!r) return;
  uint32_t sender = HeaderSender(r->h);
  const FriendNode* f = lobby_.roster().FindFriend(sender);
  if (!f || !lobby_.roster().IsFellow(*f)) return;
  std::string text = Fill(r->h.type == MSG_VOICE_ON ? kVoiceOnText : kVoiceOffText, {lobby_.roster().NameOf(sender)});
  PopupRequest p;
  p.text = text;
  p.kind = PopupKind::Info;
  p.seconds = kVoiceNoticeSeconds;
  // One notice pop-up per member at a time: a repeat changes nothing, a
  // change of state replaces the pop-up that says otherwise.
  Popups& popups = lobby_.popups();
  int& open = noticePopups_[sender];
  if (const PopupRequest* shown = open ? popups.Find(open) : nullptr) {
    if (shown->text == text) return;
    popups.Withdraw(open);
  }
  open = popups.Show(std::move(p));
  lobby_.roster().AddNotice(text);
}

void VoiceService::PumpEngine() {
  for (const VoiceEvent& e : engine_.TakeEvents()) {
    if (e.kind == VoiceEvent::Kind::Control) {
      OnControl(e);
      continue;
    }
    // Marks of channels closed meanwhile are stale.
    auto it = open_.find({e.ip, e.port});
    if (e.speaking && (it == open_.end() || it->second != e.userId)) continue;
    bool changed = e.speaking ? speaking_.insert(e.userId).second : speaking_.erase(e.userId) > 0;
    if (changed && hooks_.speakingChanged) hooks_.speakingChanged(e.userId, e.speaking);
  }
}

std::set<uint32_t> VoiceService::ChannelUsers() const {
  std::set<uint32_t> out;
  for (const auto& [k, id] : open_) out.insert(id);
  return out;
}

}  // namespace quorlux

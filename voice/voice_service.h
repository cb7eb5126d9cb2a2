#pragma once
// The voice feature on the app thread: which channels are open, the voice
// switch and its notices, and the speaking marks. Channels follow the
// group: the members already present open one to a user who accepts an
// invitation (he accepts each such opening, since those members are in his
// group); leaving, removal, logout and loss close them; and the local user
// back in the lobby closes every channel he has. The audio itself runs in
// the VoiceEngine. App thread only.

#include "lobby/lobby.h"
#include "session/session.h"
#include "voice/voice_engine.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace quorlux {

inline constexpr const char* kVoiceOnText = "%s 打开了语音通话！";
inline constexpr const char* kVoiceOffText = "%s 关闭了语音通话！";
inline constexpr int kVoiceNoticeSeconds = 10;

struct VoiceServiceHooks {
  // A member's speaking mark went on or off.
  std::function<void(uint32_t userId, bool speaking)> speakingChanged;
};

class VoiceService {
 public:
  // Fills the lobby's voice hooks (group and roster) and registers the
  // handlers of 187 and 188.
  VoiceService(Lobby& lobby, Session& session, VoiceEngine& engine);

  VoiceServiceHooks& Hooks() { return hooks_; }

  // The voice button: `open` is the voice-open flag's new state. Mutes or
  // unmutes and broadcasts 187 or 188.
  void SetVoiceOpen(bool open);
  void Toggle() { SetVoiceOpen(!lobby_.groups().voiceOpen()); }

  // Call when engine.WakeFd() is readable.
  void PumpEngine();

  // Users whose channel is open, and those speaking now.
  std::set<uint32_t> ChannelUsers() const;
  const std::set<uint32_t>& Speaking() const { return speaking_; }
  bool Muted() const { return muted_; }

 private:
  using Key = std::pair<std::string, int>;
  void OpenVoice(const std::string& ip, int port, bool tellPeer);
  void CloseVoice(const std::string& ip, int port, bool tellPeer);
  void CloseAll();
  void OnControl(const VoiceEvent& e);
  void OnNotice(const uint8_t* d, std::size_t n);
  void SetMuted(bool muted);

  Lobby& lobby_;
  const LocalIdentity& me_;
  PeerLink& link_;
  VoiceEngine& engine_;
  VoiceServiceHooks hooks_;
  std::map<Key, uint32_t> open_;  // ip:port -> user id
  std::set<uint32_t> speaking_;
  // The voice notice pop-up each member has open (at most one).
  std::map<uint32_t, int> noticePopups_;
  bool muted_ = false;
};

}  // namespace quorlux

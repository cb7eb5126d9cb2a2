#pragma once
// A copy without a network for the fuzz targets: local user "me" (id 10,
// 10.0.0.10) leads the collaboration group "G", users 20 and 30 are members
// of it, user 40 waits in the lobby. Every record the copy sends lands in a
// FakeLink; the whiteboard, its pictures and the chat are attached to the
// running copy as in the program.
//
// FeedFrames splits a fuzz input into network events:
//   [selector:1][length:2, little-endian][payload:length] ...
// selector bits 0-1: the source (20, 30, 40, or our own address),
// bits 2-4: the event kind (0-4 record, 5 file chunk, 6 connected/lost,
// 7 one second passes and transfers tick), bit 7: from the central endpoint.

#include "base/text_codec.h"
#include "base/clock.h"
#include "canvas/whiteboard.h"
#include "drawing/image_codec.h"
#include "chat/chat_service.h"
#include "app/running_copy.h"
#include "tests/unit/canvas/canvas_fixture.h"
#include "tests/unit/fakes.h"
#include "wire/msg_bodies.h"
#include "wire/record.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace quorlux::fuzz {

inline constexpr uint16_t kPort = 55666;
inline const char* const kSourceIps[4] = {"10.0.0.20", "10.0.0.30", "10.0.0.40", "10.0.0.10"};

template <class R>
std::vector<uint8_t> Bytes(const R& r) {
  const auto* p = reinterpret_cast<const uint8_t*>(&r);
  return {p, p + sizeof r};
}

inline NetEvent RecordFrom(const std::string& ip, std::vector<uint8_t> bytes) {
  NetEvent e;
  e.kind = NetEvent::Kind::Record;
  e.ip = ip;
  e.port = kPort;
  e.data = std::move(bytes);
  e.data.push_back(0);  // the transport's extra byte
  return e;
}

inline AnnounceRecord Announce(uint32_t id, const std::string& name, const std::string& ip,
                               const std::string& group) {
  auto r = MakeRecord<AnnounceRecord>(MSG_ANNOUNCE, id);
  r.user = MakeUserRecord(id, name, "02-00-00-00-00-02", ip);
  SetField(r.user.groupName, group);
  return r;
}

struct NoBubble : ChatBubble {
  void ShowLine(const std::string&) override {}
};

class CoreHarness {
 public:
  CoreHarness()
      : me(test::TestIdentity(10, "me", "10.0.0.10")),
        core(me, link, ui, ui, clock, [] { return true; }, &clock),
        canvas(host, core.drawingLink(), textBox, test::TestStamp),
        pictures(canvas, core.drawingLink(), core.pictureLink(), ui),
        chat(core.chatLink(), ui, bubble) {
    // Board-sync records reach the board sync, drawing records the canvas,
    // and a picture a fellow member sends automatically is decoded and
    // placed, so that picture moves (173) have something to move.
    core.AttachBoard(canvas, pictures);
    core.AttachChat(chat);
    canvas.OnSize(320, 240);
    core.Start();
    NetEvent pong;
    pong.kind = NetEvent::Kind::Pong;
    pong.ip = "10.0.0.10";
    pong.port = kPort;
    core.OnNetEvent(pong);
    for (test::SentRecord& s : link.Take()) core.OnNetEvent(RecordFrom("10.0.0.10", s.bytes));
    ui.dialogs.push_back({"G", 1});
    core.groups().Create();
    core.OnNetEvent(RecordFrom("10.0.0.20", Bytes(Announce(20, "bob", "10.0.0.20", "QUORL大厅"))));
    core.OnNetEvent(RecordFrom("10.0.0.30", Bytes(Announce(30, "carol", "10.0.0.30", "QUORL大厅"))));
    core.OnNetEvent(RecordFrom("10.0.0.40", Bytes(Announce(40, "dave", "10.0.0.40", "QUORL大厅"))));
    // Bob and carol become members the only way there is: the local leader
    // invites them and they accept.
    for (uint32_t id : {20u, 30u}) core.roster().ClickNode(core.roster().FindFriend(id)->item);
    core.groups().Invite();
    for (auto [id, ip] : {std::pair{20u, "10.0.0.20"}, {30u, "10.0.0.30"}}) {
      auto accept = MakeRecord<GroupRecord>(MSG_GROUP_INVITE_ACCEPT, id);
      SetField(accept.groupName, "G");
      core.OnNetEvent(RecordFrom(ip, Bytes(accept)));
    }
    link.Take();
    // From here on the copy checks identities as the program does: every
    // announcement the input brings waits for a proof (1103), which the
    // input can only forge.
    me.key = IdentityKey::FromSeed({1, 2, 3});
    me.checkPeers = true;
  }

  bool InGroup() { return core.drawingLink().SlotOf(20).has_value() && core.drawingLink().SlotOf(30).has_value(); }

  void FeedFrames(const uint8_t* data, std::size_t size) {
    std::size_t pos = 0;
    while (pos + 3 <= size) {
      const uint8_t sel = data[pos];
      std::size_t len = data[pos + 1] | (std::size_t(data[pos + 2]) << 8);
      pos += 3;
      len = std::min(len, size - pos);
      NetEvent e;
      e.ip = kSourceIps[sel & 3];
      e.port = kPort;
      e.fromCentral = (sel & 0x80) != 0;
      e.data.assign(data + pos, data + pos + len);
      pos += len;
      switch ((sel >> 2) & 7) {
        case 5: e.kind = NetEvent::Kind::FileChunk; break;
        case 6: e.kind = len % 2 ? NetEvent::Kind::Lost : NetEvent::Kind::Connected; break;
        case 7:
          clock.Advance(1000);
          core.files().Tick();
          core.session().Tick();
          continue;
        default: e.kind = NetEvent::Kind::Record; break;
      }
      core.OnNetEvent(e);
      link.sent.clear();  // what the copy answers is not looked at
    }
  }

  LocalIdentity me;
  test::FakeLink link;
  test::FakeUi ui;
  ManualClock clock;
  RunningCopy core;
  test::NullHost host;
  MemoryTextBox textBox;
  Whiteboard canvas;
  PictureSharing pictures;
  NoBubble bubble;
  ChatService chat;
};

}  // namespace quorlux::fuzz

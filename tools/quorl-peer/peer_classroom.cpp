/*
 * Connects the copy's classroom controls to the headless peer in both directions. The constructor
 * sets each control hook to emit a JSON event. Handle maps incoming command names onto the
 * matching ClassControls calls. A command the controls refuse becomes an error event rather than a
 * failure, so the command loop keeps running.
 */
#include "peer_classroom.h"

#include <chrono>

namespace quorlux::peer {

namespace {

// The `drawn` event's clock: CLOCK_MONOTONIC, shared by every copy of the
// machine whatever its network namespace.
int64_t MonotonicMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

PeerClassroom::PeerClassroom(RunningCopy& copy, PeerWhiteboard& board) : copy_(copy), board_(board) {
  ClassHooks& h = copy_.classControls().Hooks();
  h.lockedChanged = [](bool on) { Emit({{"event", "locked"}, {"on", on}}); };
  h.penChanged = [](uint32_t holder) { Emit({{"event", "pen"}, {"id", holder}}); };
  h.followingChanged = [](bool on) { Emit({{"event", "following"}, {"on", on}}); };
  // The leader's view moves this copy's canvas first, and only then does the event report the new
  // position.
  h.view = [this](int32_t x, int32_t y) {
    board_.canvas().ScrollViewTo({x, y});
    Emit({{"event", "view"}, {"x", x}, {"y", y}});
  };
  h.pointer = [](uint32_t leader, int32_t x, int32_t y, bool shown) {
    Emit({{"event", "pointer"}, {"id", leader}, {"x", x}, {"y", y}, {"shown", shown}, {"t_us", MonotonicMicros()}});
  };
  h.hand = [](uint32_t member, bool up) { Emit({{"event", "hand"}, {"id", member}, {"up", up}}); };
}

bool PeerClassroom::Handle(const std::string& name, const Json& cmd) {
  ClassControls& c = copy_.classControls();
  bool ok = true;
  if (name == "lock") {
    ok = c.SetLocked(cmd.value("on", true));
  } else if (name == "hand_pen") {
    ok = c.HandPen(cmd.at("id").get<uint32_t>());
  } else if (name == "follow") {
    ok = c.SetFollow(cmd.value("on", true));
  } else if (name == "scroll") {
    // The local user scrolls his view: a leader's followers go with him, a
    // member stops following.
    const int32_t x = cmd.at("x").get<int32_t>(), y = cmd.at("y").get<int32_t>();
    // Scrolling cannot be refused: ok stays true, so no error event follows.
    board_.canvas().ScrollViewTo({x, y});
    c.LocalViewMoved(x, y);
  } else if (name == "pointer") {
    // pointer always answers with pointer_sent, whose sent field carries the result. It returns
    // early so no error event follows a refusal.
    ok = c.Pointer(cmd.at("x").get<int32_t>(), cmd.at("y").get<int32_t>(), cmd.value("shown", true));
    Emit({{"event", "pointer_sent"}, {"sent", ok}});
    return true;
  } else if (name == "hand") {
    ok = c.RaiseHand(cmd.value("up", true));
  } else if (name == "back") {
    c.FollowAgain();
  } else {
    return false;
  }
  if (!ok) Emit({{"event", "error"}, {"text", name + ": not allowed now"}});
  return true;
}

}  // namespace quorlux::peer

/*
 * Runs the headless peer's JSON commands, one per input line, against the running copy, the
 * network and the scripted UI. HandleLine parses and guards a line, and Handle dispatches on the
 * "cmd" name. Names it does not know fall through the classroom, voice (when set) and whiteboard
 * handlers before being reported as unknown. Both return false only to stop the peer: on quit, or
 * when the update command starts the installer. Close sends the logout before the network stops.
 */
#include "commands.h"

#include "base/log_file.h"
#include "canvas/board_sync.h"
#include "update_command.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace quorlux::peer {

namespace {

// Reads two hex digits at a time and stops at the first pair sscanf cannot read; an odd last digit
// is ignored, so "0aff1" gives {0x0a, 0xff}.
std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    unsigned v = 0;
    if (std::sscanf(hex.c_str() + i, "%2x", &v) != 1) break;
    out.push_back(static_cast<uint8_t>(v));
  }
  return out;
}

void Error(const std::string& text) { Emit({{"event", "error"}, {"text", text}}); }

}  // namespace

bool Commands::HandleLine(const std::string& line) {
  if (line.empty()) return true;
  // Parsing without exceptions yields a discarded value for bad text, which the next line checks.
  Json cmd = Json::parse(line, nullptr, false);
  if (cmd.is_discarded() || !cmd.is_object() || !cmd.contains("cmd") || !cmd["cmd"].is_string()) {
    Error("malformed command");
    return true;
  }
  // Missing keys or wrong types throw from at() and get(); they become an error event and the peer
  // keeps running.
  try {
    return Handle(cmd);
  } catch (const Json::exception& e) {
    Error(std::string("bad command arguments: ") + e.what());
    return true;
  }
}

bool Commands::Handle(const Json& cmd) {
  const std::string name = cmd["cmd"];
  Roster& roster = copy_.roster();
  if (name == "quit") return false;
  if (name == "roster") {
    Emit(RosterJson());
  } else if (name == "refresh") {
    roster.RefreshUsers();
  } else if (name == "tick") {
    // ClickNode toggles the tick. With "on", the click happens only when the wanted state differs,
    // so on=true for a user already ticked does nothing.
    const FriendNode* f = roster.FindFriend(cmd.at("id").get<uint32_t>());
    // The comma expression emits the error and still returns true, so a bad argument never ends
    // the peer.
    if (!f) return Error("unknown user"), true;
    // "on": tick or untick outright instead of toggling.
    if (!cmd.contains("on") || cmd["on"].get<bool>() != roster.IsSelected(f->userId)) roster.ClickNode(f->item);
  } else if (name == "rename") {
    roster.RenameSelf(cmd.at("name").get<std::string>(), true);
  } else if (name == "answer") {
    int id = cmd.at("id").get<int>();
    auto popup = ui_.PopupFor(id);
    auto button = ParsePopupButton(cmd.value("button", ""));
    // A file offer's "同意" opens the save dialog: `path` answers it.
    ui_.ScriptSavePath(cmd.contains("path") ? std::optional(cmd["path"].get<std::string>()) : std::nullopt);
    if (!popup || !button || !copy_.popups().Answer(*popup, *button))
      Error("no such pop-up or button");
  } else if (name == "create_group") {
    ui_.ScriptGroupDialog({cmd.at("name").get<std::string>(), cmd.value("kind", 1)});
    copy_.groups().Create();
  } else if (name == "dissolve") {
    copy_.groups().Dissolve();
  } else if (name == "invite") {
    copy_.groups().Invite();
  } else if (name == "join") {
    TreeItem node = roster.Tree().FindTop(cmd.at("group").get<std::string>());
    // kNoItem means no top-level node has that text.
    if (node == kNoItem) return Error("unknown group"), true;
    roster.Tree().Select(node);
    copy_.groups().AskToJoin(node);
  } else if (name == "kick") {
    const FriendNode* f = roster.FindFriend(cmd.at("id").get<uint32_t>());
    if (!f) return Error("unknown user"), true;
    roster.Tree().Select(f->item);
    copy_.groups().Kick(f->item);
  } else if (name == "forget_pin") {
    // "忘记此用户的密钥": the next key this id proves is pinned afresh.
    const uint32_t id = cmd.at("id").get<uint32_t>();
    // found tells whether there was a pin to forget.
    Emit({{"event", "pin_forgotten"}, {"id", id}, {"found", copy_.session().ForgetPin(id)}});
  } else if (name == "pins") {
    Json pins = Json::array();
    for (const FriendNode& f : roster.Store())
      if (copy_.session().Pins().Find(f.userId)) pins.push_back(f.userId);
    Emit({{"event", "pins"}, {"count", copy_.session().Pins().Size()}, {"listed", pins}});
  } else if (name == "leave") {
    copy_.groups().Leave();
  } else if (name == "advance") {
    if (!manual_) return Error("the clock is not manual (QUORLUX_MANUAL_CLOCK=1)"), true;
    // Second by second, so that file-transfer ticks see each step.
    for (int64_t left = cmd.at("ms").get<int64_t>(); left > 0; left -= 1000) {
      // With ms = 2500 the clock advances 1000, 1000, then 500, and pop-ups and transfers tick
      // after each step; zero or negative ms does nothing.
      manual_->Advance(std::min<int64_t>(left, 1000));
      copy_.popups().Tick();
      copy_.files().Tick();
    }
  } else if (name == "send_file") {
    ui_.ScriptOpenFile(cmd.contains("path") ? std::optional(cmd["path"].get<std::string>()) : std::nullopt);
    copy_.files().OfferFile();
  } else if (name == "transfer_button") {
    copy_.files().PressButton(cmd.at("id").get<int>());
  } else if (name == "transfer_close") {
    if (cmd.value("all", false)) {
      std::vector<int> ids;
      // The ids are gathered first, so CloseWindow never runs while Dialogs() is being walked.
      for (const TransferDialog& d : copy_.files().Dialogs()) ids.push_back(d.id);
      for (int id : ids) copy_.files().CloseWindow(id);
    } else {
      copy_.files().CloseWindow(cmd.at("id").get<int>());
    }
  } else if (name == "send_picture") {
    // Testing aid: an automatic transfer of `path` to user `to` alone,
    // without placing it on this board (open_picture shares with the group).
    const FriendNode* f = roster.FindFriend(cmd.at("to").get<uint32_t>());
    if (!f) return Error("unknown user"), true;
    // Nothing is offered when PreparePicture fails; picture and display default to 1.
    if (copy_.files().PreparePicture(cmd.at("path").get<std::string>()))
      copy_.files().OfferPicture(f->ip, f->port, cmd.value("picture", 1), cmd.value("display", 1));
  } else if (name == "update_check") {
    // The installer started: the peer closes as the program would.
    if (RunUpdateCommand(cmd, ui_)) return false;
  } else if (name == "stats") {
    Emit(StatsJson());
  } else if (name == "send_raw") {
    // Testing aid: arbitrary bytes as one record to a connected peer or to all.
    std::vector<uint8_t> bytes = FromHex(cmd.at("hex").get<std::string>());
    // The same record is sent count times, once by default.
    int count = cmd.value("count", 1);
    bool all = cmd.value("all", false);
    std::string ip = cmd.value("ip", "");
    for (int i = 0; i < count; ++i) network_.SendRecord(bytes, ip, kPeerPort, all);
  } else if (name == "send_datagram") {
    // Testing aid: one raw UDP datagram to the peer port of `ip`.
    network_.SendDatagram(cmd.at("ip").get<std::string>(), cmd.value("port", int{kPeerPort}),
                          FromHex(cmd.at("hex").get<std::string>()));
  } else if (classroom_.Handle(name, cmd)) {
  } else if (voice_ && voice_->Handle(name, cmd)) {
  } else if (!board_.Handle(name, cmd)) {
    // Each handler returns whether it claimed the name; the empty bodies stop the chain at the
    // first one that does.
    Error("unknown command: " + name);
  }
  return true;
}

void Commands::PumpNetwork() {
  // Events are taken from the network in one batch and handed to the copy in order.
  for (const NetEvent& e : network_.TakeEvents()) copy_.OnNetEvent(e);
}

void Commands::FlushRoster() {
  // Emits only when the UI reports a roster change since it was last asked.
  if (ui_.TakeRosterDirty()) Emit(RosterJson());
}

Json Commands::RosterJson() const {
  const Roster& roster = copy_.roster();
  Json users = Json::array();
  for (const FriendNode& f : roster.Store())
    users.push_back({{"id", f.userId}, {"name", f.name}, {"ip", f.ip}, {"group", f.group}, {"established", f.established},
                     {"verified", f.verified}});
  Json selection = Json::array();
  for (const FriendNode& f : roster.Selection()) selection.push_back(f.userId);
  Json groups = Json::array();
  // Group names are the texts of the tree's top-level items.
  for (TreeItem t : roster.Tree().Tops()) groups.push_back(roster.Tree().Get(t)->text);
  const LocalIdentity& me = copy_.me();
  const Groups& g = copy_.groups();
  // role and kind are sent as their integer enum values.
  return {{"event", "roster"},
          {"users", users},
          {"selection", selection},
          {"groups", groups},
          {"me",
           {{"id", me.userId},
            {"name", me.displayName},
            {"group", roster.LocalGroup()},
            {"role", static_cast<int>(g.role())},
            {"kind", static_cast<int>(g.kind())},
            {"leader", g.leaderId()}}}};
}

Json Commands::StatsJson() const {
  NetworkStats s = network_.Stats();
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  // CPU time is user plus system time: utime of 1 s 500000 µs and stime of 0 s 250000 µs give 1000
  // + 750 = 1750 ms.
  double cpuMs = (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000.0 +
                 (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1000.0;
  Json out = {{"event", "stats"},       {"net_wakeups", s.wakeups}, {"app_wakeups", wakeups_},
          {"records_in", s.recordsIn}, {"records_out", s.recordsOut},
          {"datagrams_dropped", s.datagramsDropped}, {"cpu_ms", cpuMs},
          {"pongs_ignored", s.pongsIgnored}, {"auth_failed", s.authFailed}, {"pings_unanswered", s.pingsUnanswered},
          {"verify_pings", s.verifyPings}, {"connections_refused", s.connectionsRefused},
          {"connections_dropped", s.connectionsDropped}, {"connections", s.established},
          {"net_failures", s.failures},
          {"net_last_failure", s.lastFailure},
          {"files_via_group", s.filesViaGroup}, {"group_fallbacks", s.groupFallbacks},
          {"ignored_records", copy_.session().Records().Ignored()},
          {"refused_records", copy_.session().Senders().Refused()},
          {"identity_refused", copy_.session().IdentityRefusals()},
          {"class_records_refused", copy_.classControls().refused()}};
  // Board sync: streams not sent (over a bound) and 190-192 that broke a rule.
  if (const BoardSync* board = copy_.boardSync()) {
    // Board figures appear only when a board sync exists; otherwise the keys are absent.
    out["board_streams_refused"] = board->stats().streamsRefused;
    out["board_records_refused"] = board->stats().recordsRefused;
  }
  return out;
}

void Commands::Close() {
  // The logout goes out first, while connections are still up. Voice stops before the network
  // does, and bye is the last event.
  copy_.BroadcastLogout();
  network_.CloseCentral();
  if (voice_) voice_->Stop();
  network_.Stop();
  AppLog().Write(kAppEndedLog, 4);
  Emit({{"event", "bye"}});
}

}  // namespace quorlux::peer

/*
 * Stands in for the peer's desktop dialogs by emitting JSON events and taking answers from
 * scripted values or input lines. Message boxes and pop-ups draw their ids from one counter,
 * nextEventId_. Pop-ups keep a map from that event id to the copy's pop-up id, so an "answer"
 * command and HidePopup can find them. The file and group dialogs return an answer scripted
 * earlier and clear it, so each scripted answer serves one dialog. Only MessageBox blocks, reading
 * lines until its own answer arrives.
 */
#include "headless_ui.h"

namespace quorlux::peer {

namespace {

Json ButtonList(Buttons b) {
  switch (b) {
    case Buttons::Ok: return {"ok"};
    case Buttons::OkCancel: return {"ok", "cancel"};
    case Buttons::YesNo: return {"yes", "no"};
    case Buttons::YesNoCancel: return {"yes", "no", "cancel"};
  }
  // Reached only for a value outside the four cases, and gives an empty button list.
  return Json::array();
}

Json PopupButtons(PopupKind kind) {
  Json out = Json::array();
  // TimedOut is never listed, and ParsePopupButton below never yields it, so "timeout" is refused
  // as an answer name.
  for (PopupButton b : {PopupButton::Agree, PopupButton::Disagree, PopupButton::Ok, PopupButton::View})
    if (PopupHasButton(kind, b)) out.push_back(PopupButtonName(b));
  return out;
}

}  // namespace

const char* PopupButtonName(PopupButton b) {
  switch (b) {
    case PopupButton::Agree: return "agree";
    case PopupButton::Disagree: return "disagree";
    case PopupButton::Ok: return "ok";
    case PopupButton::View: return "view";
    case PopupButton::TimedOut: return "timeout";
  }
  return "";
}

std::optional<PopupButton> ParsePopupButton(const std::string& name) {
  for (PopupButton b : {PopupButton::Agree, PopupButton::Disagree, PopupButton::Ok, PopupButton::View})
    if (name == PopupButtonName(b)) return b;
  return std::nullopt;
}

Answer HeadlessUi::MessageBox(std::string_view text, Buttons buttons) {
  int id = nextEventId_++;
  Emit({{"event", "msgbox"}, {"id", id}, {"text", std::string(text)}, {"buttons", ButtonList(buttons)}});
  // An Ok-only box returns at once, without waiting for an answer.
  if (buttons == Buttons::Ok) return Answer::Ok;
  // If input ends first, YesNo falls back to No and the others fall back to Cancel.
  Answer fallback = buttons == Buttons::YesNo ? Answer::No : Answer::Cancel;
  while (input_.WaitLine()) {
    std::string line = input_.PopLine();
    Json cmd = Json::parse(line, nullptr, false);
    if (cmd.is_object() && cmd.value("cmd", "") == "answer" && cmd.value("id", -1) == id) {
      std::string b = cmd.value("button", "");
      if (b == "yes") return Answer::Yes;
      if (b == "no") return Answer::No;
      if (b == "ok") return Answer::Ok;
      if (b == "cancel") return Answer::Cancel;
      // An unknown button name keeps the box open and the wait going.
      Emit({{"event", "error"}, {"text", "unknown button: " + b}});
      continue;
    }
    // Lines meant for anything else are kept in order in deferred_ rather than dropped.
    deferred_.push_back(std::move(line));
  }
  return fallback;  // input ended: the box is closed
}

void HeadlessUi::NoticesChanged(const std::vector<std::string>& newestFirst) {
  // text is the newest notice, or empty when there is none.
  Emit({{"event", "notice"},
        {"text", newestFirst.empty() ? std::string() : newestFirst.front()},
        {"notices", newestFirst}});
}

void HeadlessUi::NoticeTextChanged(std::string_view text) {
  Emit({{"event", "notice_text"}, {"text", std::string(text)}});
}

void HeadlessUi::IdentityRefused(uint32_t userId, std::string_view ip, std::string_view reason) {
  Emit({{"event", "identity_refused"}, {"id", userId}, {"ip", std::string(ip)}, {"reason", std::string(reason)}});
}

void HeadlessUi::ShowPopup(int id, const PopupRequest& r) {
  int eventId = nextEventId_++;
  popupByEvent_[eventId] = id;
  Emit({{"event", "popup"},
        {"id", eventId},
        {"kind", static_cast<int>(r.kind)},
        {"text", r.text},
        {"arg", r.argText},
        {"seconds", r.seconds},
        {"param", r.param},
        {"buttons", PopupButtons(r.kind)}});
}

void HeadlessUi::HidePopup(int id) {
  // A linear search by the copy's pop-up id. Only the first match is closed, and nothing is
  // emitted for an id that was never shown.
  for (auto it = popupByEvent_.begin(); it != popupByEvent_.end(); ++it) {
    if (it->second == id) {
      Emit({{"event", "popup_closed"}, {"id", it->first}});
      popupByEvent_.erase(it);
      return;
    }
  }
}

void HeadlessUi::FlashCaption() { Emit({{"event", "flash"}}); }

void HeadlessUi::OpenLink(std::string_view link) {
  Emit({{"event", "open_link"}, {"link", std::string(link)}});
}

std::optional<GroupDialogResult> HeadlessUi::GroupDialog(std::string_view presetName) {
  Emit({{"event", "dialog"}, {"title", "新建组"}, {"preset", std::string(presetName)}});
  // A moved-from optional still holds a value, so the reset is what makes the next dialog without
  // a fresh script get nullopt.
  std::optional<GroupDialogResult> r = std::move(dialogAnswer_);
  dialogAnswer_.reset();
  return r;
}

std::optional<std::string> HeadlessUi::ChooseFileToSend() {
  Emit({{"event", "dialog"}, {"title", "open"}, {"preset", ""}});
  std::optional<std::string> r = std::move(openAnswer_);
  openAnswer_.reset();
  return r;
}

std::optional<std::string> HeadlessUi::ChooseSavePath(std::string_view defaultName) {
  Emit({{"event", "dialog"}, {"title", "save"}, {"preset", std::string(defaultName)}});
  std::optional<std::string> r = std::move(saveAnswer_);
  saveAnswer_.reset();
  return r;
}

void HeadlessUi::TransferChanged(const TransferDialog& d) {
  Emit({{"event", "transfer"},
        {"id", d.id},
        {"peer", d.peerId},
        {"direction", d.direction == TransferDirection::Sending ? "send" : "receive"},
        {"file", d.fileName},
        {"size", d.size},
        {"started", d.started},
        {"running", d.running},
        {"percent", d.percent},
        {"elapsed", d.elapsed},
        {"caption", d.caption},
        {"size_text", d.sizeText},
        {"time_text", d.timeText},
        {"speed_text", d.speedText},
        {"button", d.buttonText}});
}

void HeadlessUi::TransferGone(int id) { Emit({{"event", "transfer_gone"}, {"id", id}}); }

std::optional<int> HeadlessUi::PopupFor(int eventId) const {
  auto it = popupByEvent_.find(eventId);
  // Unknown or already-closed event ids give nullopt.
  if (it == popupByEvent_.end()) return std::nullopt;
  return it->second;
}

}  // namespace quorlux::peer

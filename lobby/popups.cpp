/*
 * Keeps the open pop-ups in a map keyed by increasing ids, each with its answer callback and an
 * absolute deadline taken from the clock. Answer, Withdraw and Tick remove an entry from the map
 * before telling the user interface or running the callback.
 */
#include "lobby/popups.h"

#include <utility>
#include <vector>

namespace quorlux {

int Popups::Show(PopupRequest request, OnAnswer onAnswer) {
  int id = nextId_++;
  // The deadline counts the slide-up too: showing for 5 seconds at 10000 ms gives 10000 + 1000 +
  // 5000 = 16000.
  int64_t deadline = clock_.NowMs() + kPopupSlideMs + int64_t{request.seconds} * 1000;
  auto [it, _] = open_.emplace(id, Open{std::move(request), std::move(onAnswer), deadline, std::nullopt});
  ui_.ShowPopup(id, it->second.request);
  return id;
}

int Popups::ShowFrom(uint32_t sender, PopupRequest request, OnAnswer onAnswer) {
  // Ids start at 1, so the 0 returned here never names a real pop-up.
  if (OpenFrom(sender, request.kind)) return 0;
  int id = Show(std::move(request), std::move(onAnswer));
  if (auto it = open_.find(id); it != open_.end()) it->second.sender = sender;
  return id;
}

bool Popups::OpenFrom(uint32_t sender, PopupKind kind) const {
  for (const auto& [id, o] : open_)
    if (o.sender == sender && o.request.kind == kind) return true;
  return false;
}

bool Popups::Answer(int id, PopupButton button) {
  auto it = open_.find(id);
  if (it == open_.end() || !PopupHasButton(it->second.request.kind, button)) return false;
  // The entry is moved out and erased first, so a callback that shows or answers pop-ups finds the
  // map already settled.
  Open o = std::move(it->second);
  open_.erase(it);
  if (button == PopupButton::View) ui_.OpenLink(o.request.argText);
  ui_.HidePopup(id);
  if (o.onAnswer) o.onAnswer(button);
  return true;
}

void Popups::Withdraw(int id) {
  if (open_.erase(id)) ui_.HidePopup(id);
}

void Popups::Tick() {
  int64_t now = clock_.NowMs();
  std::vector<std::pair<int, Open>> due;
  for (auto it = open_.begin(); it != open_.end();) {
    if (it->second.deadlineMs <= now) {
      due.emplace_back(it->first, std::move(it->second));
      it = open_.erase(it);
    } else {
      ++it;
    }
  }
  // Answers run after the map is settled: they may show new pop-ups.
  for (auto& [id, o] : due) {
    ui_.HidePopup(id);
    if (o.onAnswer)
      o.onAnswer(o.request.kind == PopupKind::Invitation ? PopupButton::Disagree
                                                         : PopupButton::TimedOut);
  }
}

std::optional<int64_t> Popups::MsUntilNextDeadline() const {
  std::optional<int64_t> best;
  int64_t now = clock_.NowMs();
  for (const auto& [id, o] : open_) {
    // Overdue deadlines count as 0, telling the caller to tick at once.
    int64_t left = o.deadlineMs > now ? o.deadlineMs - now : 0;
    if (!best || left < *best) best = left;
  }
  return best;
}

const PopupRequest* Popups::Find(int id) const {
  auto it = open_.find(id);
  return it == open_.end() ? nullptr : &it->second.request;
}

}  // namespace quorlux

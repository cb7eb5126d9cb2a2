#pragma once
// The pop-ups currently shown and what their answers do. App thread only.
// A pop-up's display time runs on the injected Clock from the end of its
// slide-up; when it runs out an invitation (kind 1) is answered "不同意" and
// every other kind simply goes away.

#include "base/clock.h"
#include "lobby/popup_request.h"
#include "lobby/lobby_ui.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace quorlux {

class Popups {
 public:
  using OnAnswer = std::function<void(PopupButton)>;

  Popups(LobbyUi& ui, const Clock& clock) : ui_(ui), clock_(clock) {}

  // Shows the request and returns its id. `onAnswer` runs once: with the
  // button pressed, with Disagree when an invitation times out, with
  // TimedOut when another kind times out.
  int Show(PopupRequest request, OnAnswer onAnswer = {});

  // The same for a request a peer caused: while a pop-up of the same kind
  // from `sender` is open, the newer one is dropped (0 is returned and
  // `onAnswer` never runs), so that no peer can bury the user in pop-ups.
  int ShowFrom(uint32_t sender, PopupRequest request, OnAnswer onAnswer = {});
  bool OpenFrom(uint32_t sender, PopupKind kind) const;

  // The user pressed `button` on pop-up `id`. False (nothing happens) when
  // the pop-up is gone or does not show that button.
  bool Answer(int id, PopupButton button);

  // Takes pop-up `id` away without an answer (what it asked about is gone).
  void Withdraw(int id);
  // Fires every display time that has run out.
  void Tick();

  // Milliseconds until the next display time runs out; none when none runs.
  std::optional<int64_t> MsUntilNextDeadline() const;

  std::size_t Count() const { return open_.size(); }
  const PopupRequest* Find(int id) const;

 private:
  struct Open {
    PopupRequest request;
    OnAnswer onAnswer;
    int64_t deadlineMs;
    std::optional<uint32_t> sender;  // the peer who caused it
  };
  LobbyUi& ui_;
  const Clock& clock_;
  std::map<int, Open> open_;
  int nextId_ = 1;
};

}  // namespace quorlux

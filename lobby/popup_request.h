#pragma once
// A pop-up request: the small window that slides up at the lower right of
// the screen for invitations, join requests, file offers, voice notices and
// central notices. The core decides what it says and what its answer does;
// the user interface only shows it.

#include <cstdint>
#include <string>

namespace quorlux {

enum class PopupKind : int {
  Info = 0,         // "确定"
  Invitation = 1,   // "同意", "不同意"; time-out counts as "不同意"
  Reserved = 2,     // "确定", "不同意"
  FileOffer = 3,    // "同意", "不同意"
  JoinRequest = 4,  // "同意", "不同意"
  Web = 5,          // the text is an address shown in a web view; no buttons
  Link = 6,         // "查看" opens the argument text
};

enum class PopupButton { Agree, Disagree, Ok, View, TimedOut };

struct PopupRequest {
  std::string text;     // UTF-8; lines broken only at "\n"
  std::string argText;  // group name of an invitation, link of a notice (at most 55 GBK bytes)
  PopupKind kind = PopupKind::Info;
  int seconds = 0;      // display time once the window has slid up
  int64_t param = 0;    // requester's user id for join requests
};

// The slide-up takes ten 100 ms steps before the display time starts.
inline constexpr int kPopupSlideMs = 1000;
inline constexpr std::size_t kPopupTextBytes = 199;
inline constexpr std::size_t kPopupArgBytes = 55;

// Whether `button` is one the pop-up of `kind` shows.
bool PopupHasButton(PopupKind kind, PopupButton button);

}  // namespace quorlux

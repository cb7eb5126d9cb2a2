#pragma once
// Notices 141-143 from the central endpoint, read into pop-up requests.
//   141: text at offset 32 (NUL-terminated)         -> kind 0
//   142: n in the sender-id field; n-1 bytes of text at 32, a NUL-terminated
//        link at 32+n                                -> kind 6 with the link
//   143: text at offset 32                           -> kind 6, no link
// Texts are cut to 199 GBK bytes. A link longer than 55 bytes is not cut
// (a cut link opens something else): the notice is shown without it.
// Each is shown for 30 s.

#include "lobby/popup_request.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quorlux {

inline constexpr int kCentralNoticeSeconds = 30;

// None when the record is malformed (142 with n out of range).
std::optional<PopupRequest> ParseCentralNotice(const uint8_t* data, std::size_t len);

}  // namespace quorlux

// File offers (170), replies (201), break-offs (172) and chunks on the file
// channel. The first byte of each frame picks the source and the kind as in
// the receive target; records get the type code the frame's second payload
// byte selects, so that most inputs reach the transfer code.

#include "fuzz/core_harness.h"

#include <cstdlib>

namespace {
constexpr uint16_t kCodes[4] = {quorlux::MSG_FILE_OFFER, quorlux::MSG_FILE_REPLY, quorlux::MSG_FILE_CANCEL,
                                quorlux::MSG_FILE_OFFER};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quorlux::fuzz::CoreHarness copy;
  // The local user accepts whatever is offered, saving under RecvFile/.
  copy.ui.savePath = "RecvFile/saved.bin";
  std::vector<uint8_t> in(data, data + size);
  std::size_t pos = 0;
  while (pos + 3 <= in.size()) {
    const uint8_t sel = in[pos];
    std::size_t len = in[pos + 1] | (std::size_t(in[pos + 2]) << 8);
    len = std::min(len, in.size() - pos - 3);
    const bool record = ((sel >> 2) & 7) < 5;
    if (record && len >= 2) {
      const uint16_t code = kCodes[in[pos + 3] & 3];
      in[pos + 3] = static_cast<uint8_t>(code & 0xFF);
      in[pos + 4] = static_cast<uint8_t>(code >> 8);
    }
    pos += 3 + len;
  }
  copy.FeedFrames(in.data(), in.size());
  // Answer every pop-up still open (accepting), as a user would.
  while (!copy.ui.popups.empty()) {
    const int id = copy.ui.popups.begin()->first;
    copy.core.popups().Answer(id, quorlux::PopupButton::Agree);
    copy.ui.popups.erase(id);
  }
  return 0;
}

/*
 * Turns a central notice record into a pop-up request shown for kCentralNoticeSeconds. The header
 * type picks the pop-up kind. Each text is read from offset 32 up to a NUL, cut to kPopupTextBytes
 * of GBK and converted to UTF-8. A record shorter than a header, an unknown type or a link notice
 * with a bad length gives no request.
 */
#include "lobby/central_notice.h"

#include "base/text_codec.h"
#include "wire/msg_codes.h"
#include "wire/record.h"

#include <string_view>

namespace quorlux {

namespace {

// Bytes from `from` up to the first NUL or the end of the record.
std::string_view TextAt(const uint8_t* data, std::size_t len, std::size_t from) {
  // An offset at or past the end gives an empty text rather than reading outside the record.
  if (from >= len) return {};
  return FieldText(reinterpret_cast<const char*>(data + from), len - from);
}

std::string PopupText(std::string_view gbk) { return GbkToUtf8(CutGbk(gbk, kPopupTextBytes)); }

}  // namespace

std::optional<PopupRequest> ParseCentralNotice(const uint8_t* data, std::size_t len) {
  if (len < sizeof(MsgHeader)) return std::nullopt;
  MsgHeader h = ReadHeader(data);
  PopupRequest p;
  p.seconds = kCentralNoticeSeconds;
  switch (h.type) {
    case MSG_NOTICE_TEXT:
      p.kind = PopupKind::Info;
      p.text = PopupText(TextAt(data, len, 32));
      return p;
    case MSG_NOTICE_VIEW:
      p.kind = PopupKind::Link;
      p.text = PopupText(TextAt(data, len, 32));
      return p;
    case MSG_NOTICE_LINK: {
      uint32_t n = HeaderSender(h);
      // n counts the text and its NUL. For example, n = 6 takes five text bytes at 32 to 36 and
      // reads the link from 38. An n of 0, or one larger than the bytes after offset 32, gives no
      // request.
      if (n < 1 || n > len - 32) return std::nullopt;
      std::string_view text(reinterpret_cast<const char*>(data + 32), n - 1);
      text = FieldText(text.data(), text.size());
      std::string_view link = TextAt(data, len, 32 + n);
      p.kind = PopupKind::Link;
      p.text = PopupText(text);
      // A link longer than kPopupArgBytes is dropped rather than cut; the notice still shows its
      // text.
      if (link.size() <= kPopupArgBytes) p.argText = GbkToUtf8(link);
      return p;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace quorlux

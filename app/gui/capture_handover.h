#pragma once
// The contract between the program and its screen-capture helper
// (tools/quorl-capture). The program listens on a local socket and starts
// the helper with `--reply <socket name>`. When the user has picked a part
// of the screen, the helper puts it on the clipboard, connects and sends
//
//   "DATA READY\n", the PNG's length (u32, little-endian), the PNG
//
// and waits for "OK\n" before it exits: an X11 clipboard empties when its
// owner exits, so the picture also travels over the socket and the program
// owns its own copy. Helper exit codes: 0 delivered, 1 the user cancelled,
// anything else a failure.

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <optional>

namespace quorlux {

inline constexpr char kCaptureReady[] = "DATA READY\n";
inline constexpr char kCaptureAck[] = "OK\n";
inline constexpr int kCaptureCancelled = 1;
// A picture larger than this is refused (the PNG of a 16384 x 16384 screen
// stays far below it).
inline constexpr uint32_t kCaptureMaxBytes = 256u << 20;

// The message the helper sends for `image`.
inline QByteArray CaptureMessage(const QByteArray& png) {
  QByteArray out(kCaptureReady);
  const uint32_t n = static_cast<uint32_t>(png.size());
  for (int i = 0; i < 4; ++i) out.append(static_cast<char>((n >> (8 * i)) & 0xFF));
  out.append(png);
  return out;
}

// Reads a whole message from the bytes received so far: the picture's PNG,
// an empty array while more bytes are needed, none when the bytes are not
// such a message.
inline std::optional<QByteArray> ParseCaptureMessage(const QByteArray& in) {
  const qsizetype head = qsizetype(sizeof kCaptureReady - 1);
  if (!QByteArray(kCaptureReady).startsWith(in.left(head))) return std::nullopt;
  if (in.size() < head + 4) return QByteArray();
  uint32_t n = 0;
  for (int i = 0; i < 4; ++i) n |= uint32_t(uint8_t(in[head + i])) << (8 * i);
  if (n == 0 || n > kCaptureMaxBytes) return std::nullopt;
  if (in.size() < head + 4 + qsizetype(n)) return QByteArray();
  return in.mid(head + 4, n);
}

}  // namespace quorlux

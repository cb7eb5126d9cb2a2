#pragma once
// One file transfer's progress dialog as the core keeps it: who the peer
// is, how far the transfer has got, and the texts the window shows. The
// window (or the headless peer) only displays a TransferDialog and reports
// its button and close box back. App thread only.

#include <cstdint>
#include <string>

namespace quorlux {

enum class TransferDirection { Sending, Receiving };

// Ticks without progress after which a running transfer is broken off.
inline constexpr int kTransferStallTicks = 60;
inline constexpr int kTransferTickMs = 1000;

inline constexpr const char* kAbortButtonText = "中止";
inline constexpr const char* kDoneButtonText = "完成";

struct TransferDialog {
  int id = 0;                     // stable for the dialog's life; the UI's key
  int64_t peerId = -1;            // -1 while free
  std::string fileLabel;          // "文件名：" + name
  std::string fileName;
  uint32_t size = 0;              // bytes
  std::string peerIp;
  int peerPort = 0;
  TransferDirection direction = TransferDirection::Sending;
  bool started = false;           // shown and ticking (until completion)
  bool running = false;           // the timer runs
  bool closed = false;
  int elapsed = 0;                // seconds since start
  int percent = 0;
  int lastPercent = 0;
  int stall = 0;
  uint64_t done = 0;              // bytes, as the last tick computed

  std::string caption;
  std::string sizeText;           // label 1255
  std::string timeText;           // label 1256
  std::string speedText;          // label 1257
  std::string buttonText = kAbortButtonText;
};

}  // namespace quorlux

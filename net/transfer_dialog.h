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

// The texts of the labels for `size` bytes of which `done` are through
// after `elapsed` seconds at `percent`.
std::string TransferSizeText(uint32_t size, uint64_t done, int percent);
std::string TransferSpeedText(float bytesPerSecond);
std::string TransferTimeText(int elapsed, uint32_t size, uint64_t done, float bytesPerSecond);

inline constexpr const char* kOfferQuestionK = "%s\n给您发送文件\n%s \n文件大小: %dK,\n是否接收该文件?";
inline constexpr const char* kOfferQuestionM = "%s\n给您发送文件\n%s \n文件大小: %dM,\n是否接收该文件?";

// The offer question shown to a receiver: sizes up to 1 MiB in K, above in M.
std::string FileOfferQuestion(const std::string& senderName, const std::string& fileName, uint32_t size);

// The name part of a file name that came from a peer: everything after the
// last '/' or '\'. Empty (refused) when nothing usable remains, so that an
// offer can never name a path outside the folder it is saved in.
std::string SafeFileName(const std::string& offered);

}  // namespace quorlux

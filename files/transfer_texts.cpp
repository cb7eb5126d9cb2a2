/*
 * Turns a transfer's byte counts and speed into the progress dialog's label texts and the
 * receiver's offer question, and reduces a peer's offered file name to a bare name. Sizes switch
 * from K to M at 1 MiB.
 */
#include "files/transfer_texts.h"

#include "lobby/roster.h"

#include <cstdio>
#include <string>

namespace quorlux {

namespace {

constexpr uint32_t kMiB = 1048576;

template <class... A>
std::string Format(const char* fmt, A... args) {
  char buf[256];
  // snprintf cuts anything past 255 bytes, so each returned text is at most that long.
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

}  // namespace

std::string TransferSizeText(uint32_t size, uint64_t done, int percent) {
  if (size < kMiB)
    return Format("文件大小：%dK,已完成：%dK (%d %%)", static_cast<int>(size / 1024), static_cast<int>(done / 1024),
                  percent);
  return Format("文件大小：%dM,已完成：%dM(%d %%)", static_cast<int>(size / kMiB), static_cast<int>(done / kMiB),
                percent);
}

std::string TransferSpeedText(float bytesPerSecond) {
  if (bytesPerSecond >= static_cast<float>(kMiB))
    return Format("传输速度：%.1fM/秒", static_cast<double>(bytesPerSecond / static_cast<float>(kMiB)));
  return Format("传输速度：%.1fK/秒", static_cast<double>(bytesPerSecond / 1024.0f));
}

std::string TransferTimeText(int elapsed, uint32_t size, uint64_t done, float bytesPerSecond) {
  if (bytesPerSecond > 0.0f) {
    // Checking done >= size first keeps size - done from wrapping; for example, 2 MiB left at
    // 512K/s gives 4 seconds.
    double left = done >= size ? 0.0 : static_cast<double>(size - done) / bytesPerSecond;
    return Format("已用时间：%d秒，估计剩余时间：%d秒", elapsed, static_cast<int>(left));
  }
  return Format("已用时间：%d秒，估计剩余时间：未知", elapsed);
}

std::string FileOfferQuestion(const std::string& senderName, const std::string& fileName, uint32_t size) {
  // Exactly 1 MiB is asked here in K (1024K), while the progress text shows the same size as 1M.
  if (size <= kMiB) return Fill(kOfferQuestionK, {senderName, fileName, std::to_string(size / 1024)});
  return Fill(kOfferQuestionM, {senderName, fileName, std::to_string(size / kMiB)});
}

std::string SafeFileName(const std::string& offered) {
  std::size_t cut = offered.find_last_of("/\\");
  std::string name = cut == std::string::npos ? offered : offered.substr(cut + 1);
  // A name that is only "." or "..", or that holds a control byte, is refused as a whole rather
  // than cleaned.
  if (name == "." || name == "..") return {};
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f) return {};
  return name;
}

}  // namespace quorlux

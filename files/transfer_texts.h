#pragma once
// The texts of a transfer's progress dialog and of a file offer, and the
// rule that turns an offered file name into a safe one.

#include "files/transfer_dialog.h"

#include <cstdint>
#include <string>

namespace quorlux {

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

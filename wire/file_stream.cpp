/*
 * Validates the fixed-size messages of the multicast file stream: receiver reports against the
 * file size, the sender's multicast start, and the info attached to a NORM object.
 */
#include "wire/file_stream.h"

#include <cstring>

namespace quorlux {

std::optional<StreamReport> ParseStreamReport(const FileStreamReport& r, uint32_t fileSize) {
  // A magic's index in kStreamReportMagic is its StreamReport value, so the table order must match
  // the enum.
  for (int k = 0; k < 4; ++k) {
    if (std::memcmp(r.magic, kStreamReportMagic[k], 4) != 0) continue;
    auto kind = static_cast<StreamReport>(k);
    switch (kind) {
      case StreamReport::Joined:
      case StreamReport::Unicast:
        if (r.value != 0) return std::nullopt;
        break;
      case StreamReport::Progress:
        // Progress must be a nonzero whole number of chunks short of the file: a 5 MiB file
        // accepts only 2 MiB and 4 MiB.
        if (r.value == 0 || r.value % kFileChunkBytes != 0 || r.value >= fileSize) return std::nullopt;
        break;
      case StreamReport::Done:
        if (r.value != fileSize) return std::nullopt;
        break;
    }
    return kind;
  }
  return std::nullopt;
}

bool ValidMulticastStart(const FileStreamMulticast& start) {
  return std::memcmp(start.magic, kFileStreamMulticastMagic, 4) == 0 && start.offset == 0 && start.transferId != 0 &&
         start.port != 0 && start.group[0] >= 224 && start.group[0] <= 239;
}

std::optional<MulticastObjectInfo> ParseMulticastObjectInfo(const uint8_t* data, std::size_t len) {
  MulticastObjectInfo info{};
  // Only an object info of exactly the struct's size is copied and checked.
  if (len != sizeof info) return std::nullopt;
  std::memcpy(&info, data, sizeof info);
  if (std::memcmp(info.magic, kMulticastObjectMagic, 4) != 0 || info.transferId == 0) return std::nullopt;
  return info;
}

}  // namespace quorlux

// What a copy reads of multicast control data from others: the sender's
// multicast start on a file stream, a NORM object's info, and the reports a
// receiver sends back while the data comes by multicast. Input: a file size
// (4 bytes), a start (24), an object info (16), then reports of 8 bytes.
// Whatever is accepted must keep the promises the streams rely on.

#include "wire/file_stream.h"

#include <cstdlib>
#include <cstring>

using namespace quorlux;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 + sizeof(FileStreamMulticast) + sizeof(MulticastObjectInfo)) return 0;
  uint32_t fileSize;
  std::memcpy(&fileSize, data, 4);
  data += 4;
  size -= 4;
  FileStreamMulticast start;
  std::memcpy(&start, data, sizeof start);
  if (ValidMulticastStart(start) && (start.group[0] < 224 || start.group[0] > 239 || start.transferId == 0))
    std::abort();
  data += sizeof start;
  size -= sizeof start;
  auto info = ParseMulticastObjectInfo(data, sizeof(MulticastObjectInfo));
  if (info && info->transferId == 0) std::abort();
  if (ParseMulticastObjectInfo(data, sizeof(MulticastObjectInfo) - 1)) std::abort();
  data += sizeof(MulticastObjectInfo);
  size -= sizeof(MulticastObjectInfo);
  for (; size >= sizeof(FileStreamReport); data += sizeof(FileStreamReport), size -= sizeof(FileStreamReport)) {
    FileStreamReport r;
    std::memcpy(&r, data, sizeof r);
    auto kind = ParseStreamReport(r, fileSize);
    if (!kind) continue;
    switch (*kind) {
      case StreamReport::Progress:
        // The sender turns it into the offset of a chunk it pushed.
        if (r.value == 0 || r.value % kFileChunkBytes != 0 || r.value >= fileSize) std::abort();
        break;
      case StreamReport::Done:
        if (r.value != fileSize) std::abort();
        break;
      default:
        if (r.value != 0) std::abort();
    }
  }
  return 0;
}

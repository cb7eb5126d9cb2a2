#pragma once
// File data on a TCP stream. The offer (170) and the reply (201) travel as
// records over ENet; once the receiver has accepted (or, for a picture, as
// soon as the offer is sent) the sender opens a TCP connection to the
// receiver's port 55666 (TCP) and the data flows there, at the speed of the
// link, with a content check and resume after a broken transfer:
//
//   sender -> receiver  FileStreamHello   who sends, how large the file is,
//                                         which digests the sender knows
//   receiver -> sender  FileStreamResume  how much of a ".part" the receiver
//                                         holds and the digest of that prefix;
//                                         its magic names the digest of the
//                                         whole stream
//   sender -> receiver  FileStreamStart   where the data starts: the resume
//                                         offset when the sender's own prefix
//                                         has the same hash, else 0
//   sender -> receiver  chunks            FileChunkHeader + data (wire/file_chunk.h),
//                                         every part from the start offset on
//   sender -> receiver  FileStreamDigest  the whole file's digest
//
// The digest is SHA-256 ("QXFR") unless the hello's features offer XXH3-128
// and the receiver takes it up ("QXFX"): a copy that knows only SHA-256
// leaves the features unset (it sent zero there) and answers "QXFR", so
// either end may be an older copy and both still agree on one digest.
//
// All integers little-endian. A receiver serves only streams it expects
// (an accepted offer from that sender's address and port): a connection
// from an address it expects nothing from is closed at once, one whose
// hello names no such offer in time is closed then (docs/protocol.md).

#include <cstddef>
#include <cstdint>
#include <optional>

#include "wire/file_chunk.h"

namespace quorlux {

inline constexpr uint16_t kFileStreamVersion = 1;
inline constexpr char kFileStreamHelloMagic[4] = {'Q', 'X', 'F', 'S'};
inline constexpr char kFileStreamResumeMagic[4] = {'Q', 'X', 'F', 'R'};      // SHA-256
inline constexpr char kFileStreamResumeXxh3Magic[4] = {'Q', 'X', 'F', 'X'};  // XXH3-128
inline constexpr char kFileStreamStartMagic[4] = {'Q', 'X', 'F', 'B'};
inline constexpr char kFileStreamDigestMagic[4] = {'Q', 'X', 'F', 'H'};
inline constexpr std::size_t kSha256Bytes = 32;

// The sender can check the stream with XXH3-128 instead of SHA-256.
inline constexpr uint32_t kStreamFeatureXxh3 = 1u << 0;

struct FileStreamHello {
  char magic[4];        // "QXFS"
  uint16_t version;     // kFileStreamVersion
  uint16_t senderPort;  // the sender's ENet port: with the TCP address, names the offer
  uint32_t fileSize;
  uint32_t features;    // kStreamFeature* bits the sender understands; older copies send 0
};
static_assert(sizeof(FileStreamHello) == 16);
static_assert(offsetof(FileStreamHello, senderPort) == 6);
static_assert(offsetof(FileStreamHello, fileSize) == 8);

struct FileStreamResume {
  char magic[4];                     // "QXFR"
  uint32_t offset;                   // a multiple of kFileChunkBytes below the file size; 0: from the start
  uint8_t prefixSha256[kSha256Bytes];  // digest of the receiver's first `offset` bytes (XXH3-128: 16 bytes, then zeros)
};
static_assert(sizeof(FileStreamResume) == 40);
static_assert(offsetof(FileStreamResume, prefixSha256) == 8);

struct FileStreamStart {
  char magic[4];    // "QXFB"
  uint32_t offset;  // the resume offset or 0
};
static_assert(sizeof(FileStreamStart) == 8);

struct FileStreamDigest {
  char magic[4];  // "QXFH"
  uint32_t zero;
  uint8_t sha256[kSha256Bytes];  // the digest the resume answer named
};
static_assert(sizeof(FileStreamDigest) == 40);
static_assert(offsetof(FileStreamDigest, sha256) == 8);

// ----------------------------------------------------------------- multicast
// A sender that may carry the data to several receivers in one NORM
// transmission (RFC 5740) sets kStreamFeatureMulticast. A receiver that can
// join the group answers "QXFG" instead of "QXFX" (XXH3-128, as "QXFX").
// For such a receiver with nothing to resume the sender may answer with a
// FileStreamMulticast instead of FileStreamStart: the data then comes as
// one NORM file object whose info is a MulticastObjectInfo with the same
// transfer id, from the sender's address, and the TCP stream carries the
// receiver's reports (FileStreamReport) until "done", after which the
// sender sends the digest as always. A report "unicast" turns the stream
// back into an ordinary one: the chunks follow from the offset it names.
inline constexpr uint32_t kStreamFeatureMulticast = 1u << 1;
inline constexpr char kFileStreamResumeGroupMagic[4] = {'Q', 'X', 'F', 'G'};
inline constexpr char kFileStreamMulticastMagic[4] = {'Q', 'X', 'F', 'M'};
inline constexpr char kMulticastObjectMagic[4] = {'Q', 'X', 'M', 'O'};

struct FileStreamMulticast {
  char magic[4];        // "QXFM"
  uint32_t offset;      // 0: the whole file travels
  uint8_t group[4];     // IPv4 group address, in address order
  uint16_t port;        // UDP port of the group
  uint16_t zero;
  uint32_t transferId;  // names the NORM object among the sender's
  uint32_t zero2;
};
static_assert(sizeof(FileStreamMulticast) == 24);

// Whether a multicast start names what a receiver may listen to: the whole
// file, a multicast group address (224/4), a port and a transfer id.
bool ValidMulticastStart(const FileStreamMulticast& start);

// What a receiver reports on the stream while the data comes by multicast.
enum class StreamReport : uint8_t {
  Joined,    // "QXFJ": listening to the group; value 0
  Progress,  // "QXFP": value: the bytes held, a multiple of kFileChunkBytes
  Done,      // "QXFD": the whole file is in the part; value: the file size
  Unicast,   // "QXFU": send the chunks on this stream; value: from this offset (0)
};
struct FileStreamReport {
  char magic[4];
  uint32_t value;
};
static_assert(sizeof(FileStreamReport) == 8);

inline constexpr char kStreamReportMagic[4][4] = {
    {'Q', 'X', 'F', 'J'}, {'Q', 'X', 'F', 'P'}, {'Q', 'X', 'F', 'D'}, {'Q', 'X', 'F', 'U'}};

inline FileStreamReport MakeStreamReport(StreamReport kind, uint32_t value) {
  FileStreamReport r{};
  for (int i = 0; i < 4; ++i) r.magic[i] = kStreamReportMagic[static_cast<int>(kind)][i];
  r.value = value;
  return r;
}

// The report `r` of a transfer of `fileSize` bytes, or nothing when it is
// not one or its value is impossible for that kind.
std::optional<StreamReport> ParseStreamReport(const FileStreamReport& r, uint32_t fileSize);

// The NORM object's info: which transfer it carries.
struct MulticastObjectInfo {
  char magic[4];        // "QXMO"
  uint32_t transferId;
  uint32_t fileSize;
  uint32_t zero;
};
static_assert(sizeof(MulticastObjectInfo) == 16);

// The info of a NORM object, or nothing when it is not ours (wrong length
// or magic).
std::optional<MulticastObjectInfo> ParseMulticastObjectInfo(const uint8_t* data, std::size_t len);

// Where a stream resumes for a receiver holding `held` bytes of a file of
// `fileSize`: the whole chunks held, but never all of them, so that the
// content check always follows data.
inline uint32_t FileResumeOffset(uint64_t held, uint32_t fileSize) {
  uint32_t chunks = FileChunkCount(fileSize);
  uint64_t whole = held / kFileChunkBytes;
  if (whole >= chunks) whole = chunks - 1;
  return static_cast<uint32_t>(whole * kFileChunkBytes);
}

}  // namespace quorlux

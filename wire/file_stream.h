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

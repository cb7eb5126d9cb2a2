// The receiving side of a file stream (transport/file_stream.h): the hello,
// the resume handshake, the chunks and the digest, as a sender on the other
// end of a socket would send them. The first input byte chooses how the
// offer the stream claims looks; the rest is what the "sender" sends, after
// which it closes its side and reads what the receiver answers until the
// receiver closes.
//
//   bit 0        the offer's size is the hello's (else one that differs)
//   bits 1 to 3  all set: the offer resumes after one chunk held in the
//                part file (rarer: hashing 2 MiB dominates an input)

#include "transport/file_stream.h"
#include "wire/file_stream.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

using namespace quorlux;

namespace {

constexpr const char* kIp = "10.0.0.1";

FileStreams& Streams() {
  static FileStreams* streams = new FileStreams([](NetEvent e) {
    e.hold.reset();  // consumed at once
    if (e.kind == NetEvent::Kind::FileChunk && e.data.size() < sizeof(FileChunkHeader)) std::abort();
  });
  return *streams;
}

void WriteAllOrAbort(int fd, const uint8_t* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n <= 0) return;  // the receiver closed early: fine
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  const uint8_t* stream = data + 1;
  const std::size_t streamSize = size - 1;
  static const std::string part = "fuzz-stream-" + std::to_string(getpid()) + ".part";

  FileStreamHello hello{};
  std::memcpy(&hello, stream, std::min(streamSize, sizeof hello));
  ExpectedStream expected;
  expected.fileSize = (mode & 1) ? hello.fileSize : hello.fileSize + 1;
  expected.partPath = part;
  if ((mode & 0x0E) == 0x0E) {
    std::ofstream(part, std::ios::binary | std::ios::trunc) << std::string(kFileChunkBytes, 'p');
    expected.resumeOffset = kFileChunkBytes;
  } else {
    std::ofstream(part, std::ios::binary | std::ios::trunc);
  }
  FileStreams& streams = Streams();
  streams.Expect(kIp, hello.senderPort, expected);

  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
  fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL, 0) | O_NONBLOCK);
  if (!streams.ServeConnection(fds[1], kIp)) {
    // Only while earlier streams' threads are still ending: turned away.
    close(fds[0]);
    streams.Forget(kIp, hello.senderPort);
    return 0;
  }
  WriteAllOrAbort(fds[0], stream, streamSize);
  shutdown(fds[0], SHUT_WR);
  uint8_t answer[256];
  while (read(fds[0], answer, sizeof answer) > 0) {
  }
  close(fds[0]);
  streams.Forget(kIp, hello.senderPort);
  return 0;
}

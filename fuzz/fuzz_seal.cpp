// The openers of sealed traffic: ENet packets in any order and any shape,
// discovery datagrams and file-stream frames. Authentic packets come from a
// sealer of the harness's own, picked and repeated by the input, so the
// replay window is exercised; nothing may open twice, nothing altered may
// open at all.

#include "transport/packet_seal.h"
#include "transport/stream_seal.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

using namespace quorlux;

namespace {

constexpr uint32_t kConnection = 77;
constexpr std::size_t kPool = 2048;

const SymmetricKey& Key() {
  static const SymmetricKey key = [] {
    SymmetricKey k{};
    for (std::size_t i = 0; i < k.size(); ++i) k[i] = static_cast<uint8_t>(i * 7 + 1);
    return k;
  }();
  return key;
}

// Packets 0..kPool-1 of one sender, sealed once for every run.
struct Pool {
  PacketSealer sender{Key(), kConnection};
  PacketSealer own{Key(), kConnection};
  std::vector<std::vector<uint8_t>> packets;
  Pool() {
    for (std::size_t i = 0; i < kPool; ++i) {
      uint8_t body[2] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)};
      packets.push_back(sender.Seal(2, body, sizeof body));
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Pool pool;
  PacketOpener opener(Key(), kConnection, pool.own.Id());
  std::set<std::size_t> opened;
  std::vector<uint8_t> out;
  // Ops: 'p' + 2 bytes: deliver pooled packet n; 'f' + 2 bytes: the same
  // with one byte flipped; 'r' + 1 length byte + bytes: deliver raw bytes;
  // 'd' + the rest: a discovery datagram; 's' + the rest: a stream.
  std::size_t at = 0;
  while (at < size) {
    const uint8_t op = data[at++];
    if ((op == 'p' || op == 'f') && at + 2 <= size) {
      const std::size_t n = (data[at] | data[at + 1] << 8) % kPool;
      at += 2;
      std::vector<uint8_t> p = pool.packets[n];
      if (op == 'f') p[n % p.size()] ^= 0x01;
      const OpenResult r = opener.Open(2, p.data(), p.size(), out);
      if (r == OpenResult::Ok) {
        if (op == 'f') std::abort();                        // altered, yet opened
        if (!opened.insert(n).second) std::abort();        // opened twice
        if (out.size() != 2 || (out[0] | out[1] << 8) != n) std::abort();
      }
    } else if (op == 'r' && at < size) {
      const uint8_t lengthByte = data[at++];
      const std::size_t len = std::min<std::size_t>(lengthByte, size - at);
      if (opener.Open(lengthByte & 3, data + at, len, out) == OpenResult::Ok) std::abort();  // forged
      at += len;
    } else if (op == 'd') {
      if (OpenDatagram(Key(), data + at, size - at)) std::abort();
      at = size;
    } else if (op == 's') {
      StreamSealReader reader(Key());
      if (size - at >= kStreamSealHeaderBytes) {
        reader.Start(data + at);
        at += kStreamSealHeaderBytes;
        while (size - at >= 4) {
          auto n = StreamSealReader::FrameLength(data + at);
          at += 4;
          if (!n || *n > size - at) break;
          if (reader.Open(data + at, *n, out)) std::abort();  // forged
          at += *n;
        }
      }
      at = size;
    }
  }
  return 0;
}

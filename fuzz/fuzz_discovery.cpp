// Discovery datagrams: whatever arrives on the discovery port.

#include "wire/discovery_datagram.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const bool magic = quorlux::HasDiscoveryMagic(data, size);
  auto kind = quorlux::ParseDiscoveryDatagram(data, size);
  if (kind && !magic) std::abort();  // a parsed datagram always carries the magic
  if (kind) {
    const uint16_t token = quorlux::DiscoveryToken(data);
    auto again = quorlux::MakeDiscoveryDatagram(*kind, token);
    if (quorlux::ParseDiscoveryDatagram(again.data(), again.size()) != kind) std::abort();
    if (quorlux::DiscoveryToken(again.data()) != token) std::abort();
  }
  return 0;
}

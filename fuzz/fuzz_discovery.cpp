// Discovery datagrams: whatever arrives on the discovery port.

#include "wire/discovery_datagram.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const bool magic = quorlux::HasDiscoveryMagic(data, size);
  auto kind = quorlux::ParseDiscoveryDatagram(data, size);
  if (kind && !magic) std::abort();  // a parsed datagram always carries the magic
  if (kind) {
    auto again = quorlux::MakeDiscoveryDatagram(*kind);
    if (!quorlux::ParseDiscoveryDatagram(again.data(), again.size())) std::abort();
  }
  return 0;
}

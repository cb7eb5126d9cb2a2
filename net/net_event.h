#pragma once
// What the network thread hands to the app thread.

#include <cstdint>
#include <string>
#include <vector>

namespace quorlux {

struct NetEvent {
  enum class Kind {
    Connected,  // a connection came up, in either direction
    Lost,       // an established connection timed out or was refused later
    Pong,       // a discovery pong arrived
    Record,     // an application record arrived (data holds it, extra byte included)
    FileChunk,       // a packet on the file channel (data holds it)
    FilePushed,      // a chunk for ip:port was handed to ENet (offset: its first byte)
    FileSendFailed,  // the file being pushed to ip:port could not be read
  };
  Kind kind = Kind::Record;
  std::string ip;          // sender's dotted IPv4 address
  uint16_t port = 0;       // sender's port
  bool fromCentral = false;  // arrived over the central endpoint's connection
  std::vector<uint8_t> data;
  uint64_t offset = 0;
};

}  // namespace quorlux

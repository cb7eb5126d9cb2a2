#pragma once
// What the network thread hands to the app thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quorlux {

struct NetEvent {
  enum class Kind {
    Connected,  // a connection came up, in either direction
    Lost,       // an established connection timed out or was refused later
    Pong,       // a discovery pong arrived
    Record,     // an application record arrived (data holds it, extra byte included)
    FileChunk,       // a chunk of a file stream (data holds it, header included)
    FilePushed,      // a chunk for ip:port was handed to the stream (offset: its first byte)
    FileSendFailed,  // the file being pushed to ip:port could not be read
    FileSendBroken,  // the stream to ip:port broke off (the receiver went away)
    FileSendDone,    // the stream to ip:port delivered all its data and the digest
    FileVerified,    // a received file's data is complete; `verified`: its SHA-256 matched
    Failed,          // the network thread hit an error (`error` says which); it may have stopped
  };
  Kind kind = Kind::Record;
  std::string ip;          // sender's dotted IPv4 address
  uint16_t port = 0;       // sender's port
  bool fromCentral = false;  // arrived over the central endpoint's connection
  std::vector<uint8_t> data;
  // Connected, Lost: the connection's sequence number (in the order they
  // came up).
  uint64_t connection = 0;
  std::string error{};  // Failed
  uint64_t offset = 0;
  bool verified = false;
  // FileChunk: the stream wrote the chunk's data to the part file itself
  // (data holds the header only), or could not write it there.
  bool written = false;
  bool writeFailed = false;
  // Keeps a resource of the sender's alive while the event exists (a file
  // stream counts its chunks in flight this way).
  std::shared_ptr<void> hold{};
};

}  // namespace quorlux

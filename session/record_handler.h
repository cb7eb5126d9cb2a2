#pragma once
// The roster handler's dispatch: every record the receive loop passes on is
// checked (whole header, at least its type's size) and handed to the
// handler registered for its 16-bit type code. Unknown codes, codes whose
// feature has not registered a handler, and short records are ignored.

#include "transport/net_event.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace quorlux {

struct RecordSource {
  std::string ip;
  uint16_t port = 0;
  bool fromCentral = false;  // arrived over the central endpoint's connection
};

// Receive-loop routes other features fill in; an empty one drops the record.
struct ReceiveHooks {
  using Route = std::function<void(const uint8_t* data, std::size_t len, const RecordSource&)>;
  Route fileOffer;   // 170
  Route fileCancel;  // 172
  Route fileReply;   // 201
  Route chat;        // 150
  Route drawing;     // 151-153, 165-169, 173, 250, board sync 190-192
  Route voice;       // 187, 188
  // File-channel events: FileChunk, FilePushed, FileSendFailed.
  std::function<void(const NetEvent&)> fileData;
};

class RecordHandler {
 public:
  // `data` holds at least the catalogue size of the code (and at least the
  // header for variable-size codes).
  using Handler = std::function<void(const uint8_t* data, std::size_t len, const RecordSource&)>;

  void Register(uint16_t code, Handler handler);
  void HandleRecord(const uint8_t* data, std::size_t len, const RecordSource& source);

  uint64_t Ignored() const { return ignored_; }

 private:
  std::map<uint16_t, Handler> handlers_;
  uint64_t ignored_ = 0;
};

}  // namespace quorlux

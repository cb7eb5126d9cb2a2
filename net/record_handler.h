#pragma once
// The roster handler's dispatch: every record the receive loop passes on is
// checked (whole header, at least its type's size) and handed to the
// handler registered for its 16-bit type code. Unknown codes, codes whose
// feature has not registered a handler, and short records are ignored.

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

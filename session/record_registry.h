#pragma once
// The one dispatch path of received records: each feature registers the
// handler for the codes it owns, and every admitted record reaches exactly
// one handler, or none.
//
// The first byte decides before the full code does: records whose first
// byte is a reserved code (162, 171) are dropped, and those whose first
// byte is a file-transfer code (170, 172, 201) go to that code's handler
// whatever their second byte says. Every other record goes to the handler
// of its full 16-bit code once it holds a whole header and at least its
// code's size. Unknown codes, codes nobody registered and short records are
// counted and dropped.
//
// App thread only.

#include "wire/record_schema.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace quorlux {

// Where a record came from: the connection it arrived over.
struct RecordSource {
  std::string ip;
  uint16_t port = 0;
  bool fromCentral = false;  // arrived over the central endpoint's connection
  // The user bound to the connection proved his identity key on it (or is
  // the local user); false for copies without keys.
  bool verified = false;
};

class RecordRegistry {
 public:
  // `data` holds at least the size of the code the handler was registered
  // for (at least the header for codes of variable size).
  using Handler = std::function<void(const uint8_t* data, std::size_t len, const RecordSource&)>;

  // A code is registered once, only a code the record schema knows, and
  // only by the feature the schema names as its owner (anything else stops
  // the program: a wiring mistake shows at the first start).
  void Register(RecordOwner owner, uint16_t code, Handler handler);
  bool Registered(uint16_t code) const { return handlers_.count(code) != 0; }

  void Dispatch(const uint8_t* data, std::size_t len, const RecordSource& source);

  // Records dropped by Dispatch.
  uint64_t Ignored() const { return ignored_; }

 private:
  std::map<uint16_t, Handler> handlers_;
  uint64_t ignored_ = 0;
};

}  // namespace quorlux

/*
 * Checks each received record, then calls the handler registered for its header's type. Failed
 * checks, unknown codes and empty handlers only raise ignored_.
 */
#include "session/record_handler.h"

#include "wire/record.h"

#include <utility>

namespace quorlux {

// A second registration of a code replaces its earlier handler.
void RecordHandler::Register(uint16_t code, Handler handler) { handlers_[code] = std::move(handler); }

void RecordHandler::HandleRecord(const uint8_t* data, std::size_t len, const RecordSource& source) {
  if (CheckRecord(data, len) != RecordCheck::Ok) {
    ++ignored_;
    return;
  }
  auto it = handlers_.find(ReadHeader(data).type);
  if (it == handlers_.end() || !it->second) {
    ++ignored_;
    return;
  }
  it->second(data, len, source);
}

}  // namespace quorlux
